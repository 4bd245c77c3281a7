// The reduction of an export's supersampled picture: 1920 x 1080 at supersampling 6, the
// picture fitted by its height and centred, so its large pixels start a fraction into an
// output pixel across, as an ordinary export's do; and the same from a whole pixel. The tiles
// are made once and handed over again and again, so the figure is the reduction's alone. On
// one thread it reads as the CPU time the reduction takes from an export.

#include "scene3d/ScreenshotReduction.h"

#include "graphics/Geometry.h"
#include "graphics/TwzBitmap.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

constexpr int32_t kTile = 512;

/// A tile of shaded lettering over transparency: opaque runs with smooth colour, edges of
/// partial alpha, and empty space.
std::vector<uint32_t> LetteringTile(uint32_t seed)
{
    std::vector<uint32_t> pixels(static_cast<size_t>(kTile) * kTile);
    for (int32_t y = 0; y < kTile; ++y) {
        for (int32_t x = 0; x < kTile; ++x) {
            const int32_t band = (x + static_cast<int32_t>(seed) * 37 + y / 3) % 160;
            const uint32_t a = band < 100 ? 255u
                : band < 104              ? static_cast<uint32_t>(255 - (band - 100) * 60)
                                          : 0u;
            const uint32_t r = a * static_cast<uint32_t>(200 + y % 50) / 255;
            const uint32_t g = a * static_cast<uint32_t>(40 + x % 60) / 255;
            const uint32_t b = a * 30 / 255;
            pixels[static_cast<size_t>(y) * kTile + static_cast<size_t>(x)] = a << 24 | r << 16 | g << 8 | b;
        }
    }
    return pixels;
}

void Reduce(benchmark::State& state, const TwzRect& target)
{
    const auto workers = static_cast<int32_t>(state.range(0));
    const int64_t bigWidth = static_cast<int64_t>(RectWidth(target) * 6 + 0.5f);
    const int64_t bigHeight = static_cast<int64_t>(RectHeight(target) * 6 + 0.5f);
    const std::vector<uint32_t> tiles[2] = { LetteringTile(1), LetteringTile(2) };
    TwzBitmap output(1920, 1080);
    for (auto _ : state) {
        scene3d::ScreenshotReduction reduction(output, target, bigWidth, bigHeight, 0, workers);
        int64_t n = 0;
        for (int64_t top = 0; top < bigHeight; top += kTile)
            for (int64_t left = 0; left < bigWidth; left += kTile)
                reduction.AddTile(tiles[n++ % 2].data(), kTile, kTile, left, top);
        reduction.Finish();
        benchmark::DoNotOptimize(output.Pixels().data());
    }
    state.SetItemsProcessed(state.iterations() * bigWidth * bigHeight);
}

} // namespace

void BM_ScreenshotReductionFractionalStart(benchmark::State& state)
{
    Reduce(state, MakeRect(151.37f, 0, 1768.63f, 1080));
}
BENCHMARK(BM_ScreenshotReductionFractionalStart)
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ScreenshotReductionWholeStart(benchmark::State& state)
{
    Reduce(state, MakeRect(0, 123.4f, 1920, 956.6f));
}
BENCHMARK(BM_ScreenshotReductionWholeStart)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
