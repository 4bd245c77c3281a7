#pragma once

// Pictures whose headers say more than their data holds: a real PNG or JPEG whose header
// declares another size, and well-formed BMP, GIF, TIFF and ICO headers declaring any size, to
// show that a size is checked before anything is decoded, at no cost; a PNG damaged after it
// was written, whose first row reads as something it is not; and pictures whose data is little
// or long for their size: run-length bitmaps of any runs, small frames on large screens, GIF
// frames of any indices, colour tables or none, LZW data of nothing but clear codes, and JPEG
// pictures of any layout whose scans hold nothing.

#include "platform/raster/codecs/ImageCodecs.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>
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

/// zlib's check sum of `count` bytes, going on from `adler` (1 for a stream's start).
inline uint32_t Adler32(uint32_t adler, const uint8_t* bytes, size_t count)
{
    uint32_t a = adler & 0xFFFF, b = adler >> 16;
    for (size_t i = 0; i < count; ++i) {
        a = (a + bytes[i]) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

/// `raw` as a zlib stream (as PNG and TIFF's Deflate hold it) of stored blocks.
inline std::vector<uint8_t> StoredZlib(const std::vector<uint8_t>& raw)
{
    std::vector<uint8_t> zlib { 0x78, 0x01 };
    size_t at = 0;
    do {
        const auto length = uint16_t(std::min<size_t>(raw.size() - at, 0xFFFF));
        zlib.push_back(at + length == raw.size() ? 1 : 0);
        zlib.insert(zlib.end(),
            { uint8_t(length), uint8_t(length >> 8), uint8_t(~length & 0xFF),
                uint8_t((~length >> 8) & 0xFF) });
        zlib.insert(zlib.end(), raw.begin() + std::ptrdiff_t(at), raw.begin() + std::ptrdiff_t(at + length));
        at += length;
    } while (at < raw.size());
    AppendBe32(zlib, Adler32(1, raw.data(), raw.size()));
    return zlib;
}

inline void AppendPngChunk(std::vector<uint8_t>& png, const char (&type)[5], const std::vector<uint8_t>& data)
{
    AppendBe32(png, uint32_t(data.size()));
    const size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    AppendBe32(png, Crc32(&png[start], png.size() - start));
}

/// A PNG file declaring width x height of `depth`-bit samples in colour type `colourType` (a
/// palette of one colour for type 3), then `dataBytes` of image data that is no zlib stream,
/// and its end: a decoder that weighs the data against the size before it starts takes it.
inline std::vector<uint8_t> PngHeaderDeclaring(
    uint32_t width, uint32_t height, uint8_t depth, uint8_t colourType, size_t dataBytes = 0)
{
    std::vector<uint8_t> png { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
    std::vector<uint8_t> header(13);
    PutBe32(header, 0, width);
    PutBe32(header, 4, height);
    header[8] = depth;
    header[9] = colourType;
    AppendPngChunk(png, "IHDR", header);
    if (colourType == 3)
        AppendPngChunk(png, "PLTE", { 0x33, 0x66, 0x99 });
    AppendPngChunk(png, "IDAT", std::vector<uint8_t>(dataBytes));
    AppendPngChunk(png, "IEND", {});
    return png;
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
    AppendBe32(zlib, Adler32(1, raw.data(), raw.size()));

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

/// The JPEG picture with `bytes` (rounded up to whole segments) of application data (APP9
/// segments of the largest length) put right after its start of image, before its frame header.
inline std::vector<uint8_t> JpegWithLeadingSegments(std::vector<uint8_t> jpeg, size_t bytes)
{
    std::vector<uint8_t> segments;
    for (uint8_t i = 0; segments.size() < bytes; ++i) {
        segments.insert(segments.end(), { 0xFF, 0xE9, 0xFF, 0xFF });
        segments.insert(segments.end(), 0xFFFF - 2, i);
    }
    jpeg.insert(jpeg.begin() + 2, segments.begin(), segments.end());
    return jpeg;
}

/// A marker segment: the marker, its length (its own two bytes counted) and `payload`.
inline void AppendJpegSegment(std::vector<uint8_t>& jpeg, uint8_t marker, const std::vector<uint8_t>& payload)
{
    const size_t length = payload.size() + 2;
    jpeg.insert(jpeg.end(), { 0xFF, marker, uint8_t(length >> 8), uint8_t(length) });
    jpeg.insert(jpeg.end(), payload.begin(), payload.end());
}

/// One component of a crafted JPEG frame: its id and its sampling across and down.
struct JpegComponent {
    uint8_t id = 1;
    uint8_t across = 1;
    uint8_t down = 1;
};

/// The layout of a crafted JPEG picture.
struct JpegFrame {
    uint16_t width = 8;
    uint16_t height = 8;
    std::vector<JpegComponent> components { JpegComponent {} };
    /// 0xC0 baseline, 0xC2 progressive, 0xC9 arithmetic, 0xCA progressive and arithmetic.
    uint8_t frameMarker = 0xC0;
    /// An Adobe segment whose colour transform is this (0: RGB or CMYK as stored, 2: YCCK).
    std::optional<uint8_t> adobeTransform = {};
    /// MCUs between restart markers; 0: none.
    uint16_t restartInterval = 0;
};

[[nodiscard]] inline bool IsProgressive(const JpegFrame& frame)
{
    return frame.frameMarker == 0xC2 || frame.frameMarker == 0xCA;
}

/// A JPEG file's segments up to its first scan: the start of image, an Adobe segment when the
/// frame asks for one, a quantisation table of steps of 2 (not quality 100, so that a stored
/// form decodes it), the frame header, for Huffman coding the tables of one code of one bit
/// each (a DC difference of 0, the end of a block) and the restart interval.
inline std::vector<uint8_t> JpegHeaders(const JpegFrame& frame)
{
    std::vector<uint8_t> jpeg { 0xFF, 0xD8 };
    if (frame.adobeTransform)
        AppendJpegSegment(jpeg, 0xEE, { 'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, *frame.adobeTransform });
    std::vector<uint8_t> table(65, 2);
    table[0] = 0;
    AppendJpegSegment(jpeg, 0xDB, table);
    std::vector<uint8_t> header { 8, uint8_t(frame.height >> 8), uint8_t(frame.height),
        uint8_t(frame.width >> 8), uint8_t(frame.width), uint8_t(frame.components.size()) };
    for (const JpegComponent& c : frame.components)
        header.insert(header.end(), { c.id, uint8_t(c.across << 4 | c.down), 0 });
    AppendJpegSegment(jpeg, frame.frameMarker, header);
    if (frame.frameMarker == 0xC0 || frame.frameMarker == 0xC2) {
        std::vector<uint8_t> tables { 0x00, 1 }; // DC table 0: one code of one bit
        tables.resize(tables.size() + 15, 0);
        tables.push_back(0); // for a difference of 0
        tables.insert(tables.end(), { 0x10, 1 }); // AC table 0: one code of one bit
        tables.resize(tables.size() + 15, 0);
        tables.push_back(0x00); // for the end of the block
        AppendJpegSegment(jpeg, 0xC4, tables);
    }
    if (frame.restartInterval > 0)
        AppendJpegSegment(
            jpeg, 0xDD, { uint8_t(frame.restartInterval >> 8), uint8_t(frame.restartInterval) });
    return jpeg;
}

/// The header of a scan of the frame's components numbered `components` (0 for the first):
/// every coefficient, or in a progressive frame the first scan of the DC coefficients.
inline std::vector<uint8_t> JpegScanHeader(const JpegFrame& frame, const std::vector<size_t>& components)
{
    std::vector<uint8_t> header { uint8_t(components.size()) };
    for (const size_t i : components)
        header.insert(header.end(), { frame.components[i].id, 0 });
    header.insert(header.end(), { 0, uint8_t(IsProgressive(frame) ? 0 : 63), 0 });
    std::vector<uint8_t> segment;
    AppendJpegSegment(segment, 0xDA, header);
    return segment;
}

/// A whole JPEG picture of the frame's layout whose scans hold no data: libjpeg meets the next
/// marker at once and reads every coefficient as 0, so that a file of a few hundred bytes
/// decodes to a picture of any size, flat grey. Its components in one scan, or in `interleaved`
/// false a scan each.
inline std::vector<uint8_t> JpegOfNothing(const JpegFrame& frame, bool interleaved = true)
{
    std::vector<uint8_t> jpeg = JpegHeaders(frame);
    std::vector<std::vector<size_t>> scans;
    for (size_t i = 0; i < frame.components.size(); ++i) {
        if (!interleaved || scans.empty())
            scans.emplace_back();
        scans.back().push_back(i);
    }
    for (const std::vector<size_t>& scan : scans) {
        const std::vector<uint8_t> header = JpegScanHeader(frame, scan);
        jpeg.insert(jpeg.end(), header.begin(), header.end());
    }
    jpeg.insert(jpeg.end(), { 0xFF, 0xD9 });
    return jpeg;
}

inline void PutLe32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
    b[at + 2] = uint8_t(v >> 16);
    b[at + 3] = uint8_t(v >> 24);
}

inline void AppendLe16(std::vector<uint8_t>& b, uint32_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

inline void AppendLe32(std::vector<uint8_t>& b, uint32_t v)
{
    AppendLe16(b, v & 0xFFFF);
    AppendLe16(b, v >> 16);
}

/// A device-independent bitmap's 40-byte info header: 24 bits a pixel, uncompressed.
inline std::vector<uint8_t> DibInfoHeader(int32_t width, int32_t height)
{
    std::vector<uint8_t> dib;
    AppendLe32(dib, 40);
    AppendLe32(dib, uint32_t(width));
    AppendLe32(dib, uint32_t(height));
    AppendLe16(dib, 1); // planes
    AppendLe16(dib, 24);
    for (int i = 0; i < 6; ++i)
        AppendLe32(dib, 0); // compression, image size, resolution, colours
    return dib;
}

/// A BMP file's headers declaring a picture of width x height, 24 bits a pixel, rows bottom-up;
/// no pixels follow.
inline std::vector<uint8_t> BmpDeclaring(int32_t width, int32_t height)
{
    std::vector<uint8_t> bmp { 'B', 'M' };
    const uint64_t rows = (uint64_t(uint32_t(width)) * 3 + 3) / 4 * 4 * uint64_t(uint32_t(height));
    AppendLe32(bmp, uint32_t(std::min<uint64_t>(54 + rows, UINT32_MAX)));
    AppendLe32(bmp, 0);
    AppendLe32(bmp, 54); // where the pixels start
    const std::vector<uint8_t> dib = DibInfoHeader(width, height);
    bmp.insert(bmp.end(), dib.begin(), dib.end());
    return bmp;
}

/// An 8-bit run-length BMP file of width x height, rows bottom-up, whose palette is black and
/// 0x336699 and whose data is `runs` as given.
inline std::vector<uint8_t> BmpRle8(int32_t width, int32_t height, const std::vector<uint8_t>& runs)
{
    constexpr uint32_t kHeaders = 14 + 40 + 2 * 4;
    std::vector<uint8_t> bmp { 'B', 'M' };
    AppendLe32(bmp, uint32_t(kHeaders + runs.size()));
    AppendLe32(bmp, 0);
    AppendLe32(bmp, kHeaders);
    AppendLe32(bmp, 40);
    AppendLe32(bmp, uint32_t(width));
    AppendLe32(bmp, uint32_t(height));
    AppendLe16(bmp, 1); // planes
    AppendLe16(bmp, 8);
    AppendLe32(bmp, 1); // run-length encoded, 8 bits
    AppendLe32(bmp, uint32_t(runs.size()));
    AppendLe32(bmp, 0);
    AppendLe32(bmp, 0);
    AppendLe32(bmp, 2); // colours
    AppendLe32(bmp, 0);
    bmp.insert(bmp.end(), { 0, 0, 0, 0, 0x99, 0x66, 0x33, 0 });
    bmp.insert(bmp.end(), runs.begin(), runs.end());
    return bmp;
}

/// A GIF file whose logical screen is screenWidth x screenHeight and whose first frame, at its
/// top left corner, is width x height (two colours), with `comment` bytes of comment extension
/// before the frame; its data holds a few pixels.
inline std::vector<uint8_t> GifOnScreen(
    uint16_t screenWidth, uint16_t screenHeight, uint16_t width, uint16_t height, size_t comment = 0)
{
    std::vector<uint8_t> gif { 'G', 'I', 'F', '8', '9', 'a' };
    AppendLe16(gif, screenWidth);
    AppendLe16(gif, screenHeight);
    gif.insert(gif.end(), { 0x80, 0, 0 }); // a global colour table of two colours
    gif.insert(gif.end(), { 0, 0, 0, 0xFF, 0xFF, 0xFF });
    if (comment > 0) {
        gif.insert(gif.end(), { 0x21, 0xFE });
        for (size_t left = comment; left > 0;) {
            const auto block = uint8_t(std::min<size_t>(left, 255));
            gif.push_back(block);
            gif.insert(gif.end(), block, uint8_t('c'));
            left -= block;
        }
        gif.push_back(0);
    }
    gif.push_back(0x2C);
    AppendLe16(gif, 0);
    AppendLe16(gif, 0);
    AppendLe16(gif, width);
    AppendLe16(gif, height);
    gif.push_back(0);
    gif.insert(gif.end(), { 2, 2, 0x4C, 0x01, 0, 0x3B }); // clear, a pixel, end; the trailer
    return gif;
}

/// A GIF file whose logical screen and first frame are width x height (two colours), with
/// `comment` bytes of comment extension before the frame; its data holds a few pixels.
inline std::vector<uint8_t> GifDeclaring(uint16_t width, uint16_t height, size_t comment = 0)
{
    return GifOnScreen(width, height, width, height, comment);
}

/// GIF data blocks of `data`: 255 bytes at most each, then the empty block that ends them.
inline std::vector<uint8_t> GifSubBlocks(const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> blocks;
    for (size_t at = 0; at < data.size(); at += 255) {
        const size_t length = std::min<size_t>(255, data.size() - at);
        blocks.push_back(uint8_t(length));
        blocks.insert(
            blocks.end(), data.begin() + std::ptrdiff_t(at), data.begin() + std::ptrdiff_t(at + length));
    }
    blocks.push_back(0);
    return blocks;
}

/// LZW data (of `codeSize` bits a pixel, 2 to 8) that spells out `indices` one code each, as
/// GIF decoders read it: a clear code before every few, so that no code grows wider than
/// codeSize + 1 bits, and the end code after them.
inline std::vector<uint8_t> GifCodesOf(const std::vector<uint8_t>& indices, int codeSize)
{
    const uint32_t clear = 1u << codeSize;
    const int bits = codeSize + 1;
    // After a clear code, the table reaches 2^bits entries (and its codes grow a bit) at the
    // 2^codeSize - 1 th code; one fewer stay short.
    const size_t perClear = (size_t(1) << codeSize) - 2;
    std::vector<uint8_t> data;
    uint32_t pending = 0;
    int pendingBits = 0;
    const auto put = [&](uint32_t code) {
        pending |= code << pendingBits;
        for (pendingBits += bits; pendingBits >= 8; pendingBits -= 8) {
            data.push_back(uint8_t(pending));
            pending >>= 8;
        }
    };
    for (size_t i = 0; i < indices.size(); ++i) {
        if (i % perClear == 0)
            put(clear);
        put(indices[i]);
    }
    put(clear + 1);
    if (pendingBits > 0)
        data.push_back(uint8_t(pending));
    return data;
}

/// The parts of a GIF file of one frame. Colour tables of 2, 4 ... 256 colours (0xRRGGBB), or
/// none when empty; `data` is the frame's LZW data, which GifOf splits into blocks.
struct GifParts {
    uint16_t screenWidth = 0;
    uint16_t screenHeight = 0;
    std::vector<uint32_t> globalColours;
    /// A graphics control extension naming this index transparent, when there is one.
    std::optional<uint8_t> transparent;
    uint16_t left = 0;
    uint16_t top = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    bool interlaced = false;
    std::vector<uint32_t> localColours;
    uint8_t codeSize = 2;
    std::vector<uint8_t> data;
};

inline std::vector<uint8_t> GifOf(const GifParts& parts)
{
    const auto tableFlags = [](const std::vector<uint32_t>& colours) {
        if (colours.empty())
            return 0;
        int bits = 1;
        while ((size_t(1) << bits) < colours.size())
            ++bits;
        return 0x80 | (bits - 1);
    };
    const auto appendTable = [](std::vector<uint8_t>& gif, const std::vector<uint32_t>& colours) {
        for (const uint32_t c : colours)
            gif.insert(gif.end(), { uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c) });
    };
    std::vector<uint8_t> gif { 'G', 'I', 'F', '8', '9', 'a' };
    AppendLe16(gif, parts.screenWidth);
    AppendLe16(gif, parts.screenHeight);
    gif.insert(gif.end(), { uint8_t(tableFlags(parts.globalColours)), 0, 0 });
    appendTable(gif, parts.globalColours);
    if (parts.transparent)
        gif.insert(gif.end(), { 0x21, 0xF9, 4, 1, 0, 0, *parts.transparent, 0 });
    gif.push_back(0x2C);
    AppendLe16(gif, parts.left);
    AppendLe16(gif, parts.top);
    AppendLe16(gif, parts.width);
    AppendLe16(gif, parts.height);
    gif.push_back(uint8_t(tableFlags(parts.localColours) | (parts.interlaced ? 0x40 : 0)));
    appendTable(gif, parts.localColours);
    gif.push_back(parts.codeSize);
    const std::vector<uint8_t> blocks = GifSubBlocks(parts.data);
    gif.insert(gif.end(), blocks.begin(), blocks.end());
    gif.push_back(0x3B);
    return gif;
}

/// LZW data (code size 2: codes of 3 bits) of `bytes` (rounded down to threes) of nothing but
/// clear codes, which make a decoder start its code table afresh again and again and give no
/// pixel; then a pixel of index `last` and the end code.
inline std::vector<uint8_t> GifClearCodes(size_t bytes, uint8_t last = 0)
{
    std::vector<uint8_t> data;
    data.reserve(bytes + 2);
    // Eight clear codes (4) in three bytes.
    constexpr uint8_t kEightClears[3] = { 0x24, 0x49, 0x92 };
    for (size_t i = 0; i + 3 <= bytes; i += 3)
        data.insert(data.end(), std::begin(kEightClears), std::end(kEightClears));
    const std::vector<uint8_t> pixel = GifCodesOf({ last }, 2);
    data.insert(data.end(), pixel.begin(), pixel.end());
    return data;
}

/// A little-endian TIFF file whose first directory, right after its header, declares an
/// uncompressed 8-bit grey picture of width x height in one strip that starts after it; no
/// pixels follow.
inline std::vector<uint8_t> TiffDeclaring(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> tiff { 'I', 'I', 42, 0 };
    AppendLe32(tiff, 8);
    const struct {
        uint16_t tag;
        uint16_t type;
        uint32_t value;
    } entries[] = {
        { 256, 4, width },
        { 257, 4, height },
        { 258, 3, 8 },
        { 259, 3, 1 },
        { 262, 3, 1 },
        { 273, 4, 8 + 2 + 9 * 12 + 4 },
        { 277, 3, 1 },
        { 278, 4, height },
        { 279, 4, uint32_t(std::min<uint64_t>(uint64_t(width) * height, UINT32_MAX)) },
    };
    AppendLe16(tiff, uint16_t(std::size(entries)));
    for (const auto& e : entries) {
        AppendLe16(tiff, e.tag);
        AppendLe16(tiff, e.type);
        AppendLe32(tiff, 1);
        if (e.type == 3) {
            AppendLe16(tiff, e.value);
            AppendLe16(tiff, 0);
        } else {
            AppendLe32(tiff, e.value);
        }
    }
    AppendLe32(tiff, 0); // no next directory
    return tiff;
}

/// One entry of a TIFF directory: its tag, type and count, and its value's bytes (little-endian),
/// which the entry holds when they fit its value field and which else follow the directory; or
/// `offset`, where its value lies instead (past the file's end, say).
struct TiffEntry {
    uint16_t tag = 0;
    uint16_t type = 0;
    uint64_t count = 1;
    std::vector<uint8_t> value;
    std::optional<uint64_t> offset = {};
};

/// The types of TIFF values.
enum TiffType : uint16_t {
    kTiffByte = 1,
    kTiffAscii = 2,
    kTiffShort = 3,
    kTiffLong = 4,
    kTiffRational = 5,
    kTiffSbyte = 6,
    kTiffUndefined = 7,
    kTiffSshort = 8,
    kTiffSlong = 9,
    kTiffSrational = 10,
    kTiffFloat = 11,
    kTiffDouble = 12,
    kTiffIfd = 13,
    kTiffLong8 = 16,
    kTiffSlong8 = 17,
    kTiffIfd8 = 18,
};

/// The bytes of one number of a value of the type, which a big-endian file turns around.
inline size_t TiffNumberBytes(uint16_t type)
{
    switch (type) {
    case kTiffShort:
    case kTiffSshort:
        return 2;
    case kTiffLong:
    case kTiffSlong:
    case kTiffFloat:
    case kTiffIfd:
    case kTiffRational: // two longs
    case kTiffSrational:
        return 4;
    case kTiffDouble:
    case kTiffLong8:
    case kTiffSlong8:
    case kTiffIfd8:
        return 8;
    default:
        return 1;
    }
}

/// The little-endian bytes of `value`, `bytes` of them.
inline std::vector<uint8_t> LeBytes(uint64_t value, size_t bytes)
{
    std::vector<uint8_t> b;
    for (size_t i = 0; i < bytes; ++i)
        b.push_back(uint8_t(value >> (8 * i)));
    return b;
}

/// The entries of a real width x height picture of grey bytes, one strip at `stripAt` (right
/// after a classic header): the side entries first.
inline std::vector<TiffEntry> GreyTiffEntries(uint32_t width, uint32_t height, uint32_t stripAt = 8)
{
    const auto shortEntry = [](uint16_t tag, uint32_t value) {
        return TiffEntry { tag, kTiffShort, 1, LeBytes(value, 2) };
    };
    const auto longEntry = [](uint16_t tag, uint32_t value) {
        return TiffEntry { tag, kTiffLong, 1, LeBytes(value, 4) };
    };
    return { longEntry(256, width), longEntry(257, height), shortEntry(258, 8), shortEntry(259, 1),
        shortEntry(262, 1), longEntry(273, stripAt), shortEntry(277, 1), longEntry(278, height),
        longEntry(279, uint32_t(std::min<uint64_t>(uint64_t(width) * height, UINT32_MAX))) };
}

/// The entries of an uncompressed picture of width x height pixels of `samples` bytes (1: grey,
/// 3: RGB) in strips of `rowsPerStrip` rows, one after another from `stripsAt` on, as libtiff
/// writes one: the strips' offsets and byte counts are lists of LONG values (LONG8 for BigTIFF).
inline std::vector<TiffEntry> StripedTiffEntries(uint32_t width, uint32_t height, uint16_t samples,
    uint32_t rowsPerStrip, uint64_t stripsAt, bool bigTiff = false)
{
    const uint64_t rowBytes = uint64_t(width) * samples;
    const uint32_t strips = (height + rowsPerStrip - 1) / rowsPerStrip;
    const size_t numberBytes = bigTiff ? 8 : 4;
    std::vector<uint8_t> offsets(strips * numberBytes), counts(strips * numberBytes);
    for (uint32_t i = 0; i < strips; ++i) {
        const uint64_t rows = std::min<uint64_t>(rowsPerStrip, height - uint64_t(i) * rowsPerStrip);
        const uint64_t offset = stripsAt + uint64_t(i) * rowsPerStrip * rowBytes;
        for (size_t b = 0; b < numberBytes; ++b) {
            offsets[i * numberBytes + b] = uint8_t(offset >> (8 * b));
            counts[i * numberBytes + b] = uint8_t((rows * rowBytes) >> (8 * b));
        }
    }
    const uint16_t listType = bigTiff ? kTiffLong8 : kTiffLong;
    std::vector<uint8_t> bits;
    for (uint16_t i = 0; i < samples; ++i)
        bits.insert(bits.end(), { 8, 0 });
    return { { 256, kTiffLong, 1, LeBytes(width, 4) }, { 257, kTiffLong, 1, LeBytes(height, 4) },
        { 258, kTiffShort, samples, bits }, { 259, kTiffShort, 1, LeBytes(1, 2) },
        { 262, kTiffShort, 1, LeBytes(samples == 1 ? 1 : 2, 2) }, { 273, listType, strips, offsets },
        { 277, kTiffShort, 1, LeBytes(samples, 2) }, { 278, kTiffLong, 1, LeBytes(rowsPerStrip, 4) },
        { 279, listType, strips, counts } };
}

/// How TiffPartsOf lays a TIFF file out.
struct TiffLayout {
    bool bigEndian = false;
    /// BigTIFF: a header of 16 bytes, counts and offsets of 8, entries of 20.
    bool bigTiff = false;
    /// The directory ends with the offset of no next directory.
    bool nextOffset = true;
    /// Where the directory lies; 0: right after the strip.
    uint64_t directoryAt = 0;
};

/// A TIFF file in two parts, zeros between: its header and strip from its start, and its
/// directory with the values it keeps elsewhere from `directoryAt` on.
struct TiffParts {
    std::vector<uint8_t> head;
    uint64_t directoryAt = 0;
    std::vector<uint8_t> directory;

    [[nodiscard]] uint64_t Size() const { return directoryAt + directory.size(); }
    [[nodiscard]] std::vector<uint8_t> Whole() const
    {
        std::vector<uint8_t> whole = head;
        whole.resize(size_t(directoryAt));
        whole.insert(whole.end(), directory.begin(), directory.end());
        return whole;
    }
};

/// A TIFF file of `entries` (in their order), `strip` right after its header; the values the
/// entries do not hold follow the directory.
inline TiffParts TiffPartsOf(
    const std::vector<TiffEntry>& entries, const std::vector<uint8_t>& strip, TiffLayout layout = {})
{
    const size_t offsetBytes = layout.bigTiff ? 8 : 4;
    // `value`, `bytes` of it, in the file's byte order.
    const auto put = [&](std::vector<uint8_t>& b, uint64_t value, size_t bytes) {
        for (size_t i = 0; i < bytes; ++i)
            b.push_back(uint8_t(value >> (8 * (layout.bigEndian ? bytes - 1 - i : i))));
    };
    // A value's little-endian bytes in the file's byte order.
    const auto ordered = [&](const TiffEntry& e) {
        std::vector<uint8_t> b = e.value;
        const size_t n = TiffNumberBytes(e.type);
        if (layout.bigEndian)
            for (size_t at = 0; at + n <= b.size(); at += n)
                std::reverse(b.begin() + std::ptrdiff_t(at), b.begin() + std::ptrdiff_t(at + n));
        return b;
    };
    TiffParts parts;
    const size_t headerBytes = layout.bigTiff ? 16 : 8;
    parts.directoryAt = layout.directoryAt != 0 ? layout.directoryAt : headerBytes + strip.size();
    parts.head = layout.bigEndian ? std::vector<uint8_t> { 'M', 'M' } : std::vector<uint8_t> { 'I', 'I' };
    put(parts.head, layout.bigTiff ? 43 : 42, 2);
    if (layout.bigTiff) {
        put(parts.head, 8, 2);
        put(parts.head, 0, 2);
    }
    put(parts.head, parts.directoryAt, offsetBytes);
    parts.head.insert(parts.head.end(), strip.begin(), strip.end());

    std::vector<uint8_t>& d = parts.directory;
    put(d, entries.size(), layout.bigTiff ? 8 : 2);
    const uint64_t elsewhere = parts.directoryAt + d.size() + entries.size() * (4 + 2 * offsetBytes)
        + (layout.nextOffset ? offsetBytes : 0);
    std::vector<uint8_t> values;
    for (const TiffEntry& e : entries) {
        put(d, e.tag, 2);
        put(d, e.type, 2);
        put(d, e.count, offsetBytes);
        if (e.offset) {
            put(d, *e.offset, offsetBytes);
        } else if (e.value.size() <= offsetBytes) {
            std::vector<uint8_t> inside = ordered(e);
            inside.resize(offsetBytes, 0);
            d.insert(d.end(), inside.begin(), inside.end());
        } else {
            put(d, elsewhere + values.size(), offsetBytes);
            const std::vector<uint8_t> value = ordered(e);
            values.insert(values.end(), value.begin(), value.end());
        }
    }
    if (layout.nextOffset)
        put(d, 0, offsetBytes);
    d.insert(d.end(), values.begin(), values.end());
    return parts;
}

/// A little-endian classic TIFF file: its header, `strip` at offset 8, then the directory of
/// `entries` (in their order), the offset of no next directory unless `nextOffset` is false, and
/// the values the entries do not hold.
inline std::vector<uint8_t> TiffOf(
    const std::vector<TiffEntry>& entries, const std::vector<uint8_t>& strip, bool nextOffset = true)
{
    return TiffPartsOf(entries, strip, TiffLayout { .nextOffset = nextOffset }).Whole();
}

/// How a crafted TIFF picture lays out its samples: in strips of `rowsPerStrip` rows (0: one
/// strip) or square tiles of `tileSide`, contiguous or a plane a sample, uncompressed or through
/// `compress` (its data as Deflate, say, with `compression` the scheme's number).
struct TiffPictureLayout {
    uint32_t width = 1;
    uint32_t height = 1;
    uint16_t photometric = 1; // 0 white is zero, 1 black is zero, 2 RGB
    uint16_t samples = 1;
    uint16_t bits = 8; // 8 or 16
    /// The kind of the samples beyond the colour's (one each): 1 associated alpha, 2
    /// unassociated alpha, 0 unspecified.
    std::vector<uint16_t> extra = {};
    bool planar = false;
    uint32_t rowsPerStrip = 0;
    uint32_t tileSide = 0;
    uint16_t orientation = 1;
    uint16_t compression = 1;
    std::function<std::vector<uint8_t>(const std::vector<uint8_t>&)> compress = {};
};

/// A sample's value (of `bits` bits) at (x, y) of the file's picture, as the file stores it.
using TiffSample = std::function<uint16_t(uint32_t x, uint32_t y, uint16_t sample)>;

/// A little-endian TIFF file of `layout` whose samples are `sample`: its strips or tiles right
/// after the header, in the order the directory lists them, then the directory (entries sorted
/// by tag) and the values it does not hold. A tile's samples beyond the picture are 0.
inline std::vector<uint8_t> TiffPicture(const TiffPictureLayout& layout, const TiffSample& sample)
{
    const bool tiled = layout.tileSide > 0;
    const uint32_t pieceWidth = tiled ? layout.tileSide : layout.width;
    const uint32_t pieceLength = tiled ? layout.tileSide
        : layout.rowsPerStrip > 0      ? std::min(layout.rowsPerStrip, layout.height)
                                       : layout.height;
    const uint32_t across = (layout.width + pieceWidth - 1) / pieceWidth;
    const uint32_t down = (layout.height + pieceLength - 1) / pieceLength;
    const uint16_t planes = layout.planar ? layout.samples : 1;
    std::vector<uint8_t> data;
    std::vector<uint32_t> offsets;
    std::vector<uint32_t> counts;
    for (uint16_t plane = 0; plane < planes; ++plane)
        for (uint32_t row = 0; row < down; ++row)
            for (uint32_t column = 0; column < across; ++column) {
                // A strip ends with the picture; a tile does not.
                const uint32_t rows
                    = tiled ? pieceLength : std::min(pieceLength, layout.height - row * pieceLength);
                std::vector<uint8_t> piece;
                for (uint32_t y = row * pieceLength; y < row * pieceLength + rows; ++y)
                    for (uint32_t x = column * pieceWidth; x < (column + 1) * pieceWidth; ++x)
                        for (uint16_t s = 0; s < layout.samples; ++s) {
                            if (layout.planar && s != plane)
                                continue;
                            const bool inside = x < layout.width && y < layout.height;
                            const uint16_t v = inside ? sample(x, y, s) : 0;
                            piece.push_back(uint8_t(v));
                            if (layout.bits == 16)
                                piece.push_back(uint8_t(v >> 8));
                        }
                if (layout.compress)
                    piece = layout.compress(piece);
                offsets.push_back(uint32_t(8 + data.size()));
                counts.push_back(uint32_t(piece.size()));
                data.insert(data.end(), piece.begin(), piece.end());
            }
    const auto shorts = [](uint16_t tag, const std::vector<uint16_t>& values) {
        std::vector<uint8_t> bytes;
        for (const uint16_t v : values)
            AppendLe16(bytes, v);
        return TiffEntry { tag, kTiffShort, uint32_t(values.size()), bytes };
    };
    const auto longs = [](uint16_t tag, const std::vector<uint32_t>& values) {
        std::vector<uint8_t> bytes;
        for (const uint32_t v : values)
            AppendLe32(bytes, v);
        return TiffEntry { tag, kTiffLong, uint32_t(values.size()), bytes };
    };
    std::vector<TiffEntry> entries { longs(256, { layout.width }), longs(257, { layout.height }),
        shorts(258, std::vector<uint16_t>(layout.samples, layout.bits)), shorts(259, { layout.compression }),
        shorts(262, { layout.photometric }), shorts(274, { layout.orientation }),
        shorts(277, { layout.samples }), shorts(284, { uint16_t(layout.planar ? 2 : 1) }) };
    if (tiled) {
        entries.insert(entries.end(),
            { longs(322, { layout.tileSide }), longs(323, { layout.tileSide }), longs(324, offsets),
                longs(325, counts) });
    } else {
        entries.insert(
            entries.end(), { longs(273, offsets), longs(278, { pieceLength }), longs(279, counts) });
    }
    if (!layout.extra.empty())
        entries.push_back(shorts(338, layout.extra));
    std::sort(
        entries.begin(), entries.end(), [](const TiffEntry& a, const TiffEntry& b) { return a.tag < b.tag; });
    return TiffOf(entries, data);
}

/// The opaque colour of pixel (x, y) in the pictures of long sides below (their greys aside).
inline uint32_t LongSidePixel(uint32_t x, uint32_t y)
{
    return 0xFF000000u | (((x * 7 + y) & 0xFF) << 16) | (((y * 13) & 0xFF) << 8) | (((x + y * 3) * 5) & 0xFF);
}

/// A picture file within the pixel limit that has a side longer than a JPEG picture may have,
/// or than libpng reads unless told otherwise.
struct LongSidedPicture {
    const char* name; // a file name, whose extension names the format
    std::vector<uint8_t> bytes;
    platform::raster::ImageSize size;
};

/// Opaque pictures of long sides, each read by its own library and by other programs: BMP
/// pictures of 70000 x 4 and 4 x 70000 (840 KB each), a grey TIFF picture of 1 x 1048576 in a
/// strip a row (each strip a byte of a ramp of 256), and PNG pictures of 1 x 2000000 and
/// 1000001 x 1.
inline std::vector<LongSidedPicture> LongSidedPictures()
{
    namespace raster = platform::raster;
    const auto encoded = [](raster::ImageFormat format, int32_t width, int32_t height) {
        std::vector<uint32_t> pixels(size_t(width) * size_t(height));
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                pixels[size_t(y) * size_t(width) + size_t(x)] = LongSidePixel(uint32_t(x), uint32_t(y));
        return raster::EncodeImage(raster::ImageView(pixels.data(), width, height), format).value();
    };
    constexpr uint32_t kTiffRows = uint32_t(1) << 20;
    std::vector<uint8_t> ramp(256);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = uint8_t(i);
    // Every row's strip is one byte of the ramp, which lies at offset 8: offsets and counts of
    // SHORT type keep the file at 4 MB.
    std::vector<uint8_t> offsets;
    std::vector<uint8_t> counts;
    for (uint32_t y = 0; y < kTiffRows; ++y) {
        AppendLe16(offsets, 8 + y % 256);
        AppendLe16(counts, 1);
    }
    std::vector<TiffEntry> entries = GreyTiffEntries(1, kTiffRows);
    entries[5] = { 273, kTiffShort, kTiffRows, offsets };
    entries[7] = { 278, kTiffLong, 1, LeBytes(1, 4) };
    entries[8] = { 279, kTiffShort, kTiffRows, counts };
    std::vector<LongSidedPicture> pictures;
    pictures.push_back({ "wide.bmp", encoded(raster::ImageFormat::Bmp, 70000, 4), { 70000, 4 } });
    pictures.push_back({ "high.bmp", encoded(raster::ImageFormat::Bmp, 4, 70000), { 4, 70000 } });
    pictures.push_back({ "strip-a-row.tif", TiffOf(entries, ramp), { 1, int32_t(kTiffRows) } });
    pictures.push_back({ "high.png", encoded(raster::ImageFormat::Png, 1, 2000000), { 1, 2000000 } });
    pictures.push_back({ "wide.png", encoded(raster::ImageFormat::Png, 1000001, 1), { 1000001, 1 } });
    return pictures;
}

/// A TIFF file whose grey picture of width x 100 is sized by a value far from its directory: its
/// width a LONG8 kept 128 KB after the directory (beyond the directory's first read), which lies
/// 256 KB before `fileBytes`; `more` entries follow the picture's (values elsewhere by their
/// offsets, say), and the file's first bytes hold its header only.
inline TiffParts TiffSizedByAFarValue(uint64_t width, const std::vector<TiffEntry>& more, uint64_t fileBytes)
{
    std::vector<TiffEntry> entries = GreyTiffEntries(100, 100);
    entries.insert(entries.end(), more.begin(), more.end());
    const TiffLayout layout { .directoryAt = fileBytes - (uint64_t(256) << 10) };
    entries[0] = TiffEntry { 256, kTiffLong8, 1, {}, 0 };
    const uint64_t sideAt
        = layout.directoryAt + TiffPartsOf(entries, {}, layout).directory.size() + (128 << 10);
    entries[0].offset = sideAt;
    TiffParts parts = TiffPartsOf(entries, {}, layout);
    parts.directory.resize(size_t(sideAt - layout.directoryAt));
    const std::vector<uint8_t> side = LeBytes(width, 8);
    parts.directory.insert(parts.directory.end(), side.begin(), side.end());
    return parts;
}

/// A TIFF file of a 4 x 4 grey picture in one strip whose lists of strips' offsets and byte
/// counts hold `listed` values each, from its first bytes on (the first of each the strip's,
/// the rest zeros), its directory at `directoryAt`.
inline TiffParts TiffOfLongLists(uint64_t listed, uint64_t directoryAt)
{
    std::vector<TiffEntry> entries = GreyTiffEntries(4, 4);
    entries[5] = { 273, kTiffLong, listed, {}, 24 };
    entries[8] = { 279, kTiffLong, listed, {}, 28 };
    TiffParts parts = TiffPartsOf(entries, {}, TiffLayout { .directoryAt = directoryAt });
    parts.head.resize(32);
    for (size_t i = 8; i < 24; ++i)
        parts.head[i] = uint8_t(i * 8);
    PutLe32(parts.head, 24, 8);
    PutLe32(parts.head, 28, 16);
    return parts;
}

/// A TIFF file of a 100 x 100 picture of 1-bit grey samples in one strip, 1,300 bytes after its
/// header, whose entries of 16 tags that libtiff reads (BitsPerSample, Compression,
/// SampleFormat, the lossless JPEG predictors and point transform, and tags of one value, a few
/// values or another codec: FillOrder, Orientation, Predictor, WhitePoint,
/// PrimaryChromaticities, ColorMap, JPEGTables, the YCbCr ones) each name the same `valueBytes`
/// of SHORT values of 1 after the strip; its directory follows them.
inline std::vector<uint8_t> TiffOfTagsNamingOneHugeValue(uint64_t valueBytes)
{
    constexpr uint32_t kSide = 100;
    constexpr uint64_t kStripBytes = (kSide + 7) / 8 * kSide;
    constexpr uint64_t kValueAt = 8 + kStripBytes;
    const auto shortEntry = [](uint16_t tag, uint32_t value) {
        return TiffEntry { tag, kTiffShort, 1, LeBytes(value, 2) };
    };
    const auto longEntry = [](uint16_t tag, uint32_t value) {
        return TiffEntry { tag, kTiffLong, 1, LeBytes(value, 4) };
    };
    std::vector<TiffEntry> entries { longEntry(256, kSide), longEntry(257, kSide), shortEntry(262, 1),
        longEntry(273, 8), shortEntry(277, 1), longEntry(278, kSide), longEntry(279, uint32_t(kStripBytes)) };
    for (const uint16_t tag :
        { 258, 259, 266, 274, 317, 318, 319, 320, 339, 347, 517, 518, 529, 530, 531, 532 })
        entries.push_back({ tag, kTiffShort, valueBytes / 2, {}, kValueAt });
    std::stable_sort(
        entries.begin(), entries.end(), [](const TiffEntry& a, const TiffEntry& b) { return a.tag < b.tag; });
    std::vector<uint8_t> strip(static_cast<size_t>(kStripBytes));
    for (size_t i = 0; i < strip.size(); ++i)
        strip[i] = uint8_t(i * 37);
    TiffParts parts = TiffPartsOf(entries, strip, { .directoryAt = kValueAt + valueBytes });
    parts.head.resize(size_t(kValueAt + valueBytes / 2 * 2));
    for (size_t i = size_t(kValueAt); i < parts.head.size(); i += 2)
        parts.head[i] = 1;
    return parts.Whole();
}

/// An icon of the given pictures (each a PNG file or an icon's bitmap, as its own bytes), the
/// directory first and each picture at `offsets[i]` (0: right after the one before); the
/// directory's one-byte sizes say 0.
inline std::vector<uint8_t> IconOf(
    const std::vector<std::vector<uint8_t>>& pictures, const std::vector<size_t>& offsets = {})
{
    std::vector<uint8_t> ico;
    AppendLe16(ico, 0);
    AppendLe16(ico, 1);
    AppendLe16(ico, uint16_t(pictures.size()));
    size_t at = 6 + 16 * pictures.size();
    std::vector<size_t> placed;
    for (size_t i = 0; i < pictures.size(); ++i) {
        if (i < offsets.size() && offsets[i] != 0)
            at = offsets[i];
        placed.push_back(at);
        ico.insert(ico.end(), { 0, 0, 0, 0 });
        AppendLe16(ico, 1);
        AppendLe16(ico, 32);
        AppendLe32(ico, uint32_t(pictures[i].size()));
        AppendLe32(ico, uint32_t(at));
        at += pictures[i].size();
    }
    for (size_t i = 0; i < pictures.size(); ++i) {
        if (ico.size() < placed[i] + pictures[i].size())
            ico.resize(placed[i] + pictures[i].size());
        std::copy(pictures[i].begin(), pictures[i].end(), ico.begin() + std::ptrdiff_t(placed[i]));
    }
    return ico;
}

} // namespace testsupport
