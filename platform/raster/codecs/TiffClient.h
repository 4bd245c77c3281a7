#pragma once

// Private to platform/raster/codecs: libtiff's reading of a TIFF file in memory or known in
// pieces, through client procedures of our own, and the first directory of our own it reads
// instead of the file's: only the tags the program reads, so that libtiff keeps none of the
// values of the others in memory (it keeps every tag's), each with no more values than libtiff
// takes of it, and for a column of tall tiles the same picture as strips (see StripView). What
// libtiff reads of a directory's entries, and what of them makes it refuse a file, is known from
// the entries before any value is read (TiffDirectory::reads, TiffDirectoryFault).

#include "platform/raster/codecs/CodecDetail.h"
#include "platform/raster/codecs/FilePieces.h"

#include <tiffio.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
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

/// Why libtiff refuses a file for its first directory's entries alone, or opens it but cannot
/// decode its picture, named for the person.
struct TiffFault {
    enum class Kind : uint8_t {
        /// libtiff refuses the file, or a value it would read is beyond any picture's need:
        /// "its directory does not say where its strips lie".
        Damaged,
        /// No codec of libtiff's reads the data: "number 12345", or the codec's name.
        Compression,
        /// libtiff's RGBA reader does not convert the samples: "16-bit CMYK" (TiffUnreadSamples).
        Samples,
    };
    Kind kind = Kind::Damaged;
    std::string what;
    friend bool operator==(const TiffFault&, const TiffFault&) = default;
};

/// A file's first directory as its entries lie, in the file's byte order and layout, and what
/// libtiff reads of them as it opens the file.
struct TiffDirectory {
    bool little = true;
    bool big = false;
    uint64_t at = 0; // where it lies in the file
    uint64_t count = 0;
    std::vector<uint8_t> entries; // count entries
    /// How many of each entry's values libtiff reads as it opens the file, as many as a directory
    /// of our own lists; nothing for an entry it passes over (a tag the program does not read, a
    /// later entry of a tag, a tag of one or a few values of another count or type, another
    /// codec's tag), which a directory of our own leaves out. Of a tag libtiff reads whole but
    /// takes a value a sample of, those (and as many more as keep them where the file keeps
    /// them); of the lists of strips or tiles, all (libtiff reads the picture's pieces' worth of
    /// them). Known once `deciding` is empty.
    std::vector<std::optional<uint64_t>> reads;
    /// Where the values lie that decide what libtiff reads of the others, or whether it refuses
    /// the file (the count of samples, the compression, the first bits a sample, ...), where
    /// they lie apart from the directory, within the file.
    std::vector<FileRange> decidingValues;
    /// Those the pieces the directory was read from do not hold: until they are read, `reads`
    /// and `fault` are not known. Empty for a file held whole.
    std::vector<FileRange> deciding;
    /// Why libtiff refuses the file for these entries, or cannot decode it (TiffDirectoryFault).
    std::optional<TiffFault> fault;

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
    /// The entry of the tag that libtiff reads: its first. libtiff passes over the others.
    [[nodiscard]] std::optional<uint64_t> Find(uint16_t tag) const;
};

/// The first directory of a file of `fileBytes` whose pieces `known` holds, and what libtiff
/// reads of it; nothing where its header or entries are not held or do not read.
[[nodiscard]] std::optional<TiffDirectory> ReadTiffDirectory(const KnownBytes& known, uint64_t fileBytes);

/// Why libtiff refuses the file whose first directory is `directory` for its entries alone, or
/// could not decode its picture: nothing that says where its strips or tiles lie, a count of
/// values libtiff refuses for a tag it reads one value or one a sample of, a compression no codec
/// of libtiff's reads, samples its RGBA reader does not convert, values beyond any picture's need
/// (a codec's tables of hundreds of megabytes). Nothing where the entries show none of these,
/// or where values that decide it are still to be read (TiffDirectory::deciding). A decode
/// refuses such a file before libtiff opens it: libtiff reads every value it keeps first.
[[nodiscard]] std::optional<TiffFault> TiffDirectoryFault(const TiffDirectory& directory);

/// One value of a directory entry as libtiff reads a tag of one number (a side, a count of
/// samples): of an integer type, not negative; any other refuses the file. A classic file keeps
/// an 8-byte value elsewhere, which may be still to be read (Pending) and which libtiff refuses
/// where the file does not hold it whole.
struct TiffScalar {
    enum State : uint8_t { Absent, Refused, Pending, Read } state = Absent;
    uint64_t value = 0;
};
[[nodiscard]] TiffScalar ReadTiffScalar(
    const TiffDirectory& directory, uint64_t i, const KnownBytes& known, uint64_t fileBytes);

/// A first directory of our own, read as if it followed a file and the file's header pointed to
/// it instead of to the file's own: libtiff reads the header so as it opens the file, then the
/// directory and the values it keeps here; never anything else of it.
struct Appendix {
    uint64_t at = 0; // where it starts: after the file's end
    std::vector<uint8_t> directory; // and the values it keeps here
    std::vector<uint8_t> header; // the file's header pointing to `at`
    /// The bytes of the values kept elsewhere that it leaves out, of the file's entries it
    /// leaves out or lists fewer values of: a file's own directory would have libtiff read and
    /// keep those of tags it knows.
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
/// entries that libtiff reads values of, in their order, each listing as many values as libtiff
/// reads of it (TiffDirectory::reads), their values where they lie in the file (those it does
/// not hold read as nothing); or, given `strips`, the picture as strips. Nothing where it cannot
/// be written (a classic file whose end lies near 4 GB), or where values that decide what
/// libtiff reads are not known (TiffDirectory::deciding).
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
