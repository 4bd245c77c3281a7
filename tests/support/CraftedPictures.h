#pragma once

// Pictures whose headers say more than their data holds: a real PNG or JPEG whose header
// declares another size, to show that a size is checked before anything is decoded, at no cost;
// and a PNG damaged after it was written, whose first row reads as something it is not.

#include "platform/raster/codecs/ImageCodecs.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace testsupport {

inline uint32_t Crc32(const uint8_t* data, size_t size)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

inline void PutBe32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    b[at] = uint8_t(v >> 24);
    b[at + 1] = uint8_t(v >> 16);
    b[at + 2] = uint8_t(v >> 8);
    b[at + 3] = uint8_t(v);
}

/// A real 2 x 2 PNG whose header now declares width x height (its CRC fixed up).
inline std::vector<uint8_t> PngDeclaring(uint32_t width, uint32_t height)
{
    namespace raster = platform::raster;
    const std::array<uint32_t, 4> pixels { 0xFF102030u, 0x80402010u, 0u, 0xFFFFFFFFu };
    std::vector<uint8_t> png
        = raster::EncodeImage(raster::ImageView(pixels.data(), 2, 2), raster::ImageFormat::Png).value();
    PutBe32(png, 16, width);
    PutBe32(png, 20, height);
    PutBe32(png, 29, Crc32(&png[12], 17));
    return png;
}

inline void AppendBe32(std::vector<uint8_t>& b, uint32_t v)
{
    b.resize(b.size() + 4);
    PutBe32(b, b.size() - 4, v);
}

inline void AppendPngChunk(std::vector<uint8_t>& png, const char (&type)[5], const std::vector<uint8_t>& data)
{
    AppendBe32(png, uint32_t(data.size()));
    const size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    AppendBe32(png, Crc32(&png[start], png.size() - start));
}

/// A real opaque PNG of width x height (8-bit RGBA, every alpha 255, its rows stored
/// uncompressed) whose first pixel's alpha then turned 0, as damage in a copy turns a byte:
/// its first row reads as translucent, and the picture does not decode (its data no longer
/// matches its check sums). Rows of at most 16383 pixels.
inline std::vector<uint8_t> OpaquePngDamagedInItsFirstRow(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> raw;
    for (uint32_t y = 0; y < height; ++y) {
        raw.push_back(0); // no filter
        for (uint32_t x = 0; x < width; ++x)
            raw.insert(raw.end(), { uint8_t(x * 7), uint8_t(y * 5), uint8_t(x ^ y), 0xFF });
    }
    // A zlib stream of stored blocks, one a row.
    std::vector<uint8_t> zlib { 0x78, 0x01 };
    const size_t rowBytes = size_t(width) * 4 + 1;
    for (size_t at = 0; at < raw.size(); at += rowBytes) {
        const auto length = uint16_t(rowBytes);
        zlib.push_back(at + rowBytes == raw.size() ? 1 : 0);
        zlib.insert(zlib.end(),
            { uint8_t(length), uint8_t(length >> 8), uint8_t(~length & 0xFF),
                uint8_t((~length >> 8) & 0xFF) });
        zlib.insert(
            zlib.end(), raw.begin() + std::ptrdiff_t(at), raw.begin() + std::ptrdiff_t(at + rowBytes));
    }
    uint32_t a = 1, b = 0;
    for (const uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    AppendBe32(zlib, (b << 16) | a);

    std::vector<uint8_t> png { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
    std::vector<uint8_t> header(13);
    PutBe32(header, 0, width);
    PutBe32(header, 4, height);
    header[8] = 8; // bits a sample
    header[9] = 6; // colour with alpha
    AppendPngChunk(png, "IHDR", header);
    const size_t data = png.size() + 8;
    AppendPngChunk(png, "IDAT", zlib);
    AppendPngChunk(png, "IEND", {});
    // The first pixel's alpha: after the stream's header, the block's, the row's filter and the
    // pixel's colour.
    png[data + 2 + 5 + 1 + 3] = 0;
    return png;
}

/// A real 2 x 2 JPEG whose frame header now declares width x height (at most 65535 each).
inline std::vector<uint8_t> JpegDeclaring(uint16_t width, uint16_t height)
{
    namespace raster = platform::raster;
    const std::array<uint32_t, 4> pixels { 0xFF102030u, 0xFF402010u, 0xFF000000u, 0xFFFFFFFFu };
    std::vector<uint8_t> jpeg
        = raster::EncodeImage(raster::ImageView(pixels.data(), 2, 2), raster::ImageFormat::Jpeg).value();
    // The start-of-frame marker: length, precision, then height and width.
    for (size_t at = 2; at + 9 < jpeg.size(); ++at)
        if (jpeg[at] == 0xFF && (jpeg[at + 1] == 0xC0 || jpeg[at + 1] == 0xC2)) {
            jpeg[at + 5] = uint8_t(height >> 8);
            jpeg[at + 6] = uint8_t(height);
            jpeg[at + 7] = uint8_t(width >> 8);
            jpeg[at + 8] = uint8_t(width);
            break;
        }
    return jpeg;
}

} // namespace testsupport
