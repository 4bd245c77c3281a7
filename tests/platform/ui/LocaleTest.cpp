/*
 * Checks the locale helpers: language and locale names taken from a list or from the environment,
 * formatting and strict parsing of numbers with a given decimal separator, and the user's
 * separator and its override. It also covers case-insensitive comparison, collation keys and
 * length-preserving case mapping of UTF-16 text. One test changes four environment variables of
 * the process and restores them at its end. Another sets a process-wide separator override and
 * clears it again.
 */
#include "platform/ui/Locale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

using namespace platform::ui;

// Only the first entry is used. Its codeset and @modifier are dropped, and the language is the
// part before the underscore. C, C.UTF-8, POSIX and an empty list all give en for both names.
TEST(Locale, NamesComeFromTheFirstLanguageEntry)
{
    struct Case {
        std::vector<std::string> names;
        const char* language;
        const char* locale;
    } cases[] = {
        { { "ru_RU.UTF-8", "ru_RU", "ru.UTF-8", "ru", "C" }, "ru", "ru_RU" }, { { "de" }, "de", "de" },
        { { "sr_RS@latin" }, "sr", "sr_RS" }, { { "pt_BR.UTF-8" }, "pt", "pt_BR" }, { { "C" }, "en", "en" },
        { { "C.UTF-8" }, "en", "en" }, { { "POSIX" }, "en", "en" }, { {}, "en", "en" },
        { { "fr_CA", "en" }, "fr", "fr_CA" }, // LANGUAGE=fr_CA:en
    };
    for (const Case& c : cases) {
        // An empty list gets its own label because calling front() on an empty vector is
        // undefined.
        SCOPED_TRACE(c.names.empty() ? std::string("(none)") : c.names.front());
        const LocaleNames names = LocaleNamesFrom(c.names);
        EXPECT_EQ(names.languageName, c.language);
        EXPECT_EQ(names.localeName, c.locale);
    }
    // Uses whatever the real environment holds and checks only that some language comes back.
    EXPECT_FALSE(UserLocaleNames().languageName.empty());
}

// The variables are read in the order of the array, and an empty value counts as unset. LANGUAGE
// is used only when the chosen locale has a language: C, POSIX or no locale gives en even with
// LANGUAGE=ru, while C.UTF-8 lets LANGUAGE through.
TEST(Locale, TheUsersLanguageFollowsTheEnvironmentAsGettextReadsIt)
{
    const char* const variables[] = { "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG" };
    struct Case {
        const char* values[4]; // in the order of `variables`; null: unset
        const char* language;
        const char* locale;
    } cases[] = {
        { { nullptr, nullptr, nullptr, "ru_RU.UTF-8" }, "ru", "ru_RU" },
        { { nullptr, nullptr, "ru_RU.UTF-8", "C.UTF-8" }, "ru", "ru_RU" },
        { { nullptr, "", "", "ru_RU.UTF-8" }, "ru", "ru_RU" }, // empty counts as unset
        { { nullptr, "C", nullptr, "ru_RU.UTF-8" }, "en", "en" },
        { { nullptr, nullptr, "C.UTF-8", "ru_RU.UTF-8" }, "en", "en" },
        { { "ru:en", nullptr, nullptr, "de_DE.UTF-8" }, "ru", "ru" },
        { { "", nullptr, nullptr, "de_DE.UTF-8" }, "de", "de_DE" },
        { { nullptr, nullptr, nullptr, "ru_UA.KOI8-U" }, "ru", "ru_UA" },
        { { nullptr, nullptr, nullptr, nullptr }, "en", "en" },
        // LANGUAGE chooses among translations only when the locale has a language at all.
        { { "ru", "C", nullptr, "ru_RU.UTF-8" }, "en", "en" },
        { { "ru", nullptr, nullptr, "POSIX" }, "en", "en" },
        { { "ru", nullptr, nullptr, nullptr }, "en", "en" },
        { { "ru", nullptr, nullptr, "C.UTF-8" }, "ru", "ru" }, // a codeset is a locale of its own
    };
    // The current values are saved first because setenv and unsetenv change the environment for
    // the whole process, which later tests also read.
    std::vector<std::optional<std::string>> saved;
    for (const char* variable : variables) {
        const char* value = std::getenv(variable);
        saved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
    for (const Case& c : cases) {
        std::string trace;
        for (size_t i = 0; i < 4; ++i) {
            if (c.values[i]) {
                setenv(variables[i], c.values[i], 1);
                trace += std::string(variables[i]) + "=" + c.values[i] + " ";
            } else {
                unsetenv(variables[i]);
            }
        }
        // The trace lists only the variables that are set, so an all-unset case shows an empty
        // trace.
        SCOPED_TRACE(trace);
        const LocaleNames names = UserLocaleNames();
        EXPECT_EQ(names.languageName, c.language);
        EXPECT_EQ(names.localeName, c.locale);
    }
    // Restores each variable to its saved value, or unsets it if it was unset before.
    for (size_t i = 0; i < 4; ++i) {
        if (saved[i])
            setenv(variables[i], saved[i]->c_str(), 1);
        else
            unsetenv(variables[i]);
    }
}

TEST(Locale, UserNumbersUseTheGivenSeparatorAndReadStrictly)
{
    // The second argument is the count of decimals, rounded: 3.14159 with 2 gives 3,14, and 7 with
    // 0 gives no separator at all.
    EXPECT_EQ(FormatUserNumber(3.14159, 2, ","), "3,14");
    EXPECT_EQ(FormatUserNumber(-2, 1, ","), "-2,0");
    EXPECT_EQ(FormatUserNumber(7, 0, ","), "7");
    EXPECT_EQ(FormatUserNumber(1.5, 1, "\xD9\xAB"),
        "1\xD9\xAB"
        "5"); // Arabic decimal separator

    // Parsing accepts surrounding spaces and only the given separator. A point where a comma is
    // expected, a second separator, inf, nan, empty text and trailing characters each give
    // nullopt.
    struct Case {
        const char* text;
        const char* separator;
        std::optional<double> value;
    } cases[] = {
        { "1,5", ",", 1.5 },
        { " -0,25 ", ",", -0.25 },
        { "12", ",", 12.0 },
        { "1.5", ",", std::nullopt }, // a point where a comma is expected: a thousands separator?
        { "1.000,5", ",", std::nullopt },
        { "1,2,3", ",", std::nullopt },
        { "1,5", ".", std::nullopt },
        { "1.5", ".", 1.5 },
        { "1\xD9\xAB"
          "5",
            "\xD9\xAB", 1.5 },
        { "inf", ",", std::nullopt },
        { "nan", ".", std::nullopt },
        { "", ",", std::nullopt },
        { "2,5x", ",", std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseUserNumber(c.text, c.separator), c.value);
    }
}

TEST(Locale, SeparatorOfAMissingLocaleIsThePoint)
{
    EXPECT_EQ(DecimalSeparatorOf("C"), ".");
    // A locale the system does not have falls back to the point, just as C does.
    EXPECT_EQ(DecimalSeparatorOf("xx_NO_SUCH_LOCALE.UTF-8"), ".");
    EXPECT_FALSE(UserDecimalSeparator().empty());
}

TEST(Locale, AnInjectedUserSeparatorWinsUntilCleared)
{
    // Captured before the override, so clearing it can be checked against the separator the
    // environment gives.
    const std::string environment = UserDecimalSeparator();
    SetUserDecimalSeparator(",");
    EXPECT_EQ(UserDecimalSeparator(), ",");
    // An empty separator clears the override rather than setting an empty one.
    SetUserDecimalSeparator("");
    EXPECT_EQ(UserDecimalSeparator(), environment);
}

TEST(Locale, ComparisonIgnoresCaseBeyondAscii)
{
    // Case is ignored for accented Latin and Cyrillic as well as ASCII, while order is kept across
    // case: apple sorts before Banana.
    EXPECT_EQ(CompareTextLocale(u"Apple", u"APPLE"), 0);
    EXPECT_EQ(CompareTextLocale(u"\u00E9t\u00E9", u"\u00C9T\u00C9"), 0); // été / ÉTÉ
    EXPECT_EQ(
        CompareTextLocale(u"\u043F\u0440\u0438\u0432\u0435\u0442", u"\u041F\u0420\u0418\u0412\u0415\u0422"),
        0);
    EXPECT_LT(CompareTextLocale(u"apple", u"Banana"), 0);
    EXPECT_GT(CompareTextLocale(u"banana", u"Apple"), 0);
    EXPECT_LT(CompareTextLocale(u"", u"a"), 0);

    // Sorting by key agrees with the comparison.
    std::vector<std::u16string> words = { u"delta", u"Alpha", u"charlie", u"BRAVO", u"echo", u"alpha2" };
    std::vector<std::u16string> byCompare = words;
    std::sort(byCompare.begin(), byCompare.end(),
        [](const auto& a, const auto& b) { return CompareTextLocale(a, b) < 0; });
    std::vector<std::u16string> byKey = words;
    // Comparing CollationKey values must order the words as CompareTextLocale does.
    std::sort(byKey.begin(), byKey.end(),
        [](const auto& a, const auto& b) { return CollationKey(a) < CollationKey(b); });
    EXPECT_EQ(byKey, byCompare);
}

TEST(Locale, CaseMappingKeepsTheTextLength)
{
    struct Case {
        std::u16string text;
        std::u16string upper;
        std::u16string lower;
    } cases[] = {
        { u"Stra\u00DFe", u"STRA\u00DFE", u"stra\u00DFe" }, // ß has no single-letter capital
        { u"\u0131i", u"II", u"\u0131i" }, // dotless i
        { u"\u0130", u"\u0130", u"i" }, // capital I with dot
        { u"\u043F\u0440\u0438", u"\u041F\u0420\u0418", u"\u043F\u0440\u0438" },
        { u"\xD801\xDC28", u"\xD801\xDC00", u"\xD801\xDC28" }, // Deseret, outside the BMP
        { std::u16string(u"a") + char16_t(0xD800) + u"b", std::u16string(u"A") + char16_t(0xD800) + u"B",
            std::u16string(u"a") + char16_t(0xD800) + u"b" }, // a lone surrogate stays
        { u"123 ?!", u"123 ?!", u"123 ?!" },
    };
    for (const Case& c : cases) {
        // The text is traced as a list of code units, so surrogates and non-ASCII units print
        // readably.
        SCOPED_TRACE(testing::PrintToString(std::vector<int>(c.text.begin(), c.text.end())));
        EXPECT_EQ(UpperCase(c.text), c.upper);
        EXPECT_EQ(LowerCase(c.text), c.lower);
        // Each mapping keeps one code unit per code unit: ß stays ß in upper case, İ lowers to a
        // plain i, a surrogate pair maps as one character and a lone surrogate is left as it is.
        EXPECT_EQ(UpperCase(c.text).size(), c.text.size());
    }
    // UpperChar and LowerChar map one code point at a time.
    EXPECT_EQ(UpperChar(U'\u00E4'), U'\u00C4');
    EXPECT_EQ(LowerChar(U'\u00C4'), U'\u00E4');
}
