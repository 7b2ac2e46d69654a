#pragma once
// What a profile needs of the store of profile roles: which profile is the copy-attributes
// profile. The profile manager installs itself; until then a stand-in remembers the profile
// without keeping it alive.

#include <memory>

class TTProfile;

class TTProfileRoles {
public:
    virtual ~TTProfileRoles() = default;

    static TTProfileRoles& shared();
    // Installs the manager's roles; none restores the stand-in.
    static void setShared(std::shared_ptr<TTProfileRoles> roles);

    virtual std::shared_ptr<TTProfile> copyAttributesProfile() = 0;
    virtual void setCopyAttributesProfile(std::shared_ptr<TTProfile> profile) = 0;
};

class TTProfileRolesStandIn final : public TTProfileRoles {
public:
    std::shared_ptr<TTProfile> copyAttributesProfile() override { return copyAttributes_.lock(); }
    void setCopyAttributesProfile(std::shared_ptr<TTProfile> profile) override { copyAttributes_ = profile; }

private:
    std::weak_ptr<TTProfile> copyAttributes_;
};
