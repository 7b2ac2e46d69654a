#pragma once
// What Lockwright asks of the system: its version, the firmware vendor, whether the root volume
// is read-only, and who runs it. Tests replace it.

#include <sys/types.h>

#include <cstdint>
#include <string>

struct SystemVersion {
    int majorVersion = 0;
    int minorVersion = 0;
};

class SystemInformation {
public:
    virtual ~SystemInformation() = default;
    // On Linux the suite is its own system: its release, a build setting.
    virtual SystemVersion systemVersion() const;
    // As fwguardctl reads it: fw_vendor of the variable store the environment selects.
    virtual int32_t firmwareVendor(std::string& vendor) const;
    // statvfs of "/".
    virtual bool rootVolumeIsReadOnly() const;
    virtual uid_t realUserId() const;
    virtual gid_t realGroupId() const;
};
