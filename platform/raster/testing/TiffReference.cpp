// libtiff opens the file mapped from memory, with handlers of the handle's own (nothing reaches
// stderr, and threads do not mix), and decodes each strip or tile whole into a buffer of its
// full size; the samples are converted here, one pixel at a time.

#include "platform/raster/testing/TiffReference.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

namespace platform::raster::testing {
namespace {

struct MemoryFile {
    std::span<const uint8_t> bytes;
    uint64_t position = 0;
};

tmsize_t ReadFile(thandle_t handle, void* buffer, tmsize_t count)
{
    auto* file = static_cast<MemoryFile*>(handle);
    if (count <= 0 || file->position >= file->bytes.size())
        return 0;
    const auto n = size_t(std::min<uint64_t>(uint64_t(count), file->bytes.size() - file->position));
    std::memcpy(buffer, file->bytes.data() + file->position, n);
    file->position += n;
    return tmsize_t(n);
}

tmsize_t WriteNothing(thandle_t, void*, tmsize_t)
{
    return -1;
}

toff_t SeekFile(thandle_t handle, toff_t offset, int whence)
{
    auto* file = static_cast<MemoryFile*>(handle);
    uint64_t base = 0;
    if (whence == SEEK_CUR)
        base = file->position;
    else if (whence == SEEK_END)
        base = file->bytes.size();
    else if (whence != SEEK_SET)
        return toff_t(-1);
    // A negative relative seek arrives wrapped around, and comes back so in the sum.
    const uint64_t to = base + offset;
    if (to > (uint64_t(1) << 40))
        return toff_t(-1);
    file->position = to;
    return to;
}

int CloseFile(thandle_t)
{
    return 0;
}

toff_t FileSize(thandle_t handle)
{
    return static_cast<MemoryFile*>(handle)->bytes.size();
}

int MapFile(thandle_t handle, void** base, toff_t* size)
{
    auto* file = static_cast<MemoryFile*>(handle);
    if (file->bytes.empty())
        return 0;
    // libtiff only reads a file it opened for reading.
    *base = const_cast<uint8_t*>(file->bytes.data());
    *size = file->bytes.size();
    return 1;
}

void UnmapFile(thandle_t, void*, toff_t) { }

int Quiet(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

struct TiffClose {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffClose>;

/// What libtiff's strips and tiles may ask for at once: the largest picture the program takes
/// as 32-bit pixels.
constexpr tmsize_t kMemoryLimit = tmsize_t(uint64_t(1) << 28);

TiffHandle OpenMapped(MemoryFile& file)
{
    std::unique_ptr<TIFFOpenOptions, decltype(&TIFFOpenOptionsFree)> options(
        TIFFOpenOptionsAlloc(), TIFFOpenOptionsFree);
    if (!options)
        return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), Quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), Quiet, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), kMemoryLimit);
    return TiffHandle(TIFFClientOpenExt("reference", "r", &file, ReadFile, WriteNothing, SeekFile, CloseFile,
        FileSize, MapFile, UnmapFile, options.get()));
}

enum class Alpha : uint8_t { None, Associated, Unassociated };

/// How a file's samples turn into pixels, as libtiff's RGBA reader reads its tags.
struct Samples {
    uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    uint16_t bits = 8;
    uint16_t perPixel = 1;
    bool planar = false;
    /// The colour's samples: 3 for RGB, else 1 (grey or a palette index).
    uint16_t colours = 1;
    /// Alpha is the sample after the colour's, where the file holds one; a palette picture's
    /// alpha is passed over, as libtiff's reader passes it over.
    Alpha alpha = Alpha::None;
    // A palette's entries at 8 bits.
    std::vector<uint8_t> red, green, blue;

    /// The planes a decode reads: the colour's, then alpha's; contiguous data is one plane.
    [[nodiscard]] std::vector<uint16_t> Planes() const
    {
        if (!planar)
            return { 0 };
        std::vector<uint16_t> planes;
        for (uint16_t s = 0; s < colours; ++s)
            planes.push_back(s);
        if (alpha != Alpha::None)
            planes.push_back(colours);
        return planes;
    }
};

/// The kind of alpha and the photometric interpretation libtiff's RGBA reader reads from the
/// tags (TIFFRGBAImageBegin): ExtraSamples' first kind, an unspecified one taken as associated
/// alpha beyond three samples, and RGB of four samples without ExtraSamples as associated alpha;
/// without a photometric tag, grey of one colour sample or RGB of three. Nothing where it reads
/// no picture of the judged interpretations (grey, RGB, palette).
std::optional<Samples> SamplesOf(TIFF* tif)
{
    Samples s;
    uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &s.bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &s.perPixel);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    s.planar = planar == PLANARCONFIG_SEPARATE && s.perPixel > 1;
    uint16_t extraCount = 0;
    uint16_t* extraKinds = nullptr;
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraKinds);
    Alpha alpha = Alpha::None;
    if (extraCount >= 1 && extraKinds) {
        if (extraKinds[0] == EXTRASAMPLE_ASSOCALPHA
            || (extraKinds[0] == EXTRASAMPLE_UNSPECIFIED && s.perPixel > 3))
            alpha = Alpha::Associated;
        else if (extraKinds[0] == EXTRASAMPLE_UNASSALPHA)
            alpha = Alpha::Unassociated;
    }
    if (TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &s.photometric)) {
        if (extraCount == 0 && s.perPixel == 4 && s.photometric == PHOTOMETRIC_RGB) {
            alpha = Alpha::Associated;
            extraCount = 1;
        }
    } else {
        const int colourSamples = int(s.perPixel) - int(extraCount);
        if (colourSamples == 1)
            s.photometric = PHOTOMETRIC_MINISBLACK;
        else if (colourSamples == 3)
            s.photometric = PHOTOMETRIC_RGB;
        else
            return std::nullopt;
    }
    switch (s.photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
        if (s.bits != 1 && s.bits != 2 && s.bits != 4 && s.bits != 8 && s.bits != 16)
            return std::nullopt;
        break;
    case PHOTOMETRIC_RGB:
        if (s.bits != 8 && s.bits != 16)
            return std::nullopt;
        s.colours = 3;
        break;
    case PHOTOMETRIC_PALETTE: {
        if (s.bits != 1 && s.bits != 2 && s.bits != 4 && s.bits != 8)
            return std::nullopt;
        uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
        if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green || !blue)
            return std::nullopt;
        // Entries of 16 bits are taken by their high byte, unless every one is below 256: then
        // the palette is one of 8-bit entries.
        const size_t entries = size_t(1) << s.bits;
        const bool wide = std::any_of(red, red + entries, [](uint16_t v) { return v >= 256; })
            || std::any_of(green, green + entries, [](uint16_t v) { return v >= 256; })
            || std::any_of(blue, blue + entries, [](uint16_t v) { return v >= 256; });
        for (size_t i = 0; i < entries; ++i) {
            s.red.push_back(uint8_t(wide ? red[i] >> 8 : red[i] & 0xFF));
            s.green.push_back(uint8_t(wide ? green[i] >> 8 : green[i] & 0xFF));
            s.blue.push_back(uint8_t(wide ? blue[i] >> 8 : blue[i] & 0xFF));
        }
        break;
    }
    default:
        return std::nullopt;
    }
    if (s.photometric != PHOTOMETRIC_PALETTE && s.perPixel > s.colours)
        s.alpha = alpha;
    return s;
}

/// One sample of a row of decoded data: the `sample`th of pixel `column`, of `stride` samples a
/// pixel. Samples of fewer than 8 bits lie from a byte's highest bit down (libtiff reverses the
/// bits of a file filled from the lowest before it decodes); 16-bit samples in the machine's order.
uint32_t SampleAt(const uint8_t* row, uint32_t column, uint32_t stride, uint32_t sample, uint16_t bits)
{
    const uint64_t index = uint64_t(column) * stride + sample;
    if (bits == 16) {
        uint16_t v = 0;
        std::memcpy(&v, row + index * 2, 2);
        return v;
    }
    if (bits == 8)
        return row[index];
    const uint64_t bit = index * bits;
    return (uint32_t(row[bit / 8]) >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
}

/// Whether the samples of pixel `column` are the same in two rows of decoded data.
bool SameSamples(const uint8_t* a, const uint8_t* b, uint32_t column, uint32_t stride, uint16_t bits)
{
    const uint64_t first = uint64_t(column) * stride * bits;
    const uint64_t end = first + uint64_t(stride) * bits;
    return std::memcmp(a + first / 8, b + first / 8, size_t((end + 7) / 8 - first / 8)) == 0;
}

/// The 8-bit level of a sample as libtiff's reader takes it: grey's 16 bits by their high byte,
/// RGB's rounded, fewer than 8 bits spread over the range.
uint32_t Level(uint32_t v, uint16_t bits, bool grey)
{
    if (bits == 16)
        return grey ? v >> 8 : (v + 128) / 257;
    if (bits == 8)
        return v;
    const uint32_t range = (1u << bits) - 1;
    return v * 255 / range;
}

uint32_t GreyLevel(uint32_t v, const Samples& s)
{
    if (s.photometric != PHOTOMETRIC_MINISWHITE)
        return Level(v, s.bits, true);
    if (s.bits < 8) {
        const uint32_t range = (1u << s.bits) - 1;
        return (range - v) * 255 / range;
    }
    return 255 - Level(v, s.bits, true);
}

/// The premultiplied pixel of the samples at `column` of a row in each plane (contiguous data:
/// one plane of every sample).
uint32_t PixelAt(const Samples& s, const std::vector<const uint8_t*>& rows, uint32_t column)
{
    const uint32_t stride = s.planar ? 1 : s.perPixel;
    const auto sample = [&](uint16_t which) {
        return s.planar ? SampleAt(rows[which], column, 1, 0, s.bits)
                        : SampleAt(rows[0], column, stride, which, s.bits);
    };
    uint32_t r = 0, g = 0, b = 0;
    if (s.photometric == PHOTOMETRIC_RGB) {
        r = Level(sample(0), s.bits, false);
        g = Level(sample(1), s.bits, false);
        b = Level(sample(2), s.bits, false);
    } else if (s.photometric == PHOTOMETRIC_PALETTE) {
        const uint32_t index = sample(0);
        r = s.red[index];
        g = s.green[index];
        b = s.blue[index];
    } else {
        r = g = b = GreyLevel(sample(0), s);
    }
    uint32_t a = 255;
    if (s.alpha != Alpha::None) {
        a = Level(sample(s.colours), s.bits, s.colours == 1);
        const auto held
            = [&](uint32_t c) { return s.alpha == Alpha::Associated ? std::min(c, a) : c * a / 255; };
        r = held(r);
        g = held(g);
        b = held(b);
    }
    return (a << 24) | (r << 16) | (g << 8) | b;
}

const char* CodecName(uint16_t compression)
{
    switch (compression) {
    case COMPRESSION_NONE:
        return "none";
    case COMPRESSION_LZW:
        return "LZW";
    case COMPRESSION_PACKBITS:
        return "PackBits";
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
        return "Deflate";
    default:
        return nullptr;
    }
}

std::string Describe(
    TIFF* tif, const Samples& s, uint16_t compression, uint32_t pieceWidth, uint32_t pieceLength)
{
    uint16_t predictor = PREDICTOR_NONE, fillOrder = FILLORDER_MSB2LSB, orientation = ORIENTATION_TOPLEFT;
    // Only the codecs that take a predictor keep one.
    if (compression == COMPRESSION_LZW || compression == COMPRESSION_DEFLATE
        || compression == COMPRESSION_ADOBE_DEFLATE)
        TIFFGetFieldDefaulted(tif, TIFFTAG_PREDICTOR, &predictor);
    TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &fillOrder);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    static constexpr const char* kAlpha[] = { "", " alpha", " unassociated alpha" };
    char text[256];
    std::snprintf(text, sizeof text,
        "photometric %u, %u bits x %u samples%s, %s%s, %s of %u x %u, %s, fill order %u, orientation %u",
        unsigned(s.photometric), unsigned(s.bits), unsigned(s.perPixel), kAlpha[int(s.alpha)],
        CodecName(compression), predictor == PREDICTOR_HORIZONTAL ? " with predictor" : "",
        TIFFIsTiled(tif) ? "tiles" : "strips", unsigned(pieceWidth), unsigned(pieceLength),
        s.planar ? "planar" : "contiguous", unsigned(fillOrder), unsigned(orientation));
    if (TIFFIsBigEndian(tif))
        return std::string(text) + ", big-endian";
    return text;
}

/// A rectangle of the picture and its decoded data: a strip's rows or a tile's part inside.
struct Piece {
    uint32_t x = 0, y = 0, width = 0, rows = 0;
    uint64_t rowBytes = 0;
};

} // namespace

TiffReference TiffDecodeReference(std::span<const uint8_t> data, const TiffReferenceLimits& limits)
{
    TiffReference reference;
    MemoryFile file { data };
    const TiffHandle handle = OpenMapped(file);
    if (!handle)
        return reference;
    TIFF* tif = handle.get();
    reference.verdict = TiffReference::Verdict::TooLarge;
    reference.tiled = TIFFIsTiled(tif) != 0;
    uint32_t width = 0, height = 0;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height)
        || width == 0 || height == 0 || uint64_t(width) * height > limits.pixels)
        return reference;
    reference.width = width;
    reference.height = height;
    uint16_t planar = PLANARCONFIG_CONTIG, perPixel = 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &perPixel);
    uint32_t pieceWidth = width, pieceLength = height;
    if (reference.tiled) {
        if (!TIFFGetField(tif, TIFFTAG_TILEWIDTH, &pieceWidth)
            || !TIFFGetField(tif, TIFFTAG_TILELENGTH, &pieceLength) || pieceWidth == 0 || pieceLength == 0)
            return reference;
    } else {
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &pieceLength);
        pieceLength = std::clamp<uint32_t>(pieceLength, 1, height);
    }
    // Every plane counts, whichever a decode reads. A tile much larger than the picture is
    // too large too: the program takes no tile larger than its largest picture, and one read as
    // strips decodes all its rows.
    const uint64_t across = reference.tiled ? (uint64_t(width) + pieceWidth - 1) / pieceWidth : 1;
    const uint64_t down = (uint64_t(height) + pieceLength - 1) / pieceLength;
    const uint64_t pieces
        = across * down * (planar == PLANARCONFIG_SEPARATE ? std::max<uint16_t>(perPixel, 1) : 1);
    const uint64_t pieceBytes = reference.tiled ? TIFFTileSize64(tif) : TIFFStripSize64(tif);
    if (pieces > limits.pieces || pieceBytes > limits.decodedBytes
        || pieces * pieceBytes > limits.decodedBytes
        || uint64_t(pieceWidth) * pieceLength > limits.pixels * 4)
        return reference;

    reference.verdict = TiffReference::Verdict::Unjudged;
    uint16_t compression = COMPRESSION_NONE, format = SAMPLEFORMAT_UINT;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    const std::optional<Samples> samples = SamplesOf(tif);
    if (!samples || !CodecName(compression) || format != SAMPLEFORMAT_UINT)
        return reference;
    const Samples& s = *samples;
    reference.layout = Describe(tif, s, compression, pieceWidth, pieceLength);
    const std::vector<uint16_t> planes = s.Planes();

    reference.verdict = TiffReference::Verdict::Refused;
    char message[1024];
    if (pieceBytes == 0 || !TIFFRGBAImageOK(tif, message))
        return reference;
    {
        // Its put routines tell the layouts it converts (no planar palette, no planar samples
        // of fewer than 8 bits).
        TIFFRGBAImage image;
        std::memset(&image, 0, sizeof image);
        if (!TIFFRGBAImageBegin(&image, tif, 1, message))
            return reference;
        TIFFRGBAImageEnd(&image);
    }

    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    // libtiff's reader turns a transposed orientation as its twin that is not.
    const bool flipAcross = orientation == ORIENTATION_TOPRIGHT || orientation == ORIENTATION_RIGHTTOP
        || orientation == ORIENTATION_BOTRIGHT || orientation == ORIENTATION_RIGHTBOT;
    const bool flipDown = orientation == ORIENTATION_BOTRIGHT || orientation == ORIENTATION_RIGHTBOT
        || orientation == ORIENTATION_BOTLEFT || orientation == ORIENTATION_LEFTBOT;

    // Each piece is read twice, into memory of all zeros and of all ones: a pixel whose samples
    // read the same from both is libtiff's. (The predictor adds up what is left unwritten as
    // it adds up the rest: 0 in one, -1 in the other.)
    const uint32_t stride = s.planar ? 1 : s.perPixel;
    std::vector<std::vector<uint8_t>> zeros(planes.size(), std::vector<uint8_t>(size_t(pieceBytes)));
    std::vector<std::vector<uint8_t>> ones(planes.size(), std::vector<uint8_t>(size_t(pieceBytes)));
    std::vector<uint32_t> pixels(size_t(width) * height);
    std::vector<bool> written(pixels.size());
    std::vector<const uint8_t*> rows(planes.size()), otherRows(planes.size());
    const auto put = [&](const Piece& piece) {
        for (uint32_t i = 0; i < piece.rows; ++i) {
            for (size_t p = 0; p < planes.size(); ++p) {
                rows[p] = zeros[p].data() + i * piece.rowBytes;
                otherRows[p] = ones[p].data() + i * piece.rowBytes;
            }
            const uint32_t y = piece.y + i;
            const size_t rowStart = size_t(flipDown ? height - 1 - y : y) * width;
            for (uint32_t j = 0; j < piece.width; ++j) {
                const uint32_t x = piece.x + j;
                const size_t at = rowStart + (flipAcross ? width - 1 - x : x);
                pixels[at] = PixelAt(s, rows, j);
                written[at] = true;
                for (size_t p = 0; p < planes.size(); ++p)
                    written[at] = written[at] && SameSamples(rows[p], otherRows[p], j, stride, s.bits);
            }
        }
    };
    // Reads the strip or tile `pieceOf` names in each plane into both buffers; false unless
    // every read answers `bytes`.
    const auto read = [&](const auto& readPiece, const auto& pieceOf, tmsize_t bytes) {
        for (size_t p = 0; p < planes.size(); ++p) {
            std::fill(zeros[p].begin(), zeros[p].end(), uint8_t(0));
            std::fill(ones[p].begin(), ones[p].end(), uint8_t(0xFF));
            if (readPiece(tif, pieceOf(planes[p]), zeros[p].data(), tmsize_t(pieceBytes)) != bytes
                || readPiece(tif, pieceOf(planes[p]), ones[p].data(), tmsize_t(pieceBytes)) != bytes)
                return false;
        }
        return true;
    };
    if (reference.tiled) {
        const uint64_t rowBytes = TIFFTileRowSize64(tif);
        for (uint32_t y = 0; y < height; y += pieceLength)
            for (uint32_t x = 0; x < width; x += pieceWidth) {
                const auto tile = [&](uint16_t sample) { return TIFFComputeTile(tif, x, y, 0, sample); };
                if (!read(TIFFReadEncodedTile, tile, tmsize_t(pieceBytes)))
                    return reference;
                put({ x, y, std::min(pieceWidth, width - x), std::min(pieceLength, height - y), rowBytes });
            }
    } else {
        const uint64_t rowBytes = TIFFScanlineSize64(tif);
        for (uint32_t y = 0; y < height; y += pieceLength) {
            const uint32_t rowsHere = std::min(pieceLength, height - y);
            const auto expected = tmsize_t(TIFFVStripSize64(tif, rowsHere));
            const auto strip = [&](uint16_t sample) { return TIFFComputeStrip(tif, y, sample); };
            if (expected <= 0 || !read(TIFFReadEncodedStrip, strip, expected))
                return reference;
            put({ 0, y, width, rowsHere, rowBytes });
        }
    }
    reference.verdict = TiffReference::Verdict::Decoded;
    reference.pixels = std::move(pixels);
    reference.written = std::move(written);
    return reference;
}

} // namespace platform::raster::testing
