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
    using testsupport::LeBytes;
    using testsupport::TiffEntry;
    namespace ts = testsupport;
    // A grey picture with its side entries replaced and `extra` entries after them.
    const auto grey = [](uint32_t width, uint32_t height, uint16_t sideType, size_t sideBytes,
                          std::vector<TiffEntry> extra = {}, bool nextOffset = true) {
        std::vector<TiffEntry> entries = ts::GreyTiffEntries(width, height);
        entries[0] = TiffEntry { 256, sideType, 1, LeBytes(width, sideBytes) };
        entries[1] = TiffEntry { 257, sideType, 1, LeBytes(height, sideBytes) };
        entries.insert(entries.end(), extra.begin(), extra.end());
        std::vector<uint8_t> strip(size_t(std::min<uint64_t>(uint64_t(width) * height, 16)));
        for (size_t i = 0; i < strip.size(); ++i)
            strip[i] = uint8_t(i * 16);
        return ts::TiffOf(entries, strip, nextOffset);
    };
    const TiffEntry pastTheEnd { 270, ts::kTiffAscii, 100, {}, 0x10000000u }; // a description at 256 MB
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* declared;
        bool decodes;
    } cases[] = {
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const DeclaredImage declared = ReadDeclaredImage(c.bytes, c.bytes.size());
        EXPECT_EQ(Text(declared.size), c.declared);
        ASSERT_LE(declared.headerBytes, c.bytes.size());
        const std::span<const uint8_t> headers = std::span(c.bytes).first(size_t(declared.headerBytes));
        EXPECT_EQ(Text(ReadDeclaredImage(headers, c.bytes.size()).size), c.declared)
            << "from the headers alone";
        EXPECT_EQ(Text(ReadImageSize(c.bytes)), c.decodes ? c.declared : "nothing");
        EXPECT_EQ(Text(ReadImageSize(headers)), c.decodes ? c.declared : "nothing")
            << "from the headers alone";
        const std::optional<Image> image = DecodeImage(c.bytes);
        EXPECT_EQ(image.has_value(), c.decodes);
        if (image) {
            EXPECT_EQ(image->pixels[5], 0xFF505050u) << "the grey of the strip's sixth byte";
        }
    }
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
