#pragma once

// Private to platform/raster/codecs: libtiff's reading of a TIFF file in memory or known in
// pieces, through client procedures of our own, and the first directory of our own it reads
// instead of the file's: only the tags the program reads, so that libtiff keeps none of the
// values of the others in memory (it keeps every tag's), and for a column of tall tiles the same
// picture as strips (see StripView).

#include "platform/raster/codecs/CodecDetail.h"
#include "platform/raster/codecs/FilePieces.h"

#include <tiffio.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace platform::raster::detail {

/// What tells a classic TIFF file from a BigTIFF one: the sizes of its header, of a directory's
/// entry count, of an entry, and of an offset (also of an entry's count of values and of its
/// value field, which holds a value of up to that many bytes itself).
struct TiffLayout {
    uint64_t headerBytes;
    uint64_t countBytes;
    uint64_t entryBytes;
    uint64_t offsetBytes;
};
inline constexpr TiffLayout kClassicTiff { 8, 2, 12, 4 };
inline constexpr TiffLayout kBigTiff { 16, 8, 20, 8 };

/// libtiff reads no directory of more entries.
inline constexpr uint64_t kMaxTiffEntries = 4096;

/// The bytes one value of a directory entry's type takes; 0 for a type libtiff passes over.
[[nodiscard]] uint64_t TiffTypeBytes(uint16_t type);

/// An unsigned number of `bytes` bytes (at most 8) in the file's byte order.
[[nodiscard]] uint64_t TiffNumber(const uint8_t* at, uint64_t bytes, bool little);

[[nodiscard]] inline uint64_t SaturatingMultiply(uint64_t a, uint64_t b)
{
    return a != 0 && b > UINT64_MAX / a ? UINT64_MAX : a * b;
}

/// Whether the program reads the tag: the picture's layout, its codec's own tags and what
/// libtiff's RGBA reader converts by. libtiff reads only these from a directory of our own.
[[nodiscard]] bool IsReadTiffTag(uint16_t tag);

/// A file's first directory as its entries lie: in the file's byte order and layout.
struct TiffDirectory {
    bool little = true;
    bool big = false;
    uint64_t at = 0; // where it lies in the file
    uint64_t count = 0;
    std::vector<uint8_t> entries; // count entries

    [[nodiscard]] const TiffLayout& Layout() const { return big ? kBigTiff : kClassicTiff; }
    [[nodiscard]] const uint8_t* Entry(uint64_t i) const { return entries.data() + i * Layout().entryBytes; }
    [[nodiscard]] uint16_t Tag(uint64_t i) const { return uint16_t(TiffNumber(Entry(i), 2, little)); }
    [[nodiscard]] uint16_t Type(uint64_t i) const { return uint16_t(TiffNumber(Entry(i) + 2, 2, little)); }
    [[nodiscard]] uint64_t Count(uint64_t i) const
    {
        return TiffNumber(Entry(i) + 4, Layout().offsetBytes, little);
    }
    /// Whether the entry's values lie elsewhere: more than its value field holds.
    [[nodiscard]] bool Elsewhere(uint64_t i) const
    {
        return SaturatingMultiply(Count(i), TiffTypeBytes(Type(i))) > Layout().offsetBytes;
    }
    /// Where the values lie that do not fit the entry.
    [[nodiscard]] uint64_t ValuesAt(uint64_t i) const
    {
        return TiffNumber(Entry(i) + 4 + Layout().offsetBytes, Layout().offsetBytes, little);
    }
};

/// The first directory of a file of `fileBytes` whose pieces `known` holds; nothing where its
/// header or entries are not held or do not read.
[[nodiscard]] std::optional<TiffDirectory> ReadTiffDirectory(const KnownBytes& known, uint64_t fileBytes);

/// A first directory of our own, read as if it followed a file and the file's header pointed to
/// it instead of to the file's own: libtiff reads the header so as it opens the file, then the
/// directory and the values it keeps here; never anything else of it.
struct Appendix {
    uint64_t at = 0; // where it starts: after the file's end
    std::vector<uint8_t> directory; // and the values it keeps here
    std::vector<uint8_t> header; // the file's header pointing to `at`
    /// The bytes of the values kept elsewhere of the file's tags it leaves out, which libtiff
    /// would read and keep.
    uint64_t leftOutBytes = 0;
};

/// A column of tiles as strips of a picture of the tiles' width and of all their rows (the last
/// tile's rows beyond the picture too, which the tiles' reader decodes as well): the tiles'
/// offsets and byte counts (as libtiff read them from the file, a plane after another) listed as
/// the strips'.
struct StripView {
    uint32_t tileWidth = 0;
    uint32_t tileLength = 0;
    uint32_t rows = 0;
    std::vector<uint64_t> offsets;
    std::vector<uint64_t> counts;
};

/// The directory of our own for a file of `fileBytes` whose first directory is `directory`: its
/// entries of the tags the program reads, in their order, their values where they lie in the
/// file (those it does not hold read as nothing); or, given `strips`, the picture as strips.
/// Nothing where it cannot be written (a classic file whose end lies near 4 GB).
[[nodiscard]] std::shared_ptr<const Appendix> OwnTiffDirectory(
    const TiffDirectory& directory, uint64_t fileBytes, const StripView* strips = nullptr);

/// A file libtiff reads through the client procedures: `source` in memory or `known` in pieces;
/// or writes, into `sink`. Through an appendix libtiff reads its header and directory instead of
/// the file's own as it opens the file, and reads of the file's bytes (strips, tiles, values
/// kept elsewhere) end at its end; once open, only the file's own bytes are read.
struct ClientFile {
    Bytes source;
    std::vector<uint8_t>* sink = nullptr;
    std::shared_ptr<const Appendix> appendix;
    // Reads of a file not mapped fail once it turns true (see ReadProc).
    const std::atomic<bool>* cancel = nullptr;
    const KnownBytes* known = nullptr; // the file in pieces, instead of `source`
    uint64_t knownBytes = 0; // the size of a file in pieces
    uint64_t position = 0;
    bool failed = false; // an error was reported for this handle
    bool opened = false; // libtiff's open returned
    bool pastHeader = false; // libtiff read something beyond the header
    /// A read found the cancel flag raised and ended there, its data not read: what libtiff
    /// decodes from it is no picture's (see ReadProc).
    bool stopped = false;
};

struct TiffClose {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffClose>;

/// What libtiff may take at once unless a file's layout asks for more: the memory of the largest
/// picture we accept as 32-bit pixels. A strip or tile larger than that is a damaged file.
inline constexpr tmsize_t kDefaultMemoryLimit = tmsize_t(kMaxImagePixels * 4);

/// Opens `file`: "r" maps it (unless it has an appendix or lies in pieces), "rm" reads it
/// through the read procedure, "w" writes it. Errors and warnings go to handlers of the handle's
/// own (the global handlers are process-wide and would mix threads up); an error marks the file
/// failed.
[[nodiscard]] TiffPtr OpenTiff(
    ClientFile& file, const char* mode, tmsize_t memoryLimit = kDefaultMemoryLimit);

} // namespace platform::raster::detail
