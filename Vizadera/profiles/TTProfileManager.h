#pragma once
// TTProfileManager: the single store of the user's profiles (the managed profiles) and of the
// six profile roles, kept in the user defaults:
//
//     "Window Settings"              name -> profile property list, one per managed profile
//     "Default Window Settings"      name of the default profile (new windows, the fallback)
//     "Startup Window Settings"      name of the startup profile
//     "CopyAttributesProfile"        name of the copy-attributes profile, or the plain-text
//                                    marker, or absent (copy with the tab's own style)
//     "Command Window Settings", "Connection Window Settings", "Man Page Window Settings"
//     "ProfileCurrentVersion"        the version of the stored profiles
//
// Every change of a managed profile or a role is saved at once. Names stay unique: an inserted
// profile whose name is taken is renamed, a stored entry is named by its key, and a save never
// drops a profile (two that came to share a name are stored under distinct keys). Entries that
// cannot be read are kept aside and written back unchanged.
//
// Observable: "profiles" (to-many), "profileKeys" (any change of any managed profile, saved
// between the before and after notices) and the role keys "defaultProfile", "startupProfile",
// "copyAttributesProfile", "commandProfile", "connectionProfile", "manPageProfile".
// Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "Vizadera/profiles/TTOpenTabs.h"
#include "Vizadera/profiles/TTProfile.h"
#include "Vizadera/profiles/TTProfileRoles.h"
#include "host/foundation/TTObject.h"
#include "host/foundation/TTUserDefaults.h"

// What the save-settings panel is made of; the application layer builds the panel from it.
struct TTProfileSavePanelConfiguration {
    std::vector<std::shared_ptr<TTProfile>> representedObjects;
    std::string objectName;
    bool objectNameCountable = false;
    std::string accessoryInterface;
    // TTProfileSaveOptions: "UseAsDefault", "RunCommandAsShell".
    TTValue::Dictionary options;
};

class TTProfileManager : public TTObject, public TTProfileRoles {
    struct Passkey {};

public:
    // The marker under "CopyAttributesProfile" that asks for plain-text copies.
    static constexpr const char* kNoAttributesMarker = "com.velmora.Vizadera.no-attributes";

    // A manager loaded from the given defaults, which must outlive it.
    static std::shared_ptr<TTProfileManager> create(TTUserDefaults& defaults);
    TTProfileManager(Passkey, TTUserDefaults& defaults);
    ~TTProfileManager() override;
    TTProfileManager(const TTProfileManager&) = delete;
    TTProfileManager& operator=(const TTProfileManager&) = delete;

    // The single manager, made on first use over the standard user defaults.
    static TTProfileManager& sharedProfileManager();
    // Makes another manager the single one (the application's, or a test's); none forgets it.
    static void setSharedProfileManager(std::shared_ptr<TTProfileManager> manager);

    void loadFromDefaults(TTUserDefaults& defaults);
    void saveToDefaults(TTUserDefaults& defaults);
    // Saves to the manager's own defaults.
    void synchronize();
    TTUserDefaults& userDefaults() const { return defaults_; }

    // ---- The managed profiles ----

    std::vector<std::shared_ptr<TTProfile>> profiles() const { return profiles_; }
    size_t countOfProfiles() const { return profiles_.size(); }
    // Raises TTRangeException for an index past the end.
    void insertObjectInProfilesAtIndex(std::shared_ptr<TTProfile> profile, size_t index);
    void removeObjectFromProfilesAtIndex(size_t index);
    void replaceObjectInProfilesAtIndex(size_t index, std::shared_ptr<TTProfile> profile);
    // Merges by name, so that the managed objects (and their observers) stay.
    void setProfiles(const std::vector<std::shared_ptr<TTProfile>>& profiles);
    // Renames the profile; a managed profile of that name takes its values, else it is added.
    void setProfileForName(const std::shared_ptr<TTProfile>& profile, const std::string& name);
    // The managed profile with exactly this name, when exactly one has it.
    std::shared_ptr<TTProfile> profileWithName(const std::string& name) const;
    // The base, or the base, a space and the first free number (localized, grouped).
    std::string uniqueProfileNameWithBase(const std::string& base) const;
    // The profile named like the command line, its arguments, or its first argument (plain
    // text, no patterns); else the fallback, else the default profile.
    std::shared_ptr<TTProfile> profileForCommand(const std::string& command,
                                                 const std::shared_ptr<TTProfile>& fallback = nullptr) const;

    // ---- Roles ----
    // Setters take the managed profile equal to the argument; an unmanaged one raises
    // TTInvalidArgumentException. The lazy getters look the role up by the name stored in
    // the defaults when it is unset.

    std::shared_ptr<TTProfile> defaultProfile() const { return defaultProfile_; }
    void setDefaultProfile(std::shared_ptr<TTProfile> profile);
    std::shared_ptr<TTProfile> startupProfile() const { return startupProfile_; }
    void setStartupProfile(std::shared_ptr<TTProfile> profile);
    std::shared_ptr<TTProfile> copyAttributesProfile() override;
    void setCopyAttributesProfile(std::shared_ptr<TTProfile> profile) override;
    std::shared_ptr<TTProfile> commandProfile();
    void setCommandProfile(std::shared_ptr<TTProfile> profile);
    std::shared_ptr<TTProfile> connectionProfile();
    void setConnectionProfile(std::shared_ptr<TTProfile> profile);
    std::shared_ptr<TTProfile> manPageProfile();
    void setManPageProfile(std::shared_ptr<TTProfile> profile);

    std::vector<std::shared_ptr<TTProfile>> managedProfiles() const override { return profiles_; }

    // ---- Tabs, panels, undo ----

    // The open tabs to switch when their profile leaves the store; not retained.
    void setOpenTabs(TTOpenTabs* tabs) { openTabs_ = tabs; }
    TTProfileSavePanelConfiguration profileSavePanel() const;

    void undoCompatibleSetValue(const TTValue& value, const std::string& keyPath);
    void undoCompatibleInsertObjects(const TTValue::Array& objects, const std::string& keyPath);
    void undoCompatibleRemoveObjects(const TTValue::Array& objects, const std::string& keyPath);
    void undoCompatibleReplaceObjects(const TTValue::Array& oldObjects, const TTValue::Array& newObjects,
                                      const std::string& keyPath);

    static const TTKeyTable& keys();
    const TTKeyTable& keyTable() const override { return keys(); }
    void observeValueForKeyPath(const std::string& keyPath, TTObject* object, const TTKeyValueChange& change,
                                void* context) override;

private:
    enum class Role { Default, Startup, CopyAttributes, Command, Connection, ManPage };
    struct RoleInfo {
        const char* key;          // observable key
        const char* defaultsKey;  // user-defaults key
    };
    static const RoleInfo& infoOf(Role role);
    std::shared_ptr<TTProfile>& slot(Role role);
    void setRole(Role role, std::shared_ptr<TTProfile> profile);
    // Sets the role without the equality check and the save.
    void assignRole(Role role, std::shared_ptr<TTProfile> profile);
    std::shared_ptr<TTProfile> lazyRole(Role role);
    // Drops the copy-attributes role of a profile that left the store, and its stored name.
    void dropCopyAttributesRole();

    void startObserving(TTProfile& profile);
    void stopObserving(TTProfile& profile);
    // The first managed profile equal to the given one.
    std::shared_ptr<TTProfile> managedProfileEqualTo(const TTProfile& profile) const;
    bool isNameTaken(const std::string& name, const TTProfile* except = nullptr) const;
    void switchTabsShowing(const std::vector<std::shared_ptr<TTProfile>>& removed);
    void save();

    TTUserDefaults& defaults_;
    std::vector<std::shared_ptr<TTProfile>> profiles_;
    std::shared_ptr<TTProfile> defaultProfile_;
    std::shared_ptr<TTProfile> startupProfile_;
    std::shared_ptr<TTProfile> copyAttributesProfile_;
    std::shared_ptr<TTProfile> commandProfile_;
    std::shared_ptr<TTProfile> connectionProfile_;
    std::shared_ptr<TTProfile> manPageProfile_;
    bool isLoadingFromDefaults_ = false;
    // Stored entries that could not be read, by their key, written back as they were.
    TTValue::Dictionary unreadable_;
    TTOpenTabs* openTabs_ = nullptr;
};
