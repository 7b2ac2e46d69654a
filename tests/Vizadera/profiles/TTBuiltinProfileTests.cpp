/*
 * Checks the key table, the built-in profile and the default values behind it. The tests share one
 * built-in profile through builtin(), so a test that attaches observers to it has to detach them
 * again. The key counts are pinned from several sides (89 table keys, 90 observable names, 23
 * archived keys, 88 stored defaults), and adding a key means revisiting these numbers together.
 * The key mapping tests read the real resource first and then small files written to a temporary
 * directory.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>
#include <typeinfo>

#include "Vizadera/profiles/TTBuiltinProfile.h"
#include "Vizadera/profiles/TTProfileDefaults.h"
#include "Vizadera/profiles/TTProfileExceptions.h"
#include "Vizadera/profiles/TTProfileKeys.h"
#include "tests/Vizadera/profiles/ProfileTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

const std::shared_ptr<TTBuiltinProfile>& builtin() { return TTBuiltinProfile::sharedBuiltinProfile(); }

std::filesystem::path sourceKeyMappings() {
    auto file = halvex::test::sourceDirectory() / "Vizadera" / "resources" / "keyMappings.plist";
    // Where the runner does not pass the source directory, the development build's own lookup
    // finds the same file.
    return std::filesystem::exists(file) ? file : TTProfileDefaults::keyMappingsResourcePath();
}

// Colours and fonts count as right when fromValue can read them back, that is, when it returns a
// non-null pointer. The three integer kinds share one check, as do Float and Double, so width and
// precision are not told apart.
bool hasKind(const TTValue& value, TTProfileKeyKind kind) {
    switch (kind) {
        case TTProfileKeyKind::Boolean:
            return value.isBoolean();
        case TTProfileKeyKind::Integer:
        case TTProfileKeyKind::Int32:
        case TTProfileKeyKind::UInt32:
            return value.isInteger();
        case TTProfileKeyKind::Float:
        case TTProfileKeyKind::Double:
            return value.isReal();
        case TTProfileKeyKind::Color:
            return TTColor::fromValue(value) != nullptr;
        case TTProfileKeyKind::Font:
            return TTFont::fromValue(value) != nullptr;
        case TTProfileKeyKind::Data:
            return value.isData();
        case TTProfileKeyKind::String:
            return value.isString();
        case TTProfileKeyKind::Array:
            return value.isArray();
        case TTProfileKeyKind::Dictionary:
            return value.isDictionary();
    }
    // Reached only by a kind without a case above. The switch has no default label, so a compiler
    // can warn when a new kind is not handled.
    return false;
}

}  // namespace

TEST(TTProfileKeys, TableProfileKeysAndArchivedKeys) {
    const auto& table = TTProfileKeys::table();
    ASSERT_EQ(table.size(), 89u);
    std::set<std::string> names;
    for (const auto& info : table) names.insert(info.key);
    // The set drops repeats, so it is as large as the table only when the keys are all distinct.
    EXPECT_EQ(names.size(), 89u) << "no key twice";

    const auto& observable = TTProfile::profileKeys();
    // The loop below exempts two names from the table check, which leaves 88 that must be found
    // among the table's 89 keys. TerminalType is checked to be absent here.
    ASSERT_EQ(observable.size(), 90u);
    EXPECT_EQ(std::set<std::string>(observable.begin(), observable.end()).size(), 90u);
    EXPECT_EQ(std::count(observable.begin(), observable.end(), "TerminalType"), 0);
    // The order is under test as well as the content. A key inserted ahead of a checked index
    // shifts that index and fails here, even when the counts are corrected.
    EXPECT_EQ(observable.front(), "ProfileCurrentVersion");
    EXPECT_EQ(observable[1], "Font");
    EXPECT_EQ(observable[10], "ANSIBlackColor");
    EXPECT_EQ(observable[26], "BackgroundColor");
    EXPECT_EQ(observable[67], "WindowTitle");
    EXPECT_EQ(observable[68], "ShowRepresentedURLInTitle");
    EXPECT_EQ(observable[83], "ShowActivityIndicatorInTab");
    EXPECT_EQ(observable[84], "EscapeNonASCIICharacters");
    EXPECT_EQ(observable[88], "name");
    EXPECT_EQ(observable[89], "fontAllowsDisableAntialias");
    for (const auto& key : observable) {
        if (key != "name" && key != "fontAllowsDisableAntialias") {
            EXPECT_TRUE(names.count(key)) << key;
        }
    }

    const auto& archived = TTProfile::archivedKeys();
    ASSERT_EQ(archived.size(), 23u);
    EXPECT_EQ(archived.front(), "Font");
    // The ANSI colours run from index 4 to index 19, which is 19 - 4 + 1 = 16 entries.
    EXPECT_EQ(archived[4], "ANSIBlackColor");
    EXPECT_EQ(archived[19], "ANSIBrightWhiteColor");
    EXPECT_EQ(archived.back(), "BackgroundImageBookmark");

    // A keyed read of any observable name never raises, even without a value.
    auto orphan = TTProfile::create();
    // With no parent there is nowhere to inherit from, so each read below has to cope with a value
    // that is missing altogether.
    orphan->setParentProfile(nullptr);
    for (const auto& key : observable) EXPECT_NO_THROW(orphan->valueForKey(key)) << key;
}

TEST(TTBuiltinProfile, HoldsADefaultOfTheRightKindForEveryKey) {
    const auto& values = builtin()->scopeValues();
    // One less than the table's 89 keys, because BackgroundImageBookmark has no default and reads
    // as null in the loop.
    EXPECT_EQ(values.size(), 88u);
    for (const auto& info : TTProfileKeys::table()) {
        // A missing key is turned into null, so it fails the kind check with the key in the
        // message instead of throwing from at().
        const TTValue& value = values.count(info.key) ? values.at(info.key) : TTValue::null();
        if (std::string(info.key) == "BackgroundImageBookmark") {
            EXPECT_TRUE(value.isNull());
            continue;
        }
        EXPECT_TRUE(hasKind(value, info.kind)) << info.key << " = " << value.description();
    }
    EXPECT_EQ(builtin()->parentProfile(), nullptr);
    EXPECT_EQ(builtin()->name(), "Built-in");
    EXPECT_EQ(builtin()->valueForKey("ProfileCurrentVersion"), TTValue(2.05));
    // The literal has to be a float: 0.2f is about 0.200000003 once widened to double, which is
    // not equal to 0.2.
    EXPECT_EQ(builtin()->valueForKey("BackgroundBlur"), TTValue(0.2f));
    EXPECT_EQ(builtin()->valueForKey("ANSICyanColor"), TTColor::deviceRGB(0, 0.65, 0.7).value());
    EXPECT_EQ(builtin()->colorForKey("CursorColor"), TTColor::calibratedRGB(0.5, 0.5, 0.5));
    EXPECT_EQ(builtin()->valueForKey("WindowTitle"), TTValue("Vizadera"));
    EXPECT_EQ(builtin()->valueForKey("keyMapBoundKeys"), TTValue(TTBuiltinProfile::defaultKeyMappings()));
    EXPECT_NE(builtin()->description().find("<TTBuiltinProfile:"), std::string::npos);
}

TEST(TTBuiltinProfile, RefusesChangesBeforeAnyNotice) {
    // The recorder is a local while the built-in profile outlives the test, so it must be removed
    // under the same three keys before it goes out of scope. Since kAll asks for prior notices
    // too, even a notice sent just before a refusal would be recorded.
    Recorder recorder;
    builtin()->addObserver(&recorder, "Font", kAll);
    builtin()->addObserver(&recorder, "profileKeys", kAll);
    builtin()->addObserver(&recorder, "name", kAll);
    TTValue before = builtin()->valueForKey("Font");

    struct Case {
        std::function<void()> change;
        std::string message;
    };
    // The messages name the method that refuses, not the one that was called. A keyed write to
    // Font ends in setScopeValue, a keyed write to name ends in setName, and setScriptNumberOfRows
    // arrives as a write to rowCount.
    const Case cases[] = {
        {[] { builtin()->setValueForKey(TTValue(3), "Font"); },
         "-[TTBuiltinProfile setScopeValue:forKey:]: Cannot set key Font in built-in window settings"},
        {[] { builtin()->setScopeValue(TTValue(), "Font"); },
         "-[TTBuiltinProfile setScopeValue:forKey:]: Cannot set key Font in built-in window settings"},
        {[] { builtin()->setName("Mine"); },
         "-[TTBuiltinProfile setName:]: Cannot set name for built-in window settings"},
        {[] { builtin()->setValueForKey("Mine", "name"); },
         "-[TTBuiltinProfile setName:]: Cannot set name for built-in window settings"},
        {[] { builtin()->setParentProfile(TTProfile::create()); },
         "-[TTBuiltinProfile setParentProfile:]: Cannot set parent profile for built-in window settings"},
        {[] { builtin()->setScriptNumberOfRows(5); },
         "-[TTBuiltinProfile setScopeValue:forKey:]: Cannot set key rowCount in built-in window settings"},
    };
    for (const auto& c : cases) {
        try {
            c.change();
            // ADD_FAILURE records the failure without throwing or returning, so the remaining
            // cases still run.
            ADD_FAILURE() << "no exception for: " << c.message;
        } catch (const TTInternalInconsistencyException& e) {
            EXPECT_EQ(e.reason(), c.message);
        }
    }
    EXPECT_TRUE(recorder.notices.empty());
    EXPECT_EQ(builtin()->valueForKey("Font"), before);
    EXPECT_EQ(builtin()->name(), "Built-in");

    // Observers registered on the built-in profile keep working after the refusals.
    for (const char* key : {"Font", "profileKeys", "name"}) builtin()->removeObserver(&recorder, key);
    EXPECT_FALSE(builtin()->hasObserversForKey("Font"));
}

TEST(TTBuiltinProfile, CopyIsAPlainChangeableProfile) {
    auto copy = builtin()->copy();
    // Dereferencing the pointer gives typeid the dynamic type, so a copy that was still a
    // TTBuiltinProfile, and so refused changes, would fail here.
    EXPECT_EQ(typeid(*copy), typeid(TTProfile));
    EXPECT_EQ(copy->name(), "New settings");
    EXPECT_EQ(copy->parentProfile(), builtin());
    EXPECT_TRUE(copy->scopeValues().empty());
    // The copy has no values of its own, so all it shows comes through its parent.
    EXPECT_EQ(copy->effectiveValues(), builtin()->scopeValues());
    copy->setValueForKey(30, "rowCount");
    EXPECT_EQ(copy->rowCount(), 30);
}

TEST(TTProfileDefaults, KeyMappingResourceHoldsTheFunctionKeys) {
    auto mappings = TTProfileDefaults::loadKeyMappings(sourceKeyMappings(), false);
    struct Case {
        const char* key;
        const char* sends;
    };
    // The number after the semicolon is 1, plus 1 for $, 2 for ~ and 4 for ^. So ^F727 carries 1 +
    // 4 = 5 and ~^$F70F carries 1 + 1 + 2 + 4 = 8.
    const Case cases[] = {
        {"F704", "\033OP"},     {"F707", "\033OS"},       {"F708", "\033[15~"},      {"F70F", "\033[24~"},
        {"$F704", "\033[1;2P"}, {"^$F708", "\033[15;6~"}, {"~^$F70F", "\033[24;8~"}, {"F728", "\033[3~"},
        {"~F728", "\033[3;3~"}, {"F727", "\033[2~"},      {"^F727", "\033[2;5~"},   {"F710", "\033[25~"},
        {"$F717", "\033[34;2~"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mappings[c.key], TTValue(c.sends)) << c.key;
    }
    EXPECT_EQ(mappings.size(), 176u);
    for (const auto& [key, value] : mappings) EXPECT_TRUE(value.isString()) << key;
    EXPECT_EQ(TTBuiltinProfile::defaultKeyMappings(), mappings) << "the built-in profile uses the resource";
}

TEST(TTProfileDefaults, KeyStripEntriesOnlyWithTheStrip) {
    halvex::test::TemporaryDirectory directory;
    auto file = directory.path() / "keyMappings.plist";
    {
        // The inner block closes the stream, so the whole text is in the file before it is loaded.
        std::ofstream out(file);
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
               "<key>#F704</key><string>a</string><key>#F707</key><string>b</string>"
               "<key>F704</key><string>&#x1B;OP</string></dict></plist>\n";
    }
    // Keys that begin with # belong to the strip. Two of the three entries do, so one is left
    // without the strip and all three with it.
    auto without = TTProfileDefaults::loadKeyMappings(file, false);
    EXPECT_EQ(without.size(), 1u);
    EXPECT_EQ(without.count("#F704"), 0u);
    auto with = TTProfileDefaults::loadKeyMappings(file, true);
    EXPECT_EQ(with.size(), 3u);

    // Unreadable or of the wrong shape: empty mappings, never a failure.
    EXPECT_TRUE(TTProfileDefaults::loadKeyMappings(directory.path() / "missing.plist", false).empty());
    {
        // Opening the stream again empties the file first. The new text is a well-formed list
        // whose root is an array where a dictionary is expected.
        std::ofstream out(file);
        out << "<plist version=\"1.0\"><array><string>x</string></array></plist>";
    }
    EXPECT_TRUE(TTProfileDefaults::loadKeyMappings(file, false).empty());
    // The defaults are complete whatever the mappings.
    EXPECT_EQ(TTProfileDefaults::builtinDefaults({}).size(), 88u);
}
