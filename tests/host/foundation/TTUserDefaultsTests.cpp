/*
 * Checks the user defaults store from typed reads in memory to the property list on disk, and the
 * atomic file writer on its own. The store finds its file through HOME and XDG_CONFIG_HOME, so
 * each defaults test creates a TemporaryHome before it asks for a path or builds a store. Changes
 * reach the disk through synchronize() or a later turn of the event loop, and tests then read the
 * file back or open a second store. Where messages matter, a CapturedLog takes over the
 * process-wide log sink for the scope.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>

#include "host/foundation/TTAtomicFile.h"
#include "host/foundation/TTKeyValueObservation.h"
#include "host/foundation/TTLog.h"
#include "host/foundation/TTPropertyList.h"
#include "host/foundation/TTUserDefaults.h"
#include "tests/support/TestSupport.h"

namespace {

// A temporary HOME and XDG_CONFIG_HOME for one test, restored after it.
class TemporaryHome {
public:
    // Both old values are saved before either variable changes. The config directory is only named
    // here, not created, so the first save has to create it.
    TemporaryHome() {
        save("HOME");
        save("XDG_CONFIG_HOME");
        setenv("HOME", dir_.path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", config().c_str(), 1);
    }
    // This body runs before the members are destroyed, so the variables no longer name the
    // temporary directory when dir_ goes.
    ~TemporaryHome() {
        for (const auto& [name, value] : saved_) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
    }
    std::filesystem::path path() const { return dir_.path(); }
    std::filesystem::path config() const { return dir_.path() / "config"; }

private:
    void save(const char* name) {
        const char* value = std::getenv(name);
        // Stores a copy, since the environment's own text may change with the setenv calls that
        // follow. nullopt records that the variable was unset, so the destructor unsets it again.
        saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    halvex::test::TemporaryDirectory dir_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Collects log lines while it lives and gives the sink back at the end. The sink holds a pointer
// to this object, so the object must not be copied or moved. Declared before a store, it also
// hears what the store logs while loading.
struct CapturedLog {
    std::vector<std::string> lines;
    TTLogSink previous;
    CapturedLog() {
        previous = TTLogSetSink([this](TTLogLevel, const std::string& line) { lines.push_back(line); });
    }
    ~CapturedLog() { TTLogSetSink(previous); }
};

void writeFile(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// Returns bare file names, sorted because directory iteration has no defined order and callers
// compare whole lists. A missing directory throws.
std::vector<std::filesystem::path> filesIn(const std::filesystem::path& directory) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) files.push_back(entry.path().filename());
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

TEST(TTUserDefaults, StoredValuesOverRegisteredOnesAndTypedReads) {
    TemporaryHome home;
    TTUserDefaults defaults("vizadera");
    defaults.registerDefaults({{"AutoMarkPromptLines", true}, {"PasteSelectionMouseButton", 2}, {"Shell", "/bin/sh"}});
    EXPECT_TRUE(defaults.boolForKey("AutoMarkPromptLines"));
    defaults.setBool(false, "AutoMarkPromptLines");
    EXPECT_FALSE(defaults.boolForKey("AutoMarkPromptLines"));
    defaults.removeObject("AutoMarkPromptLines");
    EXPECT_TRUE(defaults.boolForKey("AutoMarkPromptLines"));  // the registered value shows again
    EXPECT_TRUE(defaults.objectForKey("Unset").isNull());

    struct Case {
        TTValue stored;
        bool asBool;
        int64_t asInteger;
        double asDouble;
        std::string asString;
    };
    // Shows how one stored value reads as each type. Reals are cut toward zero for integers (2.75
    // gives 2), and numbers do not turn into strings. Text counts as a number only as a whole:
    // "42" gives 42, but "12abc" gives 0. As a boolean, "YES" and "true" are true while "42" is
    // false, although the number 7 is true.
    const Case cases[] = {
        {TTValue(), false, 0, 0, ""},
        {true, true, 1, 1, ""},
        {7, true, 7, 7, ""},
        {2.75, true, 2, 2.75, ""},
        {0.0, false, 0, 0, ""},
        {"YES", true, 0, 0, "YES"},
        {"true", true, 0, 0, "true"},
        {"no", false, 0, 0, "no"},
        {"42", false, 42, 42, "42"},
        {"2.5", false, 2, 2.5, "2.5"},
        {"12abc", false, 0, 0, "12abc"},
        {TTValue::Array{1}, false, 0, 0, ""},
    };
    for (const Case& c : cases) {
        defaults.setObject(c.stored, "Value");
        // Each row reuses the same key, so the trace names the value that failed.
        SCOPED_TRACE(c.stored.description());
        EXPECT_EQ(defaults.boolForKey("Value"), c.asBool);
        EXPECT_EQ(defaults.integerForKey("Value"), c.asInteger);
        EXPECT_EQ(defaults.doubleForKey("Value"), c.asDouble);
        EXPECT_EQ(defaults.stringForKey("Value"), c.asString);
        EXPECT_TRUE(defaults.dictionaryForKey("Value").empty());
        EXPECT_TRUE(defaults.dataForKey("Value").empty());
        // Only the last row holds an array. The other types read as an empty one instead of
        // failing.
        EXPECT_EQ(defaults.arrayForKey("Value").size(), c.stored.isArray() ? 1u : 0u);
    }
}

TEST(TTUserDefaults, PersistsOnlyTheStoredDomainAcrossInstances) {
    TemporaryHome home;
    const TTValue mapping = TTValue::Dictionary{{"0xf700-0x0", "\x1b[A"}};
    {
        TTUserDefaults defaults("vizadera");
        // Registered values are a fallback in memory. This one must be absent from the file and
        // from the second store below.
        defaults.registerDefaults({{"Man Page Window Settings", "Man Page"}});
        defaults.setObject(mapping, "Keys");
        defaults.setDouble(2.05, "ProfileCurrentVersion");
        defaults.setObject(TTValue::Data{0, 1, 2}, "Bookmark");
        defaults.setInteger(3, "Removed");
        defaults.removeObject("Removed");
        EXPECT_TRUE(defaults.synchronize());
        EXPECT_FALSE(defaults.hasUnsavedChanges());
    }
    std::filesystem::path file = home.config() / "halvex" / "vizadera.plist";
    EXPECT_EQ(TTUserDefaults::fileForProgram("vizadera"), file);
    // Starts as XML so that the Binary result below can only have come from readFile.
    TTPropertyListFormat format = TTPropertyListFormat::XML;
    auto stored = TTPropertyList::readFile(file, nullptr, &format);
    ASSERT_TRUE(stored);
    EXPECT_EQ(format, TTPropertyListFormat::Binary);
    EXPECT_EQ(*stored, TTValue(TTValue::Dictionary{
                           {"Bookmark", TTValue::Data{0, 1, 2}}, {"Keys", mapping}, {"ProfileCurrentVersion", 2.05}}));
    // The file is readable and writable by its owner alone, mode 0600.
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(filesIn(file.parent_path()), std::vector<std::filesystem::path>{"vizadera.plist"});  // no temporaries

    // A second store has nothing but the file to go by, so these reads prove what was saved,
    // including that 2.05 comes back as a real.
    TTUserDefaults again("vizadera");
    EXPECT_EQ(again.objectForKey("Keys"), mapping);
    EXPECT_TRUE(again.objectForKey("ProfileCurrentVersion").isReal());
    EXPECT_TRUE(again.objectForKey("Man Page Window Settings").isNull());
}

TEST(TTUserDefaults, ConfigDirectoryFallsBackToHome) {
    TemporaryHome home;
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(TTUserDefaults::fileForProgram("bootwell"), home.path() / ".config" / "halvex" / "bootwell.plist");
    setenv("XDG_CONFIG_HOME", "relative/dir", 1);  // not absolute: ignored
    EXPECT_EQ(TTUserDefaults::fileForProgram("bootwell"), home.path() / ".config" / "halvex" / "bootwell.plist");
}

TEST(TTUserDefaults, ChangesAreSavedTogetherOnTheEventLoop) {
    TemporaryHome home;
    TTUserDefaults defaults("vizadera");
    defaults.setBool(true, "ShowLineMarks");
    defaults.setInteger(2, "ManPageTopicDisplay");
    EXPECT_TRUE(defaults.hasUnsavedChanges());
    EXPECT_FALSE(std::filesystem::exists(defaults.file()));  // not written at each change
    // Runs the event loop until the pending save clears the flag. No synchronize() call is
    // involved.
    ASSERT_TRUE(halvex::test::runUntil([&] { return !defaults.hasUnsavedChanges(); }));
    auto stored = TTPropertyList::readFile(defaults.file());
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, TTValue(TTValue::Dictionary{{"ManPageTopicDisplay", 2}, {"ShowLineMarks", true}}));
}

TEST(TTUserDefaults, ObserversHearEffectiveValues) {
    TemporaryHome home;
    TTUserDefaults defaults("vizadera");
    defaults.registerDefaults({{"ShowLineMarks", true}});
    defaults.setBool(true, "Other");
    std::vector<std::pair<TTValue, TTValue>> heard;
    // The observer hears the effective value, that is the stored one, or the registered one where
    // nothing is stored. An unrelated key stays silent.
    TTKeyValueObservation watch(&defaults, "ShowLineMarks", TTKeyValueObservingOptionOld | TTKeyValueObservingOptionNew,
                                [&](TTObject*, const TTKeyValueChange& change) {
                                    heard.emplace_back(change.oldValue, change.newValue);
                                });
    // Nothing was stored before this, so the old value reported is the registered true.
    defaults.setBool(false, "ShowLineMarks");
    defaults.removeObject("ShowLineMarks");
    defaults.registerDefaults({{"ShowLineMarks", false}});
    defaults.registerDefaults({{"ShowLineMarks", false}});  // unchanged: not announced
    defaults.setBool(true, "Other");
    defaults.setValueForKey(TTValue(true), "ShowLineMarks");  // keyed access stores too
    defaults.registerDefaults({{"ShowLineMarks", 1}});        // hidden by the stored value
    // In order: storing false over the registered true, removing it so that true shows again,
    // registering false, and storing true by keyed access. The other calls leave the effective
    // value of this key as it was and add no pair.
    const std::vector<std::pair<TTValue, TTValue>> expected = {
        {true, false}, {false, true}, {true, false}, {false, true}};
    EXPECT_EQ(heard, expected);
    EXPECT_EQ(defaults.valueForKey("ShowLineMarks"), TTValue(true));
}

TEST(TTUserDefaults, RefusesValuesAPropertyListCannotHold) {
    TemporaryHome home;
    CapturedLog log;
    TTUserDefaults defaults("vizadera");
    defaults.setInteger(1, "Kept");
    // The null sits inside an array, so the check has to look into containers. A refused value
    // leaves the old one in place, here 1.
    EXPECT_FALSE(defaults.setObject(TTValue::Array{1, TTValue()}, "Kept"));
    EXPECT_EQ(defaults.integerForKey("Kept"), 1);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "user defaults: value for Kept refused: cannot write null cannot be stored in a property list");
    // The refused value never entered the store, so saving still works.
    EXPECT_TRUE(defaults.synchronize());
}

TEST(TTUserDefaults, DamagedFileIsMovedAsideAndLogged) {
    // Three ways to be damaged: a binary header with no valid body, a well-formed list whose root
    // is an array, and a file of no bytes. An empty file is not taken for an empty store.
    const std::pair<const char*, std::string> damaged[] = {
        {"garbage", "bplist00 this is not a property list"},
        {"not a dictionary", "<plist version=\"1.0\"><array><string>x</string></array></plist>"},
        {"empty", ""},
    };
    for (const auto& [name, contents] : damaged) {
        SCOPED_TRACE(name);
        // A new home for each case keeps the file moved aside by the case before out of the
        // directory listing.
        TemporaryHome home;
        std::filesystem::path file = TTUserDefaults::fileForProgram("vizadera");
        writeFile(file, contents);
        // Installed before the store is built, so a message logged during loading is caught.
        CapturedLog log;
        TTUserDefaults defaults("vizadera");
        EXPECT_TRUE(defaults.dictionaryRepresentation().empty());
        std::vector<std::filesystem::path> files = filesIn(file.parent_path());
        ASSERT_EQ(files.size(), 1u);
        // rfind with position 0 can match only at the start, so this tests the prefix. The rest of
        // the name is left open.
        EXPECT_EQ(files[0].string().rfind("vizadera.plist.corrupt-", 0), 0u) << files[0];
        std::ifstream moved(file.parent_path() / files[0], std::ios::binary);
        // The damaged file is kept byte for byte, so its contents can still be recovered by hand.
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(moved), {}), contents);
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_NE(log.lines[0].find("is damaged"), std::string::npos) << log.lines[0];
        EXPECT_NE(log.lines[0].find(files[0].string()), std::string::npos) << log.lines[0];

        defaults.setBool(true, "Fresh");
        EXPECT_TRUE(defaults.synchronize());
        // The new file stands beside the one moved aside. Saving does not remove the latter.
        EXPECT_EQ(filesIn(file.parent_path()).size(), 2u);
    }
}

TEST(TTUserDefaults, UnwritableHomeKeepsValuesInMemory) {
    TemporaryHome home;
    writeFile(home.path() / "not-a-directory", "x");
    // A regular file stands where the config directory should be, so no directory can be made
    // below it. This fails for root too, which a permission bit would not.
    setenv("XDG_CONFIG_HOME", (home.path() / "not-a-directory").c_str(), 1);
    CapturedLog log;
    TTUserDefaults defaults("vizadera");
    defaults.setBool(true, "SecureKeyboardEntry");
    EXPECT_FALSE(defaults.synchronize());
    // A second change forces a second failed save, which the log count below needs. The new value
    // must also be readable although neither was written.
    defaults.setBool(false, "SecureKeyboardEntry");
    EXPECT_FALSE(defaults.synchronize());
    EXPECT_FALSE(defaults.boolForKey("SecureKeyboardEntry"));
    EXPECT_TRUE(defaults.hasUnsavedChanges());
    ASSERT_EQ(log.lines.size(), 1u);  // logged once, not at every change
    EXPECT_NE(log.lines[0].find("cannot save"), std::string::npos) << log.lines[0];
}

TEST(TTAtomicFile, ReplacesWholeOrLeavesTheTargetAlone) {
    halvex::test::TemporaryDirectory dir;
    std::filesystem::path file = dir.path() / "a" / "b" / "settings.plist";
    std::string error;
    // Neither "a" nor "b" exists yet, so the writer has to create the parents. The second call
    // then replaces an existing file.
    ASSERT_TRUE(TTWriteFileAtomically(file, "first", 5, &error)) << error;
    ASSERT_TRUE(TTWriteFileAtomically(file, "second", 6, &error)) << error;
    std::ifstream in(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "second");
    // Directories the writer creates are open to their owner alone, mode 0700.
    EXPECT_EQ(std::filesystem::status(dir.path() / "a").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);

    // A directory in the way: the rename fails and no temporary file stays behind.
    std::filesystem::create_directories(dir.path() / "taken" / "inside");
    EXPECT_FALSE(TTWriteFileAtomically(dir.path() / "taken", "x", 1, &error));
    EXPECT_NE(error.find("cannot replace"), std::string::npos) << error;
    // Lists the directory that holds the failed target, where a leftover temporary file would show
    // as a third name.
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::filesystem::path>{"a", "taken"}));
}
