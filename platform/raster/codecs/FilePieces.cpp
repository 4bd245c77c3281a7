/*
 * Answers which bytes of a file known only in pieces are at hand. Joined sorts ranges and merges
 * those that overlap or lie close together. KnownBytes turns the file's start and its pieces into
 * sorted runs that do not overlap. Held and Missing both find runs through RunAt's binary search,
 * and Missing relies on Held stopping at the first gap.
 */
#include "platform/raster/codecs/FilePieces.h"

#include <algorithm>
#include <cstring>

namespace platform::raster::detail {

std::vector<FileRange> Joined(std::vector<FileRange> ranges)
{
    std::sort(ranges.begin(), ranges.end(),
        [](const FileRange& a, const FileRange& b) { return a.offset < b.offset; });
    std::vector<FileRange> joined;
    for (const FileRange& r : ranges) {
        if (r.bytes == 0)
            continue;
        if (!joined.empty()) {
            FileRange& last = joined.back();
            // SaturatingAdd stops the sum from wrapping near UINT64_MAX. For example, with last at
            // {0, 100}, a range at 4196 is joined (100 + 4096), but one at 4197 starts a new
            // range.
            if (r.offset <= SaturatingAdd(last.offset + last.bytes, kJoinedGap)) {
                // Taking the max keeps a range that lies wholly inside `last` from shrinking it.
                last.bytes = std::max(last.offset + last.bytes, r.offset + r.bytes) - last.offset;
                continue;
            }
        }
        joined.push_back(r);
    }
    return joined;
}

KnownBytes::KnownBytes(const PartialFile& file)
{
    std::vector<Run> runs;
    // The start is a run at offset 0. The stable sort keeps it ahead of any piece that also starts
    // at 0, so the start's bytes win where the two overlap.
    runs.push_back({ 0, file.start });
    for (const FilePiece& piece : file.pieces)
        runs.push_back({ piece.offset, piece.bytes });
    std::stable_sort(
        runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.offset < b.offset; });
    for (Run run : runs) {
        const uint64_t end = m_runs.empty() ? 0 : m_runs.back().End();
        if (run.End() <= end || run.bytes.empty())
            continue;
        // The overlap is trimmed from the front. For example, a run {10, 20 bytes} after an end of
        // 25 becomes {25, 5 bytes}.
        if (run.offset < end) {
            run.bytes = run.bytes.subspan(size_t(end - run.offset));
            run.offset = end;
        }
        m_runs.push_back(run);
    }
}

uint64_t KnownBytes::Held(uint64_t offset, uint64_t count, uint8_t* to) const
{
    uint64_t done = 0;
    while (done < count) {
        // This keeps going across runs that adjoin, and stops at the first offset no run holds.
        const Run* run = RunAt(offset + done);
        if (!run)
            break;
        const uint64_t from = offset + done - run->offset;
        const uint64_t n = std::min(count - done, uint64_t(run->bytes.size()) - from);
        if (to)
            std::memcpy(to + done, run->bytes.data() + from, size_t(n));
        done += n;
    }
    return done;
}

std::vector<FileRange> KnownBytes::Missing(const std::vector<FileRange>& ranges) const
{
    std::vector<FileRange> missing;
    for (FileRange r : ranges) {
        while (r.bytes > 0) {
            const uint64_t held = Held(r.offset, r.bytes);
            r.offset += held;
            r.bytes -= held;
            if (r.bytes == 0)
                break;
            // Up to the next run the range reaches, or its end.
            const auto next = std::upper_bound(m_runs.begin(), m_runs.end(), r.offset,
                [](uint64_t at, const Run& run) { return at < run.offset; });
            // For example, a range at 50 of 100 bytes with the next run at 80 gives a gap of 30.
            // The loop then goes on from 80.
            const uint64_t gap = next == m_runs.end() ? r.bytes : std::min(r.bytes, next->offset - r.offset);
            missing.push_back({ r.offset, gap });
            r.offset += gap;
            r.bytes -= gap;
        }
    }
    return missing;
}

const KnownBytes::Run* KnownBytes::RunAt(uint64_t at) const
{
    auto it = std::upper_bound(
        m_runs.begin(), m_runs.end(), at, [](uint64_t a, const Run& run) { return a < run.offset; });
    if (it == m_runs.begin())
        return nullptr;
    --it;
    // The last run starting at or before `at` holds it only when `at` falls before that run's end.
    return at < it->End() ? &*it : nullptr;
}

} // namespace platform::raster::detail
