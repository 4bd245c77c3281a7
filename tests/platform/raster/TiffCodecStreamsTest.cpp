// The data of a TIFF picture's strips and tiles in the codecs the decode reads itself (none,
// PackBits, LZW, Deflate) reads as libtiff's strip and tile reader reads it, on every route a
// decode may take: bytes filled from their lowest bit (FillOrder 2), PackBits runs that go on
// past a row's end, LZW whose table fills without a clear code or of the old kind, Deflate data
// that ends early or runs on. The codecs' streams are crafted here and placed in files libtiff
// writes around them.

#include "platform/raster/testing/TiffReference.h"
#include "tests/platform/raster/TiffWritten.h"
#include "tests/support/CraftedPictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace tiffwritten;
namespace ts = testsupport;

namespace {

/// Each byte with its bits in the other order, as a file of FillOrder 2 holds it.
uint8_t Reversed(uint8_t byte)
{
    uint8_t r = 0;
    for (int bit = 0; bit < 8; ++bit)
        r = uint8_t(r | (((byte >> bit) & 1) << (7 - bit)));
    return r;
}

/// Every one of `pieces` of `written` as the data `encode` makes of it, to be written as it is.
Written Encoded(
    Written written, const std::function<std::vector<uint8_t>(const std::vector<uint8_t>&)>& encode)
{
    for (std::vector<uint8_t>& piece : written.pieces)
        piece = encode(piece);
    written.layout.compressed = true;
    return written;
}

/// Grey pictures of 8 bits, in one strip, of `width` x `height`, whose samples tell their place.
Written Grey(uint32_t width, uint32_t height, uint16_t compression, TiffRawLayout layout = {})
{
    layout.width = width;
    layout.height = height;
    layout.compression = compression;
    return Sampled(layout, Telling(8));
}

/// PackBits data of `raw` in runs that take no notice of rows: literal runs of `literal` bytes,
/// repeats where a byte repeats, and a no-op (-128) before every fifth run.
std::vector<uint8_t> PackBitsAcrossRows(const std::vector<uint8_t>& raw, size_t literal)
{
    std::vector<uint8_t> packed;
    size_t runs = 0;
    for (size_t at = 0; at < raw.size();) {
        if (++runs % 5 == 0)
            packed.push_back(0x80);
        size_t same = 1;
        while (at + same < raw.size() && same < 128 && raw[at + same] == raw[at])
            ++same;
        if (same >= 3) {
            packed.push_back(uint8_t(1 - int(same)));
            packed.push_back(raw[at]);
            at += same;
            continue;
        }
        const size_t n = std::min(literal, raw.size() - at);
        packed.push_back(uint8_t(n - 1));
        packed.insert(packed.end(), raw.begin() + std::ptrdiff_t(at), raw.begin() + std::ptrdiff_t(at + n));
        at += n;
    }
    return packed;
}

/// How an LZW stream is written.
struct LzwOptions {
    bool old = false; // codes' bits from the lowest, widened one entry later
    /// Once the table holds its 4096 entries, this many codes follow before a clear code (the
    /// table is cleared at once where there is none).
    std::optional<uint32_t> pastFull = std::nullopt;
    bool leadingClear = true;
};

/// `raw` as TIFF's LZW data, the table grown as far as `options` say.
std::vector<uint8_t> LzwOf(const std::vector<uint8_t>& raw, LzwOptions options = {})
{
    constexpr uint32_t kClear = 256, kEnd = 257, kFirst = 258, kCodes = 4096;
    std::vector<uint8_t> out;
    uint64_t bits = 0;
    uint32_t count = 0;
    const auto put = [&](uint32_t code, uint32_t width) {
        if (options.old) {
            bits |= uint64_t(code) << count;
            count += width;
            for (; count >= 8; count -= 8, bits >>= 8)
                out.push_back(uint8_t(bits));
        } else {
            bits = (bits << width) | code;
            count += width;
            for (; count >= 8; count -= 8)
                out.push_back(uint8_t(bits >> (count - 8)));
        }
    };
    // The code of each string the table holds, by its prefix's code and last byte; a string
    // belongs to the table since its last clear when its stamp is the clears' count.
    std::vector<uint16_t> codes(size_t(kCodes) * 256);
    std::vector<uint32_t> stamps(size_t(kCodes) * 256);
    uint32_t clears = 1;
    const auto slot = [](uint32_t prefix, uint8_t byte) { return size_t(prefix) * 256 + byte; };
    uint32_t next = kFirst;
    uint32_t past = 0; // codes written since the table filled
    // The width the decoder reads the next code at: it has one entry fewer than the encoder.
    const auto width = [&]() -> uint32_t {
        const uint32_t entries = next - 1;
        const uint32_t early = options.old ? 1 : 2;
        for (uint32_t w = 9; w < 12; ++w)
            if (entries <= (1u << w) - early)
                return w;
        return 12;
    };
    const auto clear = [&] {
        put(kClear, width());
        ++clears;
        next = kFirst;
        past = 0;
    };
    if (options.leadingClear)
        put(kClear, 9);
    if (raw.empty()) {
        put(kEnd, 9);
    } else {
        uint32_t prefix = raw[0];
        for (size_t i = 1; i <= raw.size(); ++i) {
            if (i < raw.size() && stamps[slot(prefix, raw[i])] == clears) {
                prefix = codes[slot(prefix, raw[i])];
                continue;
            }
            put(prefix, width());
            if (next < kCodes) {
                if (i < raw.size()) {
                    codes[slot(prefix, raw[i])] = uint16_t(next);
                    stamps[slot(prefix, raw[i])] = clears;
                }
                ++next;
            } else if (!options.pastFull || ++past > *options.pastFull) {
                clear();
            }
            if (i < raw.size())
                prefix = raw[i];
        }
        put(kEnd, width());
    }
    if (count > 0)
        put(0, 8 - count);
    return out;
}

/// Noise of `n` bytes, the same each time: each LZW code covers a byte or two, so that the
/// table fills within some thousands of bytes.
std::vector<uint8_t> Noise(size_t n, uint32_t seed)
{
    std::vector<uint8_t> bytes(n);
    for (uint8_t& b : bytes) {
        seed = seed * 1103515245u + 12345u;
        b = uint8_t(seed >> 24);
    }
    return bytes;
}

/// A grey picture of `width` x `height` whose samples are `samples`, row by row, in one strip of
/// LZW data `options` shape; or in tiles of tileWidth x tileLength, each of its own samples.
Written LzwGrey(uint32_t width, uint32_t height, const std::vector<uint8_t>& samples, LzwOptions options,
    uint32_t tileWidth = 0, uint32_t tileLength = 0)
{
    Written w { { .width = width,
                    .height = height,
                    .compression = kLzw,
                    .tileWidth = tileWidth,
                    .tileLength = tileLength,
                    .compressed = true },
        {}, {} };
    const auto at = [=](uint32_t x, uint32_t y) { return samples[(size_t(y) * width + x) % samples.size()]; };
    for (const Piece& p : PiecesOf(w.layout)) {
        std::vector<uint8_t> raw;
        for (uint32_t y = p.y; y < p.y + p.rows; ++y)
            for (uint32_t x = p.x; x < p.x + p.width; ++x)
                raw.push_back(at(x, y));
        w.pieces.push_back(LzwOf(raw, options));
    }
    w.expected = [at](uint32_t x, uint32_t y) {
        const uint32_t v = at(x, y);
        return 0xFF000000u | (v << 16) | (v << 8) | v;
    };
    return w;
}

/// Whether every route takes the file or every route refuses it; the first route's picture.
std::optional<Image> DecodeEveryRoute(const std::vector<uint8_t>& file, bool tiled)
{
    std::optional<Image> first;
    bool firstTaken = false;
    bool any = false;
    for (const Route& route : RoutesOf(tiled)) {
        SCOPED_TRACE(route.name);
        std::optional<Image> image = DecodeThrough(file, route.route);
        if (!any) {
            first = image;
            firstTaken = image.has_value();
            any = true;
            continue;
        }
        EXPECT_EQ(image.has_value(), firstTaken) << "taken on one route and refused on another";
        if (image && first) {
            EXPECT_EQ(image->pixels, first->pixels) << "another picture";
        }
    }
    return first;
}

/// A picture whose data libtiff takes or refuses.
struct TakenCase {
    std::string what;
    Written written;
    bool taken;
};

/// Decodes each case's file through every route: taken or refused as the case says, and where
/// taken, every pixel as written.
void ExpectTakenAsWritten(const std::vector<TakenCase>& cases)
{
    for (const TakenCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> file = TiffWriteRaw(c.written.layout, c.written.pieces).value();
        const std::optional<Image> image = DecodeEveryRoute(file, c.written.layout.tileWidth > 0);
        ASSERT_EQ(image.has_value(), c.taken);
        if (image) {
            EXPECT_EQ(WrongPixels(*image, c.written.expected, 0), 0u);
        }
    }
}

} // namespace

// libtiff reverses the bits of each byte of a file that says FillOrder 2 before it decodes it,
// whatever the codec. The decode's reader of the codecs it reads itself did not: uncompressed and
// PackBits data showed the reversed bytes, LZW and Deflate data was refused, in wide rows, in
// tiles read as strips and through the directory of our own.
TEST(TiffCodecStreams, FillOrderTwoIsReversedBeforeEveryCodecOnEveryRoute)
{
    const auto filled = [](TiffRawLayout layout, uint16_t bits = 8) {
        layout.fillOrder = 2;
        layout.bits = bits;
        return Sampled(layout, Telling(bits));
    };
    std::vector<LayoutCase> cases;
    for (const uint16_t compression : { uint16_t(1), kPackBits, kLzw, kDeflate }) {
        const std::string codec = std::to_string(compression);
        cases.push_back({ "strips of 8 rows, codec " + codec,
            filled({ .width = 300, .height = 52, .compression = compression, .rowsPerStrip = 8 }) });
        cases.push_back({ "a row wider than a band, codec " + codec,
            filled({ .width = 70001, .height = 2, .compression = compression }) });
        cases.push_back({ "a column of tall tiles, codec " + codec,
            filled({ .width = 300,
                .height = 520,
                .compression = compression,
                .tileWidth = 304,
                .tileLength = 256 }) });
        cases.push_back({ "tiles of 64 x 64, 16 bits, codec " + codec,
            filled(
                { .width = 150, .height = 70, .compression = compression, .tileWidth = 64, .tileLength = 64 },
                16) });
    }
    cases.push_back({ "RGB, LZW, predictor, a plane a sample",
        filled(WithSamples({ .width = 97,
                               .height = 41,
                               .compression = kLzw,
                               .planar = true,
                               .rowsPerStrip = 7,
                               .predictor = 2 },
            3)) });
    // Deflate data of a strip larger than 4 MB inflates as it is read, a smaller one's whole.
    cases.push_back({ "a strip of more than 4 MB, Deflate",
        filled({ .width = 70001, .height = 64, .compression = kDeflate }) });
    cases.push_back({ "bilevel, PackBits",
        filled({ .width = 33, .height = 9, .bits = 1, .compression = kPackBits, .rowsPerStrip = 4 }, 1) });
    ExpectDecoded(cases);
}

// Some writers say FillOrder 2 and write their bytes as they are: libtiff reverses them all the
// same, and so does the decode.
TEST(TiffCodecStreams, FillOrderTwoOverDataNotReversedShowsTheReversedBytes)
{
    for (const bool tiled : { false, true }) {
        SCOPED_TRACE(tiled ? "tiles" : "strips");
        const Written written
            = Grey(150, 70, 1, { .tileWidth = tiled ? 64u : 0u, .tileLength = tiled ? 64u : 0u });
        std::optional<std::vector<uint8_t>> file = TiffWriteRaw(written.layout, written.pieces);
        ASSERT_TRUE(file.has_value());
        SetTag(*file, 266, 2); // FillOrder
        const std::optional<Image> image = DecodeEveryRoute(*file, tiled);
        ASSERT_TRUE(image.has_value()) << "refused";
        EXPECT_EQ(WrongPixels(
                      *image,
                      [&](uint32_t x, uint32_t y) {
                          const uint32_t v = Reversed(uint8_t(written.expected(x, y)));
                          return 0xFF000000u | (v << 16) | (v << 8) | v;
                      },
                      0),
            0u);
    }
}

// The format packs each row apart, but libtiff's strip and tile reader decodes a strip whole and
// carries a PackBits run on past a row's end, as every reader a person has does. The decode cut
// each run at the row's end where it read a strip a row at a time: a 4 x 2 picture in one literal
// run of 8 bytes showed its second row wrong.
TEST(TiffCodecStreams, PackBitsRunsGoOnPastARowsEnd)
{
    std::vector<LayoutCase> cases;
    cases.push_back(
        { "4 x 2 in one literal run", Encoded(Grey(4, 2, kPackBits), [](const std::vector<uint8_t>& raw) {
             std::vector<uint8_t> packed { uint8_t(raw.size() - 1) };
             packed.insert(packed.end(), raw.begin(), raw.end());
             return packed;
         }) });
    for (const size_t literal : { size_t(5), size_t(128) }) {
        const auto encode
            = [literal](const std::vector<uint8_t>& raw) { return PackBitsAcrossRows(raw, literal); };
        const std::string runs = "literal runs of " + std::to_string(literal);
        cases.push_back({ "64 x 80, " + runs, Encoded(Grey(64, 80, kPackBits), encode) });
        cases.push_back({ "300 x 52 in strips of 8 rows, " + runs,
            Encoded(Grey(300, 52, kPackBits, { .rowsPerStrip = 8 }), encode) });
        cases.push_back({ "a column of tall tiles, " + runs,
            Encoded(Grey(300, 520, kPackBits, { .tileWidth = 304, .tileLength = 256 }), encode) });
        cases.push_back({ "flat rows, " + runs,
            Encoded(Sampled({ .width = 50, .height = 20, .compression = kPackBits },
                        [](uint32_t, uint32_t y, uint16_t) { return uint16_t(y * 9); }),
                encode) });
    }
    ExpectDecoded(cases);
}

// libtiff refuses a piece whose PackBits data ends before its rows do: a literal run cut short,
// or a repeat without its byte. A strip cut so reported success with wrong pixels.
TEST(TiffCodecStreams, PackBitsDataThatEndsEarlyIsRefused)
{
    const Written whole = Encoded(Grey(64, 80, kPackBits),
        [](const std::vector<uint8_t>& raw) { return PackBitsAcrossRows(raw, 128); });
    ASSERT_TRUE(DecodeEveryRoute(TiffWriteRaw(whole.layout, whole.pieces).value(), false).has_value());
    for (const size_t cut : { size_t(1), size_t(3), size_t(200) }) {
        SCOPED_TRACE(cut);
        Written written = whole;
        written.pieces[0].resize(written.pieces[0].size() - cut);
        EXPECT_FALSE(
            DecodeEveryRoute(TiffWriteRaw(written.layout, written.pieces).value(), false).has_value())
            << "taken, though its data ends before its last row";
    }
    // A repeat whose byte is missing, as the data's last byte.
    Written repeat = Encoded(Sampled({ .width = 8, .height = 1, .compression = kPackBits },
                                 [](uint32_t, uint32_t, uint16_t) { return uint16_t(7); }),
        [](const std::vector<uint8_t>&) { return std::vector<uint8_t> { 0xF9 }; });
    EXPECT_FALSE(DecodeEveryRoute(TiffWriteRaw(repeat.layout, repeat.pieces).value(), false).has_value());
}

// libtiff's LZW table holds 1024 entries more than 12-bit codes reach: data may go on without a
// clear code once the table is full, adding entries no code names, until those are full too.
// The decode's own LZW decoder refused the first code after 4096 entries, so that the same
// stream read in a narrow picture and was refused in a wide row or a tall tile.
TEST(TiffCodecStreams, LzwGoesOnPastAFullTableAsFarAsLibtiffDoes)
{
    const std::vector<uint8_t> noise = Noise(20000, 7);
    std::vector<TakenCase> cases;
    for (const uint32_t past : { 40u, 1023u, 1024u }) {
        const std::string codes = std::to_string(past) + " codes past a full table";
        const LzwOptions options { .pastFull = past };
        cases.push_back({ "a row of 70001, " + codes, LzwGrey(70001, 1, noise, options), past <= 1023 });
        cases.push_back({ "30 x 5000 in tiles of 32 x 4096, " + codes,
            LzwGrey(30, 5000, noise, options, 32, 4096), past <= 1023 });
        cases.push_back({ "300 x 40 in strips, " + codes, LzwGrey(300, 40, noise, options), past <= 1023 });
        cases.push_back({ "old kind, 300 x 40, " + codes,
            LzwGrey(300, 40, noise, { .old = true, .pastFull = past }), past <= 1023 });
    }
    ExpectTakenAsWritten(cases);
}

// LZW data as libtiff reads and refuses it: of the old kind (its codes' bits from the lowest,
// which libtiff tells from the first two bytes), and without a clear code first, with a code
// beyond the table, or ending before the picture does.
TEST(TiffCodecStreams, LzwOfEveryKindReadsOrIsRefusedAsLibtiffReadsIt)
{
    const std::vector<uint8_t> noise = Noise(9000, 3);
    const std::vector<uint8_t> flat(9000, 77);
    // A flat picture's data, the code at `index` (of 9 bits, as the first codes are) made `code`.
    const auto with = [&flat](size_t index, uint32_t code, bool old) {
        std::vector<uint8_t> data = LzwOf(flat, { .old = old });
        for (size_t bit = 0; bit < 9; ++bit) {
            const size_t at = index * 9 + bit;
            // The code's bits from its highest, or (the old kind) from its lowest.
            const bool set = ((code >> (old ? bit : 8 - bit)) & 1u) != 0;
            const auto mask = uint8_t(old ? 1u << (at % 8) : 0x80u >> (at % 8));
            data[at / 8] = uint8_t(set ? data[at / 8] | mask : data[at / 8] & ~mask);
        }
        return data;
    };
    const auto flatWith = [&](size_t index, uint32_t code, bool old) {
        return Encoded(
            LzwGrey(30, 30, flat, { .old = old }), [&](const auto&) { return with(index, code, old); });
    };
    const std::vector<TakenCase> cases {
        { "the old kind", LzwGrey(300, 30, noise, { .old = true }), true },
        { "the old kind, a flat picture", LzwGrey(300, 30, flat, { .old = true }), true },
        { "the old kind, in a row of 70001", LzwGrey(70001, 1, noise, { .old = true }), true },
        { "the old kind, in tall tiles", LzwGrey(300, 520, noise, { .old = true }, 304, 256), true },
        { "no clear code first", LzwGrey(300, 30, noise, { .leadingClear = false }), false },
        // Bytes alone, which a decoder that took no clear code first would read as they are.
        { "bytes alone, no clear code first",
            Encoded(LzwGrey(30, 1, noise, {}),
                [&noise](const std::vector<uint8_t>&) {
                    std::vector<uint8_t> data;
                    uint64_t bits = 0;
                    uint32_t count = 0;
                    for (size_t i = 0; i <= 30; ++i) {
                        bits = (bits << 9) | (i < 30 ? noise[i] : 257u); // the bytes, then the end
                        for (count += 9; count >= 8; count -= 8)
                            data.push_back(uint8_t(bits >> (count - 8)));
                    }
                    data.push_back(uint8_t(bits << (8 - count)));
                    return data;
                }),
            false },
        { "no clear code first, the old kind",
            LzwGrey(300, 30, noise, { .old = true, .leadingClear = false }), false },
        // The table's next entry is 258 after a clear (code 0), the first byte (1) and one code.
        { "a code beyond the table", flatWith(2, 300, false), false },
        { "a code beyond the table, the old kind", flatWith(2, 300, true), false },
        { "a first code after a clear beyond a byte", flatWith(1, 258, false), false },
        { "a first code after a clear beyond a byte, the old kind", flatWith(1, 258, true), false },
        { "the code the next entry makes", flatWith(2, 258, false), true },
        { "data that ends early",
            Encoded(LzwGrey(300, 30, noise, {}),
                [](const std::vector<uint8_t>& data) {
                    return std::vector<uint8_t>(data.begin(), data.end() - 100);
                }),
            false },
    };
    ExpectTakenAsWritten(cases);
}

// libtiff inflates a whole strip or tile in one call (with libdeflate), which takes data that
// decodes to more than the piece holds, leaving clear what the last block or copy that does not fit
// would have written, and refuses data that ends before the piece does or whose checksum is wrong.
// A decode that inflated the data as it was read showed all of such a block.
TEST(TiffCodecStreams, DeflateDataIsTakenAndRefusedAsLibtiffTakesIt)
{
    const Written written = Grey(300, 40, kDeflate);
    const std::vector<uint8_t> raw = written.pieces[0];
    // A zlib stream of stored blocks of `block` bytes of `data`, with its checksum.
    const auto stored = [](const std::vector<uint8_t>& data, size_t block, bool rightSum) {
        std::vector<uint8_t> z { 0x78, 0x01 };
        for (size_t at = 0;;) {
            const size_t n = std::min(block, data.size() - at);
            const bool last = at + n >= data.size();
            z.insert(z.end(),
                { uint8_t(last ? 1 : 0), uint8_t(n), uint8_t(n >> 8), uint8_t(~n), uint8_t(~n >> 8) });
            z.insert(z.end(), data.begin() + std::ptrdiff_t(at), data.begin() + std::ptrdiff_t(at + n));
            at += n;
            if (last)
                break;
        }
        ts::AppendBe32(z, ts::Adler32(1, data.data(), data.size()) ^ (rightSum ? 0u : 1u));
        return z;
    };
    std::vector<uint8_t> longer = raw;
    longer.insert(longer.end(), 5000, 9);
    struct Case {
        std::string what;
        std::vector<uint8_t> data;
        bool taken;
        size_t shown = 12000; // the bytes that show; the rest of the strip is black
    };
    const std::vector<Case> cases {
        { "stored blocks", stored(raw, 65535, true), true },
        { "data for more rows than the strip has, in blocks that end with the strip",
            stored(longer, 4000, true), true },
        { "data for more rows, its checksum wrong", stored(longer, 4000, false), true },
        { "data for more rows, a block past the strip's end", stored(longer, 5000, true), true, 10000 },
        { "data for more rows in one block", stored(longer, 65535, true), true, 0 },
        { "a wrong checksum", stored(raw, 65535, false), false },
        { "data that ends before the strip",
            stored(std::vector<uint8_t>(raw.begin(), raw.end() - 10), 65535, true), false },
        { "a stream cut short",
            [&] {
                std::vector<uint8_t> z = stored(raw, 65535, true);
                z.resize(z.size() / 2);
                return z;
            }(),
            false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Written w = written;
        w.pieces = { c.data };
        w.layout.compressed = true;
        const std::optional<Image> image = DecodeEveryRoute(TiffWriteRaw(w.layout, w.pieces).value(), false);
        ASSERT_EQ(image.has_value(), c.taken);
        if (image) {
            EXPECT_EQ(WrongPixels(
                          *image,
                          [&](uint32_t x, uint32_t y) {
                              return size_t(y) * 300 + x < c.shown ? written.expected(x, y) : 0xFF000000u;
                          },
                          0),
                0u);
        }
    }
}

// libtiff takes a strip's or tile's byte count beyond ten times its samples (and a megabyte) as
// that much, and reads the piece where the file holds so much: a wide strip whose count said
// 100 MB was refused.
TEST(TiffCodecStreams, AByteCountFarBeyondItsPieceIsWeighedAsLibtiffWeighsIt)
{
    for (const uint16_t compression : { uint16_t(1), kDeflate }) {
        SCOPED_TRACE(compression);
        const Written written = Grey(70001, 1, compression);
        std::vector<uint8_t> file = TiffWriteRaw(written.layout, written.pieces).value();
        const size_t count = EntryOf(file, 279) + 8; // StripByteCounts, one inline
        const size_t offset = Le(file, EntryOf(file, 273) + 8, 4);
        // The file holds ten times the strip's samples and a little more after the strip's start.
        file.resize(std::max(file.size(), offset + 70001 * 10 + 4096), 0);
        PutLe(file, count, 100u << 20, 4);
        const std::optional<Image> image = DecodeEveryRoute(file, false);
        ASSERT_TRUE(image.has_value()) << "refused";
        EXPECT_EQ(WrongPixels(*image, written.expected, 0), 0u);
    }
}

// libtiff adds up the horizontal predictor's differences in samples of 8 or 16 bits only, and
// refuses the predictor with samples of other sizes, and any other predictor for integers.
TEST(TiffCodecStreams, APredictorLibtiffRefusesIsRefused)
{
    struct Case {
        std::string what;
        uint16_t bits, predictor;
    };
    const std::vector<Case> cases {
        { "differences of 4-bit samples", 4, 2 },
        { "differences of 1-bit samples", 1, 2 },
        { "the floating-point predictor over integers", 8, 3 },
        { "a predictor that is none", 8, 7 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t rowBytes = (64 * c.bits + 7) / 8;
        Written w { { .width = 64,
                        .height = 8,
                        .bits = c.bits,
                        .compression = kLzw,
                        .predictor = c.predictor,
                        .compressed = true },
            { LzwOf(std::vector<uint8_t>(size_t(rowBytes) * 8, 0x21)) }, {} };
        const std::optional<std::vector<uint8_t>> file = TiffWriteRaw(w.layout, w.pieces);
        ASSERT_TRUE(file.has_value());
        EXPECT_FALSE(DecodeEveryRoute(*file, false).has_value());
    }
}

// Data that gives no pixels was read without a question of the flag: a strip whose first hundreds
// of megabytes are LZW clear codes, PackBits no-ops or empty Deflate blocks read on for seconds
// once it was raised. The codecs ask it after each 64 KB of data, whatever it gives.
TEST(TiffCodecStreams, DataThatGivesNoPixelsIsReadAskingTheFlag)
{
    constexpr size_t kFiller = size_t(4) << 20;
    // libtiff reads no more of a strip than ten times its samples; Deflate data of a strip beyond
    // 4 MB inflates as it is read, a smaller one's whole at once.
    const Written picture = Grey(2048, 2100, 1);
    const std::vector<uint8_t>& raw = picture.pieces[0];
    std::vector<uint8_t> clears;
    for (size_t i = 0; i < kFiller / 9 * 9; ++i) // eight clear codes of 9 bits in 9 bytes
        clears.push_back(uint8_t(i % 9 == 8 ? 0 : 0x80u >> (i % 9)));
    const std::vector<uint8_t> lzw = LzwOf(raw);
    clears.insert(clears.end(), lzw.begin(), lzw.end());
    std::vector<uint8_t> noOps(kFiller, 0x80);
    const std::vector<uint8_t> packed = PackBitsAcrossRows(raw, 128);
    noOps.insert(noOps.end(), packed.begin(), packed.end());
    std::vector<uint8_t> emptyBlocks { 0x78, 0x01 };
    while (emptyBlocks.size() < kFiller)
        emptyBlocks.insert(emptyBlocks.end(), { 0x00, 0x00, 0x00, 0xFF, 0xFF });
    for (size_t at = 0; at < raw.size(); at += 32768) {
        const size_t n = std::min<size_t>(32768, raw.size() - at);
        const bool last = at + n == raw.size();
        emptyBlocks.insert(emptyBlocks.end(),
            { uint8_t(last ? 1 : 0), uint8_t(n), uint8_t(n >> 8), uint8_t(~n), uint8_t(~n >> 8) });
        emptyBlocks.insert(
            emptyBlocks.end(), raw.begin() + std::ptrdiff_t(at), raw.begin() + std::ptrdiff_t(at + n));
    }
    ts::AppendBe32(emptyBlocks, ts::Adler32(1, raw.data(), raw.size()));
    const struct {
        const char* what;
        uint16_t compression;
        const std::vector<uint8_t>& data;
    } cases[] = {
        { "LZW clear codes", kLzw, clears },
        { "PackBits no-ops", kPackBits, noOps },
        { "empty Deflate blocks", kDeflate, emptyBlocks },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Written w = picture;
        w.layout.compression = c.compression;
        w.layout.compressed = true;
        w.pieces = { c.data };
        const std::vector<uint8_t> file = TiffWriteRaw(w.layout, w.pieces).value();
        const Raised whole = DecodeRaisingAt(file, {}, 0);
        ASSERT_TRUE(whole.decoded);
        EXPECT_GE(whole.asked, int(kFiller / (size_t(64) << 10)))
            << "questions over the data that gives no pixels";
        // The first question comes before the first band's data is read, the second within the
        // data that gives no pixels: raised there, the decode stops before any row is written.
        const Raised stopped = DecodeRaisingAt(file, {}, 2);
        EXPECT_FALSE(stopped.decoded);
        EXPECT_LE(stopped.asked, 3) << "read on after the flag";
        EXPECT_EQ(stopped.written, 0u) << "read on after the flag to the first rows";
    }
}

// Deflate data of a strip larger than 4 MB inflates as its rows are read, with zlib: refused, as
// libtiff refuses it, where its checksum is wrong or its stream ends before the strip does. Data
// whose every byte of the strip is there but whose checksum is missing is taken: libtiff inflates
// the data before its last four bytes and takes them for the checksum, which refuses a last block
// stored and may take one coded, and a read that refuses what libtiff reads is worse than one that
// shows a whole picture libtiff refuses.
TEST(TiffCodecStreams, DeflateDataInflatedAsItIsReadIsRefusedWhereItIsDamaged)
{
    const Written picture = Grey(2048, 2100, kDeflate);
    const std::vector<uint8_t>& raw = picture.pieces[0];
    ASSERT_GT(raw.size(), size_t(4) << 20);
    // `blocks` stored blocks of `data`, and its checksum.
    const auto stored = [](const std::vector<uint8_t>& data, size_t blocks, bool rightSum) {
        std::vector<uint8_t> z { 0x78, 0x01 };
        for (size_t block = 0, at = 0; block < blocks; ++block) {
            const size_t n = data.size() * (block + 1) / blocks - at;
            const bool last = block + 1 == blocks;
            z.insert(z.end(),
                { uint8_t(last ? 1 : 0), uint8_t(n), uint8_t(n >> 8), uint8_t(~n), uint8_t(~n >> 8) });
            z.insert(z.end(), data.begin() + std::ptrdiff_t(at), data.begin() + std::ptrdiff_t(at + n));
            at += n;
        }
        ts::AppendBe32(z, ts::Adler32(1, data.data(), data.size()) ^ (rightSum ? 0u : 1u));
        return z;
    };
    const size_t blocks = (raw.size() + 65534) / 65535;
    // So many blocks (of 5 bytes of header each; 52429 is the inverse of 5 modulo 65536) that the
    // checksum starts where a piece of 64 KB of the data does: it is read only once the strip's
    // last byte was.
    const size_t apart = size_t((65536 - (2 + raw.size()) % 65536) * 52429 % 65536);
    ASSERT_EQ((2 + 5 * apart + raw.size()) % 65536, 0u);
    const auto cut = [](std::vector<uint8_t> z, size_t bytes) {
        z.resize(z.size() - bytes);
        return z;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
        bool taken;
        bool byLibtiff;
    };
    const Case cases[] = {
        { "stored blocks", stored(raw, blocks, true), true, true },
        { "a wrong checksum", stored(raw, blocks, false), false, false },
        { "a wrong checksum read after the strip's last byte", stored(raw, apart, false), false, false },
        { "a checksum cut short", cut(stored(raw, blocks, true), 2), true, false },
        { "no checksum after the strip's last byte", cut(stored(raw, apart, true), 4), true, false },
        { "data that ends before the strip",
            stored(std::vector<uint8_t>(raw.begin(), raw.end() - 10), blocks, true), false, false },
        { "data that ends before the strip, bytes after it",
            [&] {
                std::vector<uint8_t> z
                    = stored(std::vector<uint8_t>(raw.begin(), raw.end() - 10), blocks, true);
                z.resize(z.size() + 100000, 0);
                return z;
            }(),
            false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Written w = picture;
        w.layout.compressed = true;
        w.pieces = { c.data };
        const std::vector<uint8_t> file = TiffWriteRaw(w.layout, w.pieces).value();
        namespace reference = platform::raster::testing;
        const bool libtiff = reference::TiffDecodeReference(file, { .pixels = 8u << 20 }).verdict
            == reference::TiffReference::Verdict::Decoded;
        EXPECT_EQ(libtiff, c.byLibtiff) << "by libtiff";
        const std::optional<Image> image = DecodeThrough(file, {});
        ASSERT_EQ(image.has_value(), c.taken);
        if (image) {
            EXPECT_EQ(WrongPixels(*image, picture.expected, 0), 0u);
        }
    }

    // libtiff's own data of a picture of few levels, which it codes in Huffman blocks, its
    // checksum left out: libtiff takes it, the zeros it reads past the data's end decoding as
    // samples beyond the strip. The decode takes it too, every sample as written.
    const Written quiet = Sampled(
        { .width = 2048, .height = 2100, .compression = kDeflate }, [](uint32_t x, uint32_t y, uint16_t) {
            return uint16_t(((x * 2654435761u) ^ (y * 40503u)) >> 13 & 3);
        });
    const std::vector<uint8_t> written = TiffWriteRaw(quiet.layout, quiet.pieces).value();
    const size_t dataAt = Le(written, EntryOf(written, 273) + 8, 4);
    Written coded = quiet;
    coded.layout.compressed = true;
    coded.pieces = { std::vector<uint8_t>(written.begin() + std::ptrdiff_t(dataAt),
        written.begin() + std::ptrdiff_t(dataAt + Le(written, EntryOf(written, 279) + 8, 4) - 4)) };
    const std::vector<uint8_t> file = TiffWriteRaw(coded.layout, coded.pieces).value();
    namespace reference = platform::raster::testing;
    ASSERT_EQ(reference::TiffDecodeReference(file, { .pixels = 8u << 20 }).verdict,
        reference::TiffReference::Verdict::Decoded)
        << "by libtiff";
    const std::optional<Image> image = DecodeThrough(file, {});
    ASSERT_TRUE(image.has_value()) << "refused where libtiff reads it";
    EXPECT_EQ(WrongPixels(*image, quiet.expected, 0), 0u);
}

// libtiff decides the kind of a picture's LZW by the first strip it decodes, and reads every strip
// so: a strip of the old kind after one of the current kind is read as the current kind, and one
// of the current kind after one of the old kind as the old kind. The decode agrees with libtiff.
TEST(TiffCodecStreams, TheFirstStripDecidesTheKindOfEveryStripsLzw)
{
    const std::vector<uint8_t> noise = Noise(300 * 20, 11);
    for (const bool oldFirst : { false, true }) {
        SCOPED_TRACE(oldFirst ? "the old kind first" : "the current kind first");
        Written w = LzwGrey(300, 40, noise, {});
        w.layout.rowsPerStrip = 20;
        const std::vector<uint8_t> top(noise.begin(), noise.begin() + 300 * 20);
        w.pieces = { LzwOf(top, { .old = oldFirst }), LzwOf(top, { .old = !oldFirst }) };
        const std::vector<uint8_t> file = TiffWriteRaw(w.layout, w.pieces).value();
        const platform::raster::testing::TiffReference reference
            = platform::raster::testing::TiffDecodeReference(file);
        using Verdict = platform::raster::testing::TiffReference::Verdict;
        ASSERT_NE(reference.verdict, Verdict::Unjudged);
        const bool libtiffTakes = reference.verdict == Verdict::Decoded;
        const std::optional<Image> image = DecodeEveryRoute(file, false);
        ASSERT_EQ(image.has_value(), libtiffTakes);
        if (image) {
            EXPECT_EQ(image->pixels, reference.pixels);
        }
    }
}
