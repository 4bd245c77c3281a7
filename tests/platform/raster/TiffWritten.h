#pragma once

// TIFF files written by libtiff (TiffWriteRaw) from samples that tell their place, what each
// pixel must show, their decode through every route and with the cancel flag raised at a chosen
// question, and the reading and patching of such a file's entries: what the TIFF decode's tests
// share.

#include "platform/raster/codecs/CodecDetail.h"
#include "platform/raster/codecs/ImageCodecs.h"
#include "platform/raster/testing/TiffWriteRaw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tiffwritten {

using namespace platform::raster;
using platform::raster::testing::TiffRawLayout;
using platform::raster::testing::TiffWriteRaw;

constexpr uint16_t kLzw = 5;
constexpr uint16_t kDeflate = 8;
constexpr uint16_t kPackBits = 32773;
constexpr uint16_t kJbig = 34661;
constexpr uint16_t kLerc = 34887;
constexpr uint16_t kWebp = 50001;
constexpr uint16_t kYCbCr = 6;

/// The channels of two premultiplied pixels differ by at most `levels`.
inline bool Near(uint32_t a, uint32_t b, int levels)
{
    for (int shift = 0; shift < 32; shift += 8) {
        const int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
        if (d > levels || d < -levels)
            return false;
    }
    return true;
}

/// A picture to write: its layout, the decoded bytes of each strip or tile, and the pixel each
/// place of it must show.
struct Written {
    TiffRawLayout layout;
    std::vector<std::vector<uint8_t>> pieces;
    std::function<uint32_t(uint32_t x, uint32_t y)> expected;
};

/// The rectangles of the file's strips or tiles, in the file's order (of one plane).
struct Piece {
    uint32_t x, y, width, rows;
};
inline std::vector<Piece> PiecesOf(const TiffRawLayout& layout)
{
    std::vector<Piece> pieces;
    if (layout.tileWidth > 0) {
        for (uint32_t y = 0; y < layout.height; y += layout.tileLength)
            for (uint32_t x = 0; x < layout.width; x += layout.tileWidth)
                pieces.push_back({ x, y, layout.tileWidth, layout.tileLength });
        return pieces;
    }
    const uint32_t rows = layout.rowsPerStrip > 0 ? layout.rowsPerStrip : layout.height;
    for (uint32_t y = 0; y < layout.height; y += rows)
        pieces.push_back({ 0, y, layout.width, std::min(rows, layout.height - y) });
    return pieces;
}

/// A sample's value at (x, y) of the data (also beyond the picture, in a tile's rest).
using Sample = std::function<uint16_t(uint32_t x, uint32_t y, uint16_t sample)>;

/// Samples that tell their place and channel, of `bits`; a 16-bit sample's bytes differ.
inline Sample Telling(uint16_t bits)
{
    return [bits](uint32_t x, uint32_t y, uint16_t s) -> uint16_t {
        const auto v = uint16_t((x * 37 + y * 19 + s * 71 + (x / 7) * (y / 5)) % 256);
        if (bits == 16)
            return uint16_t((v << 8) | (v ^ 0x5A));
        if (bits == 1)
            return uint16_t(((x * x + y * 3) / 7) % 2);
        return v;
    };
}

/// `layout` filled from `sample`: contiguous or planar, of 1, 8 or 16 bits, each row of a piece
/// starting on a byte.
inline Written Sampled(TiffRawLayout layout, const Sample& sample)
{
    Written w { layout, {}, {} };
    const uint16_t planes = layout.planar ? layout.samples : 1;
    for (uint16_t plane = 0; plane < planes; ++plane)
        for (const Piece& p : PiecesOf(layout)) {
            std::vector<uint8_t> data;
            for (uint32_t y = p.y; y < p.y + p.rows; ++y) {
                uint32_t bitsUsed = 0;
                uint8_t byte = 0;
                for (uint32_t x = p.x; x < p.x + p.width; ++x)
                    for (uint16_t s = 0; s < layout.samples; ++s) {
                        if (layout.planar && s != plane)
                            continue;
                        const uint16_t v = sample(x, y, s);
                        if (layout.bits == 1) {
                            byte = uint8_t(byte | (v << (7 - bitsUsed)));
                            if (++bitsUsed == 8) {
                                data.push_back(byte);
                                byte = 0;
                                bitsUsed = 0;
                            }
                        } else if (layout.bits == 16) {
                            data.push_back(uint8_t(v));
                            data.push_back(uint8_t(v >> 8));
                        } else {
                            data.push_back(uint8_t(v));
                        }
                    }
                if (bitsUsed > 0)
                    data.push_back(byte);
            }
            w.pieces.push_back(std::move(data));
        }
    // Grey, RGB or RGBA (unassociated alpha) as libtiff draws them: 16 bits by their high byte
    // (colour by its rounded value: within the tolerance), 1 bit as black or white.
    w.expected = [layout, sample](uint32_t x, uint32_t y) {
        const auto level = [&](uint16_t s) -> uint32_t {
            const uint16_t v = sample(x, y, s);
            return layout.bits == 16 ? v >> 8u : layout.bits == 1 ? (v ? 255u : 0u) : v;
        };
        const bool colour = layout.photometric == 2;
        uint32_t c[3];
        for (uint16_t i = 0; i < 3; ++i)
            c[i] = level(colour ? i : 0);
        const bool alpha = layout.samples > (colour ? 3 : 1) && !layout.extra.empty() && layout.extra[0] == 2;
        const uint32_t a = alpha ? level(colour ? 3 : 1) : 255;
        for (uint32_t& v : c)
            v = v * a / 255;
        return (a << 24) | (c[0] << 16) | (c[1] << 8) | c[2];
    };
    return w;
}

/// Grey, grey with alpha, RGB or RGBA (alpha unassociated) of `samples` in `layout`.
inline TiffRawLayout WithSamples(TiffRawLayout layout, uint16_t samples)
{
    layout.samples = samples;
    layout.photometric = uint16_t(samples >= 3 ? 2 : 1);
    layout.extra = samples == 2 || samples == 4 ? std::vector<uint16_t> { 2 } : std::vector<uint16_t> {};
    return layout;
}

struct LayoutCase {
    std::string what;
    Written written;
    int levels = 0; // how far a channel may be from the expected
};

/// A way a decode may read a file: the one it chooses, or one forced.
struct Route {
    std::string name;
    detail::TiffRoute route;
};

/// The ways a decode may read a file, tiled or not: every one gives the same picture.
inline std::vector<Route> RoutesOf(bool tiled)
{
    using Directory = detail::TiffRoute::Directory;
    using Tiles = detail::TiffRoute::Tiles;
    std::vector<Route> routes { { "chosen", {} },
        { "the file's directory", { Directory::Files, Tiles::Chosen } },
        { "a directory of our own", { Directory::Own, Tiles::Chosen } } };
    if (tiled)
        for (const Directory directory : { Directory::Files, Directory::Own }) {
            const std::string of = directory == Directory::Own ? ", a directory of our own" : "";
            routes.push_back({ "as tiles" + of, { directory, Tiles::AsTiles } });
            routes.push_back({ "as strips" + of, { directory, Tiles::AsStrips } });
        }
    return routes;
}

/// `file` decoded through `route`; nothing where it is refused.
inline std::optional<Image> DecodeThrough(
    const std::vector<uint8_t>& file, detail::TiffRoute route, const std::atomic<bool>* cancel = nullptr)
{
    Image image;
    const PixelTarget target = [&image](ImageSize size) {
        image.width = size.width;
        image.height = size.height;
        image.pixels.assign(size_t(size.width) * size_t(size.height), 0);
        return image.pixels.data();
    };
    if (!detail::TiffDecode(file, target, cancel, route))
        return std::nullopt;
    return image;
}

/// How many pixels of `image` differ from what `expected` says by more than `levels`; the first
/// few are reported.
inline size_t WrongPixels(
    const Image& image, const std::function<uint32_t(uint32_t, uint32_t)>& expected, int levels)
{
    size_t wrong = 0;
    for (uint32_t y = 0; y < uint32_t(image.height); ++y)
        for (uint32_t x = 0; x < uint32_t(image.width); ++x) {
            const uint32_t want = expected(x, y);
            const uint32_t shown = image.pixels[size_t(y) * size_t(image.width) + x];
            if (!Near(shown, want, levels) && ++wrong <= 3)
                ADD_FAILURE() << "at " << x << ", " << y << ": " << std::hex << shown << " for " << want;
        }
    return wrong;
}

/// Decodes each case's file through every route and compares every pixel with what the case
/// expects.
inline void ExpectDecoded(const std::vector<LayoutCase>& cases)
{
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<std::vector<uint8_t>> file = TiffWriteRaw(c.written.layout, c.written.pieces);
        ASSERT_TRUE(file.has_value()) << "libtiff wrote no file";
        for (const Route& route : RoutesOf(c.written.layout.tileWidth > 0)) {
            SCOPED_TRACE(route.name);
            const std::optional<Image> image = DecodeThrough(*file, route.route);
            if (!image) {
                ADD_FAILURE() << "refused";
                continue;
            }
            ASSERT_EQ(image->width, int32_t(c.written.layout.width));
            ASSERT_EQ(image->height, int32_t(c.written.layout.height));
            EXPECT_EQ(WrongPixels(*image, c.written.expected, c.levels), 0u) << "pixels wrong";
        }
    }
}

/// Counts the questions of the cancel flag and raises it at the one numbered `raiseAt`.
struct RaisingHook {
    static inline std::atomic<int> asked { 0 };
    static inline std::atomic<int> raiseAt { 0 };
    static inline std::atomic<bool>* flag = nullptr;
    static void Ask(const std::atomic<bool>*)
    {
        if (++asked == raiseAt && flag)
            *flag = true;
    }
};

/// What a decode raising its flag at a question did.
struct Raised {
    bool decoded = false;
    int asked = 0; // questions asked
    size_t written = 0; // pixels written
    size_t pixels = 0;
};

/// Decodes `file` through `route`, the flag raised at question `raiseAt` (none at 0), into memory
/// that holds none of the picture's pixels before.
inline Raised DecodeRaisingAt(const std::vector<uint8_t>& file, detail::TiffRoute route, int raiseAt)
{
    static constexpr uint32_t kUnwritten = 0x12345678;
    std::atomic<bool> flag { false };
    RaisingHook::asked = 0;
    RaisingHook::raiseAt = raiseAt;
    RaisingHook::flag = &flag;
    std::vector<uint32_t> pixels;
    const PixelTarget target = [&pixels](ImageSize size) {
        pixels.assign(size_t(size.width) * size_t(size.height), kUnwritten);
        return pixels.data();
    };
    const CancelPollHook previous = SetCancelPollHook(RaisingHook::Ask);
    Raised raised;
    raised.decoded = detail::TiffDecode(file, target, &flag, route);
    SetCancelPollHook(previous);
    RaisingHook::flag = nullptr;
    raised.asked = RaisingHook::asked.load();
    raised.pixels = pixels.size();
    raised.written
        = size_t(std::count_if(pixels.begin(), pixels.end(), [](uint32_t p) { return p != kUnwritten; }));
    return raised;
}

/// The little-endian number of `bytes` bytes at `at` of a file.
inline uint32_t Le(const std::vector<uint8_t>& file, size_t at, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | file.at(at + size_t(i));
    return v;
}

inline void PutLe(std::vector<uint8_t>& file, size_t at, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        file.at(at + size_t(i)) = uint8_t(value >> (8 * i));
}

/// Where the entry of `tag` lies in the first directory of a little-endian classic TIFF file.
inline size_t EntryOf(const std::vector<uint8_t>& file, uint16_t tag)
{
    const size_t directory = Le(file, 4, 4);
    for (size_t entry = 0; entry < Le(file, directory, 2); ++entry)
        if (Le(file, directory + 2 + entry * 12, 2) == tag)
            return directory + 2 + entry * 12;
    ADD_FAILURE() << "no tag " << tag;
    return 0;
}

/// Sets the value of `tag`, one SHORT or LONG, in such a file.
inline void SetTag(std::vector<uint8_t>& file, uint16_t tag, uint32_t value)
{
    const size_t at = EntryOf(file, tag);
    PutLe(file, at + 8, value, Le(file, at + 2, 2) == 3 ? 2 : 4);
}

} // namespace tiffwritten
