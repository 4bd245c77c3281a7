/*
 * Converts a binary component stream into indented object text. ObjectStreamToText builds a
 * TextWriter, which reads the signature and then one object tree through a TValueReader, appending
 * the text to an in-memory buffer. ConvertObject, ConvertProperty and ConvertValue call each other
 * recursively, and ConvertBinary and ConvertCollection handle the two bracketed block forms. Each
 * call passes the indentation in spaces and a nesting depth that is checked against
 * rtl::kMaxValueNesting. The buffer goes to the output whenever a line break leaves it at 64 KiB
 * or more, and once more when Run exits, including by exception.
 */
#include "graphics/ObjectText.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Text.h"
#include "platform/rtl/ValueStream.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using rtl::TValueType;

// The binary component stream to object text; the reader of the text is in ObjectTextReader.cpp.

namespace {

// The buffer threshold (65536 bytes) is checked only after a line break, so the buffer can run one
// line past it.
constexpr size_t kFlushSize = size_t { 64 } * 1024;
// Thirty-two bytes give 64 hex digits on each binary line.
constexpr size_t kBytesPerHexLine = 32;

bool IsIntegerCode(uint8_t code)
{
    // A collection item may open with an integer index instead of a list marker, so
    // ConvertCollection accepts only these codes and vaList.
    return code == rtl::vaInt8 || code == rtl::vaInt16 || code == rtl::vaInt32 || code == rtl::vaInt64;
}

[[noreturn]] void InvalidType(uint8_t code)
{
    throw rtl::ReadError("Invalid property type from streamed property: " + std::to_string(code));
}

// Fixed-width form: sign or blank, one digit, ".", 16 digits, "E", sign, 4 exponent digits.
std::string FloatText(double value)
{
    // Example: 1.5 gives "1.5000000000000000e+00" from to_chars. The code writes a blank for the
    // sign, copies the mantissa, writes 'E' and '+', and pads "00" to four digits, which gives "
    // 1.5000000000000000E+0000".
    if (std::isnan(value))
        value = 0; // the notation has no NaN; a number that reads back beats no file at all
    // to_chars would write "inf", which the notation lacks, so infinity keeps its sign and takes
    // exponent 9999.
    if (std::isinf(value))
        return value < 0 ? "-1.0000000000000000E+9999" : " 1.0000000000000000E+9999";

    char buffer[64];
    const auto result
        = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 16);
    std::string_view s(buffer, result.ptr);
    std::string out;
    out.reserve(25);
    if (!s.empty() && s.front() == '-') {
        out += '-';
        s.remove_prefix(1);
    } else {
        out += ' ';
    }
    // A finite value in scientific format always contains 'e', so e is not npos here.
    const size_t e = s.find('e');
    out.append(s.substr(0, e));
    out += 'E';
    std::string_view exponent = s.substr(e + 1);
    out += exponent.front();
    exponent.remove_prefix(1);
    // Pads the exponent digits to four; an exponent that is already four digits or longer gets no
    // padding.
    out.append(4 - std::min<size_t>(4, exponent.size()), '0');
    out.append(exponent);
    return out;
}

// Printable ASCII inside apostrophes, everything else as #code outside them.
template <class Next> void AppendQuoted(std::string& out, Next&& next)
{
    // quoted tracks whether an apostrophe run is open, and any records whether next produced a
    // code, so empty text still becomes ''.
    bool quoted = false;
    bool any = false;
    for (;;) {
        const std::optional<uint32_t> c = next();
        if (!c)
            break;
        any = true;
        // Example: "it's\n" becomes 'it''s'#10. A run is opened only before a printable character
        // and closed before each #code.
        if (*c >= 32 && *c <= 126) {
            if (!quoted) {
                out += '\'';
                quoted = true;
            }
            if (*c == '\'')
                out += "''";
            else
                out += static_cast<char>(*c);
        } else {
            if (quoted) {
                out += '\'';
                quoted = false;
            }
            out += '#';
            out += std::to_string(*c);
        }
    }
    if (quoted)
        out += '\'';
    if (!any)
        out += "''";
}

// Code points of a UTF-16 text (pairs combined, lone surrogates as they are).
void AppendCodePoints(std::string& out, std::u16string_view text)
{
    size_t i = 0;
    AppendQuoted(out, [&]() -> std::optional<uint32_t> {
        if (i >= text.size())
            return std::nullopt;
        const uint32_t u = text[i++];
        // A high surrogate at the end or before a non-low unit is returned alone. Example: D83D
        // DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (u >= 0xD800 && u <= 0xDBFF && i < text.size() && text[i] >= 0xDC00 && text[i] <= 0xDFFF)
            return 0x10000 + ((u - 0xD800) << 10) + (text[i++] - 0xDC00);
        return u;
    });
}

// Emits every UTF-16 unit separately, so a surrogate pair appears as two #codes.
void AppendCodeUnits(std::string& out, std::u16string_view text)
{
    size_t i = 0;
    AppendQuoted(out, [&]() -> std::optional<uint32_t> {
        if (i >= text.size())
            return std::nullopt;
        return text[i++];
    });
}

class TextWriter {
public:
    TextWriter(rtl::TStream& input, rtl::TStream& output)
        : m_reader(input)
        , m_output(output)
    { }

    void Run()
    {
        // The guard flushes text that is already converted even when reading throws, so the output
        // keeps everything written before the error.
        rtl::ScopeExit flush([this] { Flush(); });
        m_reader.ReadSignature();
        ConvertObject(0, 0);
    }

private:
    void Flush()
    {
        m_output.WriteBuffer(m_text.data(), m_text.size());
        m_text.clear();
    }

    void Indent(int indent) { m_text.append(static_cast<size_t>(indent), ' '); }

    void NewLine()
    {
        m_text += "\r\n";
        // Flushing only at line ends means each write to the output ends on a complete line.
        if (m_text.size() >= kFlushSize)
            Flush();
    }

    static void CheckDepth(int depth)
    {
        if (depth > rtl::kMaxValueNesting)
            throw rtl::ReadError("Values nested too deeply");
    }

    void ConvertObject(int indent, int depth)
    {
        CheckDepth(depth);
        // When both flags are set, inherited wins over inline. A header line looks like "object
        // Button1: TButton[2]", and the name part is dropped when it is empty.
        const rtl::TObjectHeader header = m_reader.ReadObjectHeader();
        Indent(indent);
        if (header.flags & rtl::ffInherited)
            m_text += "inherited ";
        else if (header.flags & rtl::ffInline)
            m_text += "inline ";
        else
            m_text += "object ";
        if (!header.objectName.empty()) {
            m_text += header.objectName;
            m_text += ": ";
        }
        m_text += header.className;
        if (header.flags & rtl::ffChildPos) {
            m_text += '[';
            m_text += rtl::IntToStr(header.childPos);
            m_text += ']';
        }
        NewLine();
        // The properties list comes first and then the child objects list, each closed by its own
        // list end. Both are indented two more than the header.
        while (!m_reader.EndOfList())
            ConvertProperty(indent + 2, depth + 1);
        m_reader.ReadListEnd();
        while (!m_reader.EndOfList())
            ConvertObject(indent + 2, depth + 1);
        m_reader.ReadListEnd();
        Indent(indent);
        m_text += "end";
        NewLine();
    }

    void ConvertProperty(int indent, int depth)
    {
        Indent(indent);
        // ConvertValue finishes the property line, and for lists and blocks the lines that follow
        // it too.
        m_text += m_reader.ReadStr();
        m_text += " = ";
        ConvertValue(indent, depth);
    }

    // Writes one value starting on a line indented by `indent`, ending with a line break.
    void ConvertValue(int indent, int depth)
    {
        CheckDepth(depth);
        const TValueType type = m_reader.ReadValue();
        switch (type) {
        case rtl::vaList:
            m_text += '(';
            // Each element of a non-empty list goes on its own line at indent + 2, and the ")"
            // sits on a new line at indent.
            if (!m_reader.EndOfList()) {
                NewLine();
                while (!m_reader.EndOfList()) {
                    Indent(indent + 2);
                    ConvertValue(indent + 2, depth + 1);
                }
            }
            // An empty list keeps its indentation between the brackets: "(", blanks, ")".
            Indent(indent);
            m_reader.ReadListEnd();
            m_text += ')';
            break;
        case rtl::vaInt8:
        case rtl::vaInt16:
        case rtl::vaInt32:
        case rtl::vaInt64:
            m_text += rtl::IntToStr(m_reader.ReadIntegerPayload(type));
            break;
        case rtl::vaExtended:
            m_text += FloatText(rtl::ExtendedToDouble(m_reader.ReadExtendedPayload()));
            break;
        case rtl::vaString:
        case rtl::vaLString:
        case rtl::vaUTF8String:
            // Bytes that are not UTF-8 come from older single-byte data: Windows-1252.
            AppendCodePoints(m_text, rtl::Utf8ToUtf16(m_reader.ReadBytesPayload(type)));
            break;
        case rtl::vaWString:
        case rtl::vaUString:
            AppendCodeUnits(m_text, m_reader.ReadUtf16Payload());
            break;
        case rtl::vaIdent:
            m_text += m_reader.ReadBytesPayload(type);
            break;
        case rtl::vaFalse:
            m_text += "False";
            break;
        case rtl::vaTrue:
            m_text += "True";
            break;
        case rtl::vaNil:
            m_text += "nil";
            break;
        case rtl::vaBinary:
            ConvertBinary(indent);
            // return skips the trailing NewLine because ConvertBinary ends its own last line.
            return;
        case rtl::vaSet: {
            m_text += '[';
            bool first = true;
            for (;;) {
                // The set ends at the first empty name, for example [akLeft, akTop]; a set with no
                // names gives [].
                const std::string name = m_reader.ReadStr();
                if (name.empty())
                    break;
                if (!first)
                    m_text += ", ";
                m_text += name;
                first = false;
            }
            m_text += ']';
            break;
        }
        case rtl::vaCollection:
            ConvertCollection(indent, depth);
            break;
        default:
            InvalidType(type);
        }
        NewLine();
    }

    void ConvertBinary(int indent)
    {
        // Each byte's two digits at once, and the bytes read many lines at a time: a design's
        // pictures make hundreds of megabytes of digits.
        static constexpr auto kDigits = [] {
            constexpr char kHex[] = "0123456789ABCDEF";
            std::array<char, 512> digits {};
            for (size_t b = 0; b < 256; ++b) {
                digits[2 * b] = kHex[b >> 4];
                digits[2 * b + 1] = kHex[b & 15];
            }
            return digits;
        }();
        // The length is a 32-bit little-endian count. CheckAvailable runs before the chunk buffer
        // is sized from it.
        const uint32_t size = m_reader.Stream().ReadLE<uint32_t>();
        m_reader.CheckAvailable(size);
        m_text += '{';
        NewLine();
        // The chunk holds at most 32768 bytes, which is 1024 hex lines. It is no larger than the
        // data itself, and it is empty when size is zero.
        std::vector<uint8_t> bytes(std::min<size_t>(size, kBytesPerHexLine * 1024));
        for (uint32_t done = 0; done < size;) {
            const size_t read = std::min<size_t>(bytes.size(), size - done);
            m_reader.Stream().ReadBuffer(bytes.data(), read);
            for (size_t line = 0; line < read; line += kBytesPerHexLine) {
                const size_t n = std::min(kBytesPerHexLine, read - line);
                Indent(indent + 2);
                const size_t at = m_text.size();
                // Grows the text first and then writes the digits in place, two per byte, with no
                // per-character appends.
                m_text.resize(at + 2 * n);
                char* out = m_text.data() + at;
                for (size_t i = 0; i < n; ++i)
                    std::memcpy(out + 2 * i, &kDigits[2 * size_t { bytes[line + i] }], 2);
                NewLine();
            }
            done += static_cast<uint32_t>(read);
        }
        Indent(indent);
        m_text += '}';
        NewLine();
    }

    void ConvertCollection(int indent, int depth)
    {
        // The "<" line and every "end" line but the last carry the indentation before their
        // line break; the last "end" is followed by ">" instead.
        m_text += '<';
        // For each item this writes the indentation and a line break that ends the previous "<" or
        // "end" line, then "item" at indent + 2.
        while (!m_reader.EndOfList()) {
            Indent(indent);
            NewLine();
            Indent(indent + 2);
            m_text += "item";
            if (const uint8_t open = m_reader.NextValue(); open != rtl::vaList && !IsIntegerCode(open))
                InvalidType(open);
            // The reader returns an index only when the item carries one, and it is written as
            // item[n].
            if (const std::optional<int64_t> index = m_reader.ReadCollectionItemBegin()) {
                m_text += '[';
                m_text += rtl::IntToStr(*index);
                m_text += ']';
            }
            NewLine();
            while (!m_reader.EndOfList())
                ConvertProperty(indent + 4, depth + 1);
            m_reader.ReadListEnd();
            Indent(indent + 2);
            m_text += "end";
        }
        m_reader.ReadListEnd();
        m_text += '>';
    }

    rtl::TValueReader m_reader;
    rtl::TStream& m_output;
    std::string m_text;
};

} // namespace

// The entry point converts one object tree from input to output, and read errors reach the caller
// as exceptions.
void ObjectStreamToText(rtl::TStream& input, rtl::TStream& output)
{
    TextWriter(input, output).Run();
}
