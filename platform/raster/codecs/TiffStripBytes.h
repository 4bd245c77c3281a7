#pragma once

// A TIFF strip's decoded bytes, read in order from the file's memory as they are asked for: the
// bytes as they stand, inflated (Deflate), expanded from LZW codes or from PackBits runs. A strip is read in
// place, a piece at a time, without copying its data or decoding more than is asked, and stops where
// libtiff's codec would refuse it. Includes no library header.

#include "platform/raster/codecs/CodecDetail.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform::raster::detail {

enum class StripCodec { None, Deflate, Lzw, PackBits };

class StripBytes {
public:
    StripBytes(Bytes data, StripCodec codec);
    ~StripBytes();
    StripBytes(const StripBytes&) = delete;
    StripBytes& operator=(const StripBytes&) = delete;

    /// The next `count` bytes of the strip into `to`; false when it holds fewer or is damaged.
    [[nodiscard]] bool Read(unsigned char* to, size_t count);

    /// Whether LZW data is of the old kind (its codes' bits in the other order), which only
    /// libtiff reads.
    [[nodiscard]] static bool IsOldLzw(Bytes data)
    {
        return data.size() >= 2 && data[0] == 0 && (data[1] & 1);
    }

private:
    struct Inflater;
    struct Lzw;
    [[nodiscard]] bool Inflate(unsigned char* to, size_t count);
    [[nodiscard]] bool Unpack(unsigned char* to, size_t count);

    Bytes m_data;
    StripCodec m_codec;
    size_t m_at = 0;
    std::unique_ptr<Inflater> m_inflater;
    std::unique_ptr<Lzw> m_lzw;
    // PackBits: what is left of the run under way, bytes to copy or to repeat.
    size_t m_literal = 0;
    size_t m_repeat = 0;
    uint8_t m_repeated = 0;
};

} // namespace platform::raster::detail
