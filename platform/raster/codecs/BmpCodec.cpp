// BMP files and device-independent bitmaps: core (12-byte), info (40-byte) and the longer
// info headers up to version 5 (124 bytes, the longest; a header that says it is longer is
// damaged); 1, 4 and 8 bits through a palette, 16 and 32 bits through channel masks, 24 bits
// as B, G, R; uncompressed or run-length encoded (4 and 8 bits); rows bottom-up or top-down.
// The same reader serves the bitmaps inside icons. A decode given a cancel flag asks it before
// every row, and within a row every kPiecePixels pixels; run-length data asks it at every
// line's end and after every kPiecePixels pixels put or cleared or records read, so that runs
// and moves that put nothing visible still come to a question.

#include "platform/raster/codecs/CodecDetail.h"
#include "platform/raster/codecs/Premultiply.h"

#include <algorithm>
#include <array>
#include <bit>

namespace platform::raster::detail {
namespace {

enum Compression : uint32_t {
    kRgb = 0,
    kRle8 = 1,
    kRle4 = 2,
    kBitFields = 3,
    kAlphaBitFields = 6,
};

constexpr size_t kFileHeaderSize = 14;
constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kV3HeaderSize = 56; // the first with an alpha mask
constexpr uint32_t kV4HeaderSize = 108;
constexpr uint32_t kV5HeaderSize = 124;

/// Pixels read, written or cleared, or run-length records read, between two questions of a
/// cancel flag: 64 KB of pixels.
constexpr uint64_t kPiecePixels = 16384;

struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    explicit Channel(uint32_t m = 0)
        : mask(m)
    {
        if (m != 0) {
            shift = std::countr_zero(m);
            bits = std::bit_width(m >> shift);
        }
    }

    /// The channel's value scaled to 8 bits; `absent` when the mask is empty.
    uint32_t Read(uint32_t pixel, uint32_t absent) const
    {
        if (bits == 0)
            return absent;
        const uint32_t v = (pixel & mask) >> shift;
        if (bits >= 8)
            return v >> (bits - 8);
        const uint32_t max = (1u << bits) - 1;
        return (v * 255 + max / 2) / max;
    }
};

struct DibHeader {
    uint32_t headerSize = 0;
    ImageSize size;
    bool topDown = false;
    uint32_t bitCount = 0;
    uint32_t compression = kRgb;
    Channel red, green, blue, alpha;
    uint64_t paletteOffset = 0;
    uint32_t paletteEntrySize = 4;
    uint64_t paletteCount = 0; // entries as declared (may exceed what the data holds)
    uint64_t defaultPixelOffset = 0;
};

bool IsSupported(uint32_t bitCount, uint32_t compression)
{
    switch (compression) {
    case kRgb:
        return bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 || bitCount == 24
            || bitCount == 32;
    case kRle8:
        return bitCount == 8;
    case kRle4:
        return bitCount == 4;
    case kBitFields:
    case kAlphaBitFields:
        return bitCount == 16 || bitCount == 32;
    default:
        return false;
    }
}

std::optional<DibHeader> ParseHeader(Bytes dib, DibKind kind, SizeCheck check = SizeCheck::Accepted)
{
    if (dib.size() < 4)
        return std::nullopt;
    DibHeader h;
    h.headerSize = Le32(dib, 0);
    int64_t width = 0, height = 0;
    uint64_t colorsUsed = 0;
    if (h.headerSize == kCoreHeaderSize) {
        if (dib.size() < kCoreHeaderSize)
            return std::nullopt;
        width = Le16(dib, 4);
        height = Le16(dib, 6);
        h.bitCount = Le16(dib, 10);
        h.paletteEntrySize = 3;
    } else if (h.headerSize >= kInfoHeaderSize && h.headerSize <= kV5HeaderSize
        && h.headerSize <= dib.size()) {
        width = int32_t(Le32(dib, 4));
        height = int32_t(Le32(dib, 8));
        h.bitCount = Le16(dib, 14);
        h.compression = Le32(dib, 16);
        colorsUsed = Le32(dib, 32);
    } else {
        return std::nullopt;
    }
    if (!IsSupported(h.bitCount, h.compression))
        return std::nullopt;

    if (kind == DibKind::Icon)
        height /= 2; // the colour rows and the AND mask share the height
    h.topDown = height < 0;
    height = height < 0 ? -height : height;
    if (!PassesSizeCheck(uint64_t(std::max<int64_t>(width, 0)), uint64_t(height), check))
        return std::nullopt;
    h.size = { int32_t(width), int32_t(height) };

    // Masks: inside headers of 52 bytes and more, else after a 40-byte header.
    uint64_t masksEnd = h.headerSize;
    std::array<uint32_t, 4> masks {};
    const bool bitFields = h.compression == kBitFields || h.compression == kAlphaBitFields;
    if (bitFields) {
        const uint32_t count = h.compression == kAlphaBitFields ? 4 : 3;
        uint64_t at = kInfoHeaderSize;
        if (h.headerSize == kInfoHeaderSize)
            masksEnd = kInfoHeaderSize + uint64_t { 4 } * count;
        if (!InRange(at, uint64_t { 4 } * count, dib.size()))
            return std::nullopt;
        for (uint32_t i = 0; i < count; ++i)
            masks[i] = Le32(dib, size_t(at + uint64_t { 4 } * i));
        if (count == 3 && h.headerSize >= kV3HeaderSize)
            masks[3] = Le32(dib, 52);
    } else if (h.bitCount == 16) {
        masks = { 0x7C00, 0x03E0, 0x001F, 0 };
    } else if (h.bitCount == 32) {
        masks = { 0xFF0000, 0xFF00, 0xFF, 0 };
        if (kind == DibKind::Icon)
            masks[3] = 0xFF000000u;
        else if (h.headerSize >= kV4HeaderSize)
            masks[3] = Le32(dib, 52); // a version 4 or 5 header declaring alpha
    }
    h.red = Channel(masks[0]);
    h.green = Channel(masks[1]);
    h.blue = Channel(masks[2]);
    h.alpha = Channel(masks[3]);

    h.paletteOffset = masksEnd;
    if (h.bitCount <= 8)
        h.paletteCount = colorsUsed != 0 ? colorsUsed : (uint64_t(1) << h.bitCount);
    else
        h.paletteCount = colorsUsed; // an optional palette that the pixels do not use
    h.defaultPixelOffset = h.paletteOffset + h.paletteCount * h.paletteEntrySize;
    return h;
}

std::array<uint32_t, 256> ReadPalette(Bytes dib, const DibHeader& h)
{
    std::array<uint32_t, 256> palette;
    palette.fill(0xFF000000u); // indexes beyond the palette show black
    if (h.bitCount > 8)
        return palette;
    const uint64_t available
        = h.paletteOffset <= dib.size() ? (dib.size() - h.paletteOffset) / h.paletteEntrySize : 0;
    const uint64_t count = std::min<uint64_t>({ h.paletteCount, available, 256 });
    for (uint64_t i = 0; i < count; ++i) {
        const size_t at = size_t(h.paletteOffset + i * h.paletteEntrySize);
        palette[i] = 0xFF000000u | (uint32_t(dib[at + 2]) << 16) | (uint32_t(dib[at + 1]) << 8) | dib[at];
    }
    return palette;
}

uint64_t RowStride(uint64_t width, uint32_t bitCount)
{
    return (width * bitCount + 31) / 32 * 4;
}

/// Pixels [from, to) of one uncompressed row as straight ARGB.
void ReadRow(const DibHeader& h, const std::array<uint32_t, 256>& palette, const uint8_t* row, uint32_t* out,
    size_t from, size_t to)
{
    switch (h.bitCount) {
    case 1:
    case 4:
    case 8: {
        const uint32_t perByte = 8 / h.bitCount;
        const uint32_t valueMask = (1u << h.bitCount) - 1;
        for (size_t x = from; x < to; ++x) {
            const uint32_t byte = row[x / perByte];
            const uint32_t shift = 8 - h.bitCount * (uint32_t(x % perByte) + 1);
            out[x] = palette[(byte >> shift) & valueMask];
        }
        break;
    }
    case 24:
        for (size_t x = from; x < to; ++x) {
            const uint8_t* p = row + 3 * x;
            out[x] = 0xFF000000u | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
        }
        break;
    case 16:
    case 32:
        for (size_t x = from; x < to; ++x) {
            const uint32_t v = h.bitCount == 16 ? uint32_t(row[2 * x] | (row[2 * x + 1] << 8))
                                                : Le32(Bytes(row + 4 * x, 4), 0);
            out[x] = (h.alpha.Read(v, 255) << 24) | (h.red.Read(v, 0) << 16) | (h.green.Read(v, 0) << 8)
                | h.blue.Read(v, 0);
        }
        break;
    default:
        break;
    }
}

/// Work counted in pixels or records, with a question of the cancel flag each time
/// kPiecePixels of it are done.
class Steps {
public:
    explicit Steps(const std::atomic<bool>* cancel)
        : m_cancel(cancel)
    { }

    /// False once the flag, asked when a piece of work is full, says to stop.
    [[nodiscard]] bool Done(uint64_t work)
    {
        m_work += work;
        if (m_work < kPiecePixels)
            return true;
        return Ask();
    }
    /// Asks now (at a line's end) and starts a new piece; false when the flag says to stop.
    [[nodiscard]] bool Ask()
    {
        m_work = 0;
        return !Cancelled(m_cancel);
    }

private:
    const std::atomic<bool>* m_cancel;
    uint64_t m_work = 0;
};

/// Run-length data into straight ARGB; pixels the runs skip stay transparent. True when the
/// data reaches its end marker or covers every row. The rows are cleared as the runs reach
/// them and at the end, a piece at a time, so that a cancelled decode stops within a piece
/// also when the data holds next to nothing for a picture of the largest size.
bool DecodeRle(const DibHeader& h, const std::array<uint32_t, 256>& palette, Bytes data, uint32_t* pixels,
    const std::atomic<bool>* cancel)
{
    const uint64_t width = uint64_t(h.size.width);
    const uint64_t height = uint64_t(h.size.height);
    const bool four = h.compression == kRle4;
    Steps steps(cancel);
    uint64_t cleared = 0; // rows in file order, which lie together in memory either way
    const auto clearTo = [&](uint64_t rows) {
        if (rows <= cleared)
            return true;
        uint32_t* at = pixels + (h.topDown ? cleared : height - rows) * width;
        uint64_t count = (rows - cleared) * width;
        cleared = rows;
        while (count > 0) {
            const uint64_t piece = std::min(count, kPiecePixels);
            std::fill(at, at + piece, 0u);
            at += piece;
            count -= piece;
            if (!steps.Done(piece))
                return false;
        }
        return true;
    };
    uint64_t x = 0, y = 0; // y counts rows in file order
    // `count` pixels from x on, pixel i of palette index `index(i)`; those beyond the row's end
    // only move x. The pixels put count as work.
    const auto put = [&](uint64_t count, auto index) {
        const uint64_t visible = x < width ? std::min(count, width - x) : 0;
        if (visible > 0) {
            if (!clearTo(y + 1))
                return false;
            uint32_t* out = pixels + (h.topDown ? y : height - 1 - y) * width + x;
            for (uint64_t i = 0; i < visible; ++i)
                out[i] = palette[index(i) & 0xFF];
        }
        x += count;
        return steps.Done(visible);
    };
    size_t at = 0;
    while (y < height) {
        if (!InRange(at, 2, data.size()))
            return false;
        const uint32_t count = data[at];
        const uint32_t value = data[at + 1];
        at += 2;
        if (count > 0) {
            const auto run = [four, value](uint64_t i) {
                return four ? (i % 2 == 0 ? value >> 4 : value & 0x0F) : value;
            };
            if (!put(count, run))
                return false;
        } else if (value == 0) {
            if (!steps.Ask())
                return false;
            x = 0;
            ++y;
        } else if (value == 1) {
            break;
        } else if (value == 2) {
            if (!InRange(at, 2, data.size()))
                return false;
            x += data[at];
            y += data[at + 1];
            at += 2;
        } else {
            // A literal run of `value` pixels, padded to a 16-bit boundary.
            uint64_t bytes = four ? (uint64_t(value) + 1) / 2 : value;
            bytes += bytes & 1;
            if (!InRange(at, bytes, data.size()))
                return false;
            const uint8_t* literal = data.data() + at;
            const auto pixel = [four, literal](uint64_t i) -> uint32_t {
                return four ? (i % 2 == 0 ? literal[i / 2] >> 4 : literal[i / 2] & 0x0F) : literal[i];
            };
            if (!put(value, pixel))
                return false;
            at += size_t(bytes);
        }
        // Every record counts, so that runs and moves that put nothing still come to questions.
        if (!steps.Done(1))
            return false;
    }
    return clearTo(height);
}

/// An icon's 1-bit AND mask (1 = transparent) over pixels [from, to) of a row; `bits` is the
/// row's mask. `setAlpha`: a 32-bit icon whose alpha is 0 everywhere predates alpha icons and
/// relies on the mask alone, its other pixels opaque.
void ApplyIconMask(const uint8_t* bits, uint32_t* out, size_t from, size_t to, bool setAlpha)
{
    for (size_t x = from; x < to; ++x) {
        const bool transparent = bits && ((bits[x / 8] >> (7 - x % 8)) & 1) != 0;
        if (transparent)
            out[x] = 0;
        else if (setAlpha)
            out[x] |= 0xFF000000u;
    }
}

/// Calls `work(row, from, to)` over pixels [from, to) of every row, in pieces of at most
/// kPiecePixels, asking the cancel flag before each; false once it says to stop.
template <class Work>
bool InPieces(uint64_t width, uint64_t height, const std::atomic<bool>* cancel, Work&& work)
{
    for (uint64_t row = 0; row < height; ++row)
        for (uint64_t from = 0; from < width; from += kPiecePixels) {
            if (Cancelled(cancel))
                return false;
            work(row, size_t(from), size_t(std::min(width, from + kPiecePixels)));
        }
    return true;
}

void PutLe16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void PutLe32(std::vector<uint8_t>& out, uint32_t v)
{
    PutLe16(out, v & 0xFFFF);
    PutLe16(out, v >> 16);
}

} // namespace

std::optional<DibSummary> DibReadSummary(Bytes dib, DibKind kind, SizeCheck check)
{
    const std::optional<DibHeader> h = ParseHeader(dib, kind, check);
    if (!h)
        return std::nullopt;
    return DibSummary { h->size, int32_t(h->bitCount) };
}

uint64_t DibHeaderBytes(Bytes dib)
{
    // What ParseHeader reads: the header's size, the header, and the masks after a 40-byte
    // header (ParseHeader reads them from byte 40 whatever the header's size).
    constexpr uint64_t kCompressionEnd = 20;
    if (dib.size() < 4)
        return 4;
    const uint64_t headerSize = Le32(dib, 0);
    if (headerSize == kCoreHeaderSize)
        return kCoreHeaderSize;
    if (headerSize < kInfoHeaderSize || headerSize > kV5HeaderSize)
        return 4; // no header the reader knows: the four bytes tell it
    if (dib.size() < kCompressionEnd)
        return std::max(headerSize, kCompressionEnd);
    const uint32_t compression = Le32(dib, 16);
    if (compression == kBitFields || compression == kAlphaBitFields)
        return std::max(
            headerSize, kInfoHeaderSize + uint64_t { compression == kAlphaBitFields ? 16u : 12u });
    return headerSize;
}

bool DibDecode(
    Bytes dib, size_t pixelOffset, DibKind kind, const PixelTarget& target, const std::atomic<bool>* cancel)
{
    const std::optional<DibHeader> parsed = ParseHeader(dib, kind);
    if (!parsed)
        return false;
    const DibHeader& h = *parsed;
    const uint64_t offset = pixelOffset != 0 ? pixelOffset : h.defaultPixelOffset;
    if (offset > dib.size())
        return false;
    const Bytes data = dib.subspan(size_t(offset));
    const uint64_t width = uint64_t(h.size.width);
    const uint64_t height = uint64_t(h.size.height);
    const std::array<uint32_t, 256> palette = ReadPalette(dib, h);

    if (h.compression == kRle4 || h.compression == kRle8) {
        if (data.size() < 2)
            return false;
        uint32_t* pixels = RequestPixels(target, h.size);
        return pixels && DecodeRle(h, palette, data, pixels, cancel);
    }

    // The last row may lack its padding; anything shorter is a truncated file.
    const uint64_t stride = RowStride(width, h.bitCount);
    const uint64_t rowBytes = (width * h.bitCount + 7) / 8;
    if (!InRange(0, stride * (height - 1) + rowBytes, data.size()))
        return false;
    uint32_t* pixels = RequestPixels(target, h.size);
    if (!pixels)
        return false;
    const auto pixelRow = [&](uint64_t row) { return pixels + (h.topDown ? row : height - 1 - row) * width; };
    bool anyAlpha = false;
    const bool read = InPieces(width, height, cancel, [&](uint64_t row, size_t from, size_t to) {
        uint32_t* out = pixelRow(row);
        ReadRow(h, palette, data.data() + row * stride, out, from, to);
        if (kind == DibKind::Icon)
            anyAlpha
                = anyAlpha || std::any_of(out + from, out + to, [](uint32_t p) { return (p >> 24) != 0; });
        else
            PremultiplyPixels(out + from, to - from);
    });
    if (!read)
        return false;
    if (kind == DibKind::File)
        return true;

    // An icon's AND mask, once the colours tell whether it is needed; ignored when the data
    // lacks it.
    const uint64_t maskStride = RowStride(width, 1);
    const uint64_t maskOffset = stride * height;
    const bool hasMask = InRange(maskOffset, maskStride * height, data.size());
    const bool setAlpha = h.bitCount == 32 && !anyAlpha;
    if (h.bitCount == 32 && anyAlpha) // alpha of its own: the mask adds nothing
        return InPieces(width, height, cancel, [&](uint64_t row, size_t from, size_t to) {
            PremultiplyPixels(pixelRow(row) + from, to - from);
        });
    return InPieces(width, height, cancel, [&](uint64_t row, size_t from, size_t to) {
        const uint8_t* bits = hasMask ? data.data() + maskOffset + row * maskStride : nullptr;
        uint32_t* out = pixelRow(row);
        ApplyIconMask(bits, out, from, to, setAlpha);
        PremultiplyPixels(out + from, to - from);
    });
}

std::optional<ImageSize> BmpReadSize(Bytes data)
{
    if (data.size() < kFileHeaderSize || data[0] != 'B' || data[1] != 'M')
        return std::nullopt;
    const std::optional<DibSummary> summary = DibReadSummary(data.subspan(kFileHeaderSize), DibKind::File);
    if (!summary)
        return std::nullopt;
    return summary->size;
}

DeclaredImage BmpReadDeclared(Bytes data)
{
    const Bytes dib = data.size() > kFileHeaderSize ? data.subspan(kFileHeaderSize) : Bytes {};
    const uint64_t headerBytes = kFileHeaderSize + DibHeaderBytes(dib);
    if (headerBytes > data.size())
        return { std::nullopt, headerBytes };
    const std::optional<DibSummary> summary = DibReadSummary(dib, DibKind::File, SizeCheck::Declared);
    return { summary ? std::optional(summary->size) : std::nullopt, headerBytes };
}

bool BmpDecode(Bytes data, const PixelTarget& target, const std::atomic<bool>* cancel)
{
    if (data.size() < kFileHeaderSize || data[0] != 'B' || data[1] != 'M')
        return false;
    const Bytes dib = data.subspan(kFileHeaderSize);
    // An offset that points into the headers is a writer's mistake; the pixels then follow
    // the palette.
    const uint64_t fileOffset = Le32(data, 10);
    if (fileOffset > data.size())
        return false;
    const uint64_t headerEnd = kFileHeaderSize + (dib.size() >= 4 ? Le32(dib, 0) : 0);
    const size_t pixelOffset = fileOffset >= headerEnd ? size_t(fileOffset - kFileHeaderSize) : 0;
    return DibDecode(dib, pixelOffset, DibKind::File, target, cancel);
}

EncodedBytes BmpEncode(ImageView view)
{
    if (!IsEncodable(view))
        return std::nullopt;
    const uint64_t width = uint64_t(view.width);
    const uint64_t height = uint64_t(view.height);
    const uint64_t stride = RowStride(width, 24);
    const uint64_t headers = kFileHeaderSize + kInfoHeaderSize;
    const uint64_t total = headers + stride * height;
    if (total > UINT32_MAX)
        return std::nullopt;
    constexpr uint32_t kPixelsPerMetre = 3780; // 96 dots per inch

    std::vector<uint8_t> out;
    out.reserve(size_t(total));
    out.push_back('B');
    out.push_back('M');
    PutLe32(out, uint32_t(total));
    PutLe32(out, 0);
    PutLe32(out, uint32_t(headers));
    PutLe32(out, kInfoHeaderSize);
    PutLe32(out, uint32_t(width));
    PutLe32(out, uint32_t(height)); // positive: rows bottom-up
    PutLe16(out, 1);
    PutLe16(out, 24);
    PutLe32(out, kRgb);
    PutLe32(out, uint32_t(stride * height));
    PutLe32(out, kPixelsPerMetre);
    PutLe32(out, kPixelsPerMetre);
    PutLe32(out, 0);
    PutLe32(out, 0);

    std::vector<uint32_t> straight(static_cast<size_t>(width));
    for (uint64_t row = 0; row < height; ++row) {
        UnpremultiplyPixels(view.pixels + (height - 1 - row) * width, straight.data(), straight.size());
        for (uint32_t p : straight) {
            out.push_back(uint8_t(p));
            out.push_back(uint8_t(p >> 8));
            out.push_back(uint8_t(p >> 16));
        }
        out.resize(out.size() + size_t(stride - width * 3), 0);
    }
    return out;
}

} // namespace platform::raster::detail
