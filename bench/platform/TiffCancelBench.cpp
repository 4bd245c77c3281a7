// How soon a TIFF decode stops once its cancel flag is raised, for the pictures whose data
// libtiff decodes in the largest pieces: one row of the widest picture accepted, 8-bit grey
// (uncompressed) and 16-bit RGBA (Deflate), and one tile of the largest picture, 16-bit RGBA
// (Deflate, and LZW: read from the file's memory as strips, without a copy of its data). The flag is raised
// halfway through a decode; the time is from the flag to the decode's return. Counters: the longest time
// between two questions of the flag, and whether a decode reported success although cancelled (never).

#include "platform/raster/codecs/ImageCodecs.h"
#include "platform/raster/testing/TiffWriteRaw.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

using namespace platform::raster;

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<int64_t> g_lastQuestion { 0 };
std::atomic<int64_t> g_longestGap { 0 };
std::atomic<bool> g_asked { false };

int64_t Now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

void Timed(const std::atomic<bool>*)
{
    const int64_t now = Now();
    const int64_t last = g_lastQuestion.exchange(now);
    if (g_asked.exchange(true))
        g_longestGap.store(std::max(g_longestGap.load(), now - last));
}

/// 67,108,848 x 1: 8-bit grey uncompressed (arg 0) or 16-bit RGBA, Deflate (arg 1); or one tile
/// of 8192 x 8192, 16-bit RGBA, Deflate (arg 2) or LZW (arg 3), which libtiff would decode whole.
const std::vector<uint8_t>& WideRow(int64_t kind)
{
    static std::vector<uint8_t> files[4];
    std::vector<uint8_t>& file = files[kind];
    const bool rgba16 = kind >= 1;
    if (file.empty()) {
        const bool tile = kind >= 2;
        const uint32_t width = tile ? 8192 : 67108848;
        testing::TiffRawLayout layout { .width = width, .height = tile ? width : 1 };
        if (tile) {
            layout.tileWidth = width;
            layout.tileLength = width;
        }
        if (rgba16) {
            layout.bits = 16;
            layout.samples = 4;
            layout.photometric = 2;
            layout.compression = kind == 3 ? 5 : 8;
            layout.extra = { 2 };
        }
        std::vector<std::vector<uint8_t>> pieces(1);
        pieces[0].resize(size_t(layout.width) * layout.height * layout.samples * layout.bits / 8);
        for (size_t i = 0; i < pieces[0].size(); ++i)
            pieces[0][i] = uint8_t((i * 7) >> 4);
        file = testing::TiffWriteRaw(layout, pieces).value();
    }
    return file;
}

/// Starts timing the gaps between questions: the first counts from now.
void StartGaps()
{
    g_lastQuestion = Now();
    g_asked = true;
    g_longestGap = 0;
}

/// Ends timing the gaps: the last runs to now. The longest gap in milliseconds.
double EndGaps()
{
    Timed(nullptr);
    return double(g_longestGap.load()) / 1e6;
}

void BM_TiffWideRowStopsAfterTheFlag(benchmark::State& state)
{
    const std::vector<uint8_t>& file = WideRow(state.range(0));
    const CancelPollHook previous = SetCancelPollHook(Timed);
    // The picture's memory, taken and touched once: its allocation is the caller's.
    std::vector<uint32_t> pixels;
    const PixelTarget target = [&pixels](ImageSize size) {
        pixels.resize(size_t(size.width) * size_t(size.height));
        return pixels.data();
    };
    std::atomic<bool> never { false };
    (void)DecodeImage(file, target, &never);
    // A whole decode, to raise the flag halfway through one, and the longest it works between
    // two questions.
    StartGaps();
    const Clock::time_point begin = Clock::now();
    if (!DecodeImage(file, target, &never)) {
        SetCancelPollHook(previous);
        state.SkipWithError("refused");
        return;
    }
    const Clock::duration whole = Clock::now() - begin;
    const double longestGap = EndGaps();
    int successes = 0;
    for (auto _ : state) {
        std::atomic<bool> flag { false };
        bool decoded = false;
        std::thread decode([&] { decoded = DecodeImage(file, target, &flag); });
        std::this_thread::sleep_for(whole / 2);
        const Clock::time_point raised = Clock::now();
        flag = true;
        decode.join();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - raised).count());
        successes += decoded ? 1 : 0;
    }
    SetCancelPollHook(previous);
    state.counters["whole_ms"] = std::chrono::duration<double, std::milli>(whole).count();
    state.counters["longest_between_questions_ms"] = longestGap;
    state.counters["successes_though_cancelled"] = successes;
}
BENCHMARK(BM_TiffWideRowStopsAfterTheFlag)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

} // namespace
