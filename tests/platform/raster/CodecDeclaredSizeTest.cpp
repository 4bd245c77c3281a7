// The size a picture file declares, read from its start: every format tells it from its
// headers, also beyond the decoders' limit, says when its headers go on beyond the bytes given,
// and once given them answers as the whole file does.

#include "platform/raster/codecs/ImageCodecs.h"
#include "tests/support/CraftedPictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

using namespace platform::raster;

namespace {

std::vector<uint8_t> ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

std::vector<uint8_t> Png(int32_t width, int32_t height)
{
    const std::vector<uint32_t> pixels(size_t(width) * size_t(height), 0xFF336699u);
    return EncodeImage(ImageView(pixels.data(), width, height), ImageFormat::Png).value();
}

std::string Text(const std::optional<ImageSize>& size)
{
    return size ? std::to_string(size->width) + " x " + std::to_string(size->height) : "nothing";
}

using testsupport::LeBytes;
using testsupport::TiffEntry;
using testsupport::TiffLayout;

/// The 16 grey bytes (i x 16) of a small picture's strip, or fewer for a smaller picture.
std::vector<uint8_t> GreyStrip(uint64_t pixels)
{
    std::vector<uint8_t> strip(size_t(std::min<uint64_t>(pixels, 16)));
    for (size_t i = 0; i < strip.size(); ++i)
        strip[i] = uint8_t(i * 16);
    return strip;
}

/// A real grey picture of width x height whose side entries are of `sideType` (`sideBytes`
/// each), its entries then edited by `change`, laid out as `layout` says.
std::vector<uint8_t> GreyTiff(uint64_t width, uint64_t height, uint16_t sideType, size_t sideBytes,
    const std::function<void(std::vector<TiffEntry>&)>& change = {}, TiffLayout layout = {})
{
    std::vector<TiffEntry> entries
        = testsupport::GreyTiffEntries(uint32_t(width), uint32_t(height), layout.bigTiff ? 16 : 8);
    entries[0] = TiffEntry { 256, sideType, 1, LeBytes(width, sideBytes) };
    entries[1] = TiffEntry { 257, sideType, 1, LeBytes(height, sideBytes) };
    if (change)
        change(entries);
    return testsupport::TiffPartsOf(entries, GreyStrip(width * height), layout).Whole();
}

/// A real 4 x 4 grey picture whose directory lies inside its header, where libtiff reads it
/// too: a classic file's at offset 2, whose entry count is the version (42 entries, the first of
/// them the offset's own bytes); a BigTIFF file's at offset 8, whose count is the offset itself.
std::vector<uint8_t> DirectoryInTheHeader(TiffLayout layout)
{
    layout.directoryAt = layout.bigTiff ? 8 : 2;
    const uint64_t count = layout.bigTiff ? 8 : 42;
    const uint64_t countBytes = layout.bigTiff ? 8 : 2;
    const uint64_t entryBytes = layout.bigTiff ? 20 : 12;
    const uint64_t offsetBytes = layout.bigTiff ? 8 : 4;
    const uint64_t stripAt = layout.directoryAt + countBytes + count * entryBytes + offsetBytes;
    std::vector<TiffEntry> picture = testsupport::GreyTiffEntries(4, 4, uint32_t(stripAt));
    std::vector<TiffEntry> entries;
    if (!layout.bigTiff) {
        // The offset's bytes, read as the first entry's tag and type.
        entries.push_back(
            layout.bigEndian ? TiffEntry { 0, testsupport::kTiffAscii, 0, {} } : TiffEntry { 2, 0, 0, {} });
    } else {
        picture.erase(picture.begin() + 3); // no compression is libtiff's default
    }
    entries.insert(entries.end(), picture.begin(), picture.end());
    for (uint16_t tag = 65000; entries.size() < count; ++tag)
        entries.push_back(TiffEntry { tag, testsupport::kTiffShort, 1, LeBytes(0, 2) });
    std::vector<uint8_t> tiff = testsupport::TiffPartsOf(entries, {}, layout).Whole();
    tiff.resize(size_t(stripAt));
    const std::vector<uint8_t> strip = GreyStrip(16);
    tiff.insert(tiff.end(), strip.begin(), strip.end());
    return tiff;
}

struct DeclaredCase {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* declared;
    bool decodes;
};

/// The file declares `declared`, also from its headers alone (which tell where they end as the
/// whole file does); its library reads that size and
/// decodes the picture when `decodes` (a grey picture to the grey of its strip's sixth byte),
/// from the whole file and from the headers alone, and reads nothing otherwise.
void ExpectDeclared(const DeclaredCase& c)
{
    SCOPED_TRACE(c.what);
    const DeclaredImage declared = ReadDeclaredImage(c.bytes, c.bytes.size());
    EXPECT_EQ(Text(declared.size), c.declared);
    ASSERT_LE(declared.headerBytes, c.bytes.size());
    const std::span<const uint8_t> headers = std::span(c.bytes).first(size_t(declared.headerBytes));
    const DeclaredImage fromHeaders = ReadDeclaredImage(headers, c.bytes.size());
    EXPECT_EQ(Text(fromHeaders.size), c.declared) << "from the headers alone";
    EXPECT_EQ(fromHeaders.headerBytes, declared.headerBytes) << "from the headers alone";
    EXPECT_EQ(Text(ReadImageSize(c.bytes)), c.decodes ? c.declared : "nothing");
    EXPECT_EQ(Text(ReadImageSize(headers)), c.decodes ? c.declared : "nothing") << "from the headers alone";
    const std::optional<Image> image = DecodeImage(c.bytes);
    EXPECT_EQ(image.has_value(), c.decodes);
    if (image) {
        EXPECT_EQ(image->pixels[5], 0xFF505050u) << "the grey of the strip's sixth byte";
    }
}

} // namespace

// A picture of 20000 x 20000 in every format the reader takes tells its size from its headers
// at its start, though no decoder takes it; a JPEG picture's headers go on over the few
// megabytes before its frame header, not further.
TEST(CodecDeclaredSize, EveryFormatTellsASizeBeyondTheLimitFromItsStart)
{
    constexpr size_t kFileBytes = size_t(16) << 20;
    const std::vector<uint8_t> lateJpeg
        = testsupport::JpegWithLeadingSegments(testsupport::JpegDeclaring(20000, 20000), size_t(3) << 19);
    const struct {
        const char* format;
        std::vector<uint8_t> header;
        uint64_t headersAtMost;
    } cases[] = {
        { "PNG", testsupport::PngDeclaring(20000, 20000), 1 << 20 },
        { "JPEG", testsupport::JpegDeclaring(20000, 20000), 1 << 20 },
        { "JPEG after 1.5 MB of application data", lateJpeg, 3 << 20 },
        { "BMP", testsupport::BmpDeclaring(20000, 20000), 1 << 20 },
        { "BMP, rows top-down", testsupport::BmpDeclaring(20000, -20000), 1 << 20 },
        { "GIF", testsupport::GifDeclaring(20000, 20000), 1 << 20 },
        { "GIF after 2 MB of comment", testsupport::GifDeclaring(20000, 20000, size_t(2) << 20), 4 << 20 },
        { "TIFF", testsupport::TiffDeclaring(20000, 20000), 1 << 20 },
        { "ICO of a PNG picture", testsupport::IconOf({ testsupport::PngDeclaring(20000, 20000) }), 1 << 20 },
        { "ICO of a bitmap", testsupport::IconOf({ testsupport::DibInfoHeader(20000, 40000) }), 1 << 20 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        std::vector<uint8_t> file = c.header;
        ASSERT_LE(file.size(), kFileBytes);
        file.resize(kFileBytes);
        EXPECT_FALSE(ReadImageSize(file).has_value());
        const DeclaredImage whole = ReadDeclaredImage(file, file.size());
        EXPECT_EQ(Text(whole.size), "20000 x 20000") << "the whole file";
        EXPECT_LE(whole.headerBytes, c.headersAtMost);
        const DeclaredImage start
            = ReadDeclaredImage(std::span(file).first(size_t(whole.headerBytes)), file.size());
        EXPECT_EQ(Text(start.size), "20000 x 20000") << "its headers alone";
        EXPECT_FALSE(IsAcceptedImageSize(start.size.value_or(ImageSize {})));
    }
}

// A picture declares its size in every encoding its library reads, as the library reads it:
// the sides of a TIFF picture in any integer type libtiff takes, its directory ending the file
// without the offset of a next one, a tag whose value lies past the file's end (which libtiff
// passes over); and a size beyond the decoders' limit in any of those, or in a JPEG frame header
// beyond what libjpeg takes, is declared all the same, so that it is named too large.
TEST(CodecDeclaredSize, EveryEncodingItsLibraryReadsDeclaresTheSize)
{
    namespace ts = testsupport;
    // A grey picture with its side entries replaced and `extra` entries after them.
    const auto grey = [](uint32_t width, uint32_t height, uint16_t sideType, size_t sideBytes,
                          std::vector<TiffEntry> extra = {}, bool nextOffset = true) {
        return GreyTiff(
            width, height, sideType, sideBytes,
            [&](std::vector<TiffEntry>& entries) {
                entries.insert(entries.end(), extra.begin(), extra.end());
            },
            TiffLayout { .nextOffset = nextOffset });
    };
    const TiffEntry pastTheEnd { 270, ts::kTiffAscii, 100, {}, 0x10000000u }; // a description at 256 MB
    const DeclaredCase cases[] = {
        { "TIFF, sides as LONG", grey(4, 4, ts::kTiffLong, 4), "4 x 4", true },
        { "TIFF, its directory ending the file without a next offset",
            grey(4, 4, ts::kTiffLong, 4, {}, false), "4 x 4", true },
        { "TIFF, sides as BYTE", grey(4, 4, ts::kTiffByte, 1), "4 x 4", true },
        { "TIFF, sides as SBYTE", grey(4, 4, ts::kTiffSbyte, 1), "4 x 4", true },
        { "TIFF, sides as SSHORT", grey(4, 4, ts::kTiffSshort, 2), "4 x 4", true },
        { "TIFF, sides as SLONG", grey(4, 4, ts::kTiffSlong, 4), "4 x 4", true },
        { "TIFF, sides as LONG8, kept after the directory", grey(4, 4, ts::kTiffLong8, 8), "4 x 4", true },
        { "TIFF with a value past the file's end", grey(4, 4, ts::kTiffLong, 4, { pastTheEnd }), "4 x 4",
            true },
        { "TIFF of 20000 x 20000, sides as SSHORT", grey(20000, 20000, ts::kTiffSshort, 2), "20000 x 20000",
            false },
        { "TIFF of 20000 x 20000, sides as SLONG", grey(20000, 20000, ts::kTiffSlong, 4), "20000 x 20000",
            false },
        { "TIFF of 20000 x 20000, sides as LONG8", grey(20000, 20000, ts::kTiffLong8, 8), "20000 x 20000",
            false },
        { "TIFF of 20000 x 20000 with a value past the file's end",
            grey(20000, 20000, ts::kTiffLong, 4, { pastTheEnd }), "20000 x 20000", false },
        { "TIFF, a negative side", grey(4, 0xFFFC, ts::kTiffSshort, 2), "nothing", false },
        { "TIFF, sides as FLOAT", grey(0x40800000u, 0x40800000u, ts::kTiffFloat, 4), "nothing", false },
        { "JPEG of 65535 x 65535", ts::JpegDeclaring(65535, 65535), "65535 x 65535", false },
        { "JPEG of 65500 x 65500", ts::JpegDeclaring(65500, 65500), "65500 x 65500", false },
    };
    for (const DeclaredCase& c : cases)
        ExpectDeclared(c);
}

// A TIFF picture declares the size libtiff reads from its first directory, and none where libtiff
// reads none; each case pins a step of that reading: the header (classic or BigTIFF, either byte
// order), the directory wherever it lies (also inside the header) and of how many entries, the
// first entry of each side's tag, of one value of an integer type of up to 32 bits, not negative,
// also kept elsewhere. The pictures of 4 x 4 decode where libtiff reads them; larger ones are
// declared all the same.
TEST(CodecDeclaredSize, ATiffDeclaresWhatLibtiffReadsOfItsFirstDirectory)
{
    namespace ts = testsupport;
    const TiffLayout bigEndian { .bigEndian = true };
    const TiffLayout big { .bigTiff = true };
    const TiffLayout bigBigEndian { .bigEndian = true, .bigTiff = true };
    // `entries` entries more, each the last one again, which libtiff passes over (and does not
    // register as a tag of its own, as it would an unknown one).
    const auto more = [](size_t entries) {
        return [entries](std::vector<TiffEntry>& e) { e.insert(e.end(), entries, e.back()); };
    };
    const auto changed = [](std::vector<uint8_t> bytes, size_t at, uint8_t value) {
        bytes.at(at) = value;
        return bytes;
    };
    const std::vector<uint8_t> bigGrey = GreyTiff(4, 4, ts::kTiffLong, 4, {}, big);
    // The BigTIFF directory, after the header and the strip, counts its entries in 8 bytes.
    const std::vector<uint8_t> countOf33Bits = changed(bigGrey, 16 + 16 + 4, 1);
    const auto sideCount
        = [](uint64_t count) { return [count](std::vector<TiffEntry>& e) { e[1].count = count; }; };
    const DeclaredCase cases[] = {
        { "big-endian", GreyTiff(4, 4, ts::kTiffShort, 2, {}, bigEndian), "4 x 4", true },
        { "BigTIFF", bigGrey, "4 x 4", true },
        { "BigTIFF, big-endian", GreyTiff(4, 4, ts::kTiffShort, 2, {}, bigBigEndian), "4 x 4", true },
        { "BigTIFF, sides as LONG8 in their entries", GreyTiff(4, 4, ts::kTiffLong8, 8, {}, big), "4 x 4",
            true },
        { "BigTIFF of 20000 x 20000", GreyTiff(20000, 20000, ts::kTiffLong, 4, {}, big), "20000 x 20000",
            false },
        { "BigTIFF whose offsets are said to take 4 bytes", changed(bigGrey, 4, 4), "nothing", false },
        { "BigTIFF whose field after the offsets' size is not 0", changed(bigGrey, 6, 1), "nothing", false },
        { "the directory inside the header", DirectoryInTheHeader({}), "4 x 4", true },
        { "the directory inside the header, big-endian", DirectoryInTheHeader(bigEndian), "4 x 4", true },
        { "BigTIFF, the directory where its own offset is its count", DirectoryInTheHeader(big), "4 x 4",
            true },
        { "the directory at the file's start, its count the byte order's letters",
            changed(GreyTiff(4, 4, ts::kTiffLong, 4), 4, 0), "nothing", false },
        { "a directory of 4096 entries", GreyTiff(4, 4, ts::kTiffLong, 4, more(4096 - 9)), "4 x 4", true },
        { "a directory of 4097 entries", GreyTiff(4, 4, ts::kTiffLong, 4, more(4097 - 9)), "nothing", false },
        { "BigTIFF, a directory whose count takes 33 bits", countOf33Bits, "nothing", false },
        { "a directory of no entries", ts::TiffOf({}, GreyStrip(16)), "nothing", false },
        { "sides as SLONG8, kept after the directory", GreyTiff(4, 4, ts::kTiffSlong8, 8), "4 x 4", true },
        { "sides as LONG8, big-endian", GreyTiff(4, 4, ts::kTiffLong8, 8, {}, bigEndian), "4 x 4", true },
        { "sides as IFD", GreyTiff(4, 4, ts::kTiffIfd, 4), "nothing", false },
        { "sides as IFD8, BigTIFF", GreyTiff(4, 4, ts::kTiffIfd8, 8, {}, big), "nothing", false },
        { "a side of two values", GreyTiff(4, 4, ts::kTiffLong, 4, sideCount(2)), "nothing", false },
        { "a side of no value", GreyTiff(4, 4, ts::kTiffLong, 4, sideCount(0)), "nothing", false },
        { "BigTIFF, a side whose count takes 33 bits",
            GreyTiff(4, 4, ts::kTiffLong, 4, sideCount((uint64_t(1) << 32) + 1), big), "nothing", false },
        { "a side of 2^32 as LONG8", GreyTiff(4, uint64_t(1) << 32, ts::kTiffLong8, 8), "nothing", false },
        { "a negative side as SBYTE", GreyTiff(4, 0xFC, ts::kTiffSbyte, 1), "nothing", false },
        { "a negative side as SLONG", GreyTiff(4, 0xFFFFFFFCu, ts::kTiffSlong, 4), "nothing", false },
        { "a negative side as SLONG8", GreyTiff(4, ~uint64_t(3), ts::kTiffSlong8, 8), "nothing", false },
        { "a side as LONG8 kept past the file's end",
            GreyTiff(4, 4, ts::kTiffLong, 4,
                [](std::vector<TiffEntry>& e) {
                    e[1] = TiffEntry { 257, ts::kTiffLong8, 1, {}, 0x10000000u };
                }),
            "nothing", false },
        { "a later entry of a side's tag, passed over",
            GreyTiff(4, 4, ts::kTiffLong, 4,
                [](std::vector<TiffEntry>& e) {
                    e.push_back(TiffEntry { 257, ts::kTiffLong, 1, LeBytes(8, 4) });
                }),
            "4 x 4", true },
        { "a side refused in its first entry, though a later one reads",
            GreyTiff(4, 4, ts::kTiffLong, 4,
                [](std::vector<TiffEntry>& e) {
                    e[1].count = 2;
                    e.push_back(TiffEntry { 257, ts::kTiffLong, 1, LeBytes(4, 4) });
                }),
            "nothing", false },
        { "no length",
            GreyTiff(4, 4, ts::kTiffLong, 4, [](std::vector<TiffEntry>& e) { e.erase(e.begin() + 1); }),
            "nothing", false },
    };
    for (const DeclaredCase& c : cases)
        ExpectDeclared(c);
}

namespace {

/// The bytes [offset, offset + count) of the file `parts` lays out.
std::vector<uint8_t> BytesOf(const testsupport::TiffParts& parts, uint64_t offset, uint64_t count)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(count));
    const auto copy = [&](const std::vector<uint8_t>& part, uint64_t at) {
        const uint64_t from = std::max(offset, at);
        const uint64_t to = std::min(offset + count, at + part.size());
        if (from < to)
            std::copy(part.begin() + std::ptrdiff_t(from - at), part.begin() + std::ptrdiff_t(to - at),
                bytes.begin() + std::ptrdiff_t(from - offset));
    };
    copy(parts.head, 0);
    copy(parts.directory, parts.directoryAt);
    return bytes;
}

/// What a file's first `first` bytes and the pieces its headers then ask for declare, read as
/// the start reader reads them: each range missing into a piece of its own, until none is, or
/// the size is one the decoders refuse. A walk that asks for more than 64 MB is counted, not read.
struct ReadWhereTheyLie {
    DeclaredImage declared;
    std::optional<ImageSize> decodable; // ReadImageSize over the pieces
    uint64_t bytesRead = 0;
    int walks = 0;
};

ReadWhereTheyLie ReadAsTheStartIsRead(const testsupport::TiffParts& parts, uint64_t first)
{
    ReadWhereTheyLie read;
    const std::vector<uint8_t> start = BytesOf(parts, 0, std::min(first, parts.Size()));
    std::vector<FilePiece> pieces;
    read.bytesRead = start.size();
    for (;;) {
        ++read.walks;
        read.declared = ReadDeclaredImage(PartialFile { start, pieces, parts.Size() });
        if (read.declared.missing.empty() || (read.declared.size && !IsAcceptedImageSize(*read.declared.size))
            || read.declared.oversize || read.walks > 8)
            break;
        uint64_t asked = 0;
        for (const FileRange& range : read.declared.missing)
            asked += range.bytes;
        read.bytesRead += asked;
        if (asked > (uint64_t(64) << 20))
            break;
        for (const FileRange& range : read.declared.missing)
            pieces.push_back(FilePiece { range.offset, BytesOf(parts, range.offset, range.bytes) });
    }
    read.decodable = ReadImageSize(PartialFile { start, pieces, parts.Size() });
    return read;
}

} // namespace

// A TIFF picture whose directory lies at the end of its file, as libtiff writes one, is read
// where its headers lie: its first bytes ask for the directory (a few tens of kilobytes at most),
// the directory tells the size (and a size too large is refused there) and asks for the values it
// keeps beside it, and with them the answer is the whole file's, however large the file. Read on
// from its start alone, the same file asks for everything up to its directory, as before.
TEST(CodecDeclaredSize, ATiffIsReadWhereItsHeadersLie)
{
    namespace ts = testsupport;
    constexpr uint64_t kFirst = uint64_t(1) << 20;
    // A picture of width x height pixels of `samples` bytes, a row a strip, its directory after
    // its strips: libtiff's way of writing one.
    const auto libtiffWay = [](uint32_t width, uint32_t height, uint16_t samples, TiffLayout layout = {}) {
        const uint64_t stripsAt = layout.bigTiff ? 16 : 8;
        layout.directoryAt = stripsAt + uint64_t(width) * height * samples;
        return ts::TiffPartsOf(
            ts::StripedTiffEntries(width, height, samples, 1, stripsAt, layout.bigTiff), {}, layout);
    };
    // The same, its sides as LONG8 values kept after the strips' lists of offsets and counts, 72 KB
    // after the directory.
    ts::TiffParts farSides = libtiffWay(9000, 9000, 3);
    {
        std::vector<TiffEntry> entries = ts::StripedTiffEntries(9000, 9000, 3, 1, 8);
        entries.erase(entries.begin(), entries.begin() + 2);
        entries.push_back(TiffEntry { 256, ts::kTiffLong8, 1, LeBytes(9000, 8) });
        entries.push_back(TiffEntry { 257, ts::kTiffLong8, 1, LeBytes(9000, 8) });
        farSides = ts::TiffPartsOf(entries, {}, TiffLayout { .directoryAt = farSides.directoryAt });
    }
    const struct {
        const char* what;
        ts::TiffParts parts;
        const char* declared;
        const char* decodable;
        int walks;
    } cases[] = {
        { "RGB of 9000 x 9000 (243 MB)", libtiffWay(9000, 9000, 3), "9000 x 9000", "nothing", 2 },
        { "grey of 8192 x 8192 (64 MB)", libtiffWay(8192, 8192, 1), "8192 x 8192", "8192 x 8192", 3 },
        { "BigTIFF, big-endian, RGB of 9000 x 9000",
            libtiffWay(9000, 9000, 3, TiffLayout { .bigEndian = true, .bigTiff = true }), "9000 x 9000",
            "nothing", 2 },
        { "BigTIFF, grey of 8192 x 8192", libtiffWay(8192, 8192, 1, TiffLayout { .bigTiff = true }),
            "8192 x 8192", "8192 x 8192", 3 },
        { "RGB of 9000 x 9000, its sides kept among the values", farSides, "9000 x 9000", "nothing", 3 },
        { "RGB of 1000 x 1000 (3 MB), its values within the directory's reach", libtiffWay(1000, 1000, 3),
            "1000 x 1000", "1000 x 1000", 2 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ReadWhereTheyLie read = ReadAsTheStartIsRead(c.parts, kFirst);
        EXPECT_EQ(Text(read.declared.size), c.declared);
        EXPECT_EQ(Text(read.decodable), c.decodable);
        EXPECT_EQ(read.walks, c.walks);
        EXPECT_LT(read.bytesRead, kFirst + (uint64_t(256) << 10));
        EXPECT_GT(read.declared.headerBytes, c.parts.directoryAt) << "headers that reach the directory";

        // From the first bytes alone: the directory is wanted where it lies.
        const std::vector<uint8_t> first = BytesOf(c.parts, 0, kFirst);
        const DeclaredImage start = ReadDeclaredImage(PartialFile { first, {}, c.parts.Size() });
        EXPECT_FALSE(start.size.has_value());
        ASSERT_EQ(start.missing.size(), 1u);
        EXPECT_EQ(start.missing[0].offset, c.parts.directoryAt);
        EXPECT_LE(start.missing[0].bytes, uint64_t(96) << 10);
        EXPECT_EQ(
            start.headerBytes, c.parts.directoryAt + (c.parts.head[2] == 42 || c.parts.head[3] == 42 ? 2 : 8))
            << "the first bytes ask to read on to the directory's count";
    }
    // A file small enough to hold whole: the pieces answer as the whole file does.
    const ts::TiffParts small = libtiffWay(1000, 1000, 3);
    const std::vector<uint8_t> whole = small.Whole();
    const ReadWhereTheyLie read = ReadAsTheStartIsRead(small, kFirst);
    const DeclaredImage wholeDeclared = ReadDeclaredImage(whole, whole.size());
    EXPECT_EQ(Text(read.declared.size), Text(wholeDeclared.size));
    EXPECT_EQ(read.declared.headerBytes, wholeDeclared.headerBytes);
    EXPECT_EQ(Text(read.decodable), Text(ReadImageSize(whole)));
}

namespace {

/// A TIFF file of `entries` (in their order) whose directory lies at `directoryAt`, in a file
/// that ends with it and the values it keeps after it.
testsupport::TiffParts DirectoryAt(const std::vector<TiffEntry>& entries, uint64_t directoryAt)
{
    return testsupport::TiffPartsOf(entries, {}, TiffLayout { .directoryAt = directoryAt });
}

} // namespace

// A classic TIFF file whose width is a value kept elsewhere declares its size once that value is
// read, and that value is read first, alone: a picture too large is refused after its directory
// and its side, however many other values it keeps and wherever (900 MB of one tag's values from
// 16 MB on, or 3,800 values of 256 KB each, in a file of 1 GB). Before, every value was read
// before the walk looked at its side again. A picture the decoders take reads its other values
// after its side.
TEST(CodecDeclaredSize, ATiffSideKeptElsewhereIsReadFirstAndAlone)
{
    namespace ts = testsupport;
    constexpr uint64_t kFirst = uint64_t(1) << 20;
    constexpr uint64_t kFileBytes = uint64_t(1) << 30;
    constexpr uint64_t kFarValuesAt = uint64_t(16) << 20;
    const auto withValues = [](uint64_t width, const std::vector<TiffEntry>& more) {
        return ts::TiffSizedByAFarValue(width, more, kFileBytes);
    };
    const std::vector<TiffEntry> oneLongValue { { 60000, ts::kTiffUndefined, uint64_t(900) << 20, {},
        kFarValuesAt } };
    std::vector<TiffEntry> manyValues;
    for (uint16_t i = 0; i < 3800; ++i)
        manyValues.push_back({ uint16_t(60000 + i), ts::kTiffUndefined, 256 << 10, {},
            kFarValuesAt + uint64_t(i) * (256 << 10) });
    const struct {
        const char* what;
        ts::TiffParts parts;
        const char* declared;
        uint64_t mostRead;
    } cases[] = {
        { "1000000 x 100, 900 MB of one tag's values", withValues(1000000, oneLongValue), "1000000 x 100",
            kFirst + (uint64_t(128) << 10) },
        { "1000000 x 100, 3800 values of 256 KB", withValues(1000000, manyValues), "1000000 x 100",
            kFirst + (uint64_t(128) << 10) },
        { "100 x 100, 900 MB of one tag's values", withValues(100, oneLongValue), "100 x 100",
            kFirst + (uint64_t(901) << 20) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ReadWhereTheyLie read = ReadAsTheStartIsRead(c.parts, kFirst);
        EXPECT_EQ(Text(read.declared.size), c.declared);
        EXPECT_LE(read.bytesRead, c.mostRead);
        EXPECT_EQ(read.walks, 3) << "the directory, the side, the size";
    }
    // The side is asked for alone, before any other value.
    const ts::TiffParts parts = withValues(100, oneLongValue);
    const std::vector<uint8_t> first = BytesOf(parts, 0, kFirst);
    const std::vector<FilePiece> directory { { parts.directoryAt,
        BytesOf(parts, parts.directoryAt, 64 << 10) } };
    const DeclaredImage sized = ReadDeclaredImage(PartialFile { first, directory, parts.Size() });
    EXPECT_FALSE(sized.size.has_value());
    ASSERT_EQ(sized.missing.size(), 1u);
    EXPECT_EQ(sized.missing[0].offset, parts.Size() - 8);
    EXPECT_EQ(sized.missing[0].bytes, 8u);
}

// libtiff reads of the lists of strips' or tiles' offsets and byte counts as many values as the
// picture has strips or tiles, however many the lists hold; so does the walk. The values lie
// apart in the file's first bytes, its directory at 1 MB: read where they lie, each list costs
// the picture's pieces' worth, and over those pieces libtiff reads the picture as over the whole
// file, which decodes. Before, a 4 x 4 picture whose lists held 200 million values had 800 MB read
// before its size was told.
TEST(CodecDeclaredSize, ATiffsListsOfPiecesAreReadForThePicturesPiecesOnly)
{
    namespace ts = testsupport;
    static constexpr uint32_t kListed = 1000;
    static constexpr uint64_t kOffsetsAt = 64 << 10;
    static constexpr uint64_t kCountsAt = 128 << 10;
    struct Layout {
        uint32_t side;
        uint16_t samples;
        bool planar;
        uint32_t rowsPerStrip; // 0: no such entry
        uint32_t tileSide; // 0: strips
    };
    // A grey (or RGB) picture of the layout, its pieces from offset 8 on, then its lists.
    const auto listed = [](const Layout& l) {
        const uint32_t pieceWidth = l.tileSide > 0 ? l.tileSide : l.side;
        const uint32_t pieceRows = l.tileSide > 0 ? l.tileSide : l.rowsPerStrip > 0 ? l.rowsPerStrip : l.side;
        const uint32_t across = (l.side + pieceWidth - 1) / pieceWidth;
        const uint32_t down = (l.side + pieceRows - 1) / pieceRows;
        const uint32_t planes = l.planar ? l.samples : 1;
        const uint32_t pieceBytes = pieceWidth * pieceRows * (l.planar ? 1 : l.samples);
        std::vector<uint8_t> head(kCountsAt + kListed * 4);
        const std::vector<uint8_t> lead { 'I', 'I', 42, 0 };
        std::copy(lead.begin(), lead.end(), head.begin());
        uint32_t at = 8;
        for (uint32_t i = 0; i < planes * across * down; ++i, at += pieceBytes) {
            for (uint32_t b = 0; b < pieceBytes; ++b)
                head[at + b] = uint8_t(i * 16 + b);
            ts::PutLe32(head, size_t(kOffsetsAt + i * 4), at);
            ts::PutLe32(head, size_t(kCountsAt + i * 4), pieceBytes);
        }
        std::vector<TiffEntry> entries { { 256, ts::kTiffLong, 1, LeBytes(l.side, 4) },
            { 257, ts::kTiffLong, 1, LeBytes(l.side, 4) } };
        std::vector<uint8_t> bits;
        for (uint16_t i = 0; i < l.samples; ++i)
            bits.insert(bits.end(), { 8, 0 });
        entries.push_back({ 258, ts::kTiffShort, l.samples, bits });
        entries.push_back({ 259, ts::kTiffShort, 1, LeBytes(1, 2) });
        entries.push_back({ 262, ts::kTiffShort, 1, LeBytes(l.samples == 1 ? 1 : 2, 2) });
        const uint16_t offsetsTag = l.tileSide > 0 ? 324 : 273;
        if (l.tileSide == 0)
            entries.push_back({ offsetsTag, ts::kTiffLong, kListed, {}, kOffsetsAt });
        entries.push_back({ 277, ts::kTiffShort, 1, LeBytes(l.samples, 2) });
        if (l.rowsPerStrip > 0)
            entries.push_back({ 278, ts::kTiffLong, 1, LeBytes(l.rowsPerStrip, 4) });
        if (l.tileSide == 0)
            entries.push_back({ 279, ts::kTiffLong, kListed, {}, kCountsAt });
        if (l.planar)
            entries.push_back({ 284, ts::kTiffShort, 1, LeBytes(2, 2) });
        if (l.tileSide > 0) {
            entries.push_back({ 322, ts::kTiffLong, 1, LeBytes(l.tileSide, 4) });
            entries.push_back({ 323, ts::kTiffLong, 1, LeBytes(l.tileSide, 4) });
            entries.push_back({ 324, ts::kTiffLong, kListed, {}, kOffsetsAt });
            entries.push_back({ 325, ts::kTiffLong, kListed, {}, kCountsAt });
        }
        ts::TiffParts parts = DirectoryAt(entries, uint64_t(1) << 20);
        std::copy(parts.head.begin(), parts.head.begin() + 8, head.begin());
        parts.head = head;
        return std::pair(parts, planes * across * down);
    };
    const struct {
        const char* what;
        Layout layout;
    } cases[] = {
        { "one strip, no rows a strip said", { 4, 1, false, 0, 0 } },
        { "a row a strip", { 4, 1, false, 1, 0 } },
        { "more rows a strip than the picture has", { 4, 1, false, 9, 0 } },
        { "tiles of 16 on 40 x 40", { 40, 1, false, 0, 16 } },
        { "RGB in a plane a sample, two rows a strip", { 4, 3, true, 2, 0 } },
        { "RGB in a plane a sample, tiles of 16 on 20 x 20", { 20, 3, true, 0, 16 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [parts, pieceCount] = listed(c.layout);
        const std::vector<uint8_t> whole = parts.Whole();
        const std::vector<uint8_t> header = BytesOf(parts, 0, 8);
        const std::vector<FilePiece> directory { { parts.directoryAt, parts.directory } };
        const DeclaredImage sized = ReadDeclaredImage(PartialFile { header, directory, parts.Size() });
        const std::string side = std::to_string(c.layout.side);
        EXPECT_EQ(Text(sized.size), side + " x " + side);
        // What is asked of each list, and nothing of the values beyond.
        uint64_t offsets = 0, counts = 0;
        for (const FileRange& r : sized.missing) {
            if (r.offset >= kOffsetsAt && r.offset < kCountsAt)
                offsets += r.bytes;
            else if (r.offset >= kCountsAt)
                counts += r.bytes;
        }
        EXPECT_EQ(offsets, pieceCount * 4u);
        EXPECT_EQ(counts, pieceCount * 4u);
        const ReadWhereTheyLie read = ReadAsTheStartIsRead(parts, 8);
        EXPECT_TRUE(read.declared.missing.empty());
        EXPECT_EQ(Text(read.decodable), Text(ReadImageSize(whole)));
        EXPECT_EQ(Text(read.decodable), side + " x " + side);
        EXPECT_TRUE(DecodeImage(whole).has_value());
    }
    // 200 million values of each list, from the file's first bytes to beyond 800 MB.
    const ts::TiffParts far = ts::TiffOfLongLists(200000000, 800000040);
    const ReadWhereTheyLie read = ReadAsTheStartIsRead(far, uint64_t(1) << 20);
    EXPECT_EQ(Text(read.declared.size), "4 x 4");
    EXPECT_EQ(Text(read.decodable), "4 x 4");
    EXPECT_LE(read.bytesRead, (uint64_t(1) << 20) + (uint64_t(64) << 10));
}

// A side of 2^31 pixels or more, which a TIFF picture may declare as a LONG and libtiff reads, is
// declared too large, as any other size beyond the decoders' limit; its value as a signed type is
// negative, which libtiff refuses, and a LONG8 beyond 32 bits libtiff refuses too. Before, such a
// side declared nothing, and the picture was called damaged.
TEST(CodecDeclaredSize, ATiffSideBeyondWhatASizeHoldsIsDeclaredTooLarge)
{
    namespace ts = testsupport;
    const struct {
        const char* what;
        uint64_t width;
        uint16_t type;
        size_t bytes;
        std::optional<Oversize> oversize;
    } cases[] = {
        { "2^31 as LONG", uint64_t(1) << 31, ts::kTiffLong, 4, Oversize { uint64_t(1) << 31, 5 } },
        { "2^32 - 1 as LONG", UINT32_MAX, ts::kTiffLong, 4, Oversize { UINT32_MAX, 5 } },
        { "2^31 as LONG8", uint64_t(1) << 31, ts::kTiffLong8, 8, Oversize { uint64_t(1) << 31, 5 } },
        { "2^31 as SLONG", uint64_t(1) << 31, ts::kTiffSlong, 4, std::nullopt },
        { "2^32 as LONG8", uint64_t(1) << 32, ts::kTiffLong8, 8, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> tiff
            = GreyTiff(c.width, 5, ts::kTiffLong, 4, [&](std::vector<TiffEntry>& e) {
                  e[0] = TiffEntry { 256, c.type, 1, LeBytes(c.width, c.bytes) };
              });
        const DeclaredImage declared = ReadDeclaredImage(tiff, tiff.size());
        EXPECT_FALSE(declared.size.has_value());
        EXPECT_EQ(declared.oversize, c.oversize);
        EXPECT_FALSE(ReadImageSize(tiff).has_value());
    }
}

// A TIFF file's values a few bytes apart (as libtiff aligns them, or a writer leaves them) are
// read as one piece, not a piece each: values libtiff reads 64 bytes apart and beyond the
// directory's reach ask for one range; the 2,000 values of 5 bytes, 8 bytes apart, of tags the
// program does not read (libtiff reads a directory of our own without them) ask for none, nor do
// the values after them that libtiff passes over (JPEG tables of a file in no JPEG).
TEST(CodecDeclaredSize, ATiffsValuesAFewBytesApartAreReadAsOnePiece)
{
    namespace ts = testsupport;
    constexpr uint64_t kValuesAt = 1 << 16;
    constexpr uint64_t kUnreadAt = 1 << 17;
    std::vector<TiffEntry> entries = ts::GreyTiffEntries(4, 4);
    // Tags, types and counts of 16 to 48 bytes each, as libtiff reads them.
    const TiffEntry read[] = { { 318, ts::kTiffRational, 2 }, { 319, ts::kTiffRational, 6 },
        { 529, ts::kTiffRational, 3 }, { 532, ts::kTiffRational, 6 }, { 347, ts::kTiffUndefined, 16 } };
    for (size_t i = 0; i < std::size(read); ++i)
        entries.push_back({ read[i].tag, read[i].type, read[i].count, {}, kValuesAt + i * 64 });
    for (uint16_t i = 0; i < 2000; ++i)
        entries.push_back({ uint16_t(60000 + i), ts::kTiffAscii, 5, {}, kUnreadAt + uint64_t(i) * 8 });
    const ts::TiffParts parts = DirectoryAt(entries, uint64_t(1) << 20);
    const std::vector<uint8_t> header = BytesOf(parts, 0, 24);
    const std::vector<FilePiece> directory { { parts.directoryAt, parts.directory } };
    const DeclaredImage declared = ReadDeclaredImage(PartialFile { header, directory, parts.Size() });
    EXPECT_EQ(Text(declared.size), "4 x 4");
    ASSERT_EQ(declared.missing.size(), 1u);
    EXPECT_EQ(declared.missing[0].offset, kValuesAt);
    EXPECT_EQ(declared.missing[0].bytes, 3u * 64 + 48);
}

// Every picture of the decoders' own tests declares, from the start its headers take, what the
// whole file declares and what ReadImageSize reads; each shorter start says that the headers go
// on, never a size of its own.
TEST(CodecDeclaredSize, TheHeadersAloneTellWhatTheWholeFileTells)
{
    const std::vector<uint8_t> small = Png(16, 16);
    const std::vector<uint8_t> large = Png(64, 64);
    const std::vector<uint8_t> lateIcon = testsupport::IconOf({ small, large }, { 0, size_t(3) << 19 });
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    for (const auto& entry : std::filesystem::directory_iterator(GF_TEST_DATA)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name.rfind("ref_", 0) != 0)
            files.emplace_back(name, ReadFile(entry.path()));
    }
    files.emplace_back("icon with its largest picture after 1.5 MB", lateIcon);
    files.emplace_back("JPEG after 1.5 MB of application data",
        testsupport::JpegWithLeadingSegments(
            ReadFile(std::string(GF_TEST_DATA) + "/jpeg_quadrants.jpg"), size_t(3) << 19));
    files.emplace_back("GIF after a comment", testsupport::GifDeclaring(30, 20, 1000));
    std::vector<uint8_t> tiff = testsupport::TiffDeclaring(3000, 2000);
    tiff.resize(tiff.size() + 3000 * 2000, 0x80); // its strip of 6 MB
    files.emplace_back("TIFF of one strip of 6 MB", tiff);
    int pictures = 0;
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        const std::optional<ImageSize> size = ReadImageSize(bytes);
        if (!size)
            continue; // no picture: the data folder's scripts and thumbnails
        ++pictures;
        const DeclaredImage whole = ReadDeclaredImage(bytes, bytes.size());
        EXPECT_EQ(Text(whole.size), Text(size));
        ASSERT_LE(whole.headerBytes, bytes.size());
        const std::span<const uint8_t> headers = std::span(bytes).first(size_t(whole.headerBytes));
        const DeclaredImage start = ReadDeclaredImage(headers, bytes.size());
        EXPECT_EQ(Text(start.size), Text(size));
        EXPECT_EQ(start.headerBytes, whole.headerBytes);
        EXPECT_EQ(Text(ReadImageSize(headers)), Text(size)) << "from the headers alone";
        // Every start a byte shorter or more asks for more (the files' first kilobytes, and
        // around each megabyte of the long ones).
        for (uint64_t cut = 0; cut < whole.headerBytes;
             cut += cut < 4096 || cut % (1 << 20) > (1 << 20) - 64 ? 1 : 61) {
            const DeclaredImage shorter
                = ReadDeclaredImage(std::span(bytes).first(size_t(cut)), bytes.size());
            if (shorter.headerBytes <= cut) {
                ADD_FAILURE() << "a start of " << cut << " bytes answers " << Text(shorter.size);
                break;
            }
        }
    }
    EXPECT_GT(pictures, 40);
}

// An icon whose largest picture lies beyond the first megabyte is not taken for its smaller
// one; a picture the directory places beyond the file's end is passed over, as a decode passes
// it over; and the largest picture a decode takes is chosen over one too large for it.
TEST(CodecDeclaredSize, AnIconIsSizedByEveryPictureItLists)
{
    const std::vector<uint8_t> small = Png(16, 16);
    const std::vector<uint8_t> large = Png(64, 64);
    const std::vector<uint8_t> icon = testsupport::IconOf({ small, large }, { 0, size_t(3) << 19 });
    const std::span<const uint8_t> first = std::span(icon).first(size_t(1) << 20);
    const DeclaredImage start = ReadDeclaredImage(first, icon.size());
    EXPECT_FALSE(start.size.has_value());
    EXPECT_GT(start.headerBytes, first.size());
    EXPECT_EQ(Text(ReadDeclaredImageSize(icon)), "64 x 64");

    std::vector<uint8_t> cut = icon;
    cut.resize(size_t(1) << 20); // the large picture's place is now beyond the end
    EXPECT_EQ(Text(ReadDeclaredImageSize(cut)), "16 x 16");
    EXPECT_EQ(Text(ReadImageSize(cut)), "16 x 16");

    const std::vector<uint8_t> mixed
        = testsupport::IconOf({ small, testsupport::PngDeclaring(20000, 20000) });
    EXPECT_EQ(Text(ReadDeclaredImageSize(mixed)), "16 x 16");
    EXPECT_EQ(Text(ReadImageSize(mixed)), "16 x 16");
}

// An icon's pictures are read where they lie: the header of a picture the directory places at
// 900 MB of a file of 1 GB is asked for as a piece of its own, a hundred bytes at most, and the
// size (the largest picture the decoders take, or the largest of those too large for them) is
// told once it is read. Before, the file was read on from its first bytes to 900 MB.
TEST(CodecDeclaredSize, AnIconsPicturesAreReadWhereTheyLie)
{
    constexpr uint64_t kFileBytes = uint64_t(1) << 30;
    constexpr uint64_t kFarAt = uint64_t(900) << 20;
    const std::vector<uint8_t> small = Png(16, 16);
    const struct {
        const char* what;
        std::vector<std::vector<uint8_t>> pictures; // the last at 900 MB
        const char* declared;
        const char* decodable;
    } cases[] = {
        { "a PNG picture of 100000 x 100000", { testsupport::PngDeclaring(100000, 100000) },
            "100000 x 100000", "nothing" },
        { "a bitmap of 20000 x 20000", { testsupport::DibInfoHeader(20000, 40000) }, "20000 x 20000",
            "nothing" },
        { "a small picture first, a PNG picture of 64 x 64 far", { small, Png(64, 64) }, "64 x 64",
            "64 x 64" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The directory and the pictures before the far one, whose place is said to be at 900 MB.
        std::vector<uint8_t> start = testsupport::IconOf(c.pictures);
        const std::vector<uint8_t>& far = c.pictures.back();
        testsupport::PutLe32(start, 6 + 16 * (c.pictures.size() - 1) + 12, uint32_t(kFarAt));
        start.resize(start.size() - far.size());
        const DeclaredImage first = ReadDeclaredImage(PartialFile { start, {}, kFileBytes });
        EXPECT_FALSE(first.size.has_value());
        ASSERT_EQ(first.missing.size(), 1u);
        EXPECT_EQ(first.missing[0].offset, kFarAt);
        EXPECT_LE(first.missing[0].bytes, 128u);
        EXPECT_GT(first.headerBytes, kFarAt);
        const std::vector<FilePiece> pieces { { kFarAt,
            std::vector<uint8_t>(far.begin(), far.begin() + std::ptrdiff_t(first.missing[0].bytes)) } };
        const PartialFile known { start, pieces, kFileBytes };
        const DeclaredImage declared = ReadDeclaredImage(known);
        EXPECT_TRUE(declared.missing.empty());
        EXPECT_EQ(Text(declared.size), c.declared);
        EXPECT_EQ(Text(ReadImageSize(known)), c.decodable);
    }
}

// Headers that point far into the file (a TIFF value kept at 3 GB) still tell the size they
// hold, and go on to there; in a file that ends before, the value is passed over, as libtiff
// passes it over. A file of another kind, or damaged at its start, is known from its first bytes
// (a bitmap's info header saying it is longer than the longest there is among them) and does not
// decode.
TEST(CodecDeclaredSize, FarHeadersStillTellTheSizeAndOtherFilesAreKnownAtOnce)
{
    std::vector<uint8_t> tiff = testsupport::TiffDeclaring(300, 200);
    // The bits a sample as three values kept at 3 GB.
    tiff[8 + 2 + 2 * 12 + 4] = 3;
    tiff[8 + 2 + 2 * 12 + 8] = 0;
    tiff[8 + 2 + 2 * 12 + 11] = 0xC0;
    tiff.resize(4096);
    const DeclaredImage start = ReadDeclaredImage(std::span(tiff).first(1024), uint64_t(4) << 30);
    EXPECT_EQ(Text(start.size), "300 x 200");
    EXPECT_GT(start.headerBytes, uint64_t(3) << 30);
    const DeclaredImage shortFile = ReadDeclaredImage(std::span(tiff).first(1024), tiff.size());
    EXPECT_EQ(Text(shortFile.size), "300 x 200");
    EXPECT_LE(shortFile.headerBytes, 1024u);

    constexpr uint32_t kHugeHeader = 0x30000000; // 768 MB
    std::vector<uint8_t> longBmp = testsupport::BmpDeclaring(20000, 20000);
    testsupport::PutLe32(longBmp, 14, kHugeHeader);
    std::vector<uint8_t> longDib = testsupport::DibInfoHeader(20000, 40000);
    testsupport::PutLe32(longDib, 0, kHugeHeader);
    std::vector<uint8_t> longIcon = testsupport::IconOf({ longDib });
    testsupport::PutLe32(longIcon, 6 + 8, 0x3FFFFFFF); // the picture said to take the whole file
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } refused[] = {
        { "text", std::vector<uint8_t>(4000, 'x') },
        { "a PNG whose header chunk is no header's",
            std::vector<uint8_t> {
                0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'X' } },
        { "a bitmap of no header the reader knows",
            std::vector<uint8_t> { 'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20, 0, 0, 0 } },
        { "a JPEG scan before any frame", std::vector<uint8_t> { 0xFF, 0xD8, 0xFF, 0xDA, 0, 2 } },
        { "a bitmap whose info header says it takes 768 MB", longBmp },
        { "an icon of a bitmap whose info header says it takes 768 MB", longIcon },
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = c.bytes;
        bytes.resize(4096);
        const DeclaredImage declared = ReadDeclaredImage(std::span(bytes).first(64), uint64_t(1) << 30);
        EXPECT_FALSE(declared.size.has_value());
        EXPECT_LE(declared.headerBytes, 64u) << "known from the first bytes";
        EXPECT_FALSE(DecodeImage(bytes).has_value());
    }
}

// libjpeg reads no side beyond 65500 pixels, though a frame header may declare up to 65535: such
// a picture within the pixel limit was taken for damaged. Its header now names the side and the
// limit, which is where libjpeg stops.
TEST(CodecDeclaredSize, AJpegPicturesSideBeyondWhatLibjpegReadsIsNamedFromItsHeader)
{
    const struct {
        uint16_t width;
        uint16_t height;
        std::optional<SideLimit::Side> beyond;
    } cases[] = {
        { 65535, 1, SideLimit::Side::Width },
        { 65501, 8, SideLimit::Side::Width },
        { 8, 65501, SideLimit::Side::Height },
        { 65500, 1024, std::nullopt },
        { 1024, 65500, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const std::vector<uint8_t> jpeg = testsupport::JpegDeclaring(c.width, c.height);
        const ImageSize size { c.width, c.height };
        ASSERT_EQ(ReadDeclaredImageSize(jpeg), size);
        ASSERT_TRUE(IsAcceptedImageSize(size));
        const std::optional<SideLimit> side = FindSideBeyondLibrary(jpeg, size);
        EXPECT_EQ(ReadImageSize(jpeg).has_value(), !c.beyond) << "libjpeg reads another limit";
        if (!c.beyond) {
            EXPECT_FALSE(side.has_value());
            continue;
        }
        ASSERT_TRUE(side);
        EXPECT_EQ(side->side, *c.beyond);
        EXPECT_EQ(side->pixels, 65500);
        EXPECT_EQ(side->format, ImageFormat::Jpeg);
    }
}
