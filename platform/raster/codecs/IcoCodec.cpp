// ICO files: a directory of pictures of one icon, each a PNG file or a device-independent
// bitmap with an AND mask. The largest picture is shown, and of equal sizes the deepest. The
// sizes come from each picture's own header: the directory's one-byte sizes cannot say 256
// and are often wrong.

#include "platform/raster/codecs/CodecDetail.h"
#include "platform/raster/codecs/FilePieces.h"

#include <algorithm>
#include <cstring>

namespace platform::raster::detail {
namespace {

constexpr size_t kDirectoryHeaderSize = 6;
constexpr size_t kEntrySize = 16;
constexpr uint8_t kPngSignature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
/// No picture's header takes more: a bitmap's largest info header, which holds its masks.
constexpr uint64_t kLongestPictureHeader = 124;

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

/// The picture whose bytes (as many as the file holds, or its header at least) are `picture`.
std::optional<Entry> ReadEntry(Bytes picture, SizeCheck check)
{
    Entry entry;
    entry.bytes = picture;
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

/// Where the directory's entry `index` (in `directory`, the file's first bytes) places its
/// picture: its offset, and its length as the directory says it.
FileRange Placed(Bytes directory, size_t index)
{
    const size_t at = kDirectoryHeaderSize + index * kEntrySize;
    return { Le32(directory, at + 12), Le32(directory, at + 8) };
}

/// Of `count` pictures, the one a decode shows: the largest, of equal sizes the deepest; with
/// SizeCheck::Declared, also among pictures too large for it. `pictureAt(i)` gives the bytes of
/// picture i, or nothing for one placed past the file's end, which a decode passes over.
template <class PictureAt>
std::optional<Entry> Choose(size_t count, const PictureAt& pictureAt, SizeCheck check)
{
    std::optional<Entry> best;
    for (size_t i = 0; i < count; ++i) {
        const std::optional<Bytes> picture = pictureAt(i);
        std::optional<Entry> entry = picture ? ReadEntry(*picture, check) : std::nullopt;
        if (!entry)
            continue;
        const uint64_t area = PixelCount(entry->size);
        const uint64_t bestArea = best ? PixelCount(best->size) : 0;
        if (!best || area > bestArea || (area == bestArea && entry->depth > best->depth))
            best = entry;
    }
    return best;
}

/// The picture a decode of the whole file `data` shows.
std::optional<Entry> ChooseEntry(Bytes data, SizeCheck check = SizeCheck::Accepted)
{
    const std::optional<size_t> count = EntryCount(data, data.size());
    return Choose(
        count.value_or(0),
        [data](size_t i) -> std::optional<Bytes> {
            const FileRange placed = Placed(data, i);
            if (placed.offset >= data.size())
                return std::nullopt;
            // A picture that runs past the end is cut to what is there; its own decoder then
            // decides.
            return data.subspan(
                size_t(placed.offset), size_t(std::min<uint64_t>(placed.bytes, data.size() - placed.offset)));
        },
        check);
}

/// An icon's headers read from a file known in pieces: its directory, on from the file's start,
/// and the header of every picture it lists, where the picture lies. A picture may lie anywhere
/// in the file, so a large icon is read where its directory points, not on to there.
struct IconHeaders {
    /// What the headers declare, but the size; the ranges they need that the pieces lack.
    DeclaredImage declared;
    /// Each listed picture's header as the pieces hold it; nothing for one placed past the
    /// file's end.
    std::vector<std::optional<std::vector<uint8_t>>> pictures;

    [[nodiscard]] std::optional<Entry> Choose(SizeCheck check) const
    {
        return detail::Choose(
            pictures.size(),
            [this](size_t i) -> std::optional<Bytes> {
                return pictures[i] ? std::optional(Bytes(*pictures[i])) : std::nullopt;
            },
            check);
    }
};

IconHeaders ReadIconHeaders(const PartialFile& file)
{
    const Bytes start = file.start;
    const uint64_t fileBytes = std::max<uint64_t>(file.fileBytes, start.size());
    IconHeaders icon;
    // The directory runs on from the start.
    const auto runOn = [&](uint64_t bytes) {
        icon.declared.headerBytes = bytes;
        const uint64_t reach = std::min(bytes, fileBytes);
        if (reach > start.size())
            icon.declared.missing = { FileRange { start.size(), reach - start.size() } };
        return icon;
    };
    const std::optional<size_t> count = EntryCount(start, fileBytes);
    if (!count)
        return runOn(kDirectoryHeaderSize);
    const uint64_t directoryEnd = kDirectoryHeaderSize + *count * kEntrySize;
    if (directoryEnd > start.size())
        return runOn(directoryEnd);

    // Every picture's header must be at hand before one is chosen: the largest may be the last.
    const KnownBytes known(file);
    uint64_t end = directoryEnd;
    std::vector<FileRange> needed;
    for (size_t i = 0; i < *count; ++i) {
        const FileRange placed = Placed(start, i);
        if (placed.offset >= fileBytes) {
            icon.pictures.emplace_back();
            continue; // beyond the file's end, as a decode passes it over
        }
        const uint64_t length = std::min(placed.bytes, fileBytes - placed.offset);
        // Asked for as long as the longest header, at first, and then as long as the header's
        // first bytes held tell.
        std::vector<uint8_t> header;
        uint64_t wanted = std::min(length, kLongestPictureHeader);
        for (;;) {
            header.resize(size_t(wanted));
            header.resize(size_t(known.Held(placed.offset, wanted, header.data())));
            const uint64_t exact = std::min(length, PictureHeaderBytes(header));
            if (header.size() >= exact) {
                header.resize(size_t(exact));
                wanted = exact;
                break;
            }
            if (exact <= wanted)
                break;
            wanted = exact;
        }
        needed.push_back({ placed.offset, wanted });
        end = std::max(end, placed.offset + wanted);
        icon.pictures.emplace_back(std::move(header));
    }
    icon.declared.headerBytes = end;
    icon.declared.missing = known.Missing(Joined(std::move(needed)));
    return icon;
}

} // namespace

std::optional<ImageSize> IcoReadSize(Bytes data)
{
    const std::optional<Entry> entry = ChooseEntry(data);
    if (!entry)
        return std::nullopt;
    return entry->size;
}

std::optional<ImageSize> IcoReadSize(const PartialFile& file)
{
    const std::optional<Entry> entry = ReadIconHeaders(file).Choose(SizeCheck::Accepted);
    if (!entry)
        return std::nullopt;
    return entry->size;
}

DeclaredImage IcoReadDeclared(const PartialFile& file)
{
    IconHeaders icon = ReadIconHeaders(file);
    if (icon.declared.missing.empty()) {
        std::optional<Entry> chosen = icon.Choose(SizeCheck::Accepted);
        if (!chosen)
            chosen = icon.Choose(SizeCheck::Declared);
        if (chosen)
            icon.declared.size = chosen->size;
    }
    return std::move(icon.declared);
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
