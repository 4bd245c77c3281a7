// TIFF through libtiff with client procedures over memory. Errors and warnings go to handlers
// registered per handle (the global handlers are process-wide and would mix threads up).

#include "platform/raster/codecs/CodecDetail.h"
#include "platform/raster/codecs/TiffClient.h"
#include "platform/raster/codecs/TiffRead.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

namespace platform::raster::detail {
namespace {

/// The values of tags the program does not read that libtiff may keep in memory for a decode:
/// beyond them it reads a directory of our own (OwnTiffDirectory). A file that needs none is
/// mapped, and libtiff reads the strips and tiles of the codecs it decodes in place.
constexpr uint64_t kMostLeftOutBytes = uint64_t(1) << 20;

struct RgbaImageEnd {
    void operator()(TIFFRGBAImage* image) const { TIFFRGBAImageEnd(image); }
};

/// The most bytes a pixel of a file's layout counts for in the memory a decode may take at once:
/// 16-bit RGBA's.
constexpr uint64_t kWidestPixelBytes = 8;

/// What a decode, and libtiff under it, may take at once: the memory of the largest picture we
/// accept in the layout of the file's samples, and no less than as 32-bit pixels. A strip or tile
/// larger than that is a damaged file.
tmsize_t LayoutMemoryLimit(TIFF* tif)
{
    uint16_t bits = 1, samples = 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    const uint64_t pixelBytes = (uint64_t(bits) * samples + 7) / 8;
    return tmsize_t(kMaxImagePixels * std::clamp<uint64_t>(pixelBytes, 4, kWidestPixelBytes));
}

/// Whether data of `compression` decodes a scanline at a time (by libtiff, or by the reader of
/// our own), so that a strip of any size reads a band of rows at a time. JBIG decodes only a
/// whole strip; WebP and LERC decode whole the strip or tile their data says, and fail on a tile
/// read as a shorter strip; a codec not known here is read whole.
bool ReadsScanlines(uint16_t compression)
{
    switch (compression) {
    case COMPRESSION_NONE:
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
    case COMPRESSION_LZW:
    case COMPRESSION_OJPEG:
    case COMPRESSION_JPEG:
    case COMPRESSION_NEXT:
    case COMPRESSION_CCITTRLEW:
    case COMPRESSION_PACKBITS:
    case COMPRESSION_THUNDERSCAN:
    case COMPRESSION_PIXARLOG:
    case COMPRESSION_DEFLATE:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_SGILOG:
    case COMPRESSION_SGILOG24:
    case COMPRESSION_LZMA:
    case COMPRESSION_ZSTD:
        return true;
    default:
        return false;
    }
}

/// The width and height a JPEG stream's frame header gives, as far as `data` holds it.
std::optional<std::pair<uint32_t, uint32_t>> JpegFrameSize(Bytes data)
{
    if (data.size() < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return std::nullopt;
    for (size_t at = 2; at + 4 <= data.size();) {
        if (data[at] != 0xFF)
            return std::nullopt;
        const uint8_t marker = data[at + 1];
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        const bool frame
            = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame)
            return at + 9 <= data.size()
                ? std::optional(std::pair<uint32_t, uint32_t>(Be16(data, at + 7), Be16(data, at + 5)))
                : std::nullopt;
        if (marker == 0xD9 || marker == 0xDA)
            return std::nullopt;
        at += 2 + Be16(data, at + 2);
    }
    return std::nullopt;
}

/// The picture's one column of tiles, larger than a band, as strips (see StripView), where the
/// strips read what the tiles would: each tile's data in the file, of no more bytes than its
/// samples take, and for JPEG a stream of the tile's size. Nothing where the tiles are read as
/// they are.
std::shared_ptr<const Appendix> TilesAsStrips(
    TIFF* tif, Bytes data, const TiffDirectory& directory, ImageSize size, TiffRoute::Tiles route)
{
    uint32_t tileWidth = 0, tileLength = 0;
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    if (!TIFFIsTiled(tif) || !TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth)
        || !TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileLength) || tileWidth < uint32_t(size.width)
        || route == TiffRoute::Tiles::AsTiles
        || (route == TiffRoute::Tiles::Chosen && uint64_t(tileWidth) * tileLength <= kBandPixels)
        || compression == COMPRESSION_OJPEG || !ReadsScanlines(compression))
        return nullptr;
    const tmsize_t tileBytes = TIFFTileSize(tif);
    const uint32_t tiles = TIFFNumberOfTiles(tif);
    uint16_t planar = PLANARCONFIG_CONTIG, samples = 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    const uint64_t down = (uint64_t(size.height) + tileLength - 1) / tileLength;
    if (tileBytes <= 0 || tiles != down * (planar == PLANARCONFIG_SEPARATE ? samples : 1)
        || down * tileLength > UINT32_MAX)
        return nullptr;
    // A compressed tile takes a little more than its samples at most (LZW of noise half as
    // much again): a byte count beyond that is a lie libtiff would size a buffer by.
    const uint64_t mostBytes = uint64_t(tileBytes) + uint64_t(tileBytes) / 2 + 65536;
    StripView strips { tileWidth, tileLength, uint32_t(down * tileLength), {}, {} };
    for (uint32_t tile = 0; tile < tiles; ++tile) {
        const uint64_t offset = TIFFGetStrileOffset(tif, tile);
        const uint64_t count = TIFFGetStrileByteCount(tif, tile);
        if (count == 0 || count > mostBytes || !InRange(offset, count, data.size()))
            return nullptr;
        if (compression == COMPRESSION_JPEG
            && JpegFrameSize(data.subspan(size_t(offset), size_t(count)))
                != std::pair<uint32_t, uint32_t>(tileWidth, tileLength))
            return nullptr;
        strips.offsets.push_back(offset);
        strips.counts.push_back(count);
    }
    return OwnTiffDirectory(directory, data.size(), &strips);
}

/// Whether a tile the decode reads has data that leaves the file, as libtiff weighs it: libtiff
/// refuses the tile as the decode reaches it, and the decode would first take a buffer of a tile
/// for nothing. The tiles of the first plane are read whatever the picture's samples.
bool TileLeavesTheFile(TIFF* tif, Bytes data)
{
    const tmsize_t tileBytes = TIFFTileSize(tif);
    uint16_t planar = PLANARCONFIG_CONTIG, samples = 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    const uint32_t tiles
        = TIFFNumberOfTiles(tif) / (planar == PLANARCONFIG_SEPARATE ? std::max<uint32_t>(samples, 1) : 1);
    for (uint32_t tile = 0; tile < tiles; ++tile) {
        const uint64_t count = WeighedByteCount(TIFFGetStrileByteCount(tif, tile), tileBytes);
        if (count == 0 || !InRange(TIFFGetStrileOffset(tif, tile), count, data.size()))
            return true;
    }
    return false;
}

/// The vertical subsampling of YCbCr data that libtiff's reader converts from its blocks of
/// rows (JPEG data it reads as RGB is not), else 1.
uint32_t SubsampledRows(TIFF* tif, const TIFFRGBAImage& image)
{
    if (image.photometric != PHOTOMETRIC_YCBCR)
        return 1;
    uint16_t horizontal = 1, vertical = 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_YCBCRSUBSAMPLING, &horizontal, &vertical);
    return horizontal == 1 && vertical == 1 ? 1 : std::max<uint32_t>(vertical, 1);
}

/// A picture in strips, read a scanline at a time (libtiff decodes a strip of most codecs so)
/// and converted a band of rows at a time, asking between bands: a strip may hold the whole
/// picture. Planar data is read through a handle a plane, each reading its own strips in order.
/// A row of the data may be wider than the picture (a column of tiles read as strips).
bool ReadScanlines(const Decode& d)
{
    std::vector<std::unique_ptr<ClientFile>> files;
    std::vector<TiffPtr> others;
    std::vector<TIFF*> handles { d.tif };
    for (size_t plane = 1; plane < d.samples.size(); ++plane) {
        files.push_back(std::make_unique<ClientFile>(
            ClientFile { d.file->source, nullptr, d.file->appendix, d.file->cancel }));
        others.push_back(OpenTiff(*files.back(), d.mode, d.memoryLimit));
        if (!others.back())
            return false;
        handles.push_back(others.back().get());
    }
    const auto width = uint32_t(d.size.width);
    const auto height = uint32_t(d.size.height);
    const uint32_t rowWidth = d.image->width;
    const tmsize_t scanline = TIFFScanlineSize(d.tif);
    const uint32_t bandRows = std::clamp<uint32_t>(kBandPixels / rowWidth, 1, height);
    if (scanline <= 0 || scanline > d.memoryLimit / tmsize_t(bandRows))
        return false;
    PlaneBuffers buffers;
    if (!d.Buffers(buffers, scanline * tmsize_t(bandRows)))
        return false;
    // Whether a read of the file's data found the cancel flag raised (see ClientFile::stopped).
    const auto stopped = [&] {
        return d.file->stopped
            || std::any_of(files.begin(), files.end(), [](const auto& file) { return file->stopped; });
    };
    for (uint32_t y = 0; y < height; y += bandRows) {
        if (Cancelled(d.cancel))
            return false;
        const uint32_t rows = std::min(bandRows, height - y);
        for (uint32_t row = 0; row < rows; ++row)
            for (size_t plane = 0; plane < handles.size(); ++plane) {
                unsigned char* to = buffers[plane].data() + size_t(row) * size_t(scanline);
                std::memset(to, 0, size_t(scanline));
                if (TIFFReadScanline(handles[plane], to, y + row, d.samples[plane]) < 0 || stopped())
                    return false;
            }
        if (!d.PutBlock(buffers, 0, y, width, rows, { 1, size_t(scanline) }))
            return false;
    }
    // Rows of the data beyond the picture's (the rest of a last tile read as a strip) decode as
    // the tiles' reader decodes them, though none shows: damage there refuses the file as it would.
    for (uint32_t y = height; y < d.image->height; y += bandRows) {
        if (Cancelled(d.cancel))
            return false;
        for (uint32_t row = y; row < std::min(y + bandRows, d.image->height); ++row)
            for (size_t plane = 0; plane < handles.size(); ++plane)
                if (TIFFReadScanline(handles[plane], buffers[plane].data(), row, d.samples[plane]) < 0
                    || stopped())
                    return false;
    }
    return true;
}

/// Whether a JBIG strip's own header declares a picture no larger than the strip's, of one
/// plane: the JBIG library takes memory for the picture its header declares before it decodes
/// a byte, whatever the file's tags say.
bool JbigStripFits(const Decode& d, uint32_t strip, uint32_t rows)
{
    constexpr size_t kHeaderBytes = 20;
    const uint64_t offset = TIFFGetStrileOffset(d.tif, strip);
    const Bytes source = d.file->source;
    if (!InRange(offset, kHeaderBytes, source.size()) || TIFFGetStrileByteCount(d.tif, strip) < kHeaderBytes)
        return false;
    // libtiff hands the data over with each byte's bits reversed unless the file says its
    // bytes are filled from the lowest bit.
    uint16_t fillOrder = FILLORDER_MSB2LSB;
    TIFFGetFieldDefaulted(d.tif, TIFFTAG_FILLORDER, &fillOrder);
    std::array<uint8_t, kHeaderBytes> header {};
    std::copy_n(source.begin() + std::ptrdiff_t(offset), kHeaderBytes, header.begin());
    if (fillOrder != FILLORDER_LSB2MSB)
        TIFFReverseBits(header.data(), tmsize_t(header.size()));
    const uint32_t planes = header[2];
    const uint32_t width = Be32(header, 4);
    const uint32_t height = Be32(header, 8);
    return planes == 1 && width == d.image->width && height >= 1 && height <= rows;
}

/// A picture in strips that decode whole: subsampled YCbCr, whose blocks of rows scanlines do
/// not hold, and data of a codec that does not decode scanlines (see ReadsScanlines). A strip
/// decodes whole, asking between strips, and converts a band of blocks at a time.
bool ReadStrips(const Decode& d, uint32_t blockRows)
{
    const auto width = uint32_t(d.size.width);
    const auto height = uint32_t(d.size.height);
    uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(d.tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    rowsPerStrip = std::clamp<uint32_t>(rowsPerStrip, 1, height);
    const tmsize_t blockBytes = TIFFVStripSize(d.tif, blockRows);
    PlaneBuffers buffers;
    if (blockBytes <= 0 || !d.Buffers(buffers, TIFFStripSize(d.tif)))
        return false;
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(d.tif, TIFFTAG_COMPRESSION, &compression);
    const bool jbig = compression == COMPRESSION_JBIG;
    for (uint32_t y = 0; y < height; y += rowsPerStrip) {
        if (Cancelled(d.cancel))
            return false;
        const uint32_t rows = std::min(rowsPerStrip, height - y);
        const tmsize_t needed = TIFFVStripSize(d.tif, rows);
        for (size_t plane = 0; plane < d.samples.size(); ++plane) {
            if (needed <= 0
                || (jbig && !JbigStripFits(d, TIFFComputeStrip(d.tif, y, d.samples[plane]), rows)))
                return false;
            std::memset(buffers[plane].data(), 0, buffers[plane].size);
            if (TIFFReadEncodedStrip(d.tif, TIFFComputeStrip(d.tif, y, d.samples[plane]),
                    buffers[plane].data(), tmsize_t(buffers[plane].size))
                < needed)
                return false;
        }
        if (!d.PutBlock(buffers, 0, y, width, rows, { blockRows, size_t(blockBytes) }))
            return false;
    }
    return true;
}

/// A picture in tiles: libtiff decodes a tile whole (no tile is larger than the largest
/// picture), as its own tile reader does, so that damage in a last tile's rows beyond the
/// picture refuses the file as there; only a tile much larger than the picture's rows of it
/// decodes just those rows. The decode asks between tiles and between the bands it converts of
/// one.
bool ReadTiles(const Decode& d, uint32_t blockRows, bool wholeTiles)
{
    const auto width = uint32_t(d.size.width);
    const auto height = uint32_t(d.size.height);
    uint32_t tileWidth = 0, tileLength = 0;
    if (!TIFFGetField(d.tif, TIFFTAG_TILEWIDTH, &tileWidth)
        || !TIFFGetField(d.tif, TIFFTAG_TILELENGTH, &tileLength) || tileWidth == 0 || tileLength == 0)
        return false;
    // Subsampled YCbCr's rows lie in blocks of rows and of columns: a row of blocks holds fewer
    // bytes than a tile's row of pixels would.
    const tmsize_t blockBytes = TIFFVTileSize(d.tif, blockRows);
    if (blockBytes <= 0)
        return false;
    // The bytes of a tile's first `rows` rows, in whole blocks of rows.
    const auto rowBytes = [&](uint32_t rows) {
        const uint64_t blocks = (uint64_t(rows) + blockRows - 1) / blockRows;
        return std::min<uint64_t>(blocks * uint64_t(blockBytes), uint64_t(INT64_MAX));
    };
    // A tile of a few megabytes decodes whole whatever the picture's rows of it.
    constexpr uint64_t kSmallTileBytes = uint64_t(4) << 20;
    wholeTiles = wholeTiles || height >= tileLength || rowBytes(tileLength) <= kSmallTileBytes;
    const uint32_t mostRows = wholeTiles ? tileLength : height;
    PlaneBuffers buffers;
    if (rowBytes(mostRows) > uint64_t(d.memoryLimit) || !d.Buffers(buffers, tmsize_t(rowBytes(mostRows))))
        return false;
    for (uint32_t y = 0; y < height; y += tileLength) {
        const uint32_t rows = std::min(tileLength, height - y);
        const auto bytes = tmsize_t(rowBytes(wholeTiles ? tileLength : rows));
        for (uint32_t x = 0; x < width; x += tileWidth) {
            if (Cancelled(d.cancel))
                return false;
            for (size_t plane = 0; plane < d.samples.size(); ++plane) {
                std::memset(buffers[plane].data(), 0, size_t(bytes));
                if (TIFFReadEncodedTile(d.tif, TIFFComputeTile(d.tif, x, y, 0, d.samples[plane]),
                        buffers[plane].data(), bytes)
                        != bytes
                    || d.file->stopped)
                    return false;
            }
            const uint32_t columns = std::min(tileWidth, width - x);
            if (!d.PutBlock(buffers, x, y, columns, rows, { blockRows, size_t(blockBytes) }))
                return false;
        }
    }
    return true;
}

/// libtiff's YCbCr conversion takes the scaled Y, Cb and Cr as whole numbers (cut, not rounded)
/// before it weighs them: with a ReferenceBlackWhite narrower than the samples' range its colours
/// come out up to 3 levels off. Its tables are rewritten here from the file's coefficients and
/// reference, rounded once at the end, as the format defines the conversion.
void RoundYCbCrTables(TIFFRGBAImage& image)
{
    TIFFYCbCrToRGB* tables = image.ycbcr;
    float* luma = nullptr;
    float* reference = nullptr;
    if (!tables || !tables->Y_tab || !TIFFGetFieldDefaulted(image.tif, TIFFTAG_YCBCRCOEFFICIENTS, &luma)
        || !TIFFGetFieldDefaulted(image.tif, TIFFTAG_REFERENCEBLACKWHITE, &reference) || !luma || !reference
        || !(luma[1] != 0))
        return;
    constexpr double kOne = 65536; // libtiff's fixed point
    const double red = std::clamp(2.0 - 2.0 * luma[0], 0.0, 2.0);
    const double blue = std::clamp(2.0 - 2.0 * luma[2], 0.0, 2.0);
    const double greenOfRed = -std::clamp(double(luma[0]) * red / luma[1], 0.0, 2.0);
    const double greenOfBlue = -std::clamp(double(luma[2]) * blue / luma[1], 0.0, 2.0);
    // A code as the value it stands for, within what libtiff's tables hold.
    const auto value = [](int code, double black, double white, double range) {
        const double span = white - black != 0 ? white - black : 1;
        return std::clamp((code - black) * range / span, -128.0 * 32, 128.0 * 32);
    };
    for (int code = 0; code < 256; ++code) {
        const double cr = value(code, reference[4], reference[5], 127);
        const double cb = value(code, reference[2], reference[3], 127);
        tables->Cr_r_tab[code] = int(std::lround(red * cr));
        tables->Cb_b_tab[code] = int(std::lround(blue * cb));
        tables->Cr_g_tab[code] = int32_t(std::lround(greenOfRed * cr * kOne));
        tables->Cb_g_tab[code] = int32_t(std::lround(greenOfBlue * cb * kOne)) + int32_t(kOne / 2);
        tables->Y_tab[code] = int32_t(std::lround(value(code, reference[0], reference[1], 255)));
    }
}

} // namespace

std::optional<ImageSize> TiffReadSize(Bytes data)
{
    return TiffReadSize(PartialFile { data, {}, data.size() });
}

std::optional<ImageSize> TiffDecodableSize(TIFF* tif)
{
    uint32_t width = 0, height = 0;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height))
        return std::nullopt;
    if (!IsAcceptedSize(width, height))
        return std::nullopt;
    // A tile is decoded whole, and may be larger than its picture: the JPEG library behind a
    // JPEG tile takes memory for all of it before it reads a byte, beyond libtiff's limits. No
    // tile may be larger than the largest picture.
    uint32_t tileWidth = 0, tileLength = 0;
    if (TIFFIsTiled(tif)
        && (!TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth)
            || !TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileLength) || !IsAcceptedSize(tileWidth, tileLength)))
        return std::nullopt;
    // Samples the RGBA reader takes as it opens them but does not convert.
    uint16_t bits = 1, format = SAMPLEFORMAT_UINT, photometric = PHOTOMETRIC_MINISBLACK;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    if (TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)
        && !TiffUnreadSamples(bits, format, photometric).empty())
        return std::nullopt;
    char message[1024];
    if (!TIFFRGBAImageOK(tif, message))
        return std::nullopt;
    return ImageSize { int32_t(width), int32_t(height) };
}

bool TiffDecode(Bytes data, const PixelTarget& target, const std::atomic<bool>* cancel, TiffRoute route)
{
    // The file's own directory, unless the values of tags the program does not read weigh more
    // than it lets libtiff keep.
    const KnownBytes known(PartialFile { data, {}, data.size() });
    const std::optional<TiffDirectory> directory = ReadTiffDirectory(known, data.size());
    // A directory whose entries show that libtiff refuses the file, or cannot decode it, is
    // refused before libtiff opens it: libtiff would first read every value it keeps.
    if (directory && TiffDirectoryFault(*directory))
        return false;
    std::shared_ptr<const Appendix> own = directory && route.directory != TiffRoute::Directory::Files
        ? OwnTiffDirectory(*directory, data.size())
        : nullptr;
    if (own && own->leftOutBytes <= kMostLeftOutBytes && route.directory == TiffRoute::Directory::Chosen)
        own.reset();
    const auto fileOf = [&](std::shared_ptr<const Appendix> appendix) {
        ClientFile file { data };
        file.appendix = std::move(appendix);
        file.cancel = cancel;
        return file;
    };
    ClientFile file = fileOf(own);
    const char* mode = own ? "rm" : "r";
    TiffPtr tif = OpenTiff(file, mode);
    if (!tif)
        return false;
    const std::optional<ImageSize> size = TiffDecodableSize(tif.get());
    if (!size)
        return false;
    const tmsize_t memoryLimit = LayoutMemoryLimit(tif.get());
    // A column of tiles larger than a band is read as strips, where they read what the tiles do.
    std::shared_ptr<const Appendix> strips
        = directory ? TilesAsStrips(tif.get(), data, *directory, *size, route.tiles) : nullptr;
    if (strips || memoryLimit > kDefaultMemoryLimit) {
        tif.reset();
        if (strips) {
            file = fileOf(strips);
            tif = OpenTiff(file, "rm", memoryLimit);
            char message[1024];
            if (tif && TIFFRGBAImageOK(tif.get(), message))
                mode = "rm";
            else if (Cancelled(cancel)) // a read failed as the flag was found raised
                return false;
            else
                tif.reset();
        }
        if (!tif) {
            // The tiles as they are.
            file = fileOf(own);
            tif = OpenTiff(file, mode, memoryLimit);
        }
        if (!tif)
            return false;
    }
    if (TIFFIsTiled(tif.get()) && TileLeavesTheFile(tif.get(), data))
        return false;
    TIFFRGBAImage image;
    std::memset(&image, 0, sizeof image);
    char message[1024];
    if (!TIFFRGBAImageBegin(&image, tif.get(), 1, message))
        return false;
    std::unique_ptr<TIFFRGBAImage, RgbaImageEnd> end(&image);
    // libtiff premultiplies unassociated alpha with rounding; the rest of the system
    // truncates, so its table is rewritten to agree.
    if (image.UaToAa) {
        for (uint32_t alpha = 0; alpha < 256; ++alpha) {
            for (uint32_t value = 0; value < 256; ++value)
                image.UaToAa[alpha * 256 + value] = uint8_t(value * alpha / 255);
        }
    }
    if (image.photometric == PHOTOMETRIC_YCBCR)
        RoundYCbCrTables(image);
    // The strip view's rows run on to the end of the last tile.
    if (image.width < uint32_t(size->width) || image.height < uint32_t(size->height)
        || (image.height != uint32_t(size->height) && !strips))
        return false;
    uint32_t* pixels = RequestPixels(target, *size);
    if (!pixels)
        return false;
    Canvas canvas(image, pixels, *size);
    if (!canvas.CanPut())
        return false;
    Decode decode { &file, mode, tif.get(), &image, &canvas, *size, memoryLimit, cancel,
        PlaneSamples(image) };
    decode.alpha = !image.isContig && image.alpha != 0;
    decode.opaque = decode.alpha && !HasAlphaSample(image);
    decode.colours = image.isContig ? 1 : decode.samples.size() - (decode.alpha && !decode.opaque ? 1 : 0);
    decode.pixelBits = uint32_t(image.bitspersample) * (image.isContig ? image.samplesperpixel : 1u);
    const uint32_t blockRows = SubsampledRows(tif.get(), image);
    if (image.photometric == PHOTOMETRIC_YCBCR) {
        uint16_t across = 1, down = 1;
        TIFFGetFieldDefaulted(tif.get(), TIFFTAG_YCBCRSUBSAMPLING, &across, &down);
        if (across > 1 || down > 1) {
            decode.blockColumns = across;
            decode.blockColumnBytes = (uint32_t(across) * down + 2) * image.bitspersample / 8;
        }
    }
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_COMPRESSION, &compression);
    decode.blockRows = blockRows;
    bool read = false;
    if (const std::optional<StripCodec> codec = InPlaceCodec(tif.get()))
        read = ReadInPlace(decode, *codec);
    else if (TIFFIsTiled(tif.get()))
        read = ReadTiles(decode, blockRows, !ReadsScanlines(compression));
    else if (blockRows > 1 || !ReadsScanlines(compression))
        read = ReadStrips(decode, blockRows);
    else
        read = ReadScanlines(decode);
    // However far it got, a decode is no success once the flag is raised.
    return read && !Cancelled(cancel);
}

EncodedBytes TiffEncode(ImageView view)
{
    if (!IsEncodable(view))
        return std::nullopt;
    std::vector<uint8_t> out;
    ClientFile file;
    file.sink = &out;
    {
        TiffPtr tif = OpenTiff(file, "w");
        if (!tif)
            return std::nullopt;
        TIFF* t = tif.get();
        const uint16_t extra[1] = { EXTRASAMPLE_ASSOCALPHA }; // premultiplied, as the pixels are
        if (!TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(view.width))
            || !TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(view.height))
            || !TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8) || !TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 4)
            || !TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra)
            || !TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB)
            || !TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG)
            || !TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT)
            || !TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW)
            || !TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL)
            || !TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0)))
            return std::nullopt;
        std::vector<uint32_t> row(size_t(view.width));
        for (int32_t y = 0; y < view.height; ++y) {
            const uint32_t* from = view.pixels + size_t(y) * size_t(view.width);
            // R, G, B, A bytes: the word with red and blue swapped.
            for (size_t x = 0; x < row.size(); ++x) {
                const uint32_t p = from[x];
                row[x] = (p & 0xFF00FF00u) | ((p & 0xFFu) << 16) | ((p >> 16) & 0xFFu);
            }
            if (TIFFWriteScanline(t, row.data(), uint32_t(y), 0) < 0)
                return std::nullopt;
        }
        if (!TIFFFlush(t))
            return std::nullopt;
    }
    if (file.failed)
        return std::nullopt;
    return out;
}

} // namespace platform::raster::detail
