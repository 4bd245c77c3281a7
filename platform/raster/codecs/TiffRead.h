#pragma once

// Private to platform/raster/codecs: a TIFF decode under way, shared by the readers that take
// the decoded data from libtiff (TiffCodec.cpp) and the reader of our own that decodes the data
// of the codecs it knows in place (TiffInPlace.cpp); and where both put the rows they decode
// (TiffCanvas.cpp).

#include "platform/raster/codecs/TiffClient.h"
#include "platform/raster/codecs/TiffStripBytes.h"

#include <tiffio.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace platform::raster::detail {

/// The pixels converted between two questions of the cancel flag, as far as the data's blocks
/// of rows allow: a multiple of 8 and of every block's columns.
inline constexpr uint32_t kBandPixels = uint32_t(1) << 16;

/// The data of a band of rows: one pointer a plane, as libtiff's put routines take them (red,
/// green, blue and alpha; a grey picture's colour is one plane). Contiguous data is the first.
using Planes = std::array<unsigned char*, 4>;

/// How the decoded data of a band lies in each plane: in blocks of `rows` rows (subsampled
/// YCbCr's blocks; else a row), `bytes` from one block's start to the next. A block may hold
/// more than the band's columns (a tile the picture fills in part).
struct BlockRows {
    uint32_t rows = 1;
    size_t bytes = 0;
};

struct Flips {
    bool horizontal = false;
    bool vertical = false;
};

/// Grey with alpha in 8- or 16-bit samples, and grey in a plane of its own. libtiff's RGBA reader
/// hands such alpha over as the file holds it, premultiplied or not, drops it at 16 bits, and
/// takes planar grey as RGB, white as zero uninverted: these pixels convert here.
struct GreyAlpha {
    bool wide = false; // 16 bits a sample
    bool whiteIsZero = false;
    bool unassociated = false;
    bool alpha = true; // else opaque
    uint32_t stride = 1; // samples from a pixel to the next in its plane
};

/// Where the decoded rows go: each band of the file's rows is converted by libtiff's own put
/// routine (or, for grey with alpha, here) into a scratch band, then turned to come out from
/// the top left into the picture, its channels in our order and held at alpha: a file that says
/// its alpha is associated may still carry colour above it, which is no premultiplied pixel.
class Canvas {
public:
    Canvas(TIFFRGBAImage& image, uint32_t* pixels, ImageSize size);

    /// Converts `rows` rows of `width` pixels at (x, y) of the file's picture, whose data starts
    /// at `planes` and lies in `blocks`. libtiff's put routines are given a block of rows at a
    /// time and no skew: some of them step over a wider row's rest in bytes where they are
    /// given pixels (16-bit grey), or in whole blocks where a block is cut (subsampled YCbCr).
    void Put(uint32_t x, uint32_t y, uint32_t width, uint32_t rows, BlockRows blocks, const Planes& planes);

    /// Whether libtiff's routine or ours converts the data.
    [[nodiscard]] bool CanPut() const { return m_grey || m_image.put.any != nullptr; }

private:
    void PutGreyAlpha(
        uint32_t* band, uint32_t width, uint32_t rows, size_t rowBytes, const Planes& planes) const;

    TIFFRGBAImage& m_image;
    uint32_t* m_pixels;
    uint32_t m_width; // the picture's, which a column of tiles read as strips exceeds
    uint32_t m_height;
    std::optional<GreyAlpha> m_grey;
    Flips m_flips;
    std::vector<uint32_t> m_scratch;
};

/// Whether the file holds the alpha that libtiff's reader says it has: ExtraSamples may call
/// alpha a sample that the colour takes (a grey picture of one sample a pixel), and libtiff's
/// reader then draws the picture opaque.
[[nodiscard]] bool HasAlphaSample(const TIFFRGBAImage& image);

/// The planes of samples a band of the picture is drawn from, and which sample each holds:
/// the colour channels' (one for grey or a palette) and then alpha's, as libtiff's reader
/// takes planar data. Contiguous data is one plane of every sample. An alpha the file does not
/// hold has no plane (see HasAlphaSample).
[[nodiscard]] std::vector<uint16_t> PlaneSamples(const TIFFRGBAImage& image);

/// A plane's decoded data. Not cleared when taken (clearing a buffer of a very wide row takes
/// as long as decoding it): each read by libtiff clears what it asks for first, since a codec
/// may answer a full count having written less (a JPEG stream narrower than its strip writes
/// only its own width of each row), and what was in memory before must not show.
struct Buffer {
    std::unique_ptr<unsigned char[]> bytes;
    size_t size = 0;
    [[nodiscard]] unsigned char* data() const { return bytes.get(); }
};
using PlaneBuffers = std::vector<Buffer>;

/// A decode in progress: the file's handle, its RGBA reader, where its rows go.
struct Decode {
    const ClientFile* file = nullptr; // what another handle of the file reads
    const char* mode = "r";
    TIFF* tif = nullptr;
    TIFFRGBAImage* image = nullptr;
    Canvas* canvas = nullptr;
    ImageSize size;
    tmsize_t memoryLimit = 0;
    const std::atomic<bool>* cancel = nullptr;
    std::vector<uint16_t> samples; // PlaneSamples
    size_t colours = 1; // colour planes of planar data
    bool alpha = false; // planar data whose put routine takes an alpha plane
    bool opaque = false; // ... that the file does not hold: a plane of opaque samples stands in
    // Subsampled YCbCr: the columns of a block, and its bytes (of a row of blocks).
    uint32_t blockColumns = 1;
    uint32_t blockColumnBytes = 0;
    uint32_t pixelBits = 8; // else: the bits of a pixel in a plane
    uint32_t blockRows = 1; // subsampled YCbCr: the rows of a block

    /// Buffers of `bytes` for each plane; false when that is more than the decode may take.
    [[nodiscard]] bool Buffers(PlaneBuffers& buffers, tmsize_t bytes) const;

    /// The bytes of a row of data from its start to `column`, a multiple of kBandPixels.
    [[nodiscard]] size_t ColumnBytes(uint32_t column) const
    {
        if (blockColumns > 1)
            return size_t(column / blockColumns) * blockColumnBytes;
        return size_t(column) * pixelBits / 8;
    }

    /// The pointers to a band's data in each plane's buffer, `offset` bytes in: the colour
    /// planes, then alpha's where the put routine takes one (the last buffer, an opaque one
    /// where the file holds no alpha).
    [[nodiscard]] Planes BandPlanes(const PlaneBuffers& buffers, size_t offset) const;

    /// Converts the rows [0, rows) of decoded data at (x, y) of the picture, `width` of their
    /// columns, in bands of whole blocks of rows, asking between bands; a band of one row wider
    /// than a band of pixels converts in pieces of kBandPixels columns, asking between pieces
    /// (a row of subsampled blocks converts whole).
    [[nodiscard]] bool PutBlock(const PlaneBuffers& buffers, uint32_t x, uint32_t y, uint32_t width,
        uint32_t rows, BlockRows blocks) const;
};

/// A strip's or tile's byte count as libtiff weighs it where it reads the data: a count beyond
/// ten times the piece's samples (and a megabyte) is taken as that.
[[nodiscard]] uint64_t WeighedByteCount(uint64_t count, tmsize_t pieceBytes);

/// The codec whose data the reader of our own decodes, where it decodes the picture (of samples
/// libtiff's RGBA reader takes): strips or tiles uncompressed, in PackBits, LZW or Deflate, with
/// no predictor or (8 or 16 bits, not in subsampled blocks) the horizontal one. Nothing where
/// libtiff decodes the data, or refuses it.
[[nodiscard]] std::optional<StripCodec> InPlaceCodec(TIFF* tif);

/// Decodes the picture's strips or tiles from the file's memory as the reader of our own does
/// (see TiffInPlace.cpp).
[[nodiscard]] bool ReadInPlace(const Decode& d, StripCodec codec);

} // namespace platform::raster::detail
