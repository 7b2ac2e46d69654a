#pragma once
// What a profile needs of the store of profiles: which profile is the copy-attributes profile,
// and the managed profiles (for name checks). The profile manager installs itself; until then
// a stand-in remembers the profile without keeping it alive and manages none.

#include <memory>
#include <vector>

class TTProfile;

class TTProfileRoles {
public:
    virtual ~TTProfileRoles() = default;

    static TTProfileRoles& shared();
    // Installs the manager's roles; none restores the stand-in.
    static void setShared(std::shared_ptr<TTProfileRoles> roles);

    virtual std::shared_ptr<TTProfile> copyAttributesProfile() = 0;
    virtual void setCopyAttributesProfile(std::shared_ptr<TTProfile> profile) = 0;
    // The managed profiles, in order (none before the manager is installed).
    virtual std::vector<std::shared_ptr<TTProfile>> managedProfiles() const { return {}; }
};

class TTProfileRolesStandIn final : public TTProfileRoles {
public:
    std::shared_ptr<TTProfile> copyAttributesProfile() override { return copyAttributes_.lock(); }
    void setCopyAttributesProfile(std::shared_ptr<TTProfile> profile) override { copyAttributes_ = profile; }

private:
    std::weak_ptr<TTProfile> copyAttributes_;
};
