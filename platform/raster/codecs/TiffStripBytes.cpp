#include "platform/raster/codecs/TiffStripBytes.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace platform::raster::detail {

struct StripBytes::Inflater {
    z_stream stream {};
    bool open = false;
};

/// TIFF's LZW: codes of 9 to 12 bits, highest bit first, that widen one code before the table
/// needs it; 256 clears the table, 257 ends the data. Each code past the first after a clear
/// adds the string of the code before it and the first byte of its own.
struct StripBytes::Lzw {
    static constexpr uint32_t kClear = 256;
    static constexpr uint32_t kEnd = 257;
    static constexpr uint32_t kFirstFree = 258;
    static constexpr uint32_t kCodes = 4096;
    static constexpr uint32_t kNone = UINT32_MAX;

    std::array<uint16_t, kCodes> prefix {};
    std::array<uint8_t, kCodes> last {}; // a string's last byte
    std::array<uint8_t, kCodes> first {}; // its first byte
    std::array<uint16_t, kCodes> length {};
    uint32_t next = kFirstFree;
    uint32_t width = 9;
    uint32_t previous = kNone; // the code before, none after a clear
    bool cleared = false; // the data began with a clear, as libtiff requires
    bool ended = false;
    uint64_t bits = 0;
    uint32_t bitCount = 0;
    // What is left to hand out of the last code's string, which is written back to front.
    std::array<uint8_t, kCodes> string {};
    size_t stringAt = 0;
    size_t stringEnd = 0;

    Lzw()
    {
        for (uint32_t c = 0; c < 256; ++c) {
            last[c] = first[c] = uint8_t(c);
            length[c] = 1;
        }
    }

    /// The next code, or kEnd where the data runs out (as libtiff takes it).
    uint32_t NextCode(Bytes data, size_t& at)
    {
        while (bitCount < width) {
            if (at >= data.size())
                return kEnd;
            bits = (bits << 8) | data[at++];
            bitCount += 8;
        }
        bitCount -= width;
        return uint32_t(bits >> bitCount) & ((1u << width) - 1);
    }

    /// Decodes the next code into `string`; false at the end of the data or where it is damaged.
    bool Step(Bytes data, size_t& at)
    {
        uint32_t code = NextCode(data, at);
        while (code == kClear) {
            next = kFirstFree;
            width = 9;
            previous = kNone;
            cleared = true;
            code = NextCode(data, at);
        }
        if (code == kEnd || !cleared)
            return false;
        if (previous == kNone) {
            if (code > kClear)
                return false;
        } else {
            if (next >= kCodes || code > next)
                return false;
            prefix[next] = uint16_t(previous);
            first[next] = first[previous];
            last[next] = code == next ? first[previous] : first[code];
            length[next] = uint16_t(length[previous] + 1);
            ++next;
            if (next > (1u << width) - 2 && width < 12)
                ++width;
        }
        previous = code;
        stringEnd = length[code];
        stringAt = 0;
        for (size_t i = stringEnd; i-- > 0; code = prefix[code])
            string[i] = last[code];
        return true;
    }
};

StripBytes::StripBytes(Bytes data, StripCodec codec)
    : m_data(data)
    , m_codec(codec)
{
    if (codec == StripCodec::Deflate) {
        m_inflater = std::make_unique<Inflater>();
        m_inflater->open = inflateInit(&m_inflater->stream) == Z_OK;
    } else if (codec == StripCodec::Lzw) {
        m_lzw = std::make_unique<Lzw>();
    }
}

StripBytes::~StripBytes()
{
    if (m_inflater && m_inflater->open)
        inflateEnd(&m_inflater->stream);
}

bool StripBytes::Read(unsigned char* to, size_t count)
{
    switch (m_codec) {
    case StripCodec::None:
        if (count > m_data.size() - m_at)
            return false;
        std::memcpy(to, m_data.data() + m_at, count);
        m_at += count;
        return true;
    case StripCodec::Deflate:
        return Inflate(to, count);
    case StripCodec::Lzw:
        while (count > 0) {
            Lzw& lzw = *m_lzw;
            if (lzw.stringAt == lzw.stringEnd && (lzw.ended || !lzw.Step(m_data, m_at))) {
                lzw.ended = true;
                return false;
            }
            const size_t n = std::min(count, lzw.stringEnd - lzw.stringAt);
            std::memcpy(to, lzw.string.data() + lzw.stringAt, n);
            lzw.stringAt += n;
            to += n;
            count -= n;
        }
        return true;
    case StripCodec::PackBits:
        return Unpack(to, count);
    }
    return false;
}

bool StripBytes::Unpack(unsigned char* to, size_t count)
{
    // A header byte n: 0 to 127 copies the next n + 1 bytes, -127 to -1 repeats the next byte
    // 1 - n times, -128 does nothing. A run may go on past a row's end, as libtiff reads a strip
    // whole.
    while (count > 0) {
        if (m_literal > 0) {
            const size_t n = std::min({ count, m_literal, m_data.size() - m_at });
            if (n == 0)
                return false;
            std::memcpy(to, m_data.data() + m_at, n);
            m_at += n;
            m_literal -= n;
            to += n;
            count -= n;
        } else if (m_repeat > 0) {
            const size_t n = std::min(count, m_repeat);
            std::memset(to, m_repeated, n);
            m_repeat -= n;
            to += n;
            count -= n;
        } else {
            if (m_at >= m_data.size())
                return false;
            const auto n = int8_t(m_data[m_at++]);
            if (n == -128)
                continue;
            if (n >= 0) {
                m_literal = size_t(n) + 1;
                continue;
            }
            if (m_at >= m_data.size())
                return false;
            m_repeat = size_t(1 - n);
            m_repeated = m_data[m_at++];
        }
    }
    return true;
}

bool StripBytes::Inflate(unsigned char* to, size_t count)
{
    if (!m_inflater->open)
        return false;
    z_stream& stream = m_inflater->stream;
    while (count > 0) {
        const size_t out = std::min<size_t>(count, size_t(1) << 30);
        stream.next_out = to;
        stream.avail_out = uInt(out);
        while (stream.avail_out > 0) {
            if (stream.avail_in == 0) {
                const size_t piece = std::min<size_t>(m_data.size() - m_at, size_t(1) << 30);
                if (piece == 0)
                    return false;
                stream.next_in = const_cast<Bytef*>(m_data.data() + m_at); // zlib only reads it
                stream.avail_in = uInt(piece);
                m_at += piece;
            }
            const int result = inflate(&stream, Z_NO_FLUSH);
            if (result == Z_STREAM_END && stream.avail_out > 0)
                return false;
            if (result != Z_OK && result != Z_STREAM_END)
                return false;
        }
        to += out;
        count -= out;
    }
    return true;
}

} // namespace platform::raster::detail
