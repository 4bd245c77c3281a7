// GIF through giflib's record-level API: only the records up to the first frame are read, so
// a long animation costs no more than its first picture and no frame is held in memory. A
// decode given a cancel flag asks it at every row of the screen it clears and of the frame it
// reads, and every kBytesAStep bytes giflib reads from the file, since the library reads a
// row's data whole, however long.

#include "platform/raster/codecs/CodecDetail.h"
#include "platform/raster/codecs/Premultiply.h"
#include "platform/raster/codecs/Quantizer.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace platform::raster::detail {
namespace {

/// Bytes giflib reads between two questions of a cancel flag. A byte of LZW data may hold
/// eight clear codes, each of which has giflib reset its table of 4096 codes, and a row's data
/// is read whole, however long: 4 KB of clear codes take a few milliseconds.
constexpr size_t kBytesAStep = 4096;

/// The file as giflib reads it; given a cancel flag, a read asks it every kBytesAStep bytes,
/// and once it is raised every read gives nothing, which giflib takes for the file's end.
struct MemoryReader {
    Bytes data;
    const std::atomic<bool>* cancel = nullptr;
    size_t at = 0;
    size_t unasked = 0;
    bool cancelled = false;
};

int ReadFromMemory(GifFileType* gif, GifByteType* buffer, int count)
{
    auto* reader = static_cast<MemoryReader*>(gif->UserData);
    if (count <= 0)
        return 0;
    if (!reader->cancelled && reader->unasked >= kBytesAStep) {
        reader->unasked = 0;
        reader->cancelled = Cancelled(reader->cancel);
    }
    if (reader->cancelled)
        return 0;
    const size_t n = std::min(size_t(count), reader->data.size() - reader->at);
    if (n > 0)
        std::memcpy(buffer, reader->data.data() + reader->at, n);
    reader->at += n;
    reader->unasked += n;
    return int(n);
}

struct DecoderClose {
    void operator()(GifFileType* gif) const
    {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};
using DecoderPtr = std::unique_ptr<GifFileType, DecoderClose>;

struct FirstFrame {
    ImageSize canvas;
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool interlaced = false;
    const ColorMapObject* colors = nullptr;
    int transparent = NO_TRANSPARENT_COLOR;
};

DecoderPtr Open(MemoryReader& reader)
{
    int error = 0;
    return DecoderPtr(DGifOpen(&reader, ReadFromMemory, &error));
}

/// Reads the records up to the first image descriptor. The canvas is the logical screen,
/// widened where the first frame reaches beyond it (some writers leave the screen at 0 x 0).
/// A frame without a colour table of its own nor a global one has no `colors`.
std::optional<FirstFrame> ReadToFirstFrame(GifFileType* gif)
{
    FirstFrame frame;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR)
            return std::nullopt;
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
                return std::nullopt;
            GraphicsControlBlock control;
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] == 4
                && DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
                frame.transparent = control.TransparentColor;
            while (block) {
                if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
                    return std::nullopt;
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE || DGifGetImageDesc(gif) == GIF_ERROR)
            return std::nullopt;
        const GifImageDesc& desc = gif->Image;
        if (desc.Left < 0 || desc.Top < 0 || desc.Width <= 0 || desc.Height <= 0)
            return std::nullopt;
        const uint64_t width = std::max<uint64_t>(
            uint64_t(gif->SWidth > 0 ? gif->SWidth : 0), uint64_t(desc.Left) + uint64_t(desc.Width));
        const uint64_t height = std::max<uint64_t>(
            uint64_t(gif->SHeight > 0 ? gif->SHeight : 0), uint64_t(desc.Top) + uint64_t(desc.Height));
        if (!IsAcceptedSize(width, height))
            return std::nullopt;
        frame.canvas = { int32_t(width), int32_t(height) };
        frame.left = desc.Left;
        frame.top = desc.Top;
        frame.width = desc.Width;
        frame.height = desc.Height;
        frame.interlaced = desc.Interlace;
        frame.colors = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        if (frame.colors && (frame.colors->ColorCount <= 0 || !frame.colors->Colors))
            return std::nullopt;
        return frame;
    }
}

/// What each index of a frame shows, as premultiplied pixels.
using Shades = std::array<uint32_t, 256>;

/// The frame's colour table, black beyond it, and nothing for the transparent index.
Shades TableShades(const FirstFrame& frame)
{
    Shades shades;
    shades.fill(0xFF000000u);
    const GifColorType* colors = frame.colors->Colors;
    const int count = std::min<int>(frame.colors->ColorCount, int(shades.size()));
    for (int i = 0; i < count; ++i)
        shades[size_t(i)] = 0xFF000000u | (uint32_t(colors[i].Red) << 16) | (uint32_t(colors[i].Green) << 8)
            | colors[i].Blue;
    if (frame.transparent >= 0 && frame.transparent < int(shades.size()))
        shades[size_t(frame.transparent)] = 0;
    return shades;
}

/// What a frame without a colour table shows: greys from black to white over the smallest power
/// of two (2 at least) that covers `largest`, the largest index it shows, and nothing for the
/// transparent index.
Shades GreyShades(const FirstFrame& frame, int largest)
{
    int entries = 2;
    while (entries <= largest)
        entries *= 2;
    Shades shades {};
    for (int i = 0; i < entries; ++i) {
        const auto grey = uint32_t((i * 255 + (entries - 1) / 2) / (entries - 1));
        shades[size_t(i)] = 0xFF000000u | grey * 0x010101u;
    }
    if (frame.transparent >= 0 && frame.transparent < int(shades.size()))
        shades[size_t(frame.transparent)] = 0;
    return shades;
}

/// The indices themselves, kept in a picture's memory until its frame's largest one is known.
Shades IndexShades()
{
    Shades shades;
    for (size_t i = 0; i < shades.size(); ++i)
        shades[i] = uint32_t(i);
    return shades;
}

void WriteRow(const FirstFrame& frame, const Shades& shades, const GifPixelType* line, uint32_t* canvasRow)
{
    for (int32_t x = 0; x < frame.width; ++x)
        canvasRow[frame.left + x] = shades[line[x]];
}

// ---- Encoding ------------------------------------------------------------------------------

int WriteToVector(GifFileType* gif, const GifByteType* bytes, int count)
{
    if (count <= 0)
        return 0;
    try {
        auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
        out->insert(out->end(), bytes, bytes + count);
        return count;
    } catch (...) {
        return 0; // giflib treats a short write as a failure
    }
}

struct EncoderClose {
    void operator()(GifFileType* gif) const
    {
        int error = 0;
        EGifCloseFile(gif, &error);
    }
};

struct MapFree {
    void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};

constexpr uint32_t kOpaqueThreshold = 128;
constexpr int32_t kMaxGifSide = 65535;

} // namespace

std::optional<ImageSize> GifReadSize(Bytes data)
{
    MemoryReader reader { data };
    DecoderPtr gif = Open(reader);
    if (!gif)
        return std::nullopt;
    const std::optional<FirstFrame> frame = ReadToFirstFrame(gif.get());
    if (!frame)
        return std::nullopt;
    return frame->canvas;
}

DeclaredImage GifReadDeclared(Bytes data)
{
    // The records ReadToFirstFrame reads, walked by hand: the logical screen with its colour
    // table, extensions of sub-blocks, then the first frame's descriptor with its colour table
    // and the code size its data starts with.
    constexpr uint64_t kScreenEnd = 13;
    constexpr uint64_t kDescriptorBytes = 10;
    const auto colourTable
        = [](uint8_t flags) -> uint64_t { return flags & 0x80 ? 3u << ((flags & 7) + 1) : 0; };
    if (data.size() < kScreenEnd)
        return { std::nullopt, kScreenEnd };
    const uint16_t screenWidth = Le16(data, 6);
    const uint16_t screenHeight = Le16(data, 8);
    uint64_t at = kScreenEnd + colourTable(data[10]);
    for (;;) {
        if (at >= data.size())
            return { std::nullopt, at + 1 };
        const uint8_t introducer = data[at];
        if (introducer == 0x21) { // an extension: its label, then sub-blocks up to an empty one
            at += 2;
            for (;;) {
                if (at >= data.size())
                    return { std::nullopt, at + 1 };
                const uint8_t length = data[at];
                at += 1 + uint64_t(length);
                if (length == 0)
                    break;
            }
            continue;
        }
        if (introducer != 0x2C) // the trailer, or no record at all
            return { std::nullopt, at + 1 };
        if (!InRange(at, kDescriptorBytes, data.size()))
            return { std::nullopt, at + kDescriptorBytes };
        const uint16_t left = Le16(data, size_t(at) + 1);
        const uint16_t top = Le16(data, size_t(at) + 3);
        const uint16_t width = Le16(data, size_t(at) + 5);
        const uint16_t height = Le16(data, size_t(at) + 7);
        // giflib reads the first byte of the frame's data, its code size, with the descriptor.
        const uint64_t end = at + kDescriptorBytes + colourTable(data[size_t(at) + 9]) + 1;
        if (width == 0 || height == 0)
            return { std::nullopt, end };
        // The canvas as ReadToFirstFrame widens it.
        return { ImageSize { std::max<int32_t>(screenWidth, left + width),
                     std::max<int32_t>(screenHeight, top + height) },
            end };
    }
}

bool GifDecode(Bytes data, const PixelTarget& target, const std::atomic<bool>* cancel)
{
    MemoryReader reader { data, cancel };
    DecoderPtr gif = Open(reader);
    if (!gif)
        return false;
    const std::optional<FirstFrame> frame = ReadToFirstFrame(gif.get());
    if (!frame)
        return false;
    std::vector<GifPixelType> line(size_t(frame->width));
    uint32_t* pixels = RequestPixels(target, frame->canvas);
    if (!pixels)
        return false;
    // What the frame leaves of the screen is transparent; cleared a row at a time, since a
    // small frame may lie on the largest screen.
    const size_t canvasWidth = size_t(frame->canvas.width);
    if (frame->width != frame->canvas.width || frame->height != frame->canvas.height) {
        for (int32_t y = 0; y < frame->canvas.height; ++y) {
            if (Cancelled(cancel))
                return false;
            uint32_t* row = pixels + size_t(y) * canvasWidth;
            if (y < frame->top || y - frame->top >= frame->height) {
                std::fill(row, row + canvasWidth, 0u);
            } else {
                std::fill(row, row + frame->left, 0u);
                std::fill(row + frame->left + frame->width, row + canvasWidth, 0u);
            }
        }
    }

    // A frame without a colour table shows greys that depend on the largest index it shows (the
    // transparent one shows nothing): its indices are kept in the picture's memory until its
    // last row, then turned into greys.
    const bool tableless = !frame->colors;
    const Shades shades = tableless ? IndexShades() : TableShades(*frame);
    GifPixelType largest = 0;
    // Interlaced frames arrive as every 8th row from 0, every 8th from 4, every 4th from 2,
    // then every 2nd from 1.
    constexpr int32_t kStart[4] = { 0, 4, 2, 1 };
    constexpr int32_t kStep[4] = { 8, 8, 4, 2 };
    const int passes = frame->interlaced ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const int32_t start = frame->interlaced ? kStart[pass] : 0;
        const int32_t step = frame->interlaced ? kStep[pass] : 1;
        for (int32_t y = start; y < frame->height; y += step) {
            if (Cancelled(cancel))
                return false;
            if (DGifGetLine(gif.get(), line.data(), frame->width) == GIF_ERROR)
                return false;
            WriteRow(*frame, shades, line.data(), pixels + size_t(frame->top + y) * canvasWidth);
            if (tableless)
                for (const GifPixelType index : line)
                    if (index != frame->transparent)
                        largest = std::max(largest, index);
        }
    }
    if (tableless) {
        const Shades greys = GreyShades(*frame, largest);
        for (int32_t y = 0; y < frame->height; ++y) {
            if (Cancelled(cancel))
                return false;
            uint32_t* row = pixels + size_t(frame->top + y) * canvasWidth + size_t(frame->left);
            std::transform(row, row + frame->width, row, [&greys](uint32_t index) { return greys[index]; });
        }
    }
    return true;
}

EncodedBytes GifEncode(ImageView view)
{
    if (!IsEncodable(view) || view.width > kMaxGifSide || view.height > kMaxGifSide)
        return std::nullopt;
    const size_t count = size_t(view.width) * size_t(view.height);

    // The palette is chosen from the pixels that stay visible, so the transparent ones cost no
    // palette entries; index 255 is kept for them.
    const auto straightColor = [](uint32_t p) { return (p >> 24) == 0xFF ? p : UnpremultiplyPixel(p); };
    ColorHistogram histogram;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t p = straightColor(view.pixels[i]);
        if ((p >> 24) >= kOpaqueThreshold)
            histogram.Add(p);
    }
    const bool hasTransparent = histogram.PixelCount() < count;
    const std::vector<uint32_t> colors = ChoosePalette(histogram, hasTransparent ? 255 : 256);
    std::array<GifColorType, 256> palette {};
    for (size_t k = 0; k < colors.size(); ++k)
        palette[k] = { GifByteType(colors[k] >> 16), GifByteType(colors[k] >> 8), GifByteType(colors[k]) };
    const int paletteSize = colors.empty() ? 2 : 256;
    const int transparentIndex = colors.empty() ? 0 : hasTransparent ? 255 : NO_TRANSPARENT_COLOR;

    std::vector<GifByteType> indexes(count, GifByteType(transparentIndex));
    if (!colors.empty()) {
        NearestColors nearest(colors);
        // Rendered pictures repeat a colour along a row, so the last answer is kept.
        uint32_t last = ~view.pixels[0];
        GifByteType lastIndex = 0;
        for (size_t i = 0; i < count; ++i) {
            const uint32_t p = view.pixels[i];
            if (p != last) {
                const uint32_t straight = straightColor(p);
                if ((straight >> 24) < kOpaqueThreshold)
                    continue;
                last = p;
                lastIndex = nearest.Find(straight);
            }
            indexes[i] = lastIndex;
        }
    }

    std::unique_ptr<ColorMapObject, MapFree> map(GifMakeMapObject(paletteSize, palette.data()));
    if (!map)
        return std::nullopt;
    std::vector<uint8_t> out;
    int error = 0;
    std::unique_ptr<GifFileType, EncoderClose> gif(EGifOpen(&out, WriteToVector, &error));
    if (!gif)
        return std::nullopt;
    EGifSetGifVersion(gif.get(), transparentIndex != NO_TRANSPARENT_COLOR);
    if (EGifPutScreenDesc(gif.get(), view.width, view.height, 8, 0, map.get()) == GIF_ERROR)
        return std::nullopt;
    if (transparentIndex != NO_TRANSPARENT_COLOR) {
        GraphicsControlBlock control { DISPOSAL_UNSPECIFIED, false, 0, transparentIndex };
        GifByteType block[4];
        const size_t length = EGifGCBToExtension(&control, block);
        if (EGifPutExtension(gif.get(), GRAPHICS_EXT_FUNC_CODE, int(length), block) == GIF_ERROR)
            return std::nullopt;
    }
    if (EGifPutImageDesc(gif.get(), 0, 0, view.width, view.height, false, nullptr) == GIF_ERROR)
        return std::nullopt;
    for (int32_t y = 0; y < view.height; ++y) {
        if (EGifPutLine(gif.get(), indexes.data() + size_t(y) * size_t(view.width), view.width) == GIF_ERROR)
            return std::nullopt;
    }
    if (EGifCloseFile(gif.release(), &error) == GIF_ERROR)
        return std::nullopt;
    return out;
}

} // namespace platform::raster::detail
