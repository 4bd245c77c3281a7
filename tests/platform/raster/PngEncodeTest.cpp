// The PNG writer cuts a picture into strips of rows, filters and compresses each on its own
// thread and joins them into one stream: whatever the picture's shape, the file must decode to
// the picture, row for row across the joins.

#include "platform/raster/codecs/ImageCodecs.h"
#include "tests/support/Pixels.h"
#include "tests/support/ThreadStarts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <new>
#include <optional>
#include <thread>
#include <vector>

#include <sched.h>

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

namespace {

// What the strip hook of a failure test does, and what it saw.
std::atomic<bool> g_failOnCaller = false;
std::atomic<bool> g_helperArrived = false;

/// Fails the encode on the thread the case names. The caller first waits for a helper to be
/// at a strip of its own, so that the failure comes while a helper works (or, when a helper
/// is to fail, so that one does take a strip before the caller takes them all).
void FailOneThread(bool onCaller)
{
    if (!onCaller) {
        g_helperArrived = true;
        if (!g_failOnCaller)
            throw std::bad_alloc();
        return;
    }
    while (!g_helperArrived)
        std::this_thread::yield();
    if (g_failOnCaller)
        throw std::bad_alloc();
}

/// Cores this process may run on, as the writer counts them.
int CoresToRunOn()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof(set), &set) == 0 ? CPU_COUNT(&set) : 1;
}

} // namespace

// Memory running out on a helper thread, or on the calling thread while helpers work, used to
// end the process: the encode raises it on the calling thread instead, once every thread it
// started has ended.
TEST(PngEncode, MemoryRunningOutOnAnyThreadRaisesOnTheCallerAfterEveryThreadEnded)
{
    if (CoresToRunOn() < 2)
        GTEST_SKIP() << "the writer starts no helper thread on one core";
    // Eight strips: a strip for every helper the writer starts.
    const Image picture = Rendering(1024, 2048);
    for (const bool onCaller : { false, true }) {
        SCOPED_TRACE(onCaller ? "on the calling thread" : "on a helper thread");
        const testsupport::FailingThreadStarts starts({});
        g_failOnCaller = onCaller;
        g_helperArrived = false;
        const PngStripHook previous = SetPngStripHook(&FailOneThread);
        EXPECT_THROW((void)EncodeImage(picture, ImageFormat::Png), std::bad_alloc);
        SetPngStripHook(previous);
        EXPECT_GT(starts.StartedCount(), 0);
        EXPECT_EQ(starts.RunningCount(), 0) << "a helper thread outlived the encode";
    }
}

// A helper thread the system will not start leaves its strips to the others: the file is the
// same, down to the calling thread alone.
TEST(PngEncode, ThreadsThatCannotStartLeaveTheSameFile)
{
    const Image picture = Rendering(1024, 2048);
    const std::optional<std::vector<uint8_t>> expected = EncodeImage(picture, ImageFormat::Png);
    ASSERT_TRUE(expected.has_value());
    struct Case {
        const char* what;
        std::initializer_list<int> failing;
        bool failRest;
    } const cases[] = {
        { "no helper starts", { 0 }, true },
        { "the second helper does not start", { 1 }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const testsupport::FailingThreadStarts starts(c.failing, c.failRest);
        EXPECT_EQ(EncodeImage(picture, ImageFormat::Png), expected);
        EXPECT_EQ(starts.RunningCount(), 0);
    }
}
