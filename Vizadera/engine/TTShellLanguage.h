#pragma once
// LANG for a session's child: the user's locale with the codeset of the profile's character
// encoding, in the first form the system accepts; else LC_CTYPE=C.UTF-8.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace TTShellLanguage {

// A user locale split the way the candidates need it ("de_DE.UTF-8@euro": "de_DE", "de", "DE").
struct TTUserLocale {
    std::string identifier;
    std::string language;
    std::string country;  // may be empty
};

// The parts of a POSIX locale name; none for "C", "POSIX" and empty names, which name no
// language.
std::optional<TTUserLocale> parseLocaleName(std::string_view name);

// The user's locale: the first set of LC_ALL, LC_CTYPE and LANG in the given environment
// lookup, else LANG of the system default (localeFiles, in order).
std::optional<TTUserLocale> userLocale(const std::function<std::optional<std::string>(const std::string&)>& getVariable,
                                       const std::vector<std::string>& localeFiles = {"/etc/locale.conf",
                                                                                      "/etc/default/locale"});

// The locale names to try for a codeset, in order: "id.codeset", "lang_COUNTRY.codeset", "id",
// "lang_COUNTRY", "lang", ending at the first that cannot be formed.
std::vector<std::string> candidateLocaleNames(const TTUserLocale& locale, const std::string& codeset);

// Whether the C library has the locale for all categories, or for the character type. Tested
// with newlocale, so the process's own locale never changes.
bool localeIsAccepted(const std::string& name);
bool characterTypeIsAccepted(const std::string& name);

inline constexpr const char* kFallbackCharacterType = "C.UTF-8";

struct TTLanguageLookups {
    std::function<bool(const std::string&)> localeIsAccepted = TTShellLanguage::localeIsAccepted;
    std::function<bool(const std::string&)> characterTypeIsAccepted = TTShellLanguage::characterTypeIsAccepted;
};

// {"LANG", name} for the first accepted candidate, with the codeset of the string encoding
// (TTEncodingConverter::localeCompliantStringFromEncoding), else {"LC_CTYPE", "C.UTF-8"} when the
// character type accepts it, else none.
std::optional<std::pair<std::string, std::string>> languageVariable(uint32_t stringEncoding,
                                                                    const std::optional<TTUserLocale>& locale,
                                                                    const TTLanguageLookups& lookups = {});

}  // namespace TTShellLanguage
