/*
 * Tests the conversion of .term property lists into profiles. Values in those files are loosely
 * typed, with numbers and booleans often given as strings, so the first test fixes how each kind
 * of value is read. The next ones convert single dictionaries, covering keys that map one to one
 * and keys that combine or depend on each other. The last writes whole files and needs a loaded
 * profile manager, because a file with several windows becomes a window group whose settings are
 * added to the manager's store.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "Vizadera/profiles/TTTermFileConverter.h"
#include "host/foundation/TTFileBookmark.h"
#include "tests/Vizadera/profiles/ManagerTestSupport.h"

namespace {

using Dict = TTValue::Dictionary;

// origin and upperLeft are outputs that most tests leave null. The name is fixed, so tests that
// care about names convert files instead.
std::shared_ptr<TTProfile> convert(Dict defaults, TTWindowOrigin* origin = nullptr, bool* upperLeft = nullptr) {
    return TTTermFileConverter::profileWithDefaults(TTValue(std::move(defaults)), "Old", origin, upperLeft);
}

// Number i is i/32, so a wrong component shows which position it was taken from. Multiples of 1/32
// need at most five decimals and to_string prints six, so the text is exact.
std::string textColors(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += (i > 1 ? "  " : "") + std::to_string(i / 32.0);
    return text;
}

}  // namespace

TEST(TTTermFileConverterValues, Conversions) {
    struct Case {
        TTValue in;
        bool boolean;
        int64_t integer;
        float real;
    };
    // Strings are read from the front and whatever follows the number is ignored, so "-3.5x" gives
    // -3 and -3.5. The integer stops at the first character that is not a digit: "  12e1" is 12 as
    // an integer but 120 as a float. Too many digits stop at INT64_MAX, while 1e999, which no
    // float can hold, gives 0. Data is neither text nor number and gives false and zeros.
    const Case cases[] = {
        {TTValue(), false, 0, 0},
        {"yes", true, 0, 0},
        {"YES", true, 0, 0},
        {"  +0007", true, 7, 7},
        {"true", true, 0, 0},
        {"No", false, 0, 0},
        {"0", false, 0, 0},
        {"-3.5x", true, -3, -3.5f},
        {"30abc", true, 30, 30},
        {"  12e1", true, 12, 120},
        {"abc", false, 0, 0},
        {"99999999999999999999", true, INT64_MAX, 1e20f},
        {"nan", false, 0, 0},
        {"1e999", true, 1, 0},
        {TTValue(1), true, 1, 1},
        {TTValue(2.75), true, 2, 2.75f},
        {TTValue(true), true, 1, 1},
        {TTValue(TTValue::Data{1}), false, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TTTermFileConverter::convertBooleanValue(c.in), c.boolean) << c.in.description();
        EXPECT_EQ(TTTermFileConverter::convertIntegerValue(c.in), c.integer) << c.in.description();
        EXPECT_EQ(TTTermFileConverter::convertFloatValue(c.in), c.real) << c.in.description();
    }
}

TEST(TTTermFileConverter, TableKeysConvertWithTheirTypes) {
    // Strings and numbers are mixed on purpose: the type of the stored value follows the target
    // key, not the form of the input.
    auto profile = convert({{"Autowrap", "yes"},
                            {"Backwrap", "NO"},
                            {"StringEncoding", "30"},
                            {"FontWidthSpacing", "1.25"},
                            {"Rows", "30 rows"},
                            {"Columns", 5},
                            {"TermCapString", "vt100"},
                            {"WindowCloseAction", 2},
                            {"Unknown", "ignored"},
                            {"WinLocX", "10"},
                            {"WinLocY", 20}});
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->name(), "Old");
    EXPECT_EQ(profile->scopeValueForKey("Linewrap"), TTValue(true));
    EXPECT_EQ(profile->scopeValueForKey("ReverseLinewrap"), TTValue(false));
    EXPECT_EQ(profile->scopeValueForKey("CharacterEncoding"), TTValue(30));
    EXPECT_EQ(profile->scopeValueForKey("FontWidthSpacing"), TTValue(1.25f));
    // "30 rows" is stored as the number 30, by the leading-number rule tested above.
    EXPECT_EQ(profile->scopeValueForKey("rowCount"), TTValue(30));
    // Counts are validated as the preferences validate them.
    EXPECT_EQ(profile->scopeValueForKey("columnCount"), TTValue(20));
    EXPECT_EQ(profile->scopeValueForKey("TerminalType"), TTValue("vt100"));
    EXPECT_EQ(profile->scopeValueForKey("warnOnShellCloseAction"), TTValue(2));
    EXPECT_TRUE(profile->scopeValueForKey("Unknown").isNull());

    TTWindowOrigin origin;
    // Starts as true so that the false below must have been written by the converter.
    bool upperLeft = true;
    convert({{"WinLocX", "10"}, {"WinLocY", 20}}, &origin, &upperLeft);
    EXPECT_EQ(origin.x, 10);
    EXPECT_EQ(origin.y, 20);
    EXPECT_FALSE(upperLeft);
    convert({{"WinLocULY", "300"}, {"WinLocY", 20}}, &origin, &upperLeft);
    // The call before left 10 here. Without WinLocX the converter writes 0, so nothing carries
    // over from an earlier file.
    EXPECT_EQ(origin.x, 0);
    // WinLocULY wins over WinLocY when both are present, and upperLeft tells the caller which
    // corner the position refers to.
    EXPECT_EQ(origin.y, 300);
    EXPECT_TRUE(upperLeft);
    EXPECT_EQ(TTTermFileConverter::profileWithDefaults(TTValue("not a dictionary"), "x"), nullptr);
    EXPECT_EQ(convert({{"Rows", "9999999"}})->rowCount(), 2048);
}

TEST(TTTermFileConverter, TextColors) {
    // Eight colours of three components make 24 numbers. With one component too few or one colour
    // component too many the whole entry is ignored, and no colour is taken from the part that
    // could be read.
    for (int count : {23, 25}) {
        EXPECT_TRUE(convert({{"TextColors", textColors(count)}})->scopeValues().empty()) << count;
    }
    auto profile = convert({{"TextColors", textColors(24)}, {"TerminalOpaqueness", "1.5"}});
    // The converter reads components as floats, so the expected number takes the same route before
    // it is widened to double.
    auto v = [](int n) { return static_cast<double>(static_cast<float>(n / 32.0)); };
    EXPECT_EQ(profile->scopeValueForKey("TextColor"), TTColor::calibratedRGB(v(1), v(2), v(3)).value());
    EXPECT_EQ(profile->scopeValueForKey("TextBoldColor"), TTColor::calibratedRGB(v(7), v(8), v(9)).value());
    // The colours are consecutive groups of three: text is numbers 1 to 3, bold 7 to 9, background
    // 13 to 15, selection 19 to 21 and cursor 22 to 24.
    EXPECT_EQ(profile->scopeValueForKey("SelectionColor"), TTColor::calibratedRGB(v(19), v(20), v(21)).value());
    EXPECT_EQ(profile->scopeValueForKey("CursorColor"), TTColor::calibratedRGB(v(22), v(23), v(24)).value());
    // TerminalOpaqueness becomes the alpha of the background and is held between 0 and 1: 1.5
    // gives 1, -1 gives 0, and 0.25 stays.
    EXPECT_EQ(profile->scopeValueForKey("BackgroundColor"), TTColor::calibratedRGB(v(13), v(14), v(15), 1).value());
    EXPECT_EQ(profile->colorForKey("BackgroundColor").alphaComponent(), 1.0);
    EXPECT_EQ(convert({{"TextColors", textColors(24)}, {"TerminalOpaqueness", -1}})
                  ->colorForKey("BackgroundColor")
                  .alphaComponent(),
              0.0);
    EXPECT_EQ(convert({{"TextColors", textColors(24)}, {"TerminalOpaqueness", "0.25"}})
                  ->colorForKey("BackgroundColor")
                  .alphaComponent(),
              0.25);
}

TEST(TTTermFileConverter, SpecialKeys) {
    // Command and shell, whatever the order.
    auto shell = convert({{"Shell", "/bin/zsh"}, {"ExecutionString", ""}});
    EXPECT_EQ(shell->scopeValueForKey("CommandString"), TTValue("/bin/zsh"));
    EXPECT_EQ(shell->scopeValueForKey("RunCommandAsShell"), TTValue(true));
    auto command = convert({{"ExecutionString", "top"}, {"Shell", "/bin/zsh"}});
    // With both present the command wins over the shell, and RunCommandAsShell turns false to
    // match.
    EXPECT_EQ(command->scopeValueForKey("CommandString"), TTValue("top"));
    EXPECT_EQ(command->scopeValueForKey("RunCommandAsShell"), TTValue(false));

    // Scrollback.
    auto unlimited = convert({{"SaveLines", -1}, {"Scrollback", "YES"}});
    // -1 lines means no limit. Comparing all own values also proves that no ScrollbackLines of -1
    // is stored.
    EXPECT_EQ(unlimited->scopeValues(), (Dict{{"ShouldLimitScrollback", false}}));
    auto none = convert({{"SaveLines", 500}, {"Scrollback", "NO"}});
    // Scrollback switched off overrides SaveLines: the 500 is dropped and the limit is 0 lines.
    EXPECT_EQ(none->scopeValues(), (Dict{{"ShouldLimitScrollback", true}, {"ScrollbackLines", 0}}));
    auto limited = convert({{"SaveLines", "500"}, {"Scrollback", 1}});
    EXPECT_EQ(limited->scopeValues(), (Dict{{"ShouldLimitScrollback", true}, {"ScrollbackLines", 500}}));

    // Font, cursor, title bits, meta.
    auto font = convert({{"HXFixedPitchFont", "Quorrin-Regular"}, {"HXFixedPitchFontSize", "13"}});
    EXPECT_EQ(font->fontForKey("Font").pointSize(), 13.0);
    // A font without a size gets 10 points.
    EXPECT_EQ(convert({{"HXFixedPitchFont", "Quorrin-Regular"}})->fontForKey("Font").pointSize(), 10.0);
    // An absurd size is cut to 4096 before the font is made.
    EXPECT_EQ(convert({{"HXFixedPitchFont", "Quorrin-Regular"}, {"HXFixedPitchFontSize", "1e30"}})
                  ->fontForKey("Font")
                  .pointSize(),
              4096.0);
    // An unknown font stores nothing, so the built-in font stays in effect.
    EXPECT_TRUE(convert({{"HXFixedPitchFont", "NoSuchFont"}})->scopeValueForKey("Font").isNull());
    // Shapes 1 and 2 keep their numbers, while 3 and 0 both become type 0. The first element
    // spells out std::pair so that the type of the list can be deduced.
    for (auto [shape, type] : {std::pair{1, 1}, {2, 2}, {3, 0}, {0, 0}}) {
        EXPECT_EQ(convert({{"CursorShape", shape}})->scopeValueForKey("CursorType"), TTValue(type));
    }
    auto title = convert({{"TitleBits", 1 + 4 + 8 + 64}, {"CustomTitle", "Build"}});
    // All six flags are stored, the false ones too; otherwise a cleared bit would let the
    // inherited default show through.
    EXPECT_EQ(title->scopeValues(), (Dict{{"ShowShellCommandInTitle", true},
                                          {"ShowTTYNameInTitle", false},
                                          {"ShowDimensionsInTitle", true},
                                          {"ShowWindowSettingsNameInTitle", false},
                                          {"ShowCommandKeyInTitle", false},
                                          {"ShowActiveProcessInTitle", true},
                                          {"WindowTitle", "Build"}}));
    EXPECT_EQ(convert({{"Meta", 27}})->scopeValueForKey("useOptionAsMetaKey"), TTValue(true));
    EXPECT_EQ(convert({{"Meta", -1}})->scopeValueForKey("useOptionAsMetaKey"), TTValue(false));

    // A background image that exists becomes a bookmark; a missing one is dropped.
    halvex::test::TemporaryDirectory directory;
    auto image = directory.path() / "sky.png";
    // The stream is a temporary, so the file is written and closed at the end of this statement,
    // before the converter looks for it.
    std::ofstream(image) << "png";
    auto background = convert({{"BackgroundImagePath", image.string()}});
    // The bookmark is opaque data, so it is checked by resolving it back to the path.
    EXPECT_EQ(TTFileBookmark::resolve(background->dataForKey("BackgroundImageBookmark")), image);
    EXPECT_TRUE(convert({{"BackgroundImagePath", "/no/such.png"}})->scopeValues().empty());
}

// Adds .term files to the manager fixture, since converting several windows needs a store to put
// the new profiles in.
class TermFileTest : public ManagerTest {
protected:
    // Writes contents as an XML property list under home_. The part of name before the extension
    // matters, because converted profiles and groups are named after it.
    std::filesystem::path termFile(const std::string& name, const TTValue& contents) {
        auto file = home_.path() / name;
        auto bytes = TTPropertyList::write(contents, TTPropertyListFormat::XML);
        // The temporary stream closes at the end of the statement, so the file is complete when
        // its path is returned.
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
        return file;
    }
    static TTValue windows(TTValue::Array list) { return TTValue(Dict{{"WindowSettings", TTValue(std::move(list))}}); }
};

TEST_F(TermFileTest, FilesBecomeProfilesOrWindowGroups) {
    TTProfileManager& manager = load();
    Dict first = {{"Rows", "30"}, {"WinLocX", 5}, {"WinLocULY", 600}};
    Dict second = {{"Rows", "40"}};

    TTValue one = TTTermFileConverter::convertTermFile(termFile("Single.term", windows({TTValue(first)})));
    // The pointer is borrowed from one, which must outlive it.
    auto* profile = one.objectValueAs<TTProfile>();
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->name(), "Single");
    // A single window is only returned to the caller; it does not join the store as the windows of
    // a group do.
    EXPECT_EQ(manager.countOfProfiles(), 0u);

    auto pair = termFile("Pair.term", windows({TTValue(first), TTValue(second)}));
    TTValue group = TTTermFileConverter::convertTermFile(pair);
    ASSERT_TRUE(group.isDictionary());
    EXPECT_EQ(group.at("type"), TTValue("Window Group"));
    EXPECT_EQ(group.at("name"), TTValue("Pair"));
    ASSERT_EQ(group.at("WindowList").count(), 2u);
    // window and tab refer into group, so group has to stay alive and unchanged while they are
    // used.
    const TTValue& window = group.at("WindowList").at(size_t(0));
    // The origin is text, made from WinLocX 5 and the upper-left WinLocULY 600.
    EXPECT_EQ(window.at("Origin"), TTValue("{5, 600}"));
    EXPECT_EQ(window.at("WindowNumber"), TTValue(int64_t(9223372036854775807)));
    EXPECT_EQ(window.at("ShowsTabBar"), TTValue(false));
    const TTValue& tab = window.at("Window Settings").at(size_t(0));
    EXPECT_EQ(tab.at("TabSelected"), TTValue(true));
    EXPECT_EQ(tab.at("Tab Settings Name"), TTValue("Pair"));
    // The tab carries the settings themselves as well as their name, here the "30" of the first
    // window as a number.
    EXPECT_EQ(tab.at("Tab Settings").at("rowCount"), TTValue(30));
    // Each new window setting joined the store under a unique name.
    EXPECT_EQ(namesOf(manager), (std::vector<std::string>{"Pair", "Pair 1"}));
    EXPECT_EQ(group.at("WindowList").at(size_t(1)).at("Window Settings").at(size_t(0)).at("Tab Settings Name"),
              TTValue("Pair 1"));

    // Converting again finds equal settings in the store and adds nothing.
    TTValue again = TTTermFileConverter::convertTermFile(pair);
    EXPECT_EQ(manager.countOfProfiles(), 2u);
    // The second window has 40 rows, so it must match "Pair 1" and not "Pair", which has 30.
    // Matching by file name alone would pick the wrong one.
    EXPECT_EQ(again.at("WindowList").at(size_t(1)).at("Window Settings").at(size_t(0)).at("Tab Settings Name"),
              TTValue("Pair 1"));

    // One window forced into a group; none is none, and logged.
    EXPECT_TRUE(TTTermFileConverter::convertTermFile(termFile("Forced.term", windows({TTValue(second)})), true)
                    .isDictionary());
    // Capture starts before the conversion whose message it has to catch.
    CapturedLog log;
    EXPECT_TRUE(TTTermFileConverter::convertTermFile(termFile("Empty.term", windows({}))).isNull());
    EXPECT_TRUE(log.contains("Importing .term with no windows or multiple windows"));
    // A WindowSettings entry that is not a list gives null, as an empty list does.
    EXPECT_TRUE(TTTermFileConverter::convertTermFile(termFile("Wrong.term", TTValue(Dict{{"WindowSettings", 3}})))
                    .isNull());
    // A file that cannot be read gives null too, so callers have one result to check for each kind
    // of failure here.
    EXPECT_TRUE(TTTermFileConverter::convertTermFile(home_.path() / "missing.term").isNull());
}
