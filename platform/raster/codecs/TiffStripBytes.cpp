#include "platform/raster/codecs/TiffStripBytes.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace platform::raster::detail {
namespace {

/// Each byte with its bits in the other order.
constexpr std::array<uint8_t, 256> kReversed = [] {
    std::array<uint8_t, 256> table {};
    for (unsigned byte = 0; byte < 256; ++byte) {
        unsigned reversed = 0;
        for (unsigned bit = 0; bit < 8; ++bit)
            reversed |= ((byte >> bit) & 1u) << (7 - bit);
        table[byte] = uint8_t(reversed);
    }
    return table;
}();

} // namespace

struct StripBytes::Inflater {
    z_stream stream {};
    bool open = false;
    // Data whose bits are reversed, as zlib is to read it, a question's worth at a time.
    std::unique_ptr<uint8_t[]> reversed;
};

/// TIFF's LZW, as libtiff decodes it: codes of 9 to 12 bits, 256 clearing the table and 257
/// ending the data; each code after the first since a clear adds the string of the code before
/// and the first byte of its own. The current kind reads a code's bits from the highest and
/// widens the codes one code before the table needs it; the old kind reads them from the lowest
/// and widens them when it does. The data starts with a clear code. The table holds 1024 entries
/// more than 12-bit codes reach: data may go on without a clear code once the codes do, adding
/// entries no code names, until those are full too.
struct StripBytes::Lzw {
    static constexpr uint32_t kClear = 256;
    static constexpr uint32_t kEnd = 257;
    static constexpr uint32_t kFirstFree = 258;
    static constexpr uint32_t kTableSize = 4095 + 1024;
    static constexpr uint32_t kWidest = 12;
    /// No entry may be added: before the first clear code, and once the table is full.
    static constexpr uint32_t kNone = UINT32_MAX;

    /// A string of the table: the code of all but its last byte, that byte, its first, and its
    /// length, side by side, as a string's bytes are found from its last back to its first.
    struct Entry {
        uint16_t prefix = 0;
        uint16_t length = 0;
        uint8_t last = 0;
        uint8_t first = 0;
    };
    std::array<Entry, kTableSize> table {};
    bool old = false;
    uint32_t next = kNone; // the entry the next code adds
    uint32_t width = 9;
    uint32_t previous = 0; // the code before
    bool afterClear = false; // the next code is the first since a clear
    uint64_t bits = 0;
    uint32_t bitCount = 0;
    // What is left to hand out of a code's string that the reader asked only part of.
    std::array<uint8_t, kTableSize> string {};
    size_t stringAt = 0;
    size_t stringEnd = 0;

    explicit Lzw(bool oldKind)
        : old(oldKind)
    {
        for (uint32_t c = 0; c < 256; ++c)
            table[c] = { 0, 1, uint8_t(c), uint8_t(c) };
    }

    /// Writes the string of `code` (its length of bytes) to `to`, back to front.
    void Write(uint32_t code, uint8_t* to) const
    {
        const Entry& string = table[code];
        // The string's first byte is known without going back through it.
        to[0] = string.first;
        for (size_t i = string.length; --i > 0;) {
            const Entry& entry = table[code];
            to[i] = entry.last;
            code = entry.prefix;
        }
    }

    /// Adds the entry that `code` makes after `previous`; false where libtiff refuses the code.
    bool Add(uint32_t code)
    {
        if (next == kNone || (!old && code >= kFirstFree && code > next))
            return false;
        const Entry& before = table[previous];
        table[next] = { uint16_t(previous), uint16_t(before.length + 1),
            code < next ? table[code].first : before.first, before.first };
        ++next;
        // The current kind widens its codes one entry before the old kind does.
        if (next > (1u << width) - (old ? 1 : 2))
            width = std::min(width + 1, kWidest);
        if (next >= kTableSize)
            next = kNone;
        // The old kind names entries not made since the last clear only to be refused.
        return !(old && code >= kFirstFree && (next == kNone ? kTableSize : next) <= code);
    }
};

StripBytes::StripBytes(Bytes data, StripCodec codec, StripOptions options)
    : m_data(data)
    , m_codec(codec)
    , m_options(options)
{
    if (codec == StripCodec::Deflate) {
        m_inflater = std::make_unique<Inflater>();
        m_inflater->open = inflateInit(&m_inflater->stream) == Z_OK;
        if (options.reversed)
            m_inflater->reversed = std::make_unique_for_overwrite<uint8_t[]>(kStripQuestionBytes);
    } else if (codec == StripCodec::Lzw) {
        m_lzw = std::make_unique<Lzw>(options.oldLzw);
    }
}

StripBytes::~StripBytes()
{
    if (m_inflater && m_inflater->open)
        inflateEnd(&m_inflater->stream);
}

bool StripBytes::IsOldLzw(Bytes data, bool reversed)
{
    if (data.size() < 2)
        return false;
    const uint8_t second = reversed ? kReversed[data[1]] : data[1];
    return data[0] == 0 && (second & 1) != 0;
}

uint8_t StripBytes::Next()
{
    const uint8_t byte = m_data[m_at++];
    return m_options.reversed ? kReversed[byte] : byte;
}

bool StripBytes::GoOn()
{
    if (m_stopped)
        return false;
    if (m_at - m_askedAt < kStripQuestionBytes)
        return true;
    m_askedAt = m_at;
    m_stopped = Cancelled(m_options.cancel);
    return !m_stopped;
}

bool StripBytes::Read(unsigned char* to, size_t count)
{
    switch (m_codec) {
    case StripCodec::None:
        // Copied a question's worth at a time: a row may be hundreds of megabytes.
        while (count > 0) {
            const size_t n = std::min({ count, m_data.size() - m_at, kStripQuestionBytes });
            if (n == 0 || !GoOn())
                return false;
            std::memcpy(to, m_data.data() + m_at, n);
            if (m_options.reversed)
                for (size_t i = 0; i < n; ++i)
                    to[i] = kReversed[to[i]];
            m_at += n;
            to += n;
            count -= n;
        }
        return true;
    case StripCodec::Deflate:
        if (m_options.pieceBytes > 0 && m_options.pieceBytes <= kWholeInflateBytes) {
            if (!m_whole && !InflateWhole())
                return false;
            if (count > m_options.pieceBytes - m_wholeAt)
                return false;
            std::memcpy(to, m_whole.get() + m_wholeAt, count);
            m_wholeAt += count;
            return true;
        }
        return Inflate(to, count);
    case StripCodec::Lzw:
        return Expand(to, count);
    case StripCodec::PackBits:
        return Unpack(to, count);
    }
    return false;
}

bool StripBytes::Expand(unsigned char* to, size_t count)
{
    Lzw& lzw = *m_lzw;
    // The code reader's state, kept here while codes are read (stores through `to` may alias
    // the table's bytes, which would have it read anew after each), and given back on the way out.
    const uint8_t* const data = m_data.data();
    const size_t size = m_data.size();
    const bool reversed = m_options.reversed;
    size_t at = m_at;
    uint64_t bits = lzw.bits;
    uint32_t bitCount = lzw.bitCount;
    const auto giveBack = [&](bool result) {
        m_at = at;
        lzw.bits = bits;
        lzw.bitCount = bitCount;
        return result;
    };
    while (count > 0) {
        if (lzw.stringAt < lzw.stringEnd) {
            const size_t n = std::min(count, lzw.stringEnd - lzw.stringAt);
            std::memcpy(to, lzw.string.data() + lzw.stringAt, n);
            lzw.stringAt += n;
            to += n;
            count -= n;
            continue;
        }
        if (at - m_askedAt >= kStripQuestionBytes) {
            m_at = at;
            if (!GoOn())
                return giveBack(false);
        }
        // The next code's bits.
        const uint32_t width = lzw.width;
        while (bitCount < width && at < size) {
            const uint64_t byte = reversed ? kReversed[data[at]] : data[at];
            ++at;
            bits = lzw.old ? bits | (byte << bitCount) : (bits << 8) | byte;
            bitCount += 8;
        }
        if (bitCount < width)
            return giveBack(false); // the data ends before the code does
        const uint32_t mask = (1u << width) - 1;
        bitCount -= width;
        uint32_t code = 0;
        if (lzw.old) {
            code = uint32_t(bits) & mask;
            bits >>= width;
        } else {
            code = uint32_t(bits >> bitCount) & mask;
        }
        if (code == Lzw::kEnd)
            return giveBack(false);
        if (code == Lzw::kClear) {
            lzw.next = Lzw::kFirstFree;
            lzw.width = 9;
            lzw.afterClear = true;
            continue;
        }
        if (lzw.afterClear) {
            // The first code since a clear is a byte of its own.
            if (code > Lzw::kEnd)
                return giveBack(false);
            lzw.afterClear = false;
        } else if (!lzw.Add(code)) {
            return giveBack(false);
        }
        lzw.previous = code;
        const size_t length = lzw.table[code].length;
        if (length <= count) {
            lzw.Write(code, to);
            to += length;
            count -= length;
        } else {
            lzw.Write(code, lzw.string.data());
            lzw.stringAt = 0;
            lzw.stringEnd = length;
        }
    }
    return giveBack(true);
}

bool StripBytes::Unpack(unsigned char* to, size_t count)
{
    // A header byte n: 0 to 127 copies the next n + 1 bytes, -127 to -1 repeats the next byte
    // 1 - n times, -128 does nothing. A run may go on past a row's end, as libtiff reads a piece
    // whole.
    while (count > 0) {
        if (m_literal > 0) {
            const size_t n = std::min({ count, m_literal, m_data.size() - m_at });
            if (n == 0)
                return false;
            if (m_options.reversed) {
                for (size_t i = 0; i < n; ++i)
                    to[i] = Next();
            } else {
                std::memcpy(to, m_data.data() + m_at, n);
                m_at += n;
            }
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
            if (m_at >= m_data.size() || !GoOn())
                return false;
            const auto n = int8_t(Next());
            if (n == -128)
                continue;
            if (n >= 0) {
                m_literal = size_t(n) + 1;
                continue;
            }
            if (m_at >= m_data.size())
                return false;
            m_repeat = size_t(1 - n);
            m_repeated = Next();
        }
    }
    return true;
}

bool StripBytes::FeedInflater()
{
    // Data a question's worth at a time: empty blocks give nothing for any length.
    const size_t piece = std::min(m_data.size() - m_at, kStripQuestionBytes);
    if (piece == 0 || !GoOn())
        return false;
    const uint8_t* in = m_data.data() + m_at;
    if (m_options.reversed) {
        for (size_t i = 0; i < piece; ++i)
            m_inflater->reversed[i] = kReversed[in[i]];
        in = m_inflater->reversed.get();
    }
    m_inflater->stream.next_in = const_cast<Bytef*>(in); // zlib only reads it
    m_inflater->stream.avail_in = uInt(piece);
    m_at += piece;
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
            if (stream.avail_in == 0 && !FeedInflater())
                return false;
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

bool StripBytes::InflateWhole()
{
    m_stopped = m_stopped || Cancelled(m_options.cancel);
    if (m_stopped)
        return false;
    struct Free {
        void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
    };
    const std::unique_ptr<libdeflate_decompressor, Free> decompressor(libdeflate_alloc_decompressor());
    if (!decompressor)
        return false;
    std::unique_ptr<uint8_t[]> reversed;
    const uint8_t* in = m_data.data();
    if (m_options.reversed) {
        reversed = std::make_unique_for_overwrite<uint8_t[]>(m_data.size());
        for (size_t i = 0; i < m_data.size(); ++i)
            reversed[i] = kReversed[m_data[i]];
        in = reversed.get();
    }
    // Data that decodes to more than the piece holds stops short of the last block or copy that
    // would not fit: the rest of the piece stays clear, as it does in libtiff's buffer.
    auto whole = std::make_unique<uint8_t[]>(size_t(m_options.pieceBytes));
    const libdeflate_result result = libdeflate_zlib_decompress(
        decompressor.get(), in, m_data.size(), whole.get(), size_t(m_options.pieceBytes), nullptr);
    if (result != LIBDEFLATE_SUCCESS && result != LIBDEFLATE_INSUFFICIENT_SPACE)
        return false;
    m_whole = std::move(whole);
    m_at = m_data.size();
    return true;
}

bool StripBytes::Finish()
{
    if (m_codec != StripCodec::Deflate || !m_inflater->open || m_whole)
        return true;
    // libtiff inflates a whole piece in one call that takes data decoding to more than the
    // piece, and refuses data that ends it with a damaged checksum or block: what follows the
    // piece's last byte is read on (nothing is written) until it ends, needs room for more bytes,
    // or the data runs out. Data whose every byte of the piece was inflated and that ends before
    // its checksum is taken: libtiff refuses it or takes it by how its last block is coded.
    z_stream& stream = m_inflater->stream;
    unsigned char none = 0;
    for (;;) {
        stream.next_out = &none;
        stream.avail_out = 0;
        if (stream.avail_in == 0) {
            if (m_at == m_data.size())
                return true;
            if (!FeedInflater())
                return false;
        }
        const uInt before = stream.avail_in;
        const int result = inflate(&stream, Z_NO_FLUSH);
        if (result == Z_STREAM_END)
            return true;
        if (result != Z_OK && result != Z_BUF_ERROR)
            return false;
        // Stuck with data left: it decodes to more bytes than the piece holds.
        if (stream.avail_in > 0 && stream.avail_in == before)
            return true;
    }
}

} // namespace platform::raster::detail
