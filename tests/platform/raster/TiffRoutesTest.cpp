// A TIFF decode may read one file through the file's own directory or a directory of our own,
// and a column of tiles as tiles or as strips: every route gives the same picture, holds what
// the directory of our own must keep (the orientation, values the file does not hold), stops
// where the flag was raised, and never reports success once it was.

#include "tests/platform/raster/TiffWritten.h"
#include "tests/support/LargestAllocation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using namespace tiffwritten;
namespace ts = testsupport;

namespace {

constexpr uint16_t kZstd = 50000;

/// `written` turned as its orientation says, as the decode shows it: the data's first row is the
/// picture's last for an orientation from the bottom, its first column the last from the right.
Written Oriented(Written written, uint16_t orientation)
{
    written.layout.orientation = orientation;
    const bool fromRight = orientation == 2 || orientation == 3;
    const bool fromBottom = orientation == 3 || orientation == 4;
    const uint32_t width = written.layout.width, height = written.layout.height;
    written.expected = [=, inner = written.expected](uint32_t x, uint32_t y) {
        return inner(fromRight ? width - 1 - x : x, fromBottom ? height - 1 - y : y);
    };
    return written;
}

constexpr uint16_t kNext = 32766;
constexpr uint16_t kLzma = 34925;

} // namespace

// A column of tiles read as strips is read through a directory of our own, which lists only the
// tags the program reads: without the orientation a picture turned bottom right showed its rows
// and columns the other way round.
TEST(TiffRoutes, EveryRouteShowsThePictureTurnedAsItsOrientationSays)
{
    std::vector<LayoutCase> cases;
    for (const uint16_t orientation : { 2, 3, 4 })
        for (const uint16_t compression : { uint16_t(1), kLzw, kZstd })
            cases.push_back(
                { "orientation " + std::to_string(orientation) + ", codec " + std::to_string(compression),
                    Oriented(Sampled({ .width = 300,
                                         .height = 520,
                                         .compression = compression,
                                         .tileWidth = 304,
                                         .tileLength = 256 },
                                 Telling(8)),
                        orientation) });
    ExpectDecoded(cases);
}

// libtiff passes over a value the file does not hold (its offset past the file's end). The
// directory of our own follows the file for libtiff: such an offset that it kept could land in
// it and read its entries as the value (here YCbCr's ReferenceBlackWhite, whose colours then
// differed from the file's own directory's).
TEST(TiffRoutes, AValueOffsetPastTheFilesEndReadsAsNothingOnEveryRoute)
{
    const TiffRawLayout layout { .width = 64,
        .height = 32,
        .samples = 3,
        .photometric = kYCbCr,
        .rowsPerStrip = 8,
        .referenceBlackWhite = std::vector<float> { 16, 235, 128, 240, 128, 240 } };
    std::vector<std::vector<uint8_t>> strips;
    for (uint32_t strip = 0; strip < 4; ++strip) {
        std::vector<uint8_t> data;
        for (uint32_t i = 0; i < 64 * 8; ++i)
            data.insert(
                data.end(), { uint8_t(60 + i % 100), uint8_t(100 + strip * 9), uint8_t(150 - i % 40) });
        strips.push_back(std::move(data));
    }
    std::vector<uint8_t> file = TiffWriteRaw(layout, strips).value();
    const std::optional<Image> original = DecodeThrough(file, {});
    ASSERT_TRUE(original.has_value());
    // ReferenceBlackWhite's six rationals, moved to where a directory of our own would start.
    PutLe(file, EntryOf(file, 532) + 8, uint32_t((file.size() + 7) / 8 * 8), 4);
    const std::optional<Image> files
        = DecodeThrough(file, { detail::TiffRoute::Directory::Files, detail::TiffRoute::Tiles::Chosen });
    ASSERT_TRUE(files.has_value());
    EXPECT_NE(files->pixels, original->pixels) << "the file's own reference still read";
    const std::optional<Image> ours
        = DecodeThrough(file, { detail::TiffRoute::Directory::Own, detail::TiffRoute::Tiles::Chosen });
    ASSERT_TRUE(ours.has_value());
    EXPECT_EQ(ours->pixels, files->pixels);
}

// A column of JPEG tiles whose streams are shorter than their tiles does not read as strips: a
// strip's scanlines run on past the stream's last row, which libjpeg refuses, where libtiff's tile
// reader decodes the rows the stream holds. Forced to, the decode reads the tiles as they are.
TEST(TiffRoutes, JpegTilesShorterThanTheirTilesAreReadAsTilesWhateverTheRoute)
{
    const TiffRawLayout layout { .width = 300,
        .height = 250,
        .samples = 3,
        .photometric = 2,
        .compression = 7,
        .tileWidth = 304,
        .tileLength = 256 };
    std::vector<uint8_t> data;
    for (uint32_t i = 0; i < 304 * 256; ++i)
        data.insert(data.end(), { uint8_t(i % 251), uint8_t(i / 300), 90 });
    std::vector<uint8_t> file = TiffWriteRaw(layout, { data }).value();
    SetTag(file, 323, 320); // TileLength: the stream keeps its 256 rows
    const std::optional<Image> tiles
        = DecodeThrough(file, { detail::TiffRoute::Directory::Files, detail::TiffRoute::Tiles::AsTiles });
    ASSERT_TRUE(tiles.has_value());
    for (const detail::TiffRoute::Directory directory :
        { detail::TiffRoute::Directory::Files, detail::TiffRoute::Directory::Own }) {
        const std::optional<Image> strips
            = DecodeThrough(file, { directory, detail::TiffRoute::Tiles::AsStrips });
        ASSERT_TRUE(strips.has_value());
        EXPECT_EQ(strips->pixels, tiles->pixels);
    }
}

// libtiff's tile reader decodes a tile whole and refuses a last tile damaged in its rows beyond the
// picture; a column of such tiles read as strips reads those rows too, a scanline at a time, and
// refuses the same file. (LZMA data decodes a row at a time as far as it goes; ZSTD's blocks hold
// many rows each.)
TEST(TiffRoutes, ATileDamagedBeyondThePictureIsRefusedOnEveryRoute)
{
    for (const uint16_t compression : { kLzma, kZstd, kDeflate, kLzw }) {
        SCOPED_TRACE(compression);
        const TiffRawLayout layout {
            .width = 300, .height = 300, .compression = compression, .tileWidth = 304, .tileLength = 512
        };
        std::vector<uint8_t> data(304 * 512);
        uint32_t noise = 99;
        for (size_t i = 0; i < data.size(); ++i) {
            noise = noise * 1103515245u + 12345u;
            data[i] = i < 304 * 300 ? uint8_t(90) : uint8_t(noise >> 24);
        }
        std::vector<uint8_t> file = TiffWriteRaw(layout, { data }).value();
        for (const Route& route : RoutesOf(true))
            EXPECT_TRUE(DecodeThrough(file, route.route).has_value()) << route.name;
        // The tile's byte count, cut to the picture's rows and a little: its data ends within
        // the rows beyond the picture.
        const size_t count = EntryOf(file, 325) + 8;
        PutLe(file, count, Le(file, count, 4) / 2, 4);
        for (const Route& route : RoutesOf(true))
            EXPECT_FALSE(DecodeThrough(file, route.route).has_value()) << route.name;
    }
}

// Read through a directory of our own, a file is not mapped: libtiff copies a strip's data through
// the read procedure, which copies it a megabyte at a time and asks the flag between. A read
// that finds the flag raised ends there, and the decode with it: the rest is not copied, and no
// row of what libtiff makes of the data not copied is shown (NeXT's literal rows decode from any
// bytes).
TEST(TiffRoutes, AReadOfAFileNotMappedEndsWhereTheFlagIsRaised)
{
    constexpr uint32_t kWidth = 4096, kHeight = 2048, kRowBytes = kWidth / 4; // 2 bits a sample
    TiffRawLayout layout {
        .width = kWidth, .height = kHeight, .bits = 2, .compression = kNext, .compressed = true
    };
    std::vector<uint8_t> strip;
    for (uint32_t y = 0; y < kHeight; ++y) {
        strip.push_back(0x00); // a literal row
        for (uint32_t x = 0; x < kRowBytes; ++x)
            strip.push_back(uint8_t(x * 7 + y));
    }
    const std::vector<uint8_t> file = TiffWriteRaw(layout, { strip }).value();
    const detail::TiffRoute own { detail::TiffRoute::Directory::Own, detail::TiffRoute::Tiles::Chosen };
    const Raised whole = DecodeRaisingAt(file, own, 0);
    ASSERT_TRUE(whole.decoded);
    ASSERT_EQ(whole.written, whole.pixels);
    // The first question is the band's, then the read's, a megabyte apart.
    const Raised stopped = DecodeRaisingAt(file, own, 2);
    EXPECT_FALSE(stopped.decoded);
    EXPECT_LE(stopped.asked, 3) << "of " << whole.asked << ": the read went on after the flag";
    EXPECT_EQ(stopped.written, 0u) << "rows of data not read were shown";
}

// A column of tiles read as strips is read through a directory of our own, from a file not mapped,
// and libtiff copies each strip's data whole: a byte count far beyond what the tile's samples
// compress to is read as the tiles are, from the file's memory, and sizes no buffer.
TEST(TiffRoutes, ATileWhoseByteCountFarExceedsItsSamplesIsNotReadAsAStrip)
{
    if (!ts::LargestAllocation::Counting())
        GTEST_SKIP() << "allocations are counted only under the sanitizer";
    const TiffRawLayout layout {
        .width = 300, .height = 2000, .compression = kZstd, .tileWidth = 304, .tileLength = 2048
    };
    std::vector<uint8_t> file = TiffWriteRaw(layout, { std::vector<uint8_t>(304 * 2048, 77) }).value();
    const size_t tileBytes = 304 * 2048;
    const size_t offset = Le(file, EntryOf(file, 324) + 8, 4);
    file.resize(std::max(file.size(), offset + 9 * tileBytes), 0);
    PutLe(file, EntryOf(file, 325) + 8, uint32_t(9 * tileBytes), 4);
    // What the tiles take read as they are (the codec's own memory among it), and as strips.
    const auto largest = [&file](detail::TiffRoute::Tiles tiles) {
        ts::LargestAllocation::Start();
        const std::optional<Image> image
            = DecodeThrough(file, { detail::TiffRoute::Directory::Files, tiles });
        EXPECT_TRUE(image.has_value());
        EXPECT_EQ(image ? image->pixels[0] : 0, 0xFF4D4D4Du);
        return ts::LargestAllocation::Largest();
    };
    const size_t asTiles = largest(detail::TiffRoute::Tiles::AsTiles);
    EXPECT_LE(largest(detail::TiffRoute::Tiles::AsStrips), std::max(asTiles, 2 * tileBytes))
        << "a buffer sized by the byte count";
}

// libtiff refuses a tile whose data leaves the file as it reaches it; the decode takes a tile's
// buffer for a codec libtiff decodes first, and refuses such a file before it does.
TEST(TiffRoutes, ATileWhoseDataLeavesTheFileIsRefusedBeforeItsBufferIsTaken)
{
    if (!ts::LargestAllocation::Counting())
        GTEST_SKIP() << "allocations are counted only under the sanitizer";
    const TiffRawLayout layout {
        .width = 8192, .height = 1024, .compression = kZstd, .tileWidth = 4096, .tileLength = 1024
    };
    std::vector<uint8_t> file
        = TiffWriteRaw(layout, std::vector<std::vector<uint8_t>>(2, std::vector<uint8_t>(4096 * 1024, 5)))
              .value();
    ASSERT_TRUE(DecodeThrough(file, {}).has_value());
    const size_t counts = Le(file, EntryOf(file, 325) + 8, 4); // two LONGs elsewhere
    PutLe(file, counts + 4, uint32_t(file.size()), 4);
    ts::LargestAllocation::Start();
    EXPECT_FALSE(DecodeThrough(file, {}).has_value());
    EXPECT_LT(ts::LargestAllocation::Largest(), size_t(1) << 20) << "a tile's buffer taken for nothing";
}

// However far it got, a decode is no success once its flag is raised: it asks once more when its
// work is done, and raised at that last question, on every route and in every reader, it reports
// failure.
TEST(TiffRoutes, ADecodeRaisedAtItsLastQuestionReportsNoSuccess)
{
    const std::vector<LayoutCase> cases {
        { "strips, LZW",
            Sampled({ .width = 300, .height = 52, .compression = kLzw, .rowsPerStrip = 8 }, Telling(8)) },
        { "tiles, Deflate",
            Sampled(
                { .width = 300, .height = 200, .compression = kDeflate, .tileWidth = 64, .tileLength = 64 },
                Telling(8)) },
        { "strips, ZSTD",
            Sampled({ .width = 300, .height = 52, .compression = kZstd, .rowsPerStrip = 8 }, Telling(8)) },
        { "tall tiles, ZSTD",
            Sampled(
                { .width = 300, .height = 520, .compression = kZstd, .tileWidth = 304, .tileLength = 256 },
                Telling(8)) },
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> file = TiffWriteRaw(c.written.layout, c.written.pieces).value();
        for (const Route& route : RoutesOf(c.written.layout.tileWidth > 0)) {
            SCOPED_TRACE(route.name);
            const Raised whole = DecodeRaisingAt(file, route.route, 0);
            ASSERT_TRUE(whole.decoded);
            ASSERT_GT(whole.asked, 0);
            // The last question comes once every row is shown.
            const Raised last = DecodeRaisingAt(file, route.route, whole.asked);
            EXPECT_FALSE(last.decoded);
            EXPECT_EQ(last.written, last.pixels);
        }
    }
}
