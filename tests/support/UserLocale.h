#pragma once

// The user's locale for one test, set where the program reads it: the environment. The locale
// need not be installed; only its name matters to the language choice.

#include <cstdlib>
#include <optional>
#include <string>

namespace testsupport {

/// While it lives, LC_ALL names `locale` ("ru_RU.UTF-8") and LANGUAGE is unset, so the
/// user's language is the locale's whatever the test runner's environment says; the two
/// variables get their earlier values back when it goes.
class ScopedUserLocale {
public:
    explicit ScopedUserLocale(const char* locale)
        : m_lcAll(Get("LC_ALL"))
        , m_language(Get("LANGUAGE"))
    {
        Set(locale);
    }
    ~ScopedUserLocale()
    {
        Restore("LC_ALL", m_lcAll);
        Restore("LANGUAGE", m_language);
    }
    ScopedUserLocale(const ScopedUserLocale&) = delete;
    ScopedUserLocale& operator=(const ScopedUserLocale&) = delete;

    /// Another locale for the rest of the test.
    static void Set(const char* locale)
    {
        setenv("LC_ALL", locale, 1);
        unsetenv("LANGUAGE");
    }

private:
    static std::optional<std::string> Get(const char* name)
    {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    }
    static void Restore(const char* name, const std::optional<std::string>& value)
    {
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }

    std::optional<std::string> m_lcAll;
    std::optional<std::string> m_language;
};

} // namespace testsupport
