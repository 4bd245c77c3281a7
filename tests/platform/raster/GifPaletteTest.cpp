// GIF colours: a picture of at most 256 colours comes back exactly, shading keeps close to its
// colours, transparent pixels keep their own entry, and the palette search agrees with a plain
// search over every entry; a frame without a colour table shows its indices as greys.

#include "platform/raster/codecs/ImageCodecs.h"
#include "platform/raster/codecs/Quantizer.h"
#include "tests/support/CraftedPictures.h"
#include "tests/support/Pixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

using namespace platform::raster;
using testsupport::Hex;

namespace {

/// A small xorshift, so the fixtures are the same on every run.
class Noise {
public:
    uint32_t Next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return m_state;
    }

private:
    uint32_t m_state = 2463534242u;
};

Image Sized(int32_t width, int32_t height)
{
    Image image { width, height, {} };
    image.pixels.resize(size_t(width) * size_t(height));
    return image;
}

Image EncodedAndRead(const Image& picture)
{
    const std::optional<std::vector<uint8_t>> gif = EncodeImage(picture, ImageFormat::Gif);
    EXPECT_TRUE(gif.has_value());
    std::optional<Image> back = gif ? DecodeImage(*gif) : std::nullopt;
    EXPECT_TRUE(back.has_value());
    if (!back)
        return {};
    EXPECT_EQ(back->width, picture.width);
    EXPECT_EQ(back->height, picture.height);
    return *back;
}

struct ColourError {
    double mean = 0; // per channel, over the opaque pixels
    int largest = 0;
};

ColourError Compare(const Image& want, const Image& got)
{
    ColourError error;
    uint64_t sum = 0, channels = 0;
    for (size_t i = 0; i < want.pixels.size() && i < got.pixels.size(); ++i) {
        if ((want.pixels[i] >> 24) != 0xFF)
            continue;
        for (int shift = 0; shift < 24; shift += 8) {
            const int d = std::abs(
                testsupport::Channel(want.pixels[i], shift) - testsupport::Channel(got.pixels[i], shift));
            sum += uint64_t(d);
            error.largest = std::max(error.largest, d);
            ++channels;
        }
    }
    error.mean = channels ? double(sum) / double(channels) : 0;
    return error;
}

uint32_t Shade(uint32_t colour, int32_t step, int32_t steps)
{
    const auto scale
        = [&](int shift) { return uint32_t(testsupport::Channel(colour, shift) * step / steps); };
    return 0xFF000000u | scale(16) << 16 | scale(8) << 8 | scale(0);
}

} // namespace

TEST(GifPalette, APictureOfAtMost256ColoursComesBackExactly)
{
    // Colours scattered over the whole cube, a few in each of giflib's 5-bit cells, in
    // pictures of odd sizes; with transparent pixels one entry fewer is left for colours.
    struct Case {
        const char* name;
        int32_t width, height;
        int32_t colours;
        bool transparent;
    } cases[] = {
        { "256 colours", 64, 16, 256, false },
        { "255 colours and transparency", 61, 17, 255, true },
        { "one pixel", 1, 1, 1, false },
        { "one column", 1, 257, 200, false },
        { "one row", 509, 1, 256, false },
        { "two colours and transparency", 3, 5, 2, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Noise noise;
        std::vector<uint32_t> colours;
        while (colours.size() < size_t(c.colours)) {
            const uint32_t colour = 0xFF000000u | (noise.Next() & 0xFFFFFFu);
            if (std::find(colours.begin(), colours.end(), colour) == colours.end())
                colours.push_back(colour);
        }
        Image picture = Sized(c.width, c.height);
        for (size_t i = 0; i < picture.pixels.size(); ++i) {
            const bool hole = c.transparent && i % 7 == 3;
            picture.pixels[i] = hole ? 0u : colours[(i * 37) % colours.size()];
        }
        const Image back = EncodedAndRead(picture);
        ASSERT_EQ(back.pixels.size(), picture.pixels.size());
        size_t wrong = 0;
        for (size_t i = 0; i < picture.pixels.size(); ++i) {
            if (back.pixels[i] != picture.pixels[i] && wrong++ < 3)
                ADD_FAILURE() << "pixel " << i << ": " << Hex(back.pixels[i]) << ", expected "
                              << Hex(picture.pixels[i]);
        }
        EXPECT_EQ(wrong, 0u);
    }
}

TEST(GifPalette, ShadingKeepsCloseToItsColours)
{
    // Lettering's faces: a few colours, each shaded from black to full along a row, far more
    // distinct colours than a palette holds. And a smooth field over two channels, where 256
    // entries must cover a whole plane of colours.
    const uint32_t faces[] = { 0xFFE8A030, 0xFF3070D0, 0xFFF0F0F0, 0xFF80C040 };
    Image shaded = Sized(255, 4 * 9);
    for (int32_t y = 0; y < shaded.height; ++y)
        for (int32_t x = 0; x < shaded.width; ++x)
            shaded.pixels[size_t(y * shaded.width + x)] = Shade(faces[y / 9], x + y % 9, 255 + 8);
    Image field = Sized(160, 120);
    for (int32_t y = 0; y < field.height; ++y)
        for (int32_t x = 0; x < field.width; ++x)
            field.pixels[size_t(y * field.width + x)]
                = 0xFF000040u | uint32_t(x * 255 / 159) << 16 | uint32_t(y * 255 / 119) << 8;

    struct Case {
        const char* name;
        const Image& picture;
        double mean;
        int largest;
    } cases[] = {
        // Four ramps of 263 steps, about 1200 units long: entries about five units apart.
        { "shaded faces", shaded, 0.6, 4 },
        // A 256 x 256 plane in 256 entries: squares of about 16 x 16.
        { "smooth field", field, 4.5, 14 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ColourError error = Compare(c.picture, EncodedAndRead(c.picture));
        EXPECT_LE(error.mean, c.mean);
        EXPECT_LE(error.largest, c.largest);
    }
}

TEST(GifPalette, TransparentPixelsKeepTheirOwnEntry)
{
    // Many colours and every alpha: the visible pixels never take the transparent entry, and
    // the hidden ones never take a colour, however the palette falls.
    Image picture = Sized(97, 33);
    Noise noise;
    for (uint32_t& p : picture.pixels) {
        const uint32_t alpha = noise.Next() & 0xFF;
        const uint32_t r = (noise.Next() & 0xFF) * alpha / 255, g = (noise.Next() & 0xFF) * alpha / 255;
        p = alpha << 24 | r << 16 | g << 8 | (r + g) / 2;
    }
    const Image back = EncodedAndRead(picture);
    ASSERT_EQ(back.pixels.size(), picture.pixels.size());
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
        const bool shown = (picture.pixels[i] >> 24) >= 128;
        ASSERT_EQ(back.pixels[i] >> 24, shown ? 0xFFu : 0u)
            << "pixel " << i << ": " << Hex(picture.pixels[i]);
        if (!shown) {
            EXPECT_EQ(back.pixels[i], 0u);
        }
    }
}

TEST(GifPalette, TheNearestEntryIsTheOneAPlainSearchFinds)
{
    // Palettes bunched, spread and on one line, with repeated entries: the first of equals wins.
    Noise noise;
    std::vector<std::vector<uint32_t>> palettes;
    std::vector<uint32_t> spread, bunched, line;
    for (int k = 0; k < 256; ++k) {
        spread.push_back(noise.Next() & 0xFFFFFFu);
        bunched.push_back(0x808080u + (noise.Next() & 0x070707u));
        line.push_back(uint32_t(k / 2) * 0x010101u);
    }
    palettes = { spread, bunched, line, { 0x000000u }, { 0xFFFFFFu, 0x000000u, 0xFFFFFFu } };
    for (const std::vector<uint32_t>& palette : palettes) {
        SCOPED_TRACE("palette of " + std::to_string(palette.size()) + " from " + Hex(palette[0]));
        platform::raster::detail::NearestColors nearest(palette);
        for (int i = 0; i < 20000; ++i) {
            const uint32_t colour = i < 8 ? (i & 1 ? 0xFFFFFFu : 0u) : noise.Next() & 0xFFFFFFu;
            size_t want = 0;
            int wantDistance = INT32_MAX;
            for (size_t k = 0; k < palette.size(); ++k) {
                int distance = 0;
                for (int shift = 0; shift < 24; shift += 8) {
                    const int d
                        = testsupport::Channel(colour, shift) - testsupport::Channel(palette[k], shift);
                    distance += d * d;
                }
                if (distance < wantDistance) {
                    wantDistance = distance;
                    want = k;
                }
            }
            const uint8_t got = nearest.Find(colour | 0xFF000000u);
            ASSERT_EQ(got, want) << Hex(colour) << " took " << Hex(palette[got]);
        }
    }
}

TEST(GifPalette, APhotographsColoursAreSummedByCubeAndStillCovered)
{
    // More distinct colours than are kept one by one: the histogram keeps every pixel in its
    // sums, and the palette still spreads over all of them.
    namespace detail = platform::raster::detail;
    detail::ColorHistogram histogram;
    std::vector<uint32_t> colours;
    Noise noise;
    const size_t count = detail::ColorHistogram::kExactColors * 3 / 2;
    colours.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        colours.push_back(noise.Next() & 0xFFFFFFu);
        histogram.Add(colours.back());
    }
    EXPECT_FALSE(histogram.IsExact());
    EXPECT_EQ(histogram.PixelCount(), count);
    uint64_t summed = 0;
    histogram.ForEach([&](uint32_t, const detail::ColorHistogram::Sums& sums) { summed += sums.count; });
    EXPECT_EQ(summed, count);

    const std::vector<uint32_t> palette = detail::ChoosePalette(histogram, 256);
    ASSERT_EQ(palette.size(), 256u);
    detail::NearestColors nearest(palette);
    double sum = 0;
    for (uint32_t colour : colours) {
        const uint32_t entry = palette[nearest.Find(colour)];
        for (int shift = 0; shift < 24; shift += 8)
            sum += std::abs(testsupport::Channel(colour, shift) - testsupport::Channel(entry, shift));
    }
    // 256 entries over a uniformly filled cube: cells of about 40 on a side.
    EXPECT_LT(sum / double(count * 3), 12.0);
}

// A frame with neither a global nor a local colour table shows its indices through greys from
// black to white, as many as the smallest power of two (2 at least) that covers the largest
// index the frame shows, wherever that index lies; the transparent index stays transparent and
// counts for nothing there (two levels and a hole show black and white), and
// so does what the frame leaves of its screen. The size queries tell the size that decodes.
TEST(GifPalette, AFrameWithoutAColourTableShowsItsIndicesAsGreys)
{
    using Indices = std::function<uint8_t(int32_t x, int32_t y)>;
    struct Case {
        const char* name;
        uint16_t screenWidth, screenHeight;
        uint16_t left, top, width, height;
        uint8_t codeSize;
        Indices index;
        std::vector<int> greys; // what each index shows
        std::optional<uint8_t> transparent = {};
        bool interlaced = false;
    };
    std::vector<int> allGreys(256);
    for (int i = 0; i < 256; ++i)
        allGreys[size_t(i)] = i;
    std::vector<int> greysTo200(201);
    greysTo200[1] = 1;
    greysTo200[200] = 200;
    const Case cases[] = {
        { "two levels, 100 x 100", 100, 100, 0, 0, 100, 100, 2,
            [](int32_t x, int32_t y) { return uint8_t((x / 3 + y) % 2); }, { 0x00, 0xFF } },
        { "256 levels", 16, 16, 0, 0, 16, 16, 8, [](int32_t x, int32_t y) { return uint8_t(y * 16 + x); },
            allGreys },
        { "one level", 3, 2, 0, 0, 3, 2, 2, [](int32_t, int32_t) { return uint8_t(0); }, { 0x00 } },
        { "three levels in four", 5, 4, 0, 0, 5, 4, 2,
            [](int32_t x, int32_t y) { return uint8_t((x + y) % 3); }, { 0x00, 0x55, 0xAA } },
        { "six levels in eight", 6, 3, 0, 0, 6, 3, 3, [](int32_t x, int32_t) { return uint8_t(x); },
            { 0, 36, 73, 109, 146, 182 } },
        { "the largest index in the last pixel alone", 9, 7, 0, 0, 9, 7, 8,
            [](int32_t x, int32_t y) { return uint8_t(x == 8 && y == 6 ? 200 : (x + y) % 2); }, greysTo200 },
        { "a transparent index", 8, 3, 0, 0, 8, 3, 2, [](int32_t x, int32_t) { return uint8_t(x % 4); },
            { 0x00, 0x55, 0xAA, 0xFF }, 1 },
        { "the largest index transparent", 8, 3, 0, 0, 8, 3, 2,
            [](int32_t x, int32_t) { return uint8_t(x % 3); }, { 0x00, 0xFF }, 2 },
        { "interlaced", 3, 11, 0, 0, 3, 11, 2, [](int32_t x, int32_t y) { return uint8_t(y % 2 + (x == 1)); },
            { 0x00, 0x55, 0xAA } },
        { "a frame inside its screen", 7, 6, 2, 1, 3, 4, 2,
            [](int32_t x, int32_t y) { return uint8_t((x + y) % 2); }, { 0x00, 0xFF } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The frame's rows as the file stores them: an interlaced frame every 8th row from 0,
        // every 8th from 4, every 4th from 2, then every 2nd from 1.
        constexpr std::pair<int32_t, int32_t> kPasses[] = { { 0, 8 }, { 4, 8 }, { 2, 4 }, { 1, 2 } };
        std::vector<int32_t> rows;
        if (c.interlaced) {
            for (const auto& [start, step] : kPasses)
                for (int32_t y = start; y < c.height; y += step)
                    rows.push_back(y);
        } else {
            for (int32_t y = 0; y < c.height; ++y)
                rows.push_back(y);
        }
        std::vector<uint8_t> indices;
        for (const int32_t y : rows)
            for (int32_t x = 0; x < c.width; ++x)
                indices.push_back(c.index(x, y));
        testsupport::GifParts parts;
        parts.screenWidth = c.screenWidth;
        parts.screenHeight = c.screenHeight;
        parts.transparent = c.transparent;
        parts.left = c.left;
        parts.top = c.top;
        parts.width = c.width;
        parts.height = c.height;
        parts.interlaced = c.interlaced;
        parts.codeSize = c.codeSize;
        parts.data = testsupport::GifCodesOf(indices, c.codeSize);
        const std::vector<uint8_t> gif = testsupport::GifOf(parts);

        const DeclaredImage declared = ReadDeclaredImage(gif, gif.size());
        const std::optional<ImageSize> size = ReadImageSize(gif);
        const ImageSize screen { c.screenWidth, c.screenHeight };
        EXPECT_EQ(declared.size, screen);
        EXPECT_EQ(size, screen);
        ASSERT_LE(declared.headerBytes, gif.size());
        EXPECT_EQ(ReadImageSize(std::span(gif).first(size_t(declared.headerBytes))), screen)
            << "from the headers alone";

        const std::optional<Image> image = DecodeImage(gif);
        ASSERT_TRUE(image.has_value());
        ASSERT_EQ(image->width, c.screenWidth);
        ASSERT_EQ(image->height, c.screenHeight);
        size_t wrong = 0;
        for (int32_t y = 0; y < c.screenHeight; ++y) {
            for (int32_t x = 0; x < c.screenWidth; ++x) {
                const bool inside = x >= c.left && x - c.left < c.width && y >= c.top && y - c.top < c.height;
                const uint8_t index = inside ? c.index(x - c.left, y - c.top) : 0;
                uint32_t want = 0;
                if (inside && index != c.transparent)
                    want = 0xFF000000u | uint32_t(c.greys.at(index)) * 0x010101u;
                const uint32_t got = image->pixels[size_t(y) * size_t(c.screenWidth) + size_t(x)];
                if (got != want && wrong++ < 3)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << Hex(got) << ", expected "
                                  << Hex(want);
            }
        }
        EXPECT_EQ(wrong, 0u);
    }
}
