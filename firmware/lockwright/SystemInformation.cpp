/*
 * Answers from a build setting, the variable store and direct system calls, keeping no state
 * between calls.
 */
#include "firmware/lockwright/SystemInformation.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <QString>
#include <QStringList>

#include "firmware/common/VariableStore.h"

SystemVersion SystemInformation::systemVersion() const {
    SystemVersion version;
    QStringList parts = QString(LOCKWRIGHT_SYSTEM_VERSION).split('.');
    // A missing or non-numeric part becomes 0, so "3" gives 3 and 0.
    version.majorVersion = parts.value(0).toInt();
    version.minorVersion = parts.value(1).toInt();
    return version;
}

int32_t SystemInformation::firmwareVendor(std::string& vendor) const {
    int32_t status;
    std::string problem;
    auto store = VariableStore::openFromEnvironment(status, problem);
    // Without a store, the status set by the failed opening is returned and vendor stays
    // untouched.
    if (!store) return status;
    return store->firmwareVendor(vendor);
}

bool SystemInformation::rootVolumeIsReadOnly() const {
    struct statvfs info {};
    // A failed statvfs counts as not read-only.
    return ::statvfs("/", &info) == 0 && (info.f_flag & ST_RDONLY);
}

uid_t SystemInformation::realUserId() const { return ::getuid(); }
gid_t SystemInformation::realGroupId() const { return ::getgid(); }
