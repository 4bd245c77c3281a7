#pragma once

// Private to platform/raster/codecs: a picture file known in pieces (PartialFile), as the walks
// of the headers that lie apart in their files read it: a TIFF picture's directory and the values
// it keeps elsewhere, an icon's pictures.

#include "platform/raster/codecs/CodecDetail.h"

#include <cstdint>
#include <vector>

namespace platform::raster::detail {

/// Ranges of headers this close are read as one: a gap of a page costs less than a read of its
/// own, and values that libtiff writes a byte apart, aligned, are read in one.
inline constexpr uint64_t kJoinedGap = 4096;

[[nodiscard]] inline uint64_t SaturatingAdd(uint64_t a, uint64_t b)
{
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

/// `ranges` sorted by offset, those that overlap or lie within kJoinedGap of each other joined;
/// empty ones dropped.
[[nodiscard]] std::vector<FileRange> Joined(std::vector<FileRange> ranges);

/// The bytes of a file known in pieces, as runs sorted by offset that do not overlap.
class KnownBytes {
public:
    explicit KnownBytes(const PartialFile& file);

    /// How many bytes from `offset` on the pieces hold without a gap, up to `count`; they are
    /// copied to `to` when it is given.
    uint64_t Held(uint64_t offset, uint64_t count, uint8_t* to = nullptr) const;

    /// The parts of `ranges` (sorted, apart) the pieces do not hold.
    [[nodiscard]] std::vector<FileRange> Missing(const std::vector<FileRange>& ranges) const;

private:
    struct Run {
        uint64_t offset;
        Bytes bytes;
        [[nodiscard]] uint64_t End() const { return offset + bytes.size(); }
    };

    [[nodiscard]] const Run* RunAt(uint64_t at) const;

    std::vector<Run> m_runs;
};

} // namespace platform::raster::detail
