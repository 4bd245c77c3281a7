// A TIFF decode may read one file through the file's own directory or a directory of our own,
// and a column of tiles as tiles or as strips: every route gives the same picture, holds what
// the directory of our own must keep (the orientation, values the file does not hold), stops
// where the flag was raised, and never reports success once it was.

#include "tests/platform/raster/TiffWritten.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using namespace tiffwritten;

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

/// Counts the questions of the cancel flag and raises it at the one numbered `g_raiseAt`.
std::atomic<int> g_asked { 0 };
std::atomic<int> g_raiseAt { 0 };
std::atomic<bool>* g_flag = nullptr;

void CountAndRaise(const std::atomic<bool>*)
{
    if (++g_asked == g_raiseAt && g_flag)
        *g_flag = true;
}

/// Decodes `file` through `route`, the flag raised at question `raiseAt` (none at 0); whether it
/// reported success, and how many questions it asked.
std::pair<bool, int> DecodeRaisingAt(const std::vector<uint8_t>& file, detail::TiffRoute route, int raiseAt)
{
    std::atomic<bool> flag { false };
    g_asked = 0;
    g_raiseAt = raiseAt;
    g_flag = &flag;
    const CancelPollHook previous = SetCancelPollHook(CountAndRaise);
    const bool decoded = DecodeThrough(file, route, &flag).has_value();
    SetCancelPollHook(previous);
    g_flag = nullptr;
    return { decoded, g_asked.load() };
}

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
// refuses the same file.
TEST(TiffRoutes, ATileDamagedBeyondThePictureIsRefusedOnEveryRoute)
{
    for (const uint16_t compression : { kZstd, kDeflate, kLzw }) {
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
        // The tile's byte count, halved: its data ends within the rows beyond the picture.
        const size_t count = EntryOf(file, 325) + 8;
        PutLe(file, count, Le(file, count, 4) / 2, 4);
        for (const Route& route : RoutesOf(true))
            EXPECT_FALSE(DecodeThrough(file, route.route).has_value()) << route.name;
    }
}

// Read through a directory of our own, a file is not mapped: libtiff copies a strip's data through
// the read procedure, which copies it a megabyte at a time and asks the flag between. A read
// that finds the flag raised ends there, and the decode with it, the rest not copied.
TEST(TiffRoutes, AReadOfAFileNotMappedEndsWhereTheFlagIsRaised)
{
    constexpr uint32_t kSide = 2048;
    const TiffRawLayout layout { .width = kSide, .height = kSide, .compression = kZstd };
    std::vector<uint8_t> noise(size_t(kSide) * kSide);
    uint32_t seed = 5;
    for (uint8_t& b : noise) {
        seed = seed * 1103515245u + 12345u;
        b = uint8_t(seed >> 24);
    }
    const std::vector<uint8_t> file = TiffWriteRaw(layout, { noise }).value();
    ASSERT_GT(file.size(), size_t(3) << 20) << "a strip of a few megabytes";
    const detail::TiffRoute own { detail::TiffRoute::Directory::Own, detail::TiffRoute::Tiles::Chosen };
    const auto [decoded, asked] = DecodeRaisingAt(file, own, 0);
    ASSERT_TRUE(decoded);
    // The first question is the band's, then the read's, a megabyte apart.
    const auto [stopped, askedWhenStopped] = DecodeRaisingAt(file, own, 2);
    EXPECT_FALSE(stopped);
    EXPECT_LE(askedWhenStopped, 3) << "of " << asked << ": the read went on after the flag";
}

// However far it got, a decode is no success once its flag is raised: raised at its last question,
// on every route and in every reader, it reports failure.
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
            const auto [decoded, asked] = DecodeRaisingAt(file, route.route, 0);
            ASSERT_TRUE(decoded);
            ASSERT_GT(asked, 0);
            EXPECT_FALSE(DecodeRaisingAt(file, route.route, asked).first);
        }
    }
}
