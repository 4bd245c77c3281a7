// Work that asks a cancel flag asks it often enough that a cancelled read stops at once, also
// for the largest picture: between two questions a thread touches no more than a few megabytes
// of fresh memory, where clearing a picture's memory before decoding it, or moving a finished
// file at each doubling of its vector, would touch hundreds of megabytes unasked.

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
#include <utility>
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

// A decode, a reduced decode and a stored form, from their start to their first question and
// on between questions: the pictures decoded whole land in memory that nothing cleared before,
// so that what the decoders themselves touch is counted.
TEST(CodecWorkBetweenQuestions, DecodesAndStoredFormsTouchLittleMemoryBetweenQuestions)
{
    constexpr int32_t kSide = 4096; // 64 MB of pixels: 16384 pages
    constexpr long kMostPages = 4096; // 16 MB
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
    // One row of 32 MB of pixels, black: 24 bits a pixel, all 0.
    constexpr int32_t kLongRow = int32_t(1) << 23;
    std::vector<uint8_t> wide = testsupport::BmpDeclaring(kLongRow, 1);
    wide.resize(wide.size() + size_t(kLongRow) * 3, 0);
    const testsupport::OneProcessor oneProcessor;
    ASSERT_TRUE(oneProcessor.Held());
    const CancelPollHook previous = SetCancelPollHook(CountFaults);
    const std::atomic<bool> never { false };
    enum class Work { StoredForm, Reduced, Decoded };
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        Work work;
    } cases[] = {
        { "the stored form of a bitmap, decoded whole", bmp, Work::StoredForm },
        { "the stored form of a PNG picture, row by row", png, Work::StoredForm },
        { "the stored form of a translucent TIFF picture, decoded whole", tiff, Work::StoredForm },
        { "a bitmap decoded whole and reduced", bmp, Work::Reduced },
        // Transparent but for a pixel or none: the decoder clears the rest of their memory.
        { "a run-length bitmap holding only its end", testsupport::BmpRle8(kSide, kSide, { 0, 1 }),
            Work::Decoded },
        { "a GIF frame of 1 x 1 on a large screen", testsupport::GifOnScreen(kSide, kSide, 1, 1),
            Work::Decoded },
        { "a bitmap of one long row", wide, Work::Decoded },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh memory that nothing cleared, taken before the count starts.
        const ImageSize size = ReadImageSize(c.bytes).value();
        const std::unique_ptr<uint32_t[]> memory(
            c.work == Work::Decoded ? new uint32_t[size_t(size.width) * size_t(size.height)] : nullptr);
        const PixelTarget uncleared
            = [&memory, size](ImageSize asked) { return asked == size ? memory.get() : nullptr; };
        std::vector<uint8_t> bytes = c.bytes; // copied before the count starts
        FaultsBetweenQuestions::Start();
        if (memory)
            FaultsBetweenQuestions::Watch(
                memory.get(), sizeof(uint32_t) * size_t(size.width) * size_t(size.height));
        CountFaults(&never); // from the start
        switch (c.work) {
        case Work::StoredForm:
            EXPECT_TRUE(MakeStoredForm(std::move(bytes), &never).has_value());
            break;
        case Work::Reduced:
            EXPECT_TRUE(DecodeReduced(c.bytes, ImageSize { 1024, 1024 }, &never).has_value());
            break;
        case Work::Decoded:
            EXPECT_TRUE(DecodeImage(c.bytes, uncleared, &never));
            break;
        }
        CountFaults(&never); // and from the last question to the end
        EXPECT_LT(FaultsBetweenQuestions::Most(), kMostPages) << "pages";
    }
    SetCancelPollHook(previous);
}
