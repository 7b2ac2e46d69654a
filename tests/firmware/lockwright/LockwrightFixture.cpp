/*
 * Builds a Controller whose surroundings are replaced by test services. System facts come from a
 * LockwrightSetup, while alerts, tool runs and the request to quit are written to a
 * LockwrightRecord that the test reads afterwards. The environment must be prepared first, because
 * the launcher starts the real tool, which finds the test's store through it.
 */
#include "tests/firmware/lockwright/LockwrightFixture.h"

#include <cstdlib>

#include "host/foundation/TTStringTable.h"

namespace halvex::test {

namespace {

class TestSystem : public SystemInformation {
public:
    explicit TestSystem(LockwrightSetup setup) : setup_(setup) {}
    SystemVersion systemVersion() const override { return setup_.version; }
    bool rootVolumeIsReadOnly() const override { return setup_.readOnlyRoot; }
    uid_t realUserId() const override { return setup_.uid; }
    // The group follows the user number, so uid 0 also means group 0.
    gid_t realGroupId() const override { return setup_.uid; }

private:
    LockwrightSetup setup_;
};

// Keeps only the title key and returns at once, so no dialog waits for an answer.
class RecordingAlerts : public AlertPresenter {
public:
    explicit RecordingAlerts(LockwrightRecord& record) : record_(record) {}
    void showAlert(QWidget*, const char* titleKey, const char*, const char*) override {
        record_.alerts.push_back(titleKey);
    }

private:
    LockwrightRecord& record_;
};

class DirectToolLauncher : public ToolLauncher {
public:
    explicit DirectToolLauncher(LockwrightRecord& record) : record_(record) {}
    ToolRunResult run(const QStringList& arguments, const QByteArray* input, QByteArray* output) override {
        record_.runs.push_back(arguments);
        // A run without input is recorded as an empty array, so runs and inputs keep matching
        // indexes.
        record_.inputs.push_back(input ? *input : QByteArray());
        // The run is already recorded at this point, but the tool is not started: the store and
        // output stay as they were.
        if (record_.forcedExitCode) return ToolRunResult{true, *record_.forcedExitCode};
        return RunProcess(FWGUARDCTL_PATH, arguments, input, output);
    }

private:
    LockwrightRecord& record_;
};

}  // namespace

void PrepareLockwrightEnvironment(const DirectoryStore& store) {
    setenv("FWGUARD_EFIVARS_DIR", store.path().c_str(), 1);
    unsetenv("PKEXEC_UID");
    unsetenv("SUDO_UID");
    setenv("LANGUAGE", "en", 1);
    TTStringTable::setDirectory(LOCKWRIGHT_STRINGS_DIR);
}

// The services keep references to record, so it must outlive the controller.
std::unique_ptr<Controller> MakeController(LockwrightRecord& record, const LockwrightSetup& setup) {
    Controller::Services services;
    services.system = std::make_unique<TestSystem>(setup);
    services.alerts = std::make_unique<RecordingAlerts>(record);
    services.launcher = std::make_unique<DirectToolLauncher>(record);
    // Sets a flag instead of ending the process, so a test can go on examining the controller.
    services.quit = [&record] { record.quit = true; };
    return std::make_unique<Controller>(std::move(services));
}

}  // namespace halvex::test
