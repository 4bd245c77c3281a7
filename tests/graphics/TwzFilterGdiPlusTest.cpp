#include "graphics/TwzFilterGdiPlus.h"

#include "graphics/TwzBitmap.h"
#include "platform/raster/codecs/ImageCodecs.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "tests/graphics/Printers.h"
#include "tests/support/BytesRead.h"
#include "tests/support/CraftedPictures.h"
#include "tests/support/FaultsBetweenQuestions.h"
#include "tests/support/PeakAllocation.h"
#include "tests/support/Pixels.h"
#include "tests/support/SparseFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

namespace {

using testsupport::ChannelDistance;
using testsupport::Hex;

namespace raster = platform::raster;
using raster::Image;
using raster::ImageFormat;

// ---- pictures and files -----------------------------------------------------------------------

const std::string kOutput = std::string(GF_TEST_OUTPUT) + "/filter/";
// The codec layer's fixtures and malformed corpus.
const std::string kCodecData = std::string(GF_TEST_DATA) + "/../../platform/raster/data/";

constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr uint32_t kBlue = 0xFF0000FF;
constexpr uint32_t kWhite = 0xFFFFFFFF;

/// Red, green, blue and white quarters (top left, top right, bottom left, bottom right).
Image Quadrants(int32_t width, int32_t height, const uint32_t (&colours)[4] = { kRed, kGreen, kBlue, kWhite })
{
    Image image { width, height, {} };
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            image.pixels.push_back(colours[(y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0)]);
    return image;
}

/// Every alpha value, with premultiplied channels that never exceed it.
Image TranslucentGradient()
{
    Image image { 16, 16, {} };
    for (uint32_t y = 0; y < 16; ++y) {
        for (uint32_t x = 0; x < 16; ++x) {
            const uint32_t a = x * 17;
            const uint32_t r = a * y / 15, g = a * (15 - y) / 15, b = a * ((x + y) % 16) / 15;
            image.pixels.push_back(a << 24 | r << 16 | g << 8 | b);
        }
    }
    return image;
}

/// Slow ramps that lossy encoders keep closely.
Image OpaqueGradient()
{
    Image image { 24, 16, {} };
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 24; ++x)
            image.pixels.push_back(0xFF000000 | (100 + 2 * x) << 16 | (60 + 3 * y) << 8 | 200);
    return image;
}

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

/// The picture encoded by the codec layer into a file of the test's own folder.
std::string PictureFile(const std::string& name, const Image& image, ImageFormat format = ImageFormat::Png)
{
    const std::string path = kOutput + name;
    WriteFile(path, raster::EncodeImage(image, format, { 95 }).value());
    return path;
}

/// A bitmap holding the picture.
struct PictureBitmap : TwzBitmap {
    explicit PictureBitmap(const Image& image)
        : TwzBitmap(image.width, image.height)
    {
        std::copy(image.pixels.begin(), image.pixels.end(), Pixels().begin());
    }
};

uint32_t At(TwzBitmap& bitmap, int32_t x, int32_t y)
{
    const uint32_t* row = bitmap.GetScanline(y);
    return row && x >= 0 && x < bitmap.GetWidth() ? row[x] : 0xDEADBEEF;
}

/// Size and pixels, to show that a failed operation changed nothing.
struct Snapshot {
    int32_t width;
    int32_t height;
    std::vector<uint32_t> pixels;

    explicit Snapshot(const TwzBitmap& bitmap)
        : width(bitmap.GetWidth())
        , height(bitmap.GetHeight())
        , pixels(bitmap.Pixels().begin(), bitmap.Pixels().end())
    { }
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

/// A bitmap whose every pixel is a colour no picture here has.
struct MarkedBitmap : TwzBitmap {
    explicit MarkedBitmap(int32_t width = 7, int32_t height = 5)
        : TwzBitmap(width, height)
    {
        Clear(0xFF123456);
    }
};

/// The first value of the first quantisation table: the encoder's quality shows in it.
std::optional<int> JpegDcQuantiser(std::span<const uint8_t> jpeg)
{
    size_t at = 2;
    while (at + 5 < jpeg.size() && jpeg[at] == 0xFF) {
        const size_t length = size_t(jpeg[at + 2]) << 8 | jpeg[at + 3];
        if (jpeg[at + 1] == 0xDB)
            return jpeg[at + 5];
        at += 2 + length;
    }
    return std::nullopt;
}

std::vector<uint8_t> BytesOf(rtl::TMemoryStream& stream)
{
    return { stream.Bytes().begin(), stream.Bytes().end() };
}

std::string FindPythonWithPil()
{
    for (const char* candidate : { "/usr/bin/python3", "python3" }) {
        const std::string probe = std::string(candidate) + " -c \"import PIL.Image\" > /dev/null 2>&1";
        if (std::system(probe.c_str()) == 0)
            return candidate;
    }
    return {};
}

} // namespace

// ---- class operations ---------------------------------------------------------------------------

TEST(TwzFilterGdiPlus, ClassReferenceReachesTheClassOperations)
{
    EXPECT_EQ(kTwzFilterGdiPlusClass.GetFileTypes(), "*.bmp;*.jpg;*.jpeg;*.png;*.tif;*.tiff;*.gif;*.ico");
    EXPECT_EQ(&kTwzFilterGdiPlusClass.classInfo(), &TwzFilterGdiPlus::StaticClass());
    const std::unique_ptr<TwzFilter> filter = kTwzFilterGdiPlusClass.Create();
    ASSERT_TRUE(filter);
    EXPECT_TRUE(filter->InheritsFrom(TwzFilter::StaticClass()));
    const std::string path = PictureFile("class-size.png", Quadrants(30, 20));
    EXPECT_EQ(kTwzFilterGdiPlusClass.GetImageSize(path), MakePoint(30, 20));
}

TEST(TwzFilterGdiPlus, ImageSizeOfEveryFormatAndOfFilesWithoutAPicture)
{
    WriteFile(kOutput + "not-a-picture.png", { 'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd' });
    WriteFile(kOutput + "empty.png", {});
    struct Case {
        std::string path;
        TwzPoint size;
    } cases[] = {
        { kCodecData + "png_plain.png", { 13, 11 } },
        { kCodecData + "jpeg_quadrants.jpg", { 64, 48 } },
        { kCodecData + "gif_offset.gif", { 10, 8 } }, // the screen, not the frame
        { kCodecData + "tiff_rgb_lzw.tif", { 5, 3 } },
        { kCodecData + "bmp_rle4.bmp", { 8, 4 } },
        { kCodecData + "ico_pil.ico", { 32, 32 } },
        { kCodecData + "malformed/png_wrong_magic.png", { 0, 0 } },
        { kCodecData + "malformed/bmp_huge.bmp", { 0, 0 } },
        { kOutput + "not-a-picture.png", { 0, 0 } },
        { kOutput + "empty.png", { 0, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(TwzFilterGdiPlus::GetImageSize(c.path), c.size);
    }
}

// The size of a large picture is read from its headers, not from the whole file; headers that
// lie beyond the first megabyte are still found, and an icon is sized by every picture it lists,
// also one far into the file. A TIFF picture whose directory ends its file, as libtiff writes one,
// is read where its directory lies, however large the file: only a picture libtiff reads is sized.
TEST(TwzFilterGdiPlus, ImageSizeReadsTheHeadersNotTheWholeFile)
{
    namespace ts = testsupport;
    // Pictures of width x height pixels of `samples` bytes, a row a strip, their directories
    // after their strips.
    const auto libtiffWay
        = [](uint32_t width, uint32_t height, uint16_t samples, ts::TiffLayout layout = {}) {
              const uint64_t stripsAt = layout.bigTiff ? 16 : 8;
              layout.directoryAt = stripsAt + uint64_t(width) * height * samples;
              return ts::TiffPartsOf(
                  ts::StripedTiffEntries(width, height, samples, 1, stripsAt, layout.bigTiff), {}, layout);
          };
    ts::TiffParts unknownPhotometric = libtiffWay(8192, 8192, 3);
    {
        std::vector<ts::TiffEntry> entries = ts::StripedTiffEntries(8192, 8192, 3, 1, 8);
        entries[4].value = ts::LeBytes(99, 2); // a photometric interpretation libtiff does not know
        unknownPhotometric = ts::TiffPartsOf(entries, {}, { .directoryAt = unknownPhotometric.directoryAt });
    }
    const struct {
        const char* name;
        ts::TiffParts parts;
        TwzPoint size;
    } directoriesLast[] = {
        { "rgb-192mb.tif", libtiffWay(8192, 8192, 3), { 8192, 8192 } },
        { "bigtiff-rgb-192mb.tif", libtiffWay(8192, 8192, 3, { .bigEndian = true, .bigTiff = true }),
            { 8192, 8192 } },
        { "rgb-243mb.tif", libtiffWay(9000, 9000, 3), { 0, 0 } }, // more pixels than the codec takes
        { "no-photometric-libtiff-knows.tif", unknownPhotometric, { 0, 0 } },
    };
    for (const auto& c : directoriesLast) {
        SCOPED_TRACE(c.name);
        const std::string file = kOutput + c.name;
        ts::WriteSparseFile(
            file, c.parts.Size(), { { 0, c.parts.head }, { c.parts.directoryAt, c.parts.directory } });
        const uint64_t before = testsupport::BytesReadSoFar();
        EXPECT_EQ(TwzFilterGdiPlus::GetImageSize(file), c.size);
        EXPECT_LT(testsupport::BytesReadSoFar() - before, uint64_t(4) << 20);
        std::filesystem::remove(file);
    }
    const std::vector<uint8_t> small = raster::EncodeImage(Quadrants(16, 16), ImageFormat::Png).value();
    const std::vector<uint8_t> large = raster::EncodeImage(Quadrants(64, 64), ImageFormat::Png).value();
    // A TIFF picture whose directory lies after its 8 MB strip.
    std::vector<uint8_t> directoryLast = ts::TiffDeclaring(4000, 2000);
    const std::vector<uint8_t> directory(directoryLast.begin() + 8, directoryLast.end());
    directoryLast.resize(size_t(8) << 20);
    ts::PutBe32(directoryLast, 4, 0x00008000u); // little-endian 8 MB: the offset's bytes reversed
    directoryLast.insert(directoryLast.end(), directory.begin(), directory.end());
    const struct {
        const char* name;
        std::vector<uint8_t> start;
        std::uintmax_t fileBytes; // the rest reads as zeros: a sparse file, no disk used
        TwzPoint size;
        uint64_t mostRead;
    } cases[] = {
        { "large.png", raster::EncodeImage(Quadrants(30, 20), ImageFormat::Png).value(), 200 << 20,
            { 30, 20 }, 4 << 20 },
        { "large.bmp", ts::BmpDeclaring(6000, 4000), 72 << 20, { 6000, 4000 }, 4 << 20 },
        { "large.gif", ts::GifDeclaring(8000, 8000), 64 << 20, { 8000, 8000 }, 4 << 20 },
        { "large.tif", ts::TiffDeclaring(8000, 8000), 64 << 20, { 8000, 8000 }, 4 << 20 },
        { "late-header.jpg",
            ts::JpegWithLeadingSegments(ReadFile(kCodecData + "jpeg_quadrants.jpg"), 3 << 19), 0, { 64, 48 },
            4 << 20 },
        { "late-largest.ico", ts::IconOf({ small, large }, { 0, 3 << 19 }), 0, { 64, 64 }, 4 << 20 },
        { "late-largest-long.ico", ts::IconOf({ small, large }, { 0, 3 << 19 }), 200 << 20, { 64, 64 },
            4 << 20 },
        { "directory-last.tif", directoryLast, 0, { 4000, 2000 }, 4 << 20 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = kOutput + c.name;
        WriteFile(file, c.start);
        if (c.fileBytes > 0)
            std::filesystem::resize_file(file, c.fileBytes);
        const uint64_t before = testsupport::BytesReadSoFar();
        EXPECT_EQ(TwzFilterGdiPlus::GetImageSize(file), c.size);
        EXPECT_LT(testsupport::BytesReadSoFar() - before, c.mostRead);
        std::filesystem::remove(file);
    }
}

// A picture file whose headers declare more pixels than the codec takes, or no picture, or lie
// past its end, is not read past its start to be loaded: a 243 MB bitmap of 9000 x 9000 fails as
// a 1 KB one would, and so does a TIFF picture of as many pixels whose directory ends the file.
TEST(TwzFilterGdiPlus, LoadingAFileItsStartRefusesReadsNoMore)
{
    namespace ts = testsupport;
    // An RGB picture of 9000 x 9000 as libtiff writes it: a row a strip, its directory last.
    const ts::TiffParts directoryLast = ts::TiffPartsOf(
        ts::StripedTiffEntries(9000, 9000, 3, 1, 8), {}, { .directoryAt = 8 + uint64_t(9000) * 9000 * 3 });
    const struct {
        const char* name;
        std::vector<std::pair<uint64_t, std::vector<uint8_t>>> pieces;
    } cases[] = {
        { "scan.bmp", { { 0, ts::BmpDeclaring(9000, 9000) } } },
        { "scan.tif", { { 0, ts::TiffDeclaring(9000, 9000) } } },
        { "scan-directory-last.tif",
            { { 0, directoryLast.head }, { directoryLast.directoryAt, directoryLast.directory } } },
        { "not-a-picture.png", { { 0, std::vector<uint8_t>(64, 'x') } } },
        { "directory-past-the-end.tif", { { 0, std::vector<uint8_t> { 'I', 'I', 42, 0, 0, 0, 0, 0xF0 } } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = kOutput + c.name;
        ts::WriteSparseFile(file, std::uintmax_t(243) << 20, c.pieces); // sparse: no disk used
        TwzFilterGdiPlus filter;
        MarkedBitmap bitmap;
        const Snapshot before(bitmap);
        const uint64_t read = testsupport::BytesReadSoFar();
        EXPECT_FALSE(filter.LoadFromFile(file, 0, bitmap));
        EXPECT_FALSE(filter.LoadThumbnailFromFile(file, 64, 64, true, bitmap));
        EXPECT_LT(testsupport::BytesReadSoFar() - read, uint64_t(4) << 20);
        EXPECT_TRUE(Snapshot(bitmap) == before);
        std::filesystem::remove(file);
    }
}

// A file sized by a value far from its first bytes is sized, and refused, reading little of it,
// wherever its other values lie: a TIFF picture of 1 GB whose width is kept elsewhere and whose
// other values run over 900 MB (before: 922 MB read) or are 3,800 values of 256 KB, a TIFF
// picture of 4 x 4 whose lists of strips hold 200 million values (before: 800 MB), an icon whose
// picture lies at 900 MB (before: 900 MB).
TEST(TwzFilterGdiPlus, AFileSizedByAValueFarInItIsSizedReadingLittle)
{
    namespace ts = testsupport;
    using Pieces = std::vector<std::pair<uint64_t, std::vector<uint8_t>>>;
    constexpr uint64_t kGigabyte = uint64_t(1) << 30;
    static constexpr uint64_t kFarAt = uint64_t(900) << 20;
    const auto piecesOf = [](const ts::TiffParts& parts) {
        return Pieces { { 0, parts.head }, { parts.directoryAt, parts.directory } };
    };
    const std::vector<ts::TiffEntry> oneLongValue { { 60000, ts::kTiffUndefined, uint64_t(900) << 20, {},
        uint64_t(16) << 20 } };
    std::vector<ts::TiffEntry> manyValues;
    for (uint16_t i = 0; i < 3800; ++i)
        manyValues.push_back({ uint16_t(60000 + i), ts::kTiffUndefined, 256 << 10, {},
            (uint64_t(16) << 20) + uint64_t(i) * (256 << 10) });
    const ts::TiffParts longLists = ts::TiffOfLongLists(200000000, 800000040);
    // Icons of a picture the directory places at 900 MB, after a small one or alone.
    const std::vector<uint8_t> small = raster::EncodeImage(Quadrants(16, 16), ImageFormat::Png).value();
    const std::vector<uint8_t> large = raster::EncodeImage(Quadrants(64, 64), ImageFormat::Png).value();
    const auto farIcon = [](const std::vector<std::vector<uint8_t>>& pictures) {
        std::vector<uint8_t> start = ts::IconOf(pictures);
        ts::PutLe32(start, 6 + 16 * (pictures.size() - 1) + 12, uint32_t(kFarAt));
        start.resize(start.size() - pictures.back().size());
        return Pieces { { 0, start }, { kFarAt, pictures.back() } };
    };
    const struct {
        const char* name;
        Pieces pieces;
        uint64_t fileBytes;
        TwzPoint size;
    } cases[] = {
        { "width-far-900-mb-of-values.tif",
            piecesOf(ts::TiffSizedByAFarValue(1000000, oneLongValue, kGigabyte)), kGigabyte, { 0, 0 } },
        { "width-far-3800-values.tif", piecesOf(ts::TiffSizedByAFarValue(1000000, manyValues, kGigabyte)),
            kGigabyte, { 0, 0 } },
        { "lists-of-200-million.tif", piecesOf(longLists), longLists.Size(), { 4, 4 } },
        { "far-huge.ico", farIcon({ ts::PngDeclaring(100000, 100000) }), kGigabyte, { 0, 0 } },
        { "far-large.ico", farIcon({ small, large }), kGigabyte, { 64, 64 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = kOutput + c.name;
        ts::WriteSparseFile(file, c.fileBytes, c.pieces);
        uint64_t before = testsupport::BytesReadSoFar();
        EXPECT_EQ(TwzFilterGdiPlus::GetImageSize(file), c.size);
        EXPECT_LT(testsupport::BytesReadSoFar() - before, uint64_t(4) << 20);
        if (c.size.X == 0) {
            // Refused from its start, not read on.
            TwzFilterGdiPlus filter;
            MarkedBitmap bitmap;
            before = testsupport::BytesReadSoFar();
            EXPECT_FALSE(filter.LoadFromFile(file, 0, bitmap));
            EXPECT_LT(testsupport::BytesReadSoFar() - before, uint64_t(4) << 20);
        }
        std::filesystem::remove(file);
    }
}

// ---- the start of a picture file ----------------------------------------------------------------

namespace {

/// Bytes in memory read as a file, counting how much of them was read; its size may be claimed
/// larger than the bytes it holds.
class CountingStream final : public rtl::TStream {
public:
    explicit CountingStream(const std::vector<uint8_t>& bytes, int64_t claimedSize = -1)
        : m_bytes(bytes)
        , m_size(claimedSize >= 0 ? claimedSize : int64_t(bytes.size()))
    { }
    size_t Read(void* buffer, size_t count) override
    {
        const size_t n
            = m_position < int64_t(m_bytes.size()) ? std::min(count, m_bytes.size() - size_t(m_position)) : 0;
        std::memcpy(buffer, m_bytes.data() + m_position, n);
        m_position += int64_t(n);
        read += n;
        return n;
    }
    size_t Write(const void*, size_t) override { return 0; }
    int64_t Seek(int64_t offset, rtl::TSeekOrigin origin) override
    {
        m_position = SeekTarget(offset, origin, m_position, m_size);
        return m_position;
    }
    int64_t GetSize() override { return m_size; }

    uint64_t read = 0;

private:
    const std::vector<uint8_t>& m_bytes;
    int64_t m_size;
    int64_t m_position = 0;
};

} // namespace

/// A file of `size` bytes read as a stream: `pieces` at their offsets and zeros elsewhere,
/// counting how much of it was read.
class SparseStream final : public rtl::TStream {
public:
    SparseStream(uint64_t size, std::vector<std::pair<uint64_t, std::vector<uint8_t>>> pieces)
        : m_size(int64_t(size))
        , m_pieces(std::move(pieces))
    { }
    size_t Read(void* buffer, size_t count) override
    {
        const uint64_t at = uint64_t(m_position);
        const size_t n = at < uint64_t(m_size) ? size_t(std::min<uint64_t>(count, uint64_t(m_size) - at)) : 0;
        auto* out = static_cast<uint8_t*>(buffer);
        std::memset(out, 0, n);
        for (const auto& [offset, bytes] : m_pieces) {
            const uint64_t from = std::max(at, offset);
            const uint64_t to = std::min(at + n, offset + bytes.size());
            if (from < to)
                std::memcpy(out + (from - at), bytes.data() + (from - offset), size_t(to - from));
        }
        m_position += int64_t(n);
        read += n;
        return n;
    }
    size_t Write(const void*, size_t) override { return 0; }
    int64_t Seek(int64_t offset, rtl::TSeekOrigin origin) override
    {
        m_position = SeekTarget(offset, origin, m_position, m_size);
        return m_position;
    }
    int64_t GetSize() override { return m_size; }

    uint64_t read = 0;

private:
    int64_t m_size;
    std::vector<std::pair<uint64_t, std::vector<uint8_t>>> m_pieces;
    int64_t m_position = 0;
};

// A TIFF picture whose directory ends its file, as libtiff writes one, is read where the directory
// lies, whatever the file's size: its first piece, then its directory and the values it keeps
// beside it, a few tens of kilobytes each, as pieces of their own; too many pixels are refused
// once the directory is read, and no more memory is taken than what was read. The rest is read on
// from the first piece: the file is read once, and a directory's few kilobytes twice.
TEST(TwzFilterGdiPlus, AStartReadsATiffWhereItsDirectoryLies)
{
    namespace ts = testsupport;
    const auto libtiffWay
        = [](uint32_t width, uint32_t height, uint16_t samples, ts::TiffLayout layout = {}) {
              const uint64_t stripsAt = layout.bigTiff ? 16 : 8;
              layout.directoryAt = stripsAt + uint64_t(width) * height * samples;
              return ts::TiffPartsOf(
                  ts::StripedTiffEntries(width, height, samples, 1, stripsAt, layout.bigTiff), {}, layout);
          };
    const struct {
        const char* what;
        ts::TiffParts parts;
        int32_t side;
        bool tooLarge;
    } cases[] = {
        { "RGB of 9000 x 9000 (243 MB)", libtiffWay(9000, 9000, 3), 9000, true },
        { "BigTIFF, big-endian, RGB of 9000 x 9000",
            libtiffWay(9000, 9000, 3, { .bigEndian = true, .bigTiff = true }), 9000, true },
        { "RGB of 8192 x 8192 (192 MB)", libtiffWay(8192, 8192, 3), 8192, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SparseStream stream(
            c.parts.Size(), { { 0, c.parts.head }, { c.parts.directoryAt, c.parts.directory } });
        int questions = 0;
        const TwzPictureStart start = ReadPictureStart(stream, [&questions] {
            ++questions;
            return false;
        });
        ASSERT_TRUE(start.declared.size.has_value());
        EXPECT_EQ(start.declared.size->width, c.side);
        EXPECT_EQ(start.declared.size->height, c.side);
        EXPECT_EQ(start.Refused(), c.tooLarge);
        EXPECT_FALSE(start.HeadersPastTheEnd());
        EXPECT_LT(stream.read, kPictureStartPieceBytes + (uint64_t(128) << 10));
        uint64_t held = start.bytes.capacity();
        for (const raster::FilePiece& piece : start.pieces)
            held += piece.bytes.capacity();
        EXPECT_LT(held, kPictureStartPieceBytes + (uint64_t(128) << 10)) << "memory for what was read";
        EXPECT_LE(questions, 8);
        if (!c.tooLarge) {
            const std::optional<raster::ImageSize> size = raster::ReadImageSize(start.Known());
            ASSERT_TRUE(size.has_value());
            EXPECT_EQ(size->width, c.side);
        }
    }
    // A picture small enough to read whole: the rest follows the first piece.
    const ts::TiffParts small = libtiffWay(1000, 1000, 3);
    const std::vector<uint8_t> whole = small.Whole();
    SparseStream stream(whole.size(), { { 0, whole } });
    TwzPictureStart start = ReadPictureStart(stream);
    EXPECT_FALSE(start.Refused());
    EXPECT_FALSE(start.pieces.empty());
    ASSERT_EQ(ReadPictureRest(stream, start), TwzPictureRest::Read);
    EXPECT_TRUE(start.bytes == whole);
    EXPECT_TRUE(start.pieces.empty());
    EXPECT_LT(stream.read, whole.size() + (uint64_t(64) << 10));
    TwzFilterGdiPlus filter;
    TwzBitmap bitmap(1, 1);
    rtl::TConstMemoryStream bytes(start.bytes);
    ASSERT_TRUE(filter.LoadFromStream(bytes, bitmap));
    EXPECT_EQ(bitmap.GetWidth(), 1000);
}

// A picture of 20000 x 20000 in every format is refused from its start as a person's file is
// read: its first megabyte, and on only as far as its headers go on (over a JPEG picture's
// application data or a GIF picture's comment), never the rest.
TEST(TwzFilterGdiPlus, AStartRefusesASizeBeyondTheLimitReadingLittle)
{
    namespace ts = testsupport;
    constexpr size_t kFileBytes = size_t(16) << 20;
    const struct {
        const char* format;
        std::vector<uint8_t> header;
        uint64_t mostRead;
    } cases[] = {
        { "PNG", ts::PngDeclaring(20000, 20000), 1 << 20 },
        { "JPEG", ts::JpegDeclaring(20000, 20000), 1 << 20 },
        { "JPEG after 1.5 MB of application data",
            ts::JpegWithLeadingSegments(ts::JpegDeclaring(20000, 20000), size_t(3) << 19), 3 << 20 },
        { "BMP", ts::BmpDeclaring(20000, 20000), 1 << 20 },
        { "GIF", ts::GifDeclaring(20000, 20000), 1 << 20 },
        { "GIF after 2 MB of comment", ts::GifDeclaring(20000, 20000, size_t(2) << 20), 4 << 20 },
        { "TIFF", ts::TiffDeclaring(20000, 20000), 1 << 20 },
        { "ICO of a PNG picture", ts::IconOf({ ts::PngDeclaring(20000, 20000) }), 1 << 20 },
        { "ICO of a bitmap", ts::IconOf({ ts::DibInfoHeader(20000, 40000) }), 1 << 20 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        std::vector<uint8_t> file = c.header;
        file.resize(kFileBytes);
        CountingStream stream(file);
        const TwzPictureStart start = ReadPictureStart(stream);
        EXPECT_TRUE(start.Refused());
        ASSERT_TRUE(start.declared.size.has_value());
        EXPECT_EQ(start.declared.size->width, 20000);
        EXPECT_EQ(start.declared.size->height, 20000);
        EXPECT_EQ(stream.read, start.bytes.size());
        EXPECT_LE(stream.read, c.mostRead);
    }
}

// Headers that go on are read on at least twice as far each time: the headers read so far are
// walked a few times only, however long they are, where reading on a piece at a time would walk
// them once a piece. Every piece read or moved and every walk is a question; the read pauses
// (questions with nothing read between them: a walk, and the move of what was read into memory
// for more) only a few times.
TEST(TwzFilterGdiPlus, AStartReadsOnAtLeastTwiceAsFarEachTime)
{
    const std::vector<uint8_t> jpeg
        = testsupport::JpegWithLeadingSegments(ReadFile(kCodecData + "jpeg_quadrants.jpg"), size_t(40) << 20);
    CountingStream stream(jpeg);
    int pauses = 0;
    bool pausing = false;
    uint64_t readBefore = 0;
    TwzPictureStart start = ReadPictureStart(stream, [&] {
        const bool read = stream.read != readBefore;
        readBefore = stream.read;
        if (!read && !pausing)
            ++pauses;
        pausing = !read;
        return false;
    });
    EXPECT_FALSE(start.Refused());
    ASSERT_TRUE(start.declared.size.has_value());
    EXPECT_EQ(start.declared.size->width, 64);
    EXPECT_EQ(start.declared.size->height, 48);
    const auto pieces = int((start.bytes.size() + kPictureStartPieceBytes - 1) / kPictureStartPieceBytes);
    EXPECT_LE(pauses, 8) << "pauses to walk the headers, in " << pieces << " pieces";
    EXPECT_LE(start.bytes.size(), std::min<uint64_t>(jpeg.size(), 2 * start.declared.headerBytes));
    // The rest follows, and the whole file is there, read once.
    ASSERT_EQ(ReadPictureRest(stream, start), TwzPictureRest::Read);
    EXPECT_TRUE(start.bytes == jpeg);
    EXPECT_EQ(stream.read, jpeg.size());
}

// A start that refuses its file reads no further: a file larger than any picture file is not
// read at all, and headers that reach past the file's end refuse it at once, also where they
// declare a size the codec takes (a PNG picture of 100 x 100 whose second chunk claims 2 GB).
TEST(TwzFilterGdiPlus, AStartThatRefusesItsFileReadsNoFurther)
{
    namespace ts = testsupport;
    std::vector<uint8_t> png = raster::EncodeImage(Quadrants(100, 100), ImageFormat::Png).value();
    std::vector<uint8_t> longChunk(png.begin(), png.begin() + 33);
    ts::AppendBe32(longChunk, 0x7FFFFFF0u);
    longChunk.insert(longChunk.end(), { 't', 'E', 'X', 't' });
    longChunk.insert(longChunk.end(), png.begin() + 33, png.end());
    longChunk.resize(size_t(8) << 20);
    const std::vector<uint8_t> small = raster::EncodeImage(Quadrants(30, 20), ImageFormat::Png).value();
    const struct {
        const char* what;
        const std::vector<uint8_t>& bytes;
        int64_t claimedSize;
        uint64_t mostRead;
        bool tooLarge;
        bool pastTheEnd;
    } cases[] = {
        { "a file of 2 GB", small, int64_t(2) << 30, 0, true, false },
        { "a file of one byte more than a picture file may have", small, int64_t(kMaxPictureFileBytes) + 1, 0,
            true, false },
        { "a PNG picture whose second chunk claims 2 GB", longChunk, -1, 1 << 20, false, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CountingStream stream(c.bytes, c.claimedSize);
        TwzPictureStart start = ReadPictureStart(stream);
        EXPECT_TRUE(start.Refused());
        EXPECT_EQ(start.FileTooLarge(), c.tooLarge);
        EXPECT_EQ(start.HeadersPastTheEnd(), c.pastTheEnd);
        EXPECT_LE(stream.read, c.mostRead);
        EXPECT_EQ(ReadPictureRest(stream, start), TwzPictureRest::Refused);
        EXPECT_LE(stream.read, c.mostRead);
    }
}

// Reading a start, on where its headers go on, and then the rest touches little fresh memory
// between two questions: what was read moves into more memory a piece at a time, and the memory
// of the whole file is taken only once the start grows past a quarter of the file, or for the
// rest, also for a JPEG picture whose frame header lies after 16 MB of application data in a file
// of 64 MB; a TIFF picture whose directory lies at the end of 64 MB is read there, its start a
// piece.
TEST(TwzFilterGdiPlus, AStartReadOnTouchesLittleMemoryBetweenQuestions)
{
    using testsupport::FaultsBetweenQuestions;
    std::vector<uint8_t> tiff = testsupport::TiffDeclaring(100, 100);
    const std::vector<uint8_t> directory(tiff.begin() + 8, tiff.end());
    tiff.resize(size_t(64) << 20);
    tiff[4] = 0;
    tiff[5] = 0;
    tiff[6] = 0;
    tiff[7] = 4; // the directory at 64 MB
    tiff.insert(tiff.end(), directory.begin(), directory.end());
    std::vector<uint8_t> jpeg
        = testsupport::JpegWithLeadingSegments(ReadFile(kCodecData + "jpeg_quadrants.jpg"), size_t(16) << 20);
    jpeg.resize(size_t(64) << 20); // bytes after the picture's end, which its library never reads
    const struct {
        const char* what;
        const std::vector<uint8_t>& bytes;
        int32_t width;
        uint64_t startAtMost; // of the file's first bytes
        uint64_t memoryAtMost; // of the memory they take
    } cases[] = {
        { "TIFF, its directory at 64 MB", tiff, 100, kPictureStartPieceBytes, kPictureStartPieceBytes },
        { "JPEG after 16 MB of application data, in 64 MB", jpeg, 64, uint64_t(32) << 20, jpeg.size() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CountingStream stream(c.bytes);
        const auto question = [] {
            FaultsBetweenQuestions::Question();
            return false;
        };
        FaultsBetweenQuestions::Start();
        TwzPictureStart start = ReadPictureStart(stream, question);
        ASSERT_TRUE(start.declared.size.has_value());
        EXPECT_EQ(start.declared.size->width, c.width);
        EXPECT_FALSE(start.Refused());
        EXPECT_LE(start.bytes.size(), c.startAtMost);
        EXPECT_LE(start.bytes.capacity(), c.memoryAtMost)
            << "memory for what was read, or once for the whole file";
        EXPECT_EQ(ReadPictureRest(stream, start, question), TwzPictureRest::Read);
        question(); // and from the last question to the end
        EXPECT_LT(FaultsBetweenQuestions::Most(), 4096) << "pages"; // 16 MB
        EXPECT_TRUE(start.bytes == c.bytes);
        EXPECT_TRUE(start.pieces.empty());
    }
}

// Memory for a file is taken once, whatever its headers' reach: a start read on near to the end
// of its file (a TIFF picture whose directory ends the file and one of whose values runs from
// its start to near its end, in classic and in big-endian BigTIFF form; a JPEG picture whose frame
// header follows application data over 40% of the file) takes the whole file's memory as soon as
// it grows past a quarter of it, and the rest reads on into it. Before, the start grew to near the
// file's size and the rest moved it into a second block of the file's size: memory for the file
// twice. Counted as the memory the allocations hold, which no machine's pages change.
TEST(TwzFilterGdiPlus, MemoryForAFileIsTakenOnceWhateverItsHeadersReach)
{
    namespace ts = testsupport;
    if (!ts::PeakAllocation::Counting())
        GTEST_SKIP() << "allocations are counted in sanitizer builds only";
    constexpr uint64_t kFileBytes = uint64_t(24) << 20;
    const auto valueToTheEnd = [](ts::TiffLayout layout) {
        std::vector<ts::TiffEntry> entries = ts::GreyTiffEntries(100, 100);
        entries.push_back({ 60000, ts::kTiffUndefined, kFileBytes - (128 << 10), {}, 64 });
        layout.directoryAt = kFileBytes - (4 << 10);
        std::vector<uint8_t> whole = ts::TiffPartsOf(entries, {}, layout).Whole();
        whole.resize(size_t(kFileBytes));
        return whole;
    };
    std::vector<uint8_t> jpeg
        = ts::JpegWithLeadingSegments(ReadFile(kCodecData + "jpeg_quadrants.jpg"), size_t(10) << 20);
    jpeg.resize(size_t(kFileBytes));
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t width;
    } cases[] = {
        { "TIFF", valueToTheEnd({}), 100 },
        { "BigTIFF, big-endian", valueToTheEnd({ .bigEndian = true, .bigTiff = true }), 100 },
        { "JPEG", jpeg, 64 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CountingStream stream(c.bytes);
        ts::PeakAllocation::Start();
        TwzPictureStart start = ReadPictureStart(stream);
        ASSERT_TRUE(start.declared.size.has_value());
        EXPECT_EQ(start.declared.size->width, c.width);
        ASSERT_EQ(ReadPictureRest(stream, start), TwzPictureRest::Read);
        EXPECT_LT(ts::PeakAllocation::Peak(), int64_t(kFileBytes * 13 / 10));
        EXPECT_TRUE(start.bytes == c.bytes);
        EXPECT_LE(stream.read, kFileBytes + (64 << 10)) << "read once, a TIFF picture's directory twice";
    }
}

// The rest of a file must agree with the start read from it: a TIFF picture of 1500 x 1000 whose
// directory ends the file, replaced after its start was read by one of 1000 x 1500 of the same
// length, is refused as changed, where before it was taken at the new size. A file cut short
// fails as before, one grown reads the length it had, and one left alone reads.
TEST(TwzFilterGdiPlus, ARestThatDisagreesWithItsStartIsRefusedAsChanged)
{
    namespace ts = testsupport;
    // A grey picture of width x height in one strip, its directory after it.
    const auto directoryLast = [](uint32_t width, uint32_t height) {
        return ts::TiffPartsOf(ts::GreyTiffEntries(width, height),
            std::vector<uint8_t>(size_t(width) * height, 0x80),
            { .directoryAt = 8 + uint64_t(width) * height })
            .Whole();
    };
    const std::vector<uint8_t> wide = directoryLast(1500, 1000);
    const std::vector<uint8_t> high = directoryLast(1000, 1500);
    ASSERT_EQ(wide.size(), high.size());
    std::vector<uint8_t> grown = wide;
    grown.resize(grown.size() + 4096);
    const std::vector<uint8_t> cut(wide.begin(), wide.end() - 1000);
    const struct {
        const char* what;
        const std::vector<uint8_t>* replacement; // none: left alone
        TwzPictureRest rest;
    } cases[] = {
        { "left alone", nullptr, TwzPictureRest::Read },
        { "replaced by a picture of another size", &high, TwzPictureRest::Changed },
        { "cut short", &cut, TwzPictureRest::CutShort },
        { "grown", &grown, TwzPictureRest::Read },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = kOutput + "replaced.tif";
        WriteFile(path, wide);
        rtl::TFileStream file(path, rtl::fmOpenRead | rtl::fmShareDenyNone);
        TwzPictureStart start = ReadPictureStart(file);
        ASSERT_FALSE(start.Refused());
        ASSERT_FALSE(start.pieces.empty()) << "the directory read where it lies";
        ASSERT_EQ(start.declared.size->width, 1500);
        if (c.replacement)
            WriteFile(path, *c.replacement);
        EXPECT_EQ(ReadPictureRest(file, start), c.rest);
        if (c.rest == TwzPictureRest::Read) {
            EXPECT_TRUE(start.bytes == wide);
        }
    }
}

TEST(TwzFilterGdiPlus, FilesThatCannotBeOpenedRaise)
{
    const std::string missing = kOutput + "no-such-picture.png";
    TwzFilterGdiPlus filter;
    MarkedBitmap bitmap;
    const Snapshot before(bitmap);
    EXPECT_THROW((void)TwzFilterGdiPlus::GetImageSize(missing), rtl::FileOpenError);
    EXPECT_THROW(filter.LoadFromFile(missing, 0, bitmap), rtl::FileOpenError);
    EXPECT_THROW(filter.LoadThumbnailFromFile(missing, 10, 10, true, bitmap), rtl::FileOpenError);
    EXPECT_EQ(Snapshot(bitmap), before);
}

// ---- loading --------------------------------------------------------------------------------

TEST(TwzFilterGdiPlus, WholeQuarterTurnsAreLossless)
{
    const Image picture = Quadrants(300, 200);
    const std::string path = PictureFile("turns.png", picture);
    struct Case {
        float rotate;
        int32_t width, height;
        uint32_t topLeft, topRight, bottomLeft, bottomRight;
    } cases[] = {
        { 0, 300, 200, kRed, kGreen, kBlue, kWhite },
        { 90, 200, 300, kBlue, kRed, kWhite, kGreen }, // clockwise
        { 180, 300, 200, kWhite, kBlue, kGreen, kRed },
        { 270, 200, 300, kGreen, kWhite, kRed, kBlue },
        { 360, 300, 200, kRed, kGreen, kBlue, kWhite },
        { 450, 200, 300, kBlue, kRed, kWhite, kGreen },
        // Turning back is turning on by the rest of the circle.
        { -90, 200, 300, kGreen, kWhite, kRed, kBlue },
        { -180, 300, 200, kWhite, kBlue, kGreen, kRed },
        { -270, 200, 300, kBlue, kRed, kWhite, kGreen },
        { -360, 300, 200, kRed, kGreen, kBlue, kWhite },
        { -450, 200, 300, kGreen, kWhite, kRed, kBlue },
    };
    TwzFilterGdiPlus filter;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotate);
        MarkedBitmap bitmap;
        ASSERT_TRUE(filter.LoadFromFile(path, c.rotate, bitmap));
        ASSERT_EQ(bitmap.GetWidth(), c.width);
        ASSERT_EQ(bitmap.GetHeight(), c.height);
        const int32_t right = c.width - 1, bottom = c.height - 1;
        EXPECT_EQ(Hex(At(bitmap, 0, 0)), Hex(c.topLeft));
        EXPECT_EQ(Hex(At(bitmap, right, 0)), Hex(c.topRight));
        EXPECT_EQ(Hex(At(bitmap, 0, bottom)), Hex(c.bottomLeft));
        EXPECT_EQ(Hex(At(bitmap, right, bottom)), Hex(c.bottomRight));
        // Whole quarters: every pixel is one of the four colours.
        EXPECT_EQ(std::count_if(bitmap.Pixels().begin(), bitmap.Pixels().end(),
                      [](uint32_t p) { return p != kRed && p != kGreen && p != kBlue && p != kWhite; }),
            0);
        EXPECT_TRUE(bitmap.GetNeedUpdate());
    }
}

TEST(TwzFilterGdiPlus, OtherAnglesTurnThePictureInsideABitmapThatHoldsIt)
{
    const std::string path = PictureFile("angles.png", Quadrants(300, 200));
    // Each quarter's colour is looked for 70 pixels from the centre in the direction its
    // corner has turned to; the corners of the bitmap lie outside the turned picture.
    struct Case {
        float rotate;
        int32_t side; // Trunc((300 + 200) x cos 45)
        uint32_t up, right, down, left;
    } cases[] = {
        { 45, 353, kRed, kGreen, kWhite, kBlue },
        { -45, 353, kGreen, kWhite, kBlue, kRed },
        { 315, 353, kGreen, kWhite, kBlue, kRed },
    };
    TwzFilterGdiPlus filter;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotate);
        // A bitmap of the final size already: its old pixels must not show in the corners.
        MarkedBitmap bitmap(c.side, c.side);
        ASSERT_TRUE(filter.LoadFromFile(path, c.rotate, bitmap));
        ASSERT_EQ(bitmap.GetWidth(), c.side);
        ASSERT_EQ(bitmap.GetHeight(), c.side);
        const int32_t mid = c.side / 2, last = c.side - 1;
        for (auto [x, y] : { std::pair { 0, 0 }, { last, 0 }, { 0, last }, { last, last } })
            EXPECT_EQ(At(bitmap, x, y), 0u) << "corner " << x << ", " << y;
        EXPECT_LE(ChannelDistance(At(bitmap, mid, mid - 70), c.up), 2) << Hex(At(bitmap, mid, mid - 70));
        EXPECT_LE(ChannelDistance(At(bitmap, mid + 70, mid), c.right), 2) << Hex(At(bitmap, mid + 70, mid));
        EXPECT_LE(ChannelDistance(At(bitmap, mid, mid + 70), c.down), 2) << Hex(At(bitmap, mid, mid + 70));
        EXPECT_LE(ChannelDistance(At(bitmap, mid - 70, mid), c.left), 2) << Hex(At(bitmap, mid - 70, mid));
    }
}

TEST(TwzFilterGdiPlus, TranslucentPicturesReplaceThePixelsOfASameSizeBitmap)
{
    constexpr uint32_t kHalf[4] = { 0x80800000, 0x40004000, 0x00000000, 0xFF0000FF };
    const Image picture = Quadrants(40, 20, kHalf);
    const std::string path = PictureFile("translucent.png", picture);
    const std::vector<uint8_t> bytes = ReadFile(path);
    TwzFilterGdiPlus filter;
    struct Case {
        const char* what;
        int32_t width, height;
        std::function<bool(TwzBitmap&)> load;
        uint32_t topLeft, bottomLeft;
    } cases[] = {
        { "file", 40, 20, [&](TwzBitmap& b) { return filter.LoadFromFile(path, 0, b); }, kHalf[0], kHalf[2] },
        { "file turned", 20, 40, [&](TwzBitmap& b) { return filter.LoadFromFile(path, 90, b); }, kHalf[2],
            kHalf[3] },
        { "stream", 40, 20,
            [&](TwzBitmap& b) {
                rtl::TConstMemoryStream stream(bytes);
                return filter.LoadFromStream(stream, b);
            },
            kHalf[0], kHalf[2] },
        { "thumbnail", 20, 10,
            [&](TwzBitmap& b) { return filter.LoadThumbnailFromFile(path, 20, 20, false, b); }, kHalf[0],
            kHalf[2] },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MarkedBitmap bitmap(c.width, c.height);
        bitmap.SetNeedUpdate(false);
        ASSERT_TRUE(c.load(bitmap));
        ASSERT_EQ(bitmap.GetWidth(), c.width);
        ASSERT_EQ(bitmap.GetHeight(), c.height);
        // Scaling may round a channel by a step; nothing else may differ.
        EXPECT_LE(ChannelDistance(At(bitmap, 0, 0), c.topLeft), 1) << Hex(At(bitmap, 0, 0));
        EXPECT_LE(ChannelDistance(At(bitmap, 0, c.height - 1), c.bottomLeft), 1)
            << Hex(At(bitmap, 0, c.height - 1));
        EXPECT_TRUE(std::none_of(bitmap.Pixels().begin(), bitmap.Pixels().end(), [](uint32_t p) {
            return ChannelDistance(p, 0xFF123456) < 16;
        })) << "the old pixels show through";
        EXPECT_TRUE(bitmap.GetNeedUpdate()) << "a canvas caching the pixels must see the change";
    }
}

TEST(TwzFilterGdiPlus, StreamsAreReadFromTheirPosition)
{
    const Image picture = Quadrants(12, 8);
    const std::vector<uint8_t> png = raster::EncodeImage(picture, ImageFormat::Png).value();
    std::vector<uint8_t> withHeader { 'H', 'E', 'A', 'D', 'E', 'R', '!' };
    withHeader.insert(withHeader.end(), png.begin(), png.end());
    WriteFile(kOutput + "with-header.bin", withHeader);

    TwzFilterGdiPlus filter;
    rtl::TMemoryStream memory;
    memory.WriteBuffer(withHeader.data(), withHeader.size());
    rtl::TFileStream file(kOutput + "with-header.bin", rtl::fmOpenRead);
    rtl::TConstMemoryStream view(withHeader);
    rtl::TSubStream window(view, 0, int64_t(withHeader.size()));
    for (rtl::TStream* stream : std::initializer_list<rtl::TStream*> { &memory, &file, &view, &window }) {
        SCOPED_TRACE(stream == &memory ? "memory"
                : stream == &file      ? "file"
                : stream == &view      ? "view"
                                       : "window");
        stream->SetPosition(7);
        MarkedBitmap bitmap;
        ASSERT_TRUE(filter.LoadFromStream(*stream, bitmap));
        EXPECT_EQ(Snapshot(bitmap), Snapshot(PictureBitmap(picture)));
        // From the start, the header is no picture.
        stream->SetPosition(0);
        EXPECT_FALSE(filter.LoadFromStream(*stream, bitmap));
        EXPECT_EQ(Snapshot(bitmap), Snapshot(PictureBitmap(picture)));
    }
    // A memory stream positioned past its end holds nothing to read.
    memory.Seek(5, rtl::soFromEnd);
    MarkedBitmap bitmap;
    EXPECT_FALSE(filter.LoadFromStream(memory, bitmap));
    EXPECT_EQ(Snapshot(bitmap), Snapshot(MarkedBitmap()));
}

// ---- thumbnails ---------------------------------------------------------------------------------

TEST(TwzFilterGdiPlus, ThumbnailsFitWithoutEverGrowing)
{
    struct Case {
        int32_t width, height;
        float fitWidth, fitHeight;
        int32_t thumbWidth, thumbHeight;
    } cases[] = {
        { 200, 100, 50, 50, 50, 25 },
        { 100, 200, 50, 50, 25, 50 },
        { 200, 100, 400, 25, 50, 25 },
        { 20, 10, 50, 50, 20, 10 }, // never enlarged
        { 200, 100, 0, 0, 200, 100 }, // no room given: no limit either
        { 200, 100, std::numeric_limits<float>::infinity(), 50, 100, 50 },
    };
    TwzFilterGdiPlus filter;
    for (const Case& c : cases) {
        const std::string path = PictureFile("thumb.png", Quadrants(c.width, c.height));
        for (bool embedded : { false, true }) {
            SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height << " into " << c.fitWidth
                                              << " x " << c.fitHeight << (embedded ? ", embedded" : ""));
            MarkedBitmap bitmap;
            ASSERT_TRUE(filter.LoadThumbnailFromFile(path, c.fitWidth, c.fitHeight, embedded, bitmap));
            ASSERT_EQ(bitmap.GetWidth(), c.thumbWidth);
            ASSERT_EQ(bitmap.GetHeight(), c.thumbHeight);
            // The whole picture, scaled: each quarter keeps its colour at its centre.
            const int32_t qx = c.thumbWidth / 4, qy = c.thumbHeight / 4;
            EXPECT_LE(ChannelDistance(At(bitmap, qx, qy), kRed), 2);
            EXPECT_LE(ChannelDistance(At(bitmap, 3 * qx, qy), kGreen), 2);
            EXPECT_LE(ChannelDistance(At(bitmap, qx, 3 * qy), kBlue), 2);
            EXPECT_LE(ChannelDistance(At(bitmap, 3 * qx, 3 * qy), kWhite), 2);
        }
    }
}

TEST(TwzFilterGdiPlus, ThumbnailsTakeAStoredPreviewOnlyWhenAsked)
{
    // A 64 x 48 blue picture whose Exif block holds a 16 x 12 red preview.
    const std::string exif = kCodecData + "jpeg_exif_le.jpg";
    constexpr uint32_t kPicture = 0xFF0000FF, kPreview = 0xFFFF0000;
    struct Case {
        float fitWidth, fitHeight;
        bool useEmbedded;
        int32_t width, height;
        uint32_t colour;
    } cases[] = {
        { 16, 12, true, 16, 12, kPreview },
        { 8, 8, true, 8, 6, kPreview },
        { 16, 12, false, 16, 12, kPicture },
        // A preview smaller than asked for is not blown up: the picture is scaled instead.
        { 32, 24, true, 32, 24, kPicture },
    };
    TwzFilterGdiPlus filter;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.fitWidth << " x " << c.fitHeight << " " << c.useEmbedded);
        MarkedBitmap bitmap;
        ASSERT_TRUE(filter.LoadThumbnailFromFile(exif, c.fitWidth, c.fitHeight, c.useEmbedded, bitmap));
        ASSERT_EQ(bitmap.GetWidth(), c.width);
        ASSERT_EQ(bitmap.GetHeight(), c.height);
        EXPECT_TRUE(std::all_of(bitmap.Pixels().begin(), bitmap.Pixels().end(), [&](uint32_t p) {
            return ChannelDistance(p, c.colour) <= 12;
        })) << Hex(At(bitmap, c.width / 2, c.height / 2));
    }
}

// A picture read from a stream can be reduced as it is read, and its size known from its
// headers first: a design holds its pictures in memory streams and decodes them only within
// its budget.
TEST(TwzFilterGdiPlus, StreamThumbnailsFitWithoutGrowingAndSizesComeFromTheHeaders)
{
    struct Case {
        const char* name;
        ImageFormat format;
        int32_t width, height;
        float fit;
        int32_t thumbWidth, thumbHeight;
    } const cases[] = {
        { "png", ImageFormat::Png, 200, 100, 50, 50, 25 },
        { "jpeg at a reduced scale", ImageFormat::Jpeg, 800, 600, 100, 100, 75 },
        { "jpeg drawn down after", ImageFormat::Jpeg, 160, 320, 50, 25, 50 },
        { "never enlarged", ImageFormat::Png, 20, 10, 50, 20, 10 },
    };
    TwzFilterGdiPlus filter;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes
            = raster::EncodeImage(Quadrants(c.width, c.height), c.format, { 95 }).value();
        std::vector<uint8_t> withHeader { 'H', 'E', 'A', 'D' };
        withHeader.insert(withHeader.end(), bytes.begin(), bytes.end());
        rtl::TMemoryStream memory;
        memory.WriteBuffer(withHeader.data(), withHeader.size());
        rtl::TConstMemoryStream view(withHeader);
        rtl::TSubStream window(view, 0, int64_t(withHeader.size()));
        for (rtl::TStream* stream : std::initializer_list<rtl::TStream*> { &memory, &window }) {
            SCOPED_TRACE(stream == &memory ? "memory" : "window");
            stream->SetPosition(4);
            EXPECT_EQ(filter.GetStreamImageSize(*stream), MakePoint(float(c.width), float(c.height)));
            EXPECT_EQ(stream->GetPosition(), 4) << "the size is only looked at";
            MarkedBitmap bitmap;
            ASSERT_TRUE(filter.LoadThumbnailFromStream(*stream, c.fit, c.fit, bitmap));
            ASSERT_EQ(bitmap.GetWidth(), c.thumbWidth);
            ASSERT_EQ(bitmap.GetHeight(), c.thumbHeight);
            const int32_t qx = c.thumbWidth / 4, qy = c.thumbHeight / 4;
            EXPECT_LE(ChannelDistance(At(bitmap, qx, qy), kRed), 8);
            EXPECT_LE(ChannelDistance(At(bitmap, 3 * qx, qy), kGreen), 8);
            EXPECT_LE(ChannelDistance(At(bitmap, qx, 3 * qy), kBlue), 8);
            EXPECT_LE(ChannelDistance(At(bitmap, 3 * qx, 3 * qy), kWhite), 8);
        }
    }

    // No picture, or one declaring more than any decoder takes: no size, nothing loaded.
    for (const std::vector<uint8_t>& bytes :
        { std::vector<uint8_t> { 'j', 'u', 'n', 'k' }, testsupport::PngDeclaring(8192, 8193) }) {
        rtl::TConstMemoryStream stream(bytes);
        EXPECT_EQ(filter.GetStreamImageSize(stream), MakePoint(0, 0));
        MarkedBitmap bitmap;
        EXPECT_FALSE(filter.LoadThumbnailFromStream(stream, 50, 50, bitmap));
        EXPECT_EQ(Snapshot(bitmap), Snapshot(MarkedBitmap()));
    }
}

// ---- failures leave the bitmap alone ------------------------------------------------------------

TEST(TwzFilterGdiPlus, MalformedPicturesFailCleanlyAndChangeNothing)
{
    WriteFile(kOutput + "text.jpg", { 'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e' });
    WriteFile(kOutput + "empty.gif", {});
    std::vector<std::string> files { kOutput + "text.jpg", kOutput + "empty.gif" };
    for (const auto& entry : std::filesystem::directory_iterator(kCodecData + "malformed"))
        files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    ASSERT_GT(files.size(), 20u);

    TwzFilterGdiPlus filter;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const std::vector<uint8_t> bytes = ReadFile(file);
        MarkedBitmap bitmap;
        const Snapshot before(bitmap);
        bitmap.SetNeedUpdate(false);
        for (float rotate : { 0.0f, 90.0f, 33.0f })
            EXPECT_FALSE(filter.LoadFromFile(file, rotate, bitmap)) << rotate;
        for (bool embedded : { false, true })
            EXPECT_FALSE(filter.LoadThumbnailFromFile(file, 4, 4, embedded, bitmap)) << embedded;
        rtl::TConstMemoryStream stream(bytes);
        EXPECT_FALSE(filter.LoadFromStream(stream, bitmap));
        rtl::TFileStream fileStream(file, rtl::fmOpenRead);
        EXPECT_FALSE(filter.LoadFromStream(fileStream, bitmap));
        EXPECT_EQ(Snapshot(bitmap), before);
        EXPECT_FALSE(bitmap.GetNeedUpdate());
    }
}

TEST(TwzFilterGdiPlus, AnglesAndSizesThatAreNotNumbersLoadNothing)
{
    const std::string path = PictureFile("nan.png", Quadrants(10, 10));
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    TwzFilterGdiPlus filter;
    MarkedBitmap bitmap;
    const Snapshot before(bitmap);
    EXPECT_FALSE(filter.LoadFromFile(path, kNaN, bitmap));
    EXPECT_FALSE(filter.LoadFromFile(path, kInf, bitmap));
    EXPECT_FALSE(filter.LoadFromFile(path, -kInf, bitmap));
    EXPECT_FALSE(filter.LoadThumbnailFromFile(path, kNaN, 5, false, bitmap));
    EXPECT_FALSE(filter.LoadThumbnailFromFile(path, 5, kNaN, true, bitmap));
    EXPECT_EQ(Snapshot(bitmap), before);
}

// ---- saving ---------------------------------------------------------------------------------------

TEST(TwzFilterGdiPlus, SavedFileFormatFollowsTheExtensionInAnyCase)
{
    PictureBitmap bitmap(Quadrants(8, 6));
    struct Case {
        const char* name;
        ImageFormat format; // Unknown: refused, nothing is written
    } cases[] = {
        { "a.jpg", ImageFormat::Jpeg },
        { "b.JPEG", ImageFormat::Jpeg },
        { "c.Jpg", ImageFormat::Jpeg },
        { "d.bmp", ImageFormat::Bmp },
        { "e.PNG", ImageFormat::Png },
        { "f.tif", ImageFormat::Tiff },
        { "g.tiff", ImageFormat::Tiff },
        { "h.gif", ImageFormat::Gif },
        { "i.jpg.png", ImageFormat::Png },
        { "j.ico", ImageFormat::Unknown }, // read, never written
        { "k.webp", ImageFormat::Unknown },
        { "l", ImageFormat::Unknown },
        { "m.png/n", ImageFormat::Unknown }, // the dot belongs to the folder
        { "o.", ImageFormat::Unknown },
    };
    TwzFilterGdiPlus filter;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = kOutput + "save/" + c.name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::filesystem::remove(path);
        if (c.format == ImageFormat::Unknown) {
            EXPECT_THROW(filter.SaveToFile(path, bitmap, ""), rtl::WriteError);
            EXPECT_FALSE(std::filesystem::exists(path));
            continue;
        }
        filter.SaveToFile(path, bitmap, "");
        const std::vector<uint8_t> bytes = ReadFile(path);
        EXPECT_EQ(raster::DetectImageFormat(bytes), c.format);
        MarkedBitmap back;
        ASSERT_TRUE(filter.LoadFromFile(path, 0, back));
        EXPECT_EQ(back.GetWidth(), 8);
        EXPECT_EQ(back.GetHeight(), 6);
    }
}

TEST(TwzFilterGdiPlus, StreamFormatFollowsTheNameInAnyCaseAndDefaultsToPng)
{
    PictureBitmap bitmap(Quadrants(8, 6));
    struct Case {
        const char* format;
        ImageFormat expected;
    } cases[] = {
        { "jpeg", ImageFormat::Jpeg },
        { "JPG", ImageFormat::Jpeg },
        { "bmp", ImageFormat::Bmp },
        { "Png", ImageFormat::Png },
        { "tif", ImageFormat::Tiff },
        { "TIFF", ImageFormat::Tiff },
        { "gif", ImageFormat::Gif },
        { "", ImageFormat::Png },
        { "ico", ImageFormat::Png },
        { ".jpg", ImageFormat::Png }, // a name, not an extension
        { "webp", ImageFormat::Png },
    };
    TwzFilterGdiPlus filter;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        rtl::TMemoryStream stream;
        stream.WriteBuffer("HEAD", 4);
        filter.SaveToStream(stream, bitmap, c.format, "");
        const std::vector<uint8_t> bytes = BytesOf(stream);
        ASSERT_GT(bytes.size(), 4u);
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "HEAD") << "written at the position";
        EXPECT_EQ(raster::DetectImageFormat(std::span(bytes).subspan(4)), c.expected);
        EXPECT_EQ(stream.GetPosition(), stream.GetSize());
    }
}

TEST(TwzFilterGdiPlus, QualityParameterSetsTheJpegQuality)
{
    PictureBitmap bitmap(Quadrants(16, 16));
    // The first luminance quantiser of libjpeg's scaled standard table (16 at quality 50).
    struct Case {
        const char* params;
        int dcQuantiser;
    } cases[] = {
        { "", 8 }, // the encoder's default, 75
        { "quality=85", 5 },
        { "QUALITY=85", 5 },
        { "Quality=10", 80 },
        { "quality=100", 1 },
        { "  size=3   quality=85 other  ", 5 }, // other names are ignored
        { "quality=$55", 5 }, // the system's integer syntax
        { "quality=10 quality=85", 5 }, // the last one counts
        { "quality=150", 1 }, // clamped to the scale
        { "quality=-5", 255 },
        { "qualityx=10", 8 },
    };
    TwzFilterGdiPlus filter;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        rtl::TMemoryStream stream;
        filter.SaveToStream(stream, bitmap, "jpeg", c.params);
        EXPECT_EQ(JpegDcQuantiser(stream.Bytes()), c.dcQuantiser);
        // Saving to a file reads the parameters the same way.
        const std::string path = kOutput + "quality.jpg";
        filter.SaveToFile(path, bitmap, c.params);
        EXPECT_EQ(JpegDcQuantiser(ReadFile(path)), c.dcQuantiser);
    }
}

TEST(TwzFilterGdiPlus, QualityThatIsNotANumberRaisesAndWritesNothing)
{
    PictureBitmap bitmap(Quadrants(8, 6));
    const std::string existing = kOutput + "keep.png";
    TwzFilterGdiPlus filter;
    for (const char* params : { "quality=abc", "quality", "quality=", "quality= 85", "quality=8.5" }) {
        SCOPED_TRACE(params);
        WriteFile(existing, { 'o', 'l', 'd' });
        EXPECT_THROW(filter.SaveToFile(existing, bitmap, params), rtl::ConvertError);
        EXPECT_EQ(ReadFile(existing), (std::vector<uint8_t> { 'o', 'l', 'd' }));
        const std::string fresh = kOutput + "fresh.jpg";
        std::filesystem::remove(fresh);
        EXPECT_THROW(filter.SaveToFile(fresh, bitmap, params), rtl::ConvertError);
        EXPECT_FALSE(std::filesystem::exists(fresh));
        rtl::TMemoryStream stream;
        EXPECT_THROW(filter.SaveToStream(stream, bitmap, "png", params), rtl::ConvertError);
        EXPECT_EQ(stream.GetSize(), 0);
        // An extension without encoder is refused before the parameters are read.
        EXPECT_THROW(filter.SaveToFile(kOutput + "never.ico", bitmap, params), rtl::WriteError);
    }
    EXPECT_FALSE(std::filesystem::exists(kOutput + "never.ico"));
}

TEST(TwzFilterGdiPlus, FailedSavesSayWhyAndLeaveNothingBehind)
{
    TwzFilterGdiPlus filter;
    PictureBitmap bitmap(Quadrants(8, 6));
    const std::string folder = kOutput + "failed-save";
    std::filesystem::remove_all(folder);
    EXPECT_THROW(filter.SaveToFile(folder + "/missing/picture.png", bitmap, ""), rtl::FileOpenError);

    // Wider than JPEG and GIF can describe: the encoder refuses.
    std::filesystem::create_directories(folder);
    TwzBitmap wide(70000, 1);
    wide.Clear(0xFF336699);
    const std::string target = folder + "/wide.jpg";
    WriteFile(target, { 'o', 'l', 'd' });
    for (const char* format : { "jpeg", "gif" }) {
        SCOPED_TRACE(format);
        rtl::TMemoryStream stream;
        EXPECT_THROW(filter.SaveToStream(stream, wide, format, ""), rtl::WriteError);
        EXPECT_EQ(stream.GetSize(), 0);
    }
    EXPECT_THROW(filter.SaveToFile(target, wide, ""), rtl::WriteError);
    EXPECT_EQ(ReadFile(target), (std::vector<uint8_t> { 'o', 'l', 'd' }));
    // Only the old file remains: no temporary file was left.
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
    // PNG has no such limit.
    rtl::TMemoryStream png;
    filter.SaveToStream(png, wide, "png", "");
    EXPECT_EQ(raster::DetectImageFormat(png.Bytes()), ImageFormat::Png);

    // A bitmap without pixels (a stream that did not decode) used to write nothing at all
    // without a word: the save names the file and why instead.
    rtl::TConstMemoryStream junk("junk", 4);
    const std::unique_ptr<TwzBitmap> empty = TwzBitmap::CreateFromStream(junk);
    ASSERT_EQ(empty->Bits(), nullptr);
    for (const char* name : { "/wide.jpg", "/empty.png" }) {
        const std::string path = folder + name;
        SCOPED_TRACE(path);
        try {
            filter.SaveToFile(path, *empty, "");
            ADD_FAILURE() << "saved";
        } catch (const rtl::WriteError& e) {
            EXPECT_NE(std::string(e.what()).find("\"" + path + "\""), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("no pixels"), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(ReadFile(target), (std::vector<uint8_t> { 'o', 'l', 'd' }));
    EXPECT_FALSE(std::filesystem::exists(folder + "/empty.png"));
}

// Memory running out while the PNG writer's threads compress its strips used to end the
// process: the save fails with its message instead, and the file that was there stays whole.
TEST(TwzFilterGdiPlus, ASaveThatRunsOutOfMemoryFailsAndKeepsTheOldFile)
{
    TwzFilterGdiPlus filter;
    // Strips enough for every helper thread the writer starts.
    TwzBitmap bitmap(1024, 2048);
    bitmap.Clear(0xFF336699);
    const std::string folder = kOutput + "out-of-memory";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string target = folder + "/picture.png";
    WriteFile(target, { 'o', 'l', 'd' });

    const raster::PngStripHook previous = raster::SetPngStripHook([](bool) { throw std::bad_alloc(); });
    try {
        filter.SaveToFile(target, bitmap, "");
        ADD_FAILURE() << "saved";
    } catch (const rtl::WriteError& e) {
        EXPECT_NE(std::string(e.what()).find("1024 x 2048 pixels as PNG"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("not enough memory"), std::string::npos) << e.what();
    }
    raster::SetPngStripHook(previous);
    EXPECT_EQ(ReadFile(target), (std::vector<uint8_t> { 'o', 'l', 'd' }));
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1)
        << "no temporary file was left";

    // With memory back the same save writes the picture.
    filter.SaveToFile(target, bitmap, "");
    EXPECT_EQ(raster::DetectImageFormat(ReadFile(target)), ImageFormat::Png);
}

// A name whose extension names no format used to write nothing without a word, which looks
// like a save that worked: the error says why and what would do.
TEST(TwzFilterGdiPlus, SavingUnderANameWithoutAFormatRaises)
{
    TwzFilterGdiPlus filter;
    PictureBitmap bitmap(Quadrants(8, 6));
    const std::string folder = kOutput + "no-format";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + "/pictures.png");
    struct Case {
        std::string name;
        const char* says;
    } const cases[] = {
        { "picture.ico", "the extension \".ico\" names no picture format" },
        { "picture.txt", "the extension \".txt\" names no picture format" },
        { "picture", "the file name has no extension" },
        { "pictures.png/picture", "the file name has no extension" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder + "/" + c.name;
        try {
            filter.SaveToFile(path, bitmap, "");
            ADD_FAILURE() << "saved";
        } catch (const rtl::WriteError& e) {
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

// A write that fails part-way names the system's reason: here a file-size limit the process
// runs under, the way a full disk or a file system's largest file would stop it.
TEST(TwzFilterGdiPlus, WriteErrorsNameTheSystemsReason)
{
    TwzFilterGdiPlus filter;
    TwzBitmap noisy(256, 256);
    uint32_t seed = 12345;
    for (uint32_t& p : noisy.Pixels()) {
        seed = seed * 1103515245u + 12345u;
        p = 0xFF000000u | (seed >> 8);
    }
    const std::string path = kOutput + "limited.bmp";
    std::filesystem::remove(path);
    struct rlimit old { };
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = old;
    limited.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    std::string message;
    try {
        filter.SaveToFile(path, noisy, "");
    } catch (const rtl::WriteError& e) {
        message = e.what();
    }
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);
    EXPECT_NE(message.find("Cannot write file \"" + path + "\""), std::string::npos) << message;
    EXPECT_NE(message.find("File too large"), std::string::npos) << message;
    EXPECT_FALSE(std::filesystem::exists(path));
}

// ---- round trips ----------------------------------------------------------------------------------

TEST(TwzFilterGdiPlus, RoundTripsKeepWhatEachFormatKeeps)
{
    // PNG and TIFF keep every translucent pixel (PNG stores straight colours, so the
    // conversions there and back may lose a step); GIF keeps pixels of alpha 128 and up as
    // opaque and drops the others; JPEG and BMP store opaque pictures.
    const Image translucent = TranslucentGradient();
    const Image opaque = Quadrants(32, 32);
    auto gifOf = [](uint32_t p) -> uint32_t {
        const uint32_t a = p >> 24;
        if (a < 128)
            return 0;
        auto straight = [a](uint32_t c) { return std::min<uint32_t>(255, c * 255 / a); };
        return 0xFF000000 | straight((p >> 16) & 0xFF) << 16 | straight((p >> 8) & 0xFF) << 8
            | straight(p & 0xFF);
    };
    struct Case {
        const char* extension;
        const Image& picture;
        int tolerance;
        bool gif;
        bool lossy; // only the quarters' centres are compared
    } cases[] = {
        { "png", translucent, 1, false, false },
        { "tif", translucent, 0, false, false },
        { "gif", translucent, 24, true, false },
        { "bmp", opaque, 0, false, false },
        { "jpg", opaque, 8, false, true },
    };
    TwzFilterGdiPlus filter;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension);
        PictureBitmap bitmap(c.picture);
        // Through a file and through a stream.
        const std::string path = kOutput + "round-trip." + c.extension;
        filter.SaveToFile(path, bitmap, "quality=95");
        rtl::TMemoryStream stream;
        filter.SaveToStream(stream, bitmap, c.extension, "quality=95");
        EXPECT_EQ(BytesOf(stream), ReadFile(path));
        MarkedBitmap fromFile;
        ASSERT_TRUE(filter.LoadFromFile(path, 0, fromFile));
        stream.SetPosition(0);
        MarkedBitmap fromStream;
        ASSERT_TRUE(filter.LoadFromStream(stream, fromStream));
        EXPECT_EQ(Snapshot(fromFile), Snapshot(fromStream));
        ASSERT_EQ(fromFile.GetWidth(), c.picture.width);
        ASSERT_EQ(fromFile.GetHeight(), c.picture.height);
        for (size_t i = 0; i < c.picture.pixels.size(); ++i) {
            const size_t x = i % size_t(c.picture.width), y = i / size_t(c.picture.width);
            if (c.lossy && (x % 16 != 8 || y % 16 != 8))
                continue;
            const uint32_t expected = c.gif ? gifOf(c.picture.pixels[i]) : c.picture.pixels[i];
            const uint32_t got = fromFile.Pixels()[i];
            ASSERT_LE(ChannelDistance(got, expected), c.tolerance)
                << "pixel " << i << ": " << Hex(got) << ", expected " << Hex(expected);
            ASSERT_EQ(got >> 24, expected >> 24) << "pixel " << i;
        }
    }
}

TEST(TwzFilterGdiPlus, SavedFilesOpenInAnIndependentDecoder)
{
    const std::string python = FindPythonWithPil();
    if (python.empty())
        GTEST_SKIP() << "python3 with PIL is not installed";
    constexpr uint32_t kColours[4] = { 0xFFFF0000, 0x80008000, 0xFF0000FF, 0x00000000 };
    PictureBitmap bitmap(Quadrants(24, 10, kColours));
    struct Case {
        const char* name;
        const char* format; // as the independent decoder names it
        const char* topRight; // straight RGBA of the half-transparent green quarter
    } cases[] = {
        { "indep.png", "PNG", "0,255,0,128" },
        { "indep.TIFF", "TIFF", "0,255,0,128" },
        { "indep.JPEG", "JPEG", nullptr },
        { "indep.bmp", "BMP", nullptr },
        { "indep.gif", "GIF", nullptr },
    };
    TwzFilterGdiPlus filter;
    std::string files;
    for (const Case& c : cases) {
        filter.SaveToFile(kOutput + c.name, bitmap, "quality=90");
        files += " '" + kOutput + c.name + "'";
    }
    const std::string script = kOutput + "independent.py";
    {
        std::ofstream out(script);
        out << "import sys\nfrom PIL import Image\n"
               "for name in sys.argv[1:]:\n"
               "    im = Image.open(name)\n"
               "    im.load()\n"
               "    p = im.convert('RGBA').getpixel((im.size[0] - 1, 0))\n"
               "    print(name.rsplit('/', 1)[1], im.format, im.size[0], im.size[1], "
               "','.join(str(v) for v in p))\n";
    }
    const std::string command = python + " '" + script + "'" + files;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_TRUE(pipe);
    std::string output;
    char buffer[256];
    while (const size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, n);
    ASSERT_EQ(pclose(pipe), 0) << output;

    std::map<std::string, std::vector<std::string>> seen;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::vector<std::string> fields { std::istream_iterator<std::string>(words), {} };
        if (!fields.empty())
            seen[fields[0]] = fields;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string>& fields = seen[c.name];
        ASSERT_EQ(fields.size(), 5u) << output;
        EXPECT_EQ(fields[1], c.format);
        EXPECT_EQ(fields[2], "24");
        EXPECT_EQ(fields[3], "10");
        if (c.topRight) {
            EXPECT_EQ(fields[4], c.topRight);
        }
    }
}

TEST(TwzFilterGdiPlus, BitmapStoredFormGoesThroughTheFilter)
{
    const TwzFilterClass* previous = DefaultFilterClass;
    DefaultFilterClass = &kTwzFilterGdiPlusClass;
    struct Case {
        const char* what;
        Image picture;
        ImageFormat stored;
    } cases[] = {
        { "opaque", OpaqueGradient(), ImageFormat::Jpeg },
        { "translucent", TranslucentGradient(), ImageFormat::Png },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PictureBitmap bitmap(c.picture);
        rtl::TMemoryStream stream;
        bitmap.SaveToStream(stream);
        EXPECT_EQ(raster::DetectImageFormat(stream.Bytes()), c.stored);
        if (c.stored == ImageFormat::Jpeg) {
            EXPECT_EQ(JpegDcQuantiser(stream.Bytes()), 1) << "quality 100";
        }
        stream.SetPosition(0);
        const std::unique_ptr<TwzBitmap> back = TwzBitmap::CreateFromStream(stream);
        ASSERT_EQ(back->GetWidth(), c.picture.width);
        ASSERT_EQ(back->GetHeight(), c.picture.height);
        for (size_t i = 0; i < c.picture.pixels.size(); ++i)
            ASSERT_LE(ChannelDistance(back->Pixels()[i], c.picture.pixels[i]), 3) << "pixel " << i;
    }
    DefaultFilterClass = previous;
}

// The widest bitmap the stored form holds reads back from it at its size: an opaque one of
// 67108848 x 1, kept as PNG since JPEG holds no side that long.
TEST(TwzFilterGdiPlus, TheWidestBitmapStoredReadsBack)
{
    const TwzFilterClass* previous = DefaultFilterClass;
    DefaultFilterClass = &kTwzFilterGdiPlusClass;
    {
        TwzBitmap bitmap(67108848, 1);
        bitmap.Clear(0xFF336699);
        rtl::TMemoryStream stream;
        bitmap.SaveToStream(stream);
        EXPECT_EQ(raster::DetectImageFormat(stream.Bytes()), ImageFormat::Png);
        stream.SetPosition(0);
        const std::unique_ptr<TwzBitmap> back = TwzBitmap::CreateFromStream(stream);
        EXPECT_EQ(back->GetWidth(), 67108848);
        EXPECT_EQ(back->GetHeight(), 1);
        EXPECT_EQ(back->Pixels().back(), 0xFF336699u);
    }
    DefaultFilterClass = previous;
}

// ---- threads --------------------------------------------------------------------------------------

TEST(TwzFilterGdiPlus, PictureLoadingThreadsShareNothing)
{
    // Every format, good and damaged, loaded whole and as thumbnails on several threads at
    // once must give what one thread alone gives.
    std::vector<std::string> files;
    for (const char* name : { "png_rgba.png", "jpeg_progressive.jpg", "jpeg_exif_le.jpg",
             "gif_interlaced.gif", "tiff_associated.tif", "tiff_palette.tif", "bmp_rle8.bmp", "ico_pil.ico",
             "malformed/tiff_truncated.tif", "malformed/jpeg_truncated.jpg", "malformed/png_truncated.png" })
        files.push_back(kCodecData + name);
    auto loadAll = [&files] {
        TwzFilterGdiPlus filter;
        std::vector<Snapshot> results;
        for (const std::string& file : files) {
            MarkedBitmap whole;
            filter.LoadFromFile(file, 0, whole);
            results.emplace_back(whole);
            MarkedBitmap thumbnail;
            filter.LoadThumbnailFromFile(file, 9, 9, true, thumbnail);
            results.emplace_back(thumbnail);
        }
        return results;
    };
    const std::vector<Snapshot> alone = loadAll();
    constexpr int kThreads = 4;
    std::vector<std::vector<Snapshot>> together(kThreads);
    {
        std::vector<std::jthread> threads;
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back([&, i] {
                for (int round = 0; round < 3; ++round)
                    together[size_t(i)] = loadAll();
            });
    }
    for (int i = 0; i < kThreads; ++i)
        EXPECT_TRUE(together[size_t(i)] == alone) << "thread " << i;
}
