// The palette is chosen in two steps. Boxes of colour space are split, each time where the
// split lowers the squared error most (judged on the pixels' own 8-bit values, not on a coarse
// grid), which places entries where the pixels are; then k-means rounds move each entry to
// the mean of the colours mapped to it. Both work on a histogram, so a picture of few colours
// costs little whatever its size.

#include "platform/raster/codecs/Quantizer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

namespace platform::raster::detail {
namespace {

// Masks off the top byte so only the 24 colour bits are counted: two pixels that differ only in
// alpha fall into one histogram entry.
constexpr uint32_t kRgbMask = 0xFFFFFFu;

// Histogram slots: the count sits above the colour and a mark that tells a used slot.
constexpr uint64_t kOccupied = uint64_t(1) << 24;
// A slot's low 32 bits hold the colour and the mark, so a slot's colour can be compared without
// its count. The mark keeps black's key (0 plus the mark) from reading as an empty slot, which is
// 0.
constexpr uint64_t kKeyMask = 0xFFFFFFFFu;
constexpr uint64_t kOne = uint64_t(1) << 32;
// Must be a power of two, since probing masks with the size less one and Grow only doubles it.
constexpr size_t kFirstSlots = size_t(1) << 10;
// Cubes keep the top 5 bits of each channel: 32 levels a side, 32768 cubes in all.
constexpr int kCubeBits = 5;

[[nodiscard]] size_t SlotOf(uint32_t color, size_t mask)
{
    // Multiplies by 2654435761 with 32-bit wraparound and drops the low 8 bits, which vary least
    // across nearby colours. `mask` must be a table size less one.
    return size_t((color * 2654435761u) >> 8) & mask;
}

[[nodiscard]] int32_t Channel(uint32_t color, int axis)
{
    // Axis 0 is red (bits 16 to 23), 1 green, 2 blue; for 0x123456, axis 1 gives 0x34.
    return int32_t(color >> (16 - 8 * axis) & 0xFFu);
}

[[nodiscard]] uint32_t Pack(int32_t red, int32_t green, int32_t blue)
{
    // Each channel must already be in 0..255, or it would spill into its neighbour.
    return uint32_t(red) << 16 | uint32_t(green) << 8 | uint32_t(blue);
}

/// Sums over a set of pixels; every term is a whole number below 2^53, so sums and
/// differences of them are exact.
struct Moments {
    double weight = 0;
    std::array<double, 3> sum {};
    double squares = 0;

    void Add(const Moments& other)
    {
        weight += other.weight;
        for (int axis = 0; axis < 3; ++axis)
            sum[axis] += other.sum[axis];
        squares += other.squares;
    }
    [[nodiscard]] Moments Minus(const Moments& other) const
    {
        Moments result = *this;
        result.weight -= other.weight;
        for (int axis = 0; axis < 3; ++axis)
            result.sum[axis] -= other.sum[axis];
        result.squares -= other.squares;
        return result;
    }
    /// The squared error of the set against its mean.
    [[nodiscard]] double Error() const
    {
        if (weight <= 0)
            return 0;
        // Uses squares less sum squared over weight, which equals the squared distances of all
        // pixels from the mean. For red values 0 and 10: 100 - 100/2 = 50, that is 25 + 25. The
        // max keeps rounding from giving a negative result.
        return std::max(0.0, squares - (sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]) / weight);
    }
    /// The squared error of the set against `color`.
    [[nodiscard]] double ErrorAgainst(uint32_t color) const
    {
        double error = squares;
        for (int axis = 0; axis < 3; ++axis) {
            const double value = Channel(color, axis);
            // Expands the distances from `color` to squares - 2·color·sum + weight·color², one
            // channel at a time.
            error += value * (weight * value - 2 * sum[axis]);
        }
        return std::max(0.0, error);
    }
    [[nodiscard]] uint32_t Mean() const
    {
        std::array<int32_t, 3> mean {};
        for (int axis = 0; axis < 3; ++axis)
            mean[axis] = std::clamp(int32_t(std::lround(sum[axis] / weight)), 0, 255);
        return Pack(mean[0], mean[1], mean[2]);
    }
};

/// Pixels of one colour, or of one small cube of colours when there are too many colours to
/// keep one by one; `color` is then their mean.
struct Bin {
    uint32_t color = 0;
    Moments moments;
};

std::vector<Bin> MakeBins(const ColorHistogram& histogram)
{
    std::vector<Bin> bins;
    histogram.ForEach([&](uint32_t color, const ColorHistogram::Sums& sums) {
        Bin bin { color, {} };
        bin.moments.weight = double(sums.count);
        bin.moments.sum = { double(sums.red), double(sums.green), double(sums.blue) };
        bin.moments.squares = double(sums.squares);
        bins.push_back(bin);
    });
    return bins;
}

struct Split {
    int axis = -1;
    // Pixels whose channel on `axis` is at most this value go to the lower part. An axis of -1
    // means no cut lowers the error.
    int32_t last = 0; // the last channel value of the lower part
    double gain = 0;
};

struct Box {
    size_t begin = 0;
    size_t end = 0;
    Moments moments;
    Split split;
};

/// Where cutting the box across one channel lowers the squared error most.
Split BestSplit(std::span<const Bin> bins, const Moments& total)
{
    // Holds the moments of every channel value on each axis, so the cut can be swept as a running
    // prefix.
    std::vector<Moments> planes(size_t(3) * 256);
    for (const Bin& bin : bins) {
        for (int axis = 0; axis < 3; ++axis)
            planes[size_t(axis) * 256 + size_t(Channel(bin.color, axis))].Add(bin.moments);
    }
    Split best;
    const double whole = total.Error();
    for (int axis = 0; axis < 3; ++axis) {
        Moments lower;
        // Stops at 254, because cutting after 255 leaves the upper part empty. Prefixes with no
        // weight are skipped, and the sweep ends once the lower part holds everything.
        for (int32_t value = 0; value < 255; ++value) {
            lower.Add(planes[size_t(axis) * 256 + size_t(value)]);
            if (lower.weight <= 0)
                continue;
            if (lower.weight >= total.weight)
                break;
            // For bins at red 0 and 10 (weight 1 each), the cut after 0 gains 50 - 0 - 0 = 50.
            // Only a positive gain is kept, since best starts at 0.
            const double gain = whole - lower.Error() - total.Minus(lower).Error();
            if (gain > best.gain)
                best = { axis, value, gain };
        }
    }
    return best;
}

Box MakeBox(std::span<const Bin> all, size_t begin, size_t end)
{
    Box box { begin, end, {}, {} };
    const std::span<const Bin> bins = all.subspan(begin, end - begin);
    for (const Bin& bin : bins)
        box.moments.Add(bin.moments);
    // A box of one bin keeps axis -1, so SplitBoxes never picks it.
    if (bins.size() > 1)
        box.split = BestSplit(bins, box.moments);
    return box;
}

std::vector<uint32_t> SplitBoxes(std::vector<Bin>& bins, size_t maxColors)
{
    std::vector<Box> boxes { MakeBox(bins, 0, bins.size()) };
    // Ends at maxColors boxes, or when no box has a cut that lowers the error. The box chosen is
    // the one whose best cut gains most.
    while (boxes.size() < maxColors) {
        const auto widest = std::max_element(boxes.begin(), boxes.end(),
            [](const Box& a, const Box& b) { return a.split.gain < b.split.gain; });
        if (widest->split.axis < 0)
            break;
        // Copied, because the box is overwritten below while its range and cut are still needed.
        const Box box = *widest;
        // Partitions in place, which keeps every box a contiguous range of `bins` and reorders the
        // caller's vector.
        const auto middle
            = std::partition(bins.begin() + ptrdiff_t(box.begin), bins.begin() + ptrdiff_t(box.end),
                [&](const Bin& bin) { return Channel(bin.color, box.split.axis) <= box.split.last; });
        const auto cut = size_t(middle - bins.begin());
        *widest = MakeBox(bins, box.begin, cut);
        boxes.push_back(MakeBox(bins, cut, box.end));
    }
    std::vector<uint32_t> palette;
    palette.reserve(boxes.size());
    for (const Box& box : boxes)
        palette.push_back(box.moments.Mean());
    return palette;
}

// k-means rounds stop when one lowers the error by less than this share, or after this many.
constexpr double kSettled = 1e-4;
constexpr int kMaxRounds = 24;

std::vector<uint32_t> Refine(std::span<const Bin> bins, std::vector<uint32_t> palette)
{
    std::vector<uint32_t> best = palette;
    double bestError = HUGE_VAL;
    std::vector<double> binErrors(bins.size());
    // The first round scores the box palette; each later round scores the palette moved in the
    // round before.
    for (int round = 0; round < kMaxRounds; ++round) {
        NearestColors nearest(palette);
        std::vector<Moments> clusters(palette.size());
        double error = 0;
        for (size_t i = 0; i < bins.size(); ++i) {
            const uint8_t index = nearest.Find(bins[i].color);
            clusters[index].Add(bins[i].moments);
            binErrors[i] = bins[i].moments.ErrorAgainst(palette[index]);
            error += binErrors[i];
        }
        // A round that does not lower the error ends the loop. The palette kept is the last one
        // that did.
        if (error >= bestError)
            break;
        // For example, an error of 1000 falling to 999.95 is within a ten-thousandth of 1000 and
        // counts as settled.
        const bool settled = bestError - error < kSettled * bestError;
        best = palette;
        bestError = error;
        if (settled || error <= 0)
            break;

        // An entry no colour chose takes the colour that is furthest from its own entry.
        std::vector<size_t> worst;
        for (size_t k = 0; k < palette.size(); ++k) {
            if (clusters[k].weight > 0) {
                palette[k] = clusters[k].Mean();
                continue;
            }
            // The ranking is built once per round, and only when some entry is empty. It holds as
            // many bins as there are entries, with the largest errors last so that pop_back hands
            // them out worst first. Ties go to the lower bin index.
            if (worst.empty()) {
                worst.resize(bins.size());
                std::iota(worst.begin(), worst.end(), size_t(0));
                const size_t n = std::min(palette.size(), worst.size());
                std::partial_sort(
                    worst.begin(), worst.begin() + ptrdiff_t(n), worst.end(), [&](size_t a, size_t b) {
                        return binErrors[a] > binErrors[b] || (binErrors[a] == binErrors[b] && a < b);
                    });
                worst.resize(n);
                std::reverse(worst.begin(), worst.end());
            }
            // When the bins run out, the entry keeps its colour.
            if (!worst.empty()) {
                palette[k] = bins[worst.back()].color;
                worst.pop_back();
            }
        }
    }
    return best;
}

constexpr int kRegionShift = 3;
// Regions are 8-value cubes, 32 a side. kUnmade marks a region whose candidates are not yet built.
constexpr int kRegionSide = 256 >> kRegionShift;
constexpr uint32_t kUnmade = UINT32_MAX;

[[nodiscard]] int32_t Squared(int32_t value)
{
    return value * value;
}

} // namespace

void ColorHistogram::Sums::Add(uint32_t color, uint64_t times)
{
    const uint64_t r = uint64_t(Channel(color, 0)), g = uint64_t(Channel(color, 1)),
                   b = uint64_t(Channel(color, 2));
    count += times;
    red += times * r;
    green += times * g;
    blue += times * b;
    // `times` lets ToCubes fold a colour's whole count in with one call.
    squares += times * (r * r + g * g + b * b);
}

ColorHistogram::ColorHistogram()
    : m_slots(kFirstSlots, 0)
{ }

void ColorHistogram::Add(uint32_t color)
{
    color &= kRgbMask;
    ++m_pixels;
    // A repeat of the last colour bumps its count through the cached slot. Grow and ToCubes clear
    // that pointer, because both replace the slot vector it points into.
    if (m_lastSlot && color == m_last) {
        *m_lastSlot += kOne;
        return;
    }
    if (!m_cubes.empty()) {
        AddToCube(color, 1);
        return;
    }
    const uint64_t key = kOccupied | color;
    const size_t mask = m_slots.size() - 1;
    size_t at = SlotOf(color, mask);
    // Linear probing. The table is kept at most half full, so an empty slot is always reached.
    while (m_slots[at] != 0 && (m_slots[at] & kKeyMask) != key)
        at = (at + 1) & mask;
    if (m_slots[at] == 0) {
        // The colour that would pass kExactColors is the first one counted by cube; all colours so
        // far move into cubes with it.
        if (m_distinct == kExactColors) {
            ToCubes();
            AddToCube(color, 1);
            return;
        }
        m_slots[at] = key;
        ++m_distinct;
    }
    m_slots[at] += kOne;
    m_last = color;
    m_lastSlot = &m_slots[at];
    // For 1024 slots, the 513th distinct colour doubles the table. This follows setting
    // m_lastSlot, and Grow clears it again.
    if (m_distinct * 2 > m_slots.size())
        Grow();
}

void ColorHistogram::Grow()
{
    std::vector<uint64_t> slots(m_slots.size() * 2, 0);
    const size_t mask = slots.size() - 1;
    for (uint64_t slot : m_slots) {
        if (slot == 0)
            continue;
        size_t at = SlotOf(uint32_t(slot & kRgbMask), mask);
        // Keys are already unique, so reinsertion only looks for an empty slot.
        while (slots[at] != 0)
            at = (at + 1) & mask;
        slots[at] = slot;
    }
    m_slots.swap(slots);
    m_lastSlot = nullptr;
}

void ColorHistogram::ToCubes()
{
    m_cubes.assign(size_t(1) << (3 * kCubeBits), Sums {});
    for (uint64_t slot : m_slots) {
        if (slot != 0)
            AddToCube(uint32_t(slot & kRgbMask), slot >> 32);
    }
    m_slots = {};
    m_lastSlot = nullptr;
}

void ColorHistogram::AddToCube(uint32_t color, uint64_t times)
{
    constexpr int kShift = 8 - kCubeBits;
    // Red, green and blue top bits are packed in that order: 0xFF8000 gives 31<<10 | 16<<5 | 0 =
    // 32256.
    const auto cube = size_t(Channel(color, 0) >> kShift) << (2 * kCubeBits)
        | size_t(Channel(color, 1) >> kShift) << kCubeBits | size_t(Channel(color, 2) >> kShift);
    m_cubes[cube].Add(color, times);
}

std::vector<uint32_t> ChoosePalette(const ColorHistogram& histogram, size_t maxColors)
{
    // At most 256 entries, since NearestColors returns an 8-bit index.
    maxColors = std::clamp<size_t>(maxColors, 1, 256);
    std::vector<Bin> bins = MakeBins(histogram);
    if (bins.size() <= maxColors && histogram.IsExact()) {
        std::vector<uint32_t> palette;
        palette.reserve(bins.size());
        for (const Bin& bin : bins)
            palette.push_back(bin.color);
        // Sorted so the palette does not depend on the order of the hash table's slots.
        std::sort(palette.begin(), palette.end());
        return palette;
    }
    std::vector<uint32_t> palette = SplitBoxes(bins, maxColors);
    return Refine(bins, std::move(palette));
}

NearestColors::NearestColors(std::span<const uint32_t> palette)
    : m_regionStart(size_t(kRegionSide) * kRegionSide * kRegionSide, kUnmade)
    , m_regionCount(m_regionStart.size(), 0)
{
    // Entries past 256 are dropped, as an 8-bit index cannot name them.
    for (uint32_t c : palette.first(std::min<size_t>(palette.size(), 256))) {
        m_red.push_back(Channel(c, 0));
        m_green.push_back(Channel(c, 1));
        m_blue.push_back(Channel(c, 2));
    }
    m_closest.resize(m_red.size());
    m_farthest.resize(m_red.size());
}

void NearestColors::FillRegion(uint32_t region)
{
    constexpr int32_t kSpan = (1 << kRegionShift) - 1;
    const int32_t lowRed = int32_t(region / (kRegionSide * kRegionSide)) << kRegionShift;
    const int32_t lowGreen = int32_t(region / kRegionSide % kRegionSide) << kRegionShift;
    const int32_t lowBlue = int32_t(region % kRegionSide) << kRegionShift;
    // `outside` is how far a value lies beyond the span [low, low+7]: for v=20 and low=8 it is 5.
    // `across` is its distance to the span's far end: 12.
    const auto outside
        = [](int32_t v, int32_t low) { return std::max(low - v, 0) + std::max(v - low - kSpan, 0); };
    const auto across = [](int32_t v, int32_t low) { return std::max(v - low, low + kSpan - v); };

    // An entry can be nearest somewhere in the region only when its least distance from the
    // region is within the greatest distance of the entry that is closest at its far corner.
    const size_t count = m_red.size();
    int32_t limit = INT32_MAX;
    for (size_t k = 0; k < count; ++k) {
        m_closest[k] = Squared(outside(m_red[k], lowRed)) + Squared(outside(m_green[k], lowGreen))
            + Squared(outside(m_blue[k], lowBlue));
        m_farthest[k] = Squared(across(m_red[k], lowRed)) + Squared(across(m_green[k], lowGreen))
            + Squared(across(m_blue[k], lowBlue));
    }
    // Every point of the region lies within `limit` of the entry with the least farthest distance.
    // So an entry whose closest distance exceeds it is never nearest there.
    for (size_t k = 0; k < count; ++k)
        limit = std::min(limit, m_farthest[k]);
    m_scratch.clear();
    for (size_t k = 0; k < count; ++k) {
        // Entries equal to the limit are kept, since a tie goes to the lower index.
        if (m_closest[k] <= limit)
            m_scratch.push_back(
                { uint8_t(m_red[k]), uint8_t(m_green[k]), uint8_t(m_blue[k]), uint8_t(k), m_closest[k] });
    }
    std::sort(m_scratch.begin(), m_scratch.end(), [](const Candidate& a, const Candidate& b) {
        return a.closest < b.closest || (a.closest == b.closest && a.index < b.index);
    });
    // Each region's candidates sit in one shared list, built the first time the region is asked
    // for.
    m_regionStart[region] = uint32_t(m_candidates.size());
    m_regionCount[region] = uint16_t(m_scratch.size());
    m_candidates.insert(m_candidates.end(), m_scratch.begin(), m_scratch.end());
}

uint8_t NearestColors::Find(uint32_t color)
{
    const int32_t red = Channel(color, 0), green = Channel(color, 1), blue = Channel(color, 2);
    const auto region = uint32_t(((red >> kRegionShift) * kRegionSide + (green >> kRegionShift)) * kRegionSide
        + (blue >> kRegionShift));
    if (m_regionStart[region] == kUnmade)
        FillRegion(region);
    const Candidate* candidate = m_candidates.data() + m_regionStart[region];
    const Candidate* const end = candidate + m_regionCount[region];
    int32_t best = INT32_MAX;
    uint32_t bestIndex = 0;
    // Candidates come in order of their least distance to the region. Once that passes the best
    // found, no later one can be nearer, so the scan stops. Using <= lets an equal one with a
    // lower index still win.
    for (; candidate != end && candidate->closest <= best; ++candidate) {
        const int32_t distance = Squared(candidate->red - red) + Squared(candidate->green - green)
            + Squared(candidate->blue - blue);
        if (distance < best || (distance == best && candidate->index < bestIndex)) {
            best = distance;
            bestIndex = candidate->index;
        }
    }
    return uint8_t(bestIndex);
}

} // namespace platform::raster::detail
