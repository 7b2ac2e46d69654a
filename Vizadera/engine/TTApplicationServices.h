#pragma once
// What the engine needs of the application object: the start environment for child processes,
// the default shell, whether this is the installation environment and the build version. The
// application implements it; TTStandInApplicationServices serves until then and in tests.

#include "Vizadera/engine/TTShellEnvironment.h"

#include <optional>
#include <string>

class TTApplicationServices {
public:
    virtual ~TTApplicationServices() = default;
    // The environment recorded at start-up for every child (TTInitialEnvironment).
    virtual const TTShellEnvironment& initialEnvironment() const = 0;
    // The user default "Shell" when set; none means the account's login shell.
    virtual std::optional<std::string> defaultShell() const = 0;
    // __OSINSTALL_ENVIRONMENT was set at start-up.
    virtual bool isRunningInInstallEnvironment() const = 0;
    virtual std::string buildVersion() const = 0;
};

// The start environment made from the process's: always without COMMAND_MODE and
// __CX_USER_TEXT_ENCODING; outside the installation environment also without HOME, USER,
// LOGNAME, PATH and SHELL (login sets them). Also without what only described how this process
// was launched or the terminal it was started from, which would be wrong in a session:
// DESKTOP_STARTUP_ID and XDG_ACTIVATION_TOKEN (launch tokens), LINES and COLUMNS (another
// terminal's size), COLORTERM, VTE_VERSION and WINDOWID (another terminal's identity).
TTShellEnvironment TTInitialEnvironment(const TTShellEnvironment& processEnvironment, bool installEnvironment);

bool TTIsInstallEnvironment(const TTShellEnvironment& processEnvironment);

class TTStandInApplicationServices : public TTApplicationServices {
public:
    // From the given process environment (environ when null).
    explicit TTStandInApplicationServices(const char* const* processEnvironment = nullptr,
                                          std::optional<std::string> defaultShell = std::nullopt,
                                          std::string buildVersion = "1");

    const TTShellEnvironment& initialEnvironment() const override { return initialEnvironment_; }
    std::optional<std::string> defaultShell() const override { return defaultShell_; }
    bool isRunningInInstallEnvironment() const override { return installEnvironment_; }
    std::string buildVersion() const override { return buildVersion_; }

private:
    bool installEnvironment_;
    TTShellEnvironment initialEnvironment_;
    std::optional<std::string> defaultShell_;
    std::string buildVersion_;
};
