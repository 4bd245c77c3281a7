#include "platform/raster/codecs/TiffClient.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace platform::raster::detail {

uint64_t TiffTypeBytes(uint16_t type)
{
    switch (type) {
    case TIFF_BYTE:
    case TIFF_ASCII:
    case TIFF_SBYTE:
    case TIFF_UNDEFINED:
        return 1;
    case TIFF_SHORT:
    case TIFF_SSHORT:
        return 2;
    case TIFF_LONG:
    case TIFF_SLONG:
    case TIFF_FLOAT:
    case TIFF_IFD:
        return 4;
    case TIFF_RATIONAL:
    case TIFF_SRATIONAL:
    case TIFF_DOUBLE:
    case TIFF_LONG8:
    case TIFF_SLONG8:
    case TIFF_IFD8:
        return 8;
    default:
        return 0;
    }
}

uint64_t TiffNumber(const uint8_t* at, uint64_t bytes, bool little)
{
    uint64_t value = 0;
    for (uint64_t i = 0; i < bytes; ++i)
        value = little ? value | (uint64_t(at[i]) << (8 * i)) : (value << 8) | at[i];
    return value;
}

bool IsReadTiffTag(uint16_t tag)
{
    switch (tag) {
    // The picture and how its samples lie.
    case TIFFTAG_IMAGEWIDTH:
    case TIFFTAG_IMAGELENGTH:
    case TIFFTAG_BITSPERSAMPLE:
    case TIFFTAG_COMPRESSION:
    case TIFFTAG_PHOTOMETRIC:
    case TIFFTAG_FILLORDER:
    case TIFFTAG_STRIPOFFSETS:
    case TIFFTAG_ORIENTATION:
    case TIFFTAG_SAMPLESPERPIXEL:
    case TIFFTAG_ROWSPERSTRIP:
    case TIFFTAG_STRIPBYTECOUNTS:
    case TIFFTAG_PLANARCONFIG:
    case TIFFTAG_TILEWIDTH:
    case TIFFTAG_TILELENGTH:
    case TIFFTAG_TILEOFFSETS:
    case TIFFTAG_TILEBYTECOUNTS:
    case TIFFTAG_IMAGEDEPTH:
    case TIFFTAG_TILEDEPTH:
    case TIFFTAG_EXTRASAMPLES:
    case TIFFTAG_MATTEING: // the old name of associated alpha
    case TIFFTAG_SAMPLEFORMAT:
    case TIFFTAG_DATATYPE: // the old sample format
    // What the RGBA reader converts by.
    case TIFFTAG_COLORMAP:
    case TIFFTAG_INKSET:
    case TIFFTAG_NUMBEROFINKS:
    case TIFFTAG_WHITEPOINT:
    case TIFFTAG_PRIMARYCHROMATICITIES:
    case TIFFTAG_YCBCRCOEFFICIENTS:
    case TIFFTAG_YCBCRSUBSAMPLING:
    case TIFFTAG_YCBCRPOSITIONING:
    case TIFFTAG_REFERENCEBLACKWHITE:
    // The codecs' own. (libtiff knows no lossless JPEG predictors or point transform: it reads
    // them as tags of the file's own, which no codec reads.)
    case TIFFTAG_T4OPTIONS:
    case TIFFTAG_T6OPTIONS:
    case TIFFTAG_PREDICTOR:
    case TIFFTAG_JPEGTABLES:
    case TIFFTAG_JPEGPROC:
    case TIFFTAG_JPEGIFOFFSET:
    case TIFFTAG_JPEGIFBYTECOUNT:
    case TIFFTAG_JPEGRESTARTINTERVAL:
    case TIFFTAG_JPEGQTABLES:
    case TIFFTAG_JPEGDCTABLES:
    case TIFFTAG_JPEGACTABLES:
    case TIFFTAG_LERC_PARAMETERS:
        return true;
    default:
        return false;
    }
}

std::optional<uint64_t> TiffDirectory::Find(uint16_t tag) const
{
    for (uint64_t i = 0; i < count; ++i)
        if (Tag(i) == tag)
            return i;
    return std::nullopt;
}

namespace {

/// The types libtiff reads integers of: of a tag it takes one number or a few of, any other is
/// refused (or the tag passed over).
bool IsIntegerType(uint16_t type)
{
    switch (type) {
    case TIFF_BYTE:
    case TIFF_SBYTE:
    case TIFF_SHORT:
    case TIFF_SSHORT:
    case TIFF_LONG:
    case TIFF_SLONG:
    case TIFF_LONG8:
    case TIFF_SLONG8:
        return true;
    default:
        return false;
    }
}

bool IsSignedType(uint16_t type)
{
    return type == TIFF_SBYTE || type == TIFF_SSHORT || type == TIFF_SLONG || type == TIFF_SLONG8;
}

/// The types libtiff reads numbers of where it takes fractions (WhitePoint, ...).
bool IsNumberType(uint16_t type)
{
    return IsIntegerType(type) || type == TIFF_RATIONAL || type == TIFF_SRATIONAL || type == TIFF_FLOAT
        || type == TIFF_DOUBLE;
}

/// The types libtiff reads bytes of (JPEGTables).
bool IsByteType(uint16_t type)
{
    return IsIntegerType(type) || type == TIFF_ASCII || type == TIFF_UNDEFINED;
}

/// libtiff's names of the tags whose entries may refuse a file, for the person.
std::string TagName(uint16_t tag)
{
    switch (tag) {
    case TIFFTAG_IMAGEWIDTH:
        return "ImageWidth";
    case TIFFTAG_IMAGELENGTH:
        return "ImageLength";
    case TIFFTAG_BITSPERSAMPLE:
        return "BitsPerSample";
    case TIFFTAG_COMPRESSION:
        return "Compression";
    case TIFFTAG_SAMPLESPERPIXEL:
        return "SamplesPerPixel";
    case TIFFTAG_ROWSPERSTRIP:
        return "RowsPerStrip";
    case TIFFTAG_PLANARCONFIG:
        return "PlanarConfiguration";
    case TIFFTAG_TILEWIDTH:
        return "TileWidth";
    case TIFFTAG_TILELENGTH:
        return "TileLength";
    case TIFFTAG_EXTRASAMPLES:
        return "ExtraSamples";
    case TIFFTAG_SAMPLEFORMAT:
        return "SampleFormat";
    case TIFFTAG_DATATYPE:
        return "DataType";
    case TIFFTAG_IMAGEDEPTH:
        return "ImageDepth";
    case TIFFTAG_TILEDEPTH:
        return "TileDepth";
    case TIFFTAG_JPEGTABLES:
        return "JPEGTables";
    case TIFFTAG_LERC_PARAMETERS:
        return "LercParameters";
    default:
        return "tag " + std::to_string(tag);
    }
}

/// Bytes as the person reads them: "900 MB", "12 KB", "100 bytes".
std::string BytesText(uint64_t bytes)
{
    if (bytes >= (uint64_t(1) << 20))
        return std::to_string((bytes + (uint64_t(1) << 19)) >> 20) + " MB";
    if (bytes >= (uint64_t(1) << 10))
        return std::to_string((bytes + (uint64_t(1) << 9)) >> 10) + " KB";
    return std::to_string(bytes) + " bytes";
}

/// Of an array of numbers libtiff reads whole and checks one by one although it takes only the
/// first few (values a sample of another type than its own, say), this much is read as libtiff
/// reads it; more is no picture's.
constexpr uint64_t kMostCheckedBytes = uint64_t(64) << 10;

/// The most bytes a JPEG stream's tables take in any picture: four quantisation tables and eight
/// Huffman tables take a few kilobytes, and even repeated in segments of their own they take
/// less than this.
constexpr uint64_t kMostJpegTablesBytes = uint64_t(1) << 20;

/// libtiff's count of pieces of `x` things in pieces of `y` (TIFFhowmany_32): 0 where the sum
/// would leave 32 bits.
uint64_t HowMany32(uint64_t x, uint64_t y)
{
    if (y == 0 || x > UINT32_MAX || y > UINT32_MAX || x >= UINT32_MAX - (y - 1))
        return 0;
    return (x + y - 1) / y;
}

/// libtiff's product of two counts (_TIFFMultiply32): 0 where it leaves 32 bits.
uint64_t Multiply32(uint64_t a, uint64_t b)
{
    const uint64_t product = SaturatingMultiply(a, b);
    return product > UINT32_MAX ? 0 : product;
}

/// What libtiff makes of a directory's entries as it opens the file (TIFFReadDirectory), in its
/// order: SamplesPerPixel, then Compression, then a first pass over the entries (the picture's
/// and tiles' sides, PlanarConfiguration, RowsPerStrip, ExtraSamples), then a second pass over
/// the others (passing over another codec's tags), then what it requires of them together. The first damage
/// libtiff refuses the file for is the file's; values beyond any picture's need, which libtiff would read,
/// are named where there is none.
class Reading {
public:
    Reading(TiffDirectory& d, const KnownBytes& known, uint64_t fileBytes)
        : m_d(d)
        , m_known(known)
        , m_fileBytes(fileBytes)
        , m_layout(d.Layout())
    { }

    void Plan()
    {
        m_d.reads.assign(size_t(m_d.count), std::nullopt);
        m_d.fault.reset();
        if (!Decided())
            return;
        Samples();
        Compression();
        Photometric();
        FirstPass();
        SecondPass();
        Required();
        if (m_beyond)
            Damaged(*m_beyond);
        if (!TIFFIsCODECConfigured(uint16_t(m_compression))) {
            const TIFFCodec* codec = TIFFFindCODEC(uint16_t(m_compression));
            Fault(TiffFault::Kind::Compression,
                codec && codec->name ? std::string(codec->name) : "number " + std::to_string(m_compression));
        }
        // Samples of a photometric interpretation libtiff reads; without one, the RGBA reader
        // takes the samples for grey or RGB, and refuses them itself where it must.
        if (m_photometric) {
            const std::string unread = TiffUnreadSamples(
                m_bits.value_or(m_ojpeg ? 8 : 1), m_format.value_or(SAMPLEFORMAT_UINT), *m_photometric);
            if (!unread.empty())
                Fault(TiffFault::Kind::Samples, unread);
        }
    }

private:
    /// Whether the values that decide what libtiff reads are held: the one values kept elsewhere
    /// (an 8-byte value of a classic file), then, with the count of samples known, the first of
    /// the values a sample that libtiff reads.
    bool Decided()
    {
        const auto decides = [&](uint64_t i) {
            const uint16_t type = m_d.Type(i);
            // Values the file does not hold whole refuse the file (or pass the tag over): they
            // decide nothing that is to be read.
            if (!m_d.Elsewhere(i) || !IsIntegerType(type)
                || !InRange(
                    m_d.ValuesAt(i), SaturatingMultiply(m_d.Count(i), TiffTypeBytes(type)), m_fileBytes))
                return;
            const FileRange first { m_d.ValuesAt(i), TiffTypeBytes(type) };
            m_d.decidingValues.push_back(first);
            if (m_known.Held(first.offset, first.bytes) < first.bytes)
                m_d.deciding.push_back(first);
        };
        static constexpr uint16_t kOneValue[] = { TIFFTAG_IMAGEWIDTH, TIFFTAG_IMAGELENGTH,
            TIFFTAG_BITSPERSAMPLE, TIFFTAG_COMPRESSION, TIFFTAG_PHOTOMETRIC, TIFFTAG_SAMPLESPERPIXEL,
            TIFFTAG_ROWSPERSTRIP, TIFFTAG_PLANARCONFIG, TIFFTAG_TILEWIDTH, TIFFTAG_TILELENGTH,
            TIFFTAG_SAMPLEFORMAT, TIFFTAG_DATATYPE, TIFFTAG_IMAGEDEPTH, TIFFTAG_TILEDEPTH };
        for (const uint16_t tag : kOneValue)
            if (const std::optional<uint64_t> i = m_d.Find(tag); i && m_d.Count(*i) == 1)
                decides(*i);
        if (!m_d.deciding.empty())
            return false;
        uint64_t samples = 1;
        if (const std::optional<uint64_t> i = m_d.Find(TIFFTAG_SAMPLESPERPIXEL)) {
            const TiffScalar s = ReadTiffScalar(m_d, *i, m_known, m_fileBytes);
            if (s.state == TiffScalar::Read && s.value >= 1 && s.value <= 0xFFFF)
                samples = s.value;
        }
        for (const uint16_t tag :
            { TIFFTAG_COMPRESSION, TIFFTAG_BITSPERSAMPLE, TIFFTAG_SAMPLEFORMAT, TIFFTAG_DATATYPE })
            if (const std::optional<uint64_t> i = m_d.Find(tag);
                i && m_d.Count(*i) > 1 && ReadsASample(*i, samples))
                decides(*i);
        return m_d.deciding.empty();
    }

    /// Whether libtiff reads the values a sample of the entry, of `samples` samples, and takes the
    /// first (ValueASample), of more values than one.
    bool ReadsASample(uint64_t i, uint64_t samples) const
    {
        const uint64_t count = m_d.Count(i);
        const uint16_t type = m_d.Type(i);
        if (!IsIntegerType(type) || count < samples)
            return false;
        const uint64_t bytes = SaturatingMultiply(count, TiffTypeBytes(type));
        return SaturatingMultiply(count, std::max<uint64_t>(TiffTypeBytes(type), 2))
            <= uint64_t(kDefaultMemoryLimit)
            && (IsConvertedWhole(type) || bytes <= kMostCheckedBytes)
            && (!m_d.Elsewhere(i) || InRange(m_d.ValuesAt(i), bytes, m_fileBytes));
    }

    /// Whether libtiff's reading of values of 16 bits from the type never fails on a value.
    static bool IsConvertedWhole(uint16_t type) { return type == TIFF_BYTE || type == TIFF_SHORT; }

    void Fault(TiffFault::Kind kind, std::string what)
    {
        if (!m_d.fault)
            m_d.fault = TiffFault { kind, std::move(what) };
    }
    void Damaged(std::string what) { Fault(TiffFault::Kind::Damaged, std::move(what)); }
    /// Damage of the entry, which a directory of our own lists as the file does: libtiff refuses
    /// the file for it there too.
    void Refuses(uint64_t i, std::string what)
    {
        m_d.reads[i] = m_d.Count(i);
        Damaged(std::move(what));
    }
    /// Values of the entry beyond any picture's need, which libtiff would read: damage named
    /// only where libtiff refuses the file for nothing else.
    void Beyond(uint64_t i, std::string what)
    {
        m_d.reads[i] = m_d.Count(i);
        if (!m_beyond)
            m_beyond = std::move(what);
    }

    std::string Its(uint64_t i) const { return "its " + TagName(m_d.Tag(i)); }

    /// Why ReadTiffScalar refuses the entry.
    std::string Unread(uint64_t i) const
    {
        if (m_d.Count(i) != 1)
            return Its(i) + " holds " + std::to_string(m_d.Count(i)) + " values, where it holds one";
        if (!IsIntegerType(m_d.Type(i)))
            return Its(i) + " is not a whole number";
        if (m_d.Elsewhere(i))
            return Its(i) + " lies past the file's end";
        return Its(i) + " is negative";
    }
    std::string NoPicturesValue(uint64_t i, uint64_t value) const
    {
        return Its(i) + " is " + std::to_string(value) + ", which no picture's is";
    }

    /// The entry's one value where libtiff refuses the file for any other; the damage recorded
    /// where there is none, or it is beyond `most`.
    std::optional<uint64_t> OneValue(uint64_t i, uint64_t most)
    {
        const TiffScalar s = ReadTiffScalar(m_d, i, m_known, m_fileBytes);
        if (s.state != TiffScalar::Read) {
            Refuses(i, Unread(i));
            return std::nullopt;
        }
        if (s.value > most) {
            Refuses(i, NoPicturesValue(i, s.value));
            return std::nullopt;
        }
        m_d.reads[i] = 1;
        return s.value;
    }

    /// How many of the entry's values libtiff reads where it takes its first `used`: those, or as
    /// many more as keep them where the file keeps them (libtiff reads a value field's own bytes
    /// where they fit it).
    uint64_t Trimmed(uint64_t i, uint64_t used) const
    {
        if (!m_d.Elsewhere(i))
            return m_d.Count(i);
        const uint64_t fitting = m_layout.offsetBytes / TiffTypeBytes(m_d.Type(i));
        return std::min(m_d.Count(i), std::max(used, fitting + 1));
    }

    /// The first of the entry's values where libtiff takes one, or one a sample of which all are
    /// alike (BitsPerSample, SampleFormat, DataType, Compression): it refuses another count, and
    /// it reads such values whole, also where there are more than samples, taking the memory of
    /// them all. Of more values of a type it converts without fault (BYTE or SHORT), the
    /// directory of our own lists the samples' own; of another, a few kilobytes are read whole
    /// (libtiff checks each), more are damage. The damage is recorded where there is one.
    std::optional<uint64_t> ValueASample(uint64_t i)
    {
        const uint64_t count = m_d.Count(i);
        if (count == 1)
            return OneValue(i, 0xFFFF);
        const uint16_t type = m_d.Type(i);
        if (!IsIntegerType(type)) {
            Refuses(i, Its(i) + " is not a whole number");
            return std::nullopt;
        }
        const std::string perSamples
            = " values for " + std::to_string(m_samples) + (m_samples == 1 ? " sample" : " samples");
        if (count < m_samples) {
            Refuses(i, Its(i) + " holds " + std::to_string(count) + perSamples);
            return std::nullopt;
        }
        const uint64_t typeBytes = TiffTypeBytes(type);
        const uint64_t bytes = SaturatingMultiply(count, typeBytes);
        if (m_d.Elsewhere(i) && !InRange(m_d.ValuesAt(i), bytes, m_fileBytes)) {
            Refuses(i, Its(i) + " values lie past the file's end");
            return std::nullopt;
        }
        // libtiff takes memory for them all, and converts them to 16 bits; more than a few
        // kilobytes of a type it checks each value of are no picture's.
        if (!ReadsASample(i, m_samples)) {
            const std::string what = Its(i) + " holds " + std::to_string(count) + perSamples;
            if (SaturatingMultiply(count, std::max<uint64_t>(typeBytes, 2)) > uint64_t(kDefaultMemoryLimit))
                Refuses(i, what);
            else
                Beyond(i, what);
            return std::nullopt;
        }
        m_d.reads[i] = IsConvertedWhole(type) ? Trimmed(i, m_samples) : count;
        std::array<uint8_t, 8> first {};
        if (m_d.Elsewhere(i))
            m_known.Held(m_d.ValuesAt(i), typeBytes, first.data());
        else
            std::memcpy(first.data(), m_d.Entry(i) + 4 + m_layout.offsetBytes, size_t(typeBytes));
        const uint64_t value = TiffNumber(first.data(), typeBytes, m_d.little);
        if (IsSignedType(type) && (value >> (8 * typeBytes - 1)) != 0) {
            Refuses(i, Its(i) + " is negative");
            return std::nullopt;
        }
        if (value > 0xFFFF) {
            Refuses(i, NoPicturesValue(i, value));
            return std::nullopt;
        }
        return value;
    }

    /// libtiff reads SamplesPerPixel first: the count of samples of the tags it reads one value
    /// a sample of.
    void Samples()
    {
        const std::optional<uint64_t> i = m_d.Find(TIFFTAG_SAMPLESPERPIXEL);
        if (!i)
            return;
        if (const std::optional<uint64_t> samples = OneValue(*i, 0xFFFF)) {
            if (*samples == 0)
                Refuses(*i, NoPicturesValue(*i, 0));
            else
                m_samples = *samples;
        }
    }

    /// Then Compression, which it takes as one value or one a sample: the codec, whose tags it
    /// knows from there on.
    void Compression()
    {
        const std::optional<uint64_t> i = m_d.Find(TIFFTAG_COMPRESSION);
        if (!i)
            return;
        if (const std::optional<uint64_t> compression = ValueASample(*i))
            m_compression = *compression;
        m_ojpeg = m_compression == COMPRESSION_OJPEG;
    }

    /// The photometric interpretation libtiff reads (one value, else the tag is passed over),
    /// as it takes it for an old-style JPEG picture.
    void Photometric()
    {
        if (const std::optional<uint64_t> i = m_d.Find(TIFFTAG_PHOTOMETRIC)) {
            const TiffScalar s = ReadTiffScalar(m_d, *i, m_known, m_fileBytes);
            if (s.state == TiffScalar::Read && s.value <= 0xFFFF)
                m_photometric = s.value;
        }
        if (m_ojpeg && (!m_photometric || *m_photometric == PHOTOMETRIC_RGB))
            m_photometric = PHOTOMETRIC_YCBCR;
    }

    /// Whether libtiff knows a codec's tag for the file's codec (_TIFFCheckFieldIsValidForCodec):
    /// it passes over another codec's tags, and all of a codec it has not.
    bool IsTheCodecs(uint16_t tag) const
    {
        const bool configured = TIFFIsCODECConfigured(uint16_t(m_compression)) != 0;
        switch (tag) {
        case TIFFTAG_PREDICTOR:
            return configured
                && (m_compression == COMPRESSION_LZW || m_compression == COMPRESSION_DEFLATE
                    || m_compression == COMPRESSION_ADOBE_DEFLATE || m_compression == COMPRESSION_PIXARLOG
                    || m_compression == COMPRESSION_LZMA || m_compression == COMPRESSION_ZSTD);
        case TIFFTAG_JPEGTABLES:
            return configured && m_compression == COMPRESSION_JPEG;
        case TIFFTAG_JPEGIFOFFSET:
        case TIFFTAG_JPEGIFBYTECOUNT:
        case TIFFTAG_JPEGQTABLES:
        case TIFFTAG_JPEGDCTABLES:
        case TIFFTAG_JPEGACTABLES:
        case TIFFTAG_JPEGPROC:
        case TIFFTAG_JPEGRESTARTINTERVAL:
            return configured && m_compression == COMPRESSION_OJPEG;
        case TIFFTAG_T4OPTIONS:
            return configured && m_compression == COMPRESSION_CCITTFAX3;
        case TIFFTAG_T6OPTIONS:
            return configured && m_compression == COMPRESSION_CCITTFAX4;
        case TIFFTAG_LERC_PARAMETERS:
            return configured && m_compression == COMPRESSION_LERC;
        default:
            return true;
        }
    }

    /// Whether the entry is the one libtiff reads of a tag the program reads.
    bool Counts(uint64_t i) const { return IsReadTiffTag(m_d.Tag(i)) && m_d.Find(m_d.Tag(i)) == i; }

    /// The sides, the tiles' sides and depths, PlanarConfiguration, RowsPerStrip and
    /// ExtraSamples, which refuse the file for any value libtiff does not take, in the entries'
    /// order: libtiff refuses the file at the first.
    void FirstPass()
    {
        for (uint64_t i = 0; i < m_d.count; ++i) {
            if (!Counts(i))
                continue;
            const uint16_t tag = m_d.Tag(i);
            switch (tag) {
            case TIFFTAG_IMAGEWIDTH:
            case TIFFTAG_IMAGELENGTH:
            case TIFFTAG_IMAGEDEPTH:
            case TIFFTAG_TILEWIDTH:
            case TIFFTAG_TILELENGTH: {
                const std::optional<uint64_t> value = OneValue(i, UINT32_MAX);
                if (tag == TIFFTAG_IMAGEWIDTH)
                    m_width = value;
                else if (tag == TIFFTAG_IMAGELENGTH)
                    m_length = value;
                else if (tag == TIFFTAG_IMAGEDEPTH)
                    m_depth = value.value_or(1);
                else if (value) {
                    (tag == TIFFTAG_TILEWIDTH ? m_tileWidth : m_tileLength) = *value;
                    m_tiled = true;
                }
                break;
            }
            case TIFFTAG_TILEDEPTH:
            case TIFFTAG_ROWSPERSTRIP:
                if (const std::optional<uint64_t> value = OneValue(i, UINT32_MAX)) {
                    if (*value == 0) {
                        Refuses(i, NoPicturesValue(i, 0));
                    } else if (tag == TIFFTAG_TILEDEPTH) {
                        m_tileDepth = *value;
                    } else {
                        m_rowsPerStrip = *value;
                        // Until a tile's side is read, libtiff takes the strips for tiles of the
                        // picture's width and their rows.
                        if (!m_tiled) {
                            m_tileLength = *value;
                            m_tileWidth = m_width.value_or(0);
                        }
                    }
                }
                break;
            case TIFFTAG_PLANARCONFIG:
                if (const std::optional<uint64_t> value = OneValue(i, UINT32_MAX)) {
                    if (*value != PLANARCONFIG_CONTIG && *value != PLANARCONFIG_SEPARATE)
                        Refuses(i, NoPicturesValue(i, *value));
                    else
                        m_planar = *value;
                }
                break;
            case TIFFTAG_EXTRASAMPLES: {
                // libtiff reads them whole, then refuses more than the samples.
                const uint64_t count = m_d.Count(i);
                if (!IsIntegerType(m_d.Type(i)))
                    Refuses(i, Its(i) + " is not a whole number");
                else if (count > m_samples)
                    Refuses(i,
                        Its(i) + " names " + std::to_string(count) + " extra samples of "
                            + std::to_string(m_samples) + " in all");
                else if (m_d.Elsewhere(i)
                    && !InRange(m_d.ValuesAt(i), count * TiffTypeBytes(m_d.Type(i)), m_fileBytes))
                    Refuses(i, Its(i) + " values lie past the file's end");
                else
                    m_d.reads[i] = count;
                break;
            }
            default:
                break;
            }
        }
    }

    /// The tags libtiff reads one value of and passes over with another count or type.
    void OneOrNone(uint64_t i)
    {
        if (m_d.Count(i) == 1 && IsIntegerType(m_d.Type(i)))
            m_d.reads[i] = 1;
    }

    /// The tags libtiff reads `count` values of and passes over with another count.
    void FixedOrNone(uint64_t i, uint64_t count, bool typeRead)
    {
        if (m_d.Count(i) == count && typeRead)
            m_d.reads[i] = count;
    }

    void SecondPass()
    {
        bool bitsRead = false; // libtiff reads ColorMap only after BitsPerSample
        for (uint64_t i = 0; i < m_d.count; ++i) {
            if (!Counts(i))
                continue;
            const uint16_t tag = m_d.Tag(i);
            const uint16_t type = m_d.Type(i);
            const uint64_t count = m_d.Count(i);
            if (!IsTheCodecs(tag))
                continue;
            switch (tag) {
            case TIFFTAG_BITSPERSAMPLE:
                if (const std::optional<uint64_t> bits = ValueASample(i)) {
                    m_bits = *bits;
                    bitsRead = true;
                }
                break;
            case TIFFTAG_SAMPLEFORMAT:
                if (const std::optional<uint64_t> format = ValueASample(i)) {
                    if (*format < SAMPLEFORMAT_UINT || *format > SAMPLEFORMAT_COMPLEXIEEEFP)
                        Refuses(i, NoPicturesValue(i, *format));
                    else
                        m_format = *format;
                }
                break;
            case TIFFTAG_DATATYPE:
                if (const std::optional<uint64_t> old = ValueASample(i)) {
                    static constexpr uint64_t kFormats[]
                        = { SAMPLEFORMAT_VOID, SAMPLEFORMAT_INT, SAMPLEFORMAT_UINT, SAMPLEFORMAT_IEEEFP };
                    if (*old >= std::size(kFormats))
                        Refuses(i, NoPicturesValue(i, *old));
                    else
                        m_format = kFormats[*old];
                }
                break;
            case TIFFTAG_COLORMAP: {
                // Three tables of 2^bits values, once the bits a sample are known; the RGBA reader
                // takes them only for a palette's picture.
                const uint64_t bits = m_bits.value_or(1);
                const bool read = bitsRead && bits <= 24 && count == uint64_t(3) << bits
                    && IsIntegerType(type)
                    && SaturatingMultiply(count, std::max<uint64_t>(TiffTypeBytes(type), 2))
                        <= uint64_t(kDefaultMemoryLimit);
                if (read && m_photometric == PHOTOMETRIC_PALETTE)
                    m_d.reads[i] = count;
                break;
            }
            case TIFFTAG_STRIPOFFSETS:
            case TIFFTAG_TILEOFFSETS:
                m_offsets = true;
                m_d.reads[i] = count;
                break;
            case TIFFTAG_STRIPBYTECOUNTS:
            case TIFFTAG_TILEBYTECOUNTS:
                m_byteCounts = true;
                m_d.reads[i] = count;
                break;
            case TIFFTAG_WHITEPOINT:
                FixedOrNone(i, 2, IsNumberType(type));
                break;
            case TIFFTAG_PRIMARYCHROMATICITIES:
            case TIFFTAG_REFERENCEBLACKWHITE:
                FixedOrNone(i, 6, IsNumberType(type));
                break;
            case TIFFTAG_YCBCRCOEFFICIENTS:
                FixedOrNone(i, 3, IsNumberType(type));
                break;
            case TIFFTAG_YCBCRSUBSAMPLING:
                FixedOrNone(i, 2, IsIntegerType(type));
                break;
            case TIFFTAG_JPEGTABLES: {
                // Read whole, as the JPEG library reads them.
                const uint64_t bytes = SaturatingMultiply(count, TiffTypeBytes(type));
                if (bytes > kMostJpegTablesBytes && IsByteType(type))
                    Beyond(i,
                        Its(i) + " take " + BytesText(bytes) + ", where a picture's take at most "
                            + BytesText(kMostJpegTablesBytes));
                else if (IsByteType(type))
                    m_d.reads[i] = count;
                break;
            }
            case TIFFTAG_JPEGQTABLES:
            case TIFFTAG_JPEGDCTABLES:
            case TIFFTAG_JPEGACTABLES:
                // An offset a table, of three tables at most: libtiff passes over more.
                if (count <= 3 && IsIntegerType(type))
                    m_d.reads[i] = count;
                break;
            case TIFFTAG_LERC_PARAMETERS:
                // The codec takes the first two; libtiff passes over fewer, and reads and checks
                // them all.
                if (count < 2 || !IsIntegerType(type))
                    break;
                if (type == TIFF_BYTE || type == TIFF_SHORT || type == TIFF_LONG)
                    m_d.reads[i] = Trimmed(i, 2);
                else if (SaturatingMultiply(count, TiffTypeBytes(type)) <= kMostCheckedBytes)
                    m_d.reads[i] = count;
                else
                    Beyond(i, Its(i) + " holds " + std::to_string(count) + " values, where it holds two");
                break;
            case TIFFTAG_IMAGEWIDTH:
            case TIFFTAG_IMAGELENGTH:
            case TIFFTAG_IMAGEDEPTH:
            case TIFFTAG_TILEWIDTH:
            case TIFFTAG_TILELENGTH:
            case TIFFTAG_TILEDEPTH:
            case TIFFTAG_ROWSPERSTRIP:
            case TIFFTAG_PLANARCONFIG:
            case TIFFTAG_EXTRASAMPLES:
            case TIFFTAG_SAMPLESPERPIXEL:
            case TIFFTAG_COMPRESSION:
                break; // read already
            default:
                OneOrNone(i);
                break;
            }
        }
    }

    /// What libtiff requires of the entries together: pieces to divide the picture into, where
    /// they lie and, of more than one (one a plane), how many bytes each takes.
    void Required()
    {
        if (!m_width || !m_length)
            return; // no size: the picture is no picture libtiff reads
        // libtiff takes an old-style JPEG picture without a count of samples to have three
        // (YCbCr), or one (grey), before it counts its pieces.
        uint64_t samples = m_samples;
        if (m_ojpeg && !m_d.Find(TIFFTAG_SAMPLESPERPIXEL)) {
            if (m_photometric == PHOTOMETRIC_YCBCR)
                samples = 3;
            else if (m_photometric == PHOTOMETRIC_MINISWHITE || m_photometric == PHOTOMETRIC_MINISBLACK)
                samples = 1;
        }
        const bool tiled = m_tiled;
        uint64_t pieces = 0;
        if (tiled) {
            // A side of all ones stands for the picture's.
            const uint64_t across = m_tileWidth == UINT32_MAX ? *m_width : m_tileWidth;
            const uint64_t down = m_tileLength == UINT32_MAX ? *m_length : m_tileLength;
            const uint64_t deep = m_tileDepth == UINT32_MAX ? m_depth : m_tileDepth;
            if (across != 0 && down != 0)
                pieces = Multiply32(Multiply32(HowMany32(*m_width, across), HowMany32(*m_length, down)),
                    HowMany32(m_depth, deep));
        } else {
            pieces = m_rowsPerStrip == UINT32_MAX ? 1 : HowMany32(*m_length, m_rowsPerStrip);
        }
        const bool separate = m_planar == PLANARCONFIG_SEPARATE;
        if (separate)
            pieces = Multiply32(pieces, samples);
        const std::string kind = tiled ? "tiles" : "strips";
        if (pieces == 0) {
            Damaged("its directory divides the picture into no " + kind);
            return;
        }
        // An old-style JPEG picture of one strip may keep its data where its JPEG stream says.
        if (!m_offsets && !(m_ojpeg && !tiled && pieces == 1))
            Damaged("its directory does not say where its " + kind + " lie");
        else if (!m_byteCounts && !m_ojpeg && (separate ? pieces != samples : pieces > 1))
            Damaged("its directory does not say how many bytes its " + kind + " take");
    }

    TiffDirectory& m_d;
    const KnownBytes& m_known;
    uint64_t m_fileBytes;
    const TiffLayout& m_layout;

    uint64_t m_samples = 1;
    uint64_t m_compression = COMPRESSION_NONE;
    bool m_ojpeg = false;
    std::optional<uint64_t> m_photometric;
    std::optional<uint64_t> m_bits;
    std::optional<uint64_t> m_format;
    std::optional<uint64_t> m_width;
    std::optional<uint64_t> m_length;
    uint64_t m_depth = 1;
    bool m_tiled = false;
    uint64_t m_tileWidth = 0;
    uint64_t m_tileLength = 0;
    uint64_t m_tileDepth = 1;
    uint64_t m_rowsPerStrip = UINT32_MAX;
    uint64_t m_planar = PLANARCONFIG_CONTIG;
    bool m_offsets = false;
    bool m_byteCounts = false;
    std::optional<std::string> m_beyond;
};

} // namespace

TiffScalar ReadTiffScalar(const TiffDirectory& d, uint64_t i, const KnownBytes& known, uint64_t fileBytes)
{
    const TiffLayout& layout = d.Layout();
    const uint16_t type = d.Type(i);
    const uint64_t typeBytes = TiffTypeBytes(type);
    if (d.Count(i) != 1 || !IsIntegerType(type))
        return { TiffScalar::Refused };
    std::array<uint8_t, 8> value {};
    if (typeBytes <= layout.offsetBytes) {
        std::memcpy(value.data(), d.Entry(i) + 4 + layout.offsetBytes, size_t(typeBytes));
    } else {
        // Until the pieces hold it; never, where the file does not hold it whole.
        if (!InRange(d.ValuesAt(i), typeBytes, fileBytes))
            return { TiffScalar::Refused };
        if (known.Held(d.ValuesAt(i), typeBytes, value.data()) < typeBytes)
            return { TiffScalar::Pending };
    }
    const uint64_t raw = TiffNumber(value.data(), typeBytes, d.little);
    // libtiff refuses a negative value. (It refuses one beyond what the tag's own type holds
    // too, which each caller weighs.)
    if (IsSignedType(type) && (raw >> (8 * typeBytes - 1)) != 0)
        return { TiffScalar::Refused };
    return { TiffScalar::Read, raw };
}

std::optional<TiffFault> TiffDirectoryFault(const TiffDirectory& directory)
{
    return directory.fault;
}

std::optional<TiffDirectory> ReadTiffDirectory(const KnownBytes& known, uint64_t fileBytes)
{
    std::array<uint8_t, 16> header {};
    if (known.Held(0, 8, header.data()) < 8 || !(header[0] == 'I' || header[0] == 'M')
        || header[1] != header[0])
        return std::nullopt;
    TiffDirectory d;
    d.little = header[0] == 'I';
    const uint64_t version = TiffNumber(&header[2], 2, d.little);
    if (version != 42 && version != 43)
        return std::nullopt;
    d.big = version == 43;
    const TiffLayout& layout = d.Layout();
    if (d.big
        && (known.Held(8, 8, header.data() + 8) < 8 || TiffNumber(&header[4], 2, d.little) != 8
            || TiffNumber(&header[6], 2, d.little) != 0))
        return std::nullopt;
    d.at = TiffNumber(&header[d.big ? 8 : 4], layout.offsetBytes, d.little);
    std::array<uint8_t, 8> count {};
    if (d.at >= fileBytes || known.Held(d.at, layout.countBytes, count.data()) < layout.countBytes)
        return std::nullopt;
    d.count = TiffNumber(count.data(), layout.countBytes, d.little);
    if (d.count == 0 || d.count > kMaxTiffEntries)
        return std::nullopt;
    d.entries.resize(size_t(d.count * layout.entryBytes));
    if (known.Held(d.at + layout.countBytes, d.entries.size(), d.entries.data()) < d.entries.size())
        return std::nullopt;
    Reading(d, known, fileBytes).Plan();
    return d;
}

} // namespace platform::raster::detail
