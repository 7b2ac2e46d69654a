/*
 * Checks how a profile's settings are saved, read back, validated and brought up to date. The
 * property list tests set values by key on a fresh profile, send them through
 * propertyListRepresentation and back through a read, then compare the whole result. The archive
 * tests go below the profile and feed hand-built dictionaries to TTProfileArchive, the form in
 * which fonts and colours travel inside the list. The migration tests store older values with
 * setScopeValue and call updateProfileIfNecessary, which reports whether it had work to do. Small
 * checks of key strings, process entries and file bookmarks complete the set.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "Vizadera/profiles/TTMappedKey.h"
#include "Vizadera/profiles/TTNoWarnProcessEntry.h"
#include "Vizadera/profiles/TTProfile.h"
#include "Vizadera/profiles/TTProfileArchive.h"
#include "host/foundation/TTFileBookmark.h"
#include "host/foundation/TTPropertyList.h"
#include "tests/Vizadera/profiles/ProfileTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

// Dereferences the lookup without a check, so the name must be one that fontWithName gives a font
// for.
TTValue font(const char* name, double size) { return TTFont::fontWithName(name, size)->value(); }

// Also unchecked: pass only values the archive accepts. A plain number, for example, gives no
// data.
TTValue archived(const TTValue& value) { return TTValue(*TTProfileArchive::archivedDataWithRootObject(value)); }

}  // namespace

TEST(TTProfilePropertyList, ProfileWithoutOwnValuesWritesNameTypeAndVersion) {
    auto profile = TTProfile::create();
    profile->setName("Plain");
    // The whole dictionary is compared, so a default value leaking into the output would fail
    // here. The version is written although nobody set it on the profile.
    EXPECT_EQ(profile->propertyListRepresentation(),
              (TTValue::Dictionary{{"name", "Plain"}, {"type", "Window Settings"}, {"ProfileCurrentVersion", 2.05}}));
}

TEST(TTProfilePropertyList, RoundTripThroughASettingsFileIsExact) {
    auto profile = TTProfile::create();
    profile->setName("Ocean");
    // Components that no short decimal gives back, to show that doubles survive exactly.
    profile->setValueForKey(TTColor::calibratedRGB(0.1, 1.0 / 3.0, 0.7000000000000001, 0.25).value(),
                            "BackgroundColor");
    // A second colour in another space, so the space has to survive as well as the components.
    profile->setValueForKey(TTColor::deviceWhite(0.5).value(), "TextColor");
    profile->setValueForKey(font("Quorrin-Regular", 13.5), "Font");
    // These bytes are no real bookmark; they only have to come back unchanged.
    profile->setValueForKey(TTValue::Data{1, 2, 3}, "BackgroundImageBookmark");
    // The first action contains a raw escape character, which the file form has to carry intact.
    profile->setValueForKey(TTValue::Dictionary{{"$F72C", "\x1b[5~"}, {"^F701", "scrollLineDown:"}},
                            "keyMapBoundKeys");
    profile->setValueForKey(TTValue::Array{TTNoWarnProcessEntry::entryWithProcessName("less")}, "noWarnProcesses");
    profile->setValueForKey(40, "rowCount");
    profile->setValueForKey(true, "useOptionAsMetaKey");
    // Widened to a double this is about 0.8000000119, not 0.8.
    profile->setValueForKey(0.8f, "FontWidthSpacing");
    profile->setValueForKey("custom", "SomeFutureKey");

    TTValue::Dictionary list = profile->propertyListRepresentation();
    // A property list has no font type, so the font appears as archived data, while rowCount below
    // stays a plain number.
    EXPECT_TRUE(list.at("Font").isData());
    EXPECT_TRUE(list.at("BackgroundImageBookmark").isData());
    EXPECT_EQ(list.at("rowCount"), TTValue(40));

    // Through the file form, then back into a fresh profile.
    halvex::test::TemporaryDirectory directory;
    auto file = directory.path() / "Ocean.terminal";
    auto bytes = TTPropertyList::write(TTValue(list));
    ASSERT_TRUE(bytes);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before readFile opens it. A named stream still open at that point could leave the
    // reader with a short file.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()),
                                                static_cast<std::streamsize>(bytes->size()));
    auto read = TTPropertyList::readFile(file);
    ASSERT_TRUE(read);
    auto restored = TTProfile::createWithPropertyListRepresentation(*read);
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->name(), "Ocean");
    // The read adds the version the file carries; everything else is as it was.
    TTValue::Dictionary values = restored->scopeValues();
    EXPECT_EQ(values["ProfileCurrentVersion"], TTValue(2.05));
    // The source profile holds no version of its own; it only gains one when written, so the key
    // has to go before the two sets of values can match.
    values.erase("ProfileCurrentVersion");
    EXPECT_EQ(TTValue(values), TTValue(profile->scopeValues()));
    // The restored profile still holds the version here and the source does not, so isEqual has to
    // disregard that difference.
    EXPECT_TRUE(restored->isEqual(*profile));
    EXPECT_EQ(restored->propertyListRepresentation(), list);
}

TEST(TTProfilePropertyList, ReadingRules) {
    auto profile = TTProfile::create();
    profile->setName("Kept");
    profile->setValueForKey("ls", "CommandString");
    Recorder recorder;
    for (const char* key : {"CommandString", "rowCount", "name", "profileKeys"}) {
        profile->addObserver(&recorder, key, kAll);
    }

    // Another type: refused, nothing changed, nothing told.
    EXPECT_FALSE(profile->setPropertyListRepresentation(
        TTValue::Dictionary{{"type", "Window Group"}, {"name", "Other"}, {"rowCount", 30}}));
    // Run before the checks below, so that they cover both refusals at once.
    EXPECT_FALSE(profile->setPropertyListRepresentation(TTValue("not a dictionary")));
    EXPECT_EQ(profile->name(), "Kept");
    EXPECT_TRUE(recorder.notices.empty());
    EXPECT_EQ(TTProfile::createWithPropertyListRepresentation(TTValue::Dictionary{{"type", "Window Group"}}),
              nullptr);

    // No type is accepted; the same name is not set again; values the list lacks stay; single
    // keys are not told, only "profileKeys".
    EXPECT_TRUE(profile->setPropertyListRepresentation(TTValue::Dictionary{{"name", "Kept"}, {"rowCount", 30}}));
    EXPECT_EQ(profile->scopeValueForKey("rowCount"), TTValue(30));
    EXPECT_EQ(profile->scopeValueForKey("CommandString"), TTValue("ls"));
    // Both watched keys were in the list and rowCount really changed, from nothing to 30, yet the
    // trace has no entry for either.
    EXPECT_EQ(recorder.trace(), (std::vector<std::string>{"profileKeys<", "profileKeys"}));

    // Counts of 1 or less are dropped by the validation after a read.
    for (int rows : {1, 0, -3}) {
        // The read still returns true when a count is dropped. On the first pass rowCount holds 30
        // from above and ends up null, so a dropped count also clears the older value rather than
        // leaving it in place.
        EXPECT_TRUE(profile->setPropertyListRepresentation(TTValue::Dictionary{{"rowCount", rows}, {"columnCount", 1}}));
        EXPECT_TRUE(profile->scopeValueForKey("rowCount").isNull()) << rows;
        EXPECT_TRUE(profile->scopeValueForKey("columnCount").isNull());
    }
    // The recorder is declared after the profile and so is destroyed first; it must be
    // unregistered while it still exists.
    for (const char* key : {"CommandString", "rowCount", "name", "profileKeys"}) profile->removeObserver(&recorder, key);
}

TEST(TTProfilePropertyList, SystemFontIsDroppedAtAnySize) {
    for (double size : {9.0, 11.0, 30.0}) {
        auto profile = TTProfile::create();
        // Start with a font of its own, so that a null afterwards shows the read removed it and
        // not merely that none was ever set.
        profile->setValueForKey(font("Quorrin-Regular", 12), "Font");
        TTValue system = TTFont::userFixedPitchFontOfSize(size).value();
        EXPECT_TRUE(profile->setPropertyListRepresentation(TTValue::Dictionary{{"Font", archived(system)}}));
        EXPECT_TRUE(profile->scopeValueForKey("Font").isNull()) << size;
    }
}

TEST(TTProfilePropertyList, UndecodableArchiveStopsTheReadKeepingWhatCameBefore) {
    auto profile = TTProfile::create();
    // Entries are applied in key order: "BackgroundColor" < "CommandString" < "TextColor".
    TTValue::Dictionary list = {
        {"BackgroundColor", archived(TTColor::deviceRGB(1, 0, 0).value())},
        {"CommandString", "top"},
        {"TextColor", TTValue::Data{'n', 'o', 'p', 'e'}},
        {"rowCount", 1},
    };
    // Two entries are applied, then the four bytes under "TextColor" fail to decode and the read
    // stops. Lower case sorts after upper case, so "rowCount" is never reached. Unlike a refused
    // type, this failure leaves the profile partly changed, so a false result does not mean that
    // nothing happened.
    EXPECT_FALSE(profile->setPropertyListRepresentation(TTValue(list)));
    EXPECT_EQ(profile->scopeValueForKey("BackgroundColor"), TTColor::deviceRGB(1, 0, 0).value());
    EXPECT_EQ(profile->scopeValueForKey("CommandString"), TTValue("top"));
    EXPECT_TRUE(profile->scopeValueForKey("TextColor").isNull());
    // An archived key holding no data at all fails the same way.
    EXPECT_EQ(TTProfile::createWithPropertyListRepresentation(TTValue::Dictionary{{"CursorColor", "red"}}), nullptr);
}

TEST(TTProfilePropertyList, ValuesNoPropertyListCanHoldAreLeftOutNotTheWholeList) {
    auto profile = TTProfile::create();
    // The same kind of colour is archived under "BackgroundColor"; under this key it stays an
    // object and cannot be written.
    profile->setValueForKey(TTColor::deviceRGB(0, 1, 0).value(), "NotAnArchivedKey");  // an object
    // The explicit length is needed: built from the pointer alone, the string would end at the NUL
    // and be just "a".
    profile->setValueForKey(std::string("a\0b", 3), "CommandString");               // NUL inside
    profile->setValueForKey(33, "rowCount");
    TTValue::Dictionary list = profile->propertyListRepresentation();
    EXPECT_FALSE(list.count("NotAnArchivedKey"));
    EXPECT_FALSE(list.count("CommandString"));
    EXPECT_EQ(list.at("rowCount"), TTValue(33));
    EXPECT_TRUE(TTPropertyList::write(TTValue(list)));
}

TEST(TTProfileArchive, AcceptsOnlyItsOwnBoundedArchives) {
    // Each class round-trips.
    for (const TTValue& value : {TTColor::calibratedWhite(0.25, 0.5).value(), font("Tarnholm", 10), TTValue("~/x.png"),
                                 TTValue(TTValue::Data{0, 255})}) {
        auto data = TTProfileArchive::archivedDataWithRootObject(value);
        ASSERT_TRUE(data);
        EXPECT_EQ(TTProfileArchive::unarchiveObjectWithData(*data), value);
    }
    // A number is not among the archivable classes, and the answer is an empty result.
    EXPECT_FALSE(TTProfileArchive::archivedDataWithRootObject(TTValue(5)));

    // Writes raw lists, so the test can build archives that archivedDataWithRootObject would not
    // produce. Binary is the default because the reader refuses XML, which would hide the reason a
    // case is meant to fail.
    auto plist = [](const TTValue& value, TTPropertyListFormat format = TTPropertyListFormat::Binary) {
        return *TTPropertyList::write(value, format);
    };
    TTValue::Dictionary color = {{"$archiver", "TTProfileArchive"}, {"$version", 1}, {"$class", "TTColor"},
                                 {"space", "DeviceRGB"}, {"components", TTValue::Array{0.1, 0.2, 0.3, 1.0}}};
    // The unmodified dictionary has to be accepted first; otherwise the refusals below would prove
    // nothing.
    EXPECT_TRUE(TTProfileArchive::unarchiveObjectWithData(plist(TTValue(color))));
    auto refused = [&](TTValue::Dictionary archive) {
        return !TTProfileArchive::unarchiveObjectWithData(plist(TTValue(std::move(archive))));
    };
    // Works on a copy, so each case differs from the valid archive in a single entry.
    auto with = [&](const char* key, TTValue value) {
        TTValue::Dictionary changed = color;
        changed[key] = std::move(value);
        return changed;
    };
    EXPECT_TRUE(refused(with("$class", "TTProfile")));  // not allowed here
    EXPECT_TRUE(refused(with("$class", "NSObject")));
    EXPECT_TRUE(refused(with("$archiver", "Other")));
    // Two components are too few for DeviceRGB, which has four in the valid archive; the next case
    // has the right count but an array where a number belongs.
    EXPECT_TRUE(refused(with("components", TTValue::Array{0.1, 0.2})));
    EXPECT_TRUE(refused(with("components", TTValue::Array{TTValue::Array{0.1}, 0.2, 0.3, 1.0})));
    // The XML form, oversized data and deep nesting are refused before parsing.
    EXPECT_FALSE(TTProfileArchive::unarchiveObjectWithData(plist(TTValue(color), TTPropertyListFormat::XML)));
    TTValue::Dictionary large = with("$class", "TTData");
    // The payload alone fills the limit, so the keys around it push the archive over.
    large["data"] = TTValue(TTValue::Data(TTProfileArchive::kMaximumArchiveLength, 0));
    EXPECT_TRUE(refused(large));
    TTValue deep = 1.0;
    // Leaves the number inside ten nested arrays, where a valid colour archive needs only one
    // array in its dictionary.
    for (int i = 0; i < 10; ++i) deep = TTValue(TTValue::Array{deep});
    EXPECT_TRUE(refused(with("space", deep)));
}

TEST(TTProfileArchive, FontsKeepTheirFaceWhenNotInstalledAndSizesAreClamped) {
    TTValue::Dictionary archive = {{"$archiver", "TTProfileArchive"}, {"$version", 1}, {"$class", "TTFont"},
                                   {"name", "Elsewhere-Bold"}, {"family", "Elsewhere"}, {"fixedPitch", true},
                                   {"size", 14.0}};
    // Overwrites the size in the shared dictionary on each call and leaves the face alone. The
    // font is returned by copy because the decoded value is local to the call.
    auto decode = [&](double size) -> std::optional<TTFont> {
        archive["size"] = size;
        auto value = TTProfileArchive::unarchiveObjectWithData(*TTPropertyList::write(TTValue(archive)));
        const TTFont* font = value ? TTFont::fromValue(*value) : nullptr;
        if (!font) return std::nullopt;
        return *font;
    };
    std::optional<TTFont> missing = decode(14.0);
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->fontName(), "Elsewhere-Bold");
    EXPECT_EQ(missing->familyName(), "Elsewhere");
    // It writes back as it came.
    auto again = TTProfileArchive::unarchiveObjectWithData(*TTProfileArchive::archivedDataWithRootObject(missing->value()));
    EXPECT_EQ(*again, missing->value());
    EXPECT_EQ(decode(1e9)->pointSize(), 4096.0);
    // A negative size becomes 11, not the smallest allowed size. NaN must land there too, though
    // it fails every comparison, so a test such as size <= 0 would let it through.
    EXPECT_EQ(decode(-4)->pointSize(), 11.0);
    EXPECT_EQ(decode(std::nan(""))->pointSize(), 11.0);
}

TEST(TTProfileValidation, CountsAreClampedNeverRefused) {
    struct Case {
        TTValue in;
        int64_t rows;
        int64_t columns;
    };
    // The limits are 1 to 2048 rows and 20 to 2048 columns, so 10 stays 10 rows but becomes 20
    // columns. The low 32 bits of 1 << 40 are zero, so narrowing before clamping would give 1 and
    // 20 instead of 2048. 30.9 is cut to 30, not rounded, and text is read as a number.
    for (const Case& c : {Case{0, 1, 20}, Case{-5, 1, 20}, Case{5000, 2048, 2048}, Case{10, 10, 20},
                          Case{int64_t(1) << 40, 2048, 2048}, Case{-(int64_t(1) << 40), 1, 20}, Case{30.9, 30, 30},
                          Case{std::nan(""), 1, 20}, Case{"45", 45, 45}}) {
        // Validation rewrites its argument, so each call gets its own copy.
        TTValue rows = c.in, columns = c.in;
        // True even when the value was altered, so callers must go on with what is left in the
        // argument.
        EXPECT_TRUE(TTProfile::validateRowCount(rows));
        EXPECT_TRUE(TTProfile::validateColumnCount(columns));
        EXPECT_EQ(rows, TTValue(c.rows)) << c.in.description();
        EXPECT_EQ(columns, TTValue(c.columns)) << c.in.description();
    }
    // Keyed validation reaches the same rules.
    auto profile = TTProfile::create();
    TTValue value = 0;
    EXPECT_TRUE(profile->validateValueForKey(value, "rowCount"));
    EXPECT_EQ(value, TTValue(1));
}

TEST(TTProfileMigration, BringsOlderFormsUpToDate) {
    struct Case {
        const char* what;
        TTValue::Dictionary before;
        TTValue::Dictionary after;  // own values after migration, the version aside
        bool migrates;
    };
    // With a font already present, migration adds none, so the rows using this one show a single
    // other step at a time.
    const TTValue own = font("Tarnholm", 12);
    // Without a font, the version decides what is written in: none or NaN gives Tarnholm 10 with
    // antialiasing off, 2.03 gives Quorrin 11. A page key binding is removed only if both key and
    // action match the old form: F72C with "scrollPageUp:" goes, F72C with "scrollToTop:" stays.
    // The emptied dictionary itself is kept.
    const Case cases[] = {
        {"unversioned", {}, {{"Font", font("Tarnholm", 10)}, {"FontAntialias", false}}, true},
        {"unversioned with a font", {{"Font", font("Quorrin-Regular", 9)}}, {{"Font", font("Quorrin-Regular", 9)}}, true},
        {"not a number", {{"ProfileCurrentVersion", std::nan("")}}, {{"Font", font("Tarnholm", 10)}, {"FontAntialias", false}}, true},
        {"2.03", {{"ProfileCurrentVersion", 2.03}}, {{"Font", font("Quorrin", 11)}}, true},
        {"current", {{"ProfileCurrentVersion", 2.05}, {"VisualBell", false}}, {{"VisualBell", false}}, false},
        {"old page keys",
         {{"ProfileCurrentVersion", 2.02},
          {"Font", own},
          {"keyMapBoundKeys", TTValue::Dictionary{{"F72C", "scrollPageUp:"}, {"$F72B", "\x1b[F"}}}},
         {{"Font", own}, {"keyMapBoundKeys", TTValue::Dictionary{}}},
         true},
        {"own page keys",
         {{"ProfileCurrentVersion", 2.02}, {"Font", own}, {"keyMapBoundKeys", TTValue::Dictionary{{"F72C", "scrollToTop:"}}}},
         {{"Font", own}, {"keyMapBoundKeys", TTValue::Dictionary{{"F72C", "scrollToTop:"}}}},
         true},
        {"visual bell on",
         {{"ProfileCurrentVersion", 2.03}, {"Font", own}, {"VisualBell", true}},
         {{"Font", own}, {"VisualBell", true}, {"VisualBellOnlyWhenMuted", false}},
         true},
        {"visual bell off", {{"ProfileCurrentVersion", 2.03}, {"Font", own}, {"VisualBell", false}}, {{"Font", own}}, true},
        {"missing background image",
         {{"ProfileCurrentVersion", 2.01}, {"Font", own}, {"BackgroundImagePath", "/no/such/file.png"}},
         {{"Font", own}},
         true},
    };
    // A visual bell that is on gains VisualBellOnlyWhenMuted as false; one that is off is removed,
    // except at the current version, where nothing is touched. A background path whose file does
    // not exist vanishes without leaving a bookmark.
    for (const Case& c : cases) {
        auto profile = TTProfile::create();
        for (const auto& [key, value] : c.before) profile->setScopeValue(value, key);
        EXPECT_EQ(profile->updateProfileIfNecessary(), c.migrates) << c.what;
        TTValue::Dictionary values = profile->scopeValues();
        EXPECT_EQ(values["ProfileCurrentVersion"], TTValue(2.05)) << c.what;
        values.erase("ProfileCurrentVersion");
        EXPECT_EQ(TTValue(values), TTValue(c.after)) << c.what;
    }
}

TEST(TTProfileMigrationBackground, ArchivedPathBecomesABookmark) {
    halvex::test::TemporaryDirectory directory;
    auto image = directory.path() / "sky.png";
    // The file has to exist before migration runs, and the stream closes at the end of this
    // statement. Its content is no real image, which the migration does not mind.
    std::ofstream(image) << "png";
    auto profile = TTProfile::create();
    profile->setScopeValue(2.01, "ProfileCurrentVersion");
    // Stored in archived form here, unlike the plain string in the table above.
    profile->setScopeValue(archived(TTValue(image.string())), "BackgroundImagePath");
    EXPECT_TRUE(profile->updateProfileIfNecessary());
    EXPECT_TRUE(profile->scopeValueForKey("BackgroundImagePath").isNull());
    // Starts as true so that the false expected below must have been written by resolve.
    bool stale = true;
    auto path = TTFileBookmark::resolve(profile->dataForKey("BackgroundImageBookmark"), &stale);
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, image);
    EXPECT_FALSE(stale);
    std::filesystem::remove(image);
    // Resolving still gives a path after the file is gone; only the stale flag tells, so a path
    // alone does not prove that the file exists. Making a new bookmark for a missing file fails
    // outright.
    EXPECT_TRUE(TTFileBookmark::resolve(profile->dataForKey("BackgroundImageBookmark"), &stale));
    EXPECT_TRUE(stale);
    EXPECT_FALSE(TTFileBookmark::bookmarkDataForPath(directory.path() / "missing.png"));
}

TEST(TTMappedKey, FormatAndParse) {
    EXPECT_EQ((TTMappedKey{false, false, false, false, 0xF72C}).string(), "F72C");
    // The prefixes come in the fixed order ~^$#, and the code is padded to four upper-case hex
    // digits, so 0x1B becomes 001B.
    EXPECT_EQ((TTMappedKey{true, true, true, true, 0x1B}).string(), "~^$#001B");
    EXPECT_EQ(TTMappedKey::fromString("$F72C"), (TTMappedKey{false, false, true, false, 0xF72C}));
    // In turn: empty, too few digits, a repeated prefix, lower-case hex, prefixes out of order,
    // and five digits.
    for (const char* bad : {"", "F72", "$$F72C", "f72c", "#~F72C", "10000"}) {
        EXPECT_FALSE(TTMappedKey::fromString(bad)) << bad;
    }
    EXPECT_EQ(TTNoWarnProcessEntry::processName(TTNoWarnProcessEntry::entryWithProcessName("tmux")), "tmux");
    // The additional key "x" is not ignored: the dictionary yields no name.
    EXPECT_FALSE(TTNoWarnProcessEntry::processName(TTValue::Dictionary{{"ProcessName", "a"}, {"x", 1}}));
}
