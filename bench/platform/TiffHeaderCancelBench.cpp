// How soon a TIFF decode stops once its cancel flag is raised, for a file whose directory names
// huge values: a 24 MB file of a 100 x 100 grey picture whose 16 tags the program reads each name
// the same 24 MB of values, which libtiff would read and copy as it opens the file, before the
// decode asks its flag. The flag is raised before the decode starts (arg 0) or 100 ms into it
// (arg 100); the time is from the flag to the decode's return, none where the decode ended first.
// Counters: an uncancelled decode's time, the decodes that ended before their flag, and those
// that reported success although their flag was raised before they ended (never).

#include "platform/raster/codecs/ImageCodecs.h"
#include "tests/support/CraftedPictures.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

using namespace platform::raster;

namespace {

using Clock = std::chrono::steady_clock;

const std::vector<uint8_t>& TagsNamingAHugeValue()
{
    static const std::vector<uint8_t> file = testsupport::TiffOfTagsNamingOneHugeValue(uint64_t(24) << 20);
    return file;
}

void BM_TiffHeaderValuesStopAfterTheFlag(benchmark::State& state)
{
    const std::vector<uint8_t>& file = TagsNamingAHugeValue();
    const std::chrono::milliseconds delay(state.range(0));
    std::vector<uint32_t> pixels;
    const PixelTarget target = [&pixels](ImageSize size) {
        pixels.resize(size_t(size.width) * size_t(size.height));
        return pixels.data();
    };
    std::atomic<bool> never { false };
    const Clock::time_point begin = Clock::now();
    if (!DecodeImage(file, target, &never)) {
        state.SkipWithError("refused");
        return;
    }
    const Clock::duration whole = Clock::now() - begin;
    int endedFirst = 0;
    int successes = 0;
    for (auto _ : state) {
        // Raised before the decode starts, or the delay after it started.
        std::atomic<bool> flag { delay.count() == 0 };
        bool decoded = false;
        Clock::time_point ended;
        Clock::time_point raised = Clock::now();
        std::atomic<bool> started { false };
        std::thread decode([&] {
            started = true;
            decoded = DecodeImage(file, target, &flag);
            ended = Clock::now();
        });
        if (delay.count() > 0) {
            while (!started)
                std::this_thread::yield();
            std::this_thread::sleep_for(delay);
            raised = Clock::now();
            flag = true;
        }
        decode.join();
        const bool first = ended <= raised;
        endedFirst += first ? 1 : 0;
        successes += decoded && !first ? 1 : 0;
        state.SetIterationTime(first ? 0.0 : std::chrono::duration<double>(ended - raised).count());
    }
    state.counters["whole_ms"] = std::chrono::duration<double, std::milli>(whole).count();
    state.counters["ended_before_the_flag"] = endedFirst;
    state.counters["successes_though_cancelled"] = successes;
}
BENCHMARK(BM_TiffHeaderValuesStopAfterTheFlag)
    ->Arg(0)
    ->Arg(100)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

} // namespace
