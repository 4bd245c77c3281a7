// GIF colours: a picture of at most 256 colours comes back exactly, shading keeps close to its
// colours, transparent pixels keep their own entry, and the palette search agrees with a plain
// search over every entry.

#include "platform/raster/codecs/ImageCodecs.h"
#include "platform/raster/codecs/Quantizer.h"
#include "tests/support/Pixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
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
