// A TIFF file's headers as libtiff reads them before it tells a picture's size, walked where
// they lie in a file known in pieces: the header (classic or BigTIFF), the first directory and
// the values it keeps elsewhere. The walk alone decides the size a file declares; libtiff itself
// is opened over the same pieces only to say whether the picture decodes.

#include "platform/raster/codecs/CodecDetail.h"
#include "platform/raster/codecs/FilePieces.h"
#include "platform/raster/codecs/TiffClient.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

namespace platform::raster::detail {
namespace {

using Layout = TiffLayout;
constexpr const Layout& kClassic = kClassicTiff;
constexpr const Layout& kBig = kBigTiff;
constexpr uint64_t kMaxEntries = kMaxTiffEntries;

/// How many of `a` make `b` at least: ceil(b / a), `a` at least 1.
uint64_t HowMany(uint64_t b, uint64_t a)
{
    return b / a + (b % a != 0 ? 1 : 0);
}

/// The numbers of the first directory that tell how many strips or tiles libtiff takes the
/// picture to have, each read as a side is read (ReadTiffScalar).
struct PieceNumbers {
    TiffScalar rowsPerStrip;
    TiffScalar tileWidth;
    TiffScalar tileLength;
    TiffScalar samples;
    TiffScalar planar;
    bool depth = false; // ImageDepth or TileDepth: pieces in a third direction

    /// The number read where it is one libtiff reads too, else nothing.
    static std::optional<uint64_t> Of(const TiffScalar& number)
    {
        return number.state == TiffScalar::Read ? std::optional(number.value) : std::nullopt;
    }

    /// At least as many strips or tiles as libtiff takes a picture of width x length to have, of
    /// which it reads as many offsets and byte counts when it opens the file: from these numbers
    /// as it reads them, or more where it would read them otherwise or refuse them. Nothing where
    /// they do not tell (pieces in a third direction, or a count of samples not read).
    [[nodiscard]] std::optional<uint64_t> AtMost(uint64_t width, uint64_t length) const
    {
        if (depth)
            return std::nullopt;
        // Without a number of rows a strip, the picture is one strip.
        const uint64_t rows = rowsPerStrip.state == TiffScalar::Absent
            ? UINT64_MAX
            : std::max(Of(rowsPerStrip).value_or(1), uint64_t(1));
        uint64_t pieces = HowMany(length, rows);
        if (tileWidth.state != TiffScalar::Absent || tileLength.state != TiffScalar::Absent)
            pieces = std::max(pieces,
                SaturatingMultiply(HowMany(width, std::max(Of(tileWidth).value_or(1), uint64_t(1))),
                    HowMany(length, std::max(Of(tileLength).value_or(1), uint64_t(1)))));
        // A plane a sample: libtiff takes an old-style JPEG picture without a count of samples,
        // and without a photometric interpretation, to have three.
        if (planar.state == TiffScalar::Absent || Of(planar) == uint64_t(PLANARCONFIG_CONTIG))
            return pieces;
        if (samples.state == TiffScalar::Absent)
            return SaturatingMultiply(pieces, 3);
        if (const std::optional<uint64_t> n = Of(samples))
            return SaturatingMultiply(pieces, std::max(*n, uint64_t(1)));
        return std::nullopt;
    }
};

/// Whether the tag's values are a strip's or tile's offset or byte count each.
bool IsPieceList(uint16_t tag)
{
    return tag == TIFFTAG_STRIPOFFSETS || tag == TIFFTAG_STRIPBYTECOUNTS || tag == TIFFTAG_TILEOFFSETS
        || tag == TIFFTAG_TILEBYTECOUNTS;
}

/// The walk of a TIFF file's headers in the byte order `little` says, of a BigTIFF file when
/// `big`.
DeclaredImage Walk(const PartialFile& file, bool big, bool little)
{
    const KnownBytes known(file);
    const uint64_t fileBytes = std::max<uint64_t>(file.fileBytes, file.start.size());
    const Layout& layout = big ? kBig : kClassic;
    // What is needed at `offset`, of which at least `bytes` are headers: past the file's end they
    // are damaged; else what the pieces lack of the `wanted` bytes from there is to be read.
    const auto lacking = [&](uint64_t offset, uint64_t bytes, uint64_t wanted) {
        DeclaredImage declared { std::nullopt, SaturatingAdd(offset, bytes), {} };
        if (declared.headerBytes <= fileBytes)
            declared.missing = known.Missing({ { offset, std::min(wanted, fileBytes - offset) } });
        return declared;
    };

    std::array<uint8_t, 16> header {};
    if (known.Held(0, layout.headerBytes, header.data()) < layout.headerBytes)
        return lacking(0, layout.headerBytes, layout.headerBytes);
    // A BigTIFF header names the size of its offsets, and a field that must be 0.
    if (big && (TiffNumber(&header[4], 2, little) != 8 || TiffNumber(&header[6], 2, little) != 0))
        return { std::nullopt, layout.headerBytes, {} };
    // The directory may lie anywhere, also inside the header (libtiff reads its entry count there
    // too); its largest extent is asked for at once, with the values written right after it.
    const uint64_t directory = TiffNumber(&header[big ? 8 : 4], layout.offsetBytes, little);
    std::array<uint8_t, 8> countField {};
    if (directory > fileBytes
        || known.Held(directory, layout.countBytes, countField.data()) < layout.countBytes)
        return lacking(directory, layout.countBytes,
            layout.countBytes + kMaxEntries * layout.entryBytes + layout.offsetBytes);
    const uint64_t count = TiffNumber(countField.data(), layout.countBytes, little);
    const uint64_t entriesAt = directory + layout.countBytes;
    if (count > kMaxEntries)
        return { std::nullopt, entriesAt, {} };
    const uint64_t entriesEnd = entriesAt + count * layout.entryBytes;
    if (count == 0)
        return { std::nullopt, entriesEnd, {} };
    // The directory as the decode reads it, once the pieces hold its entries.
    const std::optional<TiffDirectory> read = ReadTiffDirectory(known, fileBytes);
    if (!read)
        return lacking(directory, entriesEnd - directory, entriesEnd - directory);
    const TiffDirectory& d = *read;
    // Where the entry's values lie when they are not in the entry itself, and how many bytes of
    // them the file holds, up to `bytes`; nothing for values past the file's end.
    const auto elsewhere = [&](uint64_t i, uint64_t bytes) -> std::optional<FileRange> {
        const uint64_t at = d.ValuesAt(i);
        if (at >= fileBytes)
            return std::nullopt;
        return FileRange { at, std::min(bytes, fileBytes - at) };
    };

    // The numbers libtiff reads of the first entry of their tags.
    const auto number = [&](uint16_t tag) {
        const std::optional<uint64_t> i = d.Find(tag);
        return i ? ReadTiffScalar(d, *i, known, fileBytes) : TiffScalar {};
    };
    const TiffScalar width = number(TIFFTAG_IMAGEWIDTH);
    const TiffScalar length = number(TIFFTAG_IMAGELENGTH);
    const PieceNumbers pieces { number(TIFFTAG_ROWSPERSTRIP), number(TIFFTAG_TILEWIDTH),
        number(TIFFTAG_TILELENGTH), number(TIFFTAG_SAMPLESPERPIXEL), number(TIFFTAG_PLANARCONFIG),
        d.Find(TIFFTAG_IMAGEDEPTH) || d.Find(TIFFTAG_TILEDEPTH) };
    // The sides' values kept elsewhere are headers too, read before anything else is.
    uint64_t sidesEnd = entriesEnd;
    std::vector<FileRange> sidesElsewhere;
    for (const uint16_t tag : { TIFFTAG_IMAGEWIDTH, TIFFTAG_IMAGELENGTH }) {
        const std::optional<uint64_t> i = d.Find(tag);
        if (!i || d.Count(*i) != 1 || !d.Elsewhere(*i)
            || (d.Type(*i) != TIFF_LONG8 && d.Type(*i) != TIFF_SLONG8))
            continue;
        if (const std::optional<FileRange> value = elsewhere(*i, 8)) {
            sidesElsewhere.push_back(*value);
            sidesEnd = std::max(sidesEnd, value->offset + value->bytes);
        }
    }
    // A file without both sides, or with one libtiff refuses (also one the file does not hold
    // whole), declares no size, whatever else it holds: nothing more is to be read.
    if (width.state == TiffScalar::Absent || width.state == TiffScalar::Refused
        || length.state == TiffScalar::Absent || length.state == TiffScalar::Refused)
        return { std::nullopt, sidesEnd, {} };
    // A side kept elsewhere decides the size, and so whether anything more is read: it is read
    // first, and alone, wherever the other values lie.
    if (width.state == TiffScalar::Pending || length.state == TiffScalar::Pending)
        return { std::nullopt, sidesEnd, known.Missing(Joined(std::move(sidesElsewhere))) };

    // A size the directory declares is told also while values it keeps elsewhere are still to be
    // read, so that a picture too large is known before them.
    DeclaredImage declared { std::nullopt, sidesEnd, {} };
    if (PassesSizeCheck(width.value, length.value, SizeCheck::Declared))
        declared.size = ImageSize { int32_t(width.value), int32_t(length.value) };
    else if (width.value > 0 && length.value > 0 && width.value <= UINT32_MAX && length.value <= UINT32_MAX)
        declared.oversize = Oversize { width.value, length.value };
    // Next the few values kept elsewhere that decide what libtiff reads of the others, or that it
    // refuses the file (the count of samples, the compression, the first bits a sample).
    for (const FileRange& value : d.decidingValues)
        declared.headerBytes = std::max(declared.headerBytes, value.offset + value.bytes);
    if (!d.deciding.empty()) {
        declared.missing = known.Missing(Joined(d.deciding));
        return declared;
    }
    // A file whose entries show that libtiff refuses it, or cannot decode it, is refused from
    // them: nothing of its values is read.
    if (const std::optional<TiffFault> fault = TiffDirectoryFault(d)) {
        switch (fault->kind) {
        case TiffFault::Kind::Damaged:
            declared.damage = fault->what;
            break;
        case TiffFault::Kind::Compression:
            declared.unreadCompression = fault->what;
            break;
        case TiffFault::Kind::Samples:
            declared.unreadSamples = fault->what;
            break;
        }
        return declared;
    }

    // Every value kept elsewhere that libtiff reads through the directory of our own
    // (OwnTiffDirectory), as much of each as it reads (of the lists of the strips' or tiles'
    // offsets and byte counts, the picture's pieces' worth): to the file's end where it runs past
    // it; one that starts there it passes over. (It reads the offset of a next directory too,
    // where the file holds it, but opens the picture the same without.)
    const std::optional<uint64_t> piecesAtMost = pieces.AtMost(width.value, length.value);
    std::vector<FileRange> needed { { directory, entriesEnd - directory } };
    uint64_t end = declared.headerBytes;
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t reads = d.reads[i].value_or(0);
        // Whether the values lie in the entry: as many as it lists, also of those it reads fewer.
        if (reads == 0 || !d.Elsewhere(i))
            continue;
        const uint16_t tag = d.Tag(i);
        const uint64_t typeBytes = TiffTypeBytes(d.Type(i));
        const uint64_t values = piecesAtMost && IsPieceList(tag) ? std::min(reads, *piecesAtMost) : reads;
        if (const std::optional<FileRange> value = elsewhere(i, SaturatingMultiply(values, typeBytes))) {
            needed.push_back(*value);
            end = std::max(end, value->offset + value->bytes);
        }
        // Of values libtiff reads whole where the program takes a few (one a sample), the file
        // must hold them all: the headers reach to their end, though only the few are read.
        if (reads < d.Count(i) && !IsPieceList(tag))
            if (const std::optional<FileRange> whole
                = elsewhere(i, SaturatingMultiply(d.Count(i), typeBytes)))
                end = std::max(end, whole->offset + whole->bytes);
    }
    declared.headerBytes = end;
    declared.missing = known.Missing(Joined(std::move(needed)));
    return declared;
}

} // namespace

std::string TiffUnreadSamples(uint64_t bits, uint64_t format, uint64_t photometric)
{
    // The colours libtiff's RGBA reader converts in samples of 1 to 16 bits (SGI's LogLuv it
    // converts from its own, of any size).
    switch (photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_RGB:
    case PHOTOMETRIC_PALETTE:
    case PHOTOMETRIC_SEPARATED:
    case PHOTOMETRIC_YCBCR:
    case PHOTOMETRIC_CIELAB:
        break;
    default:
        return {};
    }
    const std::string size = std::to_string(bits) + "-bit ";
    if (format == SAMPLEFORMAT_IEEEFP)
        return size + "floating-point";
    if (format == SAMPLEFORMAT_COMPLEXINT || format == SAMPLEFORMAT_COMPLEXIEEEFP)
        return size + "complex";
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16)
        return size + "integer";
    if (photometric == PHOTOMETRIC_SEPARATED && bits != 8)
        return size + "CMYK";
    if (photometric == PHOTOMETRIC_PALETTE && bits == 16)
        return size + "palette";
    return {};
}

DeclaredImage TiffReadDeclared(const PartialFile& file)
{
    const bool little = file.start[0] == 'I';
    const bool big = TiffNumber(file.start.data() + 2, 2, little) == 43;
    DeclaredImage declared = Walk(file, big, little);
    // The headers take the header at least, also where the directory lies inside it.
    declared.headerBytes = std::max(declared.headerBytes, (big ? kBig : kClassic).headerBytes);
    return declared;
}

std::optional<ImageSize> TiffReadSize(const PartialFile& file)
{
    const KnownBytes known(file);
    ClientFile piece;
    piece.known = &known;
    piece.knownBytes = std::max<uint64_t>(file.fileBytes, file.start.size());
    // Through the directory of our own: libtiff reads the values the walk asked for and no others.
    // A file its entries show to be refused, or not to decode, libtiff does not open.
    if (const std::optional<TiffDirectory> directory = ReadTiffDirectory(known, piece.knownBytes)) {
        if (TiffDirectoryFault(*directory) || !directory->deciding.empty())
            return std::nullopt;
        piece.appendix = OwnTiffDirectory(*directory, piece.knownBytes);
    }
    // The decoder's limit: a strip or tile larger than the largest picture is a damaged file.
    const TiffPtr tif = OpenTiff(piece, "rm");
    if (!tif)
        return std::nullopt;
    return TiffDecodableSize(tif.get());
}

} // namespace platform::raster::detail
