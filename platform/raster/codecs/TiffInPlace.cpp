// The reader of our own of a TIFF picture's data in the codecs it knows (none, PackBits, LZW,
// Deflate): each strip or tile is decoded from the file's memory as its rows are asked for, a
// band of rows or a piece of a row's columns at a time, asking the cancel flag between them and
// within the codecs' loops. It gives what libtiff's strip and tile reader gives of the same data:
// a piece decodes whole (the rows of a last tile beyond the picture too), PackBits runs go on
// past a row's end, the bits of each byte are reversed first where the file says FillOrder 2,
// 16-bit samples come in the machine's order, and the horizontal predictor's differences are
// added up a row at a time.

#include "platform/raster/codecs/TiffRead.h"

#include <algorithm>
#include <cstring>

namespace platform::raster::detail {
namespace {

/// Subsampled YCbCr in one plane: its samples lie in blocks of rows and columns.
bool Subsampled(TIFF* tif)
{
    uint16_t photometric = 0, planar = PLANARCONFIG_CONTIG, across = 1, down = 1;
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) || photometric != PHOTOMETRIC_YCBCR)
        return false;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_YCBCRSUBSAMPLING, &across, &down);
    return planar == PLANARCONFIG_CONTIG && (across != 1 || down != 1);
}

/// How the horizontal predictor's differences are added up along a row that may be read in
/// pieces: the last pixel of the piece before carries on into the next.
class Differences {
public:
    Differences(uint32_t samples, bool wide)
        : m_samples(samples)
        , m_wide(wide)
        , m_last(samples)
    { }

    /// Adds up `columns` pixels at `at`, the row's first when `first`.
    void Add(unsigned char* at, uint32_t columns, bool first)
    {
        if (m_wide)
            AddSamples(reinterpret_cast<uint16_t*>(at), columns, first);
        else
            AddSamples(at, columns, first);
    }

private:
    template <typename Sample> void AddSamples(Sample* at, uint32_t columns, bool first)
    {
        const size_t stride = m_samples;
        const size_t count = size_t(columns) * stride;
        if (!first)
            for (size_t s = 0; s < stride; ++s)
                at[s] = Sample(at[s] + m_last[s]);
        for (size_t i = stride; i < count; ++i)
            at[i] = Sample(at[i] + at[i - stride]);
        for (size_t s = 0; s < stride; ++s)
            m_last[s] = at[count - stride + s];
    }

    uint32_t m_samples;
    bool m_wide;
    std::vector<uint16_t> m_last;
};

/// A plane's piece under way.
struct PlaneReader {
    std::unique_ptr<StripBytes> bytes;
    std::unique_ptr<Differences> differences;
};

} // namespace

uint64_t WeighedByteCount(uint64_t count, tmsize_t pieceBytes)
{
    if (count > (uint64_t(1) << 20) && pieceBytes > 0 && (count - 4096) / 10 > uint64_t(pieceBytes))
        return uint64_t(pieceBytes) * 10 + 4096;
    return count;
}

std::optional<StripCodec> InPlaceCodec(TIFF* tif)
{
    uint16_t compression = COMPRESSION_NONE, bits = 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    StripCodec codec = StripCodec::None;
    switch (compression) {
    case COMPRESSION_NONE:
        return StripCodec::None;
    case COMPRESSION_PACKBITS:
        return StripCodec::PackBits;
    case COMPRESSION_LZW:
        codec = StripCodec::Lzw;
        break;
    case COMPRESSION_DEFLATE:
    case COMPRESSION_ADOBE_DEFLATE:
        codec = StripCodec::Deflate;
        break;
    default:
        return std::nullopt;
    }
    // The predictor is these codecs' own tag. libtiff refuses other predictors and other
    // sizes of sample; it differences subsampled blocks as if they were rows.
    uint16_t predictor = PREDICTOR_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PREDICTOR, &predictor);
    if (predictor == PREDICTOR_NONE
        || (predictor == PREDICTOR_HORIZONTAL && (bits == 8 || bits == 16) && !Subsampled(tif)))
        return codec;
    return std::nullopt;
}

bool ReadInPlace(const Decode& d, StripCodec codec)
{
    TIFF* tif = d.tif;
    const auto width = uint32_t(d.size.width);
    const auto height = uint32_t(d.size.height);
    // The data's rows and columns, which a column of tiles read as strips has beyond the picture.
    const uint32_t dataWidth = d.image->width;
    const uint32_t dataHeight = d.image->height;
    const bool tiled = TIFFIsTiled(tif) != 0;
    uint32_t pieceWidth = dataWidth, pieceRows = 0;
    if (tiled) {
        if (!TIFFGetField(tif, TIFFTAG_TILEWIDTH, &pieceWidth)
            || !TIFFGetField(tif, TIFFTAG_TILELENGTH, &pieceRows) || pieceWidth == 0 || pieceRows == 0)
            return false;
    } else {
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &pieceRows);
        pieceRows = std::clamp<uint32_t>(pieceRows, 1, dataHeight);
    }
    const uint32_t blockRows = d.blockRows;
    // A row of blocks of a piece, and what libtiff weighs a piece's byte count against.
    const tmsize_t rowBytes = tiled ? TIFFVTileSize(tif, blockRows) : TIFFVStripSize(tif, blockRows);
    const tmsize_t pieceBytes = tiled ? TIFFTileSize(tif) : TIFFStripSize(tif);
    if (rowBytes <= 0 || pieceBytes <= 0)
        return false;
    // Rows no wider than a band are read a band at a time; a wider one a band of its columns.
    const bool wideRows = pieceWidth > kBandPixels;
    const uint32_t bandRows
        = wideRows ? blockRows : std::max<uint32_t>(1, kBandPixels / pieceWidth / blockRows) * blockRows;
    const auto bufferBytes
        = tmsize_t(wideRows ? d.ColumnBytes(kBandPixels) : size_t(bandRows / blockRows) * size_t(rowBytes));
    PlaneBuffers buffers;
    if (!d.Buffers(buffers, bufferBytes))
        return false;

    uint16_t fillOrder = FILLORDER_MSB2LSB, predictor = PREDICTOR_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &fillOrder);
    if (codec == StripCodec::Lzw || codec == StripCodec::Deflate)
        TIFFGetFieldDefaulted(tif, TIFFTAG_PREDICTOR, &predictor);
    const bool wide = d.image->bitspersample == 16;
    const bool swapped = wide && TIFFIsByteSwapped(tif);
    const uint32_t planeSamples = d.image->isContig ? d.image->samplesperpixel : 1;
    StripOptions options { fillOrder == FILLORDER_LSB2MSB, false, d.cancel };
    bool first = true;

    std::vector<PlaneReader> planes(d.samples.size());
    // Reads `bytes` of every plane's piece into the buffers, as libtiff hands them over: in the
    // machine's order, the differences of a piece of `columns` pixels of a row added up.
    const auto read = [&](size_t bytes, uint32_t rows, uint32_t columns, bool rowStart) {
        for (PlaneReader& plane : planes) {
            unsigned char* at = buffers[size_t(&plane - planes.data())].data();
            if (!plane.bytes->Read(at, bytes))
                return false;
            if (swapped)
                TIFFSwabArrayOfShort(reinterpret_cast<uint16_t*>(at), tmsize_t(bytes / 2));
            if (plane.differences)
                for (uint32_t row = 0; row < rows; ++row)
                    plane.differences->Add(at + size_t(row) * size_t(rowBytes), columns, rowStart);
        }
        return true;
    };

    for (uint32_t y = 0; y < dataHeight; y += pieceRows) {
        const uint32_t rows = tiled ? pieceRows : std::min(pieceRows, dataHeight - y);
        for (uint32_t x = 0; x < dataWidth; x += pieceWidth) {
            for (size_t p = 0; p < planes.size(); ++p) {
                const uint32_t piece = tiled ? TIFFComputeTile(tif, x, y, 0, d.samples[p])
                                             : TIFFComputeStrip(tif, y, d.samples[p]);
                const Bytes source = d.file->source;
                const uint64_t offset = TIFFGetStrileOffset(tif, piece);
                const uint64_t count = WeighedByteCount(TIFFGetStrileByteCount(tif, piece), pieceBytes);
                if (!InRange(offset, count, source.size()))
                    return false;
                const Bytes data = source.subspan(size_t(offset), size_t(count));
                // libtiff reads LZW of the old kind where the first piece it decodes is of it.
                if (first && codec == StripCodec::Lzw)
                    options.oldLzw = StripBytes::IsOldLzw(data, options.reversed);
                first = false;
                options.pieceBytes = uint64_t(tiled ? pieceBytes : TIFFVStripSize(tif, rows));
                planes[p].bytes = std::make_unique<StripBytes>(data, codec, options);
                if (predictor == PREDICTOR_HORIZONTAL)
                    planes[p].differences = std::make_unique<Differences>(planeSamples, wide);
            }
            // The part of the piece the picture shows.
            const uint32_t shownColumns = x < width ? std::min(pieceWidth, width - x) : 0;
            for (uint32_t r = 0; r < rows; r += bandRows) {
                const uint32_t bandHere = std::min(bandRows, rows - r);
                const uint32_t shownRows = y + r < height ? std::min(bandHere, height - (y + r)) : 0;
                if (!wideRows) {
                    if (Cancelled(d.cancel))
                        return false;
                    const uint32_t blocks = (bandHere + blockRows - 1) / blockRows;
                    if (!read(size_t(blocks) * size_t(rowBytes), blocks, pieceWidth, true))
                        return false;
                    if (shownRows > 0 && shownColumns > 0)
                        d.canvas->Put(x, y + r, shownColumns, shownRows, { blockRows, size_t(rowBytes) },
                            d.BandPlanes(buffers, 0));
                    continue;
                }
                for (uint32_t column = 0; column < pieceWidth; column += kBandPixels) {
                    if (Cancelled(d.cancel))
                        return false;
                    const uint32_t end = std::min(column + kBandPixels, pieceWidth);
                    const size_t bytes
                        = (end == pieceWidth ? size_t(rowBytes) : d.ColumnBytes(end)) - d.ColumnBytes(column);
                    if (!read(bytes, 1, end - column, column == 0))
                        return false;
                    if (shownRows > 0 && column < shownColumns)
                        d.canvas->Put(x + column, y + r, std::min(end, shownColumns) - column, shownRows,
                            { blockRows, bytes }, d.BandPlanes(buffers, 0));
                }
            }
            for (PlaneReader& plane : planes)
                if (!plane.bytes->Finish())
                    return false;
        }
    }
    return true;
}

} // namespace platform::raster::detail
