// Where a TIFF decode's rows go: libtiff's put routines (or ours, for grey with alpha) convert
// bands of decoded data into the picture, turned to come out from the top left.

#include "platform/raster/codecs/TiffRead.h"

#include <algorithm>
#include <cstring>

namespace platform::raster::detail {
namespace {

/// How a file's rows and columns turn to come out from the top left, as libtiff's RGBA reader
/// turns them: a transposed orientation reads as its twin that is not.
Flips FlipsOf(uint16_t orientation)
{
    switch (orientation) {
    case ORIENTATION_TOPRIGHT:
    case ORIENTATION_RIGHTTOP:
        return { true, false };
    case ORIENTATION_BOTRIGHT:
    case ORIENTATION_RIGHTBOT:
        return { true, true };
    case ORIENTATION_BOTLEFT:
    case ORIENTATION_LEFTBOT:
        return { false, true };
    default:
        return {};
    }
}

/// Whether the picture's colour is one channel: grey or a palette.
bool OneChannel(const TIFFRGBAImage& image)
{
    return image.photometric == PHOTOMETRIC_MINISWHITE || image.photometric == PHOTOMETRIC_MINISBLACK
        || image.photometric == PHOTOMETRIC_PALETTE;
}

/// Grey the decode converts itself: with alpha, and in a plane of its own, which libtiff's put
/// routines take as RGB (white as zero shows black).
std::optional<GreyAlpha> GreyAlphaOf(const TIFFRGBAImage& image)
{
    if ((image.photometric != PHOTOMETRIC_MINISBLACK && image.photometric != PHOTOMETRIC_MINISWHITE)
        || (!HasAlphaSample(image) && image.isContig)
        || (image.bitspersample != 8 && image.bitspersample != 16))
        return std::nullopt;
    return GreyAlpha { image.bitspersample == 16, image.photometric == PHOTOMETRIC_MINISWHITE,
        image.alpha == EXTRASAMPLE_UNASSALPHA, HasAlphaSample(image),
        image.isContig ? uint32_t(image.samplesperpixel) : 1u };
}

/// libtiff's A, B, G, R from the high byte down as our A, R, G, B, each colour at most alpha.
uint32_t Argb(uint32_t p)
{
    const uint32_t a = p >> 24;
    const uint32_t r = std::min(p & 0xFFu, a);
    const uint32_t g = std::min((p >> 8) & 0xFFu, a);
    const uint32_t b = std::min((p >> 16) & 0xFFu, a);
    return (a << 24) | (r << 16) | (g << 8) | b;
}

/// A sample of 8 bits, or the high byte of one of 16 as libtiff takes it for grey.
uint32_t GreySample(const unsigned char* at, bool wide)
{
    if (!wide)
        return *at;
    uint16_t sample = 0;
    std::memcpy(&sample, at, sizeof sample);
    return uint32_t(sample >> 8);
}

} // namespace

bool HasAlphaSample(const TIFFRGBAImage& image)
{
    return image.alpha != 0 && image.samplesperpixel > (OneChannel(image) ? 1 : 3);
}

std::vector<uint16_t> PlaneSamples(const TIFFRGBAImage& image)
{
    if (image.isContig)
        return { 0 };
    std::vector<uint16_t> samples { 0 };
    if (!OneChannel(image))
        samples.insert(samples.end(), { 1, 2 });
    if (HasAlphaSample(image))
        samples.push_back(uint16_t(samples.size()));
    return samples;
}

Canvas::Canvas(TIFFRGBAImage& image, uint32_t* pixels, ImageSize size)
    : m_image(image)
    , m_pixels(pixels)
    , m_width(uint32_t(size.width))
    , m_height(uint32_t(size.height))
    , m_grey(GreyAlphaOf(image))
    , m_flips(FlipsOf(image.orientation))
{ }

void Canvas::Put(
    uint32_t x, uint32_t y, uint32_t width, uint32_t rows, BlockRows blocks, const Planes& planes)
{
    m_scratch.resize(size_t(width) * rows);
    for (uint32_t done = 0; done < rows; done += blocks.rows) {
        const uint32_t n = std::min(blocks.rows, rows - done);
        Planes at = planes;
        for (unsigned char*& plane : at)
            if (plane)
                plane += size_t(done / blocks.rows) * blocks.bytes;
        uint32_t* band = m_scratch.data() + size_t(done) * width;
        if (m_grey)
            PutGreyAlpha(band, width, n, blocks.bytes / blocks.rows, at);
        else if (m_image.isContig)
            m_image.put.contig(&m_image, band, x, y + done, width, n, 0, 0, at[0]);
        else
            m_image.put.separate(&m_image, band, x, y + done, width, n, 0, 0, at[0], at[1], at[2], at[3]);
    }
    for (uint32_t i = 0; i < rows; ++i) {
        const uint32_t row = m_flips.vertical ? m_height - 1 - (y + i) : y + i;
        uint32_t* to = m_pixels + size_t(row) * m_width;
        const uint32_t* from = m_scratch.data() + size_t(i) * width;
        for (uint32_t j = 0; j < width; ++j) {
            const uint32_t column = m_flips.horizontal ? m_width - 1 - (x + j) : x + j;
            to[column] = Argb(from[j]);
        }
    }
}

void Canvas::PutGreyAlpha(
    uint32_t* band, uint32_t width, uint32_t rows, size_t rowBytes, const Planes& planes) const
{
    const GreyAlpha& grey = *m_grey;
    const size_t sampleBytes = grey.wide ? 2 : 1;
    const size_t pixelBytes = sampleBytes * grey.stride;
    // Contiguous: alpha is the pixel's second sample; separate: its own plane.
    const unsigned char* greys = planes[0];
    const unsigned char* alphas = m_image.isContig ? planes[0] + sampleBytes : planes[3];
    for (uint32_t i = 0; i < rows; ++i) {
        const size_t rowStart = size_t(i) * rowBytes;
        for (uint32_t j = 0; j < width; ++j) {
            const size_t at = rowStart + size_t(j) * pixelBytes;
            uint32_t value = GreySample(greys + at, grey.wide);
            const uint32_t alpha = grey.alpha ? GreySample(alphas + at, grey.wide) : 255;
            if (grey.whiteIsZero)
                value = 255 - value;
            // Premultiplied by truncation, as the rest of the system premultiplies.
            if (grey.unassociated)
                value = value * alpha / 255;
            band[size_t(i) * width + j] = (alpha << 24) | (value << 16) | (value << 8) | value;
        }
    }
}

bool Decode::Buffers(PlaneBuffers& buffers, tmsize_t bytes) const
{
    if (bytes <= 0 || bytes > memoryLimit)
        return false;
    buffers.clear();
    for (size_t plane = 0; plane < samples.size() + (opaque ? 1 : 0); ++plane)
        buffers.push_back({ std::make_unique_for_overwrite<unsigned char[]>(size_t(bytes)), size_t(bytes) });
    if (opaque)
        std::memset(buffers.back().data(), 0xFF, size_t(bytes)); // 8 or 16 bits, all ones
    return true;
}

Planes Decode::BandPlanes(const PlaneBuffers& buffers, size_t offset) const
{
    Planes planes {};
    planes[0] = buffers[0].data() + offset;
    planes[1] = colours >= 3 ? buffers[1].data() + offset : planes[0];
    planes[2] = colours >= 3 ? buffers[2].data() + offset : planes[0];
    if (alpha)
        planes[3] = buffers.back().data() + offset;
    return planes;
}

bool Decode::PutBlock(const PlaneBuffers& buffers, uint32_t x, uint32_t y, uint32_t width, uint32_t rows,
    BlockRows blocks) const
{
    const uint32_t bandRows = std::max(blocks.rows, kBandPixels / width / blocks.rows * blocks.rows);
    const uint32_t pieceColumns = blocks.rows == 1 ? kBandPixels : width;
    bool first = true;
    for (uint32_t row = 0; row < rows; row += bandRows) {
        const size_t offset = size_t(row / blocks.rows) * blocks.bytes;
        for (uint32_t column = 0; column < width; column += pieceColumns) {
            if (!first && Cancelled(cancel))
                return false;
            first = false;
            canvas->Put(x + column, y + row, std::min(pieceColumns, width - column),
                std::min(bandRows, rows - row), blocks, BandPlanes(buffers, offset + ColumnBytes(column)));
        }
    }
    return true;
}

} // namespace platform::raster::detail
