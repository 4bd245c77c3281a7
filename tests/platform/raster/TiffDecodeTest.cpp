// TIFF pictures decode as libtiff reads them, in every layout their files hold: strips or
// tiles of any size, a plane a sample, any orientation, grey with alpha in 8 or 16 bits, a strip
// larger than the largest picture's 32-bit pixels; and a decode stops within the rows of a
// strip or a tile that holds the whole picture.

#include "platform/raster/codecs/ImageCodecs.h"
#include "tests/support/CraftedPictures.h"
#include "tests/support/FaultsBetweenQuestions.h"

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

/// Packs the bits of codes into bytes, the first bit of a byte as its highest (LZW) or lowest
/// (Deflate).
class BitWriter {
public:
    explicit BitWriter(bool highFirst)
        : m_highFirst(highFirst)
    { }
    /// The `count` bits of `code`, its highest first.
    void Code(uint32_t code, int count)
    {
        for (int i = count - 1; i >= 0; --i)
            Bit((code >> i) & 1);
    }
    /// The `count` bits of `value`, its lowest first.
    void Value(uint32_t value, int count)
    {
        for (int i = 0; i < count; ++i)
            Bit((value >> i) & 1);
    }
    std::vector<uint8_t> Finish()
    {
        if (m_used > 0)
            m_bytes.push_back(m_byte);
        m_used = 0;
        return std::move(m_bytes);
    }

private:
    void Bit(uint32_t bit)
    {
        if (bit)
            m_byte |= uint8_t(m_highFirst ? 0x80u >> m_used : 1u << m_used);
        if (++m_used == 8) {
            m_bytes.push_back(m_byte);
            m_byte = 0;
            m_used = 0;
        }
    }

    bool m_highFirst;
    std::vector<uint8_t> m_bytes;
    uint8_t m_byte = 0;
    int m_used = 0;
};

/// `raw` as TIFF's LZW data: every byte a code of its own, the table cleared before it needs
/// codes of 10 bits.
std::vector<uint8_t> Lzw(const std::vector<uint8_t>& raw)
{
    constexpr uint32_t kClear = 256, kEnd = 257;
    BitWriter out(true);
    for (size_t i = 0; i < raw.size(); ++i) {
        if (i % 250 == 0)
            out.Code(kClear, 9);
        out.Code(raw[i], 9);
    }
    out.Code(kEnd, 9);
    return out.Finish();
}

/// `raw` as PackBits data: runs of 128 bytes taken as they are.
std::vector<uint8_t> PackBits(const std::vector<uint8_t>& raw)
{
    std::vector<uint8_t> packed;
    for (size_t at = 0; at < raw.size(); at += 128) {
        const size_t n = std::min<size_t>(128, raw.size() - at);
        packed.push_back(uint8_t(n - 1));
        packed.insert(packed.end(), raw.begin() + std::ptrdiff_t(at), raw.begin() + std::ptrdiff_t(at + n));
    }
    return packed;
}

/// A zlib stream of `total` bytes that repeat `pattern` (of at most 258 bytes), in one block of
/// fixed codes: the pattern's bytes, then copies of 258 bytes from `pattern.size()` back.
std::vector<uint8_t> RepeatingZlib(const std::vector<uint8_t>& pattern, uint64_t total)
{
    BitWriter out(false);
    out.Value(0x78, 8);
    out.Value(0x01, 8);
    out.Value(1, 1); // the last block
    out.Value(1, 2); // of fixed codes
    const auto literal = [&out](uint8_t byte) {
        if (byte < 144)
            out.Code(0x30u + byte, 8);
        else
            out.Code(0x190u + (byte - 144u), 9);
    };
    // Distances from 5 to 256 bytes: codes 4 to 15, with extra bits.
    const auto distance = [&out](uint32_t d) {
        uint32_t code = 4, base = 5;
        int extra = 1;
        while (d >= base + (1u << extra) * 2) {
            base += (1u << extra) * 2;
            code += 2;
            ++extra;
        }
        if (d >= base + (1u << extra)) {
            base += 1u << extra;
            ++code;
        }
        out.Code(code, 5);
        out.Value(d - base, extra);
    };
    uint64_t written = 0;
    for (; written < std::min<uint64_t>(pattern.size(), total); ++written)
        literal(pattern[written]);
    for (; written + 258 <= total; written += 258) {
        out.Code(0xC5, 8); // a length of 258
        distance(uint32_t(pattern.size()));
    }
    for (; written < total; ++written)
        literal(pattern[written % pattern.size()]);
    out.Code(0, 7); // the block's end
    std::vector<uint8_t> zlib = out.Finish();
    // The check sum of the whole, a pattern's worth at a time.
    uint32_t adler = 1;
    std::vector<uint8_t> chunk;
    while (chunk.size() < 65536)
        chunk.insert(chunk.end(), pattern.begin(), pattern.end());
    chunk.resize(chunk.size() / pattern.size() * pattern.size());
    for (uint64_t done = 0; done < total;) {
        const auto n = size_t(std::min<uint64_t>(chunk.size(), total - done));
        adler = ts::Adler32(adler, chunk.data(), n);
        done += n;
    }
    ts::AppendBe32(zlib, adler);
    return zlib;
}

constexpr uint16_t kDeflate = 8;

/// The premultiplied pixel a layout's samples give at the picture's (x, y), as libtiff's RGBA
/// reader draws them: 16-bit grey by its high byte, unassociated alpha premultiplied (truncated),
/// colour held at associated alpha, the file's rows and columns turned to start top left.
uint32_t Expected(const ts::TiffPictureLayout& layout, const ts::TiffSample& sample, uint32_t x, uint32_t y)
{
    const uint16_t o = layout.orientation;
    const bool flipColumns = o == 2 || o == 3 || o == 6 || o == 7;
    const bool flipRows = o == 3 || o == 4 || o == 7 || o == 8;
    const uint32_t fx = flipColumns ? layout.width - 1 - x : x;
    const uint32_t fy = flipRows ? layout.height - 1 - y : y;
    const auto byte = [&](uint16_t s) {
        const uint32_t v = sample(fx, fy, s);
        return layout.bits == 16 ? v >> 8 : v;
    };
    const bool colour = layout.photometric == 2;
    const uint16_t channels = colour ? 3 : 1;
    uint32_t c[3];
    for (uint16_t i = 0; i < 3; ++i)
        c[i] = byte(colour ? i : 0);
    if (layout.photometric == 0)
        c[0] = c[1] = c[2] = 255 - c[0];
    const uint16_t kind = layout.extra.empty() ? 0 : layout.extra[0];
    const uint32_t a = kind == 1 || kind == 2 ? byte(channels) : 255;
    for (uint32_t& v : c)
        v = kind == 2 ? v * a / 255 : std::min(v, a);
    return (a << 24) | (c[0] << 16) | (c[1] << 8) | c[2];
}

} // namespace

// libtiff's read path for a file it may not map refused an uncompressed tile whose bytes are not
// a whole number of kilobytes (it compared them with its buffer, rounded up): a picture in tiles
// of 16 x 16 grey or RGB pixels was "damaged". libtiff's RGBA reader hands grey with alpha over
// as the file holds it, unassociated or not, and drops 16-bit grey's alpha: translucent grey
// came out too bright, or opaque. Each layout here decodes to the pixels its samples say.
TEST(TiffDecode, EveryLayoutOfAPictureDecodesToThePixelsItsSamplesSay)
{
    constexpr uint32_t kWidth = 37, kHeight = 23; // tiles of 16 overhang both sides
    // Samples that tell their place and channel; alpha from 0 to 255, opaque and clear included.
    const ts::TiffSample eight = [](uint32_t x, uint32_t y, uint16_t s) -> uint16_t {
        if (s == 3 || s == 10) // alpha, where the layouts put it (see `alphaAt`)
            return uint16_t((x * 7 + y * 11) % 256 == 0 ? 0 : (x * 29 + y * 13) % 256);
        return uint16_t((x * 37 + y * 19 + s * 71) % 256);
    };
    // The alpha of grey is the second sample: the sample function sees it as 10, colour as 0-2.
    const auto withAlphaAt = [](const ts::TiffSample& f, uint16_t alphaAt) -> ts::TiffSample {
        return [f, alphaAt](uint32_t x, uint32_t y, uint16_t s) { return f(x, y, s == alphaAt ? 10 : s); };
    };
    // 16-bit samples whose low byte differs from their high one.
    const auto wide = [](const ts::TiffSample& f) -> ts::TiffSample {
        return [f](uint32_t x, uint32_t y, uint16_t s) {
            const uint16_t v = f(x, y, s);
            return uint16_t((v << 8) | (v ^ 0xA5));
        };
    };
    // 16-bit samples that libtiff's colour conversion, which rounds, and its grey one, which
    // takes the high byte, read alike.
    const auto even = [](const ts::TiffSample& f) -> ts::TiffSample {
        return [f](uint32_t x, uint32_t y, uint16_t s) { return uint16_t(f(x, y, s) * 257); };
    };
    const ts::TiffSample greyAlpha = withAlphaAt(eight, 1);
    // Associated alpha whose colour stays at or below it, but for a few pixels the decode holds.
    const ts::TiffSample greyBelowAlpha = [&](uint32_t x, uint32_t y, uint16_t s) -> uint16_t {
        const uint16_t a = greyAlpha(x, y, 1);
        return s == 1 ? a : uint16_t((x + y) % 9 == 0 ? 255 : greyAlpha(x, y, 0) * a / 255);
    };
    constexpr uint32_t w = kWidth, h = kHeight;
    const auto stored = [](const std::vector<uint8_t>& raw) { return ts::StoredZlib(raw); };
    const struct {
        const char* what;
        ts::TiffPictureLayout layout;
        ts::TiffSample sample;
    } cases[] = {
        { "grey in one strip", { .width = w, .height = h }, eight },
        { "grey in strips of 5 rows, Deflate",
            { .width = w, .height = h, .rowsPerStrip = 5, .compression = kDeflate, .compress = stored },
            eight },
        { "grey in tiles of 16 x 16", { .width = w, .height = h, .tileSide = 16 }, eight },
        { "RGB in tiles of 16 x 16",
            { .width = w, .height = h, .photometric = 2, .samples = 3, .tileSide = 16 }, eight },
        { "RGB in tiles of 32 x 32",
            { .width = w, .height = h, .photometric = 2, .samples = 3, .tileSide = 32 }, eight },
        { "RGBA in tiles of 16 x 16",
            { .width = w, .height = h, .photometric = 2, .samples = 4, .extra = { 2 }, .tileSide = 16 },
            eight },
        { "RGB a plane a sample", { .width = w, .height = h, .photometric = 2, .samples = 3, .planar = true },
            eight },
        { "RGBA a plane a sample, in tiles",
            { .width = w,
                .height = h,
                .photometric = 2,
                .samples = 4,
                .extra = { 2 },
                .planar = true,
                .tileSide = 16 },
            eight },
        { "RGB bottom up, right to left",
            { .width = w, .height = h, .photometric = 2, .samples = 3, .orientation = 3 }, eight },
        { "RGB bottom up in tiles",
            { .width = w, .height = h, .photometric = 2, .samples = 3, .tileSide = 16, .orientation = 4 },
            eight },
        // Tiles in one column, read as strips.
        { "RGB in one tile of 256 x 256",
            { .width = w, .height = h, .photometric = 2, .samples = 3, .tileSide = 256 }, eight },
        { "RGB right to left in one tile",
            { .width = w, .height = h, .photometric = 2, .samples = 3, .tileSide = 256, .orientation = 2 },
            eight },
        { "RGBA of 16 bits",
            { .width = w, .height = h, .photometric = 2, .samples = 4, .bits = 16, .extra = { 2 } },
            even(eight) },
        { "grey of 16 bits", { .width = w, .height = h, .bits = 16 }, wide(eight) },
        { "grey with unassociated alpha", { .width = w, .height = h, .samples = 2, .extra = { 2 } },
            greyAlpha },
        { "grey with associated alpha", { .width = w, .height = h, .samples = 2, .extra = { 1 } },
            greyBelowAlpha },
        { "grey with unassociated alpha of 16 bits",
            { .width = w, .height = h, .samples = 2, .bits = 16, .extra = { 2 } }, wide(greyAlpha) },
        { "grey with associated alpha of 16 bits",
            { .width = w, .height = h, .samples = 2, .bits = 16, .extra = { 1 } }, wide(greyBelowAlpha) },
        { "white-is-zero grey with unassociated alpha",
            { .width = w, .height = h, .photometric = 0, .samples = 2, .extra = { 2 } }, greyAlpha },
        { "grey with unassociated alpha, then a sample of no kind",
            { .width = w, .height = h, .samples = 3, .extra = { 2, 0 } }, greyAlpha },
        { "grey with unassociated alpha a plane a sample",
            { .width = w, .height = h, .samples = 2, .extra = { 2 }, .planar = true }, greyAlpha },
        { "grey with unassociated alpha a plane a sample, in one tile",
            { .width = w, .height = h, .samples = 2, .extra = { 2 }, .planar = true, .tileSide = 256 },
            greyAlpha },
        { "grey with unassociated alpha in tiles of 16 x 16",
            { .width = w, .height = h, .samples = 2, .extra = { 2 }, .tileSide = 16 }, greyAlpha },
        { "grey with unassociated alpha, right to left, bottom up in tiles",
            { .width = w, .height = h, .samples = 2, .extra = { 2 }, .tileSide = 16, .orientation = 3 },
            greyAlpha },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> file = ts::TiffPicture(c.layout, c.sample);
        const std::optional<ImageSize> size = ReadImageSize(file);
        ASSERT_TRUE(size.has_value());
        EXPECT_EQ(*size, (ImageSize { int32_t(kWidth), int32_t(kHeight) }));
        const std::optional<Image> image = DecodeImage(file);
        if (!image) {
            ADD_FAILURE() << "refused";
            continue;
        }
        int wrong = 0;
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t x = 0; x < kWidth; ++x) {
                const uint32_t expected = Expected(c.layout, c.sample, x, y);
                const uint32_t shown = image->pixels[y * kWidth + x];
                if (shown != expected && ++wrong <= 3)
                    ADD_FAILURE() << "at " << x << ", " << y << ": " << std::hex << shown << " for "
                                  << expected;
            }
        EXPECT_EQ(wrong, 0) << "pixels wrong";
    }
}

// libtiff took no block larger than the largest picture's 32-bit pixels (256 MB), so the one
// Deflate strip of an 8192 x 8192 picture of 16-bit RGBA samples (512 MB, in a file of 3 MB) was
// "damaged". A decode may take what the largest picture takes in its file's layout; it reads a
// strip a row at a time and takes no such block at all.
TEST(TiffDecode, TheLargestPictureOfSixteenBitRgbaInOneDeflateStripDecodes)
{
    constexpr uint32_t kSide = 8192;
    // Straight red 0x80, green 0x40, blue 0xFF at alpha 0x66, as 16-bit samples.
    const std::vector<uint8_t> pixel { 0x80, 0x80, 0x40, 0x40, 0xFF, 0xFF, 0x66, 0x66 };
    const std::vector<uint8_t> strip = RepeatingZlib(pixel, uint64_t(kSide) * kSide * pixel.size());
    const auto entry = [](uint16_t tag, ts::TiffType type, uint32_t count, std::vector<uint8_t> value) {
        return ts::TiffEntry { tag, type, count, std::move(value) };
    };
    const std::vector<uint8_t> file = ts::TiffOf(
        {
            entry(256, ts::kTiffLong, 1, ts::LeBytes(kSide, 4)),
            entry(257, ts::kTiffLong, 1, ts::LeBytes(kSide, 4)),
            entry(258, ts::kTiffShort, 4, { 16, 0, 16, 0, 16, 0, 16, 0 }),
            entry(259, ts::kTiffShort, 1, ts::LeBytes(kDeflate, 2)),
            entry(262, ts::kTiffShort, 1, ts::LeBytes(2, 2)), // RGB
            entry(273, ts::kTiffLong, 1, ts::LeBytes(8, 4)), entry(277, ts::kTiffShort, 1, ts::LeBytes(4, 2)),
            entry(278, ts::kTiffLong, 1, ts::LeBytes(kSide, 4)),
            entry(279, ts::kTiffLong, 1, ts::LeBytes(strip.size(), 4)),
            entry(338, ts::kTiffShort, 1, ts::LeBytes(2, 2)), // unassociated alpha
        },
        strip);
    const std::optional<Image> image = DecodeImage(file);
    ASSERT_TRUE(image.has_value()) << "refused";
    const uint32_t expected
        = 0x66000000u | ((0x80u * 0x66 / 255) << 16) | ((0x40u * 0x66 / 255) << 8) | 0x66u;
    size_t wrong = 0;
    for (const uint32_t p : image->pixels)
        wrong += p != expected ? 1 : 0;
    EXPECT_EQ(wrong, 0u) << std::hex << image->pixels.front() << " and " << image->pixels.back() << " for "
                         << expected;
}

// A tile is decoded whole into a buffer of the decode's: the memory a decode may take is sized
// by the file's layout, 8 bytes a pixel for 16-bit RGBA. As 32-bit pixels would have it (256 MB),
// a tile of 8192 x 4112 such pixels (263 MB, each of two in the same 3 MB of Deflate data) was
// more than a decode may take, and the picture "damaged".
namespace {

constexpr uint16_t kZstd = 50000;

/// A ZSTD frame of `total` bytes that all are `byte`: blocks of 128 KB, each one byte repeated.
std::vector<uint8_t> RepeatingZstd(uint8_t byte, uint64_t total)
{
    constexpr uint32_t kBlock = 128 << 10;
    std::vector<uint8_t> z { 0x28, 0xB5, 0x2F, 0xFD, 0x00, 0x38 }; // a window of 128 KB
    for (uint64_t done = 0; done < total;) {
        const auto n = uint32_t(std::min<uint64_t>(kBlock, total - done));
        done += n;
        const uint32_t header = (n << 3) | (1u << 1) | (done == total ? 1u : 0u); // repeat, last
        z.insert(z.end(), { uint8_t(header), uint8_t(header >> 8), uint8_t(header >> 16), byte });
    }
    return z;
}

/// A picture two tiles wide of 16-bit RGBA, whose tile holds more than the largest picture's
/// 32-bit pixels, in Deflate (decoded as it is read) or ZSTD (decoded whole by libtiff, in a
/// buffer as large as the layout's samples of the largest picture allow).
void ExpectATileOfSixteenBitRgbaLargerThanThePicturesThirtyTwoBitPixelsDecodes(uint16_t compression)
{
    constexpr uint32_t kTileWidth = 8192, kTileLength = 4112, kWidth = kTileWidth + 16;
    const uint8_t sample = compression == kZstd ? 0x66 : 0;
    const std::vector<uint8_t> pixel = compression == kZstd
        ? std::vector<uint8_t>(8, sample)
        : std::vector<uint8_t> { 0x80, 0x80, 0x40, 0x40, 0xFF, 0xFF, 0x66, 0x66 };
    const uint64_t tileBytes = uint64_t(kTileWidth) * kTileLength * pixel.size();
    const std::vector<uint8_t> tile
        = compression == kZstd ? RepeatingZstd(sample, tileBytes) : RepeatingZlib(pixel, tileBytes);
    const auto entry = [](uint16_t tag, ts::TiffType type, uint32_t count, std::vector<uint8_t> value) {
        return ts::TiffEntry { tag, type, count, std::move(value) };
    };
    std::vector<uint8_t> offsets = ts::LeBytes(8, 4), counts = ts::LeBytes(tile.size(), 4);
    offsets.insert(offsets.end(), offsets.begin(), offsets.end());
    counts.insert(counts.end(), counts.begin(), counts.end());
    const std::vector<uint8_t> file = ts::TiffOf(
        {
            entry(256, ts::kTiffLong, 1, ts::LeBytes(kWidth, 4)),
            entry(257, ts::kTiffLong, 1, ts::LeBytes(kTileLength, 4)),
            entry(258, ts::kTiffShort, 4, { 16, 0, 16, 0, 16, 0, 16, 0 }),
            entry(259, ts::kTiffShort, 1, ts::LeBytes(compression, 2)),
            entry(262, ts::kTiffShort, 1, ts::LeBytes(2, 2)), // RGB
            entry(277, ts::kTiffShort, 1, ts::LeBytes(4, 2)),
            entry(322, ts::kTiffLong, 1, ts::LeBytes(kTileWidth, 4)),
            entry(323, ts::kTiffLong, 1, ts::LeBytes(kTileLength, 4)), entry(324, ts::kTiffLong, 2, offsets),
            entry(325, ts::kTiffLong, 2, counts),
            entry(338, ts::kTiffShort, 1, ts::LeBytes(2, 2)), // unassociated alpha
        },
        tile);
    const std::optional<Image> image = DecodeImage(file);
    ASSERT_TRUE(image.has_value()) << "refused";
    const uint32_t expected = compression == kZstd
        ? 0x66000000u | ((0x66u * 0x66 / 255) * 0x010101u)
        : 0x66000000u | ((0x80u * 0x66 / 255) << 16) | ((0x40u * 0x66 / 255) << 8) | 0x66u;
    const auto wrong = size_t(std::count_if(
        image->pixels.begin(), image->pixels.end(), [expected](uint32_t p) { return p != expected; }));
    EXPECT_EQ(wrong, 0u);
}

} // namespace

TEST(TiffDecode, ATileOfSixteenBitRgbaLargerThanThePicturesThirtyTwoBitPixelsDecodes)
{
    for (const uint16_t compression : { kDeflate, kZstd }) {
        SCOPED_TRACE(compression);
        ExpectATileOfSixteenBitRgbaLargerThanThePicturesThirtyTwoBitPixelsDecodes(compression);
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

/// Pictures of `width` x `height` whose whole picture is one strip or one tile, in each codec a
/// test can write and each path of the decode.
std::vector<std::pair<std::string, std::vector<uint8_t>>> OnePiecePictures(uint32_t width, uint32_t height)
{
    const ts::TiffSample sample = [](uint32_t x, uint32_t y, uint16_t s) -> uint16_t {
        return s == 1 && y % 3 == 0 ? 0x80 : uint16_t((x ^ (y * 3)) + s * 50) & 0xFF;
    };
    const ts::TiffPictureLayout rgb { .width = width, .height = height, .photometric = 2, .samples = 3 };
    std::vector<std::pair<std::string, std::vector<uint8_t>>> pictures;
    const auto add = [&](const std::string& what, ts::TiffPictureLayout layout) {
        pictures.emplace_back(what, ts::TiffPicture(layout, sample));
    };
    add("RGB, uncompressed", rgb);
    auto packBits = rgb;
    packBits.compression = 32773;
    packBits.compress = PackBits;
    add("RGB, PackBits", packBits);
    auto lzw = rgb;
    lzw.compression = 5;
    lzw.compress = Lzw;
    add("RGB, LZW", lzw);
    auto deflate = rgb;
    deflate.compression = kDeflate;
    deflate.compress = ts::StoredZlib;
    add("RGB, Deflate", deflate);
    auto planar = rgb;
    planar.planar = true;
    add("RGB a plane a sample", planar);
    auto bottomUp = rgb;
    bottomUp.orientation = 3;
    add("RGB bottom up, right to left", bottomUp);
    add("grey with unassociated alpha", { .width = width, .height = height, .samples = 2, .extra = { 2 } });
    auto tile = rgb;
    tile.tileSide = std::max(width, height);
    add("RGB in one tile", tile);
    auto deflateTile = deflate;
    deflateTile.tileSide = tile.tileSide;
    add("RGB in one tile, Deflate", deflateTile);
    auto tiles = rgb;
    tiles.tileSide = std::max(width, height) / 2;
    add("RGB in four tiles", tiles);
    return pictures;
}

} // namespace

// A strip or a tile that holds the whole picture was decoded whole between two questions of the
// cancel flag, into a buffer of the strip, and converted whole into the picture: cancelled, such
// a decode went on for over a second. The decode reads a strip a row at a time and converts a
// band of rows at a time, asking between; a tile, which libtiff decodes whole, is converted a
// band at a time. Raised at any question, the flag stops the decode there, with the rest of the
// picture unwritten; between two questions the decode touches a few megabytes at most.
TEST(TiffDecode, ADecodeOfOneStripOrTileStopsWithinItsRows)
{
    constexpr uint32_t kWidth = 2048, kHeight = 2048; // 16 MB of pixels, 12 MB of samples
    constexpr long kMostPages = 4096; // as the other codecs' decodes
    constexpr uint32_t kUnwritten = 0x01020304u;
    const size_t count = size_t(kWidth) * kHeight;
    const CancelPollHook previous = SetCancelPollHook(AskAndCount);
    for (const auto& [what, file] : OnePiecePictures(kWidth, kHeight)) {
        SCOPED_TRACE(what);
        // Fresh memory that nothing cleared, so that what the decode touches is counted.
        const std::unique_ptr<uint32_t[]> memory(new uint32_t[count]);
        const PixelTarget target = [&memory](ImageSize) { return memory.get(); };
        std::atomic<bool> flag { false };
        g_flag = &flag;
        g_raiseAt = 0;
        g_asked = 0;
        ts::FaultsBetweenQuestions::Start();
        ts::FaultsBetweenQuestions::Watch(memory.get(), sizeof(uint32_t) * count);
        AskAndCount(&flag); // from the start
        ASSERT_TRUE(DecodeImage(file, target, &flag));
        AskAndCount(&flag); // and from the last question to the end
        const int asked = g_asked.load() - 2;
        EXPECT_LT(ts::FaultsBetweenQuestions::Most(), kMostPages) << "pages";
        ASSERT_GE(asked, 8) << "questions";

        // Raised halfway: the decode stops at that question, the rest of the picture unwritten.
        std::fill_n(memory.get(), count, kUnwritten);
        g_asked = 0;
        g_raiseAt = asked / 2;
        EXPECT_FALSE(DecodeImage(file, target, &flag));
        EXPECT_EQ(g_asked.load(), asked / 2) << "the decode went on after it was cancelled";
        const auto written
            = size_t(count - size_t(std::count(memory.get(), memory.get() + count, kUnwritten)));
        EXPECT_LT(written, count * 3 / 4) << "pixels written";
        EXPECT_GT(written, 0u) << "pixels written";
    }
    g_flag = nullptr;
    SetCancelPollHook(previous);
}

// One row of a picture was decoded whole between two questions: one row of the widest picture,
// 16-bit RGBA in Deflate, went on for 0.7 s after the flag was raised, and an 8-bit grey one
// reported success although cancelled. Such a row is read and converted a piece of columns at a
// time, asking between pieces, touching a few megabytes at most between two questions (a row
// decoded whole touches its 8 MB); raised at any question, the flag stops the decode there, and
// a cancelled decode is never a success.
TEST(TiffDecode, ADecodeOfOneWideRowStopsWithinItsColumns)
{
    constexpr long kMostPages = 1024;
    constexpr uint32_t kUnwritten = 0x01020304u;
    constexpr uint32_t kRgbaWidth = uint32_t(1) << 20, kGreyWidth = uint32_t(1) << 23; // 8 MB of samples
    const std::vector<uint8_t> pixel { 0x80, 0x80, 0x40, 0x40, 0xFF, 0xFF, 0x66, 0x66 };
    const std::vector<uint8_t> rgba = RepeatingZlib(pixel, uint64_t(kRgbaWidth) * pixel.size());
    const std::vector<uint8_t> grey(kGreyWidth, 0x5A);
    const auto entry = [](uint16_t tag, ts::TiffType type, uint32_t count, std::vector<uint8_t> value) {
        return ts::TiffEntry { tag, type, count, std::move(value) };
    };
    const struct {
        const char* what;
        uint32_t width;
        std::vector<uint8_t> file;
    } cases[] = {
        { "16-bit RGBA, Deflate", kRgbaWidth,
            ts::TiffOf(
                {
                    entry(256, ts::kTiffLong, 1, ts::LeBytes(kRgbaWidth, 4)),
                    entry(257, ts::kTiffLong, 1, ts::LeBytes(1, 4)),
                    entry(258, ts::kTiffShort, 4, { 16, 0, 16, 0, 16, 0, 16, 0 }),
                    entry(259, ts::kTiffShort, 1, ts::LeBytes(kDeflate, 2)),
                    entry(262, ts::kTiffShort, 1, ts::LeBytes(2, 2)),
                    entry(273, ts::kTiffLong, 1, ts::LeBytes(8, 4)),
                    entry(277, ts::kTiffShort, 1, ts::LeBytes(4, 2)),
                    entry(278, ts::kTiffLong, 1, ts::LeBytes(1, 4)),
                    entry(279, ts::kTiffLong, 1, ts::LeBytes(rgba.size(), 4)),
                    entry(338, ts::kTiffShort, 1, ts::LeBytes(2, 2)),
                },
                rgba) },
        { "grey, uncompressed", kGreyWidth, ts::TiffOf(ts::GreyTiffEntries(kGreyWidth, 1), grey) },
    };
    const CancelPollHook previous = SetCancelPollHook(AskAndCount);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh memory that nothing cleared, so that what the decode touches is counted.
        const std::unique_ptr<uint32_t[]> memory(new uint32_t[c.width]);
        const PixelTarget target = [&memory](ImageSize) { return memory.get(); };
        std::atomic<bool> flag { false };
        g_flag = &flag;
        g_raiseAt = 0;
        g_asked = 0;
        ts::FaultsBetweenQuestions::Start();
        ts::FaultsBetweenQuestions::Watch(memory.get(), sizeof(uint32_t) * c.width);
        AskAndCount(&flag);
        ASSERT_TRUE(DecodeImage(c.file, target, &flag));
        AskAndCount(&flag);
        const int asked = g_asked.load() - 2;
        EXPECT_LT(ts::FaultsBetweenQuestions::Most(), kMostPages) << "pages";
        ASSERT_GE(asked, 8) << "questions";
        for (const int raiseAt : { 1, asked / 2, asked }) {
            SCOPED_TRACE(raiseAt);
            std::fill_n(memory.get(), c.width, kUnwritten);
            flag = false;
            g_asked = 0;
            g_raiseAt = raiseAt;
            EXPECT_FALSE(DecodeImage(c.file, target, &flag));
            EXPECT_EQ(g_asked.load(), raiseAt) << "the decode went on after it was cancelled";
            const auto written
                = size_t(c.width - size_t(std::count(memory.get(), memory.get() + c.width, kUnwritten)));
            if (raiseAt < asked) {
                EXPECT_LT(written, size_t(c.width) * 3 / 4) << "pixels written";
            }
        }
    }
    g_flag = nullptr;
    SetCancelPollHook(previous);
}
