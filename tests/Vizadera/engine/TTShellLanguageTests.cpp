/*
 * Checks how a session's language variable is worked out. A locale name is split into its parts,
 * candidate names are formed from those parts and a codeset, and a candidate that the lookups
 * accept becomes LANG, with LC_CTYPE=C.UTF-8 to fall back on. Most of the tests pass in fake
 * lookups, environments and files, so their results do not depend on the locales installed; the
 * last one asks the real system.
 */
#include "Vizadera/engine/TTShellLanguage.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace TTShellLanguage;

namespace {
using Strings = std::vector<std::string>;
using Variable = std::optional<std::pair<std::string, std::string>>;

// The lambdas capture by value, so the lookups stay usable after this function returns and can be
// stored in a table of cases.
TTLanguageLookups accepting(std::set<std::string> locales, bool characterType = true) {
    TTLanguageLookups lookups;
    lookups.localeIsAccepted = [locales](const std::string& name) { return locales.count(name) > 0; };
    lookups.characterTypeIsAccepted = [characterType](const std::string& name) {
        return characterType && name == "C.UTF-8";
    };
    return lookups;
}
}  // namespace

TEST(TTShellLanguage, ParsesLocaleNames) {
    const auto de = parseLocaleName("de_DE.ISO-8859-15@euro");
    ASSERT_TRUE(de);
    EXPECT_EQ(de->identifier, "de_DE");
    EXPECT_EQ(de->language, "de");
    EXPECT_EQ(de->country, "DE");
    const auto eo = parseLocaleName("eo");
    ASSERT_TRUE(eo);
    EXPECT_EQ(eo->country, "");
    // "_DE" has a country but no language, so it counts as no locale, just like the C and POSIX
    // names.
    for (const char* none : {"C", "POSIX", "C.UTF-8", "", "_DE"}) EXPECT_FALSE(parseLocaleName(none)) << none;
}

TEST(TTShellLanguage, CandidatesEndAtTheFirstThatCannotBeFormed) {
    // Repeated names are expected: the list is not stripped of duplicates.
    EXPECT_EQ(candidateLocaleNames(*parseLocaleName("fr_CA.UTF-8"), "UTF-8"),
              (Strings{"fr_CA.UTF-8", "fr_CA.UTF-8", "fr_CA", "fr_CA", "fr"}));
    // Without a country the list stops after the first name, so even the bare "eo" is not offered.
    EXPECT_EQ(candidateLocaleNames(*parseLocaleName("eo"), "SJIS"), (Strings{"eo.SJIS"}));
}

TEST(TTShellLanguage, ChoosesLangOrCharacterType) {
    const auto fr = parseLocaleName("fr_CA");
    const auto ja = parseLocaleName("ja_JP");
    struct Case {
        const char* what;
        uint32_t encoding;
        std::optional<TTUserLocale> locale;
        TTLanguageLookups lookups;
        Variable expected;
    };
    // Each row accepts at most one locale name, so the expected value shows that exactly this
    // candidate was formed for the encoding. Encoding 30 has no codeset, yet the plain locale name
    // is still tried.
    const std::vector<Case> cases = {
        {"UTF-8 locale", 4, fr, accepting({"fr_CA.UTF-8"}), Variable{{"LANG", "fr_CA.UTF-8"}}},
        {"locale without codeset", 4, fr, accepting({"fr_CA"}), Variable{{"LANG", "fr_CA"}}},
        {"language alone", 4, fr, accepting({"fr"}), Variable{{"LANG", "fr"}}},
        {"Shift JIS", 8, ja, accepting({"ja_JP.SJIS"}), Variable{{"LANG", "ja_JP.SJIS"}}},
        {"Torvane Japanese", 0x80000001u, ja, accepting({"ja_JP.SJIS"}), Variable{{"LANG", "ja_JP.SJIS"}}},
        {"EUC-JP", 3, ja, accepting({"ja_JP.eucJP"}), Variable{{"LANG", "ja_JP.eucJP"}}},
        {"no codeset: the locale alone", 30, fr, accepting({"fr_CA"}), Variable{{"LANG", "fr_CA"}}},
        {"nothing accepted", 4, fr, accepting({}), Variable{{"LC_CTYPE", "C.UTF-8"}}},
        {"no user locale", 4, std::nullopt, accepting({"C.UTF-8"}), Variable{{"LC_CTYPE", "C.UTF-8"}}},
        {"not even C.UTF-8", 4, fr, accepting({}, false), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(languageVariable(c.encoding, c.locale, c.lookups), c.expected) << c.what;
}

TEST(TTShellLanguage, UserLocaleFromTheEnvironmentThenTheSystemDefault) {
    halvex::test::TemporaryDirectory temporary;
    const std::string defaults = (temporary.path() / "locale").string();
    // The comment line and the quotes are there to be skipped and stripped: the identifier must
    // come out as pt_BR.
    std::ofstream(defaults) << "# system default\nLANG=\"pt_BR.UTF-8\"\n";
    // Runs userLocale on a map instead of the real environment. The first defaults path does not
    // exist, so the search has to move on to the second.
    const auto from = [&](std::map<std::string, std::string> environment) {
        const auto locale = userLocale(
            [environment](const std::string& key) -> std::optional<std::string> {
                const auto found = environment.find(key);
                return found == environment.end() ? std::nullopt : std::optional<std::string>(found->second);
            },
            {defaults + ".missing", defaults});
        return locale ? locale->identifier : std::string("none");
    };
    EXPECT_EQ(from({{"LANG", "en_GB.UTF-8"}, {"LC_CTYPE", "de_AT.UTF-8"}, {"LC_ALL", "nl_NL"}}), "nl_NL");
    // An empty LC_ALL counts as unset, so LC_CTYPE decides.
    EXPECT_EQ(from({{"LANG", "en_GB.UTF-8"}, {"LC_CTYPE", "de_AT.UTF-8"}, {"LC_ALL", ""}}), "de_AT");
    EXPECT_EQ(from({{"LANG", "en_GB.UTF-8"}}), "en_GB");
    // A variable that is set ends the search even when it names no user locale; otherwise this
    // would give pt_BR from the defaults file.
    EXPECT_EQ(from({{"LANG", "C.UTF-8"}}), "none");
    EXPECT_EQ(from({}), "pt_BR");
}

TEST(TTShellLanguage, RealLocalesAreTestedWithoutSwitchingTheProcessLocale) {
    EXPECT_TRUE(localeIsAccepted("C.UTF-8"));
    EXPECT_TRUE(characterTypeIsAccepted("C.UTF-8"));
    EXPECT_FALSE(localeIsAccepted("xx_YY.NOSUCHCODESET"));
    // With no lookups passed, the real system is asked; it knows no xx_YY, which leaves the
    // character type.
    EXPECT_EQ(languageVariable(4, parseLocaleName("xx_YY")), Variable({"LC_CTYPE", "C.UTF-8"}));
}
