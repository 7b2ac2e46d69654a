// The six profile roles and how they follow each other.

#include <algorithm>

#include "Vizadera/profiles/TTProfileExceptions.h"
#include "Vizadera/profiles/TTProfileManager.h"

// Keeps one profile per role and lets callers read, set and drop it. Setters go through setRole,
// which swaps the given profile for the managed one equal to it, stores it through assignRole and
// saves. The lazy getters fill an empty role from the name kept in the user defaults, so a plain
// read may also set a role and save. A change of the default profile can carry the startup profile
// along.
const TTProfileManager::RoleInfo& TTProfileManager::infoOf(Role role) {
    static const RoleInfo infos[] = {
        {"defaultProfile", "Default Window Settings"},       {"startupProfile", "Startup Window Settings"},
        {"copyAttributesProfile", "CopyAttributesProfile"},  {"commandProfile", "Command Window Settings"},
        {"connectionProfile", "Connection Window Settings"}, {"manPageProfile", "Man Page Window Settings"},
    };
    // The role's numeric value is the index, so the table rows must stay in the order of the Role
    // enumerators, and a new role needs a row at its own position.
    return infos[static_cast<int>(role)];
}

// Returns a reference to the member itself, so assignRole can write through it. ManPage leaves the
// switch for the shared return at the end, which gives every path a value.
std::shared_ptr<TTProfile>& TTProfileManager::slot(Role role) {
    switch (role) {
        case Role::Default:
            return defaultProfile_;
        case Role::Startup:
            return startupProfile_;
        case Role::CopyAttributes:
            return copyAttributesProfile_;
        case Role::Command:
            return commandProfile_;
        case Role::Connection:
            return connectionProfile_;
        case Role::ManPage:
            break;
    }
    return manPageProfile_;
}

// Turns a profile from outside into the instance held in profiles_, or null when none is equal.
// Roles are stored as that instance, not as an equal copy.
std::shared_ptr<TTProfile> TTProfileManager::managedProfileEqualTo(const TTProfile& profile) const {
    // The very object first, so that of two equal profiles the one asked for is taken.
    for (const auto& managed : profiles_) {
        if (managed.get() == &profile) return managed;
    }
    for (const auto& managed : profiles_) {
        if (managed->isEqual(profile)) return managed;
    }
    return nullptr;
}

// The bare store: it neither checks that the profile is managed nor saves, which is left to the
// caller. The change scope is created before the assignment and lives until the function returns,
// so it encloses the new value.
void TTProfileManager::assignRole(Role role, std::shared_ptr<TTProfile> profile) {
    std::shared_ptr<TTProfile>& current = slot(role);
    if (current == profile) return;
    ChangeScope change(this, infoOf(role).key);
    current = std::move(profile);
}

void TTProfileManager::setRole(Role role, std::shared_ptr<TTProfile> profile) {
    // Compares pointers, not contents: setting the very object already in the role ends here
    // without a save, and so does clearing an empty role.
    if (slot(role) == profile) return;
    std::shared_ptr<TTProfile> managed;
    if (profile) {
        managed = managedProfileEqualTo(*profile);
        if (!managed) {
            throw TTInvalidArgumentException("The window settings " + profile->description() +
                                             " are not managed by this settings manager.");
        }
    }
    // This must run before assignRole, because oldDefault is a reference to defaultProfile_ and
    // would then show the new profile. If default and startup are both A, setting the default to B
    // moves startup to B first; a startup profile C that differs from A stays. The nested call has
    // role Startup, so it goes no deeper.
    if (role == Role::Default) {
        const auto& oldDefault = defaultProfile_;
        bool startupFollows = !startupProfile_ || (oldDefault && startupProfile_->isEqual(*oldDefault));
        if (startupFollows) setStartupProfile(managed);
    }
    assignRole(role, managed);
    save();
}

// An empty role is looked up again on each call until a profile matches. Going through setRole
// means that a match is announced and saved like an explicit choice.
std::shared_ptr<TTProfile> TTProfileManager::lazyRole(Role role) {
    std::shared_ptr<TTProfile> current = slot(role);
    if (current) return current;
    std::string name = defaults_.stringForKey(infoOf(role).defaultsKey);
    // The plain-text marker names no profile, even one that happens to be called so.
    if (role == Role::CopyAttributes && name == kNoAttributesMarker) return nullptr;
    if (auto profile = profileWithName(name)) setRole(role, profile);
    // Read afresh, since setRole may just have filled it; without a match it is still null.
    return slot(role);
}

void TTProfileManager::dropCopyAttributesRole() {
    assignRole(Role::CopyAttributes, nullptr);
    // The name left behind would hand the role to the next profile given that name.
    const char* key = infoOf(Role::CopyAttributes).defaultsKey;
    // The marker stays, since lazyRole reads it as the choice of no profile; any other name is
    // removed.
    if (defaults_.stringForKey(key) != kNoAttributesMarker) defaults_.removeObject(key);
}

void TTProfileManager::setDefaultProfile(std::shared_ptr<TTProfile> profile) {
    setRole(Role::Default, std::move(profile));
}
void TTProfileManager::setStartupProfile(std::shared_ptr<TTProfile> profile) {
    setRole(Role::Startup, std::move(profile));
}
std::shared_ptr<TTProfile> TTProfileManager::copyAttributesProfile() {
    return lazyRole(Role::CopyAttributes);
}
void TTProfileManager::setCopyAttributesProfile(std::shared_ptr<TTProfile> profile) {
    setRole(Role::CopyAttributes, std::move(profile));
}
std::shared_ptr<TTProfile> TTProfileManager::commandProfile() { return lazyRole(Role::Command); }
void TTProfileManager::setCommandProfile(std::shared_ptr<TTProfile> profile) {
    setRole(Role::Command, std::move(profile));
}
std::shared_ptr<TTProfile> TTProfileManager::connectionProfile() { return lazyRole(Role::Connection); }
void TTProfileManager::setConnectionProfile(std::shared_ptr<TTProfile> profile) {
    setRole(Role::Connection, std::move(profile));
}
std::shared_ptr<TTProfile> TTProfileManager::manPageProfile() { return lazyRole(Role::ManPage); }
void TTProfileManager::setManPageProfile(std::shared_ptr<TTProfile> profile) {
    setRole(Role::ManPage, std::move(profile));
}
