/*
 * Checks the tagged value format, in which each value is one type-code byte followed by its
 * payload, written by TValueWriter and read back by TValueReader over any stream. Floats are
 * stored as 10-byte extended values, so the conversion between double and that form is tested on
 * its own for exact bit patterns, rounding and round trips. Writer tests compare whole byte images
 * and then read them back in the same order, because the reader consumes values one after another
 * from the current position. Reader tests feed hand-made bytes, including other codes and broken
 * or truncated input, and expect a ReadError with a fixed message.
 */
#include "platform/rtl/ValueStream.h"

#include "platform/rtl/Exceptions.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using namespace rtl;

namespace {

using Bytes = std::vector<uint8_t>;

// Copies the bytes the memory stream exposes into a vector so whole images compare with EXPECT_EQ.
Bytes ToBytes(const TMemoryStream& s)
{
    return Bytes(s.Bytes().begin(), s.Bytes().end());
}

// Takes at most 10 entries, filled in order from byte 0; bytes not given stay zero.
TExtended80 Ext(std::initializer_list<int> bytes)
{
    TExtended80 x {};
    size_t i = 0;
    for (int b : bytes)
        x[i++] = static_cast<uint8_t>(b);
    return x;
}

// Writes each byte as two uppercase hex digits separated by single spaces, so failures print in
// the same form as the expected strings.
std::string Hex(const TExtended80& x)
{
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (uint8_t b : x) {
        if (!s.empty())
            s += ' ';
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

// Runs action on a reader over the bytes and returns the ReadError message, or the text (no error)
// when nothing is raised; other exception types pass through.
template <class F> std::string ReadErrorOf(const Bytes& bytes, F&& action)
{
    TConstMemoryStream s(bytes.data(), bytes.size());
    TValueReader r(s);
    try {
        action(r);
    } catch (const ReadError& e) {
        return e.what();
    }
    return "(no error)";
}

} // namespace

TEST(Extended80, DoublesConvertToKnownBytePatterns)
{
    struct Case {
        double value;
        const char* bytes;
    } cases[] = {
        { 1.0, "00 00 00 00 00 00 00 80 FF 3F" },
        { 0.0, "00 00 00 00 00 00 00 00 00 00" },
        { -0.0, "00 00 00 00 00 00 00 00 00 80" },
        { -2.5, "00 00 00 00 00 00 00 A0 00 C0" },
        { 0.1, "00 D0 CC CC CC CC CC CC FB 3F" },
        { 1e-300, "00 C8 9A C7 17 FE 70 AB 1A 3C" },
        { std::numeric_limits<double>::max(), "00 F8 FF FF FF FF FF FF FE 43" },
        { std::numeric_limits<double>::min(), "00 00 00 00 00 00 00 80 01 3C" },
        { std::numeric_limits<double>::denorm_min(), "00 00 00 00 00 00 00 80 CD 3B" },
        { std::numeric_limits<double>::infinity(), "00 00 00 00 00 00 00 80 FF 7F" },
        { -std::numeric_limits<double>::infinity(), "00 00 00 00 00 00 00 80 FF FF" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // Each value must give the exact 10-byte image and convert back to identical double bits,
        // which also tells -0.0 apart from 0.0.
        const TExtended80 x = DoubleToExtended(c.value);
        EXPECT_EQ(Hex(x), c.bytes);
        const double back = ExtendedToDouble(x);
        EXPECT_EQ(std::bit_cast<uint64_t>(back), std::bit_cast<uint64_t>(c.value));
    }
    // A NaN's payload is not pinned down, so the test only checks that the exponent bits are all
    // ones and that a NaN comes back.
    const TExtended80 nan = DoubleToExtended(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(nan[9] & 0x7F, 0x7F);
    EXPECT_EQ(nan[8], 0xFF);
    EXPECT_TRUE(std::isnan(ExtendedToDouble(nan)));
}

TEST(Extended80, EveryDoubleSurvivesTheRoundTrip)
{
    // Bit patterns spread over all exponents, denormals included.
    uint64_t state = 0x9E3779B97F4A7C15ull;
    // A fixed seed makes every run check the same 20000 bit patterns.
    for (int i = 0; i < 20000; ++i) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        uint64_t bits = state ^ (state >> 29);
        // An exponent field of all ones means NaN or infinity; clearing bit 62, the top exponent
        // bit, turns the pattern into a finite value instead of dropping it.
        if ((bits >> 52 & 0x7FF) == 0x7FF)
            bits &= ~(uint64_t(1) << 62); // skip NaN/inf, checked above
        const double d = std::bit_cast<double>(bits);
        // ASSERT stops at the first failing pattern and prints it in hex.
        ASSERT_EQ(std::bit_cast<uint64_t>(ExtendedToDouble(DoubleToExtended(d))), bits) << std::hex << bits;
    }
}

TEST(Extended80, ExtendedValuesRoundToNearestEven)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Each image is converted to double and compared bit for bit, with cases on the rounding
    // boundaries. An exact tie goes to the double with the even last bit: 1 + 2^-53 lies halfway
    // between 1 and 1 + 2^-52, and 1 is even. Anything past a tie rounds up, values beyond the
    // double range become infinities of their sign, and tiny ones fall to zero or a denormal.
    struct Case {
        const char* name;
        TExtended80 x;
        double expected;
    } cases[] = {
        { "1 + 2^-53 is a tie, rounds to even 1", Ext({ 0x00, 0x04, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F }), 1.0 },
        { "1 + 3*2^-53 is a tie, rounds up to even", Ext({ 0x00, 0x0C, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F }),
            1.0 + std::ldexp(1.0, -51) },
        { "just above the tie rounds up", Ext({ 0x01, 0x04, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F }),
            1.0 + std::ldexp(1.0, -52) },
        { "just below the tie rounds down", Ext({ 0xFF, 0x03, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F }), 1.0 },
        { "carry into the next power of two",
            Ext({ 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x3F }), 2.0 },
        { "rounding past the largest double overflows",
            Ext({ 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0x43 }), inf },
        { "2^1024 is beyond double", Ext({ 0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x43 }), inf },
        { "largest extended", Ext({ 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF }), -inf },
        { "2^-1075 is a tie between 0 and the smallest denormal",
            Ext({ 0, 0, 0, 0, 0, 0, 0, 0x80, 0xCC, 0x3B }), 0.0 },
        { "1.5 * 2^-1075 rounds to the smallest denormal", Ext({ 0, 0, 0, 0, 0, 0, 0, 0xC0, 0xCC, 0x3B }),
            std::numeric_limits<double>::denorm_min() },
        { "3 * 2^-1075 is a tie rounding to even 2 * 2^-1074", Ext({ 0, 0, 0, 0, 0, 0, 0, 0xC0, 0xCD, 0x3B }),
            2 * std::numeric_limits<double>::denorm_min() },
        { "far below the denormals", Ext({ 0, 0, 0, 0, 0, 0, 0, 0x80, 0x01, 0x00 }), 0.0 },
        { "extended denormal", Ext({ 1, 0, 0, 0, 0, 0, 0, 0, 0, 0 }), 0.0 },
        { "unnormal (integer bit clear) still has its value", Ext({ 0, 0, 0, 0, 0, 0, 0, 0x40, 0xFF, 0x3F }),
            0.5 },
        { "negative zero", Ext({ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80 }), -0.0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const double got = ExtendedToDouble(c.x);
        EXPECT_EQ(std::bit_cast<uint64_t>(got), std::bit_cast<uint64_t>(c.expected)) << got;
    }
}

TEST(TValueWriter, IntegersTakeTheSmallestCode)
{
    // Each value must use the narrowest integer code whose signed range holds it, and size counts
    // the code byte plus the payload. 128 is just past the 8-bit range, so it takes vaInt16 and 3
    // bytes; UINT32_MAX is past the signed 32-bit range, so it needs vaInt64 and 9 bytes.
    struct Case {
        int64_t value;
        TValueType code;
        size_t size;
    } cases[] = {
        { 0, vaInt8, 2 },
        { -128, vaInt8, 2 },
        { 127, vaInt8, 2 },
        { 128, vaInt16, 3 },
        { -129, vaInt16, 3 },
        { 32767, vaInt16, 3 },
        { -32768, vaInt16, 3 },
        { 32768, vaInt32, 5 },
        { 40000, vaInt32, 5 },
        { INT32_MIN, vaInt32, 5 },
        { int64_t(INT32_MAX) + 1, vaInt64, 9 },
        { int64_t(UINT32_MAX), vaInt64, 9 },
        { int64_t(UINT32_MAX) + 1, vaInt64, 9 },
        { INT64_MIN, vaInt64, 9 },
        { INT64_MAX, vaInt64, 9 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        TMemoryStream s;
        TValueWriter(s).WriteInteger(c.value);
        const Bytes bytes = ToBytes(s);
        ASSERT_EQ(bytes.size(), c.size);
        EXPECT_EQ(bytes[0], c.code);
        s.SetPosition(0);
        TValueReader r(s);
        EXPECT_EQ(r.ReadInt64(), c.value);
        // Rewinding lets the same bytes be read a second time as a 32-bit value. For UINT32_MAX
        // that read yields -1, while anything outside INT32_MIN to UINT32_MAX must raise.
        s.SetPosition(0);
        // 32-bit reads take signed values and unsigned ones (colours) as bit patterns.
        if (c.value >= INT32_MIN && c.value <= int64_t(UINT32_MAX))
            EXPECT_EQ(r.ReadInteger(), static_cast<int32_t>(static_cast<uint32_t>(c.value)));
        else
            EXPECT_THROW(r.ReadInteger(), ReadError);
    }
}

TEST(TValueWriter, StringsSwitchToLongCodeAt256Bytes)
{
    // Lengths up to 255 fit the one-byte length of vaString, giving a 2-byte header; from 256 on
    // the writer switches to vaLString with a 4-byte length, so the header is 5 bytes.
    struct Case {
        size_t length;
        TValueType code;
        size_t header;
    } cases[] = { { 0, vaString, 2 }, { 255, vaString, 2 }, { 256, vaLString, 5 }, { 70000, vaLString, 5 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const std::string text(c.length, 'q');
        TMemoryStream s;
        TValueWriter(s).WriteString(text);
        const Bytes bytes = ToBytes(s);
        ASSERT_EQ(bytes.size(), c.header + c.length);
        EXPECT_EQ(bytes[0], c.code);
        s.SetPosition(0);
        EXPECT_EQ(TValueReader(s).ReadString(), text);
    }
}

TEST(TValueWriter, ValuesHaveTheirStreamLayout)
{
    TMemoryStream s;
    TValueWriter w(s);
    w.WriteSignature();
    // A header with flags 0 is written without a flags byte, so TRoot starts directly with its
    // length-prefixed class name, followed by the empty object name's zero length.
    w.WriteObjectHeader({ 0, 0, "TRoot", "" });
    // With flags set, the header starts with a flags byte and, because ffChildPos is among the
    // flags, the child position 300 as a 16-bit integer value before the names.
    w.WriteObjectHeader({ ffInline | ffChildPos, 300, "TItem", "A" });
    // Wide strings store a count of UTF-16 units and then the units little-endian; é and € are one
    // unit each, so the count is 2.
    w.WriteWideString(u"\u00E9\u20AC");
    w.WriteIdent("clRed");
    // Identifiers spelled true, false or nil in any case are stored as single codes with no text,
    // unlike clRed.
    w.WriteIdent("TRUE");
    w.WriteIdent("false");
    w.WriteIdent("NIL");
    const uint8_t block[] = { 0xFF, 0xD8, 0xFF };
    w.WriteBinary(block);
    const std::string names[] = { "fsBold", "fsItalic" };
    // A set lists length-prefixed names and ends with an empty name, which is why an empty name
    // cannot be written inside one.
    w.WriteSet(names);
    w.WriteCollectionBegin();
    w.WriteCollectionItemBegin(2);
    w.WriteListEnd();
    w.WriteCollectionItemBegin();
    w.WriteListEnd();
    w.WriteListEnd();
    // The float is written as its code followed by the 10-byte extended image of 1.0.
    w.WriteFloat(1.0);

    const Bytes expected = {
        'T', 'P', 'F', '0', // signature
        5, 'T', 'R', 'o', 'o', 't', 0, // no flags byte
        0xF6, 3, 0x2C, 0x01, 5, 'T', 'I', 't', 'e', 'm', 1, 'A', // flags, child pos 300
        18, 2, 0, 0, 0, 0xE9, 0x00, 0xAC, 0x20, // UTF-16 units
        7, 5, 'c', 'l', 'R', 'e', 'd', 9, 8, 13, // identifiers
        10, 3, 0, 0, 0, 0xFF, 0xD8, 0xFF, // binary
        11, 6, 'f', 's', 'B', 'o', 'l', 'd', 8, 'f', 's', 'I', 't', 'a', 'l', 'i', 'c', 0, 14, 2, 2, 0, 1, 0,
        0, // collection: [2] item (the index opens it), plain item (the list code does)
        5, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F, // 1.0
    };
    EXPECT_EQ(ToBytes(s), expected);

    s.SetPosition(0);
    TValueReader r(s);
    r.ReadSignature();
    const TObjectHeader root = r.ReadObjectHeader();
    EXPECT_EQ(root.flags, 0);
    EXPECT_EQ(root.className, "TRoot");
    EXPECT_EQ(root.objectName, "");
    const TObjectHeader item = r.ReadObjectHeader();
    EXPECT_EQ(item.flags, ffInline | ffChildPos);
    EXPECT_EQ(item.childPos, 300);
    EXPECT_EQ(item.className, "TItem");
    EXPECT_EQ(item.objectName, "A");
    EXPECT_EQ(r.ReadWideString(), u"\u00E9\u20AC");
    EXPECT_EQ(r.ReadIdent(), "clRed");
    // The single code does not keep the written spelling, so TRUE comes back as True and NIL as
    // nil.
    EXPECT_EQ(r.ReadIdent(), "True");
    EXPECT_FALSE(r.ReadBoolean());
    EXPECT_EQ(r.ReadIdent(), "nil");
    EXPECT_EQ(r.ReadBinary(), Bytes(std::begin(block), std::end(block)));
    EXPECT_EQ(r.ReadSet(), (std::vector<std::string> { "fsBold", "fsItalic" }));
    // CheckValue consumes the collection code. Each item is then opened with
    // ReadCollectionItemBegin, which gives the index or nullopt, and closed with ReadListEnd.
    r.CheckValue(vaCollection);
    EXPECT_EQ(r.ReadCollectionItemBegin(), 2);
    r.ReadListEnd();
    EXPECT_EQ(r.ReadCollectionItemBegin(), std::nullopt);
    r.ReadListEnd();
    // EndOfList sees the end marker without consuming it, so the final ReadListEnd is still
    // needed.
    EXPECT_TRUE(r.EndOfList());
    r.ReadListEnd();
    EXPECT_EQ(r.ReadFloat(), 1.0);
    // Every byte was consumed by the reads.
    EXPECT_EQ(s.BytesLeft(), 0);
}

TEST(TValueWriter, LongClassNamesAreNotTakenForFlags)
{
    // A class name of 240 or more characters would begin with a length byte that could be taken
    // for a flags byte, so the writer adds one byte in that case. The size is the length byte, the
    // name, and the 2 bytes for object name N, plus that extra byte: 239 gives 242, 240 gives 244.
    for (size_t length : { 239, 240, 255 }) {
        SCOPED_TRACE(length);
        const std::string className(length, 'C');
        TMemoryStream s;
        TValueWriter(s).WriteObjectHeader({ 0, 0, className, "N" });
        EXPECT_EQ(s.GetSize(), int64_t(length + 3 + (length >= 240 ? 1 : 0)));
        s.SetPosition(0);
        const TObjectHeader header = TValueReader(s).ReadObjectHeader();
        EXPECT_EQ(header.flags, 0);
        EXPECT_EQ(header.className, className);
        EXPECT_EQ(header.objectName, "N");
    }
}

TEST(TValueWriter, RefusesWhatTheStreamCannotHold)
{
    TMemoryStream s;
    TValueWriter w(s);
    // Names and identifiers have a one-byte length, so 256 characters cannot be stored and raise
    // WriteError.
    EXPECT_THROW(w.WriteStr(std::string(256, 'n')), WriteError);
    EXPECT_THROW(w.WriteIdent(std::string(256, 'n')), WriteError);
    const std::string emptyName[] = { "" };
    EXPECT_THROW(w.WriteSet(emptyName), WriteError); // would end the set early
    EXPECT_EQ(s.GetSize(), 0); // nothing half-written
}

TEST(TValueReader, ReadsOtherCodesAndConvertsText)
{
    TMemoryStream s;
    const Bytes bytes = {
        6, 4, 'c', 'a', 'f', 0xE9, // code 6, not UTF-8: Windows-1252
        20, 2, 0, 0, 0, 0xC3, 0xA9, // code 20, UTF-8
        21, 1, 0, 0, 0, 0xAC, 0x20, // code 21, UTF-16
        15, 0x00, 0x00, 0xC0, 0x3F, // single 1.5
        16, 0x10, 0x27, 0, 0, 0, 0, 0, 0, // currency 10000 = 1.0
        17, 0, 0, 0, 0, 0, 0, 0x04, 0xC0, // date -2.5
        3, 0x40, 0x9C, // -25536 as a float
    };
    s.WriteBuffer(bytes.data(), bytes.size());
    s.SetPosition(0);
    TValueReader r(s);
    // Strings from the other codes come back as UTF-8: the single 1252 byte for é becomes C3 A9,
    // and the UTF-16 unit for € becomes three UTF-8 bytes. ReadWideString converts the UTF-8 code
    // the other way.
    EXPECT_EQ(r.ReadString(), "caf\xC3\xA9");
    EXPECT_EQ(r.ReadWideString(), u"\u00E9");
    EXPECT_EQ(r.ReadString(), "\xE2\x82\xAC");
    // ReadFloat converts each of these codes to a double: single, currency, date and a plain
    // integer.
    EXPECT_EQ(r.ReadFloat(), 1.5);
    EXPECT_EQ(r.ReadFloat(), 1.0);
    EXPECT_EQ(r.ReadFloat(), -2.5);
    EXPECT_EQ(r.ReadFloat(), -25536.0);
}

TEST(TValueReader, ErrorsNameTheProblem)
{
    // Each case is a byte image, one reader call and the exact message expected. Type mismatches
    // give Invalid property value, and the skipper names the offending code number, for example 6
    // where a collection item should open. Lengths that claim more bytes than are left, such as a
    // binary of 4 GB with 2 bytes behind it, fail as Stream read error.
    struct Case {
        const char* name;
        Bytes bytes;
        void (*action)(TValueReader&);
        const char* message;
    } cases[] = {
        { "no signature", { 'T', 'P', 'F', '1' }, [](TValueReader& r) { r.ReadSignature(); },
            "Illegal stream image" },
        { "short signature", { 'T', 'P' }, [](TValueReader& r) { r.ReadSignature(); },
            "Illegal stream image" },
        { "string where an integer is wanted", { 6, 0 }, [](TValueReader& r) { (void)r.ReadInteger(); },
            "Invalid property value" },
        { "integer where a string is wanted", { 2, 0 }, [](TValueReader& r) { (void)r.ReadString(); },
            "Invalid property value" },
        { "skip over an unknown code", { 22 }, [](TValueReader& r) { r.SkipValue(); },
            "Invalid property type from streamed property: 22" },
        { "skip over a 0 where a value belongs", { 0 }, [](TValueReader& r) { r.SkipValue(); },
            "Invalid property type from streamed property: 0" },
        { "collection item opened by neither index nor list code", { 14, 6, 1, 'A', 2, 1, 0, 0 },
            [](TValueReader& r) { r.SkipValue(); }, "Invalid property type from streamed property: 6" },
        { "collection item opened by neither index nor list code, read", { 6, 1, 'A', 2, 1, 0, 0 },
            [](TValueReader& r) { (void)r.ReadCollectionItemBegin(); }, "Invalid property value" },
        { "binary claiming 4 GB", { 10, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2 },
            [](TValueReader& r) { (void)r.ReadBinary(); }, "Stream read error" },
        { "long string claiming more than is left", { 12, 0x00, 0x00, 0x01, 0x00, 'a' },
            [](TValueReader& r) { (void)r.ReadString(); }, "Stream read error" },
        { "UTF-16 units claiming 2^32 bytes", { 18, 0xFF, 0xFF, 0xFF, 0x7F },
            [](TValueReader& r) { (void)r.ReadWideString(); }, "Stream read error" },
        { "skip a long string claiming 4 GB", { 12, 0xFF, 0xFF, 0xFF, 0xFF },
            [](TValueReader& r) { r.SkipValue(); }, "Stream read error" },
        { "short string cut short", { 6, 5, 'a', 'b' }, [](TValueReader& r) { (void)r.ReadString(); },
            "Stream read error" },
        { "empty stream", {}, [](TValueReader& r) { (void)r.NextValue(); }, "Stream read error" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadErrorOf(c.bytes, c.action), c.message);
    }
}

TEST(TValueReader, SkipValueStepsOverEveryCode)
{
    TMemoryStream s;
    TValueWriter w(s);
    // One list holds every kind of value the writer makes, including a collection with nested
    // lists, so SkipValue must step over each code by its own length rules.
    w.WriteListBegin();
    w.WriteInteger(5);
    w.WriteInteger(-1000);
    w.WriteInteger(100000);
    w.WriteInteger(INT64_MIN);
    w.WriteFloat(2.5);
    w.WriteString("short");
    w.WriteString(std::string(300, 'L'));
    w.WriteWideString(u"wide");
    w.WriteIdent("alIdent");
    w.WriteBoolean(true);
    w.WriteBoolean(false);
    w.WriteIdent("nil");
    const uint8_t block[] = { 1, 2, 3, 4 };
    w.WriteBinary(block);
    const std::string names[] = { "a", "bb" };
    w.WriteSet(names);
    w.WriteCollectionBegin();
    w.WriteCollectionItemBegin(7);
    w.WriteStr("Color");
    w.WriteInteger(3);
    w.WriteStr("Nested");
    w.WriteListBegin();
    w.WriteListBegin();
    w.WriteListEnd();
    w.WriteListEnd();
    w.WriteListEnd();
    w.WriteListEnd();
    // Codes the writer is not used for are appended as raw bytes: zero-valued single, currency and
    // date, a one-byte UTF-8 string, and a one-unit UTF-16 string whose unit takes the last two
    // bytes.
    const uint8_t others[] = { vaSingle, 0, 0, 0, 0, vaCurrency, 0, 0, 0, 0, 0, 0, 0, 0, vaDate, 0, 0, 0, 0,
        0, 0, 0, 0, vaUTF8String, 1, 0, 0, 0, 'u', vaUString, 1, 0, 0, 0, 'v', 0 };
    s.WriteBuffer(others, sizeof others);
    w.WriteListEnd();
    // This is where the list ends; the integer 42 written after it shows that the skipper stopped
    // exactly there.
    const int64_t listEnd = s.GetPosition();
    w.WriteInteger(42); // marker after the value

    s.SetPosition(0);
    TValueReader r(s);
    r.SkipValue();
    EXPECT_EQ(s.GetPosition(), listEnd);
    EXPECT_EQ(r.ReadInteger(), 42);

    // Truncation anywhere inside the value is a ReadError, never a crash or an over-read.
    const Bytes whole = ToBytes(s);
    // Every prefix shorter than the whole list, from the empty one up, must fail with ReadError,
    // since each one cuts some value or the closing list code.
    for (size_t cut = 0; cut < size_t(listEnd); ++cut) {
        SCOPED_TRACE(cut);
        TConstMemoryStream part(whole.data(), cut);
        TValueReader pr(part);
        EXPECT_THROW(pr.SkipValue(), ReadError);
    }
}

TEST(TValueReader, CollectionItemsOpenWithTheirIndexOrTheListCodeAndTheOlderFormStillReads)
{
    struct Property {
        std::string name;
        int32_t value;
        bool operator==(const Property&) const = default;
    };
    struct Item {
        std::optional<int64_t> index;
        std::vector<Property> properties;
        bool operator==(const Item&) const = default;
    };
    struct Case {
        const char* name;
        Bytes bytes; // after the collection code, up to its end
        std::vector<Item> items;
    };
    // Each case's bytes follow the collection code. After an index, a byte 1 can be the older
    // form's list code or the length of a one-letter property name, as in the cases with X. The
    // reader must tell these apart, and the skipper must stop at the same place.
    const Case cases[] = {
        { "index, then the properties", { 2, 3, 5, 'C', 'o', 'l', 'o', 'r', 2, 5, 0, 0 },
            { { 3, { { "Color", 5 } } } } },
        { "index, then a one-letter name", { 2, 3, 1, 'X', 2, 7, 0, 0 }, { { 3, { { "X", 7 } } } } },
        { "index, then a one-letter name with a list value", { 2, 3, 1, 'X', 1, 0, 0, 0 },
            { { 3, { { "X", -1 } } } } },
        { "index, no properties", { 2, 3, 0, 0 }, { { 3, {} } } },
        { "a wide index", { 4, 0x40, 0x0D, 0x03, 0x00, 1, 'Y', 2, 1, 0, 0 }, { { 200000, { { "Y", 1 } } } } },
        { "list code alone", { 1, 1, 'X', 2, 7, 0, 0 }, { { std::nullopt, { { "X", 7 } } } } },
        { "older: index and list code", { 2, 3, 1, 5, 'C', 'o', 'l', 'o', 'r', 2, 5, 0, 0 },
            { { 3, { { "Color", 5 } } } } },
        { "older: index and list code, one-letter name", { 2, 3, 1, 1, 'X', 2, 7, 0, 0 },
            { { 3, { { "X", 7 } } } } },
        { "older: index and list code, no properties", { 2, 3, 1, 0, 0 }, { { 3, {} } } },
        { "both forms in one collection",
            { 2, 0, 1, 'A', 2, 1, 0, 2, 1, 1, 1, 'B', 2, 2, 0, 1, 0, 2, 2, 0, 2, 3, 1, 0, 0 },
            { { 0, { { "A", 1 } } }, { 1, { { "B", 2 } } }, { std::nullopt, {} }, { 2, {} }, { 3, {} } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes { vaCollection };
        bytes.insert(bytes.end(), c.bytes.begin(), c.bytes.end());
        // The integer 42 after the collection shows whether reading and skipping both end exactly
        // at the collection's last byte.
        bytes.push_back(2); // a marker after the value
        bytes.push_back(42);

        TConstMemoryStream read(bytes.data(), bytes.size());
        TValueReader r(read);
        std::vector<Item> items;
        try {
            r.CheckValue(vaCollection);
            // Items are read until the end marker, and inside an item each property is a name then
            // a value. List values are skipped and recorded as -1, which separates the
            // one-letter-name-with-list case from the older form.
            while (!r.EndOfList()) {
                Item item { r.ReadCollectionItemBegin(), {} };
                while (!r.EndOfList()) {
                    std::string name = r.ReadStr();
                    if (r.NextValue() == vaList) {
                        r.SkipValue();
                        item.properties.push_back({ std::move(name), -1 });
                    } else {
                        item.properties.push_back({ std::move(name), r.ReadInteger() });
                    }
                }
                r.ReadListEnd();
                items.push_back(std::move(item));
            }
            r.ReadListEnd();
            EXPECT_EQ(r.ReadInteger(), 42);
        } catch (const ReadError& e) {
            ADD_FAILURE() << e.what();
        }
        EXPECT_EQ(items, c.items);

        TConstMemoryStream skip(bytes.data(), bytes.size());
        TValueReader s(skip);
        try {
            s.SkipValue();
            EXPECT_EQ(s.ReadInteger(), 42) << "the skipper stops where the value ends";
        } catch (const ReadError& e) {
            ADD_FAILURE() << e.what();
        }
    }

    // An index opens the item on its own when written; no index, the list code.
    TMemoryStream s;
    TValueWriter w(s);
    w.WriteCollectionBegin();
    w.WriteCollectionItemBegin(3);
    w.WriteStr("X");
    w.WriteInteger(7);
    w.WriteListEnd();
    w.WriteCollectionItemBegin();
    w.WriteListEnd();
    w.WriteListEnd();
    // When written, an indexed item gets only its index (2, 3) and an unindexed item only the list
    // code, so the writer emits the newer form.
    EXPECT_EQ(ToBytes(s), (Bytes { vaCollection, 2, 3, 1, 'X', 2, 7, 0, 1, 0, 0 }));
}

TEST(TValueReader, DeepNestingIsRefusedWithoutExhaustingTheStack)
{
    // 200000 nested list codes followed by as many end codes must be refused with a ReadError
    // rather than exhausting the stack, while exactly kMaxValueNesting levels are still accepted.
    Bytes deep(200000, vaList);
    deep.insert(deep.end(), 200000, vaNull);
    EXPECT_EQ(ReadErrorOf(deep, [](TValueReader& r) { r.SkipValue(); }), "Values nested too deeply");

    Bytes fine(kMaxValueNesting, vaList);
    fine.insert(fine.end(), kMaxValueNesting, vaNull);
    EXPECT_EQ(ReadErrorOf(fine, [](TValueReader& r) { r.SkipValue(); }), "(no error)");
}
