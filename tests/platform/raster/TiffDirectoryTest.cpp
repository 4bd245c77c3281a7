// What libtiff reads of a TIFF file is the file's own: a column of tall tiles read as strips shows
// the file's bytes and nothing of the directory the decoder writes for it, refuses data that runs
// past the file's end as libtiff does, and takes no buffer by a byte count's word; every layout of
// such a column (BigTIFF, stray strip tags) is read a scanline at a time; and the values of tags
// the program does not read are neither read nor kept, whatever they weigh.

#include "platform/raster/codecs/ImageCodecs.h"
#include "tests/support/CraftedPictures.h"
#include "tests/support/FaultsBetweenQuestions.h"
#include "tests/support/LargestAllocation.h"
#include "tests/support/PeakAllocation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace platform::raster;
namespace ts = testsupport;

namespace {

ts::TiffEntry Shorts(uint16_t tag, const std::vector<uint16_t>& values)
{
    std::vector<uint8_t> bytes;
    for (const uint16_t v : values)
        ts::AppendLe16(bytes, v);
    return { tag, ts::kTiffShort, values.size(), bytes };
}

ts::TiffEntry Long(uint16_t tag, uint32_t value)
{
    return { tag, ts::kTiffLong, 1, ts::LeBytes(value, 4) };
}

/// The entries of a picture of width x height in one tile of the same size whose data lies at
/// `dataAt` and takes `dataBytes`: `samples` samples of `bits` bits, RGB for 3 or more.
std::vector<ts::TiffEntry> OneTileEntries(uint32_t width, uint32_t height, uint16_t samples, uint16_t bits,
    uint16_t compression, uint64_t dataAt, uint64_t dataBytes, bool bigTiff = false)
{
    const uint16_t offsetType = bigTiff ? ts::kTiffLong8 : ts::kTiffLong;
    const size_t offsetBytes = bigTiff ? 8 : 4;
    std::vector<ts::TiffEntry> entries { Long(256, width), Long(257, height),
        Shorts(258, std::vector<uint16_t>(samples, bits)), Shorts(259, { compression }),
        Shorts(262, { uint16_t(samples >= 3 ? 2 : 1) }), Shorts(277, { samples }), Long(322, width),
        Long(323, height), { 324, offsetType, 1, ts::LeBytes(dataAt, offsetBytes) },
        { 325, offsetType, 1, ts::LeBytes(dataBytes, offsetBytes) } };
    if (samples == 4 || samples == 2)
        entries.push_back(Shorts(338, { 2 }));
    return entries;
}

void Sort(std::vector<ts::TiffEntry>& entries)
{
    std::stable_sort(entries.begin(), entries.end(),
        [](const ts::TiffEntry& a, const ts::TiffEntry& b) { return a.tag < b.tag; });
}

uint32_t Grey(uint8_t v)
{
    return 0xFF000000u | (uint32_t(v) << 16) | (uint32_t(v) << 8) | v;
}

} // namespace

// The strip view's header and directory, which follow the file for libtiff, were served to every
// read: a tile whose data starts at the file's start showed the rewritten header as its first
// pixels (134 where the file holds 8), and one whose data ran past the file's end decoded, its
// last pixels the directory's bytes, where libtiff refuses it. The view's bytes are read only as
// libtiff opens the file; a tile's data is the file's own bytes.
TEST(TiffStripView, ATilesDataIsTheFilesOwnBytes)
{
    constexpr uint32_t kWidth = 512, kHeight = 256; // one tile, larger than a band
    std::vector<uint8_t> samples(size_t(kWidth) * kHeight);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = uint8_t(i * 7 + i / kWidth);
    const auto fileWithTileAt = [&](uint64_t at) {
        std::vector<ts::TiffEntry> entries = OneTileEntries(kWidth, kHeight, 1, 8, 1, at, samples.size());
        Sort(entries);
        return ts::TiffOf(entries, samples);
    };

    // Its data from the file's first byte: the header's own bytes are its first pixels.
    const std::vector<uint8_t> fromStart = fileWithTileAt(0);
    const std::optional<Image> image = DecodeImage(fromStart);
    ASSERT_TRUE(image.has_value());
    for (uint32_t x = 0; x < 16; ++x)
        EXPECT_EQ(image->pixels[x], Grey(fromStart[x])) << "at " << x << ", 0";

    // Its data 20 bytes before the file's end would have it: it runs past the end, where the
    // view's directory follows for libtiff.
    const uint64_t fileBytes = fileWithTileAt(0).size();
    const std::vector<uint8_t> pastTheEnd = fileWithTileAt(fileBytes - samples.size() + 20);
    EXPECT_FALSE(DecodeImage(pastTheEnd).has_value()) << "decoded bytes that are not the file's";
}

// A tile's byte count of 0xFFFFFFF0 in the strip view made libtiff, which reads a strip of a file
// it does not map into a buffer of its own, grow that buffer towards the count: hundreds of
// megabytes (4 GB for the largest 16-bit RGBA tile) before the read came up short. The view gives
// way to the tiles where a count leaves the file or exceeds what the tile's samples take, and a
// tile whose data leaves the file, which libtiff refuses, refuses the decode before it takes a
// buffer of a tile or the picture's memory (a second or more for the largest).
TEST(TiffStripView, NoByteCountMakesADecodeTakeMoreThanThePictureNeeds)
{
    constexpr uint32_t kSide = 1024;
    struct Case {
        const char* what;
        uint16_t samples;
        uint16_t bits;
    };
    const Case cases[] = { { "8-bit RGB", 3, 8 }, { "16-bit RGBA", 4, 16 } };
    if (!ts::LargestAllocation::Counting())
        GTEST_SKIP() << "allocations are counted only under the sanitizer";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t tileBytes = size_t(kSide) * kSide * c.samples * c.bits / 8;
        const std::vector<uint8_t> raw(tileBytes, 0x5A);
        const std::vector<uint8_t> zlib = ts::StoredZlib(raw);
        std::vector<ts::TiffEntry> entries
            = OneTileEntries(kSide, kSide, c.samples, c.bits, 8, 8, 0xFFFFFFF0u);
        Sort(entries);
        const std::vector<uint8_t> file = ts::TiffOf(entries, zlib);
        ts::LargestAllocation::Start();
        EXPECT_FALSE(DecodeImage(file).has_value());
        EXPECT_LT(
            ts::LargestAllocation::Largest(), std::min<size_t>(size_t(kSide) * kSide * 4, tileBytes) / 2);
    }
}

namespace {

std::atomic<int> g_asked { 0 };
std::atomic<int> g_raiseAt { 0 };
std::atomic<bool>* g_flag = nullptr;

void AskAndCount(const std::atomic<bool>*)
{
    ts::FaultsBetweenQuestions::Question();
    if (++g_asked == g_raiseAt.load() && g_flag)
        g_flag->store(true);
}

} // namespace

// A column of one tile was read as strips only in a classic file without strip tags: in a BigTIFF
// file, or one that also carried RowsPerStrip or strip lists, libtiff decoded the tile whole
// between two questions of the cancel flag (24 MB here; 512 MB for the largest 16-bit RGBA tile,
// over a second). Each reads a scanline at a time, touching a few megabytes between questions,
// and stops at the question where the flag was raised.
TEST(TiffStripView, ATallTileInEveryLayoutIsReadAScanlineAtATime)
{
    constexpr uint32_t kWidth = 4096, kHeight = 2048;
    constexpr long kMostPages = 4096; // as the other codecs' decodes
    const size_t count = size_t(kWidth) * kHeight;
    std::vector<uint8_t> samples(count * 3);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = uint8_t(i % 251);
    struct Case {
        const char* what;
        bool bigTiff;
        std::vector<ts::TiffEntry> more;
    };
    const Case cases[] = {
        { "BigTIFF", true, {} },
        { "with RowsPerStrip", false, { Long(278, kHeight) } },
        { "with strip lists", false,
            { Long(273, 8), Long(278, kHeight), Long(279, uint32_t(samples.size())) } },
    };
    const CancelPollHook previous = SetCancelPollHook(AskAndCount);
    const std::unique_ptr<uint32_t[]> memory(new uint32_t[count]);
    const PixelTarget target = [&memory](ImageSize) { return memory.get(); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ts::TiffEntry> entries
            = OneTileEntries(kWidth, kHeight, 3, 8, 1, c.bigTiff ? 16 : 8, samples.size(), c.bigTiff);
        entries.insert(entries.end(), c.more.begin(), c.more.end());
        Sort(entries);
        const std::vector<uint8_t> file
            = ts::TiffPartsOf(entries, samples, ts::TiffLayout { .bigTiff = c.bigTiff }).Whole();
        std::atomic<bool> flag { false };
        g_flag = &flag;
        g_raiseAt = 0;
        g_asked = 0;
        ts::FaultsBetweenQuestions::Start();
        ts::FaultsBetweenQuestions::Watch(memory.get(), sizeof(uint32_t) * count);
        AskAndCount(&flag);
        ASSERT_TRUE(DecodeImage(file, target, &flag));
        AskAndCount(&flag);
        const int asked = g_asked.load() - 2;
        EXPECT_LT(ts::FaultsBetweenQuestions::Most(), kMostPages) << "pages";
        EXPECT_EQ(memory[count - 1],
            0xFF000000u | uint32_t(samples[count * 3 - 3]) << 16 | uint32_t(samples[count * 3 - 2]) << 8
                | samples[count * 3 - 1]);
        ASSERT_GE(asked, 8) << "questions";

        g_asked = 0;
        g_raiseAt = asked / 2;
        EXPECT_FALSE(DecodeImage(file, target, &flag));
        EXPECT_EQ(g_asked.load(), asked / 2) << "the decode went on after it was cancelled";
    }
    g_flag = nullptr;
    SetCancelPollHook(previous);
}

// A JPEG tile whose stream is narrower than the tile (304 of 320) decodes through libtiff's tile
// path, which pads its rows; read as strips, YCbCr failed. The view gives way to the tile path
// wherever a tile's stream is not of the tile's size.
TEST(TiffStripView, AJpegTileNarrowerThanItsTileDecodesAsTheTilePathDecodesIt)
{
    constexpr uint32_t kWidth = 300, kHeight = 320, kTile = 320;
    struct Case {
        const char* what;
        uint16_t photometric;
        std::vector<ts::JpegComponent> components;
    };
    const Case cases[] = {
        { "grey", 1, { { 1, 1, 1 } } },
        { "YCbCr", 6, { { 1, 2, 2 }, { 2, 1, 1 }, { 3, 1, 1 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> jpeg
            = ts::JpegOfNothing({ .width = 304, .height = kTile, .components = c.components });
        const auto samples = uint16_t(c.components.size());
        std::vector<ts::TiffEntry> entries { Long(256, kWidth), Long(257, kHeight),
            Shorts(258, std::vector<uint16_t>(samples, 8)), Shorts(259, { 7 }),
            Shorts(262, { c.photometric }), Shorts(277, { samples }), Long(322, kTile), Long(323, kTile),
            Long(324, 8), Long(325, uint32_t(jpeg.size())) };
        const std::optional<Image> image = DecodeImage(ts::TiffOf(entries, jpeg));
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(image->pixels[size_t(kWidth) * kHeight - 1] & 0xFF000000u, 0xFF000000u);
    }
}

namespace {

/// A 100 x 100 grey picture whose directory holds `tags` entries of unknown tags (UNDEFINED) that
/// each name the same `valueBytes` after the strip: each the program does not read.
std::vector<uint8_t> GreyWithUnknownTags(uint32_t tags, uint64_t valueBytes, bool planarRgba)
{
    constexpr uint32_t kSide = 100;
    const uint16_t samples = planarRgba ? 4 : 1;
    const std::vector<uint8_t> strip(size_t(kSide) * kSide * samples, 0x40);
    const uint64_t valueAt = 8 + strip.size();
    std::vector<ts::TiffEntry> entries { Long(256, kSide), Long(257, kSide),
        Shorts(258, std::vector<uint16_t>(samples, 8)), Shorts(259, { 1 }),
        Shorts(262, { uint16_t(planarRgba ? 2 : 1) }), Shorts(277, { samples }),
        Shorts(284, { uint16_t(planarRgba ? 2 : 1) }) };
    std::vector<uint8_t> offsets, counts;
    for (uint16_t s = 0; s < samples; ++s) {
        ts::AppendLe32(offsets, 8 + s * kSide * kSide);
        ts::AppendLe32(counts, kSide * kSide);
    }
    entries.push_back({ 273, ts::kTiffLong, samples, offsets });
    entries.push_back(Long(278, kSide));
    entries.push_back({ 279, ts::kTiffLong, samples, counts });
    if (planarRgba)
        entries.push_back(Shorts(338, { 2 }));
    for (uint32_t i = 0; i < tags; ++i)
        entries.push_back({ uint16_t(40000 + i), ts::kTiffUndefined, valueBytes, {}, valueAt });
    std::vector<uint8_t> file
        = ts::TiffPartsOf(entries, strip, { .directoryAt = valueAt + valueBytes }).Whole();
    return file;
}

} // namespace

// libtiff keeps every tag's values: 4,000 unknown tags naming the same 200 KB of a 263 KB file
// took 982 MB to decode a 100 x 100 picture (3.4 GB a plane a sample, where each plane's handle
// reads the directory again). libtiff reads a directory of the tags the program reads instead:
// the picture decodes, and reads its size, in a few megabytes.
TEST(TiffOwnDirectory, UnknownTagsAreNeitherReadNorKept)
{
    if (!ts::PeakAllocation::Counting())
        GTEST_SKIP() << "allocations are counted only under the sanitizer";
    constexpr int64_t kMost = int64_t(8) << 20;
    struct Case {
        const char* what;
        bool planarRgba;
    };
    for (const Case& c : { Case { "grey", false }, Case { "RGBA a plane a sample", true } }) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> file = GreyWithUnknownTags(4000, 200 << 10, c.planarRgba);
        ASSERT_LT(file.size(), size_t(2) << 20);
        ts::PeakAllocation::Start();
        const std::optional<Image> image = DecodeImage(file);
        EXPECT_LT(ts::PeakAllocation::Peak(), kMost) << "decode";
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(image->width, 100);
        ts::PeakAllocation::Start();
        EXPECT_TRUE(ReadImageSize(file).has_value());
        EXPECT_LT(ts::PeakAllocation::Peak(), kMost) << "size";
    }
}

// libtiff reads every value of a tag it reads whole, as it opens a file through the file's own
// directory, though it takes one value a sample of it, and keeps every value of a tag it does
// not know: a 24 MB file of a 100 x 100 picture whose 16 tags the program reads name the same
// 24 MB of values had a decode cancelled at 100 ms return 0.73 to 1.16 s later, libtiff reading
// and copying them before its first question. The directory of our own lists of each tag what
// libtiff takes of it: a decode cancelled before it starts returns at its first question, having
// taken a few kilobytes, and never succeeds; not cancelled, it decodes the picture.
TEST(TiffOwnDirectory, TagsNamingHugeValuesKeepNoDecodeFromItsFirstQuestion)
{
    const std::vector<uint8_t> file = ts::TiffOfTagsNamingOneHugeValue(uint64_t(24) << 20);
    const std::optional<Image> image = DecodeImage(file);
    ASSERT_TRUE(image.has_value());
    ASSERT_EQ(image->width, 100);
    // The first row's first byte, 0, and the second's first bits, 1110 0001 (13 bytes a row).
    EXPECT_EQ(image->pixels[0], 0xFF000000u);
    EXPECT_EQ(image->pixels[102], 0xFFFFFFFFu);
    EXPECT_EQ(image->pixels[103], 0xFF000000u);

    const CancelPollHook previous = SetCancelPollHook(AskAndCount);
    std::vector<uint32_t> pixels(100 * 100);
    const PixelTarget target = [&pixels](ImageSize) { return pixels.data(); };
    std::atomic<bool> flag { true };
    g_flag = nullptr;
    g_asked = 0;
    ts::PeakAllocation::Start();
    EXPECT_FALSE(DecodeImage(file, target, &flag));
    // (Allocations are counted only under the sanitizer.)
    if (ts::PeakAllocation::Counting()) {
        EXPECT_LT(ts::PeakAllocation::Peak(), int64_t(1) << 20) << "bytes held by a cancelled decode";
    }
    // One for each read of the few values libtiff reads, and the decode's first.
    EXPECT_LE(g_asked.load(), 4) << "questions of the flag";
    SetCancelPollHook(previous);
}

// The walk of a file's headers asked for every value its directory keeps elsewhere, since
// libtiff read them all: an unknown tag naming 512 MB of a 1 GB file had a size read ask for
// them. It asks only for values of tags the program reads, and the size reads from those.
TEST(TiffOwnDirectory, TheWalkAsksOnlyForValuesTheProgramReads)
{
    constexpr uint64_t kFileBytes = uint64_t(1) << 30;
    std::vector<ts::TiffEntry> entries = ts::GreyTiffEntries(100, 100, 8 + 4096);
    std::vector<uint8_t> bits { 8, 0, 8, 0 };
    entries.push_back({ 40000, ts::kTiffUndefined, uint64_t(512) << 20, {}, uint64_t(256) << 20 });
    entries.push_back({ 40001, ts::kTiffShort, 2, bits }); // held in its entry
    const ts::TiffParts parts = ts::TiffPartsOf(entries, {}, { .directoryAt = 8 });
    std::vector<uint8_t> start = parts.Whole();
    const PartialFile file { start, {}, kFileBytes };
    const DeclaredImage declared = ReadDeclaredImage(file);
    ASSERT_TRUE(declared.size.has_value());
    uint64_t asked = 0;
    for (const FileRange& range : declared.missing)
        asked += range.bytes;
    EXPECT_LT(asked, uint64_t(1) << 20) << "bytes asked for";
    ts::PeakAllocation::Start();
    const std::optional<ImageSize> size = ReadImageSize(file);
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->width, 100);
    EXPECT_LT(ts::PeakAllocation::Peak(), int64_t(8) << 20);
}

// Samples libtiff's RGBA reader does not convert (16-bit CMYK, floating-point, 32-bit integers)
// were found out only as the decode failed, and the picture called damaged. The headers name
// them; samples it converts name nothing, and decode.
TEST(TiffSamples, SamplesNoDecoderReadsAreNamedFromTheHeaders)
{
    struct Case {
        const char* unread; // "": read
        uint16_t samples;
        uint16_t bits;
        uint16_t photometric;
        uint16_t format; // 0: none named
    };
    const Case cases[] = {
        { "16-bit CMYK", 4, 16, 5, 0 },
        { "4-bit CMYK", 4, 4, 5, 0 },
        { "32-bit floating-point", 1, 32, 1, 3 },
        { "16-bit floating-point", 3, 16, 2, 3 },
        { "64-bit floating-point", 1, 64, 1, 3 },
        { "32-bit integer", 1, 32, 1, 0 },
        { "32-bit integer", 3, 32, 2, 2 },
        { "16-bit palette", 1, 16, 3, 0 },
        { "", 4, 8, 5, 0 },
        { "", 3, 16, 2, 1 },
        { "", 1, 16, 1, 0 },
        { "", 1, 8, 1, 2 },
    };
    constexpr uint32_t kSide = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits, " + std::to_string(c.samples) + " samples, photometric "
            + std::to_string(c.photometric) + ", format " + std::to_string(c.format));
        const size_t bytes = size_t(kSide) * kSide * c.samples * c.bits / 8;
        std::vector<ts::TiffEntry> entries { Long(256, kSide), Long(257, kSide),
            Shorts(258, std::vector<uint16_t>(c.samples, c.bits)), Shorts(259, { 1 }),
            Shorts(262, { c.photometric }), Long(273, 8), Shorts(277, { c.samples }), Long(278, kSide),
            Long(279, uint32_t(bytes)) };
        if (c.photometric == 3) {
            std::vector<uint16_t> map(size_t(3) << c.bits, 0x8000);
            entries.push_back(Shorts(320, map));
        }
        if (c.format != 0)
            entries.push_back(Shorts(339, std::vector<uint16_t>(c.samples, c.format)));
        const std::vector<uint8_t> file = ts::TiffOf(entries, std::vector<uint8_t>(bytes, 0x40));
        const DeclaredImage declared = ReadDeclaredImage(file, file.size());
        EXPECT_EQ(declared.unreadSamples, c.unread);
        ASSERT_TRUE(declared.size.has_value());
        EXPECT_EQ(DecodeImage(file).has_value(), *c.unread == '\0');
        EXPECT_EQ(ReadImageSize(file).has_value(), *c.unread == '\0');
    }
}
