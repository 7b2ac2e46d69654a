// The managed profiles as a collection: insertion, removal, replacement, merging a whole set,
// and the undo targets that edit it by key path.

#include <algorithm>

#include "Vizadera/profiles/TTProfileManager.h"
#include "host/foundation/TTLog.h"
#include "host/foundation/TTRange.h"

namespace {

// Gives null for an object of another class. The collection accessors skip such elements, while
// the role setters receive the null.
std::shared_ptr<TTProfile> profileOf(const TTValue& value) {
    return std::dynamic_pointer_cast<TTProfile>(value.sharedObjectValue());
}

}  // namespace

const TTKeyTable& TTProfileManager::keys() {
    // Built once and chained to the base class's table.
    static const TTKeyTable table = [] {
        TTKeyTable table(&TTObject::keys());
        table.property(
            "profiles",
            [](const TTObject& object) {
                TTValue::Array profiles;
                for (const auto& profile : static_cast<const TTProfileManager&>(object).profiles_) {
                    profiles.push_back(TTValue(profile));
                }
                return TTValue(std::move(profiles));
            },
            [](TTObject& object, const TTValue& value) {
                std::vector<std::shared_ptr<TTProfile>> profiles;
                for (const auto& element : value.arrayValue()) {
                    if (auto profile = profileOf(element)) profiles.push_back(profile);
                }
                static_cast<TTProfileManager&>(object).setProfiles(profiles);
            });
        // The collection methods open a ChangeScope themselves, so the key is marked manual to
        // keep a second, automatic notice from being sent for the same change.
        table.manual("profiles");
        table.toMany<TTProfileManager>(
            "profiles",
            [](TTProfileManager& manager, const TTValue& element, size_t index) {
                if (auto profile = profileOf(element)) manager.insertObjectInProfilesAtIndex(profile, index);
            },
            [](TTProfileManager& manager, size_t index) { manager.removeObjectFromProfilesAtIndex(index); },
            [](TTProfileManager& manager, size_t index, const TTValue& element) {
                if (auto profile = profileOf(element)) manager.replaceObjectInProfilesAtIndex(index, profile);
            });
        // Has no value to read. The key exists so that observers can register for it, and
        // observeValueForKeyPath() raises its notices.
        table.property("profileKeys", [](const TTObject&) { return TTValue(); });
        // Takes member pointers as auto because some getters are const and the lazy ones are not.
        // The lazy ones may fill in the role while it is read, hence the const_cast below.
        auto role = [&table](const char* key, auto getter, auto setter) {
            table.property(
                key,
                [getter](const TTObject& object) {
                    return TTValue(
                        (const_cast<TTProfileManager&>(static_cast<const TTProfileManager&>(object)).*
                         getter)());
                },
                [setter](TTObject& object, const TTValue& value) {
                    (static_cast<TTProfileManager&>(object).*setter)(profileOf(value));
                });
            table.manual(key);
        };
        using M = TTProfileManager;
        role("defaultProfile", &M::defaultProfile, &M::setDefaultProfile);
        role("startupProfile", &M::startupProfile, &M::setStartupProfile);
        role("copyAttributesProfile", &M::copyAttributesProfile, &M::setCopyAttributesProfile);
        role("commandProfile", &M::commandProfile, &M::setCommandProfile);
        role("connectionProfile", &M::connectionProfile, &M::setConnectionProfile);
        role("manPageProfile", &M::manPageProfile, &M::setManPageProfile);
        return table;
    }();
    return table;
}

// Keys of unreadable entries count as taken although no profile shows them, since a save writes
// those entries back. The exception lets a replacement disregard the profile it is about to push
// out.
bool TTProfileManager::isNameTaken(const std::string& name, const TTProfile* except) const {
    if (unreadable_.count(name)) return true;
    return std::any_of(profiles_.begin(), profiles_.end(), [&](const auto& profile) {
        return profile.get() != except && profile->name() == name;
    });
}

void TTProfileManager::insertObjectInProfilesAtIndex(std::shared_ptr<TTProfile> profile, size_t index) {
    if (!profile) return;
    // An index equal to the count appends: with three profiles 3 is accepted and 4 raises.
    if (index > profiles_.size()) throw TTRangeException("index beyond the managed profiles");
    // Compared by identity. A second entry for the same object would register the observer twice
    // and put one profile into the store under two keys.
    if (std::find(profiles_.begin(), profiles_.end(), profile) != profiles_.end()) {
        TTLog(TTLogLevel::Error, "profile store: %s is managed already", profile->name().c_str());
        return;
    }
    // Names are what the store is keyed by: a taken one would lose a profile at the next save.
    if (isNameTaken(profile->name())) profile->setName(uniqueProfileNameWithBase(profile->name()));
    {
        // The inner block ends the change scope before the save, so observers of "profiles" hear
        // of the insertion first. Observation starts after the renaming above, which therefore
        // triggers no save of its own.
        ChangeScope change(this, TTKeyValueChangeKind::Insertion, TTIndexSet(index), "profiles");
        profiles_.insert(profiles_.begin() + static_cast<std::ptrdiff_t>(index), profile);
        startObserving(*profile);
    }
    save();
}

void TTProfileManager::removeObjectFromProfilesAtIndex(size_t index) {
    if (index >= profiles_.size()) throw TTRangeException("index beyond the managed profiles");
    // This copy keeps the profile alive after the erase, for the role comparisons and the tab
    // switch below.
    std::shared_ptr<TTProfile> removed = profiles_[index];
    {
        ChangeScope change(this, TTKeyValueChangeKind::Removal, TTIndexSet(index), "profiles");
        stopObserving(*removed);
        profiles_.erase(profiles_.begin() + static_cast<std::ptrdiff_t>(index));
    }
    auto equal = [&](const std::shared_ptr<TTProfile>& role) { return role && role->isEqual(*removed); };
    // The default is settled before the startup role, which falls back to it. The removed profile
    // is already out of the vector, so front() is one that remains; when the last profile goes,
    // both roles become null.
    if (equal(defaultProfile_)) assignRole(Role::Default, profiles_.empty() ? nullptr : profiles_.front());
    if (equal(startupProfile_)) assignRole(Role::Startup, defaultProfile_);
    // Clearing the pointer alone would not be enough: a save leaves the stored name untouched when
    // the role is unset, and the lazy getter would look that name up again.
    if (equal(copyAttributesProfile_)) dropCopyAttributesRole();
    for (Role role : {Role::Command, Role::Connection, Role::ManPage}) {
        if (equal(slot(role))) assignRole(role, nullptr);
    }
    save();
    // Runs after the roles are settled, because the tabs are moved to the default profile and that
    // may just have changed.
    switchTabsShowing({removed});
}

void TTProfileManager::replaceObjectInProfilesAtIndex(size_t index, std::shared_ptr<TTProfile> profile) {
    if (!profile) return;
    if (index >= profiles_.size()) throw TTRangeException("index beyond the managed profiles");
    std::shared_ptr<TTProfile> old = profiles_[index];
    if (old == profile) return;
    if (std::find(profiles_.begin(), profiles_.end(), profile) != profiles_.end()) {
        TTLog(TTLogLevel::Error, "profile store: %s is managed already", profile->name().c_str());
        return;
    }
    // The outgoing profile's name may be reused as it is. Replacing "Basic" with another "Basic"
    // keeps the name, while a newcomer called "Pro" is renumbered if a different managed profile
    // is already called that.
    if (isNameTaken(profile->name(), old.get()) && profile->name() != old->name()) {
        profile->setName(uniqueProfileNameWithBase(profile->name()));
    }
    {
        ChangeScope change(this, TTKeyValueChangeKind::Replacement, TTIndexSet(index), "profiles");
        stopObserving(*old);
        profiles_[index] = profile;
        startObserving(*profile);
    }
    // The roles move only once the new profile is in the collection, since a role accepts managed
    // profiles only. One profile may hold several roles, so all six are checked.
    for (Role role : {Role::Default, Role::Startup, Role::CopyAttributes, Role::Command, Role::Connection,
                      Role::ManPage}) {
        if (slot(role) && slot(role)->isEqual(*old)) setRole(role, profile);
    }
    // Needed even though setting a role saves, because the old profile may have held none.
    save();
    switchTabsShowing({old});
}

// Existing profiles keep their places and new ones go to the end, so the result need not follow
// the given order. With A and B managed and C and B given, B takes the given values, C is appended
// and A is removed unless it equals one of those given: the result is B, C.
void TTProfileManager::setProfiles(const std::vector<std::shared_ptr<TTProfile>>& profiles) {
    if (profiles == profiles_) return;
    // This scope stays open until the method returns, so the save and the tab switch happen before
    // observers are told of the new set.
    ChangeScope change(this, "profiles");
    for (const auto& given : profiles) {
        if (!given) continue;
        auto managed = std::find_if(profiles_.begin(), profiles_.end(),
                                    [&](const auto& p) { return p->name() == given->name(); });
        if (managed != profiles_.end()) {
            (*managed)->setProfile(*given);
        } else {
            profiles_.push_back(given);
            startObserving(*given);
        }
    }
    std::vector<std::shared_ptr<TTProfile>> removed;
    for (auto it = profiles_.begin(); it != profiles_.end();) {
        // Tested after the merge, when a managed profile that took over given values is expected
        // to equal its source. Testing earlier would remove profiles that were merely edited.
        bool kept = std::any_of(profiles.begin(), profiles.end(),
                                [&](const auto& given) { return given && (*it)->isEqual(*given); });
        if (kept) {
            ++it;
            continue;
        }
        stopObserving(**it);
        removed.push_back(*it);
        it = profiles_.erase(it);
    }
    // Here the roles are matched by identity, unlike in the single removal. A null role is not
    // found either, so an unset default or startup role is filled, while the others are checked
    // for null first.
    auto managed = [&](const std::shared_ptr<TTProfile>& role) {
        return std::find(profiles_.begin(), profiles_.end(), role) != profiles_.end();
    };
    if (!managed(defaultProfile_)) assignRole(Role::Default, profiles_.empty() ? nullptr : profiles_.front());
    if (!managed(startupProfile_)) assignRole(Role::Startup, defaultProfile_);
    if (copyAttributesProfile_ && !managed(copyAttributesProfile_)) dropCopyAttributesRole();
    for (Role role : {Role::Command, Role::Connection, Role::ManPage}) {
        if (slot(role) && !managed(slot(role))) assignRole(role, nullptr);
    }
    save();
    switchTabsShowing(removed);
}

void TTProfileManager::setProfileForName(const std::shared_ptr<TTProfile>& profile, const std::string& name) {
    if (!profile) return;
    // Renaming comes first, so a profile that is already managed is then found under the new name
    // and nothing is left to do. If a different profile is found, it takes over the values and the
    // given object stays outside the store. If the name is held by an unreadable entry, insertion
    // gives the profile a numbered one.
    profile->setName(name);
    if (auto managed = profileWithName(name)) {
        if (managed != profile) managed->setProfile(*profile);
        return;
    }
    insertObjectInProfilesAtIndex(profile, profiles_.size());
}

// Tabs are matched by equality, so a tab showing an equal copy is switched too. After a
// replacement they go to the default profile, which is the replacement only if the old one held
// that role. With no default left, tabs keep what they show.
void TTProfileManager::switchTabsShowing(const std::vector<std::shared_ptr<TTProfile>>& removed) {
    if (!openTabs_ || removed.empty()) return;
    for (TTProfileTab* tab : openTabs_->openTabs()) {
        if (!tab) continue;
        auto shown = tab->profile();
        if (!shown) continue;
        bool gone =
            std::any_of(removed.begin(), removed.end(), [&](const auto& p) { return p->isEqual(*shown); });
        if (gone && defaultProfile_) tab->setSelectedProfile(defaultProfile_);
    }
}

// ---- Undo targets ----

void TTProfileManager::undoCompatibleSetValue(const TTValue& value, const std::string& keyPath) {
    setValueForKeyPath(value, keyPath);
}

void TTProfileManager::undoCompatibleInsertObjects(const TTValue::Array& objects,
                                                   const std::string& keyPath) {
    // The count is read again for every object, so they are appended in order: onto three
    // elements, two objects go to 3 and 4. An element that the collection ignores leaves no gap.
    for (const auto& object : objects) insertValueAtIndex(object, valueForKeyPath(keyPath).count(), keyPath);
}

void TTProfileManager::undoCompatibleRemoveObjects(const TTValue::Array& objects,
                                                   const std::string& keyPath) {
    for (const auto& object : objects) {
        // Fetched anew for each object, because the previous removal shifted the indexes. Only the
        // first match goes: taking one 5 out of 5, 7, 5 leaves 7, 5. An object that is not found
        // is passed over.
        const TTValue::Array current = valueForKeyPath(keyPath).arrayValue();
        for (size_t i = 0; i < current.size(); ++i) {
            // Profiles by identity, so that an equal but different profile stays.
            bool same =
                object.isObject() ? current[i].objectValue() == object.objectValue() : current[i] == object;
            if (same) {
                removeValueAtIndex(i, keyPath);
                break;
            }
        }
    }
}

void TTProfileManager::undoCompatibleReplaceObjects(const TTValue::Array& oldObjects,
                                                    const TTValue::Array& newObjects,
                                                    const std::string& keyPath) {
    // Removing first frees the old names, so a new profile with the same name is not renamed on
    // insertion. The new objects go to the end, not to the old positions, and roles held by the
    // old profiles have by then passed on or been cleared.
    undoCompatibleRemoveObjects(oldObjects, keyPath);
    undoCompatibleInsertObjects(newObjects, keyPath);
}
