/*
 * Rewrites a command line that goes through login into the program to start directly, and builds
 * the environment for it. translate picks one of three shapes by the argument count and fixed
 * words, while environment combines the password entry with a path read by loginDefsValue. Both
 * use the same shell fallback, so a shell started from the entry agrees with SHELL.
 */
#include "Vizadera/engine/TTLoginEmulation.h"

#include "Vizadera/engine/TTStringAdditions.h"

#include <cstring>
#include <fstream>

namespace TTLoginEmulation {
namespace {

std::string entryShell(const TTPasswordEntry& entry) { return entry.shell.empty() ? "/bin/sh" : entry.shell; }

}  // namespace

TTShellCommandLine translate(const TTShellCommandLine& commandLine, const TTPasswordEntry& entry) {
    const auto& in = commandLine.arguments;
    if (!commandLine.usrbinlogin || !commandLine.executable || in.size() < 3 || in[0] != "login") return commandLine;

    TTShellCommandLine out = commandLine;
    out.usrbinlogin = false;
    out.arguments.clear();
    const bool workingDirectoryForm = in.size() >= 8 && in[1].find('l') != std::string::npos && in[3] == "/bin/bash" &&
                                      in[4] == "-c" && in[5] == TTShellCommandLine::kExecAsLoginProgramText;
    // Tested first because these vectors also have more than three words, and the next branch
    // would start /bin/bash instead. With words 6 and 7 being zsh and /bin/zsh, the result runs
    // /bin/zsh as "-zsh", followed by the words from 8 on.
    if (workingDirectoryForm) {
        out.executable = in[7];
        out.arguments.push_back("-" + in[6]);
        out.arguments.insert(out.arguments.end(), in.begin() + 8, in.end());
    } else if (in.size() > 3) {
        // login -pf user /usr/bin/top -d 1 becomes /usr/bin/top with the arguments -top, -d and 1.
        out.executable = in[3];
        out.arguments.push_back("-" + TTStringAdditions::lastPathComponent(in[3]));
        out.arguments.insert(out.arguments.end(), in.begin() + 4, in.end());
    } else {
        out.executable = entryShell(entry);
        out.arguments.push_back("-" + TTStringAdditions::lastPathComponent(*out.executable));
    }
    return out;
}

std::optional<std::string> loginDefsValue(const std::string& loginDefsFile, const std::string& key) {
    std::ifstream in(loginDefsFile);
    std::string line;
    std::optional<std::string> value;
    // Counting the carriage return as blank keeps it out of values when the file has CRLF line
    // ends.
    constexpr const char* blanks = " \t\r";
    while (std::getline(in, line)) {
        const std::size_t start = line.find_first_not_of(blanks);
        if (start == std::string::npos || line[start] == '#') continue;
        const std::size_t keyEnd = line.find_first_of(blanks, start);
        if (keyEnd == std::string::npos || line.compare(start, keyEnd - start, key) != 0 || keyEnd - start != key.size())
            continue;
        const std::size_t valueStart = line.find_first_not_of(blanks, keyEnd);
        if (valueStart == std::string::npos) continue;
        std::string v = line.substr(valueStart);
        v.erase(v.find_last_not_of(blanks) + 1);
        // Only a surrounding pair is removed. A quoted empty value gives an empty string, which is
        // not the same as no value.
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        value = v;  // the last definition wins, as in the login tools
    }
    return value;
}

std::vector<std::pair<std::string, std::string>> environment(const TTPasswordEntry& entry,
                                                             const std::string& loginDefsFile) {
    const bool root = entry.uid == 0;
    std::string path = root ? kDefaultRootPath : kDefaultPath;
    if (auto value = loginDefsValue(loginDefsFile, root ? "ENV_SUPATH" : "ENV_PATH")) {
        if (value->rfind("PATH=", 0) == 0) value->erase(0, std::strlen("PATH="));
        // An empty value, or a bare "PATH=", leaves the default path in place.
        if (!value->empty()) path = *value;
    }
    return {{"HOME", entry.home}, {"USER", entry.name}, {"LOGNAME", entry.name}, {"SHELL", entryShell(entry)},
            {"PATH", path}};
}

}  // namespace TTLoginEmulation
