// The reduction of a supersampled picture, tile by tile on worker threads, against the plain
// area-weighted mean of the large pixels over each output pixel, worked out here pixel by
// pixel in double precision.

#include "scene3d/ScreenshotReduction.h"

#include "graphics/Geometry.h"
#include "graphics/TwzBitmap.h"
#include "tests/support/Pixels.h"
#include "tests/support/ThreadStarts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using testsupport::ChannelDistance;

/// A premultiplied picture of random pixels with runs of transparent ones, as a render leaves,
/// and a few whose colours exceed their alpha, as a translucent clear leaves them.
std::vector<uint32_t> RandomPicture(int64_t width, int64_t height, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint32_t> pixels(static_cast<size_t>(width * height));
    for (uint32_t& p : pixels) {
        if (random() % 4 == 0)
            continue;
        const uint32_t a = random() % 256;
        const uint32_t limit = random() % 16 == 0 ? 256 : a + 1;
        const uint32_t r = random() % limit, g = random() % limit, b = random() % limit;
        p = a << 24 | r << 16 | g << 8 | b;
    }
    return pixels;
}

/// The pixel with each colour limited to its alpha.
uint32_t Limited(uint32_t p)
{
    const uint32_t a = p >> 24;
    return a << 24 | std::min((p >> 16) & 0xFF, a) << 16 | std::min((p >> 8) & 0xFF, a) << 8
        | std::min(p & 0xFF, a);
}

/// Each output pixel the mean of the large pixels (their colours limited to their alpha) by the
/// area they cover of it, the background
/// filling what the picture leaves; colour channels kept within the alpha.
std::vector<uint32_t> PlainReduction(const std::vector<uint32_t>& big, int64_t bigWidth, int64_t bigHeight,
    const TwzRect& target, int32_t width, int32_t height, uint32_t background,
    const std::vector<uint32_t>& under)
{
    const double kx = (double { target.Right } - target.Left) / static_cast<double>(bigWidth);
    const double ky = (double { target.Bottom } - target.Top) / static_cast<double>(bigHeight);
    std::vector<double> sums(static_cast<size_t>(width) * height * 4, 0.0);
    std::vector<double> covered(static_cast<size_t>(width) * height, 0.0);
    auto overlap = [](double a0, double a1, double b0, double b1) {
        return std::max(0.0, std::min(a1, b1) - std::max(a0, b0));
    };
    for (int64_t by = 0; by < bigHeight; ++by) {
        const double y0 = target.Top + static_cast<double>(by) * ky;
        for (int64_t bx = 0; bx < bigWidth; ++bx) {
            const double x0 = target.Left + static_cast<double>(bx) * kx;
            const uint32_t p = Limited(big[static_cast<size_t>(by * bigWidth + bx)]);
            for (int32_t y = std::max(0, static_cast<int32_t>(std::floor(y0))); y < height && y < y0 + ky;
                 ++y) {
                const double wy = overlap(y0, y0 + ky, y, y + 1);
                for (int32_t x = std::max(0, static_cast<int32_t>(std::floor(x0))); x < width && x < x0 + kx;
                     ++x) {
                    const double w = wy * overlap(x0, x0 + kx, x, x + 1);
                    const size_t at = static_cast<size_t>(y) * width + x;
                    covered[at] += w;
                    for (int k = 0; k < 4; ++k)
                        sums[at * 4 + k] += w * ((p >> (24 - 8 * k)) & 0xFF);
                }
            }
        }
    }
    std::vector<uint32_t> out = under;
    for (size_t at = 0; at < out.size(); ++at) {
        if (covered[at] <= 0)
            continue;
        uint32_t v[4];
        for (int k = 0; k < 4; ++k) {
            const double rest = (1 - covered[at]) * ((background >> (24 - 8 * k)) & 0xFF);
            v[k] = static_cast<uint32_t>(std::clamp(std::lround(sums[at * 4 + k] + rest), 0L, 255L));
        }
        for (int k = 1; k < 4; ++k)
            v[k] = std::min(v[k], v[0]);
        out[at] = v[0] << 24 | v[1] << 16 | v[2] << 8 | v[3];
    }
    return out;
}

} // namespace

// Tiles that cut output pixels, targets at fractional positions, pictures reaching past the
// output and supersampling below 1: every output pixel within one level of the plain mean,
// however many threads share the work, and pixels the picture misses keep what they held;
// and the same whether the tiles come as ARGB words, red first, or some of each.
TEST(ScreenshotReduction, EqualsThePlainAreaWeightedMeanWithinOneLevel)
{
    struct Case {
        const char* name;
        int32_t width, height;
        TwzRect target;
        int64_t bigWidth, bigHeight;
        int32_t tile;
        int32_t workers;
        uint32_t background;
        // Rows repeating the one above in runs, as a flat face gives them, across tiles too.
        bool runsOfRows = false;
    } const cases[] = {
        { "whole output, scale 3, one thread", 23, 17, MakeRect(0, 0, 23, 17), 69, 51, 16, 1, 0 },
        { "fractional target, scale 6, many threads", 31, 20, MakeRect(2.3f, 1.6f, 28.9f, 17.2f), 160, 94, 37,
            4, 0xFF102030 },
        { "target past the edges", 16, 12, MakeRect(-3.5f, -2.25f, 19.75f, 14.5f), 93, 67, 20, 3,
            0x80402010 },
        { "picture smaller than the output's pixels", 9, 7, MakeRect(1.2f, 0.7f, 7.9f, 6.1f), 5, 4, 2, 2, 0 },
        { "one large tile, rows beyond the picture", 12, 12, MakeRect(0.5f, 0.5f, 11.5f, 11.5f), 55, 41, 64,
            8, 0xFFFFFFFF },
        // Whole columns of large pixels on each output column: sums of whole numbers.
        { "whole columns, fractional rows, scale 6", 40, 24, MakeRect(0, 3.3f, 40, 17.7f), 240, 86, 37, 4,
            0 },
        { "whole columns from a whole offset, scale 16", 20, 10, MakeRect(5, 0.25f, 15, 9.75f), 160, 152, 50,
            3, 0x80FFFFFF },
        { "whole columns reaching past the output, scale 2", 10, 8, MakeRect(0, 1, 16, 7), 32, 12, 7, 2,
            0xFF204060 },
        // Whole supersampling from a fractional start: each output column's edges cut a large
        // pixel at the same place.
        { "fractional start, scale 6, as an export", 37, 19, MakeRect(1.5f, 0.25f, 35.5f, 18.75f), 204, 111,
            64, 4, 0 },
        // A whole run wider than the sums of one difference hold.
        { "more than 256 large pixels across an output pixel", 3, 2, MakeRect(0.25f, 0, 2.25f, 2), 600, 3,
            600, 2, 0xFF808080 },
        { "runs of like rows, scale 6", 37, 19, MakeRect(1.5f, 0.25f, 35.5f, 18.75f), 204, 111, 64, 4, 0,
            true },
    };
    enum class Layout { Argb, RedFirst, Mixed };
    for (const auto& [c, layout] : [&] {
             std::vector<std::pair<Case, Layout>> runs;
             for (const Case& c : cases)
                 for (const Layout layout : { Layout::Argb, Layout::RedFirst, Layout::Mixed })
                     runs.emplace_back(c, layout);
             return runs;
         }()) {
        SCOPED_TRACE(std::string(c.name)
            + (layout == Layout::Argb            ? ", ARGB"
                    : layout == Layout::RedFirst ? ", red first"
                                                 : ", mixed"));
        std::vector<uint32_t> big
            = RandomPicture(c.bigWidth, c.bigHeight, static_cast<uint32_t>(c.width * 131 + c.tile));
        for (int64_t y = 1; c.runsOfRows && y < c.bigHeight; ++y)
            if ((y * 7) % 11 != 0) // runs of one to several rows
                std::copy_n(&big[static_cast<size_t>((y - 1) * c.bigWidth)], c.bigWidth,
                    &big[static_cast<size_t>(y * c.bigWidth)]);
        TwzBitmap output(c.width, c.height);
        std::vector<uint32_t> under(static_cast<size_t>(c.width) * c.height);
        for (size_t i = 0; i < under.size(); ++i)
            under[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8 & 0x7F7F7F);
        std::copy(under.begin(), under.end(), output.Pixels().begin());
        {
            scene3d::ScreenshotReduction reduction(
                output, c.target, c.bigWidth, c.bigHeight, c.background, c.workers);
            std::vector<uint32_t> tile(static_cast<size_t>(c.tile) * c.tile);
            bool redFirst = layout == Layout::RedFirst;
            for (int64_t top = 0; top < c.bigHeight; top += c.tile) {
                for (int64_t left = 0; left < c.bigWidth; left += c.tile) {
                    if (layout == Layout::Mixed)
                        redFirst = !redFirst;
                    // Pixels beyond the large picture must not count: fill them with noise.
                    std::fill(tile.begin(), tile.end(), 0xFFFFFFFFu);
                    for (int64_t y = 0; y < c.tile && top + y < c.bigHeight; ++y)
                        for (int64_t x = 0; x < c.tile && left + x < c.bigWidth; ++x)
                            tile[static_cast<size_t>(y * c.tile + x)]
                                = big[static_cast<size_t>((top + y) * c.bigWidth + left + x)];
                    if (redFirst)
                        for (uint32_t& p : tile)
                            p = (p & 0xFF00FF00u) | (p >> 16 & 0xFFu) | (p & 0xFFu) << 16;
                    reduction.AddTile(tile.data(), c.tile, c.tile, left, top, redFirst);
                }
            }
            reduction.Finish();
        }
        const std::vector<uint32_t> expected
            = PlainReduction(big, c.bigWidth, c.bigHeight, c.target, c.width, c.height, c.background, under);
        int largest = 0;
        for (size_t i = 0; i < expected.size(); ++i)
            largest = std::max(largest, ChannelDistance(output.Pixels()[i], expected[i]));
        EXPECT_LE(largest, 1);
    }
}

// A reduction given up before Finish (a cancelled render) writes nothing more and returns
// promptly with tiles still queued.
TEST(ScreenshotReduction, AbandonedBeforeFinishLeavesTheOutputAlone)
{
    TwzBitmap output(40, 30);
    std::fill(output.Pixels().begin(), output.Pixels().end(), 0xFF336699u);
    {
        scene3d::ScreenshotReduction reduction(output, MakeRect(0, 0, 40, 30), 240, 180, 0, 3);
        const std::vector<uint32_t> tile(64 * 64, 0xFFFF0000u);
        // The first row of tiles only: no output row is finished before the next row starts.
        for (int64_t left = 0; left < 240; left += 64)
            reduction.AddTile(tile.data(), 64, 64, left, 0);
    }
    for (uint32_t p : output.Pixels())
        ASSERT_EQ(p, 0xFF336699u);
}

// Threads the system will not start used to end the process: the reduction runs on those that
// did start, down to the caller reducing each tile as it hands it over, and gives the same
// pixels as on one thread.
TEST(ScreenshotReduction, ThreadsThatCannotStartLeaveTheSamePixels)
{
    constexpr int32_t kWidth = 37;
    constexpr int32_t kHeight = 19;
    constexpr int64_t kBigWidth = 204;
    constexpr int64_t kBigHeight = 111;
    constexpr int32_t kTile = 64;
    const TwzRect target = MakeRect(1.5f, 0.25f, 35.5f, 18.75f);
    const std::vector<uint32_t> big = RandomPicture(kBigWidth, kBigHeight, 7);
    const auto reduce = [&](int32_t workers) {
        TwzBitmap output(kWidth, kHeight);
        std::fill(output.Pixels().begin(), output.Pixels().end(), 0xFF204060u);
        {
            scene3d::ScreenshotReduction reduction(
                output, target, kBigWidth, kBigHeight, 0xFF102030u, workers);
            std::vector<uint32_t> tile(static_cast<size_t>(kTile) * kTile);
            for (int64_t top = 0; top < kBigHeight; top += kTile) {
                for (int64_t left = 0; left < kBigWidth; left += kTile) {
                    std::fill(tile.begin(), tile.end(), 0u);
                    for (int64_t y = 0; y < kTile && top + y < kBigHeight; ++y)
                        for (int64_t x = 0; x < kTile && left + x < kBigWidth; ++x)
                            tile[static_cast<size_t>(y * kTile + x)]
                                = big[static_cast<size_t>((top + y) * kBigWidth + left + x)];
                    reduction.AddTile(tile.data(), kTile, kTile, left, top);
                }
            }
            reduction.Finish();
        }
        return std::vector<uint32_t>(output.Pixels().begin(), output.Pixels().end());
    };
    const std::vector<uint32_t> expected = reduce(1);

    // Four workers ask for three helpers, then the reducing thread.
    struct Case {
        const char* what;
        std::initializer_list<int> failing;
        bool failRest;
        int asked; // a helper that does not start ends the asking for helpers
    } const cases[] = {
        { "no thread starts: the caller reduces alone", { 0 }, true, 2 },
        { "the second helper does not start", { 1 }, false, 3 },
        { "no reducing thread: the caller reduces with the helpers", { 3 }, false, 4 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const testsupport::FailingThreadStarts starts(c.failing, c.failRest);
        EXPECT_EQ(reduce(4), expected);
        EXPECT_EQ(starts.AskedCount(), c.asked);
        EXPECT_EQ(starts.RunningCount(), 0) << "a thread outlived the reduction";
    }
}
