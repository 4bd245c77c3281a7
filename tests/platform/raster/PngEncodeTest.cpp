// The PNG writer cuts a picture into strips of rows, filters and compresses each on its own
// thread and joins them into one stream: whatever the picture's shape, the file must decode to
// the picture, row for row across the joins.

#include "platform/raster/codecs/ImageCodecs.h"
#include "tests/support/Pixels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace platform::raster;

namespace {

using testsupport::ChannelDistance;
using testsupport::Hex;

/// Rows that change slowly down the picture, as a rendering's do, with noise, flat runs and
/// translucent pixels: every filter byte and every match the compressor makes depends on the
/// row above, so a strip filtered against the wrong row shows.
Image Rendering(int32_t width, int32_t height)
{
    Image image { width, height, {} };
    image.pixels.resize(size_t(width) * size_t(height));
    uint32_t state = uint32_t(width) * 2654435761u + uint32_t(height);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            uint32_t a = (x / 7 + y / 5) % 3 == 0 ? 0 : (x + y) % 5 == 0 ? (state >> 24) : 255;
            const uint32_t r = a * uint32_t((x * 3 + y) & 0xFF) / 255;
            const uint32_t g = a * uint32_t(y & 0xFF) / 255;
            const uint32_t b = a * (state >> 16 & 0xFF) / 255;
            image.pixels[size_t(y) * size_t(width) + size_t(x)] = a << 24 | r << 16 | g << 8 | b;
        }
    }
    return image;
}

} // namespace

TEST(PngEncode, PicturesOfEveryShapeDecodeToThemselves)
{
    struct Case {
        const char* what;
        int32_t width, height;
    } const cases[] = {
        { "one pixel", 1, 1 },
        { "one strip", 64, 40 },
        { "many strips, the last short", 700, 1000 },
        { "an export's shape", 1531, 977 },
        // Rows wider than a strip's pixels: a row to a strip.
        { "rows wider than a strip", 300000, 3 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Image picture = Rendering(c.width, c.height);
        const std::optional<std::vector<uint8_t>> bytes = EncodeImage(picture, ImageFormat::Png);
        ASSERT_TRUE(bytes.has_value());
        const std::optional<Image> back = DecodeImage(*bytes);
        ASSERT_TRUE(back.has_value());
        ASSERT_EQ(back->width, c.width);
        ASSERT_EQ(back->height, c.height);
        // Straight samples there and back lose at most one step to truncation.
        for (size_t i = 0; i < picture.pixels.size(); ++i) {
            ASSERT_EQ(back->pixels[i] >> 24, picture.pixels[i] >> 24) << "pixel " << i;
            ASSERT_LE(ChannelDistance(back->pixels[i], picture.pixels[i]), 1)
                << "pixel " << i << ": " << Hex(back->pixels[i]) << ", expected " << Hex(picture.pixels[i]);
        }
        // The same picture makes the same file, however the strips were shared out.
        EXPECT_EQ(EncodeImage(picture, ImageFormat::Png), bytes);
    }
}
