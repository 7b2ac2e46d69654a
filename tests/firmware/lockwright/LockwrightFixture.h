#pragma once
// Lockwright with injected identity, system facts, alerts and a launcher that runs the real
// fwguardctl directly (the test process is root; no PKEXEC_UID is set, as fwguardctl refuses
// anyone but root), against a directory store named by FWGUARD_EFIVARS_DIR.

#include <QByteArray>
#include <QStringList>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "firmware/lockwright/Controller.h"
#include "tests/firmware/support/FirmwareStoreFixture.h"

namespace halvex::test {

struct LockwrightRecord {
    std::vector<std::string> alerts;  // title keys
    bool quit = false;
    std::vector<QStringList> runs;
    std::vector<QByteArray> inputs;
    std::optional<int> forcedExitCode;  // stands in for pkexec's 126 and 127
};

struct LockwrightSetup {
    uid_t uid = 0;
    SystemVersion version{10, 6};
    bool readOnlyRoot = false;
};

// Points the store and the string tables at the test's own.
void PrepareLockwrightEnvironment(const DirectoryStore& store);
std::unique_ptr<Controller> MakeController(LockwrightRecord& record, const LockwrightSetup& setup);

}  // namespace halvex::test
