/*
 * Converts between double and the stored 80-bit extended float, and reads and writes the coded
 * values of the binary component stream. A TValueReader either consumes one code byte with
 * ReadValue or peeks at it with NextValue, then reads the matching payload. Typed reads check the
 * code and raise ReadError on a mismatch, and each length is checked against the bytes left before
 * a buffer is sized. SkipValueAt walks any value recursively, bounded by kMaxValueNesting.
 * TValueWriter emits the same forms, choosing the smallest integer code and the short or long
 * string code by size.
 */
#include "platform/rtl/ValueStream.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Text.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace rtl {

// ---------------------------------------------------------------------------------------
// 80-bit extended floats

namespace {

// A stored exponent minus its bias gives the power of two of the integer bit.
constexpr int kExtendedBias = 16383;
constexpr int kDoubleBias = 1023;
// The extended form stores the integer bit explicitly in bit 63 of the mantissa, where a double
// leaves it implicit.
constexpr uint64_t kIntegerBit = uint64_t(1) << 63;

// Shifts `m` right by `shift` bits (>= 1), rounding to nearest with ties to even.
uint64_t ShiftRightRounded(uint64_t m, int shift)
{
    // Beyond 64 bits, even the top bit of m lies below half of the kept unit, so the result rounds
    // to zero.
    if (shift > 64)
        return 0; // below a quarter of the last place kept
    uint64_t q, rem, half;
    // A shift of 64 cannot use m >> 64, which is undefined in C++, so the whole of m becomes the
    // remainder and half is bit 63.
    if (shift == 64) {
        q = 0;
        rem = m;
        half = kIntegerBit;
    } else {
        q = m >> shift;
        rem = m & ((uint64_t(1) << shift) - 1);
        half = uint64_t(1) << (shift - 1);
    }
    // Round half to even: m = 0b1011 with shift 2 gives q = 2 and rem = 3 > half = 2, so q becomes
    // 3; m = 0b1010 gives rem == half with q = 2 even, so q stays 2.
    if (rem > half || (rem == half && (q & 1)))
        ++q;
    return q;
}

} // namespace

TExtended80 DoubleToExtended(double value)
{
    // Splits the double into its sign, its 11-bit biased exponent and its 52-bit fraction.
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    const bool negative = bits >> 63;
    const int exponent = static_cast<int>((bits >> 52) & 0x7FF);
    const uint64_t fraction = bits & ((uint64_t(1) << 52) - 1);

    uint64_t mantissa = 0;
    int biased = 0;
    if (exponent == 0x7FF) {
        biased = 0x7FFF;
        // Infinity keeps only the integer bit; a NaN is quiet and keeps its payload.
        mantissa = fraction == 0 ? kIntegerBit : (kIntegerBit | (uint64_t(1) << 62) | (fraction << 11));
    } else if (exponent == 0) {
        // Exponent 0 with a zero fraction is ±0: the mantissa and exponent stay 0, and only the
        // sign is stored.
        if (fraction != 0) {
            // Denormal double: normal in extended.
            const int lead = std::countl_zero(fraction);
            // For the smallest denormal (fraction 1), lead is 63, the mantissa is 2^63 and biased
            // is -1074 - 63 + 63 + 16383 = 15309, which is again 2^-1074.
            mantissa = fraction << lead;
            // fraction * 2^-1074 = mantissa * 2^(-1074 - lead) = mantissa * 2^(biased - bias - 63)
            biased = -1074 - lead + 63 + kExtendedBias;
        }
    } else {
        // The implicit 1 becomes the explicit integer bit and the fraction fills bits 62..11; for
        // 1.0, exponent 1023 gives biased 16383 and mantissa 0x8000000000000000.
        mantissa = kIntegerBit | (fraction << 11);
        biased = exponent - kDoubleBias + kExtendedBias;
    }

    TExtended80 out {};
    // The mantissa goes out little-endian in bytes 0..7, then the sign and exponent in bytes 8..9.
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<uint8_t>(mantissa >> (8 * i));
    const uint16_t top = static_cast<uint16_t>((negative ? 0x8000 : 0) | (biased & 0x7FFF));
    out[8] = static_cast<uint8_t>(top);
    out[9] = static_cast<uint8_t>(top >> 8);
    return out;
}

double ExtendedToDouble(const TExtended80& value)
{
    uint64_t mantissa = 0;
    for (int i = 0; i < 8; ++i)
        mantissa |= uint64_t(value[i]) << (8 * i);
    const uint16_t top = static_cast<uint16_t>(value[8] | (value[9] << 8));
    const bool negative = top & 0x8000;
    const int biased = top & 0x7FFF;
    const double sign = negative ? -1.0 : 1.0;

    // With the exponent all ones, a mantissa with no bit besides the integer bit is infinity and
    // anything else is a NaN; only the sign of a NaN is carried over.
    if (biased == 0x7FFF) {
        if ((mantissa & ~kIntegerBit) == 0)
            return sign * std::numeric_limits<double>::infinity();
        return std::copysign(std::numeric_limits<double>::quiet_NaN(), sign);
    }
    // A zero mantissa is zero whatever the exponent, and the sign is kept.
    if (mantissa == 0)
        return negative ? -0.0 : 0.0;

    // value = mantissa * 2^(e - 63), with e the unbiased exponent of the integer bit
    // (denormals and unnormals use the smallest exponent and need no special case).
    int e = (biased == 0 ? 1 : biased) - kExtendedBias;
    // Normalizing puts the top set bit at bit 63 so that the shift below counts from a fixed
    // place; mantissa 1 with biased 1 gets lead 63 and e = -16382 - 63.
    const int lead = std::countl_zero(mantissa);
    mantissa <<= lead;
    e -= lead;
    // e above 1023 means a value of at least 2^1024, beyond every finite double.
    if (e > kDoubleBias)
        return sign * std::numeric_limits<double>::infinity();

    // Keep 53 bits, fewer where the result is a double denormal, and round once.
    int shift = 11;
    // Below e = -1022 the result is a double denormal with fewer significant bits, one fewer per
    // step down; e = -1030 gives shift 11 + 8 = 19.
    if (e < 1 - kDoubleBias)
        shift += (1 - kDoubleBias) - e;
    // Rounding happens here on the full 64-bit mantissa, and ldexp afterwards only scales, so
    // there is a single rounding step.
    const uint64_t q = ShiftRightRounded(mantissa, shift);
    // q < 2^54 and the scale keeps the result exact: ldexp only places it (or overflows
    // to infinity when rounding carried past the largest double).
    return sign * std::ldexp(static_cast<double>(q), e - 63 + shift);
}

// ---------------------------------------------------------------------------------------
// TValueReader

namespace {

std::string FormatInvalidType(uint8_t code)
{
    return "Invalid property type from streamed property: " + std::to_string(code);
}

[[noreturn]] void InvalidValue()
{
    throw ReadError("Invalid property value");
}

// The integer codes are not contiguous: 19 (64-bit) sits apart from 2..4.
bool IsIntegerCode(uint8_t code)
{
    return code == vaInt8 || code == vaInt16 || code == vaInt32 || code == vaInt64;
}

} // namespace

void TValueReader::InvalidType(uint8_t code)
{
    throw ReadError(FormatInvalidType(code));
}

uint8_t TValueReader::ReadByte()
{
    uint8_t b;
    m_stream.ReadBuffer(&b, 1);
    return b;
}

void TValueReader::CheckAvailable(uint64_t count)
{
    // The count is compared in 64 bits, so a 32-bit UTF-16 length doubled to bytes still compares
    // exactly.
    if (count > static_cast<uint64_t>(m_stream.BytesLeft()))
        throw ReadError("Stream read error");
}

void TValueReader::Skip(uint64_t count)
{
    CheckAvailable(count);
    // A zero skip needs no seek.
    if (count != 0)
        m_stream.Seek(static_cast<int64_t>(count), soFromCurrent);
}

void TValueReader::ReadSignature()
{
    char signature[4];
    // A short read fails with the same error as wrong bytes.
    if (m_stream.Read(signature, 4) != 4 || std::string_view(signature, 4) != kStreamSignature)
        throw ReadError("Illegal stream image");
}

TValueType TValueReader::NextValue()
{
    const uint8_t b = ReadByte();
    // Stepping back one byte leaves the code unconsumed, so peeking needs a seekable stream.
    m_stream.Seek(-1, soFromCurrent);
    return static_cast<TValueType>(b);
}

TValueType TValueReader::ReadValue()
{
    return static_cast<TValueType>(ReadByte());
}

void TValueReader::CheckValue(TValueType expected)
{
    if (ReadValue() != expected)
        InvalidValue();
}

bool TValueReader::EndOfList()
{
    return NextValue() == vaNull;
}

void TValueReader::ReadPrefix(uint8_t& flags, int32_t& childPos)
{
    flags = 0;
    childPos = 0;
    // A flags byte is recognised by its high nibble $F; a class name's length byte below 240 never
    // matches, so without flags the stream stays at that length byte.
    const uint8_t first = static_cast<uint8_t>(NextValue());
    if ((first & 0xF0) != 0xF0)
        return;
    // The flags byte is consumed only once it is recognised.
    ReadByte();
    flags = first & 0x0F;
    // The child position follows as a coded integer, only when ffChildPos is set.
    if (flags & ffChildPos)
        childPos = ReadInteger();
}

TObjectHeader TValueReader::ReadObjectHeader()
{
    TObjectHeader header;
    ReadPrefix(header.flags, header.childPos);
    header.className = ReadStr();
    header.objectName = ReadStr();
    return header;
}

std::string TValueReader::ReadStr()
{
    // The single length byte limits the string to 255 bytes; an empty string still consumes its 0
    // byte.
    const uint8_t length = ReadByte();
    std::string s(length, '\0');
    m_stream.ReadBuffer(s.data(), length);
    return s;
}

int64_t TValueReader::ReadIntegerPayload(TValueType type)
{
    switch (type) {
    case vaInt8:
        return m_stream.ReadLE<int8_t>();
    case vaInt16:
        return m_stream.ReadLE<int16_t>();
    case vaInt32:
        return m_stream.ReadLE<int32_t>();
    case vaInt64:
        return m_stream.ReadLE<int64_t>();
    default:
        InvalidValue();
    }
}

TExtended80 TValueReader::ReadExtendedPayload()
{
    TExtended80 x;
    m_stream.ReadBuffer(x.data(), x.size());
    return x;
}

std::string TValueReader::ReadBytesPayload(TValueType type)
{
    uint64_t length;
    if (type == vaString || type == vaIdent)
        length = ReadByte();
    else if (type == vaLString || type == vaUTF8String)
        length = m_stream.ReadLE<uint32_t>();
    else
        InvalidValue();
    // Checked before allocation, so a bogus 32-bit length in a truncated stream raises ReadError
    // instead of sizing a buffer of up to 4 GiB.
    CheckAvailable(length);
    std::string s(static_cast<size_t>(length), '\0');
    m_stream.ReadBuffer(s.data(), s.size());
    return s;
}

std::u16string TValueReader::ReadUtf16Payload()
{
    const uint64_t units = m_stream.ReadLE<uint32_t>();
    CheckAvailable(units * 2);
    std::u16string s(static_cast<size_t>(units), u'\0');
    std::vector<uint8_t> bytes(static_cast<size_t>(units * 2));
    m_stream.ReadBuffer(bytes.data(), bytes.size());
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return s;
}

int32_t TValueReader::ReadInteger()
{
    // Accepts -2^31 through 2^32 - 1 and keeps the low 32 bits; 0xFF000000 (4278190080, code 19)
    // comes back as -16777216.
    const int64_t v = ReadInt64();
    // Unsigned 32-bit values (ARGB colours, "$FF000000" in text) arrive as code 19.
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<uint32_t>::max())
        InvalidValue();
    return static_cast<int32_t>(static_cast<uint32_t>(v));
}

int64_t TValueReader::ReadInt64()
{
    const TValueType type = ReadValue();
    if (!IsIntegerCode(type))
        InvalidValue();
    return ReadIntegerPayload(type);
}

double TValueReader::ReadFloat()
{
    const TValueType type = ReadValue();
    switch (type) {
    case vaExtended:
        return ExtendedToDouble(ReadExtendedPayload());
    case vaSingle:
        return m_stream.ReadLE<float>();
    case vaCurrency:
        // Currency is a 64-bit integer scaled by 10000, so 12345 reads as 1.2345.
        return static_cast<double>(m_stream.ReadLE<int64_t>()) / 10000.0;
    case vaDate:
        // A date is stored as a plain 8-byte double.
        return m_stream.ReadLE<double>();
    default:
        if (!IsIntegerCode(type))
            InvalidValue();
        // An integer code converts to double; int64 values beyond 2^53 may round.
        return static_cast<double>(ReadIntegerPayload(type));
    }
}

bool TValueReader::ReadBoolean()
{
    const TValueType type = ReadValue();
    if (type != vaFalse && type != vaTrue)
        InvalidValue();
    return type == vaTrue;
}

std::string TValueReader::ReadString()
{
    const TValueType type = ReadValue();
    switch (type) {
    case vaString:
    case vaLString:
    case vaUTF8String:
        // Valid UTF-8 passes through unchanged; other bytes are decoded as Windows-1252 and
        // returned as UTF-8.
        return ToValidUtf8(ReadBytesPayload(type));
    case vaWString:
    case vaUString:
        // A lone surrogate from the stream becomes U+FFFD in the UTF-8 result.
        return Utf16ToUtf8(ReadUtf16Payload());
    default:
        InvalidValue();
    }
}

std::u16string TValueReader::ReadWideString()
{
    const TValueType type = ReadValue();
    switch (type) {
    case vaString:
    case vaLString:
    case vaUTF8String:
        return Utf8ToUtf16(ReadBytesPayload(type));
    case vaWString:
    case vaUString:
        return ReadUtf16Payload();
    default:
        InvalidValue();
    }
}

std::string TValueReader::ReadIdent()
{
    const TValueType type = ReadValue();
    switch (type) {
    case vaIdent:
        // An identifier is returned as raw bytes, with no text conversion.
        return ReadBytesPayload(vaIdent);
    // The writer stores these three words, in any case, as their own codes, so they read back with
    // the spellings given here.
    case vaFalse:
        return "False";
    case vaTrue:
        return "True";
    case vaNil:
        return "nil";
    default:
        InvalidValue();
    }
}

std::vector<uint8_t> TValueReader::ReadBinary()
{
    CheckValue(vaBinary);
    const uint32_t size = m_stream.ReadLE<uint32_t>();
    // The size is checked first, so the direct copy below stays within the bytes left in the
    // stream.
    CheckAvailable(size);
    // A picture's block runs to hundreds of megabytes: from memory it is copied once, without
    // clearing the bytes first.
    if (auto* memory = dynamic_cast<TMemoryStream*>(&m_stream)) {
        const uint8_t* from = memory->Memory() + memory->GetPosition();
        std::vector<uint8_t> bytes(from, from + size);
        // The seek moves past the copied block, as ReadBuffer would have done.
        memory->Seek(size, soFromCurrent);
        return bytes;
    }
    std::vector<uint8_t> bytes(size);
    m_stream.ReadBuffer(bytes.data(), bytes.size());
    return bytes;
}

std::vector<std::string> TValueReader::ReadSet()
{
    CheckValue(vaSet);
    std::vector<std::string> names;
    for (;;) {
        // A zero-length name ends the set, which is why WriteSet rejects empty element names.
        std::string name = ReadStr();
        if (name.empty())
            return names;
        names.push_back(std::move(name));
    }
}

std::optional<int64_t> TValueReader::ReadCollectionItemBegin()
{
    // Without an index, the item must open with vaList; any other code raises ReadError.
    if (!IsIntegerCode(NextValue())) {
        CheckValue(vaList);
        return std::nullopt;
    }
    const int64_t index = ReadInt64();
    if (ListCodeFollowsIndex())
        ReadByte();
    return index;
}

bool TValueReader::ListCodeFollowsIndex()
{
    // An item's index stands in place of the list code, but older writers put the list code
    // after the index as well, and stored streams hold both forms. A property list that
    // starts right after the index starts with a name, and a name of one character is
    // length 1 too. What comes next tells them apart: after a list code, the list's end or a
    // name's length and then the name's first character; after that one-character name, its
    // value code. Names are printable, value codes are not.
    if (NextValue() != vaList)
        return false;
    // Peeks three bytes and restores the position, so the decision consumes nothing.
    const int64_t start = m_stream.GetPosition();
    uint8_t next[3] = {};
    const size_t got = m_stream.Read(next, sizeof next);
    m_stream.SetPosition(start);
    // Bytes 01 04 4C gives true (list code, length 4, 'L'), 01 58 06 gives false ('X', then a
    // vaString value), and 01 00 is a list code before an empty property list; with fewer than
    // three bytes left, the list code is assumed.
    if (got < 3 || next[1] == vaNull)
        return true;
    return next[2] > kMaxValueType;
}

void TValueReader::SkipValue()
{
    SkipValueAt(0);
}

void TValueReader::SkipProperty()
{
    Skip(ReadByte());
    SkipValue();
}

void TValueReader::SkipValueAt(int depth)
{
    // Depth counts the enclosing lists and collections, and the check comes before any read, so at
    // most kMaxValueNesting + 1 levels are entered.
    if (depth > kMaxValueNesting)
        throw ReadError("Values nested too deeply");
    const uint8_t code = ReadByte();
    switch (code) {
    case vaList:
        // Each element is any value; the loop stops at the 0 found by EndOfList, which the next
        // line consumes.
        while (!EndOfList())
            SkipValueAt(depth + 1);
        ReadByte();
        return;
    case vaInt8:
        return Skip(1);
    case vaInt16:
        return Skip(2);
    case vaInt32:
    case vaSingle:
        return Skip(4);
    case vaInt64:
    case vaCurrency:
    case vaDate:
        return Skip(8);
    case vaExtended:
        return Skip(10);
    case vaString:
    case vaIdent:
        return Skip(ReadByte());
    case vaFalse:
    case vaTrue:
    case vaNil:
        return;
    case vaBinary:
    case vaLString:
    case vaUTF8String:
        // A 32-bit length in bytes; Skip checks it against the bytes left before seeking.
        return Skip(m_stream.ReadLE<uint32_t>());
    case vaWString:
    case vaUString:
        // The length is widened before doubling, so a length near 2^32 cannot wrap in 32 bits.
        return Skip(uint64_t(m_stream.ReadLE<uint32_t>()) * 2);
    // Elements are short strings ended by an empty one; 02 61 62 00 skips four bytes.
    case vaSet:
        for (;;) {
            const uint8_t length = ReadByte();
            if (length == 0)
                return;
            Skip(length);
        }
    // Each item opens with an index integer, vaList or both, then holds name and value pairs up to
    // a 0 that closes the item; a final 0 closes the collection.
    case vaCollection:
        while (!EndOfList()) {
            if (IsIntegerCode(NextValue())) {
                SkipValueAt(depth + 1);
                if (ListCodeFollowsIndex())
                    ReadByte();
            } else if (const uint8_t open = ReadByte(); open != vaList) {
                InvalidType(open);
            }
            while (!EndOfList()) {
                // Each property is a short name followed by one value.
                Skip(ReadByte());
                SkipValueAt(depth + 1);
            }
            ReadByte();
        }
        ReadByte();
        return;
    default:
        InvalidType(code);
    }
}

// ---------------------------------------------------------------------------------------
// TValueWriter

void TValueWriter::WriteSignature()
{
    m_stream.WriteBuffer(kStreamSignature.data(), kStreamSignature.size());
}

void TValueWriter::WriteValue(TValueType type)
{
    WriteByte(type);
}

void TValueWriter::WritePrefix(uint8_t flags, int32_t childPos)
{
    // Bits other than the three known flags are dropped, so the byte stays within $F0..$F7 and a
    // reader takes back the same flags.
    flags &= ffInherited | ffChildPos | ffInline;
    if (flags == 0)
        return;
    WriteByte(static_cast<uint8_t>(0xF0 | flags));
    if (flags & ffChildPos)
        WriteInteger(childPos);
}

void TValueWriter::WriteObjectHeader(const TObjectHeader& header)
{
    // A class name of 240 bytes or more starts with a length byte a reader takes for a
    // flags byte; an explicit empty flags byte keeps such a header readable.
    if ((header.flags & (ffInherited | ffChildPos | ffInline)) == 0 && header.className.size() >= 0xF0)
        WriteByte(0xF0);
    WritePrefix(header.flags, header.childPos);
    WriteStr(header.className);
    WriteStr(header.objectName);
}

void TValueWriter::WriteStr(std::string_view bytes)
{
    // Only the first 64 bytes of the name go into the message.
    if (bytes.size() > 255)
        throw WriteError("Name too long for the stream: " + std::string(bytes.substr(0, 64)) + "...");
    WriteByte(static_cast<uint8_t>(bytes.size()));
    m_stream.WriteBuffer(bytes.data(), bytes.size());
}

void TValueWriter::WriteLength32(size_t length)
{
    if (length > std::numeric_limits<uint32_t>::max())
        throw WriteError("Value too large for the stream");
    m_stream.WriteLE<uint32_t>(static_cast<uint32_t>(length));
}

void TValueWriter::WriteInteger(int64_t value)
{
    // The smallest code that holds the value is used: 100 becomes 02 64, 300 becomes 03 2C 01, and
    // 70000 takes code 4.
    if (value >= INT8_MIN && value <= INT8_MAX) {
        WriteValue(vaInt8);
        m_stream.WriteLE<int8_t>(static_cast<int8_t>(value));
    } else if (value >= INT16_MIN && value <= INT16_MAX) {
        WriteValue(vaInt16);
        m_stream.WriteLE<int16_t>(static_cast<int16_t>(value));
    } else if (value >= INT32_MIN && value <= INT32_MAX) {
        WriteValue(vaInt32);
        m_stream.WriteLE<int32_t>(static_cast<int32_t>(value));
    } else {
        WriteValue(vaInt64);
        m_stream.WriteLE<int64_t>(value);
    }
}

void TValueWriter::WriteFloat(double value)
{
    // The value always goes out as the 10-byte code 5, never as code 15 or 17.
    WriteExtended(DoubleToExtended(value));
}

void TValueWriter::WriteExtended(const TExtended80& value)
{
    WriteValue(vaExtended);
    m_stream.WriteBuffer(value.data(), value.size());
}

void TValueWriter::WriteBoolean(bool value)
{
    WriteValue(value ? vaTrue : vaFalse);
}

void TValueWriter::WriteString(std::string_view bytes)
{
    // 255 bytes take code 6 with length FF; 256 bytes switch to code 12 with a 4-byte length.
    if (bytes.size() < 256) {
        WriteValue(vaString);
        WriteByte(static_cast<uint8_t>(bytes.size()));
    } else {
        if (bytes.size() > std::numeric_limits<uint32_t>::max())
            throw WriteError("Value too large for the stream");
        WriteValue(vaLString);
        WriteLength32(bytes.size());
    }
    m_stream.WriteBuffer(bytes.data(), bytes.size());
}

void TValueWriter::WriteWideString(std::u16string_view text)
{
    if (text.size() > std::numeric_limits<uint32_t>::max())
        throw WriteError("Value too large for the stream");
    WriteValue(vaWString);
    WriteLength32(text.size());
    // Each unit is written low byte first, matching ReadUtf16Payload.
    std::vector<uint8_t> bytes(text.size() * 2);
    for (size_t i = 0; i < text.size(); ++i) {
        bytes[2 * i] = static_cast<uint8_t>(text[i]);
        bytes[2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
    }
    m_stream.WriteBuffer(bytes.data(), bytes.size());
}

void TValueWriter::WriteIdent(std::string_view ident)
{
    // Case is ignored, so "false" or "NIL" become the single-byte codes and read back as "False"
    // or "nil".
    if (SameText(ident, "False")) {
        WriteValue(vaFalse);
    } else if (SameText(ident, "True")) {
        WriteValue(vaTrue);
    } else if (SameText(ident, "nil")) {
        WriteValue(vaNil);
    } else {
        if (ident.size() > 255)
            throw WriteError("Name too long for the stream: " + std::string(ident.substr(0, 64)) + "...");
        WriteValue(vaIdent);
        WriteStr(ident);
    }
}

void TValueWriter::WriteBinary(std::span<const uint8_t> bytes)
{
    if (bytes.size() > std::numeric_limits<uint32_t>::max())
        throw WriteError("Value too large for the stream");
    WriteValue(vaBinary);
    WriteLength32(bytes.size());
    m_stream.WriteBuffer(bytes.data(), bytes.size());
}

void TValueWriter::WriteSet(std::span<const std::string> names)
{
    for (const std::string& name : names) {
        // Every name is checked before any byte is written, so a rejected set writes nothing; an
        // empty name would end the set early on reading.
        if (name.empty() || name.size() > 255)
            throw WriteError("Invalid set element name");
    }
    WriteValue(vaSet);
    for (const std::string& name : names)
        WriteStr(name);
    // The empty string ends the set.
    WriteStr({});
}

void TValueWriter::WriteCollectionItemBegin(std::optional<int64_t> index)
{
    // With an index, the integer takes the place of vaList; the reader tells the two apart by the
    // integer code.
    if (index)
        WriteInteger(*index);
    else
        WriteListBegin();
}

} // namespace rtl
