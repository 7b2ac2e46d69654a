/*
 * Drives the profile manager through loading, saving, role changes, renames, undo targets and
 * damaged stores, and checks both the objects in memory and what the defaults hold. A test stages
 * the defaults or inserts profiles, acts on the manager that load() returned, then reads store()
 * or calls relaunch() to see what comes back from the file. A relaunch replaces the manager, so a
 * test goes on with the new reference and finds its profiles by name. The fake tabs record which
 * profile the manager switched them to.
 */
#include <gtest/gtest.h>
#include <unicode/uloc.h>

#include <fstream>

#include "Vizadera/profiles/TTProfileExceptions.h"
#include "Vizadera/profiles/TTTemporaryProfile.h"
#include "tests/Vizadera/profiles/ManagerTestSupport.h"
#include "tests/Vizadera/profiles/ProfileTestSupport.h"

namespace {

// Tabs as the application will offer them: each shows a temporary child of a profile.
class FakeTab final : public TTProfileTab {
public:
    // Calls show() and not setSelectedProfile(), so switchedTo stays null until someone switches
    // the tab. The tests read null as "left alone".
    explicit FakeTab(const std::shared_ptr<TTProfile>& shown) { show(shown); }
    std::shared_ptr<TTProfile> profile() const override { return profile_; }
    void setSelectedProfile(const std::shared_ptr<TTProfile>& profile) override {
        switchedTo = profile;
        show(profile);
    }
    void show(const std::shared_ptr<TTProfile>& shown) {
        // The tab holds a temporary child and not the profile itself, so comparing profile() with
        // a managed profile finds no match. The link is the child's parent, and the name is the
        // same.
        profile_ = TTTemporaryProfile::create();
        profile_->setParentProfile(shown);
        profile_->setName(shown->name());
    }
    std::shared_ptr<TTProfile> switchedTo;

private:
    std::shared_ptr<TTProfile> profile_;
};

class FakeOpenTabs final : public TTOpenTabs {
public:
    std::vector<TTProfileTab*> openTabs() override {
        std::vector<TTProfileTab*> tabs;
        for (auto& tab : tabs_) tabs.push_back(tab.get());
        return tabs;
    }
    FakeTab& add(const std::shared_ptr<TTProfile>& profile) {
        tabs_.push_back(std::make_unique<FakeTab>(profile));
        return *tabs_.back();
    }

private:
    // Each tab is allocated on its own, so the references add() hands out and the pointers from
    // openTabs() stay valid when the vector grows.
    std::vector<std::unique_ptr<FakeTab>> tabs_;
};

}  // namespace

TEST_F(ManagerTest, LoadingTakesRolesFromTheStore) {
    defaults_->setObject(
        TTValue::Dictionary{{"A", listOf("A")}, {"B", listOf("B")}, {"Man Page", listOf("Man Page")}},
        "Window Settings");
    // B is second in the list, so a correct result cannot be mistaken for the fallback to the
    // first profile.
    defaults_->setString("B", "Default Window Settings");
    TTProfileManager& manager = load();
    ASSERT_EQ(namesOf(manager), (std::vector<std::string>{"A", "B", "Man Page"}));
    EXPECT_EQ(manager.defaultProfile()->name(), "B");
    // No startup role was stored, so it takes the default profile.
    EXPECT_EQ(manager.startupProfile()->name(), "B");
    // The man-page role defaults to the profile named "Man Page"; the others stay unset.
    EXPECT_EQ(manager.manPageProfile()->name(), "Man Page");
    EXPECT_EQ(manager.commandProfile(), nullptr);
    EXPECT_EQ(defaults_->doubleForKey("ProfileCurrentVersion"), 2.05);

    // A default that names no profile falls back to the first one.
    defaults_->setString("Gone", "Default Window Settings");
    EXPECT_EQ(load().defaultProfile()->name(), "A");
}

TEST_F(ManagerTest, ProfilesAndRolesSurviveARelaunchExactly) {
    TTProfileManager& manager = load();
    // One third has no exact decimal or binary form, so a file format that rounded the components
    // would fail the exact comparison after the relaunch. The size of 14.5 does the same for a
    // font size cut to a whole number.
    auto ocean =
        named("Ocean", {{"BackgroundColor", TTColor::calibratedRGB(0.1, 0.2, 1.0 / 3.0, 0.9).value()},
                        {"Font", TTFont::fontWithName("Quorrin-Regular", 14.5)->value()},
                        {"rowCount", 50},
                        {"keyMapBoundKeys", TTValue::Dictionary{{"$F72C", "\x1b[5~"}}}});
    auto plain = named("Plain");
    manager.insertObjectInProfilesAtIndex(ocean, 0);
    manager.insertObjectInProfilesAtIndex(plain, 1);
    manager.setDefaultProfile(plain);
    // Set after the default on purpose: while there is no startup profile, setting the default
    // sets the startup role as well.
    manager.setStartupProfile(ocean);
    manager.setCommandProfile(ocean);
    manager.setConnectionProfile(plain);
    manager.setManPageProfile(ocean);
    manager.setCopyAttributesProfile(plain);
    const TTValue::Dictionary oceanList = ocean->propertyListRepresentation();

    TTProfileManager& again = relaunch();
    ASSERT_EQ(namesOf(again), (std::vector<std::string>{"Ocean", "Plain"}));
    EXPECT_EQ(again.profileWithName("Ocean")->propertyListRepresentation(), oceanList);
    EXPECT_TRUE(again.profileWithName("Ocean")->isEqual(*ocean));
    EXPECT_EQ(again.defaultProfile()->name(), "Plain");
    EXPECT_EQ(again.startupProfile()->name(), "Ocean");
    EXPECT_EQ(again.commandProfile()->name(), "Ocean");
    EXPECT_EQ(again.connectionProfile()->name(), "Plain");
    EXPECT_EQ(again.manPageProfile()->name(), "Ocean");
    EXPECT_EQ(again.copyAttributesProfile()->name(), "Plain");
    EXPECT_TRUE(again.profileWithName("Plain")->isCopyAttributesProfile());
}

TEST_F(ManagerTest, OlderProfilesMigrateAndAreWrittenToDiskAtOnce) {
    // The store's version and a profile's version are separate. The store is at 1.5, which is what
    // brings on the anti-aliasing correction for Dim, although Dim itself is already at 2.05.
    defaults_->setDouble(1.5, "ProfileCurrentVersion");
    TTValue::Dictionary old = {{"name", "Old"}, {"ProfileCurrentVersion", 2.03}};
    TTValue::Dictionary dim = named("Dim", {{"Font", TTFont::fontWithName("Quorrin-Regular", 12)->value()},
                                            {"FontAntialias", false},
                                            {"ProfileCurrentVersion", 2.05}})
                                  ->propertyListRepresentation();
    defaults_->setObject(TTValue::Dictionary{{"Old", TTValue(old)}, {"Dim", TTValue(dim)}},
                         "Window Settings");
    // Flushed first, so any later difference in the file comes from load() alone.
    defaults_->synchronize();

    TTProfileManager& manager = load();
    // Old was stored without a font. The built-in default in this binary is Brisden Mono, so
    // Quorrin shows that the migration gave the profile a font of its own.
    EXPECT_EQ(manager.profileWithName("Old")->fontForKey("Font").familyName(), "Quorrin");
    // Stores older than 2.0 drew Quorrin without anti-aliasing by mistake.
    EXPECT_TRUE(manager.profileWithName("Dim")->boolForKey("FontAntialias"));
    // Already on disk, without waiting for the defaults' own schedule.
    EXPECT_FALSE(defaults_->hasUnsavedChanges());
    // Read straight from the file and not through onDisk(), which synchronizes first and would
    // hide a write that had not yet happened.
    TTValue file = TTPropertyList::readFile(TTUserDefaults::fileForProgram(kProgram)).value_or(TTValue());
    EXPECT_EQ(file.at("Window Settings").at("Old").at("ProfileCurrentVersion"), TTValue(2.05));
    EXPECT_EQ(file.at("Window Settings").at("Dim").at("FontAntialias"), TTValue(true));
    EXPECT_EQ(file.at("ProfileCurrentVersion"), TTValue(2.05));
}

TEST_F(ManagerTest, AnEditIsSavedBetweenTheManagersNotices) {
    TTProfileManager& manager = load();
    auto profile = named("Edited");
    manager.insertObjectInProfilesAtIndex(profile, 0);

    // On each notice this looks up what the defaults hold at that moment, so seen[i] is the stored
    // command at the time of notice i. An empty value means that the key was not there.
    struct Watcher : TTKeyValueObserver {
        TTUserDefaults* defaults;
        std::vector<TTValue> seen;
        std::vector<bool> prior;
        void observeValueForKeyPath(const std::string&, TTObject*, const TTKeyValueChange& change,
                                    void*) override {
            prior.push_back(change.isPrior);
            seen.push_back(
                defaults->dictionaryForKey("Window Settings")
                        .at("Edited")
                        .dictionaryValue()
                        .count("CommandString")
                    ? defaults->dictionaryForKey("Window Settings").at("Edited").at("CommandString")
                    : TTValue());
        }
    } watcher;
    watcher.defaults = defaults_.get();
    manager.addObserver(&watcher, "profileKeys", TTKeyValueObservingOptionPrior);
    profile->setValueForKey("top", "CommandString");
    manager.removeObserver(&watcher, "profileKeys");
    // One edit gives a prior notice and then a later one, and the save has to fall between them.
    // The first look finds no command and the second finds "top"; a save after the second notice
    // would leave both empty.
    EXPECT_EQ(watcher.prior, (std::vector<bool>{true, false}));
    EXPECT_EQ(watcher.seen, (std::vector<TTValue>{TTValue(), TTValue("top")}));
}

TEST_F(ManagerTest, RoleSetters) {
    TTProfileManager& manager = load();
    auto a = named("A"), b = named("B"), c = named("C");
    for (auto& p : {a, b, c}) manager.insertObjectInProfilesAtIndex(p, manager.countOfProfiles());
    // Inserting profiles does not choose a default, even when the list was empty before.
    EXPECT_EQ(manager.defaultProfile(), nullptr);

    // The startup role follows the default while it was none or the old default.
    manager.setDefaultProfile(a);
    EXPECT_EQ(manager.startupProfile(), a);
    manager.setDefaultProfile(b);
    EXPECT_EQ(manager.startupProfile(), b);
    manager.setStartupProfile(c);
    manager.setDefaultProfile(a);
    // The startup role was c and no longer the old default b, so it counts as a choice of its own
    // and stays.
    EXPECT_EQ(manager.startupProfile(), c);
    EXPECT_EQ(defaults_->stringForKey("Default Window Settings"), "A");
    EXPECT_EQ(defaults_->stringForKey("Startup Window Settings"), "C");

    // An equal copy stands for the managed instance; an unmanaged profile is refused whole.
    manager.setCommandProfile(b->copy());
    // Comparing shared pointers compares addresses, so this shows that b itself holds the role and
    // not the copy that was passed in.
    EXPECT_EQ(manager.commandProfile(), b);
    auto stranger = named("Stranger");
    try {
        manager.setDefaultProfile(stranger);
        ADD_FAILURE() << "no exception";
    } catch (const TTInvalidArgumentException& error) {
        EXPECT_EQ(error.reason(), "The window settings " + stranger->description() +
                                      " are not managed by this settings manager.");
    }
    EXPECT_EQ(manager.defaultProfile(), a);
    manager.setStartupProfile(nullptr);
    // Looks for the key itself, because clearing a role must remove the entry and not store an
    // empty string under it.
    EXPECT_FALSE(defaults_->persistentDomain().count("Startup Window Settings"));

    // Keyed access reaches the roles too, as the undo targets do.
    manager.undoCompatibleSetValue(TTValue(c), "defaultProfile");
    EXPECT_EQ(manager.defaultProfile(), c);
}

TEST_F(ManagerTest, RemovingAndReplacingMoveRolesAndSwitchTabs) {
    TTProfileManager& manager = load();
    FakeOpenTabs tabs;
    manager.setOpenTabs(&tabs);
    auto a = named("A"), b = named("B", {{"rowCount", 30}}), c = named("C");
    for (auto& p : {a, b, c}) manager.insertObjectInProfilesAtIndex(p, manager.countOfProfiles());
    manager.setDefaultProfile(a);
    manager.setCopyAttributesProfile(a);
    manager.setManPageProfile(b);
    FakeTab& onA = tabs.add(a);
    FakeTab& onB = tabs.add(b);

    // Here a holds the default, startup and copy-attributes roles. The first two pass to b, while
    // copy-attributes is cleared and not handed on, since it stands for an explicit choice.
    manager.removeObjectFromProfilesAtIndex(0);
    EXPECT_EQ(manager.defaultProfile(), b);
    EXPECT_EQ(manager.startupProfile(), b);
    EXPECT_EQ(manager.copyAttributesProfile(), nullptr);
    EXPECT_EQ(manager.manPageProfile(), b);
    EXPECT_EQ(onA.switchedTo, b);
    // This tab already showed b, so it must not be switched at all.
    EXPECT_EQ(onB.switchedTo, nullptr);
    EXPECT_FALSE(store().count("A"));

    // Replacing hands every role of the old profile to the new one and switches its tabs.
    auto d = named("D");
    // The list is now B, C, so index 0 is b, which has the default, startup and man-page roles and
    // two tabs showing it.
    manager.replaceObjectInProfilesAtIndex(0, d);
    EXPECT_EQ(manager.defaultProfile(), d);
    EXPECT_EQ(manager.startupProfile(), d);
    EXPECT_EQ(manager.manPageProfile(), d);
    EXPECT_EQ(onB.switchedTo, d);
    EXPECT_EQ(namesOf(manager), (std::vector<std::string>{"D", "C"}));
    EXPECT_TRUE(store().count("D") && !store().count("B"));

    // The last profiles gone: no default is left.
    manager.removeObjectFromProfilesAtIndex(0);
    // The list was D, C. The first removal takes D and this one takes C, so index 0 is right both
    // times.
    manager.removeObjectFromProfilesAtIndex(0);
    EXPECT_EQ(manager.defaultProfile(), nullptr);
    EXPECT_TRUE(store().empty());
}

TEST_F(ManagerTest, SetProfilesMergesByNameSoObserversStayAttached) {
    TTProfileManager& manager = load();
    FakeOpenTabs tabs;
    manager.setOpenTabs(&tabs);
    auto a = named("A"), b = named("B");
    manager.insertObjectInProfilesAtIndex(a, 0);
    manager.insertObjectInProfilesAtIndex(b, 1);
    manager.setDefaultProfile(b);
    manager.setConnectionProfile(a);
    FakeTab& onA = tabs.add(a);
    Recorder recorder;
    b->addObserver(&recorder, "rowCount", TTKeyValueObservingOptionNew);

    auto newB = named("B", {{"rowCount", 40}});
    auto c = named("C");
    // newB shares a name with b, so its values go into the managed b and newB itself is not kept.
    // Profile a is missing from the new set, so it loses its connection role and its tab goes to
    // the default profile.
    manager.setProfiles({newB, c});
    // Done ahead of the checks: a failing ASSERT returns at once, and b would then still point at
    // a recorder that is gone.
    b->removeObserver(&recorder, "rowCount");

    auto profiles = manager.profiles();
    ASSERT_EQ(profiles.size(), 2u);
    EXPECT_EQ(profiles[0], b);  // the managed object, updated
    EXPECT_EQ(profiles[1], c);
    EXPECT_EQ(b->scopeValueForKey("rowCount"), TTValue(40));
    // A single entry without "<", since only new values were asked for. It came from b, the object
    // observed before the merge, although the new value was passed in on newB.
    EXPECT_EQ(recorder.trace(), (std::vector<std::string>{"rowCount"}));
    EXPECT_EQ(manager.defaultProfile(), b);
    EXPECT_EQ(manager.connectionProfile(), nullptr);
    EXPECT_EQ(onA.switchedTo, b);
    EXPECT_EQ(store().at("B").at("rowCount"), TTValue(40));
    EXPECT_FALSE(store().count("A"));
}

TEST_F(ManagerTest, NamesStayUniqueAndNoSaveDropsAProfile) {
    // An entry whose inner name differs from its key would merge into another profile.
    defaults_->setObject(TTValue::Dictionary{{"A", listOf("B", {{"rowCount", 30}})}, {"B", listOf("B")}},
                         "Window Settings");
    TTProfileManager& manager = load();
    // The key of the entry decides: the one stored under "A" loads as A even though its inner name
    // is B, and keeps its row count of 30.
    EXPECT_EQ(namesOf(manager), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(manager.profileWithName("A")->scopeValueForKey("rowCount"), TTValue(30));

    // Insertion under a taken name renames the newcomer.
    manager.insertObjectInProfilesAtIndex(named("A"), 2);
    manager.insertObjectInProfilesAtIndex(named("A"), 3);
    // The first newcomer takes "A 1", so the second has to move on to "A 2". A base name that is
    // free, such as "Z" below, comes back without a number.
    EXPECT_EQ(namesOf(manager), (std::vector<std::string>{"A", "B", "A 1", "A 2"}));
    EXPECT_EQ(manager.uniqueProfileNameWithBase("A"), "A 3");
    EXPECT_EQ(manager.uniqueProfileNameWithBase("Z"), "Z");

    // Two that come to share a name (a rename) are both kept, and both come back.
    manager.profiles()[3]->setName("B");
    // The rename gives the names A, B, A 1 and B. The store is a dictionary, where two entries
    // called B would collapse into one, so a size of 4 shows that one was saved under another key.
    EXPECT_EQ(store().size(), 4u);
    EXPECT_EQ(manager.profileWithName("B"), nullptr);  // ambiguous
    EXPECT_EQ(relaunch().countOfProfiles(), 4u);
}

TEST_F(ManagerTest, RolesNameTheKeyTheirProfileIsStoredUnder) {
    TTProfileManager& manager = load();
    auto first = named("B"), renamed = named("A", {{"rowCount", 33}});
    manager.insertObjectInProfilesAtIndex(first, 0);
    manager.insertObjectInProfilesAtIndex(renamed, 1);
    // No startup role was set yet, so this makes the renamed profile the startup profile too. That
    // is why both roles are checked after the relaunch.
    manager.setDefaultProfile(renamed);
    manager.setCopyAttributesProfile(renamed);

    // Renamed onto a taken name, the role holder is stored as "B 1"; the roles must not come
    // back on the other "B".
    renamed->setName("B");
    // The row count of 33 tells the two profiles apart, and shows that the renamed one went under
    // the new key.
    ASSERT_EQ(store().at("B 1").at("rowCount"), TTValue(33));
    TTProfileManager& again = relaunch();
    EXPECT_EQ(again.defaultProfile()->name(), "B 1");
    EXPECT_EQ(again.startupProfile()->name(), "B 1");
    EXPECT_EQ(again.copyAttributesProfile()->name(), "B 1");

    // A name no property list can hold: the roles name the key it is stored under, instead of
    // keeping the name of the profile that held them before.
    auto unstorable = named(std::string("nul\0inside", 10));
    // The length of 10 given above counts three letters, the nul and six more letters. Without it
    // the string would end at the nul and be an ordinary name.
    again.insertObjectInProfilesAtIndex(unstorable, 0);
    again.setDefaultProfile(unstorable);
    EXPECT_EQ(defaults_->stringForKey("Default Window Settings"), "New settings");
    // Startup equalled the old default, so it followed to the new one and must name the same key.
    EXPECT_EQ(defaults_->stringForKey("Startup Window Settings"), "New settings");
    EXPECT_EQ(relaunch().defaultProfile()->name(), "New settings");
}

TEST_F(ManagerTest, UnreadableEntriesAreKeptAsTheyWere) {
    // Two ways to be unreadable: one entry declares another type, the other has font data that
    // cannot be decoded.
    TTValue bad = TTValue::Dictionary{{"type", "Window Group"}, {"name", "Bad"}};
    TTValue undecodable = TTValue::Dictionary{{"name", "Broken"}, {"Font", TTValue::Data{1, 2, 3}}};
    defaults_->setObject(TTValue::Dictionary{{"Bad", bad}, {"Broken", undecodable}, {"Good", listOf("Good")}},
                         "Window Settings");
    // Installed before load(), because the message is logged while the store is read.
    CapturedLog log;
    TTProfileManager& manager = load();
    EXPECT_EQ(namesOf(manager), (std::vector<std::string>{"Good"}));
    EXPECT_TRUE(log.contains("Bad cannot be read"));

    // The edit makes the manager write the store again. A store rebuilt from the loaded profiles
    // alone would lose both unreadable entries.
    manager.profileWithName("Good")->setValueForKey("top", "CommandString");
    EXPECT_EQ(store().at("Bad"), bad);
    EXPECT_EQ(store().at("Broken"), undecodable);
    // Their names stay taken.
    manager.insertObjectInProfilesAtIndex(named("Bad"), 1);
    // "Bad" is not among the loaded profiles, but a newcomer saved under that name would overwrite
    // the kept entry, so it becomes "Bad 1".
    EXPECT_EQ(namesOf(manager), (std::vector<std::string>{"Good", "Bad 1"}));
    // Good and Bad 1 are counted; the two kept entries are still not profiles.
    EXPECT_EQ(relaunch().countOfProfiles(), 2u);
    EXPECT_EQ(store().at("Bad"), bad);
}

TEST_F(ManagerTest, NameValidation) {
    TTProfileManager& manager = load();
    auto a = named("A"), b = named("B");
    manager.insertObjectInProfilesAtIndex(a, 0);
    manager.insertObjectInProfilesAtIndex(b, 1);

    std::string name;
    TTError error;
    // The name is still empty at this point, which is reported as too short with code 1.
    EXPECT_FALSE(a->validateName(name, &error));
    EXPECT_EQ(error.domain, "com.velmora.Vizadera.ErrorDomain");
    EXPECT_EQ(error.code, 1);
    EXPECT_EQ(error.localizedDescription, "The window settings name is too short.");
    EXPECT_EQ(error.localizedRecoverySuggestion, "Try entering a name with more characters.");

    name = "B";
    EXPECT_FALSE(a->validateName(name, &error));
    EXPECT_EQ(error.code, 2);
    EXPECT_EQ(error.localizedDescription, "The window settings \\U201CB\\U201D already exist.");
    EXPECT_EQ(error.localizedRecoverySuggestion, "Try entering a different name.");
    // A profile may keep the name it already has. The call also shows that the error argument can
    // be left out.
    EXPECT_TRUE(b->validateName(name));
    name = "New";
    EXPECT_TRUE(a->validateName(name));

    // With two already sharing a name, neither a third nor one of the two may take it.
    b->setName("A");
    name = "A";
    // This profile was never inserted, so it can only learn of the taken name through the shared
    // manager that load() installed.
    EXPECT_FALSE(named("Third")->validateName(name));
    // Here b already has this name, but so does a, so the allowance for a profile's own name does
    // not apply.
    EXPECT_FALSE(b->validateName(name));
    // Keyed validation reaches the same check.
    TTValue value = "";
    std::string reason;
    // The reason is the same text as the error's description, passed back as a plain string.
    EXPECT_FALSE(a->validateValueForKey(value, "name", &reason));
    EXPECT_EQ(reason, "The window settings name is too short.");
}

TEST_F(ManagerTest, CopyStyleChoicesClearTheCopyAttributesRole) {
    TTProfileManager& manager = load();
    auto a = named("A");
    manager.insertObjectInProfilesAtIndex(a, 0);
    manager.setCopyAttributesProfile(a);
    EXPECT_EQ(defaults_->stringForKey("CopyAttributesProfile"), "A");

    // Plain text chosen in the application: the next save must not bring "A" back.
    defaults_->setString(TTProfileManager::kNoAttributesMarker, "CopyAttributesProfile");
    // The role was changed in the defaults and not through the setter, so the manager has to look
    // there again rather than trust the profile it remembers.
    EXPECT_EQ(manager.copyAttributesProfile(), nullptr);
    // Any edit brings on a save, which would write "A" over the marker if the manager still
    // remembered it.
    a->setValueForKey("top", "CommandString");
    EXPECT_EQ(defaults_->stringForKey("CopyAttributesProfile"), TTProfileManager::kNoAttributesMarker);

    // The tab's own style (the key removed) clears it too.
    manager.setCopyAttributesProfile(a);
    defaults_->removeObject("CopyAttributesProfile");
    EXPECT_EQ(manager.copyAttributesProfile(), nullptr);

    // The marker never names a profile, even one called so.
    manager.insertObjectInProfilesAtIndex(named(TTProfileManager::kNoAttributesMarker), 1);
    defaults_->setString(TTProfileManager::kNoAttributesMarker, "CopyAttributesProfile");
    EXPECT_EQ(manager.copyAttributesProfile(), nullptr);
}

TEST_F(ManagerTest, AGoneCopyAttributesProfileLeavesItsRoleToNoLaterNamesake) {
    TTProfileManager& manager = load();
    auto a = named("A"), b = named("B");
    manager.insertObjectInProfilesAtIndex(a, 0);
    manager.insertObjectInProfilesAtIndex(b, 1);

    // Removed, and later a new profile gets the same name: the user never chose that one.
    manager.setCopyAttributesProfile(a);
    manager.removeObjectFromProfilesAtIndex(0);
    // Only B was left after the removal, so index 1 puts the new A at the end.
    manager.insertObjectInProfilesAtIndex(named("A"), 1);
    EXPECT_EQ(manager.copyAttributesProfile(), nullptr);

    // The same when a whole new set leaves it out; the plain-text choice stays as it is.
    manager.setCopyAttributesProfile(b);
    // Only the new A is passed in, so b leaves the collection while it holds the role.
    manager.setProfiles({manager.profileWithName("A")});
    manager.insertObjectInProfilesAtIndex(named("B"), 1);
    EXPECT_EQ(manager.copyAttributesProfile(), nullptr);
    // Roles are stored by name, so a name left behind in the defaults would match the new B on
    // loading even if the running manager had forgotten it.
    EXPECT_EQ(relaunch().copyAttributesProfile(), nullptr);

    defaults_->setString(TTProfileManager::kNoAttributesMarker, "CopyAttributesProfile");
    // Goes through manager_ because relaunch() has replaced the manager that the local reference
    // was bound to.
    manager_->removeObjectFromProfilesAtIndex(0);
    // A removal clears the stored role only for the profile that holds it, so the marker is
    // untouched.
    EXPECT_EQ(defaults_->stringForKey("CopyAttributesProfile"), TTProfileManager::kNoAttributesMarker);
}

TEST_F(ManagerTest, CopyingKeepsOwnValuesNamedLikeTheProfilesProperties) {
    // A settings file may hold any key, also one the profile uses for a property of its own.
    TTProfileManager& manager = load();
    auto role = named("Role");
    manager.insertObjectInProfilesAtIndex(role, 0);
    manager.setCopyAttributesProfile(role);
    // The keys parentProfile and copyAttributesProfile are also names of properties. Here they are
    // plain data from a file, with a string and a boolean as their values.
    auto imported = TTProfile::createWithPropertyListRepresentation(TTValue::Dictionary{
        {"name", "Imported"}, {"parentProfile", "Basic"}, {"copyAttributesProfile", true}});
    ASSERT_TRUE(imported);
    manager.insertObjectInProfilesAtIndex(imported, 1);

    // A tab's copy: same parent and own values, and no role taken or dropped on the way.
    std::shared_ptr<TTProfile> copy;
    // If the copy wrote these values through the keyed setters, the string could land on the
    // parent and the boolean could take the role away from "Role". The checks below cover both.
    EXPECT_NO_THROW(copy = imported->copy());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->parentProfile(), imported->parentProfile());
    EXPECT_EQ(copy->scopeValues(), imported->scopeValues());
    EXPECT_EQ(manager.copyAttributesProfile(), role);

    // Taking another profile's values in writes the old own values away.
    auto plain = named("Plain", {{"CommandString", "top"}});
    // The two clashing keys have to go as well here, again without touching the parent or the role
    // on the way.
    imported->setProfile(*plain);
    EXPECT_EQ(imported->scopeValues(), plain->scopeValues());
    EXPECT_EQ(manager.copyAttributesProfile(), role);
}

TEST_F(ManagerTest, LazyRolesAreLookedUpByNameAndSaved) {
    defaults_->setObject(TTValue::Dictionary{{"Remote", listOf("Remote")}}, "Window Settings");
    defaults_->setString("Remote", "Connection Window Settings");
    defaults_->setString("Remote", "CopyAttributesProfile");
    TTProfileManager& manager = load();
    EXPECT_EQ(manager.connectionProfile()->name(), "Remote");
    EXPECT_EQ(manager.copyAttributesProfile()->name(), "Remote");
    // Set after loading and still looked up, because this role is resolved when it is asked for. A
    // name that matches nothing gives null and not the default profile.
    defaults_->setString("Nobody", "Command Window Settings");
    EXPECT_EQ(manager.commandProfile(), nullptr);
}

TEST_F(ManagerTest, ProfileForCommandMatchesPlainText) {
    TTProfileManager& manager = load();
    auto ssh = named("ssh"), pattern = named("s?h"), whole = named("top -o cpu"),
         fallback = named("Fallback");
    // "s?h" goes in ahead of "ssh", so if names were treated as wildcards the first lookup would
    // return the wrong profile.
    for (auto& p : {pattern, ssh, whole, fallback})
        manager.insertObjectInProfilesAtIndex(p, manager.countOfProfiles());
    manager.setDefaultProfile(fallback);
    // The directory and the arguments are dropped here, leaving "ssh". In the two lookups after it
    // the arguments are part of the profile's name, so they have to match as well, with or without
    // a directory.
    EXPECT_EQ(manager.profileForCommand("/usr/bin/ssh example.org"), ssh);
    EXPECT_EQ(manager.profileForCommand("top -o cpu"), whole);
    EXPECT_EQ(manager.profileForCommand("/usr/bin/top -o cpu"), whole);
    // "shh" would fit "s?h" as a wildcard. As plain text it matches nothing, so the default
    // profile is used.
    EXPECT_EQ(manager.profileForCommand("shh host"), fallback);
    // The second argument is what to return when nothing matches, and it goes ahead of the
    // default. An empty command matches nothing.
    EXPECT_EQ(manager.profileForCommand("", ssh), ssh);
    EXPECT_EQ(manager.profileForCommand("vim", whole), whole);
}

TEST_F(ManagerTest, UndoTargetsEditTheCollection) {
    TTProfileManager& manager = load();
    auto a = named("A"), b = named("B"), c = named("C");
    manager.undoCompatibleInsertObjects({TTValue(a), TTValue(b)}, "profiles");
    EXPECT_EQ(namesOf(manager), (std::vector<std::string>{"A", "B"}));
    // An equal copy is not the profile: only the very object is removed.
    manager.undoCompatibleRemoveObjects({TTValue(a->copy())}, "profiles");
    EXPECT_EQ(manager.countOfProfiles(), 2u);
    // The replacement does not keep the position: a was first, while c ends up after B.
    manager.undoCompatibleReplaceObjects({TTValue(a)}, {TTValue(c)}, "profiles");
    EXPECT_EQ(namesOf(manager), (std::vector<std::string>{"B", "C"}));
    EXPECT_EQ(store().size(), 2u);

    auto panel = manager.profileSavePanel();
    EXPECT_EQ(panel.representedObjects.size(), 2u);
    EXPECT_EQ(panel.objectName, "window settings");
    EXPECT_EQ(panel.options.at("UseAsDefault"), TTValue(false));
    EXPECT_EQ(panel.options.at("RunCommandAsShell"), TTValue(true));
}

TEST_F(ManagerTest, ACorruptStoreIsSetAsideNotOverwritten) {
    TTProfileManager& manager = load();
    manager.insertObjectInProfilesAtIndex(named("Precious", {{"CommandString", "top"}}), 0);
    // The manager and then the defaults are let go before the file is touched, so neither can
    // write over the damage.
    manager_.reset();
    TTProfileManager::setSharedProfileManager(nullptr);
    defaults_->synchronize();
    defaults_.reset();

    // Damage the file as a crash of another writer might.
    auto file = TTUserDefaults::fileForProgram(kProgram);
    std::string bytes;
    {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Half of the bytes no longer make a complete property list, and they are kept here to compare
    // with the file that was set aside.
    std::string damaged = bytes.substr(0, bytes.size() / 2);
    // The temporary stream closes at the end of the statement, so the damaged bytes are in place
    // before the defaults open the file.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << damaged;

    CapturedLog log;
    defaults_ = std::make_unique<TTUserDefaults>(kProgram);
    TTProfileManager& fresh = load();
    EXPECT_EQ(fresh.countOfProfiles(), 0u);
    // Gives the defaults something to save. The write makes a new store under the usual name and
    // must leave the damaged one alone.
    fresh.insertObjectInProfilesAtIndex(named("New"), 0);
    defaults_->synchronize();

    std::vector<std::filesystem::path> aside;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
        if (entry.path().filename().string().find(".corrupt-") != std::string::npos)
            aside.push_back(entry.path());
    }
    // Fatal on failure, because the next line opens the first entry.
    ASSERT_EQ(aside.size(), 1u);
    std::ifstream in(aside[0], std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), damaged);
    EXPECT_TRUE(log.contains("moved aside"));
}

TEST_F(ManagerTest, SetProfileForNameUpdatesTheManagedObjectOrAdds) {
    TTProfileManager& manager = load();
    auto kept = named("Kept");
    manager.insertObjectInProfilesAtIndex(kept, 0);
    // The name argument decides and not the name of the profile passed in: Kept takes the row
    // count of 33 from "Other" but stays the same object under its own name.
    manager.setProfileForName(named("Other", {{"rowCount", 33}}), "Kept");
    ASSERT_EQ(manager.countOfProfiles(), 1u);
    EXPECT_EQ(manager.profiles()[0], kept);
    EXPECT_EQ(kept->scopeValueForKey("rowCount"), TTValue(33));
    manager.setProfileForName(named("x"), "Added");
    EXPECT_EQ(namesOf(manager), (std::vector<std::string>{"Kept", "Added"}));

    // A replacement under another managed profile's name is renamed, not merged.
    manager.replaceObjectInProfilesAtIndex(1, named("Kept"));
    EXPECT_EQ(namesOf(manager), (std::vector<std::string>{"Kept", "Kept 1"}));
    EXPECT_EQ(store().size(), 2u);
}

TEST_F(ManagerTest, UniqueNumbersAreWrittenInTheLocalesStyle) {
    TTProfileManager& manager = load();
    // Base and Base 1 to Base 999 make 1000 profiles, so the next free number is 1000, the first
    // one long enough to show a grouping separator.
    std::vector<std::shared_ptr<TTProfile>> profiles{named("Base")};
    for (int n = 1; n < 1000; ++n) profiles.push_back(named("Base " + std::to_string(n)));
    manager.setProfiles(profiles);
    // ICU's default locale belongs to the whole process, so it is copied here and put back at the
    // end for the tests that follow.
    std::string locale = uloc_getDefault();
    UErrorCode status = U_ZERO_ERROR;
    uloc_setDefault("en_US", &status);
    // EXPECT and not ASSERT, so that a mismatch cannot return before the locale is restored.
    EXPECT_EQ(manager.uniqueProfileNameWithBase("Base"), "Base 1,000");
    uloc_setDefault("de_DE", &status);
    EXPECT_EQ(manager.uniqueProfileNameWithBase("Base"), "Base 1.000");
    uloc_setDefault(locale.c_str(), &status);
}
