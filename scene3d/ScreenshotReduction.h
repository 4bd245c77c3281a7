#pragma once

#include "graphics/Geometry.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TwzBitmap;

namespace scene3d {

/// Reduces a supersampled picture, arriving tile by tile (rows of tiles from the top, each row
/// from the left), into the output: each output pixel becomes the area-weighted mean of the
/// large pixels that cover it, each with its colour limited to its alpha; where the picture
/// covers an output pixel only in part, the background fills the rest.
///
/// Across, each large row becomes running sums of whole numbers, and each output column the
/// difference of two of them plus the two large pixels its edges cut, with weights fixed per
/// column whatever the row; down, the rows so summed are weighted into the output rows.
///
/// The tiles are reduced on worker threads while the caller renders the next ones; only the
/// output rows the current row of tiles reaches are kept in floating point. The output is
/// written on the caller's thread only (in AddTile and Finish), so whoever shows it while the
/// caller waits reads no pixel a worker writes. Destroying the reduction before Finish
/// abandons the tiles still pending and leaves the rows not yet written as they were.
///
/// Threads the system will not start leave their share to the others, down to the caller
/// reducing each tile in AddTile: the output is the same on any number of threads. A failure
/// of a worker (memory running out) is raised by the caller's next AddTile or Finish; the
/// output then holds part of the picture.
class ScreenshotReduction {
public:
    /// `target` is where the large picture of bigWidth x bigHeight pixels lands on the output.
    /// `workers` threads share the reduction; 0 takes one for every core this process may
    /// run on beyond the caller's.
    ScreenshotReduction(TwzBitmap& output, const TwzRect& target, int64_t bigWidth, int64_t bigHeight,
        uint32_t background, int32_t workers = 0);
    ~ScreenshotReduction();
    ScreenshotReduction(const ScreenshotReduction&) = delete;
    ScreenshotReduction& operator=(const ScreenshotReduction&) = delete;

    /// Hands over the tile whose top-left pixel is large pixel (left, top); only its pixels
    /// within the large picture count. The pixels are ARGB words, or with `redFirst` ABGR
    /// ones (red in the low byte); either way a colour beyond its alpha counts as the alpha.
    /// The pixels are copied; returns once the tile is queued (waiting while too many are).
    /// Tiles must come in the order above.
    void AddTile(const uint32_t* pixels, int32_t tileWidth, int32_t tileHeight, int64_t left, int64_t top,
        bool redFirst = false);
    /// As AddTile, but `fill` writes the tile's pixels (rows packed) straight into the memory
    /// the reduction keeps them in, instead of a copy being taken, and sets `redFirst` when it
    /// wrote them red first; when `fill` returns false nothing is added and false is returned.
    bool AddTile(int32_t tileWidth, int32_t tileHeight, int64_t left, int64_t top,
        const std::function<bool(uint32_t* pixels, bool& redFirst)>& fill);
    /// Waits for every tile handed over and writes every row still held.
    void Finish();

private:
    struct Axis;
    struct Tile {
        std::vector<uint32_t> pixels;
        int32_t width = 0;
        int32_t height = 0;
        int64_t left = 0;
        int64_t top = 0;
        bool redFirst = false;
    };
    struct FinishedRow {
        int32_t row = 0;
        int32_t first = 0; // the output column of pixels[0]
        std::vector<uint32_t> pixels;
    };

    /// The large pixels of one tile an output column takes: whole ones [From, To) at weight
    /// Whole, and the ones its two edges cut at their own weights (0 where there is none).
    struct ColumnTaps {
        int32_t From = 0;
        int32_t To = 0;
        int32_t Left = 0;
        int32_t Right = 0;
        /// The left cut pixel's weight, the right one's, a whole one's, and 0.
        float Weights[4] = {};
        /// Both cut pixels there, right beside a run short enough for one difference: the
        /// usual column, whose sums are read once each.
        bool Adjacent = false;
    };
    /// The same over the whole large picture, per output column.
    struct ColumnSpan {
        int64_t From = 0;
        int64_t To = 0;
        int64_t Left = 0;
        int64_t Right = 0;
        float LeftWeight = 0;
        float RightWeight = 0;
    };

    void Run();
    [[nodiscard]] bool Failed();
    /// Raises the failure of the reducing thread, if it had one.
    void RaiseFailure();
    void Reduce(const Tile& tile);
    /// Sums the tile's rows [firstRow, endRow) over the output columns of m_taps.
    void SumRows(const Tile& tile, int64_t firstRow, int64_t endRow);
    /// Adds the summed rows into the held output rows [firstRow, endRow) of m_band.
    void AddRowsDown(const Tile& tile, int64_t rows, int32_t firstRow, int32_t endRow);
    void BeginTileRow(int64_t bigTop, int64_t bigBottom);
    /// Turns the held rows above `row` into finished rows for the caller to write.
    void FinishAbove(int32_t row);
    void WriteFinishedRows();
    /// Runs body over [0, count) in chunks of `chunk`, on the helpers and the calling thread.
    void ParallelFor(int64_t count, int64_t chunk, const std::function<void(int64_t, int64_t)>& body);
    void RunChunks();
    void Helper();

    TwzBitmap& m_output;
    std::unique_ptr<Axis> m_columns;
    std::unique_ptr<Axis> m_rows;
    std::vector<float> m_columnShares;
    std::vector<float> m_rowShares;
    std::vector<ColumnSpan> m_columnSpans;
    /// The weight of a whole large pixel within an output column.
    float m_columnWhole = 0;
    uint32_t m_background;
    int32_t m_width;
    int32_t m_height;

    // Owned by the reducing thread.
    std::vector<float> m_band; // rows from m_bandTop on, four channels per pixel
    int32_t m_bandTop = 0;
    int64_t m_tileRowTop = -1;
    std::vector<ColumnTaps> m_taps; // the current tile's, from output column m_spreadFirst on
    int32_t m_spreadFirst = 0;
    std::vector<float> m_spread; // the current tile's rows summed over output columns
    std::vector<uint8_t> m_spreadUsed; // whether a row of m_spread holds anything
    int32_t m_spreadColumns = 0;

    // Shared under m_mutex.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Tile> m_pending;
    std::vector<std::vector<uint32_t>> m_spare;
    std::deque<FinishedRow> m_finished;
    /// Pixels of finished rows already written, for the next rows to reuse.
    std::vector<std::vector<uint32_t>> m_spareRows;
    bool m_busy = false;
    bool m_stop = false;
    std::exception_ptr m_failure;

    // The helpers of a parallel step, under m_helperMutex.
    std::mutex m_helperMutex;
    std::condition_variable m_helperWake;
    std::condition_variable m_helperDone;
    const std::function<void(int64_t, int64_t)>* m_job = nullptr;
    int64_t m_jobCount = 0;
    int64_t m_jobNext = 0;
    int64_t m_jobChunk = 1;
    int32_t m_jobRunning = 0;
    uint64_t m_jobGeneration = 0;
    std::exception_ptr m_jobFailure;
    bool m_helpersStop = false;
    std::vector<std::thread> m_helpers;

    std::thread m_thread;
};

} // namespace scene3d
