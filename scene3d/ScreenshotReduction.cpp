#include "scene3d/ScreenshotReduction.h"

#include "graphics/TwzBitmap.h"
#include "platform/rtl/Threads.h"

#include <sched.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define GF_REDUCTION_AVX2 1
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <exception>
#include <utility>

namespace scene3d {

namespace {

/// Tiles queued beyond the one being reduced: the caller renders ahead by this many.
constexpr size_t kMaxPending = 2;
/// Rows of a tile one thread sums at a time.
constexpr int64_t kChunkRows = 16;
/// Output rows one thread adds into at a time.
constexpr int64_t kChunkOutputRows = 4;
/// Whole large pixels one difference of running sums may span: the sums of each colour are
/// kept in 16 bits.
constexpr int64_t kMaxWholeRun = 256;
constexpr int32_t kMaxWorkers = 8;

/// The share of each output pixel along one axis that lies within [from, to).
std::vector<float> Coverage(double from, double to, int32_t count)
{
    std::vector<float> shares(static_cast<size_t>(std::max(count, 0)));
    for (int32_t i = 0; i < count; ++i) {
        const double pixel = i;
        shares[static_cast<size_t>(i)]
            = static_cast<float>(std::clamp(std::min(to, pixel + 1) - std::max(from, pixel), 0.0, 1.0));
    }
    return shares;
}

#if defined(GF_REDUCTION_AVX2)
bool HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

/// The running sums of eight words: each half of the register sums its own four, then the
/// first half's total goes into the second.
__attribute__((target("avx2"))) inline __m256i RunningSums8(__m256i v)
{
    v = _mm256_add_epi32(v, _mm256_slli_si256(v, 4));
    v = _mm256_add_epi32(v, _mm256_slli_si256(v, 8));
    const __m256i lastOfHalf = _mm256_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 3, 3));
    return _mm256_add_epi32(v, _mm256_permute2x128_si256(lastOfHalf, lastOfHalf, 0x08));
}

/// The running sums of SumRows eight pixels at a time, where the processor has the wide
/// registers: returns how many pixels it summed, from the first on, and adds their bits to
/// `any`.
__attribute__((target("avx2"))) int64_t RunningSumsAvx2(
    const uint32_t* source, int64_t count, uint32_t* sums, uint32_t& any)
{
    const __m256i halves = _mm256_set1_epi32(0x00FF00FF);
    const __m256i spreadAlpha = _mm256_setr_epi8(3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15, 3, 3,
        3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15);
    const __m256i last = _mm256_set1_epi32(7);
    __m256i anyWide = _mm256_setzero_si256();
    __m256i blueRedCarry = _mm256_setzero_si256();
    __m256i greenAlphaCarry = _mm256_setzero_si256();
    int64_t x = 0;
    for (; x + 8 <= count; x += 8) {
        const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + x));
        anyWide = _mm256_or_si256(anyWide, p);
        const __m256i limited = _mm256_min_epu8(p, _mm256_shuffle_epi8(p, spreadAlpha));
        const __m256i br = _mm256_add_epi32(RunningSums8(_mm256_and_si256(limited, halves)), blueRedCarry);
        const __m256i ga = _mm256_add_epi32(
            RunningSums8(_mm256_and_si256(_mm256_srli_epi32(limited, 8), halves)), greenAlphaCarry);
        const __m256i low = _mm256_unpacklo_epi32(ga, br);
        const __m256i high = _mm256_unpackhi_epi32(ga, br);
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(sums + 2 * (x + 1)), _mm256_permute2x128_si256(low, high, 0x20));
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(sums + 2 * (x + 5)), _mm256_permute2x128_si256(low, high, 0x31));
        blueRedCarry = _mm256_permutevar8x32_epi32(br, last);
        greenAlphaCarry = _mm256_permutevar8x32_epi32(ga, last);
    }
    __m128i folded = _mm_or_si128(_mm256_castsi256_si128(anyWide), _mm256_extracti128_si256(anyWide, 1));
    folded = _mm_or_si128(folded, _mm_srli_si128(folded, 8));
    folded = _mm_or_si128(folded, _mm_srli_si128(folded, 4));
    any |= static_cast<uint32_t>(_mm_cvtsi128_si32(folded));
    return x;
}
#endif

int32_t CoresToRunOn()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0)
        return 1;
    return std::max(CPU_COUNT(&set), 1);
}

} // namespace

/// How the pixels of the supersampled picture fall onto the pixels of the output along one
/// axis: pixel i of the large picture covers [origin + i k, origin + (i + 1) k) of the output,
/// which touches at most three output pixels.
struct ScreenshotReduction::Axis {
    std::vector<int32_t> First; // the first output pixel touched
    std::vector<std::array<float, 3>> Weights; // the share of each output pixel from there on

    Axis(double origin, double k, int64_t count)
        : First(static_cast<size_t>(count))
        , Weights(static_cast<size_t>(count))
    {
        for (int64_t i = 0; i < count; ++i) {
            const double from = origin + static_cast<double>(i) * k;
            const double to = from + k;
            const double first = std::floor(from);
            First[static_cast<size_t>(i)] = static_cast<int32_t>(first);
            std::array<float, 3>& w = Weights[static_cast<size_t>(i)];
            for (int n = 0; n < 3; ++n) {
                const double lo = std::max(from, first + n);
                const double hi = std::min(to, first + n + 1);
                w[static_cast<size_t>(n)] = hi > lo ? static_cast<float>(hi - lo) : 0.0f;
            }
        }
    }
};

ScreenshotReduction::ScreenshotReduction(TwzBitmap& output, const TwzRect& target, int64_t bigWidth,
    int64_t bigHeight, uint32_t background, int32_t workers)
    : m_output(output)
    , m_columns(
          std::make_unique<Axis>(target.Left, RectWidth(target) / static_cast<double>(bigWidth), bigWidth))
    , m_rows(
          std::make_unique<Axis>(target.Top, RectHeight(target) / static_cast<double>(bigHeight), bigHeight))
    , m_columnShares(Coverage(target.Left, target.Right, output.GetWidth()))
    , m_rowShares(Coverage(target.Top, target.Bottom, output.GetHeight()))
    , m_background(background)
    , m_width(output.GetWidth())
    , m_height(output.GetHeight())
{
    // Each output column takes a run of large columns: whole ones between the two its edges
    // cut. The large pixels come in order, so the columns each touches come in order too.
    m_columnWhole = static_cast<float>(RectWidth(target) / static_cast<double>(bigWidth));
    m_columnSpans.resize(static_cast<size_t>(std::max(m_width, 0)));
    std::vector<uint8_t> touched(m_columnSpans.size(), 0);
    for (int64_t i = 0; i < bigWidth; ++i) {
        for (int n = 0; n < 3; ++n) {
            const float w = m_columns->Weights[static_cast<size_t>(i)][static_cast<size_t>(n)];
            const int32_t c = m_columns->First[static_cast<size_t>(i)] + n;
            if (w == 0 || c < 0 || c >= m_width)
                continue;
            ColumnSpan& span = m_columnSpans[static_cast<size_t>(c)];
            if (!touched[static_cast<size_t>(c)]) {
                touched[static_cast<size_t>(c)] = 1;
                span.Left = i;
                span.LeftWeight = w;
            }
            span.Right = i;
            span.RightWeight = w;
        }
    }
    for (ColumnSpan& span : m_columnSpans) {
        if (span.Right == span.Left)
            span.RightWeight = 0;
        span.From = span.Left + 1;
        span.To = std::max(span.Right, span.From);
    }
    if (workers <= 0)
        workers = CoresToRunOn();
    workers = std::min(workers, kMaxWorkers);
    m_helpers.reserve(static_cast<size_t>(std::max(workers - 1, 0)));
    // A thread the system will not start leaves its share to the others: the picture is the
    // same on any number of threads.
    for (int32_t i = 1; i < workers; ++i) {
        try {
            m_helpers.push_back(rtl::StartThread([this] { Helper(); }));
        } catch (const std::exception&) {
            break;
        }
    }
    try {
        m_thread = rtl::StartThread([this] { Run(); });
    } catch (const std::exception&) {
        // AddTile reduces each tile on the caller's thread instead.
    }
}

ScreenshotReduction::~ScreenshotReduction()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    {
        std::lock_guard lock(m_helperMutex);
        m_helpersStop = true;
    }
    m_helperWake.notify_all();
    for (std::thread& helper : m_helpers)
        helper.join();
}

void ScreenshotReduction::AddTile(
    const uint32_t* pixels, int32_t tileWidth, int32_t tileHeight, int64_t left, int64_t top, bool redFirst)
{
    if (!pixels) {
        WriteFinishedRows();
        return;
    }
    const size_t count
        = static_cast<size_t>(std::max(tileWidth, 0)) * static_cast<size_t>(std::max(tileHeight, 0));
    AddTile(tileWidth, tileHeight, left, top, [&](uint32_t* into, bool& order) {
        std::copy(pixels, pixels + count, into);
        order = redFirst;
        return true;
    });
}

bool ScreenshotReduction::AddTile(int32_t tileWidth, int32_t tileHeight, int64_t left, int64_t top,
    const std::function<bool(uint32_t* pixels, bool& redFirst)>& fill)
{
    RaiseFailure();
    WriteFinishedRows();
    if (tileWidth <= 0 || tileHeight <= 0)
        return false;
    Tile tile;
    {
        std::lock_guard lock(m_mutex);
        if (!m_spare.empty()) {
            tile.pixels = std::move(m_spare.back());
            m_spare.pop_back();
        }
    }
    // A spare tile's memory is reused as it is: the caller writes every pixel.
    tile.pixels.resize(static_cast<size_t>(tileWidth) * static_cast<size_t>(tileHeight));
    if (!fill(tile.pixels.data(), tile.redFirst)) {
        std::lock_guard lock(m_mutex);
        m_spare.push_back(std::move(tile.pixels));
        return false;
    }
    tile.width = tileWidth;
    tile.height = tileHeight;
    tile.left = left;
    tile.top = top;
    if (!m_thread.joinable()) {
        // No reducing thread: the tile is reduced here, with the helpers there are.
        Reduce(tile);
        {
            std::lock_guard lock(m_mutex);
            m_spare.push_back(std::move(tile.pixels));
        }
        WriteFinishedRows();
        return true;
    }
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_pending.size() < kMaxPending; });
        m_pending.push_back(std::move(tile));
    }
    m_changed.notify_all();
    return true;
}

void ScreenshotReduction::Finish()
{
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_pending.empty() && !m_busy; });
    }
    RaiseFailure();
    // The reducing thread is idle: what it held is this thread's now.
    FinishAbove(m_bandTop + static_cast<int32_t>(m_band.size() / (static_cast<size_t>(m_width) * 4)));
    WriteFinishedRows();
}

void ScreenshotReduction::Run()
{
    for (;;) {
        Tile tile;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [&] { return m_stop || !m_pending.empty(); });
            if (m_stop)
                return;
            tile = std::move(m_pending.front());
            m_pending.pop_front();
            m_busy = true;
        }
        m_changed.notify_all();
        // After a failure the rows held are incomplete: the tiles still coming are dropped,
        // and the caller hears of the failure at its next call.
        std::exception_ptr failure;
        if (!Failed()) {
            try {
                Reduce(tile);
            } catch (...) {
                failure = std::current_exception();
            }
        }
        {
            std::lock_guard lock(m_mutex);
            if (failure && !m_failure)
                m_failure = failure;
            m_spare.push_back(std::move(tile.pixels));
            m_busy = false;
        }
        m_changed.notify_all();
    }
}

bool ScreenshotReduction::Failed()
{
    std::lock_guard lock(m_mutex);
    return m_failure != nullptr;
}

void ScreenshotReduction::RaiseFailure()
{
    std::exception_ptr failure;
    {
        std::lock_guard lock(m_mutex);
        failure = m_failure;
    }
    if (failure)
        std::rethrow_exception(failure);
}

void ScreenshotReduction::Reduce(const Tile& tile)
{
    const int64_t bigWidth = static_cast<int64_t>(m_columns->First.size());
    const int64_t bigHeight = static_cast<int64_t>(m_rows->First.size());
    const int64_t columns = std::min<int64_t>(tile.width, bigWidth - tile.left);
    const int64_t rows = std::min<int64_t>(tile.height, bigHeight - tile.top);
    if (columns <= 0 || rows <= 0 || tile.left < 0 || tile.top < 0 || m_width <= 0)
        return;
    if (tile.top != m_tileRowTop) {
        BeginTileRow(tile.top, tile.top + rows);
        m_tileRowTop = tile.top;
    }
    // The output columns the tile reaches.
    const int32_t first = std::max(m_columns->First[static_cast<size_t>(tile.left)], 0);
    const int32_t last
        = std::min(m_columns->First[static_cast<size_t>(tile.left + columns - 1)] + 2, m_width - 1);
    if (last < first)
        return;
    m_spreadFirst = first;
    m_spreadColumns = last - first + 1;
    // What of each output column's run lies in this tile, in the tile's own columns.
    const int64_t end = tile.left + columns;
    m_taps.resize(static_cast<size_t>(m_spreadColumns));
    for (int32_t c = 0; c < m_spreadColumns; ++c) {
        const ColumnSpan& span = m_columnSpans[static_cast<size_t>(first) + static_cast<size_t>(c)];
        ColumnTaps& taps = m_taps[static_cast<size_t>(c)];
        taps.From = static_cast<int32_t>(std::clamp(span.From, tile.left, end) - tile.left);
        taps.To = std::max(static_cast<int32_t>(std::clamp(span.To, tile.left, end) - tile.left), taps.From);
        const bool left = span.LeftWeight != 0 && span.Left >= tile.left && span.Left < end;
        taps.Left = left ? static_cast<int32_t>(span.Left - tile.left) : 0;
        const bool right = span.RightWeight != 0 && span.Right >= tile.left && span.Right < end;
        taps.Right = right ? static_cast<int32_t>(span.Right - tile.left) : 0;
        taps.Weights[0] = left ? span.LeftWeight : 0;
        taps.Weights[1] = right ? span.RightWeight : 0;
        taps.Weights[2] = m_columnWhole;
        taps.Adjacent = left && right && taps.Left + 1 == taps.From && taps.Right == taps.To
            && taps.To - taps.From <= kMaxWholeRun;
    }
    const size_t rowFloats = static_cast<size_t>(m_spreadColumns) * 4;
    m_spread.resize(static_cast<size_t>(rows) * rowFloats);
    m_spreadUsed.assign(static_cast<size_t>(rows), 0);

    // Across: each large row summed over the output columns, rows shared among the threads.
    ParallelFor(rows, kChunkRows, [&](int64_t from, int64_t to) { SumRows(tile, from, to); });

    // Down: each output row the tile reaches takes the summed rows that touch it.
    const size_t stride = static_cast<size_t>(m_width) * 4;
    const int32_t held = static_cast<int32_t>(m_band.size() / stride);
    const int32_t top = std::max(m_rows->First[static_cast<size_t>(tile.top)], m_bandTop);
    const int32_t bottom
        = std::min(m_rows->First[static_cast<size_t>(tile.top + rows - 1)] + 3, m_bandTop + held);
    if (bottom > top)
        ParallelFor(bottom - top, kChunkOutputRows, [&](int64_t from, int64_t to) {
            AddRowsDown(tile, rows, top + static_cast<int32_t>(from), top + static_cast<int32_t>(to));
        });
}

void ScreenshotReduction::SumRows(const Tile& tile, int64_t firstRow, int64_t endRow)
{
    const int64_t count
        = std::min<int64_t>(tile.width, static_cast<int64_t>(m_columns->First.size()) - tile.left);
    const size_t rowFloats = static_cast<size_t>(m_spreadColumns) * 4;
    // Each thread's running sums of a row, kept from tile to tile: entry x holds the sums of
    // the large pixels before x, green and alpha in the halves of one word, blue and red in
    // the next. They wrap around, but a difference of two is the exact sum of at most
    // kMaxWholeRun pixels, which fits its halves.
    thread_local std::vector<uint32_t> runningSums;
    runningSums.resize(2 * (static_cast<size_t>(count) + 1));
    uint32_t* sums = runningSums.data();
    sums[0] = 0;
    sums[1] = 0;
    for (int64_t y = firstRow; y < endRow; ++y) {
        const uint32_t* source = tile.pixels.data() + y * tile.width;
        // A row like the one before it (the inside of a flat face, the background) sums alike:
        // whole faces of a picture are rows of one colour.
        if (y > firstRow
            && std::memcmp(source, source - tile.width, static_cast<size_t>(count) * sizeof(uint32_t)) == 0) {
            m_spreadUsed[static_cast<size_t>(y)] = m_spreadUsed[static_cast<size_t>(y - 1)];
            if (m_spreadUsed[static_cast<size_t>(y)])
                std::memcpy(&m_spread[static_cast<size_t>(y) * rowFloats],
                    &m_spread[static_cast<size_t>(y - 1) * rowFloats], rowFloats * sizeof(float));
            continue;
        }
        // Each colour limited to its alpha on the way.
        uint32_t any = 0;
        int64_t x = 0;
#if defined(GF_REDUCTION_AVX2)
        if (HasAvx2())
            x = RunningSumsAvx2(source, count, sums, any);
#endif
#if defined(__SSE2__)
        // Four pixels at a time: the limit as a byte-wise minimum with the alpha spread over
        // its pixel, and the running sums within the four carried on from the last.
        const __m128i halves = _mm_set1_epi32(0x00FF00FF);
        __m128i anyWide = _mm_setzero_si128();
        __m128i blueRedCarry = _mm_set1_epi32(static_cast<int32_t>(sums[2 * x + 1]));
        __m128i greenAlphaCarry = _mm_set1_epi32(static_cast<int32_t>(sums[2 * x]));
        for (; x + 4 <= count; x += 4) {
            const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + x));
            anyWide = _mm_or_si128(anyWide, p);
            __m128i a = _mm_srli_epi32(p, 24);
            a = _mm_or_si128(a, _mm_slli_epi32(a, 8));
            a = _mm_or_si128(a, _mm_slli_epi32(a, 16));
            const __m128i limited = _mm_min_epu8(p, a);
            __m128i br = _mm_and_si128(limited, halves);
            __m128i ga = _mm_and_si128(_mm_srli_epi32(limited, 8), halves);
            br = _mm_add_epi32(br, _mm_slli_si128(br, 4));
            ga = _mm_add_epi32(ga, _mm_slli_si128(ga, 4));
            br = _mm_add_epi32(br, _mm_slli_si128(br, 8));
            ga = _mm_add_epi32(ga, _mm_slli_si128(ga, 8));
            br = _mm_add_epi32(br, blueRedCarry);
            ga = _mm_add_epi32(ga, greenAlphaCarry);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + 2 * (x + 1)), _mm_unpacklo_epi32(ga, br));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + 2 * (x + 3)), _mm_unpackhi_epi32(ga, br));
            blueRedCarry = _mm_shuffle_epi32(br, _MM_SHUFFLE(3, 3, 3, 3));
            greenAlphaCarry = _mm_shuffle_epi32(ga, _MM_SHUFFLE(3, 3, 3, 3));
        }
        anyWide = _mm_or_si128(anyWide, _mm_srli_si128(anyWide, 8));
        anyWide = _mm_or_si128(anyWide, _mm_srli_si128(anyWide, 4));
        any |= static_cast<uint32_t>(_mm_cvtsi128_si32(anyWide));
#endif
        for (; x < count; ++x) {
            const uint32_t p = source[x];
            const uint32_t a = p >> 24;
            const uint32_t r = std::min((p >> 16) & 0xFF, a);
            const uint32_t g = std::min((p >> 8) & 0xFF, a);
            const uint32_t b = std::min(p & 0xFF, a);
            sums[2 * x + 2] = sums[2 * x] + (a << 16 | g);
            sums[2 * x + 3] = sums[2 * x + 1] + (r << 16 | b);
            any |= p;
        }
        m_spreadUsed[static_cast<size_t>(y)] = any ? 1 : 0;
        if (!any)
            continue;
        // Output column by output column: the whole pixels as the difference of the sums at
        // the two ends of their run, the cut ones as the difference of neighbouring sums.
        float* spread = &m_spread[static_cast<size_t>(y) * rowFloats];
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        // The halves of each word of sums, green and alpha then blue and red, as blue, green,
        // red and alpha.
        constexpr int kChannelOrder = _MM_SHUFFLE(1, 3, 0, 2);
        const auto at
            = [&](int64_t i) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(sums + 2 * i)); };
        // The channels of the difference of running sums j and i.
        const auto channels = [&](int64_t i, int64_t j) {
            const __m128i d = _mm_shufflelo_epi16(_mm_sub_epi32(at(j), at(i)), kChannelOrder);
            return _mm_cvtepi32_ps(_mm_unpacklo_epi16(d, zero));
        };
        for (const ColumnTaps& taps : m_taps) {
            const __m128 weights = _mm_loadu_ps(taps.Weights);
            const __m128 left = _mm_shuffle_ps(weights, weights, _MM_SHUFFLE(0, 0, 0, 0));
            const __m128 right = _mm_shuffle_ps(weights, weights, _MM_SHUFFLE(1, 1, 1, 1));
            const __m128 whole = _mm_shuffle_ps(weights, weights, _MM_SHUFFLE(2, 2, 2, 2));
            __m128 cell;
            if (taps.Adjacent) {
                // The left cut pixel and the whole run side by side, from four sums in a row.
                const __m128i from = at(taps.From);
                const __m128i to = at(taps.To);
                __m128i cutAndRun
                    = _mm_sub_epi32(_mm_unpacklo_epi64(from, to), _mm_unpacklo_epi64(at(taps.Left), from));
                cutAndRun = _mm_shufflehi_epi16(_mm_shufflelo_epi16(cutAndRun, kChannelOrder), kChannelOrder);
                const __m128i rightCut
                    = _mm_shufflelo_epi16(_mm_sub_epi32(at(taps.To + 1), to), kChannelOrder);
                cell = _mm_add_ps(_mm_mul_ps(left, _mm_cvtepi32_ps(_mm_unpacklo_epi16(cutAndRun, zero))),
                    _mm_mul_ps(whole, _mm_cvtepi32_ps(_mm_unpackhi_epi16(cutAndRun, zero))));
                cell = _mm_add_ps(
                    cell, _mm_mul_ps(right, _mm_cvtepi32_ps(_mm_unpacklo_epi16(rightCut, zero))));
            } else {
                cell = _mm_add_ps(_mm_mul_ps(left, channels(taps.Left, taps.Left + 1)),
                    _mm_mul_ps(right, channels(taps.Right, taps.Right + 1)));
                for (int64_t from = taps.From; from < taps.To; from += kMaxWholeRun)
                    cell = _mm_add_ps(cell,
                        _mm_mul_ps(whole, channels(from, std::min<int64_t>(from + kMaxWholeRun, taps.To))));
            }
            // Red first: its sums sit where blue's belong.
            if (tile.redFirst)
                cell = _mm_shuffle_ps(cell, cell, _MM_SHUFFLE(3, 0, 1, 2));
            _mm_storeu_ps(spread, cell);
            spread += 4;
        }
#else
        const auto add = [&](float* cell, float w, int64_t i, int64_t j) {
            const uint32_t greenAlpha = sums[2 * j] - sums[2 * i];
            const uint32_t blueRed = sums[2 * j + 1] - sums[2 * i + 1];
            cell[0] += w * static_cast<float>(blueRed & 0xFFFF);
            cell[1] += w * static_cast<float>(greenAlpha & 0xFFFF);
            cell[2] += w * static_cast<float>(blueRed >> 16);
            cell[3] += w * static_cast<float>(greenAlpha >> 16);
        };
        for (const ColumnTaps& taps : m_taps) {
            std::fill(spread, spread + 4, 0.0f);
            add(spread, taps.Weights[0], taps.Left, taps.Left + 1);
            add(spread, taps.Weights[1], taps.Right, taps.Right + 1);
            for (int64_t from = taps.From; from < taps.To; from += kMaxWholeRun)
                add(spread, taps.Weights[2], from, std::min<int64_t>(from + kMaxWholeRun, taps.To));
            if (tile.redFirst)
                std::swap(spread[0], spread[2]);
            spread += 4;
        }
#endif
    }
}

void ScreenshotReduction::AddRowsDown(const Tile& tile, int64_t rows, int32_t firstRow, int32_t endRow)
{
    const size_t stride = static_cast<size_t>(m_width) * 4;
    const size_t rowFloats = static_cast<size_t>(m_spreadColumns) * 4;
    const int32_t* firsts = m_rows->First.data() + tile.top;
    for (int32_t row = firstRow; row < endRow; ++row) {
        float* target
            = &m_band[static_cast<size_t>(row - m_bandTop) * stride + static_cast<size_t>(m_spreadFirst) * 4];
        // The large rows that touch this output row: those starting at most two rows above it.
        for (int64_t y = std::lower_bound(firsts, firsts + rows, row - 2) - firsts;
             y < rows && firsts[y] <= row; ++y) {
            const float wy
                = m_rows->Weights[static_cast<size_t>(tile.top + y)][static_cast<size_t>(row - firsts[y])];
            if (wy == 0 || !m_spreadUsed[static_cast<size_t>(y)])
                continue;
            const float* source = &m_spread[static_cast<size_t>(y) * rowFloats];
            for (size_t i = 0; i < rowFloats; ++i)
                target[i] += wy * source[i];
        }
    }
}

void ScreenshotReduction::BeginTileRow(int64_t bigTop, int64_t bigBottom)
{
    const int32_t top = m_rows->First[static_cast<size_t>(bigTop)];
    const int32_t bottom = m_rows->First[static_cast<size_t>(bigBottom - 1)] + 3;
    FinishAbove(top);
    const size_t stride = static_cast<size_t>(m_width) * 4;
    const size_t keep = m_band.size() / stride;
    const size_t rows = static_cast<size_t>(std::max(bottom - m_bandTop, 0));
    if (rows > keep)
        m_band.resize(rows * stride, 0.0f);
}

void ScreenshotReduction::FinishAbove(int32_t row)
{
    const size_t stride = static_cast<size_t>(m_width) * 4;
    if (stride == 0)
        return;
    const int32_t held = static_cast<int32_t>(m_band.size() / stride);
    const int32_t done = std::clamp(row - m_bandTop, 0, held);
    // Blue, green, red and alpha, as the cells hold them.
    const float background[4]
        = { static_cast<float>(m_background & 0xFF), static_cast<float>((m_background >> 8) & 0xFF),
              static_cast<float>((m_background >> 16) & 0xFF), static_cast<float>(m_background >> 24) };
    // Columns with a share of the picture lie in one run, as the target is one interval.
    const auto firstShared
        = std::find_if(m_columnShares.begin(), m_columnShares.end(), [](float s) { return s != 0; });
    const int32_t first = static_cast<int32_t>(firstShared - m_columnShares.begin());
    int32_t end = m_width;
    while (end > first && m_columnShares[static_cast<size_t>(end - 1)] == 0)
        --end;
    std::deque<FinishedRow> finished;
    std::vector<std::vector<uint32_t>> spare;
    if (done > 0) {
        std::lock_guard lock(m_mutex);
        spare.swap(m_spareRows);
    }
    for (int32_t r = 0; r < done; ++r) {
        const int32_t y = m_bandTop + r;
        if (y < 0 || y >= m_height || end <= first)
            continue;
        const float rowShare = m_rowShares[static_cast<size_t>(y)];
        if (rowShare == 0)
            continue;
        FinishedRow out;
        out.row = y;
        out.first = first;
        if (!spare.empty()) {
            out.pixels = std::move(spare.back());
            spare.pop_back();
        }
        out.pixels.resize(static_cast<size_t>(end - first));
        const float* cells = &m_band[static_cast<size_t>(r) * stride];
        uint32_t* pixels = out.pixels.data();
        // The tiles show the background themselves; it fills only what they leave of the
        // pixel. Each sum is rounded to the nearest whole number (every sum is at least 0),
        // each colour then limited to the alpha.
#if defined(__SSE2__)
        const __m128 under = _mm_loadu_ps(background);
        const __m128 half = _mm_set1_ps(0.5f);
        const __m128 top = _mm_set1_ps(255.0f);
        for (int32_t x = first; x < end; ++x) {
            const __m128 rest = _mm_set1_ps(1 - rowShare * m_columnShares[static_cast<size_t>(x)]);
            __m128 v = _mm_add_ps(
                _mm_add_ps(_mm_loadu_ps(cells + static_cast<size_t>(x) * 4), _mm_mul_ps(rest, under)), half);
            v = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), top);
            __m128i whole = _mm_cvttps_epi32(v);
            whole = _mm_min_epi16(whole, _mm_shuffle_epi32(whole, _MM_SHUFFLE(3, 3, 3, 3)));
            whole = _mm_packs_epi32(whole, whole);
            pixels[x - first] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(whole, whole)));
        }
#else
        for (int32_t x = first; x < end; ++x) {
            const float rest = 1 - rowShare * m_columnShares[static_cast<size_t>(x)];
            const float* cell = cells + static_cast<size_t>(x) * 4;
            uint32_t v[4];
            for (int k = 0; k < 4; ++k)
                v[k] = static_cast<uint32_t>(std::clamp(cell[k] + rest * background[k] + 0.5f, 0.0f, 255.0f));
            for (int k = 0; k < 3; ++k)
                v[k] = std::min(v[k], v[3]);
            pixels[x - first] = v[3] << 24 | v[2] << 16 | v[1] << 8 | v[0];
        }
#endif
        finished.push_back(std::move(out));
    }
    m_band.erase(m_band.begin(), m_band.begin() + static_cast<ptrdiff_t>(static_cast<size_t>(done) * stride));
    m_bandTop += done;
    if (m_bandTop < row) {
        // Rows no tile reached: they keep the background.
        m_bandTop = row;
        m_band.clear();
    }
    if (!finished.empty() || !spare.empty()) {
        std::lock_guard lock(m_mutex);
        for (FinishedRow& out : finished)
            m_finished.push_back(std::move(out));
        for (std::vector<uint32_t>& pixels : spare)
            m_spareRows.push_back(std::move(pixels));
    }
}

void ScreenshotReduction::WriteFinishedRows()
{
    std::deque<FinishedRow> finished;
    {
        std::lock_guard lock(m_mutex);
        finished.swap(m_finished);
    }
    for (const FinishedRow& out : finished) {
        uint32_t* row = m_output.GetScanline(out.row);
        if (row)
            std::copy(out.pixels.begin(), out.pixels.end(), row + out.first);
    }
    if (!finished.empty()) {
        std::lock_guard lock(m_mutex);
        for (FinishedRow& out : finished)
            m_spareRows.push_back(std::move(out.pixels));
    }
}

void ScreenshotReduction::ParallelFor(
    int64_t count, int64_t chunk, const std::function<void(int64_t, int64_t)>& body)
{
    if (m_helpers.empty() || count <= chunk) {
        body(0, count);
        return;
    }
    {
        std::lock_guard lock(m_helperMutex);
        m_job = &body;
        m_jobCount = count;
        m_jobNext = 0;
        m_jobChunk = chunk;
        m_jobRunning = static_cast<int32_t>(m_helpers.size());
        ++m_jobGeneration;
    }
    m_helperWake.notify_all();
    RunChunks();
    std::exception_ptr failure;
    {
        std::unique_lock lock(m_helperMutex);
        // NOTE: the helpers run `body`, which lives in the caller's frame, until they are done.
        m_helperDone.wait(lock, [&] { return m_jobRunning == 0; });
        m_job = nullptr;
        failure = std::exchange(m_jobFailure, nullptr);
    }
    if (failure)
        std::rethrow_exception(failure);
}

void ScreenshotReduction::RunChunks()
{
    for (;;) {
        int64_t from = 0;
        int64_t to = 0;
        const std::function<void(int64_t, int64_t)>* job = nullptr;
        {
            std::lock_guard lock(m_helperMutex);
            if (!m_job || m_jobNext >= m_jobCount)
                return;
            from = m_jobNext;
            to = std::min(from + m_jobChunk, m_jobCount);
            m_jobNext = to;
            job = m_job;
        }
        try {
            (*job)(from, to);
        } catch (...) {
            // The first failure ends the step: no thread takes another chunk, and the thread
            // that started the step raises it once every helper is done.
            std::lock_guard lock(m_helperMutex);
            if (!m_jobFailure)
                m_jobFailure = std::current_exception();
            m_jobNext = m_jobCount;
            return;
        }
    }
}

void ScreenshotReduction::Helper()
{
    uint64_t seen = 0;
    for (;;) {
        {
            std::unique_lock lock(m_helperMutex);
            m_helperWake.wait(lock, [&] { return m_helpersStop || m_jobGeneration != seen; });
            if (m_helpersStop)
                return;
            seen = m_jobGeneration;
        }
        RunChunks();
        bool last = false;
        {
            std::lock_guard lock(m_helperMutex);
            last = --m_jobRunning == 0;
        }
        if (last)
            m_helperDone.notify_all();
    }
}

} // namespace scene3d
