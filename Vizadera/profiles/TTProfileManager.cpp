// The profile store: making the single manager, loading and saving, and hearing of changes.

#include "Vizadera/profiles/TTProfileManager.h"

#include <map>

#include "Vizadera/profiles/TTProfileExceptions.h"
#include "Vizadera/profiles/TTProfileStrings.h"
#include "host/foundation/TTLog.h"
#include "host/foundation/TTPropertyList.h"

namespace {

// Only the addresses of these two matter. They tell observeValueForKeyPath() which registration a
// notice belongs to, and removal has to pass the same address as registration did.
int kProfileContext;
int kCopyStyleContext;

constexpr const char* kStoreKey = "Window Settings";
constexpr const char* kVersionKey = "ProfileCurrentVersion";
constexpr const char* kCopyAttributesKey = "CopyAttributesProfile";

std::shared_ptr<TTProfileManager>& sharedSlot() {
    static std::shared_ptr<TTProfileManager> manager;
    return manager;
}

}  // namespace

// Loading waits until the object is fully constructed, because it inserts profiles and thereby
// registers the manager as their observer. The constructor is public for the sake of make_shared;
// the private Passkey type steers other code to this function.
std::shared_ptr<TTProfileManager> TTProfileManager::create(TTUserDefaults& defaults) {
    auto manager = std::make_shared<TTProfileManager>(Passkey{}, defaults);
    manager->loadFromDefaults(defaults);
    return manager;
}

TTProfileManager::TTProfileManager(Passkey, TTUserDefaults& defaults) : defaults_(defaults) {
    // Supplies a name for the manual-page role when the user has chosen none, so a stored profile
    // called "Man Page" is picked up by itself.
    defaults_.registerDefaults({{"Man Page Window Settings", "Man Page"}});
    // The application's copy-style choice is stored beside the role; a choice of plain text or
    // of the tab's own style must clear the role, or the next save would write it back.
    defaults_.addObserver(this, kCopyAttributesKey, TTKeyValueObservingOptionNew, &kCopyStyleContext);
}

// Profiles are shared and may outlive the manager, so each one has to forget its pointer to this
// observer, as do the defaults.
TTProfileManager::~TTProfileManager() {
    defaults_.removeObserver(this, kCopyAttributesKey, &kCopyStyleContext);
    for (const auto& profile : profiles_) stopObserving(*profile);
}

// The reference is to the slot itself, so it sees the manager that setSharedProfileManager() puts
// there before the return.
TTProfileManager& TTProfileManager::sharedProfileManager() {
    auto& manager = sharedSlot();
    if (!manager) setSharedProfileManager(create(TTUserDefaults::standardUserDefaults()));
    return *manager;
}

void TTProfileManager::setSharedProfileManager(std::shared_ptr<TTProfileManager> manager) {
    // The roles take their copy first, since the move on the next line empties the argument. Null
    // clears both places, and the next sharedProfileManager() call then makes a new manager.
    TTProfileRoles::setShared(manager);
    sharedSlot() = std::move(manager);
}

// ---- Loading and saving ----

void TTProfileManager::loadFromDefaults(TTUserDefaults& defaults) {
    // While this is set saveToDefaults() does nothing. Insertions and removals below each ask for
    // a save, and a half-loaded store would otherwise overwrite the stored one. The guard object
    // resets the flag on an exception as well.
    isLoadingFromDefaults_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{isLoadingFromDefaults_};

    // The old version is kept in a local because the font step below still needs it after the
    // stored number has been raised. A newer stored version is not lowered.
    const double version = defaults.doubleForKey(kVersionKey);
    if (version < TTProfile::kCurrentVersion) defaults.setDouble(TTProfile::kCurrentVersion, kVersionKey);

    TTValue storedValue = defaults.objectForKey(kStoreKey);
    if (!storedValue.isNull() && !storedValue.isDictionary()) {
        TTLog(TTLogLevel::Error, "profile store: \"%s\" is not a dictionary; no profiles are loaded",
              kStoreKey);
    }
    TTValue::Dictionary stored = storedValue.dictionaryValue();

    // Counts down so that a removal does not shift the indexes still to be visited. With three
    // profiles it visits 2, 1, 0; with none the body is not entered.
    for (size_t i = profiles_.size(); i-- > 0;) {
        if (!stored.count(profiles_[i]->name())) removeObjectFromProfilesAtIndex(i);
    }
    unreadable_.clear();

    bool changed = false;
    // The list is taken by reference: assigning to it updates the dictionary that is written back
    // after the loop.
    for (auto& [name, list] : stored) {
        // On a reload the managed object is updated in place, so role pointers and observers stay
        // attached to it.
        if (auto managed = profileWithName(name)) {
            if (!managed->setPropertyListRepresentation(list)) {
                TTLog(TTLogLevel::Error, "profile store: the stored profile %s is not fully readable",
                      name.c_str());
            }
            if (managed->name() != name) managed->setName(name);
            continue;
        }
        auto profile = TTProfile::createWithPropertyListRepresentation(list);
        if (!profile) {
            TTLog(TTLogLevel::Error,
                  "profile store: the stored profile %s cannot be read; it is kept as it is", name.c_str());
            unreadable_[name] = list;
            continue;
        }
        // The key is what keeps names unique; an inner name that differs yields to it.
        if (profile->name() != name) {
            TTLog(TTLogLevel::Warning, "profile store: the profile stored as %s calls itself %s; it keeps %s",
                  name.c_str(), profile->name().c_str(), name.c_str());
            profile->setName(name);
        }
        // Applies to stores older than 2.0 only: a profile using Quorrin without antialiasing has
        // antialiasing turned on, and its stored form is rebuilt to match.
        if (version < 2.0 && profile->fontForKey("Font").familyName() == "Quorrin" &&
            !profile->boolForKey("FontAntialias")) {
            profile->setValueForKey(true, "FontAntialias");
            list = TTValue(profile->propertyListRepresentation());
            changed = true;
        }
        if (profile->updateProfileIfNecessary()) {
            list = TTValue(profile->propertyListRepresentation());
            changed = true;
        }
        // Insertion comes last because it starts observation; the renaming and upgrading above
        // therefore send no change notices through the manager.
        insertObjectInProfilesAtIndex(profile, profiles_.size());
    }
    // Writes directly, since save() is blocked during loading. It would also store the role names,
    // which have not been read yet.
    if (changed) {
        defaults.setObject(TTValue(stored), kStoreKey);
        defaults.synchronize();
    }

    // A role whose stored name matches no managed profile is left as it was, except that the
    // default falls back to the first profile. The copy-attributes role is not resolved here; its
    // getter looks it up when needed.
    auto named = [&](const char* key) { return profileWithName(defaults.stringForKey(key)); };
    auto defaultProfile = named(infoOf(Role::Default).defaultsKey);
    if (!defaultProfile && !profiles_.empty()) defaultProfile = profiles_.front();
    assignRole(Role::Default, defaultProfile);
    // As the default setter does: an unset startup role follows the default.
    if (!startupProfile_) assignRole(Role::Startup, defaultProfile);
    for (Role role : {Role::Startup, Role::Command, Role::Connection, Role::ManPage}) {
        if (auto profile = named(infoOf(role).defaultsKey)) assignRole(role, profile);
    }
}

void TTProfileManager::saveToDefaults(TTUserDefaults& defaults) {
    if (isLoadingFromDefaults_) return;
    TTValue::Dictionary stored;
    // Candidates also avoid the names of profiles not yet written. For "Basic", "Basic", "Basic 1"
    // the second becomes "Basic 2", because "Basic 1" is still needed by the third.
    auto freeKey = [&](const std::string& name) {
        if (!stored.count(name)) return name;
        for (int n = 1;; ++n) {
            std::string candidate = name + " " + std::to_string(n);
            if (!stored.count(candidate) && !isNameTaken(candidate) && !unreadable_.count(candidate)) {
                return candidate;
            }
        }
    };
    // The key each profile went under; a role names that key, which is the name it loads with.
    std::map<const TTProfile*, std::string> storedAs;
    for (const auto& profile : profiles_) {
        // A name no property list can hold (a NUL inside) would make the whole store unwritable.
        std::string name = profile->name();
        if (!TTPropertyList::write(TTValue(name))) name = TTLocalizedProfileString("New settings");
        std::string key = freeKey(name);
        if (key != profile->name()) {
            TTLog(TTLogLevel::Warning, "profile store: two profiles are named %s; one is stored as %s",
                  profile->name().c_str(), key.c_str());
        }
        stored[key] = TTValue(profile->propertyListRepresentation());
        storedAs.emplace(profile.get(), key);
    }
    // Unreadable entries go last, so a managed profile keeps its name and the entry set aside
    // takes a numbered key if the two collide.
    for (const auto& [name, list] : unreadable_) stored[freeKey(name)] = list;
    defaults.setObject(TTValue(std::move(stored)), kStoreKey);

    auto storedName = [&](const TTProfile& profile) {
        auto found = storedAs.find(&profile);
        return found == storedAs.end() ? profile.name() : found->second;
    };
    for (Role role : {Role::Default, Role::Startup, Role::Command, Role::Connection, Role::ManPage}) {
        const auto& profile = slot(role);
        defaults.setObject(profile ? TTValue(storedName(*profile)) : TTValue(), infoOf(role).defaultsKey);
    }
    // Written only when a profile holds the role. Without one the key may carry the plain-text
    // marker, which a save must leave alone.
    if (copyAttributesProfile_) defaults.setString(storedName(*copyAttributesProfile_), kCopyAttributesKey);
}

void TTProfileManager::synchronize() { saveToDefaults(defaults_); }

void TTProfileManager::save() { saveToDefaults(defaults_); }

// ---- Change propagation ----

void TTProfileManager::startObserving(TTProfile& profile) {
    // The prior option brings a notice before the change as well as after it, which the manager
    // needs to pass on a matching pair. Each profile in the collection is registered once, and
    // every path that takes one out calls stopObserving().
    profile.addObserver(this, "profileKeys", TTKeyValueObservingOptionPrior, &kProfileContext);
}

void TTProfileManager::stopObserving(TTProfile& profile) {
    profile.removeObserver(this, "profileKeys", &kProfileContext);
}

void TTProfileManager::observeValueForKeyPath(const std::string& keyPath, TTObject* object,
                                              const TTKeyValueChange& change, void* context) {
    if (context == &kProfileContext) {
        // The will and did calls have to balance, one pair for each change. Saving between them
        // means that observers of "profileKeys" find the new values already stored.
        if (change.isPrior) {
            willChangeValueForKey("profileKeys");
        } else {
            save();
            didChangeValueForKey("profileKeys");
        }
        return;
    }
    // The manager's own saves put a profile name under this key; such a value is neither null nor
    // the marker, so it leaves the role in place.
    if (context == &kCopyStyleContext && copyAttributesProfile_) {
        TTValue choice = defaults_.objectForKey(kCopyAttributesKey);
        if (choice.isNull() || choice == TTValue(kNoAttributesMarker)) setCopyAttributesProfile(nullptr);
    }
}
