// Work that asks a cancel flag asks it often enough that a cancelled read stops at once, also
// for the largest picture: between two questions a thread touches no more than a few megabytes
// of fresh memory, where clearing a picture's memory before decoding it, or moving a finished
// file at each doubling of its vector, would touch hundreds of megabytes unasked. (Where the
// system backs memory with huge pages, fewer faults are counted and less is shown.)

#include "platform/raster/codecs/ImageCodecs.h"
#include "tests/support/FaultsBetweenQuestions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using namespace platform::raster;

namespace {

using testsupport::FaultsBetweenQuestions;

void CountFaults(const std::atomic<bool>*)
{
    FaultsBetweenQuestions::Question();
}

/// Noise that no encoder makes small: the JPEG form of 4096 x 4096 comes to tens of megabytes.
std::vector<uint32_t> Noise(int32_t width, int32_t height)
{
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    uint32_t seed = 0x9E3779B9u;
    for (uint32_t& p : pixels) {
        seed = seed * 1664525u + 1013904223u;
        p = 0xFF000000u | (seed >> 8);
    }
    return pixels;
}

} // namespace

TEST(CodecWorkBetweenQuestions, AStoredFormAndAReducedDecodeTouchLittleMemoryBetweenQuestions)
{
    constexpr int32_t kSide = 4096; // 64 MB of pixels: 16384 pages
    // 16 MB: the sanitizer's shadow of a new picture's memory (an eighth of it) comes to 8.
    constexpr long kMostPages = 4096;
    const std::vector<uint32_t> noise = Noise(kSide, kSide);
    const ImageView view(noise.data(), kSide, kSide);
    const std::vector<uint8_t> bmp = EncodeImage(view, ImageFormat::Bmp).value();
    const std::vector<uint8_t> png = EncodeImage(view, ImageFormat::Png).value();
    // Translucent, so that its stored form is a PNG file of tens of megabytes.
    std::vector<uint32_t> glass = Noise(kSide, kSide / 2);
    for (uint32_t& p : glass)
        p = (p & 0x7F7F7F7Fu) | 0x01000000u;
    const std::vector<uint8_t> tiff
        = EncodeImage(ImageView(glass.data(), kSide, kSide / 2), ImageFormat::Tiff).value();
    const CancelPollHook previous = SetCancelPollHook(CountFaults);
    const std::atomic<bool> never { false };
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        bool reduce; // else its stored form
    } cases[] = {
        { "the stored form of a bitmap, decoded whole", bmp, false },
        { "the stored form of a PNG picture, row by row", png, false },
        { "the stored form of a translucent TIFF picture, decoded whole", tiff, false },
        { "a bitmap decoded whole and reduced", bmp, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FaultsBetweenQuestions::Start();
        if (c.reduce)
            EXPECT_TRUE(DecodeReduced(c.bytes, ImageSize { 1024, 1024 }, &never).has_value());
        else
            EXPECT_TRUE(MakeStoredForm(c.bytes, &never).has_value());
        CountFaults(&never); // and from the last question to the end
        EXPECT_LT(FaultsBetweenQuestions::Most(), kMostPages) << "pages";
    }
    SetCancelPollHook(previous);
}
