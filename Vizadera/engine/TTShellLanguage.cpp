#include "Vizadera/engine/TTShellLanguage.h"

#include <locale.h>

#include <fstream>

namespace TTShellLanguage {

std::optional<TTUserLocale> parseLocaleName(std::string_view name) {
    name = name.substr(0, name.find('@'));
    name = name.substr(0, name.find('.'));
    if (name.empty() || name == "C" || name == "POSIX") return std::nullopt;
    TTUserLocale locale;
    locale.identifier = std::string(name);
    const std::size_t underscore = name.find('_');
    locale.language = std::string(name.substr(0, underscore));
    if (underscore != std::string_view::npos) locale.country = std::string(name.substr(underscore + 1));
    if (locale.language.empty()) return std::nullopt;
    return locale;
}

std::optional<TTUserLocale> userLocale(const std::function<std::optional<std::string>(const std::string&)>& getVariable,
                                       const std::vector<std::string>& localeFiles) {
    for (const char* key : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        if (auto value = getVariable(key); value && !value->empty()) return parseLocaleName(*value);
    }
    for (const auto& file : localeFiles) {
        std::ifstream in(file);
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("LANG=", 0) != 0) continue;
            std::string value = line.substr(5);
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
                value = value.substr(1, value.size() - 2);
            if (!value.empty()) return parseLocaleName(value);
        }
    }
    return std::nullopt;
}

uint32_t coreEncodingForStringEncoding(uint32_t stringEncoding) {
    if (stringEncoding & 0x80000000u) return stringEncoding & 0x7FFFFFFFu;
    switch (stringEncoding) {
        case 1: return 0x0600;       // ASCII
        case 3: return 0x0920;       // EUC-JP
        case 4: return 0x08000100;   // UTF-8
        case 5: return 0x0201;       // ISO Latin 1
        case 8: return 0x0420;       // Shift JIS (DOS Japanese)
        case 9: return 0x0202;       // ISO Latin 2
        case 11: return 0x0502;      // Windows Cyrillic
        case 12: return 0x0500;      // Windows Latin 1
        default: return 0xFFFFFFFFu;  // not known here
    }
}

std::string localeCompliantStringFromEncoding(uint32_t coreEncoding) {
    switch (coreEncoding) {
        case 1: case 0x0420: case 0x0A01: return "SJIS";
        case 0x0201: case 0x0500: return "ISO8859-1";
        case 0x0202: return "ISO8859-2";
        case 0x0502: return "CP1251";
        case 0x0600: return "US-ASCII";
        case 0x0920: return "eucJP";
        case 0x08000100: return "UTF-8";
        default: return "";
    }
}

std::vector<std::string> candidateLocaleNames(const TTUserLocale& locale, const std::string& codeset) {
    std::vector<std::string> names;
    if (locale.identifier.empty()) return names;
    names.push_back(locale.identifier + "." + codeset);
    if (locale.language.empty() || locale.country.empty()) return names;
    names.push_back(locale.language + "_" + locale.country + "." + codeset);
    names.push_back(locale.identifier);
    names.push_back(locale.language + "_" + locale.country);
    names.push_back(locale.language);
    return names;
}

namespace {
bool accepts(int mask, const std::string& name) {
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
        const std::string codeset = localeCompliantStringFromEncoding(coreEncodingForStringEncoding(stringEncoding));
        for (const auto& name : candidateLocaleNames(*locale, codeset)) {
            if (lookups.localeIsAccepted(name)) return std::pair<std::string, std::string>{"LANG", name};
        }
    }
    if (lookups.characterTypeIsAccepted(kFallbackCharacterType))
        return std::pair<std::string, std::string>{"LC_CTYPE", kFallbackCharacterType};
    return std::nullopt;
}

}  // namespace TTShellLanguage
