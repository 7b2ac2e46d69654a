#pragma once
// The environment of a session's child: an ordered set of variables, the rules that build it
// from the application's start environment and the session's profile, and the block handed to
// exec.

#include "Vizadera/engine/TTExecVector.h"
#include "Vizadera/engine/TTShellLanguage.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TTShellEnvironment {
public:
    using Variable = std::pair<std::string, std::string>;

    TTShellEnvironment() = default;
    explicit TTShellEnvironment(std::vector<Variable> variables);
    // From a "KEY=VALUE" block such as environ; entries without "=" are ignored, and of a
    // repeated key the first counts, as for getenv.
    static TTShellEnvironment fromBlock(const char* const* block);

    std::optional<std::string> value(std::string_view key) const;
    // Replaces the variable in place when it exists, else appends it.
    void set(std::string_view key, std::string_view value);
    void remove(std::string_view key);
    const std::vector<Variable>& variables() const { return variables_; }

    // "KEY=VALUE" strings in order. A key or value that is not UTF-8, and a key that is empty
    // or holds "=" or NUL or a value holding NUL (which would name or set another variable
    // than meant), is skipped with a log line.
    TTExecVector block() const;

private:
    std::vector<Variable> variables_;
};

// What the environment is built from: the profile's settings and the session's identifiers.
struct TTShellEnvironmentInputs {
    std::string buildVersion;                      // the application's build version
    std::string terminalType;                      // the profile's TerminalType
    std::string profileName;                       // for the log lines
    bool setLanguageEnvironmentVariables = false;  // the profile's SetLanguageEnvironmentVariables
    uint32_t characterEncoding = 4;                // the profile's CharacterEncoding (host string encoding)
    std::optional<std::string> sessionClassID;     // text of the session-class identifier
    std::string sessionID;                         // text of the session identifier (given or new)
    std::optional<std::string> workingDirectoryURL;
};

// The lookups behind the rules; the defaults ask the real system.
struct TTShellEnvironmentLookups {
    std::function<bool(const std::string&)> hasTerminfoEntry;  // unset: TTTerminalType::hasTerminfoEntry
    TTShellLanguage::TTLanguageLookups language;
    // The user's locale; unset: TTShellLanguage::userLocale over the start environment.
    std::function<std::optional<TTShellLanguage::TTUserLocale>()> userLocale;
    std::function<std::optional<std::string>(std::string_view)> pathForExecutable;  // unset: the real one
};

struct TTBuiltShellEnvironment {
    TTShellEnvironment environment;
    // The custom working directory, when one is used (it is then PWD too).
    std::optional<std::string> workingDirectory;
};

// The start environment, then TERM_PROGRAM, TERM_PROGRAM_VERSION, TERM, LANG or LC_CTYPE (with
// SetLanguageEnvironmentVariables), TERM_SESSION_CLASS_ID (with a class), TERM_SESSION_ID and
// PWD (when the working directory is a non-empty file path and /bin/bash exists), each
// replacing an inherited variable of the same name.
TTBuiltShellEnvironment TTBuildShellEnvironment(const TTShellEnvironment& startEnvironment,
                                               const TTShellEnvironmentInputs& inputs,
                                               const TTShellEnvironmentLookups& lookups = {});
