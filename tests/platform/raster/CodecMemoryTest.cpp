// What reading a picture may cost, whatever its file declares: no decoder, and no library behind
// one, asks at once for more memory than the largest picture the decoders take; and a PNG
// picture reads to the same pixels whichever way it is decoded (whole, reduced as its rows
// arrive, row by row into its stored form, interlaced or not).

#include "platform/raster/codecs/ImageCodecs.h"
#include "tests/support/CraftedPictures.h"
#include "tests/support/LargestAllocation.h"
#include "tests/support/Pixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

using namespace platform::raster;
using testsupport::AppendBe32;
using testsupport::AppendPngChunk;
using testsupport::LargestAllocation;

namespace {

/// The memory of the largest picture the decoders accept.
constexpr size_t kLargestPictureBytes = size_t(kMaxImagePixels) * 4;

const std::vector<uint8_t> kSignature { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };

std::vector<uint8_t> Header(
    uint32_t width, uint32_t height, uint8_t colourType, uint8_t depth, bool interlaced)
{
    std::vector<uint8_t> header;
    AppendBe32(header, width);
    AppendBe32(header, height);
    header.insert(header.end(), { depth, colourType, 0, 0, uint8_t(interlaced ? 1 : 0) });
    return header;
}

/// A PNG file's signature and header chunk, then a chunk of `type` that declares `declared`
/// bytes of data, of which the file holds a few: 302 bytes in all.
std::vector<uint8_t> PngDeclaringChunk(uint32_t side, const char (&type)[5], uint32_t declared)
{
    std::vector<uint8_t> png = kSignature;
    AppendPngChunk(png, "IHDR", Header(side, side, 6, 8, false));
    AppendBe32(png, declared);
    png.insert(png.end(), type, type + 4);
    png.resize(302, 'x');
    return png;
}

using Sample = std::function<uint16_t(uint32_t x, uint32_t y, int channel)>;

/// A PNG picture of 8- or 16-bit samples, unfiltered and stored uncompressed, interlaced in
/// seven passes or not; `extra` chunks go before its data.
std::vector<uint8_t> PngOf(uint32_t width, uint32_t height, uint8_t colourType, uint8_t depth,
    bool interlaced, const Sample& sample, const std::vector<uint8_t>& extra = {})
{
    const int channels = colourType == 0 ? 1 : colourType == 2 ? 3 : colourType == 4 ? 2 : 4;
    struct Pass {
        uint32_t x, y, dx, dy;
    };
    const std::vector<Pass> passes = interlaced ? std::vector<Pass> { { 0, 0, 8, 8 }, { 4, 0, 8, 8 },
        { 0, 4, 4, 8 }, { 2, 0, 4, 4 }, { 0, 2, 2, 4 }, { 1, 0, 2, 2 }, { 0, 1, 1, 2 } }
                                                : std::vector<Pass> { { 0, 0, 1, 1 } };
    std::vector<uint8_t> raw;
    for (const Pass& pass : passes) {
        if (pass.x >= width || pass.y >= height)
            continue; // a pass of no pixels has no rows
        for (uint32_t y = pass.y; y < height; y += pass.dy) {
            raw.push_back(0); // no filter
            for (uint32_t x = pass.x; x < width; x += pass.dx)
                for (int c = 0; c < channels; ++c) {
                    const uint16_t value = sample(x, y, c);
                    if (depth == 16)
                        raw.push_back(uint8_t(value >> 8));
                    raw.push_back(uint8_t(value));
                }
        }
    }
    std::vector<uint8_t> png = kSignature;
    AppendPngChunk(png, "IHDR", Header(width, height, colourType, depth, interlaced));
    png.insert(png.end(), extra.begin(), extra.end());
    AppendPngChunk(png, "IDAT", testsupport::StoredZlib(raw));
    AppendPngChunk(png, "IEND", {});
    return png;
}

std::vector<uint8_t> GammaChunk(uint32_t gamma)
{
    std::vector<uint8_t> chunk;
    std::vector<uint8_t> value;
    AppendBe32(value, gamma);
    AppendPngChunk(chunk, "gAMA", value);
    return chunk;
}

/// The segments of a progressive grey JPEG picture of width x height whose first scan holds a
/// few bytes: enough for the JPEG library to take the memory of all its coefficients.
std::vector<uint8_t> ProgressiveJpegHeaders(uint16_t width, uint16_t height)
{
    std::vector<uint8_t> jpeg { 0xFF, 0xD8 };
    const auto segment = [&jpeg](uint8_t marker, const std::vector<uint8_t>& payload) {
        jpeg.insert(
            jpeg.end(), { 0xFF, marker, uint8_t((payload.size() + 2) >> 8), uint8_t(payload.size() + 2) });
        jpeg.insert(jpeg.end(), payload.begin(), payload.end());
    };
    std::vector<uint8_t> table(65, 1);
    table[0] = 0;
    segment(0xDB, table); // quantisation
    segment(0xC2,
        { 8, uint8_t(height >> 8), uint8_t(height), uint8_t(width >> 8), uint8_t(width), 1, 1, 0x11, 0 });
    std::vector<uint8_t> huffman(18, 0);
    huffman[1] = 1; // one code of one bit, for a difference of 0
    segment(0xC4, huffman);
    segment(0xDA, { 1, 1, 0, 0, 0, 0 }); // the first scan: DC of the one component
    jpeg.insert(jpeg.end(), 16, 0);
    jpeg.insert(jpeg.end(), { 0xFF, 0xD9 });
    return jpeg;
}

/// A little-endian TIFF file of a 16 x 16 grey picture in one JPEG tile of tileSide x tileSide
/// (tiles may be larger than their picture), whose JPEG data declares the tile's size.
std::vector<uint8_t> TiffInAJpegTile(uint16_t tileSide)
{
    namespace ts = testsupport;
    const std::vector<uint8_t> jpeg = ProgressiveJpegHeaders(tileSide, tileSide);
    const auto entry = [](uint16_t tag, ts::TiffType type, uint32_t value) {
        return ts::TiffEntry { tag, type, 1, ts::LeBytes(value, type == ts::kTiffShort ? 2 : 4) };
    };
    // The tile's data at offset 8, the directory after it.
    return ts::TiffOf(
        {
            entry(256, ts::kTiffLong, 16), // width
            entry(257, ts::kTiffLong, 16), // length
            entry(258, ts::kTiffShort, 8), // bits a sample
            entry(259, ts::kTiffShort, 7), // JPEG
            entry(262, ts::kTiffShort, 1), // black is 0
            entry(277, ts::kTiffShort, 1), // samples a pixel
            entry(322, ts::kTiffLong, tileSide),
            entry(323, ts::kTiffLong, tileSide),
            entry(324, ts::kTiffLong, 8), // the tile's data
            entry(325, ts::kTiffLong, uint32_t(jpeg.size())),
        },
        jpeg);
}

/// A progressive CMYK JPEG picture of width x height with its components sampled `sampling`
/// times across and down, whose first scan asks for more precision than any sample has: libjpeg
/// takes the memory of every coefficient, then refuses it.
std::vector<uint8_t> CmykJpegRefusedAtItsFirstScan(uint16_t width, uint16_t height, uint8_t sampling)
{
    namespace ts = testsupport;
    ts::JpegFrame frame { width, height, {}, 0xC2 };
    for (uint8_t id = 1; id <= 4; ++id)
        frame.components.push_back({ id, sampling, sampling });
    std::vector<uint8_t> scan = ts::JpegScanHeader(frame, { 0 });
    scan.back() = 14; // bits of precision left out
    std::vector<uint8_t> jpeg = ts::JpegHeaders(frame);
    jpeg.insert(jpeg.end(), scan.begin(), scan.end());
    jpeg.insert(jpeg.end(), { 0xFF, 0xD9 });
    return jpeg;
}

} // namespace

// libpng reads the data of a text chunk (and of a compressed or international one, a suggested
// palette, Exif data) into memory of the length the chunk declares before it reads a byte of
// it: a 302-byte file declaring 2 GiB of text asked for them. The chunks no decode uses are
// passed over unread, no TIFF tile is larger than the largest picture, and every way into the
// readers asks for what a picture needs at most.
TEST(CodecMemory, NoFileMakesAReadAskForMoreThanTheLargestPicture)
{
    if (!LargestAllocation::Counting())
        GTEST_SKIP() << "allocations are counted only under the sanitizer";
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
    } const cases[] = {
        { "100 x 100 declaring 2 GiB of text", PngDeclaringChunk(100, "tEXt", 0x7FFFFFFF) },
        { "1 x 1 declaring 2 GiB of text", PngDeclaringChunk(1, "tEXt", 0x7FFFFFFF) },
        { "2 GiB of compressed text", PngDeclaringChunk(1, "zTXt", 0x7FFFFFFF) },
        { "2 GiB of international text", PngDeclaringChunk(1, "iTXt", 0x7FFFFFFF) },
        { "a suggested palette of 2 GiB", PngDeclaringChunk(1, "sPLT", 0x7FFFFFFF) },
        { "2 GiB of Exif data", PngDeclaringChunk(1, "eXIf", 0x7FFFFFFF) },
        { "a colour profile of 2 GiB", PngDeclaringChunk(1, "iCCP", 0x7FFFFFFF) },
        { "a chunk of a kind no reader knows of 2 GiB", PngDeclaringChunk(1, "abCd", 0x7FFFFFFF) },
        // The JPEG library behind libtiff took the memory of a progressive tile's coefficients
        // before it read them, beyond libtiff's limits: half a gigabyte for this 268-byte file.
        { "a TIFF picture in a JPEG tile of 16384 x 16384", TiffInAJpegTile(16384) },
        // libjpeg may take what the largest picture's coefficients take in a layout of four
        // components, but a component's at a time.
        { "a progressive CMYK JPEG of 8192 x 8192", CmykJpegRefusedAtItsFirstScan(8192, 8192, 1) },
        { "a progressive CMYK JPEG of 65500 x 1024 sampled the most",
            CmykJpegRefusedAtItsFirstScan(65500, 1024, 4) },
    };
    const std::atomic<bool> never { false };
    const struct {
        const char* name;
        std::function<void(const std::vector<uint8_t>&)> read;
    } reads[] = {
        { "size", [](const std::vector<uint8_t>& file) { (void)ReadImageSize(file); } },
        { "declared size", [](const std::vector<uint8_t>& file) { (void)ReadDeclaredImageSize(file); } },
        { "whole", [](const std::vector<uint8_t>& file) { (void)DecodeImage(file); } },
        { "cancellable", [&never](const std::vector<uint8_t>& file) { (void)DecodeImage(file, &never); } },
        { "reduced",
            [](const std::vector<uint8_t>& file) {
                (void)DecodeReduced(file, ImageSize { 1, 1 });
            } },
        { "thumbnail",
            [](const std::vector<uint8_t>& file) {
                (void)DecodeThumbnail(file, ImageSize { 16, 16 }, EmbeddedThumbnail::Use);
            } },
        { "stored form", [](const std::vector<uint8_t>& file) { (void)MakeStoredForm(file); } },
    };
    for (const Case& c : cases) {
        for (const auto& read : reads) {
            SCOPED_TRACE(std::string(c.what) + ", " + read.name);
            LargestAllocation::Start();
            read.read(c.file);
            EXPECT_LE(LargestAllocation::Largest(), kLargestPictureBytes) << "bytes asked for at once";
        }
    }
}

// The whole decode went through libpng's simplified API and the row-by-row reads through its
// row API, which overrode the file's gamma with sRGB: a picture with a gamma chunk showed
// darker reduced and in its stored form than whole. All now read as the simplified API reads.
TEST(CodecMemory, APngPicturesGammaReadsTheSameWholeReducedAndInItsStoredForm)
{
    const struct {
        const char* what;
        std::vector<uint8_t> extra;
        bool changes; // the grey differs from what its samples say
    } cases[] = {
        { "no gamma chunk (sRGB)", {}, false },
        { "gamma of sRGB", GammaChunk(45455), false },
        { "linear samples", GammaChunk(100000), true },
        { "gamma of 0.3", GammaChunk(30000), true },
    };
    const Sample grey = [](uint32_t, uint32_t, int) -> uint16_t { return 0x60; };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> png = PngOf(4, 2, 2, 8, false, grey, c.extra);
        const std::optional<Image> whole = DecodeImage(png);
        ASSERT_TRUE(whole.has_value());
        const uint32_t shown = whole->pixels[0];
        EXPECT_EQ(shown != 0xFF606060u, c.changes) << std::hex << shown;

        const std::optional<Image> reduced = DecodeReduced(png, ImageSize { 2, 1 });
        ASSERT_TRUE(reduced.has_value());
        for (const uint32_t p : reduced->pixels)
            EXPECT_EQ(p, shown) << std::hex << p;

        const std::optional<StoredForm> form = MakeStoredForm(png);
        ASSERT_TRUE(form.has_value());
        const std::optional<Image> stored = DecodeImage(form->bytes);
        ASSERT_TRUE(stored.has_value());
        for (const uint32_t p : stored->pixels)
            EXPECT_LE(testsupport::ChannelDistance(p, shown), 2) << std::hex << p << " for " << shown;
    }
}

// libpng's simplified API put the rows of an interlaced picture of 16-bit samples in the wrong
// places; its row API puts each pass's pixels where they belong.
TEST(CodecMemory, AnInterlacedPngPictureDecodesToThePixelsOfTheSamePictureNotInterlaced)
{
    const struct {
        const char* what;
        uint8_t colourType;
        uint8_t depth;
    } cases[] = {
        { "16-bit colour", 2, 16 },
        { "16-bit colour with alpha", 6, 16 },
        { "16-bit grey", 0, 16 },
        { "16-bit grey with alpha", 4, 16 },
        { "8-bit colour with alpha", 6, 8 },
        { "8-bit grey", 0, 8 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const uint16_t top = c.depth == 16 ? 0xFFFF : 0xFF;
        // Every pixel tells its place; alpha is opaque, but for a few translucent ones.
        const Sample sample = [&](uint32_t x, uint32_t y, int channel) -> uint16_t {
            const bool alpha = channel == (c.colourType == 4 ? 1 : 3) && (c.colourType & 4) != 0;
            if (alpha)
                return (x + y) % 5 == 0 ? uint16_t(top / 3) : top;
            return uint16_t((x * 23 + y * 41 + uint32_t(channel) * 67) % 256 * (top / 255));
        };
        const std::optional<Image> plain = DecodeImage(PngOf(13, 11, c.colourType, c.depth, false, sample));
        const std::optional<Image> interlaced
            = DecodeImage(PngOf(13, 11, c.colourType, c.depth, true, sample));
        ASSERT_TRUE(plain.has_value());
        ASSERT_TRUE(interlaced.has_value());
        EXPECT_TRUE(interlaced->pixels == plain->pixels);
    }
}

// libjpeg keeps every coefficient of a picture that comes in several scans (progressive, or its
// components in scans of their own): 128 MB a component of the largest picture, 512 MB for four.
// Its memory was held to 512 MB in all, so that a progressive CMYK picture of 8192 x 8192 was
// refused as damaged (8192 x 7680 decoded). The limit is now what the picture's layout takes:
// every layout that gives pixels decodes at the largest size, also the widest picture with its
// components sampled the most.
TEST(CodecMemory, EveryJpegLayoutDecodesAtTheLargestSize)
{
    using testsupport::JpegComponent;
    using testsupport::JpegFrame;
    using testsupport::JpegOfNothing;
    const std::vector<JpegComponent> grey { { 1, 1, 1 } };
    const std::vector<JpegComponent> halved { { 1, 2, 2 }, { 2, 1, 1 }, { 3, 1, 1 } };
    const std::vector<JpegComponent> three { { 1, 1, 1 }, { 2, 1, 1 }, { 3, 1, 1 } };
    const std::vector<JpegComponent> four { { 1, 1, 1 }, { 2, 1, 1 }, { 3, 1, 1 }, { 4, 1, 1 } };
    const std::vector<JpegComponent> fourSampledMost { { 1, 4, 4 }, { 2, 4, 4 }, { 3, 4, 4 }, { 4, 4, 4 } };
    constexpr uint8_t kBaseline = 0xC0, kProgressive = 0xC2, kArithmetic = 0xC9, kBoth = 0xCA;
    // Each layout at the largest size, decoded at an eighth of it (from the same coefficients),
    // but for the picture of the report and the widest, decoded whole: their rows of samples
    // take the most besides.
    const struct {
        const char* what;
        JpegFrame frame;
        bool interleaved;
        bool whole = false;
    } cases[] = {
        { "grey, baseline", { 8192, 8192, grey, kBaseline }, true },
        { "grey, progressive", { 8192, 8192, grey, kProgressive }, true },
        { "grey, arithmetic", { 8192, 8192, grey, kArithmetic }, true },
        { "YCbCr 4:2:0, baseline", { 8192, 8192, halved, kBaseline }, true },
        { "YCbCr 4:2:0, progressive", { 8192, 8192, halved, kProgressive }, true },
        { "RGB, progressive and arithmetic", { 8192, 8192, three, kBoth, 0 }, true },
        { "CMYK, baseline", { 8192, 8192, four, kBaseline }, true },
        { "CMYK, progressive", { 8192, 8192, four, kProgressive }, true, true },
        { "CMYK, a scan a component", { 8192, 8192, four, kBaseline }, false },
        { "CMYK, arithmetic", { 8192, 8192, four, kArithmetic }, true },
        { "CMYK, progressive and arithmetic", { 8192, 8192, four, kBoth }, true },
        { "YCCK, progressive", { 8192, 8192, four, kProgressive, 2 }, true },
        { "CMYK of 65500 x 1024 sampled the most, progressive, a scan a component",
            { 65500, 1024, fourSampledMost, kProgressive }, false, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> jpeg = JpegOfNothing(c.frame, c.interleaved);
        const ImageSize size = c.whole ? ImageSize { c.frame.width, c.frame.height }
                                       : ImageSize { (c.frame.width + 7) / 8, (c.frame.height + 7) / 8 };
        const std::optional<Image> image = c.whole ? DecodeImage(jpeg) : DecodeReduced(jpeg, size);
        if (!image) {
            ADD_FAILURE() << "refused";
            continue;
        }
        EXPECT_EQ((ImageSize { image->width, image->height }), size);
        if (c.whole) {
            // Every coefficient 0: mid-grey ink on every plate.
            EXPECT_EQ(image->pixels.front(), 0xFF3F3F3Fu) << std::hex << image->pixels.front();
            EXPECT_EQ(image->pixels.back(), 0xFF3F3F3Fu) << std::hex << image->pixels.back();
        }
    }
}

namespace {

std::atomic<int> g_questions { 0 };

void CountQuestion(const std::atomic<bool>*)
{
    ++g_questions;
}

} // namespace

// A picture's rows come with whatever data the file puts between them: here two pixels after
// 4 MB of empty image data chunks. Every way of decoding it asks its flag after each 64 KB of
// the file as well as between rows, so that it stops within a piece however the file is cut.
TEST(CodecMemory, APngDecodeAsksItsFlagBetweenPiecesOfDataThatMakeNoRow)
{
    std::vector<uint8_t> empty;
    while (empty.size() < (size_t(4) << 20))
        AppendPngChunk(empty, "IDAT", {});
    const Sample white = [](uint32_t, uint32_t, int) -> uint16_t { return 0xFF; };
    const std::vector<uint8_t> png = PngOf(2, 1, 6, 8, false, white, {});
    std::vector<uint8_t> padded(png.begin(), png.begin() + 33); // signature and header
    padded.insert(padded.end(), empty.begin(), empty.end());
    padded.insert(padded.end(), png.begin() + 33, png.end());
    ASSERT_TRUE(DecodeImage(padded).has_value());

    const struct {
        const char* name;
        std::function<bool(const std::atomic<bool>*)> decode;
    } ways[] = {
        { "whole", [&](const std::atomic<bool>* flag) { return DecodeImage(padded, flag).has_value(); } },
        { "reduced",
            [&](const std::atomic<bool>* flag) {
                return DecodeReduced(padded, ImageSize { 1, 1 }, flag).has_value();
            } },
        { "stored form",
            [&](const std::atomic<bool>* flag) { return MakeStoredForm(padded, flag).has_value(); } },
    };
    const CancelPollHook previous = SetCancelPollHook(CountQuestion);
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        const std::atomic<bool> flag { false };
        g_questions = 0;
        EXPECT_TRUE(way.decode(&flag));
        EXPECT_GE(g_questions.load(), 4 * 16) << "questions over 4 MB of data";
    }
    SetCancelPollHook(previous);
}

// libpng was held to a million pixels a side, whatever the samples: PNG pictures of 1000001 x 1
// or 1 x 2000000 did not decode. It now reads as many rows as the largest picture may have, and
// rows as wide as the two it keeps of the file's layout take at most the largest picture's
// memory at once: a file declaring the widest row of its layout is read up to its pixels asking
// for no more, and one a pixel wider is refused from its header, the width and the limit named.
TEST(CodecMemory, APngPictureIsReadAsWideAsItsRowsFitTheLargestPicturesMemory)
{
    if (!LargestAllocation::Counting())
        GTEST_SKIP() << "allocations are counted only under the sanitizer";
    constexpr uint32_t kWidest8 = 67108848; // rows widened to 4 bytes a pixel
    constexpr uint32_t kWidest16 = 33554424; // 8 bytes a pixel
    const struct {
        const char* layout;
        uint8_t colourType;
        uint8_t depth;
        int channels;
        uint32_t widest;
    } layouts[] = {
        // libpng clears a row it keeps: each layout read costs a quarter of a gigabyte of pages.
        { "grey of 1 bit", 0, 1, 1, kWidest8 },
        { "RGBA of 8 bits", 6, 8, 4, kWidest8 },
        { "RGB of 16 bits", 2, 16, 3, kWidest16 },
    };
    for (const auto& layout : layouts) {
        const struct {
            uint32_t width;
            uint32_t height;
            bool read;
        } sizes[] = {
            { layout.widest, 1, true },
            { layout.widest + 1, 1, false },
            { 1, uint32_t(kMaxImagePixels), true },
        };
        for (const auto& size : sizes) {
            SCOPED_TRACE(std::string(layout.layout) + ", " + std::to_string(size.width) + " x "
                + std::to_string(size.height));
            // Enough data, by its length, for the picture's rows.
            const uint64_t rowBytes = (uint64_t(size.width) * layout.channels * layout.depth + 7) / 8 + 1;
            const std::vector<uint8_t> file = testsupport::PngHeaderDeclaring(size.width, size.height,
                layout.depth, layout.colourType, size_t(rowBytes * size.height / 1000 + 64));
            const ImageSize declared { int32_t(size.width), int32_t(size.height) };
            bool asked = false;
            LargestAllocation::Start();
            EXPECT_FALSE(DecodeImage(file, [&](ImageSize s) -> uint32_t* {
                asked = true;
                EXPECT_EQ(s, declared);
                return nullptr;
            }));
            EXPECT_LE(LargestAllocation::Largest(), kLargestPictureBytes) << "bytes asked for at once";
            const std::optional<SideLimit> side = FindSideBeyondLibrary(file, declared);
            if (size.read) {
                EXPECT_TRUE(asked) << "not read up to its pixels";
                EXPECT_EQ(ReadImageSize(file), declared);
                EXPECT_FALSE(side.has_value());
                continue;
            }
            EXPECT_FALSE(asked);
            EXPECT_FALSE(ReadImageSize(file).has_value());
            ASSERT_TRUE(side);
            EXPECT_EQ(side->side, SideLimit::Side::Width);
            EXPECT_EQ(side->pixels, int32_t(layout.widest));
            EXPECT_EQ(side->format, ImageFormat::Png);
            EXPECT_EQ(side->bitsPerSample, layout.depth > 8 ? 16 : 8);
        }
    }
}
