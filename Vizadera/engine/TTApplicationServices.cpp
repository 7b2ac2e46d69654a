/*
 * Derives the environment that child processes start from: the constructor parses the process's
 * block once, tests it for the installation marker, and that answer decides how much
 * TTInitialEnvironment strips.
 */
#include "Vizadera/engine/TTApplicationServices.h"

#include <unistd.h>

TTShellEnvironment TTInitialEnvironment(const TTShellEnvironment& processEnvironment, bool installEnvironment) {
    TTShellEnvironment environment = processEnvironment;
    for (const char* key : {"COMMAND_MODE", "__CX_USER_TEXT_ENCODING", "DESKTOP_STARTUP_ID", "XDG_ACTIVATION_TOKEN",
                            "LINES", "COLUMNS", "COLORTERM", "VTE_VERSION", "WINDOWID"})
        environment.remove(key);
    // With PATH and LINES both set, an ordinary start loses both, while an installation start
    // loses only LINES.
    if (!installEnvironment) {
        for (const char* key : {"HOME", "USER", "LOGNAME", "PATH", "SHELL"}) environment.remove(key);
    }
    return environment;
}

bool TTIsInstallEnvironment(const TTShellEnvironment& processEnvironment) {
    // Only presence counts; the variable's value is not looked at.
    return processEnvironment.value("__OSINSTALL_ENVIRONMENT").has_value();
}

TTStandInApplicationServices::TTStandInApplicationServices(const char* const* processEnvironment,
                                                           std::optional<std::string> defaultShell,
                                                           std::string buildVersion)
    : defaultShell_(std::move(defaultShell)), buildVersion_(std::move(buildVersion)) {
    const TTShellEnvironment process = TTShellEnvironment::fromBlock(processEnvironment ? processEnvironment : environ);
    // Must precede the filtering below, which takes this answer as its argument.
    installEnvironment_ = TTIsInstallEnvironment(process);
    initialEnvironment_ = TTInitialEnvironment(process, installEnvironment_);
}
