// Writes through libtiff into memory, with handlers of its own so that nothing reaches stderr.

#include "platform/raster/testing/TiffWriteRaw.h"

#include <tiffio.h>

#include <cstdarg>
#include <cstring>
#include <memory>

namespace platform::raster::testing {
namespace {

// The in-memory file libtiff writes through the handlers below. position may lie past the end of
// bytes after a seek, and failed records any error libtiff reported, checked only once the file is
// closed.
struct Sink {
    std::vector<uint8_t> bytes;
    uint64_t position = 0;
    bool failed = false;
};

// Copies what lies between position and the end, at most count bytes, and returns 0 at or past the
// end. Example: 10 bytes at position 8 asked for 5 copies 2, leaving position at 10.
tmsize_t ReadSink(thandle_t handle, void* buffer, tmsize_t count)
{
    auto* sink = static_cast<Sink*>(handle);
    if (count <= 0 || sink->position >= sink->bytes.size())
        return 0;
    const auto n = size_t(std::min<uint64_t>(uint64_t(count), sink->bytes.size() - sink->position));
    std::memcpy(buffer, sink->bytes.data() + sink->position, n);
    sink->position += n;
    return tmsize_t(n);
}

// Grows bytes to reach position + count, so a write after a seek beyond the end leaves the gap
// zero-filled by resize. Example: 4 bytes at position 8, count 2 gives 10 bytes, with bytes 4 to 7
// zero.
tmsize_t WriteSink(thandle_t handle, void* buffer, tmsize_t count)
{
    auto* sink = static_cast<Sink*>(handle);
    if (count < 0)
        return -1;
    const uint64_t end = sink->position + uint64_t(count);
    if (end > sink->bytes.size())
        sink->bytes.resize(size_t(end));
    if (count > 0)
        std::memcpy(sink->bytes.data() + sink->position, buffer, size_t(count));
    sink->position = end;
    return count;
}

// Any whence other than SEEK_CUR or SEEK_END counts from 0. A seek past the end only moves
// position; the next write grows the vector.
toff_t SeekSink(thandle_t handle, toff_t offset, int whence)
{
    auto* sink = static_cast<Sink*>(handle);
    const uint64_t base = whence == SEEK_CUR ? sink->position : whence == SEEK_END ? sink->bytes.size() : 0;
    sink->position = base + offset;
    return sink->position;
}

// Does nothing, so the bytes stay in the Sink for TiffWriteRaw to return after TIFFClose.
int CloseSink(thandle_t)
{
    return 0;
}
toff_t SinkSize(thandle_t handle)
{
    return static_cast<Sink*>(handle)->bytes.size();
}
// Returns 0, so libtiff maps nothing and reads back through ReadSink.
int MapNothing(thandle_t, void**, toff_t*)
{
    return 0;
}
void UnmapNothing(thandle_t, void*, toff_t) { }

// `user` is the &sink given to the open options, so an error marks this call's sink instead of
// printing anything.
int SinkError(TIFF*, void* user, const char*, const char*, va_list)
{
    static_cast<Sink*>(user)->failed = true;
    return 1;
}
int SinkWarning(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

} // namespace

std::optional<std::vector<uint8_t>> TiffWriteRaw(
    const TiffRawLayout& layout, const std::vector<std::vector<uint8_t>>& pieces)
{
    Sink sink;
    std::unique_ptr<TIFFOpenOptions, decltype(&TIFFOpenOptionsFree)> options(
        TIFFOpenOptionsAlloc(), TIFFOpenOptionsFree);
    if (!options)
        return std::nullopt;
    // The handlers are set before the open, so errors raised during TIFFClientOpenExt reach the
    // sink as well.
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), SinkError, &sink);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), SinkWarning, &sink);
    std::unique_ptr<TIFF, decltype(&TIFFClose)> tif(
        TIFFClientOpenExt("raw", layout.bigEndian ? "wb" : "wl", &sink, ReadSink, WriteSink, SeekSink,
            CloseSink, SinkSize, MapNothing, UnmapNothing, options.get()),
        TIFFClose);
    if (!tif)
        return std::nullopt;
    TIFF* t = tif.get();
    // Tiles need both sides above 0; a single 0 side falls back to strips.
    const bool tiled = layout.tileWidth > 0 && layout.tileLength > 0;
    bool ok = TIFFSetField(t, TIFFTAG_IMAGEWIDTH, layout.width)
        && TIFFSetField(t, TIFFTAG_IMAGELENGTH, layout.height)
        && TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, layout.bits)
        && TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, layout.samples)
        && TIFFSetField(t, TIFFTAG_COMPRESSION, layout.compression)
        && TIFFSetField(t, TIFFTAG_PHOTOMETRIC, layout.photometric)
        && TIFFSetField(t, TIFFTAG_PLANARCONFIG, layout.planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG)
        && TIFFSetField(t, TIFFTAG_ORIENTATION, layout.orientation)
        && TIFFSetField(t, TIFFTAG_FILLORDER, layout.fillOrder);
    if (ok && !layout.extra.empty())
        ok = TIFFSetField(t, TIFFTAG_EXTRASAMPLES, uint16_t(layout.extra.size()), layout.extra.data());
    if (ok && layout.photometric == PHOTOMETRIC_YCBCR) {
        ok = TIFFSetField(t, TIFFTAG_YCBCRSUBSAMPLING, layout.subsamplingAcross, layout.subsamplingDown);
        // ReferenceBlackWhite is written only when it holds exactly six numbers; any other size
        // leaves the tag out.
        if (ok && layout.referenceBlackWhite && layout.referenceBlackWhite->size() == 6)
            ok = TIFFSetField(t, TIFFTAG_REFERENCEBLACKWHITE, layout.referenceBlackWhite->data());
    }
    if (ok && layout.photometric == PHOTOMETRIC_PALETTE) {
        // A palette has 2^bits entries per channel. Example: bits 8 gives 256 entries, so colormap
        // must hold 768 values.
        const size_t entries = size_t(1) << layout.bits;
        if (layout.bits > 16 || layout.colormap.size() != 3 * entries)
            return std::nullopt;
        // The red, green and blue tables are consecutive slices of the one vector, passed as three
        // pointers.
        auto* map = const_cast<uint16_t*>(layout.colormap.data());
        ok = TIFFSetField(t, TIFFTAG_COLORMAP, map, map + entries, map + 2 * entries);
    }
    if (ok && layout.predictor != PREDICTOR_NONE)
        ok = TIFFSetField(t, TIFFTAG_PREDICTOR, layout.predictor);
    if (ok && layout.compression == COMPRESSION_WEBP && layout.lossless)
        ok = TIFFSetField(t, TIFFTAG_WEBP_LOSSLESS, 1);
    if (ok && layout.compression == COMPRESSION_LERC && layout.lossless)
        ok = TIFFSetField(t, TIFFTAG_LERC_MAXZERROR, 0.0);
    if (ok && tiled)
        ok = TIFFSetField(t, TIFFTAG_TILEWIDTH, layout.tileWidth)
            && TIFFSetField(t, TIFFTAG_TILELENGTH, layout.tileLength);
    else if (ok)
        ok = TIFFSetField(
            t, TIFFTAG_ROWSPERSTRIP, layout.rowsPerStrip > 0 ? layout.rowsPerStrip : layout.height);
    if (!ok)
        return std::nullopt;
    // Counted only after every tag is set, because libtiff derives it from the sizes, strips or
    // tiles and planar config. Example: 100×100 in 64×64 tiles gives 4; separate planes with 3
    // samples give 12.
    const uint32_t count = tiled ? TIFFNumberOfTiles(t) : TIFFNumberOfStrips(t);
    if (pieces.size() != count)
        return std::nullopt;
    for (uint32_t i = 0; i < count; ++i) {
        auto* data = const_cast<uint8_t*>(pieces[i].data());
        const auto bytes = tmsize_t(pieces[i].size());
        // Where compressed, the pieces go into the file as given; otherwise libtiff encodes each
        // one with the layout's codec.
        const tmsize_t written = layout.compressed
            ? (tiled ? TIFFWriteRawTile(t, i, data, bytes) : TIFFWriteRawStrip(t, i, data, bytes))
            : (tiled ? TIFFWriteEncodedTile(t, i, data, bytes) : TIFFWriteEncodedStrip(t, i, data, bytes));
        if (written < 0)
            return std::nullopt;
    }
    if (!TIFFWriteDirectory(t))
        return std::nullopt;
    // Closing flushes the file, and it may report errors too, so failed is checked only after the
    // reset.
    tif.reset();
    if (sink.failed)
        return std::nullopt;
    return std::move(sink.bytes);
}

} // namespace platform::raster::testing
