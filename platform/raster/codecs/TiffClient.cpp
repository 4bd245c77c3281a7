#include "platform/raster/codecs/TiffClient.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <utility>
#include <vector>

namespace platform::raster::detail {
namespace {

void Put(uint8_t* to, uint64_t value, uint64_t bytes, bool little)
{
    for (uint64_t i = 0; i < bytes; ++i)
        to[i] = uint8_t(value >> (8 * (little ? i : bytes - 1 - i)));
}

/// Where a value kept elsewhere is put that libtiff is not to find: past the appendix's end
/// (and for BigTIFF past where TiffSeek goes).
constexpr uint64_t kNowhere = UINT32_MAX;
constexpr uint64_t kBigNowhere = UINT64_MAX >> 8;

} // namespace

std::shared_ptr<const Appendix> OwnTiffDirectory(
    const TiffDirectory& directory, uint64_t fileBytes, const StripView* strips)
{
    const TiffLayout& layout = directory.Layout();
    const bool little = directory.little;
    using Entry = std::vector<uint8_t>;
    std::vector<std::pair<uint16_t, Entry>> entries;
    auto appendix = std::make_shared<Appendix>();
    for (uint64_t i = 0; i < directory.count; ++i) {
        const uint16_t tag = directory.Tag(i);
        const bool elsewhere = directory.Elsewhere(i);
        const uint64_t valuesAt = elsewhere ? directory.ValuesAt(i) : 0;
        const uint64_t count = directory.Count(i);
        const std::optional<uint64_t> reads = i < directory.reads.size() ? directory.reads[i] : std::nullopt;
        // What libtiff would read of the values the file holds beyond those it reads here.
        if (elsewhere && valuesAt < fileBytes) {
            const uint64_t typeBytes = TiffTypeBytes(directory.Type(i));
            const uint64_t held = std::min(SaturatingMultiply(count, typeBytes), fileBytes - valuesAt);
            appendix->leftOutBytes = SaturatingAdd(appendix->leftOutBytes,
                held - std::min(held, SaturatingMultiply(reads.value_or(0), typeBytes)));
        }
        if (!reads)
            continue;
        if (strips) {
            switch (tag) {
            case TIFFTAG_IMAGEWIDTH:
            case TIFFTAG_IMAGELENGTH:
            case TIFFTAG_STRIPOFFSETS:
            case TIFFTAG_ROWSPERSTRIP:
            case TIFFTAG_STRIPBYTECOUNTS:
            case TIFFTAG_TILEWIDTH:
            case TIFFTAG_TILELENGTH:
            case TIFFTAG_TILEOFFSETS:
            case TIFFTAG_TILEBYTECOUNTS:
                continue;
            default:
                break;
            }
        }
        Entry entry(directory.Entry(i), directory.Entry(i) + layout.entryBytes);
        if (*reads != count)
            Put(entry.data() + 4, *reads, layout.offsetBytes, little);
        // Values the file does not hold are not to be found in the appendix either.
        if (elsewhere && valuesAt >= fileBytes)
            Put(entry.data() + 4 + layout.offsetBytes, directory.big ? kBigNowhere : kNowhere,
                layout.offsetBytes, little);
        entries.emplace_back(tag, std::move(entry));
    }
    appendix->at = (fileBytes + 7) / 8 * 8;
    // The values kept in the appendix follow the directory.
    std::vector<std::pair<uint16_t, std::vector<uint8_t>>> values; // the entry's tag, the bytes
    if (strips) {
        const uint16_t listType = directory.big ? TIFF_LONG8 : TIFF_LONG;
        const uint64_t numberBytes = directory.big ? 8 : 4;
        const auto entryOf = [&](uint16_t tag, uint16_t type, uint64_t count) {
            Entry entry(size_t(layout.entryBytes), 0);
            Put(entry.data(), tag, 2, little);
            Put(entry.data() + 2, type, 2, little);
            Put(entry.data() + 4, count, layout.offsetBytes, little);
            return entry;
        };
        const auto longEntry = [&](uint16_t tag, uint32_t value) {
            Entry entry = entryOf(tag, TIFF_LONG, 1);
            Put(entry.data() + 4 + layout.offsetBytes, value, 4, little);
            return entry;
        };
        const auto list = [&](uint16_t tag, const std::vector<uint64_t>& numbers) -> bool {
            std::vector<uint8_t> bytes(numbers.size() * numberBytes);
            for (size_t i = 0; i < numbers.size(); ++i) {
                if (!directory.big && numbers[i] > UINT32_MAX)
                    return false;
                Put(bytes.data() + i * numberBytes, numbers[i], numberBytes, little);
            }
            Entry entry = entryOf(tag, listType, numbers.size());
            if (bytes.size() <= layout.offsetBytes)
                std::copy(bytes.begin(), bytes.end(), entry.begin() + std::ptrdiff_t(4 + layout.offsetBytes));
            else
                values.emplace_back(tag, std::move(bytes));
            entries.emplace_back(tag, std::move(entry));
            return true;
        };
        if (strips->offsets.empty() || strips->offsets.size() != strips->counts.size())
            return nullptr;
        entries.emplace_back(TIFFTAG_IMAGEWIDTH, longEntry(TIFFTAG_IMAGEWIDTH, strips->tileWidth));
        entries.emplace_back(TIFFTAG_IMAGELENGTH, longEntry(TIFFTAG_IMAGELENGTH, strips->rows));
        entries.emplace_back(TIFFTAG_ROWSPERSTRIP, longEntry(TIFFTAG_ROWSPERSTRIP, strips->tileLength));
        if (!list(TIFFTAG_STRIPOFFSETS, strips->offsets) || !list(TIFFTAG_STRIPBYTECOUNTS, strips->counts))
            return nullptr;
        // In the order of their tags, as libtiff expects them.
        std::stable_sort(
            entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    if (entries.empty() || entries.size() > kMaxTiffEntries)
        return nullptr;
    const uint64_t directoryBytes
        = layout.countBytes + entries.size() * layout.entryBytes + layout.offsetBytes;
    uint64_t valuesBytes = 0;
    for (const auto& value : values)
        valuesBytes += (value.second.size() + 7) / 8 * 8;
    if (!directory.big && appendix->at + directoryBytes + valuesBytes >= kNowhere)
        return nullptr;
    std::vector<uint8_t>& out = appendix->directory;
    out.assign(size_t(directoryBytes + valuesBytes), 0); // no next directory
    Put(out.data(), entries.size(), layout.countBytes, little);
    uint64_t valueAt = directoryBytes;
    for (const auto& [tag, bytes] : values) {
        const auto entry = std::find_if(
            entries.begin(), entries.end(), [tag = tag](const auto& e) { return e.first == tag; });
        Put(entry->second.data() + 4 + layout.offsetBytes, appendix->at + valueAt, layout.offsetBytes,
            little);
        std::copy(bytes.begin(), bytes.end(), out.begin() + std::ptrdiff_t(valueAt));
        valueAt += (bytes.size() + 7) / 8 * 8;
    }
    for (size_t i = 0; i < entries.size(); ++i)
        std::copy(entries[i].second.begin(), entries[i].second.end(),
            out.begin() + std::ptrdiff_t(layout.countBytes + i * layout.entryBytes));
    appendix->header.assign(size_t(layout.headerBytes), 0);
    uint8_t* header = appendix->header.data();
    header[0] = header[1] = little ? 'I' : 'M';
    Put(header + 2, directory.big ? 43 : 42, 2, little);
    if (directory.big)
        Put(header + 4, 8, 2, little);
    Put(header + (directory.big ? 8 : 4), appendix->at, layout.offsetBytes, little);
    return appendix;
}

namespace {

/// The file's own bytes, without an appendix.
uint64_t OwnBytes(const ClientFile& file)
{
    if (file.sink)
        return file.sink->size();
    return file.known ? file.knownBytes : file.source.size();
}

/// A read of a file that is not mapped copies this much at most between two questions of the
/// cancel flag.
constexpr uint64_t kReadPieceBytes = uint64_t(1) << 20;

tmsize_t ReadProc(thandle_t handle, void* buffer, tmsize_t count)
{
    auto* file = static_cast<ClientFile*>(handle);
    if (count <= 0)
        return 0;
    auto* to = static_cast<uint8_t*>(buffer);
    const uint64_t at = file->position;
    const Appendix* appendix = file->appendix.get();
    if (appendix && !file->opened) {
        // libtiff reads the header first as it opens the file, then the directory it points to.
        if (!file->pastHeader && at < appendix->header.size()) {
            const uint64_t n = std::min<uint64_t>(uint64_t(count), appendix->header.size() - at);
            std::memcpy(to, appendix->header.data() + at, size_t(n));
            file->position += n;
            return tmsize_t(n);
        }
        file->pastHeader = true;
        if (at >= appendix->at) {
            const uint64_t end = appendix->at + appendix->directory.size();
            const uint64_t n = at < end ? std::min<uint64_t>(uint64_t(count), end - at) : 0;
            std::memcpy(to, appendix->directory.data() + (at - appendix->at), size_t(n));
            file->position += n;
            return tmsize_t(n);
        }
    }
    const uint64_t size = OwnBytes(*file);
    if (at >= size)
        return 0;
    const uint64_t n = std::min<uint64_t>(uint64_t(count), size - at);
    if (file->sink) {
        std::memcpy(to, file->sink->data() + at, size_t(n));
    } else if (file->known) {
        const uint64_t held = file->known->Held(at, n, to);
        file->position += held;
        return tmsize_t(held);
    } else if (!appendix) {
        std::memcpy(to, file->source.data() + at, size_t(n));
    } else {
        // Not mapped: libtiff reads a strip's data whole into a buffer of its own, and it may be
        // hundreds of megabytes. A piece at a time, asking between pieces.
        for (uint64_t done = 0; done < n;) {
            // Once the flag is raised the read ends here, and the decode with it (`stopped`): a
            // cancelled decode returns no picture. The read answers its whole count all the
            // same, the rest of the buffer left as it is: answered short (or with -1), libtiff
            // clears the rest of a buffer it has just grown, hundreds of megabytes of memory not
            // yet touched, before it gives up.
            if (Cancelled(file->cancel)) {
                file->stopped = true;
                break;
            }
            const uint64_t piece = std::min(n - done, kReadPieceBytes);
            std::memcpy(to + done, file->source.data() + at + done, size_t(piece));
            done += piece;
        }
    }
    file->position += n;
    return tmsize_t(n);
}

tmsize_t WriteProc(thandle_t handle, void* buffer, tmsize_t count)
{
    auto* file = static_cast<ClientFile*>(handle);
    if (!file->sink || count < 0)
        return -1;
    const uint64_t end = file->position + uint64_t(count);
    try {
        if (end > file->sink->size())
            file->sink->resize(size_t(end));
    } catch (...) {
        return -1;
    }
    if (count > 0)
        std::memcpy(file->sink->data() + file->position, buffer, size_t(count));
    file->position = end;
    return count;
}

toff_t SeekProc(thandle_t handle, toff_t offset, int whence)
{
    auto* file = static_cast<ClientFile*>(handle);
    const std::optional<uint64_t> target = TiffSeek(file->position, OwnBytes(*file), offset, whence);
    if (!target)
        return toff_t(-1);
    file->position = *target;
    return *target;
}

int CloseProc(thandle_t)
{
    return 0;
}

// The file's own size, also with an appendix: libtiff weighs what a directory says against it
// (a strip's byte count it estimates, say) as it would against the file alone.
toff_t SizeProc(thandle_t handle)
{
    return OwnBytes(*static_cast<ClientFile*>(handle));
}

int MapProc(thandle_t handle, void** base, toff_t* size)
{
    // The file is in memory already: libtiff reads its strips and tiles in place, with the
    // bounds it keeps for a mapped file, instead of copying each into a buffer of its own.
    // It never writes to a file opened for reading.
    auto* file = static_cast<ClientFile*>(handle);
    if (file->sink || file->appendix || file->known || file->source.empty())
        return 0;
    *base = const_cast<uint8_t*>(file->source.data());
    *size = file->source.size();
    return 1;
}
void UnmapProc(thandle_t, void*, toff_t) { }

int ErrorHandler(TIFF*, void* user, const char*, const char*, va_list)
{
    static_cast<ClientFile*>(user)->failed = true;
    return 1; // handled: nothing reaches stderr or the global handler
}

int WarningHandler(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

struct OptionsFree {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

} // namespace

TiffPtr OpenTiff(ClientFile& file, const char* mode, tmsize_t memoryLimit)
{
    std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options)
        return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), ErrorHandler, &file);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), WarningHandler, &file);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), memoryLimit);
    file.position = 0;
    file.opened = false;
    file.pastHeader = false;
    TiffPtr tif(TIFFClientOpenExt("image", mode, &file, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc,
        MapProc, UnmapProc, options.get()));
    file.opened = true;
    return tif;
}

std::optional<uint64_t> TiffSeek(uint64_t position, uint64_t size, uint64_t offset, int whence)
{
    uint64_t base = 0;
    if (whence == SEEK_CUR)
        base = position;
    else if (whence == SEEK_END)
        base = size;
    else if (whence != SEEK_SET)
        return std::nullopt;
    const uint64_t target = base + offset;
    if (target > (uint64_t(1) << 40))
        return std::nullopt;
    return target;
}

} // namespace platform::raster::detail
