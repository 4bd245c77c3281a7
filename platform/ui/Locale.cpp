/*
 * Reads the user's locale from the environment through GLib and the C library, and offers
 * locale-aware number text, ordering and case mapping on top of it. UserLocaleNames picks the
 * messages locale variable and then either falls back to "en" or parses GLib's language list with
 * LocaleNamesFrom. Decimal-separator lookups use a separately created locale object, so the
 * process's own LC_NUMERIC is not consulted, and a process-wide override string wins when it is
 * not empty. FormatUserNumber and ParseUserNumber swap the separator and "." around the rtl number
 * routines. CompareTextLocale and CollationKey both case-fold first, so they order text the same
 * way, while UpperCase and LowerCase map each code point through MapCase and keep the UTF-16
 * length.
 */
#include "platform/ui/Locale.h"

#include "platform/rtl/Numbers.h"
#include "platform/rtl/Text.h"

#include <glib.h>
#include <langinfo.h>
#include <locale.h>

#include <memory>
#include <utility>
#include <vector>

namespace platform::ui {
namespace {

// Lets unique_ptr release GLib-allocated strings with g_free.
struct GFreeDeleter {
    void operator()(void* p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;

// Folds through UTF-8 with GLib; a null result gives an empty string, which then orders as empty
// text.
std::string CaseFolded(std::u16string_view text)
{
    const std::string utf8 = rtl::Utf16ToUtf8(text);
    GCharPtr folded(g_utf8_casefold(utf8.data(), static_cast<gssize>(utf8.size())));
    return folded ? std::string(folded.get()) : std::string();
}

// Walks UTF-16 units and decodes a valid surrogate pair into one code point. For example, D801
// DC00 gives 0x10000 + (1 << 10) + 0 = 0x10400.
template <class Map> std::u16string MapCase(std::u16string_view text, Map map)
{
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00
            && text[i + 1] <= 0xDFFF) {
            const char32_t c = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
            const char32_t m = map(c);
            // A supplementary result is encoded again as two units; a result inside the BMP would
            // shorten the text by one unit, so the original pair is kept.
            if (m >= 0x10000) {
                out.push_back(static_cast<char16_t>(0xD800 + ((m - 0x10000) >> 10)));
                out.push_back(static_cast<char16_t>(0xDC00 + ((m - 0x10000) & 0x3FF)));
            } else {
                out.push_back(u);
                out.push_back(text[i + 1]);
            }
            ++i;
            continue;
        }
        if (u >= 0xD800 && u <= 0xDFFF) {
            out.push_back(u); // a lone surrogate is kept as it is
            continue;
        }
        const char32_t m = map(char32_t(u));
        // A BMP unit is replaced only by a non-surrogate BMP value, so the text keeps one unit per
        // unit. For example, 0x61 maps to 0x41 in UpperCase.
        out.push_back(m < 0x10000 && !(m >= 0xD800 && m <= 0xDFFF) ? static_cast<char16_t>(m) : u);
    }
    return out;
}

} // namespace

LocaleNames LocaleNamesFrom(std::span<const std::string> languageNames)
{
    if (languageNames.empty())
        return { "en", "en" };
    const std::string& name = languageNames.front();
    // The encoding and modifier parts are cut off first: "de_DE.UTF-8" gives "de_DE", and
    // "sr_RS@latin" gives "sr_RS".
    const size_t stop = name.find_first_of(".@");
    const std::string locale = name.substr(0, stop);
    if (locale.empty() || locale == "C" || locale == "POSIX")
        return { "en", "en" };
    // Without an underscore, find returns npos and the whole name is kept, so "de" gives "de" for
    // both fields.
    const std::string language = locale.substr(0, locale.find('_'));
    return { language, locale };
}

namespace {

// The locale the process's messages follow: LC_ALL, else LC_MESSAGES, else LANG (an empty
// value counts as unset); "C" when none is set.
std::string MessagesLocale()
{
    for (const char* variable : { "LC_ALL", "LC_MESSAGES", "LANG" }) {
        const gchar* value = g_getenv(variable);
        if (value && *value)
            return value;
    }
    return "C";
}

} // namespace

LocaleNames UserLocaleNames()
{
    // Under the plain "C" or "POSIX" locale (LC_ALL=C, the usual way to ask a program for its
    // untranslated texts) LANGUAGE is ignored, as the C library's gettext ignores it, so this
    // program speaks the language the desktop's other programs speak.
    const std::string messages = MessagesLocale();
    if (messages == "C" || messages == "POSIX")
        return LocaleNamesFrom({});
    std::vector<std::string> names;
    // GLib's list ends with a null pointer; LocaleNamesFrom uses only its first entry.
    for (const gchar* const* n = g_get_language_names(); n && *n; ++n)
        names.emplace_back(*n);
    return LocaleNamesFrom(names);
}

std::string DecimalSeparatorOf(const char* localeName)
{
    // A locale object of its own keeps this lookup independent of the process's LC_NUMERIC; an
    // empty name takes the numeric locale from the environment.
    const locale_t loc = newlocale(LC_NUMERIC_MASK, localeName, static_cast<locale_t>(nullptr));
    if (loc == static_cast<locale_t>(nullptr))
        return ".";
    const char* radix = nl_langinfo_l(RADIXCHAR, loc);
    std::string separator = radix && *radix ? std::string(radix) : std::string(".");
    // Freed only after the separator has been copied, since the radix string belongs to loc.
    freelocale(loc);
    return separator;
}

namespace {

std::string& SeparatorOverride()
{
    // An empty string means no override is set.
    static std::string separator;
    return separator;
}

} // namespace

std::string UserDecimalSeparator()
{
    if (!SeparatorOverride().empty())
        return SeparatorOverride();
    return DecimalSeparatorOf("");
}

void SetUserDecimalSeparator(std::string separator)
{
    SeparatorOverride() = std::move(separator);
}

std::string FormatUserNumber(double value, int decimals, std::string_view separator)
{
    // Only the first "." is replaced: "3.50" with "," becomes "3,50", and text with no "." is
    // returned unchanged.
    std::string text = rtl::FormatFixed(value, decimals);
    const size_t dot = text.find('.');
    if (dot != std::string::npos)
        text.replace(dot, 1, separator);
    return text;
}

std::optional<double> ParseUserNumber(std::string_view text, std::string_view separator)
{
    // An empty separator is read as ".".
    if (separator.empty())
        separator = ".";
    std::string plain(text);
    // With any other separator, a "." or a second separator rejects the text. With ",", "1,5"
    // reads as 1.5, while "1.5" and "1,2,3" give nullopt; a separator of several bytes is replaced
    // by one ".".
    if (separator != ".") {
        if (plain.find('.') != std::string::npos)
            return std::nullopt;
        const size_t at = plain.find(separator);
        if (at != std::string::npos) {
            if (plain.find(separator, at + separator.size()) != std::string::npos)
                return std::nullopt;
            plain.replace(at, separator.size(), 1, '.');
        }
    }
    return rtl::TryStrToFloat(plain);
}

int CompareTextLocale(std::u16string_view a, std::u16string_view b)
{
    const std::string fa = CaseFolded(a);
    const std::string fb = CaseFolded(b);
    // g_utf8_collate orders by the process's collation locale; its result is reduced to -1, 0 or
    // 1.
    const int r = g_utf8_collate(fa.c_str(), fb.c_str());
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

std::string CollationKey(std::u16string_view text)
{
    const std::string folded = CaseFolded(text);
    // Built from the same folded text as CompareTextLocale, so byte-wise comparison of two keys
    // matches that function's ordering.
    GCharPtr key(g_utf8_collate_key(folded.data(), static_cast<gssize>(folded.size())));
    return key ? std::string(key.get()) : std::string();
}

char32_t UpperChar(char32_t c)
{
    // Uses GLib's Unicode tables; a code point without an upper-case form comes back unchanged.
    return static_cast<char32_t>(g_unichar_toupper(static_cast<gunichar>(c)));
}

char32_t LowerChar(char32_t c)
{
    return static_cast<char32_t>(g_unichar_tolower(static_cast<gunichar>(c)));
}

std::u16string UpperCase(std::u16string_view text)
{
    return MapCase(text, UpperChar);
}

std::u16string LowerCase(std::u16string_view text)
{
    return MapCase(text, LowerChar);
}

} // namespace platform::ui
