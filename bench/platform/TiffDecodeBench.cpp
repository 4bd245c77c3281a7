// How fast a TIFF picture decodes in the codecs the decode reads itself: a 4096 x 3072 RGB
// photograph-like picture (smooth shades with a little grain) in strips of 8 rows, as libtiff
// writes by default, and in tiles of 256 x 256, uncompressed, in PackBits, LZW and Deflate (the
// latter two with the horizontal predictor).

#include "platform/raster/codecs/ImageCodecs.h"
#include "platform/raster/testing/TiffWriteRaw.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

using namespace platform::raster;

namespace {

constexpr uint32_t kWidth = 4096, kHeight = 3072;

/// args: the codec (1, 32773, 5, 8), and whether tiled.
const std::vector<uint8_t>& Picture(uint16_t compression, bool tiled)
{
    static std::vector<uint8_t> files[2][4];
    const int codec = compression == 1 ? 0 : compression == 32773 ? 1 : compression == 5 ? 2 : 3;
    std::vector<uint8_t>& file = files[tiled ? 1 : 0][codec];
    if (!file.empty())
        return file;
    testing::TiffRawLayout layout { .width = kWidth,
        .height = kHeight,
        .samples = 3,
        .photometric = 2,
        .compression = compression,
        .rowsPerStrip = 8,
        .tileWidth = tiled ? 256u : 0u,
        .tileLength = tiled ? 256u : 0u,
        .predictor = uint16_t(compression == 5 || compression == 8 ? 2 : 1) };
    uint32_t grain = 1;
    const auto sample = [&grain](uint32_t x, uint32_t y, uint32_t s) {
        grain = grain * 1103515245u + 12345u;
        return uint8_t((x * (s + 1) / 24 + y / 16 + s * 40 + ((grain >> 28) & 3)) & 0xFF);
    };
    std::vector<std::vector<uint8_t>> pieces;
    const uint32_t pieceWidth = tiled ? 256 : kWidth, pieceRows = tiled ? 256 : 8;
    for (uint32_t y = 0; y < kHeight; y += pieceRows)
        for (uint32_t x = 0; x < kWidth; x += pieceWidth) {
            std::vector<uint8_t> data;
            data.reserve(size_t(pieceWidth) * pieceRows * 3);
            for (uint32_t row = y; row < y + pieceRows; ++row)
                for (uint32_t column = x; column < x + pieceWidth; ++column)
                    for (uint32_t s = 0; s < 3; ++s)
                        data.push_back(sample(column, row, s));
            pieces.push_back(std::move(data));
        }
    file = testing::TiffWriteRaw(layout, pieces).value();
    return file;
}

void BM_TiffDecode(benchmark::State& state)
{
    const std::vector<uint8_t>& file = Picture(uint16_t(state.range(0)), state.range(1) != 0);
    std::vector<uint32_t> pixels(size_t(kWidth) * kHeight, 1);
    const PixelTarget target = [&pixels](ImageSize) { return pixels.data(); };
    for (auto _ : state)
        if (!DecodeImage(file, target))
            state.SkipWithError("refused");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels.size()) * 4);
    state.counters["file_mb"] = double(file.size()) / (1 << 20);
}
BENCHMARK(BM_TiffDecode)
    ->ArgNames({ "codec", "tiled" })
    ->ArgsProduct({ { 1, 32773, 5, 8 }, { 0, 1 } })
    ->Unit(benchmark::kMillisecond);

} // namespace
