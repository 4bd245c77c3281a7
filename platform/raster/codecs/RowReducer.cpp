#include "platform/raster/codecs/RowReducer.h"

#include <algorithm>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform::raster::detail {

// On the scale used here an output pixel is `from` long and a source pixel `to`: source pixel
// i covers [i x to, (i + 1) x to), and since to <= from it reaches into two output pixels at
// most. The positions are whole numbers, so the shares add up exactly.

RowReducer::RowReducer(ImageSize from, ImageSize to, uint32_t* out)
    : m_from(from)
    , m_to(to)
    , m_out(out)
    , m_columnShare(float(to.width) / float(from.width))
    , m_rowShare(float(to.height) / float(from.height))
    , m_across(size_t(to.width) * 4)
    , m_current(size_t(to.width) * 4)
    , m_next(size_t(to.width) * 4)
{ }

void RowReducer::ReduceAcross(const uint32_t* row)
{
    std::fill(m_across.begin(), m_across.end(), 0.0f);
    float* first = m_across.data();
    const float* const last = first + (m_across.size() - 4);
    int64_t start = 0;
    int64_t boundary = m_from.width;
#if defined(__SSE2__)
    // The four channels of a pixel side by side, each summed as the plain loop below sums it
    // (a product, then a sum, in the same order), so both give the same bits. The sum of the
    // output pixel stays in a register until the pixel is done: a large picture has tens of
    // millions of source pixels.
    const __m128i zero = _mm_setzero_si128();
    const __m128 columnShare = _mm_set1_ps(m_columnShare);
    __m128 sum = _mm_loadu_ps(first);
    for (int32_t x = 0; x < m_from.width; ++x) {
        const __m128i bytes = _mm_cvtsi32_si128(static_cast<int>(row[x]));
        const __m128 channels = _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero));
        const int64_t end = start + m_to.width;
        if (end <= boundary) {
            sum = _mm_add_ps(sum, _mm_mul_ps(channels, columnShare));
        } else {
            const float share = float(boundary - start) / float(m_from.width);
            sum = _mm_add_ps(sum, _mm_mul_ps(channels, _mm_set1_ps(share)));
            if (first < last)
                _mm_storeu_ps(first + 4,
                    _mm_add_ps(
                        _mm_loadu_ps(first + 4), _mm_mul_ps(channels, _mm_set1_ps(m_columnShare - share))));
        }
        start = end;
        if (start >= boundary) {
            boundary += m_from.width;
            if (first < last) {
                _mm_storeu_ps(first, sum);
                first += 4;
                sum = _mm_loadu_ps(first);
            }
        }
    }
    _mm_storeu_ps(first, sum);
#else
    for (int32_t x = 0; x < m_from.width; ++x) {
        const uint32_t p = row[x];
        const float channels[4]
            = { float(p & 0xFF), float((p >> 8) & 0xFF), float((p >> 16) & 0xFF), float(p >> 24) };
        const int64_t end = start + m_to.width;
        if (end <= boundary) {
            for (int k = 0; k < 4; ++k)
                first[k] += channels[k] * m_columnShare;
        } else {
            const float share = float(boundary - start) / float(m_from.width);
            for (int k = 0; k < 4; ++k)
                first[k] += channels[k] * share;
            if (first < last)
                for (int k = 0; k < 4; ++k)
                    first[4 + k] += channels[k] * (m_columnShare - share);
        }
        start = end;
        if (start >= boundary) {
            boundary += m_from.width;
            if (first < last)
                first += 4;
        }
    }
#endif
}

void RowReducer::Push(const uint32_t* row)
{
    if (m_nextIn >= m_from.height || Done())
        return;
    ReduceAcross(row);
    const int64_t start = int64_t(m_nextIn) * m_to.height;
    const int64_t end = start + m_to.height;
    const int64_t boundary = int64_t(m_nextOut + 1) * m_from.height;
    if (end <= boundary) {
        for (size_t i = 0; i < m_across.size(); ++i)
            m_current[i] += m_across[i] * m_rowShare;
    } else {
        const float share = float(boundary - start) / float(m_from.height);
        for (size_t i = 0; i < m_across.size(); ++i) {
            m_current[i] += m_across[i] * share;
            m_next[i] += m_across[i] * (m_rowShare - share);
        }
    }
    ++m_nextIn;
    if (end >= boundary)
        EmitRow();
}

void RowReducer::EmitRow()
{
    uint32_t* out = m_out + size_t(m_nextOut) * size_t(m_to.width);
    for (int32_t x = 0; x < m_to.width; ++x) {
        const float* sum = m_current.data() + size_t(x) * 4;
        uint32_t channels[4];
        for (int k = 0; k < 4; ++k)
            channels[k] = uint32_t(std::clamp(sum[k] + 0.5f, 0.0f, 255.0f));
        // Rounding must not leave a colour above its alpha, which no premultiplied pixel has.
        for (int k = 0; k < 3; ++k)
            channels[k] = std::min(channels[k], channels[3]);
        out[x] = channels[0] | (channels[1] << 8) | (channels[2] << 16) | (channels[3] << 24);
    }
    std::swap(m_current, m_next);
    std::fill(m_next.begin(), m_next.end(), 0.0f);
    ++m_nextOut;
}

} // namespace platform::raster::detail
