#pragma once
// Everything a session's child needs, prepared before the fork: the program, its argument
// vector, its environment block and the directories to enter. After the fork the child only
// changes directory, sets its terminal and calls execve with these; nothing there allocates.

#include "Vizadera/engine/TTApplicationServices.h"
#include "Vizadera/engine/TTExecVector.h"
#include "Vizadera/engine/TTShellCommandLine.h"
#include "Vizadera/engine/TTShellEnvironment.h"

#include <optional>
#include <string>
#include <vector>

struct TTShellLaunchInputs {
    TTShellEnvironmentInputs environment;  // its buildVersion is taken from the services
    std::string customCommand;             // words separated by single spaces; empty for none
    bool commandAsShell = false;
    std::optional<TTPasswordEntry> userInfo;  // the user's entry (TTPasswordEntryForCurrentUser)
    std::string loginDefsFile = "/etc/login.defs";
    TTShellCommandLineContext commandLineContext;  // its install flag is taken from the services
    TTShellEnvironmentLookups environmentLookups;
};

struct TTShellLaunch {
    std::optional<std::string> executable;  // none: the start fails (command not found while run as shell)
    TTExecVector argv;
    TTExecVector envp;
    std::optional<std::string> workingDirectory;  // enter first; on failure, the home directory
    std::optional<std::string> homeDirectory;     // enter when there is no working directory
    // What the child writes to standard error when it cannot enter one of them ("## cd DIR ##").
    std::string workingDirectoryError;
    std::string homeDirectoryError;
    bool usrbinlogin = false;
    bool commandAsShell = false;
    std::vector<std::string> screenMessages;  // for the session's screen, in order
    std::string loginCommand;                 // the vector that runs, as one quoted line
};

// Builds the environment and the command line; a vector through the login program becomes what
// login would run (see TTLoginEmulation). Outside the installation environment the variables
// login sets (HOME, USER, LOGNAME, SHELL, PATH) come from the user's entry on every road, since
// the start environment has none of them.
TTShellLaunch TTPrepareShellLaunch(const TTApplicationServices& services, const TTShellLaunchInputs& inputs);
