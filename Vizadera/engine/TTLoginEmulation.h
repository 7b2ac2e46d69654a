#pragma once
// What the login program would run, done without it. The system's login cannot serve a
// terminal session here: it is not setuid, refuses to run for a normal user, lacks the quiet
// and no-login-session options, and as root would open a real login session. So a vector that
// goes through login is translated into the program login would start, and the variables login
// would set come from the password entry and the login defaults instead.

#include "Vizadera/engine/TTShellCommandLine.h"

#include <string>
#include <utility>
#include <vector>

namespace TTLoginEmulation {

// The search path when the login defaults name none.
inline constexpr const char* kDefaultPath = "/usr/local/bin:/usr/bin:/bin";
inline constexpr const char* kDefaultRootPath = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";

// A login vector ("login -pf user ...") as what login would run: the entry's shell (/bin/sh
// when it has none) with argv[0] "-" plus its base name; or the command with argv[0] "-" plus
// its base name and its words; or, for the working-directory forms, the named program with
// argv[0] "-" plus the name and its words. The result no longer goes through login
// (usrbinlogin cleared), so the started program is the session's base process. Any other
// command line comes back unchanged.
TTShellCommandLine translate(const TTShellCommandLine& commandLine, const TTPasswordEntry& entry);

// The value of a key of the login defaults file ("ENV_PATH", ...), without quotes; none when
// the file or the key is missing.
std::optional<std::string> loginDefsValue(const std::string& loginDefsFile, const std::string& key);

// HOME, USER, LOGNAME, SHELL and PATH as login sets them for the entry. PATH is the login
// defaults' ENV_PATH (ENV_SUPATH for root) with its "PATH=" prefix removed, else the default.
std::vector<std::pair<std::string, std::string>> environment(const TTPasswordEntry& entry,
                                                             const std::string& loginDefsFile = "/etc/login.defs");

}  // namespace TTLoginEmulation
