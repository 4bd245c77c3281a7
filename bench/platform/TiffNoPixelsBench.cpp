// How soon a TIFF decode stops once its cancel flag is raised while it reads data that gives no
// pixels: hundreds of megabytes of LZW clear codes, PackBits no-ops or empty stored Deflate
// blocks at the start of a strip, in an 8192 x 8192 grey picture of one strip and in a 70000 x 100
// 16-bit RGBA one. The flag is raised 100 or 300 ms into a decode; the time is from the flag to
// the decode's return. Counter: decodes that reported success although cancelled (never).

#include "platform/raster/codecs/ImageCodecs.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

using namespace platform::raster;

namespace {

using Clock = std::chrono::steady_clock;

enum Filler : int64_t { ClearCodes, NoOps, EmptyBlocks };

void PutLe(std::vector<uint8_t>& file, size_t at, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        file[at + size_t(i)] = uint8_t(value >> (8 * i));
}

/// A little-endian TIFF file of one strip of `width` x `height` pixels of `samples` samples of
/// `bits` bits (RGBA's alpha unassociated), whose data is `fillerBytes` of data that gives no
/// pixels in the filler's codec, and nothing after it: a decode reads the filler to its end, then
/// fails.
std::vector<uint8_t> FileOf(
    Filler filler, uint64_t fillerBytes, uint32_t width, uint32_t height, uint16_t samples, uint16_t bits)
{
    struct Entry {
        uint16_t tag, type;
        uint32_t count, value;
    };
    const uint16_t compression = filler == ClearCodes ? 5 : filler == NoOps ? 32773 : 8;
    std::vector<Entry> entries { { 256, 4, 1, width }, { 257, 4, 1, height }, { 258, 3, samples, bits },
        { 259, 3, 1, compression }, { 262, 3, 1, samples >= 3 ? 2u : 1u }, { 273, 4, 1, 0 },
        { 277, 3, 1, samples }, { 278, 4, 1, height }, { 279, 4, 1, uint32_t(fillerBytes) },
        { 284, 3, 1, 1 } };
    if (samples == 4)
        entries.push_back({ 338, 3, 1, 2 });
    constexpr size_t kDirectory = 8;
    const size_t bitsAt = kDirectory + 2 + entries.size() * 12 + 4; // BitsPerSample's values
    const size_t dataAt = bitsAt + 8;
    for (Entry& e : entries) {
        if (e.tag == 258 && samples > 2)
            e.value = uint32_t(bitsAt);
        if (e.tag == 273)
            e.value = uint32_t(dataAt);
    }
    std::vector<uint8_t> file(dataAt + fillerBytes);
    file[0] = file[1] = 'I';
    PutLe(file, 2, 42, 2);
    PutLe(file, 4, uint32_t(kDirectory), 4);
    PutLe(file, kDirectory, uint32_t(entries.size()), 2);
    size_t at = kDirectory + 2;
    for (const Entry& e : entries) {
        PutLe(file, at, e.tag, 2);
        PutLe(file, at + 2, e.type, 2);
        PutLe(file, at + 4, e.count, 4);
        PutLe(file, at + 8, e.value, e.type == 3 && e.count <= 2 ? 2 : 4);
        if (e.tag == 258 && samples == 2)
            PutLe(file, at + 10, bits, 2);
        at += 12;
    }
    for (uint16_t s = 0; s < samples; ++s)
        PutLe(file, bitsAt + 2 * s, bits, 2);
    uint8_t* data = file.data() + dataAt;
    if (filler == ClearCodes) {
        // Eight clear codes of 9 bits, highest bit first, fill 9 bytes.
        const uint8_t eight[9] = { 0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01, 0x00 };
        for (uint64_t i = 0; i < fillerBytes; ++i)
            data[i] = eight[i % 9];
    } else if (filler == NoOps) {
        std::memset(data, 0x80, size_t(fillerBytes));
    } else {
        // A zlib header, then empty stored blocks that are not the last: 5 bytes each.
        data[0] = 0x78;
        data[1] = 0x01;
        const uint8_t block[5] = { 0x00, 0x00, 0x00, 0xFF, 0xFF };
        for (uint64_t i = 2; i < fillerBytes; ++i)
            data[i] = block[(i - 2) % 5];
    }
    return file;
}

std::atomic<int64_t> g_firstQuestion { 0 };

int64_t Now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

void FirstQuestion(const std::atomic<bool>*)
{
    int64_t none = 0;
    g_firstQuestion.compare_exchange_strong(none, Now());
}

/// args: the filler, the picture (0: 8192 x 8192 grey; 1: 70000 x 100 16-bit RGBA), the
/// milliseconds into the decode the flag is raised at.
void BM_TiffDataWithoutPixelsStopsAfterTheFlag(benchmark::State& state)
{
    const auto filler = Filler(state.range(0));
    const bool rgba = state.range(1) == 1;
    const uint64_t fillerBytes = rgba && filler != ClearCodes ? uint64_t(900) << 20 : uint64_t(500) << 20;
    const std::vector<uint8_t> file = rgba ? FileOf(filler, fillerBytes, 70000, 100, 4, 16)
                                           : FileOf(filler, fillerBytes, 8192, 8192, 1, 8);
    // The picture's memory, taken and touched before the decodes: its allocation is the caller's.
    std::vector<uint32_t> pixels(rgba ? size_t(70000) * 100 : size_t(8192) * 8192, 1);
    const PixelTarget target = [&pixels](ImageSize size) {
        return size_t(size.width) * size_t(size.height) <= pixels.size() ? pixels.data() : nullptr;
    };
    const auto raiseAt = std::chrono::milliseconds(state.range(2));
    const CancelPollHook previous = SetCancelPollHook(FirstQuestion);
    int successes = 0;
    double firstQuestion = 0;
    for (auto _ : state) {
        g_firstQuestion = 0;
        const int64_t start = Now();
        std::atomic<bool> flag { false };
        bool decoded = false;
        std::thread decode([&] { decoded = DecodeImage(file, target, &flag); });
        std::this_thread::sleep_for(raiseAt);
        const Clock::time_point raised = Clock::now();
        flag = true;
        decode.join();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - raised).count());
        successes += decoded ? 1 : 0;
        firstQuestion = std::max(firstQuestion, double(g_firstQuestion.load() - start) / 1e6);
    }
    SetCancelPollHook(previous);
    state.counters["successes_though_cancelled"] = successes;
    state.counters["first_question_ms"] = firstQuestion;
}
BENCHMARK(BM_TiffDataWithoutPixelsStopsAfterTheFlag)
    ->ArgNames({ "filler", "rgba16", "raise_ms" })
    ->ArgsProduct({ { ClearCodes, NoOps, EmptyBlocks }, { 0, 1 }, { 100, 300 } })
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4);

} // namespace
