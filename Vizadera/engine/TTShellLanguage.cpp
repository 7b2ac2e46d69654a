/*
 * Chooses the one locale variable a session's child gets. userLocale takes the first non-empty
 * setting from the environment or the system files, and parseLocaleName splits it into parts.
 * languageVariable combines those parts with a codeset through candidateLocaleNames and returns
 * the first name the lookups accept. Without a locale, or when no candidate is accepted, it tries
 * the fallback character type.
 */
#include "Vizadera/engine/TTShellLanguage.h"

#include "Vizadera/engine/TTEncodingConverter.h"
#include "Vizadera/engine/TTStringEncodings.h"

#include <locale.h>

#include <fstream>

namespace TTShellLanguage {

std::optional<TTUserLocale> parseLocaleName(std::string_view name) {
    // When the mark is absent, find returns npos and substr keeps the whole name: "sr_RS@latin"
    // becomes "sr_RS", and "eo" stays as it is.
    name = name.substr(0, name.find('@'));
    name = name.substr(0, name.find('.'));
    if (name.empty() || name == "C" || name == "POSIX") return std::nullopt;
    TTUserLocale locale;
    locale.identifier = std::string(name);
    const std::size_t underscore = name.find('_');
    locale.language = std::string(name.substr(0, underscore));
    if (underscore != std::string_view::npos) locale.country = std::string(name.substr(underscore + 1));
    // A name such as "_DE" has a country but no language, and counts as no locale.
    if (locale.language.empty()) return std::nullopt;
    return locale;
}

std::optional<TTUserLocale> userLocale(const std::function<std::optional<std::string>(const std::string&)>& getVariable,
                                       const std::vector<std::string>& localeFiles) {
    for (const char* key : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        // The first non-empty variable decides even when it names no language: LC_ALL=C gives
        // none, and neither LANG nor the files are asked.
        if (auto value = getVariable(key); value && !value->empty()) return parseLocaleName(*value);
    }
    for (const auto& file : localeFiles) {
        std::ifstream in(file);
        std::string line;
        // A file that cannot be opened yields no lines, so the search moves on to the next one.
        while (std::getline(in, line)) {
            if (line.rfind("LANG=", 0) != 0) continue;
            std::string value = line.substr(5);
            // Strips one pair of matching quotes; the size check keeps a lone quote character from
            // counting as both ends.
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
                value = value.substr(1, value.size() - 2);
            if (!value.empty()) return parseLocaleName(value);
        }
    }
    return std::nullopt;
}

std::vector<std::string> candidateLocaleNames(const TTUserLocale& locale, const std::string& codeset) {
    std::vector<std::string> names;
    if (locale.identifier.empty()) return names;
    names.push_back(locale.identifier + "." + codeset);
    // Without a country the list ends here: "eo" with UTF-8 gives just "eo.UTF-8". For "de_DE" the
    // list repeats names, which does no harm because the first accepted one is taken.
    if (locale.language.empty() || locale.country.empty()) return names;
    names.push_back(locale.language + "_" + locale.country + "." + codeset);
    names.push_back(locale.identifier);
    names.push_back(locale.language + "_" + locale.country);
    names.push_back(locale.language);
    return names;
}

namespace {
bool accepts(int mask, const std::string& name) {
    // A null base makes newlocale allocate a new object, which has to be freed once the test has
    // succeeded.
    locale_t locale = newlocale(mask, name.c_str(), static_cast<locale_t>(0));
    if (locale == static_cast<locale_t>(0)) return false;
    freelocale(locale);
    return true;
}
}  // namespace

bool localeIsAccepted(const std::string& name) { return accepts(LC_ALL_MASK, name); }
bool characterTypeIsAccepted(const std::string& name) { return accepts(LC_CTYPE_MASK, name); }

std::optional<std::pair<std::string, std::string>> languageVariable(uint32_t stringEncoding,
                                                                    const std::optional<TTUserLocale>& locale,
                                                                    const TTLanguageLookups& lookups) {
    if (locale) {
        const std::string codeset =
            TTEncodingConverter::localeCompliantStringFromEncoding(TTStringEncodingToCoreEncoding(stringEncoding));
        for (const auto& name : candidateLocaleNames(*locale, codeset)) {
            if (lookups.localeIsAccepted(name)) return std::pair<std::string, std::string>{"LANG", name};
        }
    }
    if (lookups.characterTypeIsAccepted(kFallbackCharacterType))
        return std::pair<std::string, std::string>{"LC_CTYPE", kFallbackCharacterType};
    return std::nullopt;
}

}  // namespace TTShellLanguage
