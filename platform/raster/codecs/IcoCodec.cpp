// ICO files: a directory of pictures of one icon, each a PNG file or a device-independent
// bitmap with an AND mask. The largest picture is shown, and of equal sizes the deepest. The
// sizes come from each picture's own header: the directory's one-byte sizes cannot say 256
// and are often wrong.

#include "platform/raster/codecs/CodecDetail.h"

#include <algorithm>
#include <cstring>

namespace platform::raster::detail {
namespace {

constexpr size_t kDirectoryHeaderSize = 6;
constexpr size_t kEntrySize = 16;
constexpr uint8_t kPngSignature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };

struct Entry {
    Bytes bytes;
    bool png = false;
    ImageSize size;
    int32_t depth = 0;
};

bool IsPng(Bytes bytes)
{
    return bytes.size() >= 8 && std::memcmp(bytes.data(), kPngSignature, 8) == 0;
}

std::optional<Entry> ReadEntry(Bytes data, size_t index, SizeCheck check)
{
    const size_t at = kDirectoryHeaderSize + index * kEntrySize;
    const uint64_t length = Le32(data, at + 8);
    const uint64_t offset = Le32(data, at + 12);
    if (offset >= data.size())
        return std::nullopt;
    // A picture that runs past the end is cut to what is there; its own decoder then decides.
    Entry entry;
    entry.bytes = data.subspan(size_t(offset), size_t(std::min<uint64_t>(length, data.size() - offset)));
    entry.png = IsPng(entry.bytes);
    if (entry.png) {
        const std::optional<PngHeader> header = PngReadHeader(entry.bytes, check);
        if (!header)
            return std::nullopt;
        entry.size = header->size;
        entry.depth = header->bitsPerPixel;
    } else {
        const std::optional<DibSummary> summary = DibReadSummary(entry.bytes, DibKind::Icon, check);
        if (!summary)
            return std::nullopt;
        entry.size = summary->size;
        entry.depth = summary->bitCount;
    }
    return entry;
}

/// How many bytes of a picture of the icon its header takes, as far as `given`, its first
/// bytes, tell: a PNG file's signature and header chunk, or a bitmap's info header.
uint64_t PictureHeaderBytes(Bytes given)
{
    constexpr size_t kMagic = 4; // enough to tell a PNG file from a bitmap's header, mostly
    if (given.size() < kMagic)
        return kMagic;
    if (std::memcmp(given.data(), kPngSignature, kMagic) != 0)
        return DibHeaderBytes(given);
    // The start of a PNG file's signature: the whole of it tells, also when it turns out to be a
    // bitmap's header that needs fewer bytes.
    if (given.size() < sizeof kPngSignature)
        return sizeof kPngSignature;
    return IsPng(given) ? kPngHeaderBytes : std::max<uint64_t>(sizeof kPngSignature, DibHeaderBytes(given));
}

/// The entries the directory lists and `fileBytes` can hold; nothing when it is no icon's.
std::optional<size_t> EntryCount(Bytes data, uint64_t fileBytes)
{
    if (data.size() < kDirectoryHeaderSize || Le16(data, 0) != 0 || Le16(data, 2) != 1)
        return std::nullopt;
    const size_t declared = Le16(data, 4);
    return size_t(std::min<uint64_t>(declared, (fileBytes - kDirectoryHeaderSize) / kEntrySize));
}

/// The picture a decode shows: with SizeCheck::Declared, also among pictures too large for it.
std::optional<Entry> ChooseEntry(Bytes data, SizeCheck check = SizeCheck::Accepted)
{
    const std::optional<size_t> count = EntryCount(data, data.size());
    std::optional<Entry> best;
    for (size_t i = 0; i < count.value_or(0); ++i) {
        std::optional<Entry> entry = ReadEntry(data, i, check);
        if (!entry)
            continue;
        const uint64_t area = PixelCount(entry->size);
        const uint64_t bestArea = best ? PixelCount(best->size) : 0;
        if (!best || area > bestArea || (area == bestArea && entry->depth > best->depth))
            best = entry;
    }
    return best;
}

} // namespace

std::optional<ImageSize> IcoReadSize(Bytes data)
{
    const std::optional<Entry> entry = ChooseEntry(data);
    if (!entry)
        return std::nullopt;
    return entry->size;
}

DeclaredImage IcoReadDeclared(Bytes data, uint64_t fileBytes)
{
    const std::optional<size_t> count = EntryCount(data, fileBytes);
    if (!count)
        return { std::nullopt, kDirectoryHeaderSize };
    uint64_t end = kDirectoryHeaderSize + *count * kEntrySize;
    if (end > data.size())
        return { std::nullopt, end };
    // Every picture's header must be at hand before one is chosen: the largest may be the last.
    for (size_t i = 0; i < *count; ++i) {
        const size_t at = kDirectoryHeaderSize + i * kEntrySize;
        const uint64_t offset = Le32(data, at + 12);
        if (offset >= fileBytes)
            continue; // beyond the file's end, as a decode passes it over
        const uint64_t length = std::min<uint64_t>(Le32(data, at + 8), fileBytes - offset);
        const Bytes given = offset < data.size()
            ? data.subspan(size_t(offset), size_t(std::min<uint64_t>(length, data.size() - offset)))
            : Bytes {};
        end = std::max(end, offset + std::min(length, PictureHeaderBytes(given)));
    }
    if (end > data.size())
        return { std::nullopt, end };
    std::optional<Entry> chosen = ChooseEntry(data);
    if (!chosen)
        chosen = ChooseEntry(data, SizeCheck::Declared);
    return { chosen ? std::optional(chosen->size) : std::nullopt, end };
}

bool IcoDecode(Bytes data, const PixelTarget& target, const std::atomic<bool>* cancel)
{
    const std::optional<Entry> entry = ChooseEntry(data);
    if (!entry)
        return false;
    return entry->png ? PngDecode(entry->bytes, target, cancel)
                      : DibDecode(entry->bytes, 0, DibKind::Icon, target, cancel);
}

} // namespace platform::raster::detail
