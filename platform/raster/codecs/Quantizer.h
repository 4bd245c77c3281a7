#pragma once

// Private to platform/raster/codecs: the palette of an indexed picture (GIF) and the search
// for each colour's nearest palette entry. Colours are 0xRRGGBB words; the top byte is ignored.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace platform::raster::detail {

/// How often each colour occurs among the pixels added. Colours are kept one by one up to
/// kExactColors distinct ones; beyond that, as sums over cubes of 8 x 8 x 8 colours, which
/// keeps the work of choosing a palette bounded for a photograph.
class ColorHistogram {
public:
    static constexpr size_t kExactColors = size_t(1) << 18;

    ColorHistogram();

    void Add(uint32_t color);

    [[nodiscard]] uint64_t PixelCount() const { return m_pixels; }

    /// Sums over the pixels of one colour or of one cube.
    struct Sums {
        uint64_t count = 0;
        uint64_t red = 0;
        uint64_t green = 0;
        uint64_t blue = 0;
        uint64_t squares = 0; // of all three channels

        void Add(uint32_t color, uint64_t times);
    };

    /// Calls `visit(color, sums)` for each distinct colour, or for each occupied cube (with
    /// the cube's mean colour), in no particular order; `exact` says which.
    template <class Visit> void ForEach(Visit&& visit) const;
    [[nodiscard]] bool IsExact() const { return m_cubes.empty(); }

private:
    void Grow();
    void ToCubes();
    void AddToCube(uint32_t color, uint64_t times);

    // Open addressing: count << 32 | 1 << 24 | colour, 0 for a free slot.
    std::vector<uint64_t> m_slots;
    size_t m_distinct = 0;
    std::vector<Sums> m_cubes;
    uint64_t m_pixels = 0;
    uint32_t m_last = 0;
    uint64_t* m_lastSlot = nullptr;
};

/// At most `maxColors` (1 ... 256) colours standing for the histogram's pixels. When they hold
/// no more distinct colours than that, the palette is exactly those colours, in ascending
/// order; otherwise it is chosen at full precision to keep the squared error of the
/// nearest-colour mapping small: boxes split where that error falls most, then refined by
/// k-means. Empty for no pixels.
[[nodiscard]] std::vector<uint32_t> ChoosePalette(const ColorHistogram& histogram, size_t maxColors);

/// Nearest palette entry (Euclidean distance in RGB, the first of equals) for any colour.
/// Each region of colour space keeps the entries that can be nearest in it, made when a
/// colour there is first asked for, so a picture's colours cost a few comparisons each.
class NearestColors {
public:
    /// `palette` holds 1 ... 256 entries.
    explicit NearestColors(std::span<const uint32_t> palette);

    [[nodiscard]] uint8_t Find(uint32_t color);

private:
    struct Candidate {
        uint8_t red = 0;
        uint8_t green = 0;
        uint8_t blue = 0;
        uint8_t index = 0;
        int32_t closest = 0; // the least squared distance from any colour of the region
    };

    void FillRegion(uint32_t region);

    // The entries' channels side by side, so a region's distances are worked out together.
    std::vector<int32_t> m_red;
    std::vector<int32_t> m_green;
    std::vector<int32_t> m_blue;
    std::vector<int32_t> m_closest;
    std::vector<int32_t> m_farthest;
    std::vector<uint32_t> m_regionStart; // into m_candidates; kUnmade until first asked for
    std::vector<uint16_t> m_regionCount;
    std::vector<Candidate> m_candidates;
    std::vector<Candidate> m_scratch;
};

template <class Visit> void ColorHistogram::ForEach(Visit&& visit) const
{
    if (!m_cubes.empty()) {
        for (const Sums& cube : m_cubes) {
            if (cube.count == 0)
                continue;
            const auto mean = [&](uint64_t sum) { return uint32_t((sum + cube.count / 2) / cube.count); };
            visit(mean(cube.red) << 16 | mean(cube.green) << 8 | mean(cube.blue), cube);
        }
        return;
    }
    for (uint64_t slot : m_slots) {
        if (slot == 0)
            continue;
        const auto color = uint32_t(slot & 0xFFFFFFu);
        Sums sums;
        sums.Add(color, slot >> 32);
        visit(color, sums);
    }
}

} // namespace platform::raster::detail
