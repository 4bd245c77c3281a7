// What libtiff reads of each entry of a TIFF file's first directory, and what the program reads
// of it: the walk of the headers asks for the values libtiff reads and no others (none of a tag
// libtiff passes over for its count, type or codec; of a tag it reads whole but takes a value a
// sample of, the samples' own), the directory of our own lists just those, and a file whose
// entries show that libtiff refuses it, or cannot decode it, is refused from them with the cause
// named. A file libtiff reads decodes through the directory of our own as through its own.

#include "platform/raster/codecs/CodecDetail.h"
#include "platform/raster/codecs/ImageCodecs.h"
#include "tests/support/CraftedPictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using namespace platform::raster;
namespace ts = testsupport;

namespace {

constexpr uint32_t kSide = 8;
/// Where the values kept elsewhere lie: after the strip, before the directory.
constexpr uint64_t kValuesAt = 4096;

/// `count` values of `value`, each of `bytes` bytes (little-endian).
std::vector<uint8_t> Repeated(uint64_t value, size_t bytes, size_t count)
{
    std::vector<uint8_t> all;
    const std::vector<uint8_t> one = ts::LeBytes(value, bytes);
    for (size_t i = 0; i < count; ++i)
        all.insert(all.end(), one.begin(), one.end());
    return all;
}

ts::TiffEntry Shorts(uint16_t tag, size_t count, uint16_t value)
{
    return { tag, ts::kTiffShort, count, Repeated(value, 2, count) };
}

ts::TiffEntry Longs(uint16_t tag, size_t count, uint32_t value)
{
    return { tag, ts::kTiffLong, count, Repeated(value, 4, count) };
}

ts::TiffEntry Rationals(uint16_t tag, size_t count)
{
    return { tag, ts::kTiffRational, count, Repeated(0x0000000100000001u, 8, count) };
}

/// An 8 x 8 picture of bytes a sample (grey, or RGB of `samples` 3) in one strip, uncompressed
/// or in Deflate of stored blocks; `more` entries added or in place of the picture's of their
/// tags, `without` tags taken out. The values that do not fit their entries lie from kValuesAt
/// on, the directory after them.
struct Picture {
    uint16_t compression = 1;
    uint16_t samples = 1;
    uint16_t photometric = 1;
    std::vector<ts::TiffEntry> more;
    std::vector<uint16_t> without;
    bool moreFirst = false; // the added entries before the picture's, out of the tags' order
    bool bigTiff = false;
};

struct Built {
    ts::TiffParts parts;
    std::vector<uint8_t> whole;
};

Built Build(const Picture& p)
{
    const uint64_t stripAt = p.bigTiff ? 16 : 8;
    std::vector<uint8_t> raw(size_t(kSide) * kSide * p.samples);
    for (size_t i = 0; i < raw.size(); ++i)
        raw[i] = uint8_t(i * 3 + 7);
    const std::vector<uint8_t> strip = p.compression == 8 ? ts::StoredZlib(raw) : raw;
    std::vector<ts::TiffEntry> entries { Longs(256, 1, kSide), Longs(257, 1, kSide),
        Shorts(258, p.samples, 8), Shorts(259, 1, p.compression), Shorts(262, 1, p.photometric),
        Longs(273, 1, uint32_t(stripAt)), Shorts(277, 1, p.samples), Longs(278, 1, kSide),
        Longs(279, 1, uint32_t(strip.size())) };
    const auto replaced = [&](uint16_t tag) {
        return std::find(p.without.begin(), p.without.end(), tag) != p.without.end()
            || std::any_of(
                p.more.begin(), p.more.end(), [tag](const ts::TiffEntry& e) { return e.tag == tag; });
    };
    std::erase_if(entries, [&](const ts::TiffEntry& e) { return replaced(e.tag); });
    std::vector<ts::TiffEntry> more = p.more;
    // Values beyond an entry's field lie in the values' area, each where the last ends.
    const size_t field = p.bigTiff ? 8 : 4;
    std::vector<uint8_t> values;
    for (ts::TiffEntry& e : more) {
        if (e.offset || e.value.size() <= field)
            continue;
        e.offset = kValuesAt + values.size();
        values.insert(values.end(), e.value.begin(), e.value.end());
        values.resize((values.size() + 7) / 8 * 8);
    }
    if (p.moreFirst)
        entries.insert(entries.begin(), more.begin(), more.end());
    else
        entries.insert(entries.end(), more.begin(), more.end());
    if (!p.moreFirst)
        std::stable_sort(entries.begin(), entries.end(),
            [](const ts::TiffEntry& a, const ts::TiffEntry& b) { return a.tag < b.tag; });
    // Far enough from the values that the walk asks for them apart.
    const uint64_t directoryAt = (kValuesAt + values.size() + 4095) / 4096 * 4096 + (64 << 10);
    Built built;
    built.parts = ts::TiffPartsOf(entries, strip, { .bigTiff = p.bigTiff, .directoryAt = directoryAt });
    built.parts.head.resize(size_t(kValuesAt));
    built.parts.head.insert(built.parts.head.end(), values.begin(), values.end());
    built.whole = built.parts.Whole();
    return built;
}

/// What the walk asks for of the values' area, reading the file as the start reader reads it:
/// its first bytes (header and strip) and its directory.
uint64_t AskedOfTheValues(const ts::TiffParts& parts)
{
    const std::vector<uint8_t> start(parts.head.begin(), parts.head.begin() + std::ptrdiff_t(kValuesAt));
    const std::vector<FilePiece> directory { { parts.directoryAt, parts.directory } };
    const DeclaredImage declared = ReadDeclaredImage(PartialFile { start, directory, parts.Size() });
    uint64_t asked = 0;
    for (const FileRange& range : declared.missing) {
        const uint64_t from = std::max(range.offset, kValuesAt);
        const uint64_t to = std::min(range.offset + range.bytes, parts.directoryAt);
        asked += from < to ? to - from : 0;
    }
    return asked;
}

/// A decode through the route's directory: its pixels, nothing where it fails.
std::optional<std::vector<uint32_t>> DecodedThrough(
    const std::vector<uint8_t>& file, detail::TiffRoute::Directory directory)
{
    std::vector<uint32_t> pixels;
    const PixelTarget target = [&pixels](ImageSize size) {
        pixels.assign(size_t(size.width) * size_t(size.height), 0);
        return pixels.data();
    };
    if (!detail::TiffDecode(file, target, nullptr, { .directory = directory }))
        return std::nullopt;
    return pixels;
}

std::string Refusal(const DeclaredImage& declared)
{
    return declared.damage + declared.unreadCompression + declared.unreadSamples;
}

} // namespace

// Of each entry the walk asks for what libtiff reads and nothing more, whatever the entry claims;
// a file libtiff reads decodes through the directory of our own (which lists those values only)
// to the pixels it decodes to through its own, and a file whose entries libtiff refuses, or
// whose values are beyond any picture's need, is refused from them, naming the cause. Before, the
// walk asked for every value of every tag the program reads (1000 Predictor values of an
// uncompressed file, 1000 BitsPerSample values of a grey one), and damage showed only as the
// decode failed.
TEST(TiffEntries, TheWalkAsksForWhatLibtiffReadsAndTheEntriesTellItsRefusals)
{
    struct Case {
        const char* what;
        Picture picture;
        uint64_t mostAsked; // of the values kept elsewhere
        const char* refused = ""; // the cause named; "": the file reads as libtiff reads it
        bool libtiffRefuses = false; // reading the file's own directory, libtiff decodes nothing
    };
    std::vector<uint8_t> palette;
    for (uint32_t i = 0; i < 768; ++i)
        ts::AppendLe16(palette, (i * 257 * 5) & 0xFFFF);
    const Case cases[] = {
        // Tags libtiff passes over: another codec's, or a count it does not take.
        { "Predictor of 1000 values in an uncompressed file", { .more = { Shorts(317, 1000, 1) } }, 0 },
        { "Predictor of 1000 values in a Deflate file",
            { .compression = 8, .more = { Shorts(317, 1000, 1) } }, 0 },
        { "Predictor of one value in a Deflate file", { .compression = 8, .more = { Shorts(317, 1, 1) } },
            0 },
        { "JPEGTables in a Deflate file",
            { .compression = 8,
                .more = { { 347, ts::kTiffUndefined, 2000, std::vector<uint8_t>(2000, 0xFF) } } },
            0 },
        { "T4Options of 1000 values in an uncompressed file", { .more = { Longs(292, 1000, 0) } }, 0 },
        { "LercParameters in an uncompressed file", { .more = { Longs(50674, 1000, 4) } }, 0 },
        { "JpegQTables in an uncompressed file", { .more = { Longs(519, 3, 0) } }, 0 },
        { "lossless JPEG predictors, a tag libtiff does not know", { .more = { Shorts(517, 1000, 1) } }, 0 },
        { "WhitePoint of 1000 values", { .more = { Rationals(318, 1000) } }, 0 },
        { "ReferenceBlackWhite of 7 values", { .more = { Rationals(532, 7) } }, 0 },
        { "YCbCrSubsampling of 1000 values", { .more = { Shorts(530, 1000, 2) } }, 0 },
        { "Orientation of 1000 values", { .more = { Shorts(274, 1000, 3) } }, 0 },
        { "PhotometricInterpretation of 1000 values", { .more = { Shorts(262, 1000, 1) } }, 0 },
        { "ColorMap of a grey picture, never used", { .more = { { 320, ts::kTiffShort, 768, palette } } },
            0 },
        { "ColorMap of a palette picture, of the wrong count",
            { .photometric = 3, .more = { Shorts(320, 1000, 0x8000) } }, 0 },
        { "ColorMap of a palette picture before its BitsPerSample",
            { .photometric = 3, .more = { { 320, ts::kTiffShort, 768, palette } }, .moreFirst = true }, 0 },
        // Tags libtiff reads.
        { "ColorMap of a palette picture",
            { .photometric = 3, .more = { { 320, ts::kTiffShort, 768, palette } } }, 1536 },
        { "WhitePoint of two values", { .more = { Rationals(318, 2) } }, 16 },
        // Tags libtiff reads whole and takes a value a sample of.
        { "BitsPerSample of 1000 SHORT values for one sample", { .more = { Shorts(258, 1000, 8) } }, 6 },
        { "SampleFormat of 1000 SHORT values", { .more = { Shorts(339, 1000, 1) } }, 6 },
        { "Compression of 1000 BYTE values",
            { .more = { { 259, ts::kTiffByte, 1000, Repeated(1, 1, 1000) } } }, 5 },
        { "RGB, BitsPerSample of 1000 SHORT values",
            { .samples = 3, .photometric = 2, .more = { Shorts(258, 1000, 8) } }, 6 },
        { "BigTIFF, BitsPerSample of 1000 SHORT values",
            { .more = { Shorts(258, 1000, 8) }, .bigTiff = true }, 10 },
        { "BitsPerSample of 1000 LONG values, which libtiff checks each of",
            { .more = { Longs(258, 1000, 8) } }, 4000 },
        // Entries libtiff refuses the file for, or values no picture needs.
        { "ExtraSamples of 1000 values for one sample", { .more = { Shorts(338, 1000, 0) } }, 0,
            "its ExtraSamples names 1000 extra samples of 1 in all", true },
        { "RowsPerStrip of 1000 values", { .more = { Longs(278, 1000, kSide) } }, 0,
            "its RowsPerStrip holds 1000 values, where it holds one", true },
        { "RGB, BitsPerSample of 2 values", { .samples = 3, .photometric = 2, .more = { Shorts(258, 2, 8) } },
            0, "its BitsPerSample holds 2 values for 3 samples", true },
        { "BitsPerSample values past the file's end",
            { .more = { { 258, ts::kTiffShort, 1000, {}, uint64_t(1) << 30 } } }, 0,
            "its BitsPerSample values lie past the file's end", true },
        { "BitsPerSample of 100000 LONG values for one sample", { .more = { Longs(258, 100000, 8) } }, 0,
            "its BitsPerSample holds 100000 values for 1 sample" },
        { "SamplesPerPixel 0", { .more = { Shorts(277, 1, 0) } }, 0,
            "its SamplesPerPixel is 0, which no picture's is", true },
        { "PlanarConfiguration 3", { .more = { Shorts(284, 1, 3) } }, 0,
            "its PlanarConfiguration is 3, which no picture's is", true },
        { "SampleFormat 9", { .more = { Shorts(339, 1, 9) } }, 0,
            "its SampleFormat is 9, which no picture's is", true },
        { "no StripOffsets", { .without = { 273 } }, 0, "its directory does not say where its strips lie",
            true },
        { "no StripByteCounts of two strips",
            { .more = { Longs(273, 2, 8), Longs(278, 1, 4) }, .without = { 279 } }, 0,
            "its directory does not say how many bytes its strips take", true },
        { "TileWidth without TileLength", { .more = { Longs(322, 1, 16) }, .without = { 278 } }, 0,
            "its directory divides the picture into no tiles", true },
        { "Compression 12345", { .compression = 12345 }, 0, "number 12345", true },
        { "JPEGTables of 2 MB in a JPEG file",
            { .compression = 7,
                .more = { { 347, ts::kTiffUndefined, 2 << 20, std::vector<uint8_t>(2 << 20, 0xFF) } } },
            0, "its JPEGTables take 2 MB, where a picture's take at most 1 MB" },
        { "16-bit palette",
            { .photometric = 3, .more = { Shorts(258, 1, 16), Shorts(320, 3 << 16, 0x8000) } }, 0,
            "16-bit palette" },
        { "complex samples of a grey picture", { .more = { Shorts(339, 1, 5) } }, 0, "8-bit complex" },
        // What libtiff takes without complaint stays read.
        { "no StripByteCounts of one strip", { .without = { 279 } }, 0 },
        { "complex samples of no PhotometricInterpretation libtiff reads",
            { .more = { Shorts(339, 1, 5), Shorts(262, 1000, 1) } }, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Built file = Build(c.picture);
        EXPECT_LE(AskedOfTheValues(file.parts), c.mostAsked) << "bytes asked of the values";
        const DeclaredImage declared = ReadDeclaredImage(file.whole, file.whole.size());
        EXPECT_TRUE(declared.missing.empty());
        ASSERT_EQ(declared.size, (ImageSize { kSide, kSide }));
        const std::optional<std::vector<uint32_t>> own
            = DecodedThrough(file.whole, detail::TiffRoute::Directory::Own);
        if (*c.refused != '\0') {
            EXPECT_EQ(Refusal(declared), c.refused);
            EXPECT_FALSE(ReadImageSize(file.whole).has_value());
            if (c.libtiffRefuses) {
                EXPECT_FALSE(own.has_value());
                EXPECT_FALSE(DecodedThrough(file.whole, detail::TiffRoute::Directory::Files).has_value());
            }
            continue;
        }
        EXPECT_EQ(Refusal(declared), "");
        EXPECT_EQ(ReadImageSize(file.whole), (ImageSize { kSide, kSide }));
        const std::optional<std::vector<uint32_t>> files
            = DecodedThrough(file.whole, detail::TiffRoute::Directory::Files);
        ASSERT_TRUE(files.has_value()) << "libtiff decodes the file through its own directory";
        ASSERT_TRUE(own.has_value()) << "and through the directory of our own";
        EXPECT_TRUE(*own == *files) << "to the same pixels";
    }
}
