// A picture's stored form made row by row: the very bytes the whole picture would be stored as
// (JPEG at quality 100 when opaque), a translucent PNG picture and a JPEG picture at quality 100
// kept as their own bytes, the other translucent pictures as PNG; damaged pictures and
// cancelled work give none.

#include "platform/raster/codecs/ImageCodecs.h"
#include "tests/support/CraftedPictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

using namespace platform::raster;

namespace {

std::vector<uint8_t> Fixture(const std::string& name)
{
    std::ifstream in(std::string(GF_TEST_DATA) + "/" + name, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

bool IsOpaque(const Image& image)
{
    for (const uint32_t p : image.pixels)
        if ((p >> 24) != 0xFF)
            return false;
    return true;
}

// Many colours over more rows than the decoder hands on at once, so the rows wrap around the
// ring between decoder and encoder several times; `translucentRow` (when in the picture) has
// one translucent pixel.
Image Waves(int32_t width, int32_t height, int32_t translucentRow = -1)
{
    Image image { width, height, std::vector<uint32_t>(size_t(width) * size_t(height)) };
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            image.pixels[size_t(y) * size_t(width) + size_t(x)] = 0xFF000000u
                | (uint32_t((x * 7 + y * 3) & 0xFF) << 16) | (uint32_t((x * y) & 0xFF) << 8)
                | uint32_t((y * 5) & 0xFF);
    if (translucentRow >= 0 && translucentRow < height)
        image.pixels[size_t(translucentRow) * size_t(width) + size_t(width / 2)] = 0x80402010u;
    return image;
}

// What the whole picture is stored as by the rule: PNG when translucent, else JPEG at 100.
std::vector<uint8_t> StoredWhole(const Image& image)
{
    return EncodeImage(image, IsOpaque(image) ? ImageFormat::Jpeg : ImageFormat::Png, { .quality = 100 })
        .value();
}

} // namespace

TEST(CodecStoredForm, EveryFormatGetsTheBytesItsWholePictureWouldBeStoredAs)
{
    struct Case {
        std::string name;
        std::vector<uint8_t> bytes;
        bool ownBytes = false; // a JPEG picture at quality 100 is its own stored form
    };
    std::vector<Case> cases;
    for (const char* file : { "png_plain.png", "png_rgba.png", "png_palette_trns.png", "png_gray16.png",
             "png_interlaced.png", "gif_plain.gif", "bmp_24_bottomup.bmp", "tiff_associated.tif",
             "ico_deepest.ico", "jpeg_quadrants.jpg", "jpeg_progressive.jpg", "jpeg_cmyk.jpg" })
        cases.push_back({ file, Fixture(file) });
    cases.push_back({ "opaque PNG of 300 x 700", EncodeImage(Waves(300, 700), ImageFormat::Png).value() });
    cases.push_back({ "opaque JPEG of 300 x 700",
        EncodeImage(Waves(300, 700), ImageFormat::Jpeg, { .quality = 90 }).value() });
    cases.push_back(
        { "PNG translucent in its last row", EncodeImage(Waves(300, 700, 699), ImageFormat::Png).value() });
    cases.push_back({ "BMP of 300 x 700", EncodeImage(Waves(300, 700), ImageFormat::Bmp).value() });
    cases.push_back({ "JPEG at quality 100",
        EncodeImage(Waves(300, 700), ImageFormat::Jpeg, { .quality = 100 }).value(), true });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.empty());
        const std::optional<Image> whole = DecodeImage(c.bytes);
        ASSERT_TRUE(whole);
        const std::optional<StoredForm> form = MakeStoredForm(c.bytes);
        ASSERT_TRUE(form);
        if (c.ownBytes) {
            EXPECT_TRUE(form->ownBytes);
            EXPECT_EQ(form->format, ImageFormat::Jpeg);
            EXPECT_TRUE(form->bytes == c.bytes);
        } else if (IsOpaque(*whole)) {
            EXPECT_FALSE(form->ownBytes);
            EXPECT_EQ(form->format, ImageFormat::Jpeg);
            EXPECT_TRUE(form->bytes == StoredWhole(*whole)) << "not the bytes of the whole picture's form";
        } else if (DetectImageFormat(c.bytes) == ImageFormat::Png) {
            // A PNG picture is its own stored form: the same pixels, whatever a reader makes of them.
            EXPECT_TRUE(form->ownBytes);
            EXPECT_EQ(form->format, ImageFormat::Png);
            EXPECT_TRUE(form->bytes == c.bytes);
        } else {
            EXPECT_FALSE(form->ownBytes);
            EXPECT_EQ(form->format, ImageFormat::Png);
            EXPECT_TRUE(form->bytes == StoredWhole(*whole)) << "not the bytes of the whole picture's form";
        }
    }
}

TEST(CodecStoredForm, DamagedPicturesAndCancelledWorkHaveNone)
{
    const std::vector<uint8_t> jpeg
        = EncodeImage(Waves(300, 700), ImageFormat::Jpeg, { .quality = 90 }).value();
    const std::vector<uint8_t> png = EncodeImage(Waves(300, 700), ImageFormat::Png).value();
    const std::vector<uint8_t> glass = EncodeImage(Waves(300, 700, 0), ImageFormat::Png).value();
    const std::vector<uint8_t> text { 'n', 'o', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e' };
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } damaged[] = {
        { "a JPEG picture cut in half", { jpeg.begin(), jpeg.begin() + std::ptrdiff_t(jpeg.size() / 2) } },
        { "an opaque PNG picture cut in half",
            { png.begin(), png.begin() + std::ptrdiff_t(png.size() / 2) } },
        // Its first rows are translucent, which once decided the form before the rest was read.
        { "a translucent PNG picture cut in half",
            { glass.begin(), glass.begin() + std::ptrdiff_t(glass.size() / 2) } },
        { "an opaque PNG picture whose damage reads as a translucent first row",
            testsupport::OpaquePngDamagedInItsFirstRow(64, 64) },
        { "no picture", text },
        { "nothing", {} },
    };
    for (const auto& c : damaged) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(DecodeImage(c.bytes).has_value()) << "the picture decodes";
        EXPECT_FALSE(MakeStoredForm(c.bytes).has_value());
    }
    const std::atomic<bool> cancelled { true };
    EXPECT_FALSE(MakeStoredForm(jpeg, &cancelled).has_value());
    EXPECT_FALSE(MakeStoredForm(png, &cancelled).has_value());
}

// An opaque picture with a side longer than a JPEG picture may have had no stored form (the JPEG
// encoder refused it), and a PNG picture of more than a million rows, or of rows wider than a
// million pixels, did not even decode. Each is now kept as PNG (its own bytes when it is one),
// which reads back to the very pixels of the picture.
TEST(CodecStoredForm, AnOpaquePictureWithASideLongerThanJpegHoldsIsKeptAsPng)
{
    for (const testsupport::LongSidedPicture& picture : testsupport::LongSidedPictures()) {
        SCOPED_TRACE(picture.name);
        const std::optional<Image> whole = DecodeImage(picture.bytes);
        ASSERT_TRUE(whole) << "the picture does not decode";
        ASSERT_EQ(whole->width, picture.size.width);
        ASSERT_EQ(whole->height, picture.size.height);
        ASSERT_TRUE(IsOpaque(*whole));
        const std::optional<StoredForm> form = MakeStoredForm(picture.bytes);
        ASSERT_TRUE(form) << "no stored form";
        EXPECT_EQ(form->format, ImageFormat::Png);
        const bool png = DetectImageFormat(picture.bytes) == ImageFormat::Png;
        EXPECT_EQ(form->ownBytes, png);
        if (png) {
            EXPECT_TRUE(form->bytes == picture.bytes) << "a PNG picture is its own form";
        }
        const std::optional<Image> back = DecodeImage(form->bytes);
        ASSERT_TRUE(back) << "the stored form does not decode";
        EXPECT_EQ(back->width, whole->width);
        EXPECT_EQ(back->height, whole->height);
        EXPECT_TRUE(back->pixels == whole->pixels) << "the stored form shows other pixels";
    }
}

// A picture wider than its stored form, PNG of 8 bits a sample, may be read, had a form all the
// same: one that did not read back. It has none now, told from its headers, and no side within.
TEST(CodecStoredForm, APictureWiderThanItsFormHoldsHasNone)
{
    // An 8-bit run-length bitmap of one row, every pixel written: runs of 255 and the rest.
    constexpr uint32_t kWidest = 67108848;
    const auto row = [](uint32_t width) {
        std::vector<uint8_t> runs;
        for (uint32_t left = width; left > 0;) {
            const auto run = uint8_t(std::min<uint32_t>(left, 255));
            runs.insert(runs.end(), { run, 1 });
            left -= run;
        }
        runs.insert(runs.end(), { 0, 1 }); // the end of the bitmap
        return testsupport::BmpRle8(int32_t(width), 1, runs);
    };
    const std::vector<uint8_t> wider = row(kWidest + 1);
    ASSERT_EQ(ReadImageSize(wider), (ImageSize { int32_t(kWidest) + 1, 1 }));
    const std::optional<SideLimit> side = FindSideBeyondStoredForm({ int32_t(kWidest) + 1, 1 });
    ASSERT_TRUE(side);
    EXPECT_EQ(side->side, SideLimit::Side::Width);
    EXPECT_EQ(side->pixels, int32_t(kWidest));
    EXPECT_EQ(side->format, ImageFormat::Unknown);
    // A decode given a flag asks it every few thousand pixels: none is decoded.
    static std::atomic<int> questions { 0 };
    const CancelPollHook previous = SetCancelPollHook([](const std::atomic<bool>*) { ++questions; });
    const std::atomic<bool> never { false };
    EXPECT_FALSE(MakeStoredForm(wider, &never).has_value());
    SetCancelPollHook(previous);
    EXPECT_EQ(questions, 0) << "the picture was decoded";
    for (const ImageSize within : { ImageSize { int32_t(kWidest), 1 },
             ImageSize { 1, int32_t(kMaxImagePixels) }, ImageSize { 8192, 8192 }, ImageSize { 70000, 4 } }) {
        SCOPED_TRACE(std::to_string(within.width) + " x " + std::to_string(within.height));
        EXPECT_FALSE(FindSideBeyondStoredForm(within).has_value());
    }
}
