#pragma once
// The command line of a session's child: which program it runs and with which argument vector,
// finding executables by name, and whether a command is one of the system's shells. Everything
// here is computed before the fork; the child only execs the result.

#include "Vizadera/engine/TTExecVector.h"

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The fields of the user's password-database entry that a session needs.
struct TTPasswordEntry {
    std::string name;
    std::string home;
    std::string shell;
    uid_t uid = 0;
    gid_t gid = 0;
};

// The entry of the process's real user, or none when the database has none.
std::optional<TTPasswordEntry> TTPasswordEntryForCurrentUser();

// What a command line is built against. The defaults read the real system.
struct TTShellCommandLineContext {
    bool runningInInstallEnvironment = false;
    // The executable lookup; unset means TTShellCommandLine::pathForExecutable with the process's PATH.
    std::function<std::optional<std::string>(std::string_view)> pathForExecutable;
    std::string shellsFile = "/etc/shells";
};

class TTShellCommandLine {
public:
    // U+001E inside a command word stands for a space that belongs to the argument.
    static constexpr char kWordSpace = '\x1e';
    // The program text of the working-directory forms. It is constant: the program's name, its
    // path and its words follow as positional parameters ($0, $1, ...), so no data ever
    // becomes shell code.
    static constexpr const char* kExecAsLoginProgramText = "exec -la \"$0\" \"$@\"";
    static constexpr const char* kLoginPath = "/usr/bin/login";

    // The argument vector for a session's child. customCommand is words separated by single
    // spaces (empty for none). With the user's entry, outside the installation environment and
    // with the login program present, the child goes through login ("login -pf user ..."),
    // otherwise the command's program or the first usable shell of shellsFile is run directly
    // as a login shell. A custom working directory reaches the program through
    // "/bin/bash -c kExecAsLoginProgramText name path words...". A first word that is not
    // found puts "[Command not found: word]" and an empty line into screenMessages; with
    // commandAsShell the executable is then none and the start must fail.
    static TTShellCommandLine initShellArgs(std::string_view customCommand, const std::optional<TTPasswordEntry>& userInfo,
                                            bool customWorkingDirectory, bool commandAsShell,
                                            const TTShellCommandLineContext& context = {});

    // The absolute path of the command's program: the text up to its first whitespace, tilde
    // expanded and standardized; absolute paths are taken when executable, others are searched
    // in pathVariable (the process's PATH when null; empty and relative entries are skipped,
    // they would search the current directory). Empty files are refused.
    static std::optional<std::string> pathForExecutable(std::string_view command, const char* pathVariable = nullptr);

    // Whether the command's program is one of the shells listed in shellsFile (blank lines and
    // "#" comments skipped).
    static bool isShellCommand(std::string_view command, const std::string& shellsFile = "/etc/shells",
                               const char* pathVariable = nullptr);

    // The vector as one line, each argument quoted for a shell (arguments that are not valid
    // UTF-8 left out), joined by single spaces.
    std::string loginCommand() const;

    // The argument vector, ready for exec.
    TTExecVector argv() const { return TTExecVector(arguments); }

    std::optional<std::string> executable;  // none: nothing can be started
    std::vector<std::string> arguments;
    bool usrbinlogin = false;
    bool commandAsShell = false;
    std::vector<std::string> screenMessages;  // lines for the session's screen, in order
};
