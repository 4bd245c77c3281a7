// A JPEG picture decodes only in the component counts whose colours the decode knows: one
// (grey), three (colour) and four (CMYK). Two components (grey and alpha, say) name no colour
// space the decode converts from, and such a picture is refused before its pixels are asked for.

#include "platform/raster/codecs/ImageCodecs.h"
#include "tests/support/CraftedPictures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace platform::raster;
namespace ts = testsupport;

TEST(CodecJpegComponents, OnlyOneThreeOrFourComponentsDecode)
{
    for (size_t count = 1; count <= 5; ++count) {
        for (const uint8_t marker : { uint8_t(0xC0), uint8_t(0xC2) }) {
            SCOPED_TRACE(testing::Message() << count << " components, frame " << std::hex << int(marker));
            ts::JpegFrame frame { .width = 64, .height = 48, .components = {}, .frameMarker = marker };
            for (size_t i = 0; i < count; ++i)
                frame.components.push_back({ uint8_t(i + 1), 1, 1 });
            const std::vector<uint8_t> file = ts::JpegOfNothing(frame);
            const bool known = count == 1 || count == 3 || count == 4;
            bool memoryAsked = false;
            std::vector<uint32_t> memory;
            const PixelTarget target = [&](ImageSize size) {
                memoryAsked = true;
                memory.resize(size_t(size.width) * size_t(size.height));
                return memory.data();
            };
            EXPECT_EQ(DecodeImage(file, target), known);
            EXPECT_EQ(memoryAsked, known);
            EXPECT_EQ(DecodeReduced(file, ImageSize { 16, 12 }).has_value(), known);
            EXPECT_EQ(MakeStoredForm(file).has_value(), known);
        }
    }
}
