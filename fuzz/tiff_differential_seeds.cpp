// Writes the seed corpus of the tiff_differential target into the folder named on the command
// line: small files, written by libtiff from their samples or from streams made here that
// libtiff's encoders never write (PackBits runs across rows, LZW whose table fills and goes on
// without a clear code, LZW without a leading clear code, old-style LZW), in every layout,
// codec and route the target judges. Not part of the product; run it by hand after a change:
//   cmake --build build-test --target tiff_differential_seeds
//   build-test/fuzz/tiff_differential_seeds fuzz/corpus/tiff_differential

#include "platform/raster/testing/TiffWriteRaw.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

using platform::raster::testing::TiffRawLayout;
using platform::raster::testing::TiffWriteRaw;

namespace {

constexpr uint16_t kNone = 1;
constexpr uint16_t kLzw = 5;
constexpr uint16_t kDeflate = 8;
constexpr uint16_t kAdobeDeflate = 32946;
constexpr uint16_t kPackBits = 32773;
constexpr uint16_t kWhiteIsZero = 0;
constexpr uint16_t kBlackIsZero = 1;
constexpr uint16_t kRgb = 2;
constexpr uint16_t kPalette = 3;
constexpr uint16_t kUnspecified = 0;
constexpr uint16_t kAssociated = 1;
constexpr uint16_t kUnassociated = 2;

/// A sample's value at (x, y) of the data, also beyond the picture in a tile's rest.
using Sample = std::function<uint16_t(uint32_t x, uint32_t y, uint16_t sample)>;

/// Samples that tell their place and channel, kept within `bits`; 16-bit samples' bytes differ.
Sample Telling(uint16_t bits)
{
    return [bits](uint32_t x, uint32_t y, uint16_t s) -> uint16_t {
        const auto v = uint16_t((x * 37 + y * 19 + s * 71 + (x / 7) * (y / 5)) % 256);
        if (bits == 16)
            return uint16_t((v << 8) | (v ^ 0x5A));
        return uint16_t(v >> (8 - std::min<uint16_t>(bits, 8)));
    };
}

/// Samples that change slowly, so that large pictures compress to a few KB.
Sample Smooth(uint16_t bits)
{
    return [bits](uint32_t x, uint32_t y, uint16_t s) -> uint16_t {
        const auto v = uint16_t((x / 4096 * 29 + y / 256 * 13 + s * 80) % 256);
        return bits == 16 ? uint16_t(v * 257) : v;
    };
}

/// The decoded bytes of each strip or tile of `layout` (a plane after another), from `sample`:
/// each row of a piece starts on a byte, 16-bit samples in the file's byte order.
std::vector<std::vector<uint8_t>> Decoded(const TiffRawLayout& layout, const Sample& sample)
{
    const bool tiled = layout.tileWidth > 0;
    const uint32_t pieceWidth = tiled ? layout.tileWidth : layout.width;
    const uint32_t pieceRows = tiled ? layout.tileLength
        : layout.rowsPerStrip > 0    ? layout.rowsPerStrip
                                     : layout.height;
    std::vector<std::vector<uint8_t>> pieces;
    const uint16_t planes = layout.planar ? layout.samples : 1;
    for (uint16_t plane = 0; plane < planes; ++plane)
        for (uint32_t py = 0; py < layout.height; py += pieceRows)
            for (uint32_t px = 0; px < (tiled ? layout.width : 1); px += pieceWidth) {
                std::vector<uint8_t> data;
                const uint32_t rows = tiled ? pieceRows : std::min(pieceRows, layout.height - py);
                for (uint32_t y = py; y < py + rows; ++y) {
                    uint32_t used = 0;
                    uint8_t byte = 0;
                    for (uint32_t x = px; x < px + pieceWidth; ++x)
                        for (uint16_t s = 0; s < layout.samples; ++s) {
                            if (layout.planar && s != plane)
                                continue;
                            const uint16_t v = sample(x, y, s);
                            if (layout.bits < 8) {
                                byte = uint8_t(byte | (v << (8 - layout.bits - used)));
                                used += layout.bits;
                                if (used == 8) {
                                    data.push_back(byte);
                                    byte = 0;
                                    used = 0;
                                }
                            } else if (layout.bits == 16) {
                                // libtiff swaps what it is given to a big-endian file's order.
                                data.push_back(uint8_t(v));
                                data.push_back(uint8_t(v >> 8));
                            } else {
                                data.push_back(uint8_t(v));
                            }
                        }
                    if (used > 0)
                        data.push_back(byte);
                }
                pieces.push_back(std::move(data));
            }
    return pieces;
}

/// PackBits over a whole strip: runs and literals up to 128 bytes, across the ends of rows.
std::vector<uint8_t> PackBitsAcrossRows(const std::vector<uint8_t>& in)
{
    std::vector<uint8_t> out;
    size_t i = 0;
    while (i < in.size()) {
        size_t run = 1;
        while (i + run < in.size() && run < 128 && in[i + run] == in[i])
            ++run;
        if (run >= 3) {
            out.push_back(uint8_t(257 - run));
            out.push_back(in[i]);
            i += run;
            continue;
        }
        size_t literal = 0;
        while (i + literal < in.size() && literal < 128) {
            if (i + literal + 2 < in.size() && in[i + literal] == in[i + literal + 1]
                && in[i + literal] == in[i + literal + 2])
                break;
            ++literal;
        }
        out.push_back(uint8_t(literal - 1));
        out.insert(out.end(), in.begin() + std::ptrdiff_t(i), in.begin() + std::ptrdiff_t(i + literal));
        i += literal;
    }
    return out;
}

/// How an LZW stream of our own is made.
struct LzwStyle {
    bool leadingClear = true;
    /// Old-style codes: bits from each byte's lowest, widths growing one code later.
    bool old = false;
    /// Once the table's 4096 codes are taken, the codes written on without a clear code before
    /// the table starts again (libtiff's encoder clears as the table fills).
    uint32_t beyondFull = 0;
};

std::vector<uint8_t> Lzw(const std::vector<uint8_t>& in, const LzwStyle& style)
{
    constexpr uint32_t kClear = 256, kEnd = 257, kFirst = 258, kLast = 4095;
    std::vector<uint8_t> out;
    uint64_t bits = 0;
    uint32_t pending = 0;
    const auto put = [&](uint32_t code, uint32_t width) {
        if (style.old) {
            bits |= uint64_t(code) << pending;
            pending += width;
            for (; pending >= 8; pending -= 8, bits >>= 8)
                out.push_back(uint8_t(bits));
        } else {
            bits = (bits << width) | code;
            pending += width;
            for (; pending >= 8; pending -= 8)
                out.push_back(uint8_t(bits >> (pending - 8)));
        }
    };
    // The codes written since the last clear code tell the width the reader takes the next in:
    // it adds an entry for each code after the first.
    uint32_t written = 0;
    const auto width = [&] {
        const uint32_t entries = kFirst + (written > 0 ? written - 1 : 0);
        const uint32_t early = style.old ? 0 : 1;
        if (entries + early >= 2048)
            return 12u;
        if (entries + early >= 1024)
            return 11u;
        return entries + early >= 512 ? 10u : 9u;
    };
    std::unordered_map<uint32_t, uint32_t> table;
    uint32_t beyond = 0;
    const auto code = [&](uint32_t c) {
        put(c, width());
        ++written;
    };
    const auto clear = [&] {
        put(kClear, width());
        written = 0;
        table.clear();
        beyond = 0;
    };
    if (style.leadingClear)
        clear();
    int64_t prefix = -1;
    for (const uint8_t byte : in) {
        if (prefix < 0) {
            prefix = byte;
            continue;
        }
        const uint32_t key = (uint32_t(prefix) << 8) | byte;
        if (const auto found = table.find(key); found != table.end()) {
            prefix = found->second;
            continue;
        }
        const uint32_t next = kFirst + written;
        code(uint32_t(prefix));
        prefix = byte;
        if (next <= kLast) {
            table.emplace(key, next);
            // libtiff's own encoder clears once the table holds 4094 codes.
            if (style.beyondFull == 0 && next + 1 >= kLast - 1)
                clear();
        } else if (++beyond >= style.beyondFull) {
            clear();
        }
    }
    if (prefix >= 0)
        code(uint32_t(prefix));
    put(kEnd, width());
    if (pending > 0)
        put(0, 8 - pending);
    return out;
}

/// A greyscale palette of `bits` with a colour of its own at each end; entries of 16 bits
/// unless `narrow`, when every entry is below 256.
std::vector<uint16_t> Palette(uint16_t bits, bool narrow)
{
    const uint32_t n = 1u << bits;
    std::vector<uint16_t> map(3 * n);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t level = i * 255 / (n - 1);
        map[i] = uint16_t(narrow ? level : level * 257);
        map[n + i] = uint16_t(narrow ? (level * 3 / 4) : (level * 3 / 4) * 257 + 100);
        map[2 * n + i] = uint16_t(narrow ? 255 - level : (255 - level) * 257);
    }
    return map;
}

struct Seeds {
    std::filesystem::path folder;
    int written = 0;
    bool failed = false;

    void Write(
        const std::string& name, const TiffRawLayout& layout, const std::vector<std::vector<uint8_t>>& pieces)
    {
        const std::optional<std::vector<uint8_t>> file = TiffWriteRaw(layout, pieces);
        if (!file) {
            std::fprintf(stderr, "libtiff does not write %s\n", name.c_str());
            failed = true;
            return;
        }
        std::ofstream(folder / (name + ".tif"), std::ios::binary)
            .write(reinterpret_cast<const char*>(file->data()), std::streamsize(file->size()));
        ++written;
    }

    /// `layout` from `sample`, compressed by libtiff.
    void Sampled(const std::string& name, const TiffRawLayout& layout, const Sample& sample)
    {
        Write(name, layout, Decoded(layout, sample));
    }

    /// `layout` from `sample`, each piece encoded by `encode` (and its bits reversed under fill
    /// order 2).
    void Encoded(const std::string& name, TiffRawLayout layout, const Sample& sample,
        const std::function<std::vector<uint8_t>(const std::vector<uint8_t>&)>& encode)
    {
        std::vector<std::vector<uint8_t>> pieces = Decoded(layout, sample);
        for (std::vector<uint8_t>& piece : pieces) {
            piece = encode(piece);
            if (layout.fillOrder == 2)
                for (uint8_t& b : piece) {
                    uint8_t reversed = 0;
                    for (int bit = 0; bit < 8; ++bit)
                        reversed = uint8_t(reversed | (((b >> bit) & 1) << (7 - bit)));
                    b = reversed;
                }
        }
        layout.compressed = true;
        Write(name, layout, pieces);
    }
};

TiffRawLayout Grey(uint32_t width, uint32_t height, uint16_t bits, uint16_t compression)
{
    return { .width = width, .height = height, .bits = bits, .compression = compression };
}

TiffRawLayout Rgb(uint32_t width, uint32_t height, uint16_t bits, uint16_t compression)
{
    return { .width = width,
        .height = height,
        .bits = bits,
        .samples = 3,
        .photometric = kRgb,
        .compression = compression };
}

template <typename F> TiffRawLayout With(TiffRawLayout layout, F change)
{
    change(layout);
    return layout;
}

void WriteAll(Seeds& seeds)
{
    // Grey of every depth, black or white at zero, strips of a few rows.
    for (const uint16_t bits : { 1, 2, 4, 8, 16 })
        for (const uint16_t photometric : { kBlackIsZero, kWhiteIsZero }) {
            TiffRawLayout layout = Grey(29, 13, bits, kNone);
            layout.photometric = photometric;
            layout.rowsPerStrip = 4;
            seeds.Sampled(
                "grey" + std::to_string(bits) + (photometric == kWhiteIsZero ? "-white" : "") + "-strips",
                layout, Telling(bits));
        }
    // Palettes of every depth, of 16-bit entries and of entries all below 256.
    for (const uint16_t bits : { 1, 2, 4, 8 })
        for (const bool narrow : { false, true }) {
            TiffRawLayout layout = Grey(27, 11, bits, bits == 4 ? kPackBits : bits == 8 ? kLzw : kNone);
            layout.photometric = kPalette;
            layout.colormap = Palette(bits, narrow);
            if (bits == 8)
                layout.tileWidth = layout.tileLength = 16;
            seeds.Sampled(
                "palette" + std::to_string(bits) + (narrow ? "-narrow" : ""), layout, Telling(bits));
        }

    // Every codec, with and without the predictor, 8 and 16 bits, either byte order, strips and tiles.
    struct Codec {
        const char* name;
        uint16_t compression;
        uint16_t predictor;
    };
    const Codec codecs[] = {
        { "none", kNone, 1 },
        { "lzw", kLzw, 1 },
        { "lzw-predictor", kLzw, 2 },
        { "packbits", kPackBits, 1 },
        { "deflate", kDeflate, 1 },
        { "deflate-predictor", kDeflate, 2 },
        { "adobe-deflate-predictor", kAdobeDeflate, 2 },
    };
    for (const Codec& codec : codecs)
        for (const uint16_t bits : { 8, 16 }) {
            const std::string depth = std::to_string(bits);
            TiffRawLayout rgb = Rgb(23, 9, bits, codec.compression);
            rgb.predictor = codec.predictor;
            rgb.rowsPerStrip = 4;
            rgb.bigEndian = bits == 16;
            seeds.Sampled(std::string("rgb") + depth + "-" + codec.name + "-strips", rgb, Telling(bits));
            TiffRawLayout tiles = rgb;
            tiles.rowsPerStrip = 0;
            tiles.width = 37;
            tiles.height = 21;
            tiles.tileWidth = tiles.tileLength = 16;
            tiles.bigEndian = false;
            seeds.Sampled(std::string("rgb") + depth + "-" + codec.name + "-tiles", tiles, Telling(bits));
            // Either fill order, in each codec.
            TiffRawLayout filled = Grey(31, 7, bits, codec.compression);
            filled.predictor = codec.predictor;
            filled.fillOrder = 2;
            filled.rowsPerStrip = 3;
            seeds.Sampled(
                std::string("grey") + depth + "-" + codec.name + "-fill-order-2", filled, Telling(bits));
        }

    // Alpha of every kind, contiguous and planar, strips and tiles.
    struct Alpha {
        const char* name;
        uint16_t kind;
    };
    for (const Alpha alpha : { Alpha { "associated", kAssociated }, Alpha { "unassociated", kUnassociated },
             Alpha { "unspecified", kUnspecified } })
        for (const bool planar : { false, true })
            for (const uint16_t bits : { 8, 16 }) {
                const std::string suffix
                    = std::string("-") + alpha.name + (planar ? "-planar" : "") + "-" + std::to_string(bits);
                TiffRawLayout rgba = Rgb(19, 10, bits, planar ? kDeflate : kLzw);
                rgba.samples = 4;
                rgba.extra = { alpha.kind };
                rgba.planar = planar;
                rgba.rowsPerStrip = 3;
                seeds.Sampled("rgba" + suffix, rgba, Telling(bits));
                TiffRawLayout greyAlpha = Grey(21, 18, bits, planar ? kPackBits : kDeflate);
                greyAlpha.samples = 2;
                greyAlpha.extra = { alpha.kind };
                greyAlpha.planar = planar;
                greyAlpha.tileWidth = greyAlpha.tileLength = 16;
                greyAlpha.photometric = bits == 8 ? kWhiteIsZero : kBlackIsZero;
                seeds.Sampled("grey-alpha" + suffix, greyAlpha, Telling(bits));
            }
    // RGB of four samples that does not say what the fourth is: alpha, as libtiff reads it.
    seeds.Sampled(
        "rgb-fourth-sample", With(Rgb(13, 6, 8, kNone), [](auto& l) { l.samples = 4; }), Telling(8));

    // Every orientation, of strips and of clipped tiles.
    for (uint16_t orientation = 1; orientation <= 8; ++orientation) {
        TiffRawLayout layout = Rgb(21, 14, 8, kLzw);
        layout.orientation = orientation;
        layout.rowsPerStrip = 5;
        seeds.Sampled("orientation" + std::to_string(orientation) + "-strips", layout, Telling(8));
        layout.rowsPerStrip = 0;
        layout.tileWidth = layout.tileLength = 16;
        seeds.Sampled("orientation" + std::to_string(orientation) + "-tiles", layout, Telling(8));
    }

    // Tiles in one column taller than a band of pixels, the last one past the picture: the
    // strip view, in each codec it reads in place.
    for (const Codec& codec : codecs) {
        if (codec.compression == kNone)
            continue;
        // libtiff's PackBits takes two bytes a row at least: one tile of it.
        TiffRawLayout tall = Grey(16, codec.compression == kPackBits ? 4100 : 4200, 8, codec.compression);
        tall.predictor = codec.predictor;
        tall.tileWidth = 16;
        tall.tileLength = 4112;
        seeds.Sampled(std::string("tall-tiles-") + codec.name, tall, Smooth(8));
    }
    seeds.Sampled("tall-tiles-rgba16-planar-deflate",
        With(Rgb(16, 4200, 16, kDeflate),
            [](auto& l) {
                l.samples = 4;
                l.extra = { kUnassociated };
                l.planar = true;
                l.tileWidth = 16;
                l.tileLength = 4112;
            }),
        Smooth(16));
    seeds.Encoded("tall-tiles-packbits-across-rows",
        With(Grey(16, 4200, 8, kPackBits),
            [](auto& l) {
                l.tileWidth = 16;
                l.tileLength = 4112;
            }),
        Smooth(8), PackBitsAcrossRows);

    // Rows wider than a band of pixels, read in pieces of a row.
    for (const Codec& codec : codecs) {
        if (codec.compression == kNone)
            continue;
        TiffRawLayout wide = Grey(66000, 2, 8, codec.compression);
        wide.predictor = codec.predictor;
        wide.rowsPerStrip = 1;
        seeds.Sampled(std::string("wide-rows-") + codec.name, wide, Smooth(8));
    }
    seeds.Sampled("wide-rows-grey16-deflate-predictor-big-endian",
        With(Grey(70000, 3, 16, kDeflate),
            [](auto& l) {
                l.predictor = 2;
                l.bigEndian = true;
            }),
        Smooth(16));
    seeds.Sampled("wide-rows-rgba8-planar-lzw",
        With(Rgb(66000, 1, 8, kLzw),
            [](auto& l) {
                l.samples = 4;
                l.extra = { kAssociated };
                l.planar = true;
            }),
        Smooth(8));
    seeds.Sampled("wide-rows-lzw-fill-order-2",
        With(Grey(66000, 2, 8, kLzw), [](auto& l) { l.fillOrder = 2; }), Smooth(8));
    seeds.Sampled("wide-rows-deflate-fill-order-2",
        With(Grey(66000, 2, 8, kDeflate), [](auto& l) { l.fillOrder = 2; }), Smooth(8));
    seeds.Encoded("wide-rows-packbits-fill-order-2",
        With(Grey(66000, 2, 8, kPackBits), [](auto& l) { l.fillOrder = 2; }), Smooth(8), PackBitsAcrossRows);

    // Deflate strips and tiles of more than 4 MB, inflated as they are read: a tile far larger
    // than its small picture (of fill order 2 too), and a strip of 16-bit RGBA.
    const auto bigTile = [](auto& l) {
        l.tileWidth = 1280;
        l.tileLength = 1280;
    };
    seeds.Sampled("deflate-streamed-tile", With(Rgb(40, 30, 8, kDeflate), bigTile), Smooth(8));
    seeds.Sampled("deflate-streamed-tile-fill-order-2",
        With(Rgb(40, 30, 8, kDeflate),
            [&bigTile](auto& l) {
                bigTile(l);
                l.fillOrder = 2;
            }),
        Smooth(8));
    seeds.Sampled("deflate-streamed-strip-rgba16",
        With(Rgb(1024, 520, 16, kDeflate),
            [](auto& l) {
                l.samples = 4;
                l.extra = { kUnassociated };
                l.predictor = 2;
            }),
        Smooth(16));

    // PackBits runs across the ends of rows within a strip, as libtiff's strip reader reads them.
    seeds.Encoded(
        "packbits-across-rows", With(Grey(20, 12, 8, kPackBits), [](auto& l) { l.rowsPerStrip = 6; }),
        [](uint32_t x, uint32_t y, uint16_t) { return uint16_t(((y * 20 + x) / 50) * 40); },
        PackBitsAcrossRows);
    seeds.Encoded(
        "packbits-across-rows-rgb-fill-order-2",
        With(Rgb(10, 8, 8, kPackBits), [](auto& l) { l.fillOrder = 2; }),
        [](uint32_t x, uint32_t y, uint16_t s) { return uint16_t(((y * 10 + x) / 7) * 30 + s); },
        PackBitsAcrossRows);

    // LZW streams of our own: a table that fills and goes on without a clear code (within what
    // libtiff reads and beyond), no leading clear code, old-style codes.
    const Sample noise = [](uint32_t x, uint32_t y, uint16_t) {
        uint32_t v = x * 2654435761u ^ (y * 40503u + 17);
        v ^= v >> 13;
        v *= 0x5bd1e995u;
        return uint16_t((v >> 15) & 0xFF);
    };
    const TiffRawLayout noisy = Grey(96, 96, 8, kLzw);
    seeds.Encoded("lzw-full-table-goes-on", Grey(72, 72, 8, kLzw), noise,
        [](const auto& in) { return Lzw(in, { .beyondFull = 300 }); });
    seeds.Encoded("lzw-full-table-goes-on-too-long", noisy, noise,
        [](const auto& in) { return Lzw(in, { .beyondFull = 1100 }); });
    const Sample noiseThenFlat
        = [noise](uint32_t x, uint32_t y, uint16_t s) { return x < 8000 ? noise(x, y, s) : uint16_t(7); };
    seeds.Encoded("lzw-full-table-goes-on-wide-rows", Grey(66000, 1, 8, kLzw), noiseThenFlat,
        [](const auto& in) { return Lzw(in, { .beyondFull = 500 }); });
    seeds.Encoded("lzw-no-leading-clear", Grey(40, 10, 8, kLzw), Telling(8),
        [](const auto& in) { return Lzw(in, { .leadingClear = false }); });
    seeds.Encoded("lzw-old-style", Grey(48, 40, 8, kLzw), Telling(8),
        [](const auto& in) { return Lzw(in, { .old = true }); });
    seeds.Encoded("lzw-old-style-tall-tiles",
        With(Grey(16, 4200, 8, kLzw),
            [](auto& l) {
                l.tileWidth = 16;
                l.tileLength = 4112;
            }),
        Smooth(8), [](const auto& in) { return Lzw(in, { .old = true }); });
    seeds.Encoded("lzw-ours-fill-order-2", With(Grey(40, 30, 8, kLzw), [](auto& l) { l.fillOrder = 2; }),
        noise, [](const auto& in) { return Lzw(in, {}); });
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    Seeds seeds { argv[1] };
    std::filesystem::create_directories(seeds.folder);
    WriteAll(seeds);
    std::printf("%d seeds written to %s\n", seeds.written, argv[1]);
    return seeds.failed ? 1 : 0;
}
