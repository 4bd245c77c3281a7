// TIFF pictures in the layouts and codecs whose data libtiff's put routines and read calls take
// in ways of their own: an alpha the file does not hold, YCbCr subsampled in blocks, tiles the
// picture fills in part, codecs that decode only whole strips. Each decodes to what its samples
// say; the files are written here, by libtiff through TiffWriteRaw or byte by byte.

#include "tests/platform/raster/TiffWritten.h"
#include "tests/support/CraftedPictures.h"
#include "tests/support/LargestAllocation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace platform::raster;
using namespace tiffwritten;
namespace ts = testsupport;

namespace {

/// YCbCr of 8 bits in blocks of `across` x `down`: a block's Y row by row, then its Cb and Cr;
/// the pixels as the format converts them, from the file's ReferenceBlackWhite (or its default)
/// and the default coefficients.
Written Subsampled(TiffRawLayout layout)
{
    layout.photometric = kYCbCr;
    layout.samples = 3;
    layout.bits = 8;
    const uint32_t across = layout.subsamplingAcross, down = layout.subsamplingDown;
    const auto luma = [](uint32_t x, uint32_t y) { return uint8_t(40 + (x * 13 + y * 7 + (x ^ y)) % 180); };
    const auto cb = [](uint32_t bx, uint32_t by) { return uint8_t(90 + (bx * 11 + by * 5) % 76); };
    const auto cr = [](uint32_t bx, uint32_t by) { return uint8_t(95 + (bx * 3 + by * 17) % 66); };
    Written w { layout, {}, {} };
    for (const Piece& p : PiecesOf(layout)) {
        std::vector<uint8_t> data;
        for (uint32_t by = p.y; by < p.y + p.rows; by += down)
            for (uint32_t bx = p.x; bx < p.x + p.width; bx += across) {
                for (uint32_t y = by; y < by + down; ++y)
                    for (uint32_t x = bx; x < bx + across; ++x)
                        data.push_back(luma(x, y));
                data.push_back(cb(bx / across, by / down));
                data.push_back(cr(bx / across, by / down));
            }
        w.pieces.push_back(std::move(data));
    }
    const std::vector<float> rbw
        = layout.referenceBlackWhite.value_or(std::vector<float> { 0, 255, 128, 255, 128, 255 });
    w.expected = [=](uint32_t x, uint32_t y) {
        constexpr double kRed = 0.299, kGreen = 0.587, kBlue = 0.114;
        const double yv = (luma(x, y) - rbw[0]) * 255.0 / (rbw[1] - rbw[0]);
        const double cbv = (cb(x / across, y / down) - rbw[2]) * 127.0 / (rbw[3] - rbw[2]);
        const double crv = (cr(x / across, y / down) - rbw[4]) * 127.0 / (rbw[5] - rbw[4]);
        const double r = yv + crv * (2 - 2 * kRed);
        const double b = yv + cbv * (2 - 2 * kBlue);
        const double g = (yv - kBlue * b - kRed * r) / kGreen;
        const auto clamp = [](double v) { return uint32_t(std::clamp(std::lround(v), 0L, 255L)); };
        return 0xFF000000u | (clamp(r) << 16) | (clamp(g) << 8) | clamp(b);
    };
    return w;
}

} // namespace

// A grey picture whose ExtraSamples calls its one sample alpha: libtiff's reader says it has
// alpha, and the decode read each pixel's alpha from the next pixel's grey, past the end of the
// data at a band's or a tile's last pixel. The file holds no alpha: libtiff's own reader, and
// so the decode, draw such a picture opaque grey.
TEST(TiffLayouts, AGreyPictureWhoseOneSampleIsCalledAlphaShowsOpaque)
{
    struct Case {
        const char* what;
        ts::TiffPictureLayout layout;
    };
    const std::vector<Case> cases {
        { "2 x 2 in one strip", { .width = 2, .height = 2, .extra = { 2 } } },
        { "16 bits, in one strip", { .width = 2, .height = 2, .bits = 16, .extra = { 2 } } },
        { "in strips of 3 rows", { .width = 37, .height = 23, .extra = { 2 }, .rowsPerStrip = 3 } },
        { "associated", { .width = 37, .height = 23, .extra = { 1 } } },
        { "in tiles of 16 x 16", { .width = 37, .height = 23, .extra = { 2 }, .tileSide = 16 } },
        { "16 bits, in tiles of 16 x 16",
            { .width = 37, .height = 23, .bits = 16, .extra = { 2 }, .tileSide = 16 } },
        { "in one tile of 256 x 256", { .width = 37, .height = 23, .extra = { 2 }, .tileSide = 256 } },
        { "a plane a sample", { .width = 37, .height = 23, .extra = { 2 }, .planar = true } },
        { "16 bits, a plane a sample, in tiles",
            { .width = 37, .height = 23, .bits = 16, .extra = { 2 }, .planar = true, .tileSide = 16 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ts::TiffSample sample = [&c](uint32_t x, uint32_t y, uint16_t) -> uint16_t {
            const auto v = uint16_t((x * 37 + y * 19 + 5) % 256);
            return c.layout.bits == 16 ? uint16_t((v << 8) | (v ^ 0xA5)) : v;
        };
        const std::vector<uint8_t> file = ts::TiffPicture(c.layout, sample);
        const std::optional<Image> image = DecodeImage(file);
        ASSERT_TRUE(image.has_value()) << "refused";
        int wrong = 0;
        for (uint32_t y = 0; y < c.layout.height; ++y)
            for (uint32_t x = 0; x < c.layout.width; ++x) {
                const uint32_t v = c.layout.bits == 16 ? sample(x, y, 0) >> 8u : sample(x, y, 0);
                const uint32_t expected = 0xFF000000u | (v << 16) | (v << 8) | v;
                const uint32_t shown = image->pixels[y * c.layout.width + x];
                if (shown != expected && ++wrong <= 3)
                    ADD_FAILURE() << "at " << x << ", " << y << ": " << std::hex << shown << " for "
                                  << expected;
            }
        EXPECT_EQ(wrong, 0) << "pixels wrong";
    }
}

// libtiff takes a JPEG stream narrower than its strip or tile with a warning and writes only the
// stream's own width of each row, answering as if it had written all. The rest of each row
// showed whatever the decode's memory held before (a fuzz run found it, as two decodes of one
// file that differed); it shows black, the same each time.
TEST(TiffLayouts, AJpegStreamNarrowerThanItsStripOrTileShowsBlackBeyondIt)
{
    constexpr uint32_t kStream = 16, kFile = 32;
    constexpr uint8_t kColour[3] = { 200, 100, 50 };
    for (const bool tiled : { false, true }) {
        SCOPED_TRACE(tiled ? "a tile" : "a strip");
        const TiffRawLayout layout { .width = kStream,
            .height = kStream,
            .samples = 3,
            .photometric = 2,
            .compression = 7,
            .tileWidth = tiled ? kStream : 0,
            .tileLength = tiled ? kStream : 0 };
        std::vector<uint8_t> data;
        for (uint32_t i = 0; i < kStream * kStream; ++i)
            data.insert(data.end(), std::begin(kColour), std::end(kColour));
        std::optional<std::vector<uint8_t>> file = TiffWriteRaw(layout, { data });
        ASSERT_TRUE(file.has_value());
        SetTag(*file, 256, kFile); // ImageWidth
        if (tiled)
            SetTag(*file, 322, kFile); // TileWidth
        const std::optional<Image> image = DecodeImage(*file);
        ASSERT_TRUE(image.has_value()) << "refused";
        ASSERT_EQ(image->width, int32_t(kFile));
        const uint32_t colour
            = 0xFF000000u | (uint32_t(kColour[0]) << 16) | (uint32_t(kColour[1]) << 8) | kColour[2];
        int wrong = 0;
        for (uint32_t y = 0; y < kStream; ++y)
            for (uint32_t x = 0; x < kFile; ++x) {
                const uint32_t shown = image->pixels[size_t(y) * kFile + x];
                const bool right = x < kStream ? Near(shown, colour, 3) : shown == 0xFF000000u;
                if (!right && ++wrong <= 3)
                    ADD_FAILURE() << "at " << x << ", " << y << ": " << std::hex << shown;
            }
        EXPECT_EQ(wrong, 0) << "pixels wrong";
    }
}

// libtiff's tile reader decodes a tile whole, and refuses a file whose last tile is damaged in its
// rows beyond the picture: the decode did not read those rows, in a tile read as strips nor in a
// small one, and took such a file. It reads them too and refuses it. Here a tile's rows beyond the
// picture hold noise, and its byte count ends its Deflate stream halfway through them.
TEST(TiffLayouts, ATileDamagedInItsRowsBeyondThePictureIsRefusedAsLibtiffRefusesIt)
{
    struct Case {
        const char* what;
        uint32_t width, height, tileWidth, tileLength;
    };
    const std::vector<Case> cases {
        { "one small tile", 24, 17, 256, 256 },
        { "a tall tile, read as strips", 300, 300, 304, 512 },
        { "a column of two tall tiles", 300, 700, 304, 512 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TiffRawLayout layout { .width = c.width,
            .height = c.height,
            .compression = kDeflate,
            .tileWidth = c.tileWidth,
            .tileLength = c.tileLength };
        std::vector<std::vector<uint8_t>> tiles;
        uint32_t noise = 12345;
        for (const Piece& p : PiecesOf(layout)) {
            std::vector<uint8_t> data(size_t(p.width) * p.rows);
            for (uint32_t y = 0; y < p.rows; ++y)
                for (uint32_t x = 0; x < p.width; ++x) {
                    noise = noise * 1103515245u + 12345u;
                    data[size_t(y) * p.width + x] = p.y + y < c.height ? uint8_t(90) : uint8_t(noise >> 24);
                }
            tiles.push_back(std::move(data));
        }
        std::optional<std::vector<uint8_t>> file = TiffWriteRaw(layout, tiles);
        ASSERT_TRUE(file.has_value());
        const std::optional<Image> whole = DecodeImage(*file);
        ASSERT_TRUE(whole.has_value()) << "the whole file is refused";
        EXPECT_EQ(whole->pixels[0], 0xFF5A5A5Au);
        // The last tile's byte count (of TileByteCounts, inline for one tile, else a list of
        // LONGs elsewhere), halved: its stream ends within the noise.
        const size_t entry = EntryOf(*file, 325);
        const size_t value = tiles.size() == 1 ? entry + 8 : Le(*file, entry + 8, 4) + (tiles.size() - 1) * 4;
        const uint32_t count = Le(*file, value, 4);
        PutLe(*file, value, count / 2, 4);
        ASSERT_GT(count, 1000u);
        EXPECT_FALSE(DecodeImage(*file).has_value()) << "taken, though its last tile does not decode";
    }
}

// Subsampled YCbCr lies in blocks of pixels: a tile's row of blocks holds fewer bytes than a
// row of its pixels, and tiles subsampled across only were read for the bytes of pixels and
// refused as damaged. libtiff's put routines step over the rest of a tile the picture fills in
// part in bytes for 16-bit grey where they are given pixels, and in whole blocks for YCbCr where
// the last block is cut: such columns showed other pixels' samples (libtiff's own RGBA reader
// shows them wrong too; the samples are the reference). A strip of subsampled YCbCr must decode
// whole (its scanlines do not hold its blocks); a JBIG strip decodes only whole.
TEST(TiffLayouts, EveryLayoutDecodesToWhatItsSamplesSay)
{
    const auto ycbcr = [](uint32_t width, uint32_t height, uint16_t across, uint16_t down, uint32_t tileWidth,
                           uint32_t tileLength, uint16_t compression = 1, uint32_t rowsPerStrip = 0) {
        return Subsampled({ .width = width,
            .height = height,
            .compression = compression,
            .rowsPerStrip = rowsPerStrip,
            .tileWidth = tileWidth,
            .tileLength = tileLength,
            .subsamplingAcross = across,
            .subsamplingDown = down });
    };
    const auto grey16 = [](uint32_t width, uint32_t height, uint32_t tileSide, uint16_t compression) {
        return Sampled({ .width = width,
                           .height = height,
                           .bits = 16,
                           .compression = compression,
                           .tileWidth = tileSide,
                           .tileLength = tileSide },
            Telling(16));
    };
    const auto rgb = [](uint32_t width, uint32_t height, uint16_t compression, uint32_t tileSide,
                         uint32_t rowsPerStrip = 0) {
        return Sampled({ .width = width,
                           .height = height,
                           .samples = 3,
                           .photometric = 2,
                           .compression = compression,
                           .rowsPerStrip = rowsPerStrip,
                           .tileWidth = tileSide,
                           .tileLength = tileSide },
            Telling(8));
    };
    // libtiff writes JBIG in one strip only.
    const auto bilevel = [](uint32_t width, uint32_t height, uint32_t rowsPerStrip) {
        return Sampled({ .width = width,
                           .height = height,
                           .bits = 1,
                           .compression = kJbig,
                           .rowsPerStrip = rowsPerStrip },
            Telling(1));
    };
    Written narrowRange = ycbcr(97, 61, 4, 4, 16, 16);
    narrowRange.layout.referenceBlackWhite = std::vector<float> { 16, 235, 128, 240, 128, 240 };
    narrowRange = Subsampled(narrowRange.layout);
    const std::vector<LayoutCase> cases {
        { "YCbCr 2x1 in tiles of 16 x 16, Deflate", ycbcr(37, 23, 2, 1, 16, 16, kDeflate), 2 },
        { "YCbCr 4x1 in tiles of 32 x 32, Deflate", ycbcr(37, 23, 4, 1, 32, 32, kDeflate), 2 },
        { "YCbCr 4x1 in tiles of 16 x 32, Deflate", ycbcr(37, 23, 4, 1, 16, 32, kDeflate), 2 },
        { "YCbCr 2x1 of 301 x 257 in tiles of 32 x 32", ycbcr(301, 257, 2, 1, 32, 32), 2 },
        { "YCbCr 4x1 of 1003 x 131 in tiles of 32 x 32", ycbcr(1003, 131, 4, 1, 32, 32), 2 },
        { "YCbCr 4x4 of 97 x 61 in tiles of 16 x 16", ycbcr(97, 61, 4, 4, 16, 16), 2 },
        // libtiff's tables took the scaled Y, Cb and Cr as whole numbers before they weighed them:
        // a range narrower than the samples' came out up to 3 levels off.
        { "YCbCr 4x4 in tiles, ReferenceBlackWhite of a narrow range", narrowRange, 2 },
        { "YCbCr 2x2 of 37 x 23 in tiles of 16 x 16, Deflate", ycbcr(37, 23, 2, 2, 16, 16, kDeflate), 2 },
        { "YCbCr 4x4 of 300 x 700 in one tile of 512 x 512 a column", ycbcr(300, 700, 4, 4, 512, 512), 2 },
        { "YCbCr 4x4 of 301 x 257 in strips of 8 rows", ycbcr(301, 257, 4, 4, 0, 0, 1, 8), 2 },
        { "YCbCr 4x2 of 301 x 257 in one strip, Deflate", ycbcr(301, 257, 4, 2, 0, 0, kDeflate), 2 },
        { "YCbCr 2x1 of 301 x 257 in strips of 5 rows", ycbcr(301, 257, 2, 1, 0, 0, 1, 5), 2 },
        // libtiff adds up the predictor's differences in a subsampled strip as if its blocks were
        // rows of samples; so does its writer.
        { "YCbCr 2x2 of 37 x 23 in strips of 8 rows, LZW, predictor",
            Subsampled({ .width = 37,
                .height = 23,
                .compression = kLzw,
                .rowsPerStrip = 8,
                .subsamplingAcross = 2,
                .subsamplingDown = 2,
                .predictor = 2 }),
            2 },
        { "16-bit grey of 300 x 200 in tiles of 48 x 48, LZW", grey16(300, 200, 48, kLzw), 0 },
        { "16-bit grey of 300 x 700 in one tile of 512 x 512 a column", grey16(300, 700, 512, kLzw), 0 },
        { "RGB of 300 x 200 in tiles of 48 x 48, LZW", rgb(300, 200, kLzw, 48), 2 },
        { "bilevel of 301 x 257 in one JBIG strip", bilevel(301, 257, 0), 0 },
        { "RGB of 300 x 700 in WebP tiles of 256 x 256", rgb(300, 700, kWebp, 256), 0 },
        { "RGB of 300 x 700 in WebP strips of 100 rows", rgb(300, 700, kWebp, 0, 100), 0 },
        { "RGB of 300 x 700 in LERC tiles of 256 x 256", rgb(300, 700, kLerc, 256), 0 },
        // One column of tiles larger than a band, which these codecs cannot read as strips.
        { "RGB of 300 x 700 in WebP tiles of 512 x 512", rgb(300, 700, kWebp, 512), 0 },
        { "RGB of 300 x 700 in LERC tiles of 512 x 512", rgb(300, 700, kLerc, 512), 0 },
        { "RGB of 300 x 700 in LERC strips of 100 rows", rgb(300, 700, kLerc, 0, 100), 0 },
    };
    ExpectDecoded(cases);
}

// libtiff decodes a scanline whole between two questions of the cancel flag: one row of the
// widest picture, 16-bit RGBA in Deflate, is 512 MB of samples. Rows wider than a band of pixels
// are read a piece of columns at a time (uncompressed, inflated, or expanded from LZW codes or
// PackBits runs), and their 16-bit samples put in order and their predictor's differences added
// up here, across the pieces' edges.
TEST(TiffLayouts, RowsWiderThanABandDecodeToWhatTheirSamplesSay)
{
    constexpr uint32_t kWidth = 140001; // two pieces and a bit
    const auto wideRows = [](uint16_t samples, uint16_t bits, uint16_t compression, uint16_t predictor,
                              bool bigEndian, uint32_t rowsPerStrip, bool planar = false) {
        return Sampled(WithSamples({ .width = kWidth,
                                       .height = 3,
                                       .bits = bits,
                                       .compression = compression,
                                       .planar = planar,
                                       .rowsPerStrip = rowsPerStrip,
                                       .predictor = predictor,
                                       .bigEndian = bigEndian },
                           samples),
            Telling(bits));
    };
    const std::vector<LayoutCase> cases {
        { "grey, uncompressed", wideRows(1, 8, 1, 1, false, 0), 0 },
        { "grey, uncompressed, a strip a row", wideRows(1, 8, 1, 1, false, 1), 0 },
        { "16-bit grey, uncompressed, big-endian", wideRows(1, 16, 1, 1, true, 2), 0 },
        { "grey, Deflate", wideRows(1, 8, kDeflate, 1, false, 0), 0 },
        { "grey with alpha, Deflate, predictor", wideRows(2, 8, kDeflate, 2, false, 0), 0 },
        { "16-bit grey with alpha, Deflate, predictor, big-endian", wideRows(2, 16, kDeflate, 2, true, 2),
            0 },
        { "RGB, Deflate, predictor", wideRows(3, 8, kDeflate, 2, false, 0), 0 },
        { "16-bit RGBA, Deflate, predictor", wideRows(4, 16, kDeflate, 2, false, 1), 2 },
        { "16-bit RGBA, Deflate, predictor, big-endian", wideRows(4, 16, kDeflate, 2, true, 0), 2 },
        { "16-bit RGB, LZW, predictor, big-endian", wideRows(3, 16, kLzw, 2, true, 0), 2 },
        { "grey, LZW, a strip a row", wideRows(1, 8, kLzw, 1, false, 1), 0 },
        { "grey with alpha, LZW, predictor", wideRows(2, 8, kLzw, 2, false, 0), 0 },
        { "16-bit RGBA, PackBits, big-endian", wideRows(4, 16, kPackBits, 1, true, 2), 2 },
        { "grey with alpha, a plane a sample, LZW, predictor", wideRows(2, 8, kLzw, 2, false, 1, true), 0 },
    };
    ExpectDecoded(cases);
}

// A column of tiles read as strips, and a picture with its directory of our own, are read from a
// file libtiff does not map, and libtiff copied the whole of a strip's data into a buffer of its
// own before it decoded a row of it: as much memory again as the file (626 MB for an 8192 x 8192
// tile of 16-bit RGBA noise in LZW). Uncompressed, PackBits, Deflate and LZW tiles, in one plane
// or a plane a sample, are read from the file's memory as they decode, on every route, a band of
// pixels at a time (Deflate data of a tile larger than 4 MB), and show what their samples say.
TEST(TiffLayouts, ATallTileIsReadFromTheFilesMemoryWithoutACopyOfItsData)
{
    if (!ts::LargestAllocation::Counting())
        GTEST_SKIP() << "allocations are counted only under the sanitizer";
    // A band of the widest pixels, 16-bit RGBA's, and of the 32-bit pixels they convert to.
    constexpr size_t kBandBytes = size_t(1) << 19;
    const Sample noise = [](uint32_t x, uint32_t y, uint16_t s) {
        uint32_t v = (x * 2654435761u) ^ (y * 2246822519u) ^ (s * 3266489917u);
        v ^= v >> 15;
        v *= 2246822519u;
        return uint16_t(v >> 13);
    };
    // Deflate data of a tile of at most 4 MB inflates whole, as libtiff inflates it: these tiles
    // are larger.
    const auto tallTile = [&noise](uint16_t samples, uint16_t bits, uint16_t compression, uint16_t predictor,
                              bool bigEndian, bool planar = false) {
        const uint32_t rows = compression == kDeflate ? 8192 : 2048;
        return Sampled(WithSamples({ .width = 300,
                                       .height = rows - 48,
                                       .bits = bits,
                                       .compression = compression,
                                       .planar = planar,
                                       .tileWidth = 304,
                                       .tileLength = rows,
                                       .predictor = predictor,
                                       .bigEndian = bigEndian },
                           samples),
            [&noise, bits](uint32_t x, uint32_t y, uint16_t s) {
                const uint16_t v = noise(x, y, s);
                return bits == 16 ? v : uint16_t(v & 0xFF);
            });
    };
    const std::vector<LayoutCase> cases {
        { "grey, LZW", tallTile(1, 8, kLzw, 1, false), 0 },
        { "RGB, LZW, predictor", tallTile(3, 8, kLzw, 2, false), 0 },
        { "16-bit RGBA, LZW, predictor, big-endian", tallTile(4, 16, kLzw, 2, true), 2 },
        { "RGB, Deflate", tallTile(3, 8, kDeflate, 1, false), 0 },
        { "16-bit grey, uncompressed", tallTile(1, 16, 1, 1, false), 0 },
        { "RGB, PackBits", tallTile(3, 8, kPackBits, 1, false), 0 },
        { "RGB, a plane a sample, LZW, predictor", tallTile(3, 8, kLzw, 2, false, true), 0 },
        { "16-bit RGBA, a plane a sample, Deflate, big-endian", tallTile(4, 16, kDeflate, 1, true, true), 2 },
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<std::vector<uint8_t>> file = TiffWriteRaw(c.written.layout, c.written.pieces);
        ASSERT_TRUE(file.has_value());
        ASSERT_GT(file->size(), kBandBytes);
        for (const Route& route : RoutesOf(true)) {
            SCOPED_TRACE(route.name);
            Image image { int32_t(c.written.layout.width), int32_t(c.written.layout.height),
                std::vector<uint32_t>(size_t(c.written.layout.width) * c.written.layout.height) };
            ts::LargestAllocation::Start();
            ASSERT_TRUE(platform::raster::detail::TiffDecode(
                *file, [&image](ImageSize) { return image.pixels.data(); }, nullptr, route.route));
            EXPECT_LE(ts::LargestAllocation::Largest(), kBandBytes) << "of a file of " << file->size();
            EXPECT_EQ(WrongPixels(image, c.written.expected, c.levels), 0u);
        }
    }
}

// libtiff refuses a compressed strip whose byte count runs past the file's end, though the rows it
// holds may all be there; the rows read from the file's memory took the data as far as it went.
// (An uncompressed strip's count it calculates anew.)
TEST(TiffLayouts, AStripWhoseDataLeavesTheFileIsRefusedAsLibtiffRefusesIt)
{
    for (const uint16_t compression : { kDeflate, kLzw, kPackBits }) {
        SCOPED_TRACE(compression);
        const Written written
            = Sampled({ .width = 70001, .height = 2, .compression = compression }, Telling(8));
        std::optional<std::vector<uint8_t>> file = TiffWriteRaw(written.layout, written.pieces);
        ASSERT_TRUE(file.has_value());
        ASSERT_TRUE(DecodeImage(*file).has_value()) << "the whole file is refused";
        const size_t count = EntryOf(*file, 279) + 8; // StripByteCounts, one inline
        PutLe(*file, count, Le(*file, count, 4) + uint32_t(file->size()), 4);
        EXPECT_FALSE(DecodeImage(*file).has_value()) << "taken, though its strip leaves the file";
    }
}

// libtiff seeks wherever a file's offsets say, and takes an offset below the start as one near
// 2^64 (its seeks are unsigned): a seek lands within a terabyte of the start, as far as any
// offset of a file the decode reads may lead, and is refused beyond, from wherever it starts.
TEST(TiffSeek, ASeekLandsWithinATerabyteOrIsRefused)
{
    constexpr uint64_t kTerabyte = uint64_t(1) << 40;
    constexpr uint64_t kBack = ~uint64_t(0); // -1, as libtiff passes it
    const struct {
        const char* what;
        uint64_t position, size, offset;
        int whence;
        std::optional<uint64_t> lands;
    } cases[] = {
        { "from the start", 5, 100, 40, SEEK_SET, 40 },
        { "from the start to a terabyte", 5, 100, kTerabyte, SEEK_SET, kTerabyte },
        { "from the start past a terabyte", 5, 100, kTerabyte + 1, SEEK_SET, std::nullopt },
        { "from the start to below it", 5, 100, kBack, SEEK_SET, std::nullopt },
        { "on from the position", 5, 100, 10, SEEK_CUR, 15 },
        { "back from the position", 5, 100, kBack, SEEK_CUR, 4 },
        { "back from the position past the start", 0, 100, kBack, SEEK_CUR, std::nullopt },
        { "on from the position past a terabyte", kTerabyte, 100, 1, SEEK_CUR, std::nullopt },
        { "from the end", 5, 100, 0, SEEK_END, 100 },
        { "back from the end", 5, 100, kBack - 9, SEEK_END, 90 },
        { "from the end past a terabyte", 5, 100, kTerabyte, SEEK_END, std::nullopt },
        { "from nowhere", 5, 100, 0, 7, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(platform::raster::detail::TiffSeek(c.position, c.size, c.offset, c.whence), c.lands);
    }
}
