/*
 * Turns object text into calls on an ObjectTextTarget and, through StreamTarget, into the binary
 * component form. TextWindow pulls the input in chunks and drops bytes the parser has passed.
 * TextParser's tokenizer (NextToken and the Scan methods) turns those bytes into Token values, and
 * its grammar methods walk the notation recursively, calling the target in text order.
 * ReadObjectText runs a parser and then puts the input back just after the closing "end".
 * ObjectTextToStream pairs it with StreamTarget, which writes each call as binary items and fills
 * in a binary value's length once its bytes are out.
 */
#include "graphics/ObjectText.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Text.h"
#include "platform/rtl/ValueStream.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Object text to the binary component stream: a parser that reads its input a piece at a time.

using rtl::TValueType;

namespace {

// Char is a single byte that starts no other token, such as punctuation or a control byte. Eof
// means no byte is left.
enum class TokenKind { Eof, Symbol, String, Integer, Float, WideString, Char };

// One token and where it stands. NextToken resets it, so only the fields that belong to `kind`
// hold anything.
struct Token {
    TokenKind kind = TokenKind::Eof;
    // Indices count from where the input stood when the parser was built, so a skipped byte order
    // mark still counts as three bytes. `end` is one past the token's last byte.
    size_t start = 0; // byte index in the text
    size_t end = 0;
    // Both start at 1. The column counts bytes, not characters, because NextToken takes it as
    // m_pos - m_lineStart + 1.
    int line = 1;
    int column = 1;
    char ch = 0; // TokenKind::Char
    int64_t integer = 0;
    double number = 0;
    std::string bytes; // String: the bytes; Symbol: the identifier
    std::u16string wide; // WideString
};

bool IsLetter(char c)
{
    const auto u = static_cast<unsigned char>(c);
    // Bytes of UTF-8 sequences count as letters so that names outside ASCII read back.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || u >= 0x80;
}

constexpr bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

constexpr bool IsHexDigit(char c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Expects a byte that IsHexDigit accepts. OR-ing 0x20 lowercases A-F, so 'B' becomes 'b' and 'b' -
// 'a' + 10 gives 11.
constexpr int HexValue(char c)
{
    if (IsDigit(c))
        return c - '0';
    return (c | 0x20) - 'a' + 10;
}

// A text for messages: valid UTF-8, control bytes spelled as #code, long texts cut short.
std::string Printable(std::string_view text)
{
    // The cut length is in bytes, not characters.
    constexpr size_t kMax = 64;
    size_t length = std::min(text.size(), kMax);
    // If the byte at the cut is a continuation byte (10xxxxxx), this steps back to the sequence's
    // lead byte. For a two-byte character at 63-64, length becomes 63 and the whole character is
    // left out.
    while (length < text.size() && length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        --length; // never cut a UTF-8 sequence in two
    std::string cut(text.substr(0, length));
    std::string out;
    // Bytes below 32 and DEL become '#' plus their decimal code, so a tab reads "#9".
    for (char c : rtl::ToValidUtf8(cut)) {
        if (static_cast<unsigned char>(c) < 32 || c == 127) {
            out += '#';
            out += std::to_string(static_cast<unsigned char>(c));
        } else {
            out += c;
        }
    }
    // The dots mark that bytes were left out.
    if (length < text.size())
        out += "...";
    return out;
}

// The text as far as the parser needs it: the input is read a piece at a time as the parser
// moves on, and nothing before the token it stands on is kept, so a text of any length costs
// a piece or two of memory (a single token still comes whole). Positions count from where
// the input stood at the start.
class TextWindow {
public:
    // A chunk of at least 1 keeps Extend making room. With 0, Read could get no room, return 0 and
    // end the text early.
    TextWindow(rtl::TStream& input, size_t chunkBytes)
        : m_input(input)
        , m_chunk(std::max<size_t>(chunkBytes, 1))
    { }

    // True when the text has a byte at `i`; reads on as far as that.
    bool Has(size_t i) { return i < m_end || Extend(i); }
    // The byte at `i`, which Has(i) found.
    char operator[](size_t i) const { return m_data[i - m_start]; }
    // Gives '\0' past the end. A caller that must tell a real NUL byte from the end also asks Has.
    char At(size_t i) { return Has(i) ? (*this)[i] : '\0'; }
    // Bytes read and not released: from `from` up to `to`.
    std::string_view View(size_t from, size_t to) const
    {
        // `from` must not be before the window's start. The view lives only until the next Extend,
        // which may move or reallocate m_data, so callers copy what they keep.
        return { m_data.data() + (from - m_start), to - from };
    }
    const char* Data(size_t i) const { return m_data.data() + (i - m_start); }
    // Where the bytes read so far end.
    size_t End() const { return m_end; }
    // Nothing before `i` is looked at again.
    void Release(size_t i) { m_keep = std::max(m_keep, i); }

private:
    // Reads until `i` is held or the input gives no more. Before each read it drops bytes before
    // the released point, and the indices callers use stay the same.
    bool Extend(size_t i)
    {
        while (i >= m_end && !m_atEnd) {
            // Release may name a point past what has been read, such as m_pos at the end; only
            // bytes already held can be dropped.
            const size_t keep = std::min(m_keep, m_end);
            if (keep > m_start) {
                // The kept bytes move to the front and m_start follows, so an index keeps naming
                // the same byte.
                std::memmove(m_data.data(), m_data.data() + (keep - m_start), m_end - keep);
                m_start = keep;
            }
            const size_t held = m_end - m_start;
            // The buffer grows only when the kept bytes plus a chunk do not fit. A token of 3 MiB
            // with 1 MiB chunks makes it at least 4 MiB.
            if (m_data.size() < held + m_chunk)
                m_data.resize(held + m_chunk);
            const size_t read = m_input.Read(m_data.data() + held, m_data.size() - held);
            // A read of 0 ends the text for good; later calls never read again even if the stream
            // grows.
            m_atEnd = read == 0;
            m_end += read;
        }
        return i < m_end;
    }

    rtl::TStream& m_input;
    size_t m_chunk;
    // Holds bytes from index m_start up to m_end; anything after m_end in the vector is unused
    // room.
    std::vector<char> m_data; // the text from m_start to m_end
    size_t m_start = 0;
    size_t m_end = 0;
    // The lowest index still needed, raised by Release and never lowered.
    size_t m_keep = 0;
    bool m_atEnd = false;
};

class TextParser {
public:
    // The start offset is kept only for error messages, and the bytes left (never below 0) only
    // for BinaryBegin's bound.
    TextParser(rtl::TStream& input, size_t chunkBytes, ObjectTextTarget& target, ObjectTextRest rest)
        : m_text(input, chunkBytes)
        , m_streamOffset(input.GetPosition())
        , m_total(static_cast<uint64_t>(std::max<int64_t>(input.BytesLeft(), 0)))
        , m_target(target)
        , m_rest(rest)
    {
        // A UTF-8 byte order mark is skipped, and the line starts after it so the first token's
        // column is still 1.
        if (m_text.At(0) == '\xEF' && m_text.At(1) == '\xBB' && m_text.At(2) == '\xBF') {
            m_pos = 3;
            m_lineStart = 3;
        }
    }

    // Returns the byte index just after the object's closing "end".
    size_t Run()
    {
        // Primes the first token, which ConvertObject expects to be object, inherited or inline.
        NextToken();
        ConvertObject(0);
        if (m_rest == ObjectTextRest::OnlyBlanks)
            CheckRestIsBlank();
        // Set by the outermost ConvertObject to the end of its "end" token. Later reading by
        // CheckRestIsBlank does not change it.
        return m_consumed;
    }

private:
    // -- errors ------------------------------------------------------------------------

    [[noreturn]] void ErrorAt(const std::string& message, size_t index, int line, size_t lineStart) const
    {
        // The offset is the stream position at the start plus the index, in hex padded to 8
        // digits: start 0x100 and index 0x20 give "00000120".
        char offset[32];
        const auto r = std::to_chars(
            offset, offset + sizeof offset, static_cast<uint64_t>(m_streamOffset) + index, 16);
        std::string hex(offset, r.ptr);
        if (hex.size() < 8)
            hex.insert(0, 8 - hex.size(), '0');
        throw rtl::ParserError(message + " (at " + std::to_string(line) + ","
            + std::to_string(index - lineStart + 1) + ", stream offset " + hex + ")");
    }

    // Recovers the token's line start from its column: start - (column - 1).
    [[noreturn]] void Error(const std::string& message) const
    {
        ErrorAt(
            message, m_token.start, m_token.line, m_token.start - static_cast<size_t>(m_token.column - 1));
    }

    // Char gives an empty name, because TokenKindName spells a Char token by its byte instead.
    static const char* KindName(TokenKind kind)
    {
        switch (kind) {
        case TokenKind::Eof:
            return "EOF";
        case TokenKind::Symbol:
            return "Symbol";
        case TokenKind::String:
            return "String";
        case TokenKind::Integer:
            return "Integer";
        case TokenKind::Float:
            return "Float";
        case TokenKind::WideString:
            return "WideString";
        case TokenKind::Char:
            break;
        }
        return "";
    }

    static std::string CharName(char c) { return Printable(std::string_view(&c, 1)); }

    std::string TokenKindName() const
    {
        return m_token.kind == TokenKind::Char ? CharName(m_token.ch) : KindName(m_token.kind);
    }

    std::string TokenText() const
    {
        if (m_token.kind == TokenKind::Eof)
            return "EOF";
        return Printable(m_text.View(m_token.start, m_token.end));
    }

    void CheckKind(TokenKind kind)
    {
        if (m_token.kind != kind)
            Error(std::string("Wrong token type: ") + KindName(kind) + " expected but " + TokenKindName()
                + " found");
    }

    void CheckChar(char c)
    {
        if (!IsChar(c))
            Error("Wrong token type: " + CharName(c) + " expected but " + TokenKindName() + " found");
    }

    // Throws every time; callers call it only after their own test has failed.
    void CheckSymbol(const char* expected)
    {
        Error(std::string("Wrong token symbol: ") + expected + " expected but " + TokenText() + " found");
    }

    bool IsChar(char c) const { return m_token.kind == TokenKind::Char && m_token.ch == c; }

    bool IsSymbol(std::string_view word) const
    {
        return m_token.kind == TokenKind::Symbol && rtl::SameText(m_token.bytes, word);
    }

    // Names travel as short strings; a longer one is refused where it starts.
    void CheckNameLength(const std::string& name, size_t start, int line, int column) const
    {
        // The error points at where the name starts, so a dotted property name joined past 255
        // bytes is reported at its first part.
        if (name.size() > 255)
            ErrorAt("Identifier too long: " + Printable(name), start, line,
                start - static_cast<size_t>(column - 1));
    }

    // -- tokenizer ---------------------------------------------------------------------

    char At(size_t i) { return m_text.At(i); }

    // CR LF, a lone CR and a lone LF each count as one line break. Other control bytes are not
    // skipped and become Char tokens.
    void SkipBlanks()
    {
        while (m_text.Has(m_pos)) {
            const char c = m_text[m_pos];
            if (c == ' ' || c == '\t') {
                ++m_pos;
            } else if (c == '\r' || c == '\n') {
                ++m_pos;
                if (c == '\r' && At(m_pos) == '\n')
                    ++m_pos;
                ++m_line;
                m_lineStart = m_pos;
            } else {
                break;
            }
        }
    }

    void NextToken()
    {
        // Releasing before the blanks lets a read inside SkipBlanks drop the previous token. The
        // second release lets later reads drop the blanks too.
        m_text.Release(m_pos);
        SkipBlanks();
        m_text.Release(m_pos);
        // Clears the previous token's bytes and wide text.
        m_token = Token {};
        m_token.start = m_pos;
        m_token.line = m_line;
        m_token.column = static_cast<int>(m_pos - m_lineStart + 1);
        if (!m_text.Has(m_pos)) {
            m_token.kind = TokenKind::Eof;
            m_token.end = m_pos;
            return;
        }
        const char c = m_text[m_pos];
        // A symbol starts with a letter and goes on with letters and digits. A dot ends it;
        // ConvertProperty joins dotted names.
        if (IsLetter(c)) {
            while (m_text.Has(m_pos) && (IsLetter(m_text[m_pos]) || IsDigit(m_text[m_pos])))
                ++m_pos;
            m_token.kind = TokenKind::Symbol;
            m_token.bytes.assign(m_text.View(m_token.start, m_pos));
            CheckNameLength(m_token.bytes, m_token.start, m_token.line, m_token.column);
        } else if (c == '\'' || (c == '#' && IsDigit(At(m_pos + 1)))) {
            ScanString();
        } else if (IsDigit(c) || (c == '-' && IsDigit(At(m_pos + 1)))) {
            ScanNumber();
        } else if (c == '$') {
            ScanHex();
        } else {
            ++m_pos;
            m_token.kind = TokenKind::Char;
            m_token.ch = c;
        }
        m_token.end = m_pos;
    }

    // Reads quoted runs and #codes that follow each other with no blanks as one token. For
    // 'It''s'#13#10, the pieces are the run "It", the run "'s" (it begins at the second
    // apostrophe) and codes 13 and 10, giving "It's" and CR LF.
    void ScanString()
    {
        // Pieces in order: quoted byte runs (code < 0) and character codes.
        struct Piece {
            int64_t code;
            size_t start, length;
        };
        std::vector<Piece> pieces;
        bool wide = false;
        for (;;) {
            const char c = At(m_pos);
            if (c == '\'' && m_text.Has(m_pos)) {
                ++m_pos;
                size_t runStart = m_pos;
                for (;;) {
                    // A quoted run cannot cross a line break or the end of the text; the error
                    // points at the token's start.
                    if (!m_text.Has(m_pos) || m_text[m_pos] == '\r' || m_text[m_pos] == '\n') {
                        m_token.end = m_pos;
                        Error("Unterminated string");
                    }
                    if (m_text[m_pos] == '\'') {
                        pieces.push_back({ -1, runStart, m_pos - runStart });
                        ++m_pos;
                        if (At(m_pos) != '\'' || !m_text.Has(m_pos))
                            break;
                        // A doubled apostrophe stands for one; it starts the next run.
                        runStart = m_pos;
                        ++m_pos;
                    } else {
                        ++m_pos;
                    }
                }
            } else if (c == '#' && IsDigit(At(m_pos + 1))) {
                const size_t codeStart = m_pos;
                ++m_pos;
                int64_t code = 0;
                while (m_text.Has(m_pos) && IsDigit(m_text[m_pos])) {
                    // The value stops growing once past 0x10FFFF, so long digit runs cannot
                    // overflow, while every digit is still read for the message. For #1114112,
                    // 1114112 > 1114111 is refused.
                    if (code <= 0x10FFFF)
                        code = code * 10 + (m_text[m_pos] - '0');
                    ++m_pos;
                }
                if (code > 0x10FFFF) {
                    m_token.end = m_pos;
                    Error("Invalid integer number: " + Printable(m_text.View(codeStart, m_pos)));
                }
                // One code above 127 makes the whole token wide, and its quoted runs are then read
                // as UTF-8. Otherwise codes go in as single bytes (#0 gives a NUL byte), and
                // quoted bytes pass through unchanged.
                wide = wide || code > 127;
                pieces.push_back({ code, 0, 0 });
            } else {
                break;
            }
        }
        if (!wide) {
            m_token.kind = TokenKind::String;
            for (const Piece& p : pieces) {
                if (p.code < 0)
                    m_token.bytes.append(m_text.View(p.start, p.start + p.length));
                else
                    m_token.bytes += static_cast<char>(p.code);
            }
        } else {
            m_token.kind = TokenKind::WideString;
            for (const Piece& p : pieces) {
                if (p.code < 0)
                    m_token.wide += rtl::Utf8ToUtf16(m_text.View(p.start, p.start + p.length));
                else
                    rtl::AppendUtf16(m_token.wide, static_cast<uint32_t>(p.code));
            }
        }
    }

    // `clean` drops the sign and any suffix so from_chars sees only digits, a point and an
    // exponent. The sign is applied at the end.
    void ScanNumber()
    {
        const size_t start = m_pos;
        const bool negative = m_text[m_pos] == '-';
        if (negative)
            ++m_pos;
        std::string clean; // digits, "." digits, "e" sign digits: what from_chars reads
        while (m_text.Has(m_pos) && IsDigit(m_text[m_pos]))
            clean += m_text[m_pos++];
        bool isFloat = false;
        if (At(m_pos) == '.' && m_text.Has(m_pos)) {
            isFloat = true;
            ++m_pos;
            clean += '.';
            while (m_text.Has(m_pos) && IsDigit(m_text[m_pos]))
                clean += m_text[m_pos++];
            // A bare trailing point gets a zero: "1." and "5.e3" become "1.0" and "5.0e3".
            if (clean.back() == '.')
                clean += '0';
        }
        if ((At(m_pos) == 'e' || At(m_pos) == 'E') && m_text.Has(m_pos)) {
            isFloat = true;
            ++m_pos;
            clean += 'e';
            if (At(m_pos) == '+' || At(m_pos) == '-')
                clean += m_text[m_pos++];
            // An exponent needs a digit, so "1e" and "1e+" are refused.
            if (!IsDigit(At(m_pos)) || !m_text.Has(m_pos)) {
                m_token.end = m_pos;
                Error("Invalid floating point number: " + SourceText(start));
            }
            while (m_text.Has(m_pos) && IsDigit(m_text[m_pos]))
                clean += m_text[m_pos++];
        }
        // A trailing c, d or s in either case makes the number a Float and is dropped, so "12c" is
        // the Float 12.
        const char suffix = static_cast<char>(At(m_pos) | 0x20);
        if ((suffix == 'c' || suffix == 'd' || suffix == 's') && m_text.Has(m_pos)) {
            isFloat = true;
            ++m_pos;
        }

        if (!isFloat) {
            uint64_t magnitude = 0;
            const auto r = std::from_chars(clean.data(), clean.data() + clean.size(), magnitude);
            // A negative value may reach 2^63, so "-9223372036854775808" fits, while a positive
            // one stops at 2^63 - 1. Digits too many for uint64_t fail in from_chars.
            const uint64_t limit = negative ? uint64_t(1) << 63 : (uint64_t(1) << 63) - 1;
            if (r.ec != std::errc() || magnitude > limit) {
                m_token.end = m_pos;
                Error("Invalid integer number: " + SourceText(start));
            }
            m_token.kind = TokenKind::Integer;
            m_token.integer
                = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
            return;
        }

        double value = 0;
        const auto r = std::from_chars(clean.data(), clean.data() + clean.size(), value);
        // Every byte of `clean` must be used.
        if (r.ptr != clean.data() + clean.size()) {
            m_token.end = m_pos;
            Error("Invalid floating point number: " + SourceText(start));
        }
        // On result_out_of_range from_chars leaves `value` untouched, so the size is settled here.
        // With the sign added afterwards, "-1e400" becomes minus infinity and "-1e-400" becomes
        // -0.0.
        if (r.ec == std::errc::result_out_of_range)
            value = Overflows(clean) ? std::numeric_limits<double>::infinity() : 0.0;
        m_token.kind = TokenKind::Float;
        m_token.number = negative ? -value : value;
    }

    // For a number text out of the double range: too large (true) or too small.
    static bool Overflows(std::string_view clean)
    {
        // A number out of the double range is near 1e308 or below or near 1e-308, so the sign of
        // its decimal magnitude is enough. "123.4e400": the first digit has position 2, and 2 +
        // 400 > 0, so it is too large. "0.0012e-400": -3 - 400, so it is too small.
        const size_t e = clean.find('e');
        const std::string_view mantissa = clean.substr(0, e);
        // Decimal exponent of the first significant digit.
        int64_t position = 0;
        const size_t point = mantissa.find('.');
        const size_t intDigits = point == std::string_view::npos ? mantissa.size() : point;
        bool found = false;
        for (size_t i = 0; i < mantissa.size(); ++i) {
            if (mantissa[i] == '.' || mantissa[i] == '0')
                continue;
            position = i < intDigits ? static_cast<int64_t>(intDigits - i) - 1
                                     : -static_cast<int64_t>(i - intDigits);
            found = true;
            break;
        }
        // A mantissa of zeros only is zero, never too large.
        if (!found)
            return false;
        int64_t exponent = 0;
        if (e != std::string_view::npos) {
            std::string_view digits = clean.substr(e + 1);
            const bool negative = !digits.empty() && digits.front() == '-';
            if (!digits.empty() && (digits.front() == '-' || digits.front() == '+'))
                digits.remove_prefix(1);
            for (char d : digits) {
                // Digits past about 1e9 are read but no longer added, so a huge exponent cannot
                // overflow the sum.
                if (exponent < 1000000000)
                    exponent = exponent * 10 + (d - '0');
            }
            if (negative)
                exponent = -exponent;
        }
        return exponent + position > 0;
    }

    // Reads '$' and the hex digits after it. The text, with its '$', goes to rtl::TryStrToInt64,
    // and a result without a value is reported as an invalid integer.
    void ScanHex()
    {
        const size_t start = m_pos;
        ++m_pos;
        while (m_text.Has(m_pos) && IsHexDigit(m_text[m_pos]))
            ++m_pos;
        const std::optional<int64_t> value = rtl::TryStrToInt64(m_text.View(start, m_pos));
        if (!value) {
            m_token.end = m_pos;
            Error("Invalid integer number: " + SourceText(start));
        }
        m_token.kind = TokenKind::Integer;
        m_token.integer = *value;
    }

    std::string SourceText(size_t start) const { return Printable(m_text.View(start, m_pos)); }

    // Text after the object would be lost when the object is written again: only what no one
    // reads as text may follow it (blanks and line breaks an editor leaves, padding bytes).
    void CheckRestIsBlank()
    {
        // Starts right after the outermost "end". Releasing each byte keeps memory to a chunk or
        // two however long the padding is.
        for (m_pos = m_consumed;; ++m_pos) {
            m_text.Release(m_pos);
            if (!m_text.Has(m_pos))
                return;
            const char c = m_text[m_pos];
            // CR LF is one line break, as between tokens.
            if (c == '\n' || (c == '\r' && At(m_pos + 1) != '\n')) {
                ++m_line;
                m_lineStart = m_pos + 1;
                continue;
            }
            const auto code = static_cast<unsigned char>(c);
            // Stops at the first byte at or above 32 other than space and DEL, which includes
            // bytes of UTF-8 sequences. NUL, tab and other control bytes are passed over.
            if (code >= 32 && code != 127 && c != ' ')
                break;
        }
        const size_t start = m_pos;
        // Quotes at most 64 bytes of the stray text, stopping at a line break.
        while (m_text.Has(m_pos) && m_pos - start < 64 && m_text[m_pos] != '\r' && m_text[m_pos] != '\n')
            ++m_pos;
        ErrorAt("Text after the end of the object: " + Printable(m_text.View(start, m_pos)), start, m_line,
            m_lineStart);
    }

    // -- grammar -----------------------------------------------------------------------

    void CheckDepth(int depth)
    {
        // Objects and values count depth together; the bound keeps the recursion limited on deeply
        // nested text.
        if (depth > rtl::kMaxValueNesting)
            Error("Values nested too deeply");
    }

    bool IsObjectKeyword() const { return IsSymbol("object") || IsSymbol("inherited") || IsSymbol("inline"); }

    // Reads "object Name: Class [n]", then properties, then children, then "end". "object Button1:
    // TButton" gives the name Button1 and the class TButton; "object TButton" gives an empty name.
    void ConvertObject(int depth)
    {
        CheckDepth(depth);
        uint8_t flags = 0;
        if (IsSymbol("inherited"))
            flags = rtl::ffInherited;
        else if (IsSymbol("inline"))
            flags = rtl::ffInline;
        else if (!IsSymbol("object"))
            CheckSymbol("INLINE");
        NextToken();
        CheckKind(TokenKind::Symbol);
        std::string objectName;
        std::string className = m_token.bytes;
        NextToken();
        if (IsChar(':')) {
            NextToken();
            CheckKind(TokenKind::Symbol);
            objectName = std::move(className);
            className = m_token.bytes;
            NextToken();
        }
        int32_t childPos = 0;
        // A child position must fit in int32_t and sets ffChildPos.
        if (IsChar('[')) {
            NextToken();
            CheckKind(TokenKind::Integer);
            if (m_token.integer < std::numeric_limits<int32_t>::min()
                || m_token.integer > std::numeric_limits<int32_t>::max())
                Error("Invalid integer number: " + TokenText());
            childPos = static_cast<int32_t>(m_token.integer);
            flags |= rtl::ffChildPos;
            NextToken();
            CheckChar(']');
            NextToken();
        }
        m_target.ObjectHeader({ flags, childPos, std::move(className), std::move(objectName) });

        // Properties must all come before the first child. A name after a child reaches
        // ConvertObject and fails its keyword check.
        while (!IsSymbol("end") && !IsObjectKeyword())
            ConvertProperty(depth + 1);
        // This closes the property list; the ListEnd below closes the child list.
        m_target.ListEnd();
        while (!IsSymbol("end"))
            ConvertObject(depth + 1);
        // Each "end" sets this, and the outermost one is reached last, so it holds the end of the
        // whole object.
        m_consumed = m_token.end;
        // NOTE: nothing after the outermost "end" is read: it belongs to the caller.
        if (depth > 0)
            NextToken();
        m_target.ListEnd();
    }

    void ConvertProperty(int depth)
    {
        // Parts of a dotted name such as "Font.Name" are joined with '.'. Blanks may stand around
        // the dots since each part is a separate token.
        CheckKind(TokenKind::Symbol);
        const Token first = m_token;
        std::string name = m_token.bytes;
        NextToken();
        while (IsChar('.')) {
            NextToken();
            CheckKind(TokenKind::Symbol);
            name += '.';
            name += m_token.bytes;
            NextToken();
        }
        CheckNameLength(name, first.start, first.line, first.column);
        CheckChar('=');
        // The name goes to the target only once '=' has been seen.
        m_target.PropertyName(name);
        NextToken();
        ConvertValue(depth);
    }

    void ConvertValue(int depth)
    {
        CheckDepth(depth);
        switch (m_token.kind) {
        case TokenKind::Integer:
            m_target.Integer(m_token.integer);
            NextToken();
            return;
        case TokenKind::Float:
            m_target.Float(m_token.number);
            NextToken();
            return;
        case TokenKind::String:
        case TokenKind::WideString:
            ConvertString();
            return;
        case TokenKind::Symbol:
            // These three words are matched without regard to the other symbols; any other symbol
            // is passed on as an identifier.
            if (IsSymbol("True"))
                m_target.Word(rtl::vaTrue);
            else if (IsSymbol("False"))
                m_target.Word(rtl::vaFalse);
            else if (IsSymbol("nil"))
                m_target.Word(rtl::vaNil);
            else
                m_target.Ident(m_token.bytes);
            NextToken();
            return;
        case TokenKind::Char:
            break;
        case TokenKind::Eof:
            Error("Invalid property value");
        }
        switch (m_token.ch) {
        case '(':
            NextToken();
            m_target.ListBegin();
            // Values are read until ')'. Reaching the end of the text here stops at the Eof case
            // above.
            while (!IsChar(')'))
                ConvertValue(depth + 1);
            NextToken();
            m_target.ListEnd();
            return;
        case '[':
            ConvertSet();
            return;
        case '<':
            ConvertCollection(depth);
            return;
        case '{':
            ConvertBinary();
            return;
        default:
            Error("Invalid property value");
        }
    }

    // Joins string tokens linked by '+'. While every piece is a String the bytes are appended as
    // they are. At the first WideString piece the bytes so far are converted from UTF-8, and every
    // later piece is added as UTF-16.
    void ConvertString()
    {
        std::string bytes;
        std::u16string wide;
        bool isWide = false;
        for (;;) {
            if (m_token.kind == TokenKind::WideString) {
                if (!isWide) {
                    wide = rtl::Utf8ToUtf16(bytes);
                    isWide = true;
                }
                wide += m_token.wide;
            } else if (isWide) {
                wide += rtl::Utf8ToUtf16(m_token.bytes);
            } else {
                bytes += m_token.bytes;
            }
            NextToken();
            if (!IsChar('+'))
                break;
            NextToken();
            // After '+' only a string may follow; the message names String as what was expected.
            if (m_token.kind != TokenKind::String && m_token.kind != TokenKind::WideString)
                CheckKind(TokenKind::String);
        }
        if (isWide)
            m_target.WideString(wide);
        else
            m_target.String(bytes);
    }

    // Reads "[a, b]" into names. "[]" gives an empty set.
    void ConvertSet()
    {
        NextToken();
        std::vector<std::string> names;
        if (!IsChar(']')) {
            for (;;) {
                CheckKind(TokenKind::Symbol);
                if (m_token.bytes.empty())
                    Error("Invalid property value");
                names.push_back(m_token.bytes);
                NextToken();
                if (IsChar(']'))
                    break;
                CheckChar(',');
                NextToken();
            }
        }
        NextToken();
        m_target.Set(names);
    }

    // Reads "<item ... end item [n] ... end>". The optional index is any integer, passed on
    // unchecked, and each item's properties go one level deeper.
    void ConvertCollection(int depth)
    {
        NextToken();
        m_target.CollectionBegin();
        while (!IsChar('>')) {
            if (!IsSymbol("item"))
                CheckSymbol("item");
            NextToken();
            std::optional<int64_t> index;
            if (IsChar('[')) {
                NextToken();
                CheckKind(TokenKind::Integer);
                index = m_token.integer;
                NextToken();
                CheckChar(']');
                NextToken();
            }
            m_target.CollectionItemBegin(index);
            while (!IsSymbol("end"))
                ConvertProperty(depth + 1);
            NextToken();
            m_target.ListEnd();
        }
        NextToken();
        m_target.ListEnd();
    }

    // The block's digits go straight into the target's bytes, a line's digits in one run;
    // blanks, line ends, the end of what is read so far, the end of the block and errors take
    // the slower way below.
    void ConvertBinary()
    {
        // Non-hex bytes map to 0xFF, so one OR of two lookups tests both digits: '4' and 'A' give
        // 4 and 10, which is 0x4A, while a blank gives a result over 15.
        static constexpr auto kNibbles = [] {
            std::array<uint8_t, 256> nibbles {};
            for (int c = 0; c < 256; ++c)
                nibbles[static_cast<size_t>(c)] = static_cast<uint8_t>(
                    IsHexDigit(static_cast<char>(c)) ? HexValue(static_cast<char>(c)) : 0xFF);
            return nibbles;
        }();
        m_pos = m_token.end;
        // Two digits a byte: the block holds at most half of what is left of the text.
        m_target.BinaryBegin(m_total > m_pos ? (m_total - m_pos) / 2 : 0);
        // The stage is allocated once per parser and reused by every binary block.
        if (m_stage.empty())
            m_stage.resize(kStageBytes);
        uint8_t* const stage = m_stage.data();
        size_t staged = 0;
        const auto flush = [&] {
            m_target.BinaryBytes({ stage, staged });
            staged = 0;
        };
        for (;;) {
            m_text.Release(m_pos);
            // The fast path decodes as many whole digit pairs as the window holds, stopping at the
            // first pair that is not two hex digits.
            if (m_text.Has(m_pos + 1)) {
                const auto* digits = reinterpret_cast<const uint8_t*>(m_text.Data(m_pos));
                const size_t pairs = (m_text.End() - m_pos) / 2;
                size_t done = 0;
                while (done < pairs) {
                    // Limited by the room left in the stage, so each BinaryBytes call gets at most
                    // kStageBytes bytes.
                    const size_t room = std::min(pairs - done, kStageBytes - staged);
                    const uint8_t* in = digits + 2 * done;
                    uint8_t* out = stage + staged;
                    size_t n = 0;
                    for (; n < room; ++n) {
                        const unsigned high = kNibbles[in[2 * n]];
                        const unsigned low = kNibbles[in[2 * n + 1]];
                        if ((high | low) > 15)
                            break;
                        out[n] = static_cast<uint8_t>(high << 4 | low);
                    }
                    staged += n;
                    done += n;
                    if (staged == kStageBytes)
                        flush();
                    // A short run means a blank, '}' or a bad byte was hit; the slow path below
                    // sorts it out.
                    if (n < room)
                        break;
                }
                m_pos += 2 * done;
            }
            SkipBlanks();
            const char c = At(m_pos);
            if (m_text.Has(m_pos) && c == '}') {
                ++m_pos;
                break;
            }
            // Digits must come in pairs with no blank inside. "{ABC}" decodes AB, then fails on
            // 'C' followed by '}', and "{A B}" fails too.
            if (!m_text.Has(m_pos) || !IsHexDigit(c) || !m_text.Has(m_pos + 1)
                || !IsHexDigit(m_text[m_pos + 1]))
                ErrorAt("Unterminated byte value", m_pos, m_line, m_lineStart);
            // One pair through the slow path, such as a pair that straddles the window's end; Has
            // above has read on for its second digit.
            stage[staged++] = static_cast<uint8_t>(HexValue(c) << 4 | HexValue(m_text[m_pos + 1]));
            m_pos += 2;
            if (staged == kStageBytes)
                flush();
        }
        // May hand over an empty span when the stage was just flushed or the block is empty.
        flush();
        m_target.BinaryEnd();
        NextToken();
    }

    // 64 KiB, the most bytes staged before they go to the target.
    static constexpr size_t kStageBytes = size_t { 64 } * 1024;

    TextWindow m_text;
    int64_t m_streamOffset;
    uint64_t m_total; // the bytes the input had left at the start
    ObjectTextTarget& m_target;
    ObjectTextRest m_rest;
    std::vector<uint8_t> m_stage; // a block's bytes on their way to the target
    // The tokenizer's current byte index, counted like Token::start.
    size_t m_pos = 0;
    int m_line = 1;
    // Index where the current line starts, used for columns.
    size_t m_lineStart = 0;
    size_t m_consumed = 0;
    Token m_token;
};

// Writes what the text holds as the binary form.
class StreamTarget final : public ObjectTextTarget {
public:
    // The signature is written at construction so it comes before the first object header.
    explicit StreamTarget(rtl::TStream& output)
        : m_writer(output)
    {
        m_writer.WriteSignature();
    }

    void ObjectHeader(const rtl::TObjectHeader& header) override { m_writer.WriteObjectHeader(header); }
    void PropertyName(std::string_view name) override { m_writer.WriteStr(name); }
    void ListBegin() override { m_writer.WriteListBegin(); }
    void ListEnd() override { m_writer.WriteListEnd(); }
    void Integer(int64_t value) override { m_writer.WriteInteger(value); }
    void Float(double value) override { m_writer.WriteFloat(value); }
    void String(std::string_view bytes) override { m_writer.WriteString(bytes); }
    void WideString(std::u16string_view text) override { m_writer.WriteWideString(text); }
    void Word(TValueType type) override { m_writer.WriteValue(type); }
    void Ident(std::string_view ident) override
    {
        m_writer.WriteValue(rtl::vaIdent);
        m_writer.WriteStr(ident);
    }
    void Set(std::span<const std::string> names) override
    {
        m_writer.WriteValue(rtl::vaSet);
        for (const std::string& name : names)
            m_writer.WriteStr(name);
        // An empty name ends the set's names.
        m_writer.WriteStr({});
    }
    void CollectionBegin() override { m_writer.WriteCollectionBegin(); }
    void CollectionItemBegin(std::optional<int64_t> index) override
    {
        m_writer.WriteCollectionItemBegin(index);
    }

    // The bytes go to the output as they come; the length before them is filled in at the end.
    void BinaryBegin(uint64_t) override
    {
        m_writer.WriteValue(rtl::vaBinary);
        m_lengthAt = m_writer.Stream().GetPosition();
        m_writer.Stream().WriteLE<uint32_t>(0);
        m_length = 0;
    }
    void BinaryBytes(std::span<const uint8_t> bytes) override
    {
        m_length += bytes.size();
        // The length is checked before the bytes are written, so a value past the uint32_t range
        // throws with none of this piece written.
        if (m_length > std::numeric_limits<uint32_t>::max())
            throw rtl::WriteError("Value too large for the stream");
        m_writer.Stream().WriteBuffer(bytes.data(), bytes.size());
    }
    // Goes back to write the real length, then returns to the end, so the output must be able to
    // seek.
    void BinaryEnd() override
    {
        rtl::TStream& stream = m_writer.Stream();
        const int64_t end = stream.GetPosition();
        stream.SetPosition(m_lengthAt);
        stream.WriteLE<uint32_t>(static_cast<uint32_t>(m_length));
        stream.SetPosition(end);
    }

private:
    rtl::TValueWriter m_writer;
    int64_t m_lengthAt = 0;
    uint64_t m_length = 0;
};

} // namespace

// The parser reads ahead in chunks and leaves the input past the object, so the position is set
// back to the start plus the bytes used; the input must be able to seek.
size_t ReadObjectText(rtl::TStream& input, ObjectTextTarget& target, size_t chunkBytes, ObjectTextRest rest)
{
    const int64_t start = input.GetPosition();
    TextParser parser(input, chunkBytes, target, rest);
    const size_t consumed = parser.Run();
    input.SetPosition(start + static_cast<int64_t>(consumed));
    return consumed;
}

void ObjectTextToStream(rtl::TStream& input, rtl::TStream& output, size_t chunkBytes)
{
    // Uses ObjectTextRest::Any, so whatever follows the object is left for the caller.
    StreamTarget target(output);
    ReadObjectText(input, target, chunkBytes);
}
