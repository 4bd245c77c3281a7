// Picture codecs at the sizes the application meets: a camera photo loaded whole and as a
// picture-strip thumbnail, a rendered 2048 x 2048 export saved as PNG and as GIF, and an
// 8192 x 8192 opaque photograph given its stored form (JPEG at quality 100) row by row, beside
// reducing it as a design's picture is reduced.

#include "platform/raster/codecs/ImageCodecs.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

using namespace platform::raster;

namespace {

/// Smooth colour fields, with a little noise roughly as hard to compress as a photo.
Image Photo(int32_t width, int32_t height, bool translucent, bool noisy = true)
{
    Image image { width, height, {} };
    image.pixels.resize(size_t(width) * size_t(height));
    uint32_t noise = 2463534242u;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            const uint32_t n = noisy ? noise & 15 : 0;
            const uint32_t a = translucent ? 64 + uint32_t(x * 191 / width) : 255;
            const uint32_t r = (uint32_t(x * 255 / width) + n) * a / 270;
            const uint32_t g = (uint32_t(y * 255 / height) + n) * a / 270;
            const uint32_t b = (uint32_t((x + y) * 127 / (width + height)) + n) * a / 270;
            image.pixels[size_t(y) * size_t(width) + size_t(x)] = a << 24 | r << 16 | g << 8 | b;
        }
    }
    return image;
}

const std::vector<uint8_t>& CameraJpeg()
{
    static const std::vector<uint8_t> bytes
        = EncodeImage(Photo(4000, 3000, false), ImageFormat::Jpeg, { 90 }).value();
    return bytes;
}

void BM_LoadJpeg4000x3000(benchmark::State& state)
{
    const std::vector<uint8_t>& jpeg = CameraJpeg();
    // Into memory that is already there, as a bitmap of the right size provides it.
    std::vector<uint32_t> pixels(size_t(4000) * 3000);
    for (auto _ : state) {
        const bool ok = DecodeImage(jpeg, [&](ImageSize) { return pixels.data(); });
        benchmark::DoNotOptimize(ok);
    }
    state.counters["MB"] = double(jpeg.size()) / 1e6;
}
BENCHMARK(BM_LoadJpeg4000x3000)->Unit(benchmark::kMillisecond);

void BM_ThumbnailJpeg4000x3000(benchmark::State& state)
{
    const std::vector<uint8_t>& jpeg = CameraJpeg();
    for (auto _ : state) {
        // A 200 x 150 strip item: decoded at 1/8, 500 x 375.
        std::optional<Image> thumbnail = DecodeThumbnail(jpeg, { 200, 150 }, EmbeddedThumbnail::Use);
        benchmark::DoNotOptimize(thumbnail);
    }
}
BENCHMARK(BM_ThumbnailJpeg4000x3000)->Unit(benchmark::kMillisecond);

// Argument 1: photo-like noise (the hard case); 0: smooth shading like a rendered scene.
void BM_EncodePng2048x2048(benchmark::State& state)
{
    const Image picture = Photo(2048, 2048, true, state.range(0) != 0);
    size_t size = 0;
    for (auto _ : state) {
        std::optional<std::vector<uint8_t>> png = EncodeImage(picture, ImageFormat::Png);
        size = png ? png->size() : 0;
        benchmark::DoNotOptimize(png);
    }
    state.counters["MB"] = double(size) / 1e6;
}
BENCHMARK(BM_EncodePng2048x2048)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The same pictures as GIF, where the palette is chosen: the noisy one holds about as many
// colours as pixels, the smooth one a few hundred thousand. "error" is the mean difference
// per channel between the opaque pixels and their palette colours.
void BM_EncodeGif2048x2048(benchmark::State& state)
{
    const Image picture = Photo(2048, 2048, false, state.range(0) != 0);
    std::optional<std::vector<uint8_t>> gif;
    for (auto _ : state) {
        gif = EncodeImage(picture, ImageFormat::Gif);
        benchmark::DoNotOptimize(gif);
    }
    std::optional<Image> back = gif ? DecodeImage(*gif) : std::nullopt;
    if (!back || back->pixels.size() != picture.pixels.size()) {
        state.SkipWithError("the GIF did not read back");
        return;
    }
    uint64_t error = 0;
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
        for (int shift = 0; shift < 24; shift += 8) {
            const int a = int(picture.pixels[i] >> shift & 0xFF), b = int(back->pixels[i] >> shift & 0xFF);
            error += uint64_t(std::abs(a - b));
        }
    }
    state.counters["MB"] = double(gif->size()) / 1e6;
    state.counters["error"] = double(error) / double(picture.pixels.size() * 3);
}
BENCHMARK(BM_EncodeGif2048x2048)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// An opaque photograph of 8192 x 8192 as PNG (Arg 1) or as JPEG at quality 90 (Arg 0), made once.
const std::vector<uint8_t>& LargePhoto(bool png)
{
    static std::vector<uint8_t> bytes[2];
    std::vector<uint8_t>& made = bytes[png ? 1 : 0];
    if (made.empty())
        made = EncodeImage(Photo(8192, 8192, false), png ? ImageFormat::Png : ImageFormat::Jpeg, { 90 })
                   .value();
    return made;
}

void BM_StoredForm8192x8192(benchmark::State& state)
{
    const std::vector<uint8_t>& photo = LargePhoto(state.range(0) == 1);
    size_t stored = 0;
    for (auto _ : state) {
        std::optional<StoredForm> form = MakeStoredForm(photo);
        if (!form) {
            state.SkipWithError("no stored form");
            return;
        }
        stored = form->bytes.size();
    }
    state.counters["MB"] = double(stored) / (1 << 20);
}
BENCHMARK(BM_StoredForm8192x8192)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

void BM_DecodeReduced8192x8192(benchmark::State& state)
{
    const std::vector<uint8_t>& photo = LargePhoto(state.range(0) == 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(DecodeReduced(photo, ImageSize { 2048, 2048 }));
}
BENCHMARK(BM_DecodeReduced8192x8192)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

} // namespace
