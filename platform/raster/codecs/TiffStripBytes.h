#pragma once

// A TIFF strip's or tile's decoded bytes, read in order from the file's memory as they are asked
// for: the bytes as they stand, inflated (Deflate), expanded from LZW codes or from PackBits runs,
// each byte's bits first reversed where the file fills its bytes from the lowest bit. A piece is
// read in place, a part at a time, without copying its data or decoding more than is asked, and
// gives what libtiff's strip and tile reader gives of the same data, or fails where that refuses
// it. Includes no library header.

#include "platform/raster/codecs/CodecDetail.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform::raster::detail {

enum class StripCodec : uint8_t { None, Deflate, Lzw, PackBits };

/// How a piece's data is read besides its codec.
struct StripOptions {
    /// The file says FillOrder 2: each byte's bits are reversed before the codec reads them.
    bool reversed = false;
    /// LZW of the old kind (codes' bits in the other order, widths changing one code later),
    /// which libtiff reads for every piece of a picture whose first piece is of that kind.
    bool oldLzw = false;
    /// Asked after each kStripQuestionBytes of data read, however little they give.
    const std::atomic<bool>* cancel = nullptr;
    /// The bytes the whole piece decodes to, where known: Deflate data of a piece of at most
    /// kWholeInflateBytes inflates whole at its first read, as libtiff inflates it (with
    /// libdeflate), so that damaged data gives what libtiff gives.
    uint64_t pieceBytes = 0;
};

/// The most bytes a piece's Deflate data inflates to whole; a larger piece inflates as it is read.
inline constexpr uint64_t kWholeInflateBytes = uint64_t(4) << 20;

/// The data read between two questions of the cancel flag, whatever it decodes to: runs of LZW
/// clear codes, PackBits no-ops or empty Deflate blocks may give nothing for hundreds of
/// megabytes.
inline constexpr size_t kStripQuestionBytes = size_t(1) << 16;

class StripBytes {
public:
    StripBytes(Bytes data, StripCodec codec, StripOptions options = {});
    ~StripBytes();
    StripBytes(const StripBytes&) = delete;
    StripBytes& operator=(const StripBytes&) = delete;

    /// The next `count` bytes of the piece into `to`; false when it holds fewer, is damaged, or
    /// the cancel flag was found raised.
    [[nodiscard]] bool Read(unsigned char* to, size_t count);

    /// Once the piece's last byte was read: false where libtiff's reader of a whole piece would
    /// refuse what follows it (Deflate data whose checksum or next block is damaged; data that
    /// decodes to more is taken).
    [[nodiscard]] bool Finish();

    /// Whether a piece's data, as the codec reads it (bits reversed where `reversed`), is LZW of
    /// the old kind.
    [[nodiscard]] static bool IsOldLzw(Bytes data, bool reversed);

private:
    struct Inflater;
    struct Lzw;
    [[nodiscard]] bool Inflate(unsigned char* to, size_t count);
    [[nodiscard]] bool InflateWhole();
    /// Gives zlib the data's next question's worth, its bits reversed where the options say;
    /// false where none is left or the flag is raised.
    [[nodiscard]] bool FeedInflater();
    [[nodiscard]] bool Unpack(unsigned char* to, size_t count);
    [[nodiscard]] bool Expand(unsigned char* to, size_t count);
    /// The data's next byte as the codec reads it; callers check that one is left.
    [[nodiscard]] uint8_t Next();
    /// Asks the cancel flag once kStripQuestionBytes more were read since it was last asked;
    /// false once it is raised.
    [[nodiscard]] bool GoOn();

    Bytes m_data;
    StripCodec m_codec;
    StripOptions m_options;
    size_t m_at = 0;
    size_t m_askedAt = 0;
    bool m_stopped = false;
    std::unique_ptr<Inflater> m_inflater;
    std::unique_ptr<Lzw> m_lzw;
    // Deflate inflated whole: the piece's bytes, and how many were read.
    std::unique_ptr<uint8_t[]> m_whole;
    size_t m_wholeAt = 0;
    // PackBits: what is left of the run under way, bytes to copy or to repeat.
    size_t m_literal = 0;
    size_t m_repeat = 0;
    uint8_t m_repeated = 0;
};

} // namespace platform::raster::detail
