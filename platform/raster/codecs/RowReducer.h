#pragma once

// Private to platform/raster/codecs: a picture reduced as its rows arrive, so a decoder
// never holds more than one row of the full-size picture.

#include "platform/raster/codecs/ImageCodecs.h"

#include <cstdint>
#include <vector>

namespace platform::raster::detail {

/// Averages the rows of a `from` picture into `to` (no larger in either direction) by the
/// area each source pixel covers: every output pixel is the mean of the source it stands
/// for, fractions of pixels at its edges included. Works on premultiplied pixels, so
/// transparent pixels weigh nothing in the colour. Allocates all it needs up front; Push
/// never throws.
class RowReducer {
public:
    /// `out` holds to.width x to.height pixels.
    RowReducer(ImageSize from, ImageSize to, uint32_t* out);

    /// The next source row, from.width premultiplied pixels.
    void Push(const uint32_t* row);
    /// True once every output row has been written.
    [[nodiscard]] bool Done() const { return m_nextOut >= m_to.height; }

private:
    void ReduceAcross(const uint32_t* row);
    void EmitRow();

    ImageSize m_from;
    ImageSize m_to;
    uint32_t* m_out;
    float m_columnShare; // what one source pixel gives in all, in output pixels
    float m_rowShare;
    std::vector<float> m_across; // one source row reduced across, four channels a pixel
    std::vector<float> m_current; // the output row being summed
    std::vector<float> m_next; // the share of the row after it
    int32_t m_nextIn = 0;
    int32_t m_nextOut = 0;
};

} // namespace platform::raster::detail
