/*
 * Tests the two-way conversion between a binary object stream, which starts with the "TPF0"
 * signature and is built here with TValueWriter, and its indented text form. ObjectStreamToText
 * renders binary as text lines, and ObjectTextToStream parses text back into binary. The helpers
 * below wrap both directions over memory streams, build a one-object binary around a writer
 * callback, and cut a single property's value out of the produced text, so each table-driven test
 * compares either bytes or text. The tests cover exact layout (CR LF line ends, two-space
 * indentation), the value code chosen for each text form, round trips, messages with their
 * positions, nesting limits, truncation, reading in pieces, where the input is left after an
 * object, and a round trip through a file.
 */
#include "graphics/ObjectText.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/ValueStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace rtl;

namespace {

using Bytes = std::vector<uint8_t>;

// Copies the bytes a memory stream holds into a vector, so gtest can compare and print them.
Bytes BytesOf(const TMemoryStream& s)
{
    return Bytes(s.Bytes().begin(), s.Bytes().end());
}

// Takes the characters as bytes, unchanged. Callers build hand-written binary images with
// std::string(literal, length), which keeps the embedded zero bytes that a plain literal would cut
// short.
Bytes Raw(std::string_view s)
{
    return Bytes(s.begin(), s.end());
}

// Converts binary to text over a read-only view of the bytes. Any ReadError thrown by the
// conversion reaches the calling test.
std::string ToText(const Bytes& binary)
{
    TConstMemoryStream in(binary.data(), binary.size());
    TMemoryStream out;
    ObjectStreamToText(in, out);
    return std::string(out.Bytes().begin(), out.Bytes().end());
}

// Parses text into binary. A ParserError thrown by ObjectTextToStream leaves this function, and
// ParserMessage relies on that.
Bytes ToBinary(std::string_view text)
{
    TConstMemoryStream in(text.data(), text.size());
    TMemoryStream out;
    ObjectTextToStream(in, out);
    return BytesOf(out);
}

// Returns the parser's message, so a test can compare the wording and the "(at line,column, stream
// offset hex)" suffix as one string. Text that parses gives "(no error)", which the last
// ParserErrors case expects. Other exception types are not caught here.
std::string ParserMessage(std::string_view text)
{
    try {
        ToBinary(text);
    } catch (const ParserError& e) {
        return e.what();
    }
    return "(no error)";
}

// A binary object of class TRoot, no name, with the properties `body` writes.
Bytes Object(const std::function<void(TValueWriter&)>& body)
{
    // The writer appends to s. BytesOf later copies everything written, from the signature to the
    // final list end.
    TMemoryStream s;
    TValueWriter w(s);
    w.WriteSignature();
    // Zero flags and zero position give a plain "object TRoot" line. The empty object name leaves
    // the class name alone on that line.
    w.WriteObjectHeader({ 0, 0, "TRoot", "" });
    body(w);
    // The first list end closes the property list written by body, and the second closes the list
    // of child objects, which stays empty. Both are needed for a whole object.
    w.WriteListEnd();
    w.WriteListEnd();
    return BytesOf(s);
}

// The same object with the one property V.
Bytes OneValue(const std::function<void(TValueWriter&)>& value)
{
    // The property name is written with WriteStr. The value callback then appends the value's code
    // and payload right after it.
    return Object([&](TValueWriter& w) {
        w.WriteStr("V");
        value(w);
    });
}

// The text of V's value as the writer puts it on the property line.
std::string ValueText(const Bytes& binary)
{
    // The expected frame is the object line, two spaces of indentation, "V = ", and then "end" on
    // its own line.
    const std::string text = ToText(binary);
    const std::string head = "object TRoot\r\n  V = ";
    const std::string tail = "\r\nend\r\n";
    // When the frame does not match, the whole text is returned with a marker, so the failing
    // EXPECT shows what was produced rather than a misleading substring.
    if (text.compare(0, head.size(), head) != 0 || text.size() < head.size() + tail.size())
        return "(unexpected) " + text;
    // For example, "object TRoot\r\n  V = nil\r\nend\r\n" yields "nil".
    return text.substr(head.size(), text.size() - head.size() - tail.size());
}

// Reference text for StorageBinary. The float has a space where a minus sign would go, sixteen
// fraction digits and a four-digit exponent. The block's hex digits sit on their own line,
// indented one level deeper than the property, between the braces.
const char* kStorageText = "object Root\r\n"
                           "  count = 3\r\n"
                           "  depth =  5.0000000000000000E+0000\r\n"
                           "  text = 'Hello'\r\n"
                           "  bold = True\r\n"
                           "  data = {\r\n"
                           "    FFD8FF\r\n"
                           "  }\r\n"
                           "end\r\n";

// Assembled by hand rather than with TValueWriter, so StorageExampleBothWays checks the format
// itself and not just agreement with the writer.
Bytes StorageBinary()
{
    Bytes b = Raw("TPF0");
    const Bytes rest = {
        4,
        'R',
        'o',
        'o',
        't',
        0, // class, no name
        5,
        'c',
        'o',
        'u',
        'n',
        't',
        2,
        3, // count = 3
        5,
        'd',
        'e',
        'p',
        't',
        'h',
        5,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0xA0,
        0x01,
        0x40, // depth = 5.0
        4,
        't',
        'e',
        'x',
        't',
        6,
        5,
        'H',
        'e',
        'l',
        'l',
        'o', // text = 'Hello'
        4,
        'b',
        'o',
        'l',
        'd',
        9, // bold = True
        4,
        'd',
        'a',
        't',
        'a',
        10,
        3,
        0,
        0,
        0,
        0xFF,
        0xD8,
        0xFF, // data = 3 bytes
        0,
        0,
    };
    // The table follows the four signature bytes.
    b.insert(b.end(), rest.begin(), rest.end());
    return b;
}

} // namespace

// Converting in both directions against the same pair pins down both the exact bytes and the exact
// text, including the float's written form.
TEST(ObjectText, StorageExampleBothWays)
{
    EXPECT_EQ(ToText(StorageBinary()), kStorageText);
    EXPECT_EQ(ToBinary(kStorageText), StorageBinary());
}

TEST(ObjectText, ObjectWithoutPropertiesIsTwoLines)
{
    const Bytes binary = { 'T', 'P', 'F', '0', 4, 'R', 'o', 'o', 't', 0, 0, 0 };
    // An object with no properties and no children is just its header line and its closing end,
    // each followed by CR LF.
    EXPECT_EQ(ToText(binary), "object Root\r\nend\r\n");
    EXPECT_EQ(ToBinary("object Root\r\nend\r\n"), binary);
}

TEST(ObjectText, ObjectLinesCarryNameKindAndPosition)
{
    TMemoryStream s;
    TValueWriter w(s);
    w.WriteSignature();
    // ffChildPos with position 3 adds "[3]" after the class name, and the object name comes first,
    // followed by a colon.
    w.WriteObjectHeader({ ffChildPos, 3, "TForm", "Form1" });
    // This closes Form1's properties. Its children follow, and each one is a whole object, nested
    // before Form1's final list end.
    w.WriteListEnd();
    // ffInherited and ffInline replace the "object" keyword with "inherited" and "inline".
    w.WriteObjectHeader({ ffInherited, 0, "TPanel", "A" });
    w.WriteListEnd();
    w.WriteListEnd();
    // An empty object name leaves only the class name on the line.
    w.WriteObjectHeader({ ffInline, 0, "TFrame", "" });
    w.WriteListEnd();
    w.WriteListEnd();
    // Closes Form1's list of children. Without it the image would stop inside Form1.
    w.WriteListEnd();
    // Children and their "end" lines are indented two spaces more than their parent.
    const std::string text = "object Form1: TForm[3]\r\n"
                             "  inherited A: TPanel\r\n"
                             "  end\r\n"
                             "  inline TFrame\r\n"
                             "  end\r\n"
                             "end\r\n";
    EXPECT_EQ(ToText(BytesOf(s)), text);
    EXPECT_EQ(ToBinary(text), BytesOf(s));
}

TEST(ObjectText, TextValuesReadBackWithTheirCodes)
{
    // The case names give 255 characters as still short and 256 as the long form, so this pair
    // sits on both sides of that boundary.
    const std::string s255(255, 'x'), s256(256, 'y');
    // raw writes a value code followed by a little-endian payload of the payload's own type. It
    // bypasses WriteInteger, so each case fixes which width the parser must pick. For example,
    // -129 is below the 8-bit minimum of -128, so it needs 16 bits. 40000 is above 32767, so it
    // needs 32 bits. $FF is 255, above 127, so it needs 16 bits. $ffffffff is 4294967295, above
    // the 32-bit maximum, so it needs 64 bits.
    const auto raw = [](TValueType code, auto payload) {
        return [=](TValueWriter& w) {
            w.WriteValue(code);
            w.Stream().WriteLE(payload);
        };
    };
    // Each case gives the text that follows "V = " and a writer callback that produces the bytes
    // the parser must emit for it.
    struct Case {
        const char* name;
        std::string valueText;
        std::function<void(TValueWriter&)> expected;
    } cases[] = {
        { "255 characters stay short", "'" + s255 + "'", [&](TValueWriter& w) { w.WriteString(s255); } },
        { "256 characters become a long string", "'" + s256 + "'",
            [&](TValueWriter& w) { w.WriteString(s256); } },
        { "#233 makes a UTF-16 string", "#233", [](TValueWriter& w) { w.WriteWideString(u"\u00E9"); } },
        { "plain letters make a short string", "'abc'", [](TValueWriter& w) { w.WriteString("abc"); } },
        { "codes up to 127 stay bytes", "'a'#13#10'b'", [](TValueWriter& w) { w.WriteString("a\r\nb"); } },
        { "doubled apostrophe", "'it''s'", [](TValueWriter& w) { w.WriteString("it's"); } },
        { "only an apostrophe", "''''", [](TValueWriter& w) { w.WriteString("'"); } },
        { "empty string", "''", [](TValueWriter& w) { w.WriteString(""); } },
        { "quoted UTF-8 bytes stay bytes", "'caf\xC3\xA9'",
            [](TValueWriter& w) { w.WriteString("caf\xC3\xA9"); } },
        { "UTF-8 quoted part joined to a code above 127", "'\xC3\xA9'#8364",
            [](TValueWriter& w) { w.WriteWideString(u"\u00E9\u20AC"); } },
        { "code point beyond 16 bits becomes a pair", "#128512",
            [](TValueWriter& w) { w.WriteWideString(u"\U0001F600"); } },
        { "ANSI continued by UTF-16 is UTF-16", "'ab' + #233",
            [](TValueWriter& w) { w.WriteWideString(u"ab\u00E9"); } },
        { "ANSI parts joined", "'ab' +\r\n  'cd'", [](TValueWriter& w) { w.WriteString("abcd"); } },
        { "zero takes 8 bits", "0", raw(vaInt8, int8_t(0)) },
        { "40000 takes 32 bits", "40000", raw(vaInt32, int32_t(40000)) },
        { "-129 takes 16 bits", "-129", raw(vaInt16, int16_t(-129)) },
        { "beyond 32 bits", "-2147483649", raw(vaInt64, int64_t(-2147483649LL)) },
        { "most negative 64-bit", "-9223372036854775808", raw(vaInt64, INT64_MIN) },
        { "hexadecimal", "$FF", raw(vaInt16, int16_t(255)) },
        { "hexadecimal lower case, 32 bits unsigned", "$ffffffff", raw(vaInt64, int64_t(4294967295LL)) },
        { "float 2", "2.0",
            [](TValueWriter& w) {
                // Builds the 10-byte extended payload by hand from DoubleToExtended, so this case
                // checks the float code and its payload without going through WriteFloat.
                w.WriteValue(vaExtended);
                w.Stream().WriteBuffer(DoubleToExtended(2.0).data(), 10);
            } },
        { "float written form", "-2.5000000000000000E-0001", [](TValueWriter& w) { w.WriteFloat(-0.25); } },
        { "exponent without fraction", "1e3", [](TValueWriter& w) { w.WriteFloat(1000); } },
        { "point without fraction", "3.", [](TValueWriter& w) { w.WriteFloat(3); } },
        { "type letter makes a float", "7s", [](TValueWriter& w) { w.WriteFloat(7); } },
        { "currency letter upper case", "12.5C", [](TValueWriter& w) { w.WriteFloat(12.5); } },
        { "exponent beyond double reads as infinity", "1.0E+9999",
            [](TValueWriter& w) { w.WriteFloat(std::numeric_limits<double>::infinity()); } },
        { "exponent below double reads as zero", "-1.0E-9999", [](TValueWriter& w) { w.WriteFloat(-0.0); } },
        { "true in any case", "true", [](TValueWriter& w) { w.WriteValue(vaTrue); } },
        { "FALSE", "FALSE", [](TValueWriter& w) { w.WriteValue(vaFalse); } },
        { "NIL", "NIL", [](TValueWriter& w) { w.WriteValue(vaNil); } },
        { "identifier unchanged", "clWindowText", [](TValueWriter& w) { w.WriteIdent("clWindowText"); } },
        { "empty set", "[]", [](TValueWriter& w) { w.WriteSet({}); } },
        { "set", "[ fsBold ,fsItalic]",
            [](TValueWriter& w) {
                // The set members are written by name only. The spaces around the comma in the
                // text leave no trace in the bytes.
                const std::string names[] = { "fsBold", "fsItalic" };
                w.WriteSet(names);
            } },
        { "empty list", "()",
            [](TValueWriter& w) {
                // An empty list is a list code followed at once by a list end.
                w.WriteListBegin();
                w.WriteListEnd();
            } },
        { "block in lower case over lines", "{\r\n ab CD\r\n\t0f }",
            [](TValueWriter& w) {
                // Hex digits may be in either case and may be split by spaces, tabs and line
                // breaks. Each pair of digits becomes one byte.
                const uint8_t b[] = { 0xAB, 0xCD, 0x0F };
                w.WriteBinary(b);
            } },
        { "empty block", "{}", [](TValueWriter& w) { w.WriteBinary({}); } },
        { "collection items with and without index", "<item[5] A = 1 end item end>",
            [](TValueWriter& w) {
                // The first item carries index 5 and one property, and the second has no index.
                // Each item is closed by a list end, and the last list end closes the collection.
                w.WriteCollectionBegin();
                w.WriteCollectionItemBegin(5);
                w.WriteStr("A");
                w.WriteInteger(1);
                w.WriteListEnd();
                w.WriteCollectionItemBegin();
                w.WriteListEnd();
                w.WriteListEnd();
            } },
        { "ITEM and END in capitals", "<ITEM END>",
            [](TValueWriter& w) {
                // "ITEM" and "END" in capitals read the same as "item" and "end".
                w.WriteCollectionBegin();
                w.WriteCollectionItemBegin();
                w.WriteListEnd();
                w.WriteListEnd();
            } },
    };
    // Each case is wrapped in a one-property object and compared with OneValue. Exceptions become
    // failures, so one bad case does not stop the rest, and SCOPED_TRACE names the failing case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = "object TRoot\r\n  V = " + c.valueText + "\r\nend\r\n";
        try {
            EXPECT_EQ(ToBinary(text), OneValue(c.expected));
        } catch (const Exception& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

TEST(ObjectText, KeywordsIgnoreCaseAndDottedNamesJoin)
{
    // A dotted property name is stored as one string with the dot. The text below puts spaces
    // around the dot, and the parser drops them.
    const Bytes expected = Object([](TValueWriter& w) {
        w.WriteStr("Position.Point");
        w.WriteString("(5,0)");
    });
    // Only the keyword's case changes. Each text also ends with "EnD" and no line break, which
    // still reads as a whole object.
    for (const char* keyword : { "object", "OBJECT", "Object" }) {
        SCOPED_TRACE(keyword);
        EXPECT_EQ(ToBinary(std::string(keyword) + " TRoot\r\n  Position . Point = '(5,0)'\r\nEnD"), expected);
    }
    // A UTF-8 byte-order mark before the text is skipped; tabs and lone LF separate.
    EXPECT_EQ(ToBinary("\xEF\xBB\xBFobject\tTRoot\n\tPosition.Point='(5,0)'\nend"), expected);
}

TEST(ObjectText, ValueTextForms)
{
    // Kept in a variable so the infinity case below can capture it and write its negation.
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        std::function<void(TValueWriter&)> value;
        std::string text;
    } cases[] = {
        { "1.5", [](TValueWriter& w) { w.WriteFloat(1.5); }, " 1.5000000000000000E+0000" },
        { "-0.25", [](TValueWriter& w) { w.WriteFloat(-0.25); }, "-2.5000000000000000E-0001" },
        { "zero", [](TValueWriter& w) { w.WriteFloat(0); }, " 0.0000000000000000E+0000" },
        { "tiny", [](TValueWriter& w) { w.WriteFloat(1e-300); }, " 1.0000000000000000E-0300" },
        { "huge", [](TValueWriter& w) { w.WriteFloat(std::numeric_limits<double>::max()); },
            " 1.7976931348623157E+0308" },
        { "smallest denormal",
            [](TValueWriter& w) { w.WriteFloat(std::numeric_limits<double>::denorm_min()); },
            " 4.9406564584124654E-0324" },
        { "infinity", [&](TValueWriter& w) { w.WriteFloat(-inf); }, "-1.0000000000000000E+9999" },
        { "NaN has no text: written as zero", [](TValueWriter& w) { w.WriteFloat(std::nan("")); },
            " 0.0000000000000000E+0000" },
        { "extended beyond double",
            [](TValueWriter& w) {
                // An extended value whose text, like the infinity case, is the saturated form with
                // exponent 9999, because no double text can hold it.
                w.WriteExtended({ 0, 0, 0, 0, 0, 0, 0, 0x80, 0x00, 0x7F });
            },
            " 1.0000000000000000E+9999" },
        { "integers", [](TValueWriter& w) { w.WriteInteger(-40000); }, "-40000" },
        { "it's", [](TValueWriter& w) { w.WriteString("it's"); }, "'it''s'" },
        { "line break", [](TValueWriter& w) { w.WriteString("a\r\nb"); }, "'a'#13#10'b'" },
        { "control and DEL", [](TValueWriter& w) { w.WriteString(std::string("\0\x7F~", 3)); }, "#0#127'~'" },
        { "euro in UTF-16", [](TValueWriter& w) { w.WriteWideString(u"\u20AC"); }, "#8364" },
        { "UTF-16 pair as units", [](TValueWriter& w) { w.WriteWideString(u"\U0001F600"); }, "#55357#56832" },
        { "UTF-8 bytes as code points",
            [](TValueWriter& w) { w.WriteString("caf\xC3\xA9 \xF0\x9F\x98\x80"); }, "'caf'#233' '#128512" },
        { "Windows-1252 bytes", [](TValueWriter& w) { w.WriteString("\x80\xE9"); }, "#8364#233" },
        { "code 20",
            [](TValueWriter& w) {
                // The UTF-8 string code is built by hand: the code, a 32-bit byte count, then the
                // bytes. Its é comes out as #233, like any other character above 127.
                w.WriteValue(vaUTF8String);
                w.Stream().WriteLE<uint32_t>(2);
                w.Stream().WriteBuffer("\xC3\xA9", 2);
            },
            "#233" },
        { "code 21",
            [](TValueWriter& w) {
                // Here the length counts 16-bit units. The single unit 0x41 is the ASCII letter A,
                // and as a printable ASCII character it is shown quoted rather than as a code.
                w.WriteValue(vaUString);
                w.Stream().WriteLE<uint32_t>(1);
                w.Stream().WriteLE<uint16_t>(0x41);
            },
            "'A'" },
        { "empty UTF-16", [](TValueWriter& w) { w.WriteWideString(u""); }, "''" },
        { "set",
            [](TValueWriter& w) {
                // In text, the members are joined with a comma and a space, inside square
                // brackets.
                const std::string names[] = { "akLeft", "akTop", "akRight" };
                w.WriteSet(names);
            },
            "[akLeft, akTop, akRight]" },
        { "empty set", [](TValueWriter& w) { w.WriteSet({}); }, "[]" },
        { "identifier", [](TValueWriter& w) { w.WriteIdent("alClient"); }, "alClient" },
        { "nil", [](TValueWriter& w) { w.WriteValue(vaNil); }, "nil" },
        { "False", [](TValueWriter& w) { w.WriteBoolean(false); }, "False" },
    };
    // ValueText strips the frame, so each case compares only the value's text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ValueText(OneValue(c.value)), c.text);
    }
}

TEST(ObjectText, BlocksListsAndCollectionsLayout)
{
    // There are 33 bytes, one more than fit on a line. The first 32 give the 64 digits of the
    // first line, and the 33rd, 32 * 7 = 224 = E0, starts a second line.
    Bytes block(33);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<uint8_t>(i * 7);
    const Bytes binary = Object([&](TValueWriter& w) {
        w.WriteStr("Data");
        w.WriteBinary(block);
        w.WriteStr("Empty");
        // An empty block still prints its opening and closing braces on separate lines.
        w.WriteBinary({});
        w.WriteStr("Items");
        w.WriteListBegin();
        w.WriteInteger(1);
        w.WriteString("a");
        // A nested list is indented one level deeper than its parent list, and so is its closing
        // bracket.
        w.WriteListBegin();
        w.WriteInteger(2);
        w.WriteListEnd();
        // An empty nested list prints as "(    )", holding its level's indentation between the
        // brackets.
        w.WriteListBegin();
        w.WriteListEnd();
        const uint8_t two[] = { 0xFF, 0xD8 };
        w.WriteBinary(two);
        w.WriteListEnd();
        w.WriteStr("Coll");
        w.WriteCollectionBegin();
        // An item without an index prints as "item" alone, and the one opened with index 2 prints
        // as "item[2]".
        w.WriteCollectionItemBegin();
        w.WriteStr("A");
        w.WriteInteger(1);
        w.WriteListEnd();
        w.WriteCollectionItemBegin(2);
        w.WriteStr("B");
        // An empty collection inside an item prints as "<>".
        w.WriteCollectionBegin();
        w.WriteListEnd();
        w.WriteListEnd();
        w.WriteListEnd();
        // A plain property after the collection shows that both directions get back to property
        // level, at the right indentation.
        w.WriteStr("After");
        w.WriteBoolean(true);
    });
    // The 33-byte block: one line of 64 digits and one of 2.
    const std::string text = "object TRoot\r\n"
                             "  Data = {\r\n"
                             "    00070E151C232A31383F464D545B626970777E858C939AA1A8AFB6BDC4CBD2D9\r\n"
                             "    E0\r\n"
                             "  }\r\n"
                             "  Empty = {\r\n"
                             "  }\r\n"
                             "  Items = (\r\n"
                             "    1\r\n"
                             "    'a'\r\n"
                             "    (\r\n"
                             "      2\r\n"
                             "    )\r\n"
                             "    (    )\r\n"
                             "    {\r\n"
                             "      FFD8\r\n"
                             "    }\r\n"
                             "  )\r\n"
                             "  Coll = <  \r\n"
                             "    item\r\n"
                             "      A = 1\r\n"
                             "    end  \r\n"
                             "    item[2]\r\n"
                             "      B = <>\r\n"
                             "    end>\r\n"
                             "  After = True\r\n"
                             "end\r\n";
    EXPECT_EQ(ToText(binary), text);
    EXPECT_EQ(ToBinary(text), binary);
}

TEST(ObjectText, ACollectionItemsIndexOpensItAndTheOlderFormWithTheListCodeStillReads)
{
    // Builds a collection whose first item is opened by the integer index 3, either alone or
    // followed by a list code. The second item is opened by a list code alone.
    const auto items = [](bool listCodeAfterIndex) {
        return OneValue([&](TValueWriter& w) {
            w.WriteCollectionBegin();
            // The integer here is the item's index, written directly rather than through
            // WriteCollectionItemBegin.
            w.WriteInteger(3);
            if (listCodeAfterIndex)
                w.WriteListBegin();
            w.WriteStr("A");
            w.WriteInteger(1);
            w.WriteListEnd();
            w.WriteListBegin();
            w.WriteListEnd();
            w.WriteListEnd();
        });
    };
    const std::string text = "object TRoot\r\n"
                             "  V = <  \r\n"
                             "    item[3]\r\n"
                             "      A = 1\r\n"
                             "    end  \r\n"
                             "    item\r\n"
                             "    end>\r\n"
                             "end\r\n";
    // The parser must produce the index-only form, while both forms must render to the same text.
    const Bytes binary = items(false);
    // Conversion errors are turned into failures, so the later checks still run and report.
    try {
        EXPECT_EQ(ToText(binary), text);
        EXPECT_EQ(ToText(items(true)), text);
        EXPECT_EQ(ToBinary(text), binary) << "the index alone opens the item";
    } catch (const Exception& e) {
        ADD_FAILURE() << e.what();
    }
}

TEST(ObjectText, CollectionsAndEmptyListsKeepTheirIndentationAtEveryDepth)
{
    // Writes a list with nothing in it, which prints as a pair of brackets holding the current
    // indentation.
    const auto emptyList = [](TValueWriter& w) {
        w.WriteListBegin();
        w.WriteListEnd();
    };
    TMemoryStream s;
    TValueWriter w(s);
    w.WriteSignature();
    w.WriteObjectHeader({ 0, 0, "TRoot", "" });
    w.WriteStr("Empty");
    emptyList(w);
    w.WriteStr("Coll");
    // Coll holds two items. The first contains a nested collection, Inner, with one indexed item,
    // followed by a boolean.
    w.WriteCollectionBegin();
    w.WriteCollectionItemBegin();
    w.WriteStr("Inner");
    w.WriteCollectionBegin();
    w.WriteCollectionItemBegin(3);
    w.WriteStr("L");
    emptyList(w);
    // This closes Inner's only item, and the next list end closes Inner itself.
    w.WriteListEnd();
    w.WriteListEnd();
    w.WriteStr("Flag");
    w.WriteBoolean(true);
    // Closes the first item of Coll. The second item is empty.
    w.WriteListEnd();
    w.WriteCollectionItemBegin();
    w.WriteListEnd();
    w.WriteListEnd();
    w.WriteStr("Tail");
    // Tail is a list holding one empty list, which shows the padding of an empty list one level
    // deeper.
    w.WriteListBegin();
    emptyList(w);
    w.WriteListEnd();
    // Closes TRoot's properties. The child object that follows belongs to TRoot's list of
    // children.
    w.WriteListEnd();
    w.WriteObjectHeader({ 0, 0, "TKid", "Child" });
    w.WriteStr("Deep");
    w.WriteCollectionBegin();
    w.WriteCollectionItemBegin();
    w.WriteStr("None");
    emptyList(w);
    // This closes Deep's item and the next closes the collection. The last three list ends close
    // Child's properties, Child's children and TRoot's children, in that order.
    w.WriteListEnd();
    w.WriteListEnd();
    w.WriteListEnd();
    w.WriteListEnd();
    w.WriteListEnd();
    const Bytes binary = BytesOf(s);

    // "<" and every "end" but the last carry the indentation of their property before the
    // line break; an empty list holds it between its brackets.
    const std::string text = "object TRoot\r\n"
                             "  Empty = (  )\r\n"
                             "  Coll = <  \r\n"
                             "    item\r\n"
                             "      Inner = <      \r\n"
                             "        item[3]\r\n"
                             "          L = (          )\r\n"
                             "        end>\r\n"
                             "      Flag = True\r\n"
                             "    end  \r\n"
                             "    item\r\n"
                             "    end>\r\n"
                             "  Tail = (\r\n"
                             "    (    )\r\n"
                             "  )\r\n"
                             "  object Child: TKid\r\n"
                             "    Deep = <    \r\n"
                             "      item\r\n"
                             "        None = (        )\r\n"
                             "      end>\r\n"
                             "  end\r\n"
                             "end\r\n";
    EXPECT_EQ(ToText(binary), text);
    EXPECT_EQ(ToBinary(text), binary);
    // Converting the text to binary and back reproduces the padded text exactly, so the layout is
    // stable.
    EXPECT_EQ(ToText(ToBinary(text)), text);

    // The compact form older files hold reads to the same bytes.
    const std::string compact = "object TRoot\r\n"
                                "  Empty = ()\r\n"
                                "  Coll = <\r\n"
                                "    item\r\n"
                                "      Inner = <\r\n"
                                "        item[3]\r\n"
                                "          L = ()\r\n"
                                "        end>\r\n"
                                "      Flag = True\r\n"
                                "    end\r\n"
                                "    item\r\n"
                                "    end>\r\n"
                                "  Tail = (\r\n"
                                "    ()\r\n"
                                "  )\r\n"
                                "  object Child: TKid\r\n"
                                "    Deep = <\r\n"
                                "      item\r\n"
                                "        None = ()\r\n"
                                "      end>\r\n"
                                "  end\r\n"
                                "end\r\n";
    // The parser ignores the padding, so text without it gives the same bytes.
    EXPECT_EQ(ToBinary(compact), binary);
}

TEST(ObjectText, BinaryRoundTripsThroughText)
{
    // Strings of 255 and 256 bytes sit on both sides of the short and long string forms.
    const std::string s255(255, 'k'), s256(256, 'l');
    // 298 ASCII bytes plus the two-byte UTF-8 é make 300 bytes, more than 255, so this is written
    // in the long form. It comes back as 299 UTF-16 units.
    const std::string nonAscii300 = std::string(298, 'm') + "\xC3\xA9";
    struct Case {
        const char* name;
        std::function<void(TValueWriter&)> value;
        std::function<void(TValueWriter&)> comesBack; // empty: the same bytes
    } cases[] = {
        { "1.5", [](TValueWriter& w) { w.WriteFloat(1.5); }, {} },
        { "negative", [](TValueWriter& w) { w.WriteFloat(-123456.789e-12); }, {} },
        { "negative zero", [](TValueWriter& w) { w.WriteFloat(-0.0); }, {} },
        { "tiny", [](TValueWriter& w) { w.WriteFloat(1e-300); }, {} },
        { "denormal", [](TValueWriter& w) { w.WriteFloat(3 * std::numeric_limits<double>::denorm_min()); },
            {} },
        { "huge", [](TValueWriter& w) { w.WriteFloat(std::numeric_limits<double>::max()); }, {} },
        { "one third", [](TValueWriter& w) { w.WriteFloat(1.0 / 3.0); }, {} },
        { "single precision value", [](TValueWriter& w) { w.WriteFloat(0.1f); }, {} },
        { "infinity", [](TValueWriter& w) { w.WriteFloat(std::numeric_limits<double>::infinity()); }, {} },
        { "integers", [](TValueWriter& w) { w.WriteInteger(INT64_MIN); }, {} },
        { "255 bytes", [&](TValueWriter& w) { w.WriteString(s255); }, {} },
        { "256 bytes", [&](TValueWriter& w) { w.WriteString(s256); }, {} },
        { "quotes and controls", [](TValueWriter& w) { w.WriteString("'a'\t#1''"); }, {} },
        { "UTF-8 in code 6 comes back as UTF-16", [](TValueWriter& w) { w.WriteString("\xC3\xA9t\xC3\xA9"); },
            [](TValueWriter& w) { w.WriteWideString(u"\u00E9t\u00E9"); } },
        { "UTF-8 in code 12 comes back as UTF-16", [&](TValueWriter& w) { w.WriteString(nonAscii300); },
            [](TValueWriter& w) { w.WriteWideString(std::u16string(298, u'm') + u"\u00E9"); } },
        { "Windows-1252 in code 6 comes back as UTF-16", [](TValueWriter& w) { w.WriteString("\x93q\x94"); },
            [](TValueWriter& w) { w.WriteWideString(u"\u201Cq\u201D"); } },
        { "UTF-16 stays UTF-16", [](TValueWriter& w) { w.WriteWideString(u"\u0416\u20AC\U0001F600"); }, {} },
        { "lone surrogate kept",
            [](TValueWriter& w) { w.WriteWideString(std::u16string(1, char16_t(0xD800))); }, {} },
        { "ASCII in UTF-16 comes back short", [](TValueWriter& w) { w.WriteWideString(u"abc"); },
            [](TValueWriter& w) { w.WriteString("abc"); } },
        { "nested lists",
            [](TValueWriter& w) {
                w.WriteListBegin();
                w.WriteListBegin();
                w.WriteListBegin();
                w.WriteString("deep");
                w.WriteListEnd();
                w.WriteListEnd();
                w.WriteInteger(-1);
                w.WriteListEnd();
            },
            {} },
        { "collection inside a collection item",
            [](TValueWriter& w) {
                w.WriteCollectionBegin();
                w.WriteCollectionItemBegin(0);
                w.WriteStr("Stops");
                w.WriteCollectionBegin();
                w.WriteCollectionItemBegin();
                w.WriteStr("Color");
                w.WriteInteger(-16777216);
                w.WriteStr("Offset");
                w.WriteFloat(0.5);
                w.WriteListEnd();
                w.WriteListEnd();
                w.WriteListEnd();
                w.WriteListEnd();
            },
            {} },
        { "blocks of 0, 32, 64 and 65 bytes",
            [](TValueWriter& w) {
                w.WriteListBegin();
                // The sizes straddle the 32 bytes printed per line: 32 fills one line, 64 fills
                // exactly two, and 65 starts a third.
                for (size_t n : { 0, 32, 64, 65 }) {
                    Bytes b(n, 0x5A);
                    w.WriteBinary(b);
                }
                w.WriteListEnd();
            },
            {} },
        { "set",
            [](TValueWriter& w) {
                const std::string names[] = { "a", "b" };
                w.WriteSet(names);
            },
            {} },
        { "nil", [](TValueWriter& w) { w.WriteValue(vaNil); }, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case goes from binary to text to binary. The result is compared with the expected
        // bytes, which are the original bytes when comesBack is empty.
        const Bytes binary = OneValue(c.value);
        try {
            const std::string text = ToText(binary);
            const Bytes back = ToBinary(text);
            // The intermediate text is printed on failure, so the form that was written can be
            // seen.
            EXPECT_EQ(back, OneValue(c.comesBack ? c.comesBack : c.value)) << text;
            EXPECT_EQ(ToText(back), text); // the text form is stable
        } catch (const Exception& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

TEST(ObjectText, LongClassNamesRoundTrip)
{
    // A class name of 251 bytes must go through the parser and come back out unchanged.
    const std::string text = "object " + std::string(251, 'a') + "\r\nend\r\n";
    EXPECT_EQ(ToText(ToBinary(text)), text);
}

TEST(ObjectText, NonAsciiNamesRoundTrip)
{
    TMemoryStream s;
    TValueWriter w(s);
    w.WriteSignature();
    // The object name holds UTF-8 bytes. In names and identifiers these bytes are written to the
    // text unchanged, unlike string values, whose non-ASCII characters become # codes.
    w.WriteObjectHeader({ 0, 0, "TButton", "Kn\xC3\xB6pfchen" });
    w.WriteStr("Caption");
    // The identifier value is also kept byte for byte, in both directions.
    w.WriteIdent("\xD0\x96uk");
    w.WriteListEnd();
    w.WriteListEnd();
    const std::string text = ToText(BytesOf(s));
    EXPECT_EQ(text, "object Kn\xC3\xB6pfchen: TButton\r\n  Caption = \xD0\x96uk\r\nend\r\n");
    EXPECT_EQ(ToBinary(text), BytesOf(s));
}

TEST(ObjectText, BinaryErrors)
{
    struct Case {
        const char* name;
        Bytes binary;
        const char* message;
        const char* partialText; // what stays in the output
    } cases[] = {
        { "no signature", Raw(std::string("TPF1\x04Root\x00\x00\x00", 11)), "Illegal stream image", "" },
        { "empty input", {}, "Illegal stream image", "" },
        { "single", Raw(std::string("TPF0\x01T\x00\x01V\x0F\x00\x00\x00\x00\x00\x00", 16)),
            "Invalid property type from streamed property: 15", "object T\r\n  V = " },
        { "currency", Raw(std::string("TPF0\x01T\x00\x01V\x10", 10)),
            "Invalid property type from streamed property: 16", "object T\r\n  V = " },
        { "date", Raw(std::string("TPF0\x01T\x00\x01V\x11", 10)),
            "Invalid property type from streamed property: 17", "object T\r\n  V = " },
        { "code 22", Raw(std::string("TPF0\x01T\x00\x01V\x16", 10)),
            "Invalid property type from streamed property: 22", "object T\r\n  V = " },
        { "0 where a value belongs", Raw(std::string("TPF0\x01T\x00\x01V\x00\x00\x00", 12)),
            "Invalid property type from streamed property: 0", "object T\r\n  V = " },
        { "255 inside a list", Raw(std::string("TPF0\x01T\x00\x01V\x01\xFF", 11)),
            "Invalid property type from streamed property: 255", "object T\r\n  V = (\r\n    " },
        { "block longer than the stream", Raw(std::string("TPF0\x01T\x00\x01V\x0A\xFF\xFF\xFF\x7F", 14)),
            "Stream read error", "object T\r\n  V = " },
        { "collection item opened by neither index nor list code",
            Raw(std::string("TPF0\x01T\x00\x01V\x0E\x06\x01X\x02\x01\x00\x00", 17)),
            "Invalid property type from streamed property: 6", "object T\r\n  V = <  \r\n    item" },
    };
    // Each case must throw ReadError with the exact message. Output already written stays in out,
    // so partialText shows how far the conversion got before it failed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TConstMemoryStream in(c.binary.data(), c.binary.size());
        TMemoryStream out;
        try {
            ObjectStreamToText(in, out);
            // Reached only when the conversion returns without throwing.
            ADD_FAILURE() << "no error";
        } catch (const ReadError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        // Checked after a failure as well, so the text written up to the error is part of each
        // case.
        EXPECT_EQ(std::string(out.Bytes().begin(), out.Bytes().end()), c.partialText);
    }
}

TEST(ObjectText, ParserErrorsNameTheProblemAndThePlace)
{
    struct Case {
        const char* name;
        std::string text;
        std::string message;
    } cases[] = {
        { "missing = after a property name", "object A\r\n  count 3\r\nend",
            "Wrong token type: = expected but Integer found (at 2,9, stream offset 00000012)" },
        { "missing = before end", "object A\r\n  count\r\nend",
            "Wrong token type: = expected but Symbol found (at 3,1, stream offset 00000013)" },
        { "not an object keyword", "objekt A end",
            "Wrong token symbol: INLINE expected but objekt found (at 1,1, stream offset 00000000)" },
        { "empty text", "",
            "Wrong token symbol: INLINE expected but EOF found (at 1,1, stream offset 00000000)" },
        { "text ends inside the properties", "object A\r\n  x = 1\r\n",
            "Wrong token type: Symbol expected but EOF found (at 3,1, stream offset 00000013)" },
        { "text ends among the children", "object A\r\n  object B end\r\n",
            "Wrong token symbol: INLINE expected but EOF found (at 3,1, stream offset 0000001a)" },
        { "class name missing", "object 12 end",
            "Wrong token type: Symbol expected but Integer found (at 1,8, stream offset 00000007)" },
        { "second name missing", "object A: 'x' end",
            "Wrong token type: Symbol expected but String found (at 1,11, stream offset 0000000a)" },
        { "position not an integer", "object A: B[x] end",
            "Wrong token type: Integer expected but Symbol found (at 1,13, stream offset 0000000c)" },
        { "position not closed", "object A: B[1 end",
            "Wrong token type: ] expected but Symbol found (at 1,15, stream offset 0000000e)" },
        { "property name after a dot", "object A x. = 1 end",
            "Wrong token type: Symbol expected but = found (at 1,13, stream offset 0000000c)" },
        { "$ without digits", "object A\r\n x = $\r\nend",
            "Invalid integer number: $ (at 2,6, stream offset 0000000f)" },
        { "integer beyond 64 bits", "object A x = 9223372036854775808 end",
            "Invalid integer number: 9223372036854775808 (at 1,14, stream offset 0000000d)" },
        { "hexadecimal beyond 64 bits", "object A x = $1FFFFFFFFFFFFFFFF end",
            "Invalid integer number: $1FFFFFFFFFFFFFFFF (at 1,14, stream offset 0000000d)" },
        { "exponent without digits", "object A x = 1.5e end",
            "Invalid floating point number: 1.5e (at 1,14, stream offset 0000000d)" },
        { "exponent sign without digits", "object A x = 2E+x end",
            "Invalid floating point number: 2E+ (at 1,14, stream offset 0000000d)" },
        { "string not closed on its line", "object A\r\n x = 'abc\r\n' end",
            "Unterminated string (at 2,6, stream offset 0000000f)" },
        { "string not closed at the end", "object A x = 'abc",
            "Unterminated string (at 1,14, stream offset 0000000d)" },
        { "code beyond Unicode", "object A x = #1114112 end",
            "Invalid integer number: #1114112 (at 1,14, stream offset 0000000d)" },
        { "odd digit", "object A x = {ABC} end",
            "Unterminated byte value (at 1,17, stream offset 00000010)" },
        { "not a digit", "object A x = {\r\n  0G } end",
            "Unterminated byte value (at 2,3, stream offset 00000012)" },
        { "block never closed", "object A x = {00",
            "Unterminated byte value (at 1,17, stream offset 00000010)" },
        { "closing bracket as a value", "object A x = ) end",
            "Invalid property value (at 1,14, stream offset 0000000d)" },
        { "minus alone", "object A x = - 1 end", "Invalid property value (at 1,14, stream offset 0000000d)" },
        { "hash without digits", "object A x = # end",
            "Invalid property value (at 1,14, stream offset 0000000d)" },
        { "value missing at the end",
            "object A x =", "Invalid property value (at 1,13, stream offset 0000000c)" },
        { "list never closed", "object A x = (1 2",
            "Invalid property value (at 1,18, stream offset 00000011)" },
        { "plus without a string", "object A x = 'a' + 1 end",
            "Wrong token type: String expected but Integer found (at 1,20, stream offset 00000013)" },
        { "set without commas", "object A x = [a b] end",
            "Wrong token type: , expected but Symbol found (at 1,17, stream offset 00000010)" },
        { "set of numbers", "object A x = [1] end",
            "Wrong token type: Symbol expected but Integer found (at 1,15, stream offset 0000000e)" },
        { "collection without item", "object A x = <foo end> end",
            "Wrong token symbol: item expected but foo found (at 1,15, stream offset 0000000e)" },
        { "control character as a value", "object A x = \x01 end",
            "Invalid property value (at 1,14, stream offset 0000000d)" },
        { "control character named by its code", "object A x\x01",
            "Wrong token type: = expected but #1 found (at 1,11, stream offset 0000000a)" },
        { "byte-order mark counts in the offset, not the column", "\xEF\xBB\xBFobject A x 1 end",
            "Wrong token type: = expected but Integer found (at 1,12, stream offset 0000000e)" },
        { "CR LF is one line break, lone CR and LF one each", "object A\r\n\r\rx\n=\n",
            "Invalid property value (at 6,1, stream offset 00000010)" },
        { "name longer than 255 bytes", "object " + std::string(256, 'N') + " end",
            "Identifier too long: " + std::string(64, 'N') + "... (at 1,8, stream offset 00000007)" },
        { "dotted name longer than 255 bytes",
            "object A\r\n  " + std::string(200, 'a') + "." + std::string(60, 'b') + " = 1",
            "Identifier too long: " + std::string(64, 'a') + "... (at 2,3, stream offset 0000000c)" },
        { "dotted name of 255 bytes is fine",
            "object A " + std::string(200, 'a') + "." + std::string(54, 'b') + " = 1 end", "(no error)" },
    };
    // ParserMessage returns "(no error)" when the text parses, so the valid case needs no separate
    // path.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParserMessage(c.text), c.message);
    }
}

TEST(ObjectText, NestingIsLimitedWithoutExhaustingTheStack)
{
    // 100000 opening brackets. The parser must report the depth limit as a ParserError rather than
    // nest that deeply.
    const std::string deepList = "object A x = " + std::string(100000, '(');
    EXPECT_NE(ParserMessage(deepList).find("Values nested too deeply"), std::string::npos);

    // Each "object A " opens a child inside the previous one without ever closing it, so objects
    // nest as deep as lists do above.
    std::string deepObjects;
    for (int i = 0; i < 100000; ++i)
        deepObjects += "object A ";
    EXPECT_NE(ParserMessage(deepObjects).find("Values nested too deeply"), std::string::npos);

    // On the binary side, property V is followed by 100000 list codes, and the reader must stop
    // with the same message.
    Bytes binary = Raw(std::string("TPF0\x01T\x00\x01V", 9));
    // vaList is used as a raw byte, the code that opens a list.
    binary.insert(binary.end(), 100000, vaList);
    TConstMemoryStream in(binary.data(), binary.size());
    TMemoryStream out;
    try {
        ObjectStreamToText(in, out);
        ADD_FAILURE() << "no error";
    } catch (const ReadError& e) {
        EXPECT_STREQ(e.what(), "Values nested too deeply");
    }

    // Real designs nest far less; a hundred levels still convert both ways.
    const std::string fine = "object A x = " + std::string(100, '(') + std::string(100, ')') + " end";
    // One hundred levels convert text to binary to text to binary, and the result equals the first
    // binary.
    EXPECT_EQ(ToBinary(ToText(ToBinary(fine))), ToBinary(fine));
}

TEST(ObjectText, EveryTruncationFailsCleanly)
{
    const Bytes binary = Object([](TValueWriter& w) {
        w.WriteStr("S");
        w.WriteString("text");
        w.WriteStr("W");
        w.WriteWideString(u"\u00E9");
        w.WriteStr("F");
        w.WriteFloat(2.5);
        w.WriteStr("L");
        w.WriteListBegin();
        w.WriteInteger(70000);
        w.WriteIdent("x");
        w.WriteListEnd();
        w.WriteStr("C");
        w.WriteCollectionBegin();
        w.WriteCollectionItemBegin(1);
        w.WriteStr("B");
        const uint8_t b[] = { 1, 2 };
        w.WriteBinary(b);
        w.WriteListEnd();
        w.WriteListEnd();
        w.WriteStr("Z");
        const std::string names[] = { "q" };
        w.WriteSet(names);
    });
    const std::string text = ToText(binary);
    // ASSERT stops here if the image does not convert back, so the truncation loops only run on a
    // valid image.
    ASSERT_EQ(ToBinary(text), binary);

    // Every prefix shorter than the full image, including the empty one, must throw ReadError. A
    // cut must never succeed or read past its end.
    for (size_t cut = 0; cut < binary.size(); ++cut) {
        SCOPED_TRACE(cut);
        // The view covers only the first cut bytes of the image.
        TConstMemoryStream in(binary.data(), cut);
        TMemoryStream out;
        EXPECT_THROW(ObjectStreamToText(in, out), ReadError);
    }
    // The closing "end" is the last token: no shorter text is a whole object.
    const size_t lastEnd = text.rfind("end");
    // Each text prefix ending before the last "end" must throw ParserError.
    for (size_t cut = 0; cut < lastEnd; ++cut) {
        SCOPED_TRACE(cut);
        EXPECT_THROW(ToBinary(text.substr(0, cut)), ParserError);
    }
}

// The text is read a piece at a time: wherever the pieces cut it (a name, a number, a string
// with its codes, a block's pair of digits, a keyword), it reads as it does whole, fails with
// the same message at the same place, and leaves the input at the same place.
TEST(ObjectText, ATextReadInPiecesReadsAsItDoesWhole)
{
    // Only the first text is valid. It mixes every value form and ends with a second object, so
    // the reported position shows that reading stops after the first one. Each of the others holds
    // one error: an odd number of hex digits, an exponent without digits, an unterminated string,
    // and a missing final end.
    const std::string texts[] = {
        "\xEF\xBB\xBFobject Form1: TForm[3]\r\n  Caption = 'it''s'#13#10'x'#8364\r\n  Left = -120\r\n"
        "  Big = 123456789012\r\n  Hex = $7FfF\r\n  Ratio = 1.5e+10\r\n  Tiny = -2.5E-300\r\n"
        "  Font.Style = [fsBold, fsItalic]\r\n  On = True\r\n  Nothing = nil\r\n  Kind = bsDialog\r\n"
        "  Data = {\r\n    0a1B2c\r\n    3D 4e\r\n  }\r\n  Items = (\r\n    'one'\r\n    2\r\n  )\r\n"
        "  Columns = <\r\n    item[2]\r\n      Width = 64\r\n    end>\r\n"
        "  object Child: TChild\r\n    Long = '"
            + std::string(300, 'x')
            + "' + 'tail'\r\n  end\r\n"
              "end\r\nobject Next\r\nend\r\n",
        "object A\r\n  Data = {ABC}\r\nend\r\n",
        "object A\r\n  Value = 1.5e\r\nend\r\n",
        "object A\r\n  Text = 'open\r\nend\r\n",
        "object A\r\n  X = 1\r\n",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 40));
        // Returns either the error message or the output bytes plus the input position, so success
        // and failure compare as one string.
        const auto read = [&text](size_t chunk) {
            TConstMemoryStream in(text.data(), text.size());
            TMemoryStream out;
            try {
                // The third argument sets how many bytes are read from the input at a time.
                ObjectTextToStream(in, out, chunk);
            } catch (const ParserError& e) {
                return std::string("error: ") + e.what();
            }
            return std::string(out.Bytes().begin(), out.Bytes().end()) + " at "
                + std::to_string(in.GetPosition());
        };
        // The default piece size gives the reference result.
        const std::string whole = read(kObjectTextChunkBytes);
        // Only the first text is expected to succeed, and every other text must fail.
        EXPECT_EQ(whole.rfind("error: ", 0) == 0, &text != &texts[0]) << whole;
        // Every piece size from 1 to 70 must give the same bytes, the same message and the same
        // position as the whole read.
        for (size_t chunk = 1; chunk <= 70; ++chunk)
            ASSERT_EQ(read(chunk), whole) << "in pieces of " << chunk;
    }
}

TEST(ObjectText, TextInputStopsAfterTheObject)
{
    const std::string text = "object A\r\nend\r\nobject B\r\nend 'unterminated";
    TConstMemoryStream in(text.data(), text.size());
    TMemoryStream first, second;
    ObjectTextToStream(in, first);
    // "object A\r\n" is 10 bytes and "end" adds 3, so reading stops right after the closing end at
    // 13. The line break that follows is not taken.
    EXPECT_EQ(in.GetPosition(), 13);
    // The second call starts at 13 and reads object B. The unterminated string after B's end is
    // never read.
    ObjectTextToStream(in, second);
    EXPECT_EQ(BytesOf(second), (Bytes { 'T', 'P', 'F', '0', 1, 'B', 0, 0, 0 }));

    // Positions in messages count from the start of the stream, not of the object.
    TMemoryStream prefixed;
    const std::string content = "0123456789\r\nobject C x";
    prefixed.WriteBuffer(content.data(), content.size());
    prefixed.SetPosition(10);
    TMemoryStream out;
    try {
        ObjectTextToStream(prefixed, out);
        ADD_FAILURE() << "no error";
    } catch (const ParserError& e) {
        EXPECT_STREQ(
            e.what(), "Wrong token type: = expected but EOF found (at 2,11, stream offset 00000016)");
    }
}

TEST(ObjectText, FileRoundTrip)
{
    // The file goes into the test output directory that GF_TEST_OUTPUT names.
    const std::string path = std::string(GF_TEST_OUTPUT) + "/objtext-storage.txt";
    const Bytes binary = StorageBinary();
    TConstMemoryStream in(binary.data(), binary.size());
    {
        TFileStream file(path, fmCreate);
        ObjectStreamToText(in, file);
    }
    TFileStream file(path, fmOpenRead);
    TMemoryStream back;
    // The text read back from the file must parse to the original bytes, so the file holds exactly
    // the text the conversion wrote.
    ObjectTextToStream(file, back);
    EXPECT_EQ(BytesOf(back), binary);
}
