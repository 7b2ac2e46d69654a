/*
 * Holds variables as an ordered list in which a key appears once, and turns that list into the
 * strings exec takes. TTBuildShellEnvironment copies a start environment, overlays the session's
 * own variables with set, and returns the copy together with the directory to enter, if one is
 * used. Keys and values are checked in block() and not when they are stored, so a malformed entry
 * can sit in the list until then and is dropped there with a log line.
 */
#include "Vizadera/engine/TTShellEnvironment.h"

#include "Vizadera/engine/TTShellCommandLine.h"
#include "Vizadera/engine/TTStringAdditions.h"
#include "Vizadera/engine/TTTerminalType.h"
#include "host/foundation/TTLog.h"

#include <cstring>

TTShellEnvironment::TTShellEnvironment(std::vector<Variable> variables) {
    for (auto& [key, value] : variables) {
        // The first of a repeated key wins: A=1 followed by A=2 keeps A=1, whereas two calls of
        // set would leave A=2. The loop's own value hides the method of that name, hence this->.
        if (!this->value(key)) variables_.emplace_back(std::move(key), std::move(value));
    }
}

TTShellEnvironment TTShellEnvironment::fromBlock(const char* const* block) {
    TTShellEnvironment environment;
    // A null block gives an empty environment; otherwise the walk needs the terminating null
    // pointer that environ has.
    for (; block && *block; ++block) {
        // Splits at the first "=", so "A=b=c" becomes key "A" with value "b=c". An entry such as
        // "=x" is kept with an empty key here, and block() drops it later.
        const char* equals = std::strchr(*block, '=');
        if (!equals) continue;
        std::string key(*block, static_cast<std::size_t>(equals - *block));
        if (!environment.value(key)) environment.variables_.emplace_back(std::move(key), std::string(equals + 1));
    }
    return environment;
}

std::optional<std::string> TTShellEnvironment::value(std::string_view key) const {
    for (const auto& [k, v] : variables_) {
        // Returns a copy, which stays valid after a later set or remove. A variable set to the
        // empty string is found and differs from none.
        if (k == key) return v;
    }
    return std::nullopt;
}

void TTShellEnvironment::set(std::string_view key, std::string_view value) {
    for (auto& [k, v] : variables_) {
        if (k == key) {
            v = value;
            return;
        }
    }
    variables_.emplace_back(std::string(key), std::string(value));
}

void TTShellEnvironment::remove(std::string_view key) {
    std::erase_if(variables_, [key](const Variable& variable) { return variable.first == key; });
}

TTExecVector TTShellEnvironment::block() const {
    using TTStringAdditions::isValidUTF8;
    using TTStringAdditions::stringByVisualizingControlCharacters;
    std::vector<std::string> entries;
    entries.reserve(variables_.size());
    for (const auto& [key, value] : variables_) {
        // Logged in visible form: these bytes are data.
        const std::string shownKey = stringByVisualizingControlCharacters(key);
        const std::string shownValue = stringByVisualizingControlCharacters(value);
        if (!isValidUTF8(key)) {
            TTLog(TTLogLevel::Error, "Unable to get C string for environment variable: %s", shownKey.c_str());
            continue;
        }
        if (!isValidUTF8(value)) {
            TTLog(TTLogLevel::Error, "Unable to get value C string for environment variable: %s=%s", shownKey.c_str(),
                  shownValue.c_str());
            continue;
        }
        // The explicit length 2 makes the NUL part of the searched set; built from the bare
        // literal, the view would end before it and only "=" would be found. A value may hold "=",
        // since readers split at the first one.
        if (key.empty() || key.find_first_of(std::string_view("=\0", 2)) != std::string::npos ||
            value.find('\0') != std::string::npos) {
            TTLog(TTLogLevel::Error, "Unable to create string to set environment variable: %s=%s", shownKey.c_str(),
                  shownValue.c_str());
            continue;
        }
        entries.push_back(key + "=" + value);
    }
    return TTExecVector(std::move(entries));
}

TTBuiltShellEnvironment TTBuildShellEnvironment(const TTShellEnvironment& startEnvironment,
                                               const TTShellEnvironmentInputs& inputs,
                                               const TTShellEnvironmentLookups& lookups) {
    // Works on a copy, so the start environment stays unchanged and can still be asked for the
    // user's locale below.
    TTBuiltShellEnvironment built{startEnvironment, std::nullopt};
    TTShellEnvironment& environment = built.environment;
    environment.set("TERM_PROGRAM", "Velmora_Terminal");
    environment.set("TERM_PROGRAM_VERSION", inputs.buildVersion);
    environment.set("TERM", TTTerminalType::terminalTypeForProfile(
                                inputs.terminalType, inputs.profileName,
                                lookups.hasTerminfoEntry ? lookups.hasTerminfoEntry : TTTerminalType::hasTerminfoEntry));
    if (inputs.setLanguageEnvironmentVariables) {
        const auto locale = lookups.userLocale ? lookups.userLocale()
                                               : TTShellLanguage::userLocale([&startEnvironment](const std::string& key) {
                                                     return startEnvironment.value(key);
                                                 });
        // At most one variable results, LANG or LC_CTYPE; other locale variables in the copy stay
        // as inherited.
        if (const auto variable = TTShellLanguage::languageVariable(inputs.characterEncoding, locale, lookups.language))
            environment.set(variable->first, variable->second);
    }
    if (inputs.sessionClassID) environment.set("TERM_SESSION_CLASS_ID", *inputs.sessionClassID);
    environment.set("TERM_SESSION_ID", inputs.sessionID);
    if (inputs.workingDirectoryURL) {
        const auto path = TTStringAdditions::filePathFromFileURL(*inputs.workingDirectoryURL);
        // Only whether bash is found counts here; the path returned is not used.
        const auto bash = lookups.pathForExecutable ? lookups.pathForExecutable("/bin/bash")
                                                    : TTShellCommandLine::pathForExecutable("/bin/bash");
        if (path && !path->empty() && bash) {
            // PWD and the returned directory are set together so that they agree. When any
            // condition fails, an inherited PWD stays and no directory is returned.
            environment.set("PWD", *path);
            built.workingDirectory = *path;
        }
    }
    return built;
}
