// Pictures reduced as they decode: every format, every kind of PNG (the row-by-row path and the
// interlaced fallback), JPEG through its reduced scales, compared with the mean of each output
// pixel's area of the whole picture.

#include "platform/raster/codecs/ImageCodecs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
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

// The mean of the area each output pixel stands for, straight from the definition.
Image Reference(const Image& whole, ImageSize size)
{
    // Each output pixel keeps its four channels as bytes of one 32-bit value, the same layout as
    // the decoded picture, so the reference can be compared byte by byte with what DecodeReduced
    // writes.
    Image out { size.width, size.height, std::vector<uint32_t>(size_t(size.width) * size_t(size.height)) };
    // The number of source pixels one output pixel spans on each axis. For example, a width of 10
    // reduced to 4 gives 2.5, so output column 1 covers source columns 2.5 up to 5.
    const double sx = double(whole.width) / size.width;
    const double sy = double(whole.height) / size.height;
    for (int32_t y = 0; y < size.height; ++y)
        for (int32_t x = 0; x < size.width; ++x) {
            double sum[4] = {};
            double area = 0;
            // Every source pixel that touches the output pixel's box is visited: floor of the near
            // edge up to ceil of the far edge. The bound is clamped to the picture, so a far edge
            // that rounds past it never indexes outside.
            for (auto j = int32_t(std::floor(y * sy));
                 j < std::min<int32_t>(whole.height, int32_t(std::ceil((y + 1) * sy))); ++j)
                for (auto i = int32_t(std::floor(x * sx));
                     i < std::min<int32_t>(whole.width, int32_t(std::ceil((x + 1) * sx))); ++i) {
                    // This is the overlap of source pixel (i, j) with the box, so edge pixels
                    // count only in part. With sx = 2.5, x = 1 and i = 2, the horizontal share is
                    // min(5, 3) - max(2.5, 2) = 0.5.
                    const double w = (std::min((x + 1) * sx, i + 1.0) - std::max(x * sx, double(i)))
                        * (std::min((y + 1) * sy, j + 1.0) - std::max(y * sy, double(j)));
                    const uint32_t p = whole.pixels[size_t(j) * size_t(whole.width) + size_t(i)];
                    for (int k = 0; k < 4; ++k)
                        sum[k] += w * double((p >> (8 * k)) & 0xFF);
                    area += w;
                }
            uint32_t p = 0;
            for (int k = 0; k < 4; ++k)
                p |= uint32_t(std::lround(sum[k] / area)) << (8 * k);
            out.pixels[size_t(y) * size_t(size.width) + size_t(x)] = p;
        }
    return out;
}

struct Difference {
    int worst = 0;
    double mean = 0;
};

// This walks the pixels of a only and assumes b is the same size. The test asserts the reduced
// width and height before calling.
Difference Compare(const Image& a, const Image& b)
{
    Difference d;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        for (int k = 0; k < 4; ++k) {
            const int delta
                = std::abs(int((a.pixels[i] >> (8 * k)) & 0xFF) - int((b.pixels[i] >> (8 * k)) & 0xFF));
            d.worst = std::max(d.worst, delta);
            d.mean += delta;
        }
    // The mean is the average absolute difference per channel, over every pixel times four
    // channels.
    d.mean /= double(a.pixels.size() * 4);
    return d;
}

// A pixel counts as premultiplied when no colour byte exceeds its alpha byte. 0x00FFFFFF fails
// this, which is why it is used to fill buffers before decoding.
bool IsPremultiplied(uint32_t p)
{
    const uint32_t a = p >> 24;
    return ((p >> 16) & 0xFF) <= a && ((p >> 8) & 0xFF) <= a && (p & 0xFF) <= a;
}

} // namespace

TEST(CodecReduce, EveryFormatReducesToTheMeanOfWhatEachPixelStandsFor)
{
    struct Case {
        const char* file;
        int worst; // largest difference of a channel from the exact mean
        double mean;
    } const cases[] = {
        // Decoded row by row and reduced as the rows arrive: the exact mean to rounding.
        { "png_plain.png", 1, 0.5 },
        { "png_rgba.png", 1, 0.5 },
        { "png_palette_trns.png", 1, 0.5 },
        { "png_gray16.png", 1, 0.5 },
        // Whole first: an interlaced PNG, and the formats decoded whole.
        { "png_interlaced.png", 1, 0.5 },
        { "gif_plain.gif", 1, 0.5 },
        { "bmp_24_bottomup.bmp", 1, 0.5 },
        { "tiff_associated.tif", 1, 0.5 },
        { "ico_deepest.ico", 1, 0.5 },
        // A reduced scale of the codec first, which averages in its own way.
        { "jpeg_quadrants.jpg", 64, 3 },
        { "jpeg_progressive.jpg", 64, 3 },
        { "jpeg_cmyk.jpg", 64, 3 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::vector<uint8_t> bytes = Fixture(c.file);
        const std::optional<Image> whole = DecodeImage(bytes);
        ASSERT_TRUE(whole.has_value());
        // Four target sizes are tried: about a third of the width and half the height, both
        // rounded up; a seventh by a fifth, never below 1; a single pixel; and the full width with
        // one row fewer.
        for (const ImageSize size : { ImageSize { (whole->width + 2) / 3, (whole->height + 1) / 2 },
                 ImageSize { std::max(1, whole->width / 7), std::max(1, whole->height / 5) },
                 ImageSize { 1, 1 }, ImageSize { whole->width, std::max(1, whole->height - 1) } }) {
            SCOPED_TRACE(::testing::Message() << size.width << " x " << size.height);
            // This counts calls to the allocator, which must be asked exactly once and for exactly
            // the requested size.
            int asked = 0;
            Image reduced;
            ASSERT_TRUE(DecodeReduced(bytes, size, [&](ImageSize s) {
                ++asked;
                // The buffer is filled with a value that is not premultiplied, so any pixel the
                // decoder leaves unwritten fails the check below.
                reduced = { s.width, s.height,
                    std::vector<uint32_t>(size_t(s.width) * size_t(s.height), 0x00FFFFFFu) };
                return reduced.pixels.data();
            }));
            EXPECT_EQ(asked, 1);
            ASSERT_EQ(reduced.width, size.width);
            ASSERT_EQ(reduced.height, size.height);
            EXPECT_TRUE(std::all_of(reduced.pixels.begin(), reduced.pixels.end(), IsPremultiplied));
            const Difference d = Compare(reduced, Reference(*whole, size));
            EXPECT_LE(d.worst, c.worst);
            EXPECT_LE(d.mean, c.mean);
        }
    }
}

TEST(CodecReduce, ASizeNotBelowThePicturesDecodesItWhole)
{
    const std::vector<uint8_t> bytes = Fixture("png_rgba.png");
    const std::optional<Image> whole = DecodeImage(bytes);
    ASSERT_TRUE(whole.has_value());
    // A size equal to the picture's, one larger on both sides, and 0 x 0 must all give the full
    // decode, pixel for pixel.
    for (const ImageSize size : { ImageSize { whole->width, whole->height },
             ImageSize { whole->width + 5, whole->height + 5 }, ImageSize { 0, 0 } }) {
        const std::optional<Image> decoded = DecodeReduced(bytes, size);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->width, whole->width);
        EXPECT_EQ(decoded->pixels, whole->pixels);
    }
}

TEST(CodecReduce, DamagedPicturesFailAsTheWholeDecodeFails)
{
    for (const char* file :
        { "malformed/png_truncated.png", "malformed/jpeg_truncated.jpg", "malformed/gif_truncated.gif",
            "malformed/png_huge.png", "malformed/jpeg_huge.jpg", "malformed/bmp_truncated.bmp" }) {
        SCOPED_TRACE(file);
        const std::vector<uint8_t> bytes = Fixture(file);
        // A damaged header may give no size at all. Then 1 x 1 is asked for, so the reduced decode
        // is still attempted.
        const std::optional<ImageSize> size = ReadImageSize(bytes);
        const ImageSize half = size
            ? ImageSize { std::max(1, size->width / 2), std::max(1, size->height / 2) }
            : ImageSize { 1, 1 };
        EXPECT_FALSE(DecodeReduced(bytes, half).has_value());
    }
    // Cut anywhere inside their data, pictures decoded row by row fail rather than report
    // success with rows left unwritten (the memory starts as colours above their alpha).
    for (const char* file : { "png_rgba.png", "png_plain.png", "jpeg_quadrants.jpg" }) {
        SCOPED_TRACE(file);
        const std::vector<uint8_t> bytes = Fixture(file);
        // Cuts run from byte 40 in steps of 5 and stop short of the full length, so every part is
        // missing some data.
        for (size_t cut = 40; cut < bytes.size(); cut += 5) {
            const std::vector<uint8_t> part(bytes.begin(), bytes.begin() + std::ptrdiff_t(cut));
            std::vector<uint32_t> pixels;
            // Each cut shares the one pixels vector, which is reset by assign on every allocator
            // call. A success therefore shows only this cut's writes.
            const bool ok = DecodeReduced(part, ImageSize { 3, 3 }, [&](ImageSize s) {
                pixels.assign(size_t(s.width) * size_t(s.height), 0x00FFFFFFu);
                return pixels.data();
            });
            if (ok) {
                EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), IsPremultiplied)) << cut;
            }
        }
    }
}
