/*
 * Prepares the data a shell session starts with and puts its end into words: the environment
 * block, the program and its arguments, the session identifier, the quoted login command and the
 * exit message. The functions keep no state here; they draw on the profile, the passwd entry and
 * the application object. TTStandInShellArgs tests its candidates with findExecutable and reports
 * a missing command on the controller's screen before it falls back to the user's shell or gives
 * up.
 */
#include "Vizadera/engine/TTShellStandIns.h"

#include "Vizadera/engine/TTApplicationServices.h"
#include "Vizadera/engine/TTShellProfile.h"
#include "Vizadera/engine/TTShellTabController.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <pwd.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An absolute name is only tested for execute permission; any other name is searched for in this
// process's own PATH, not the one built for the session. An empty result means nothing was found.
std::string findExecutable(const std::string& name) {
    if (name.empty()) return {};
    if (name[0] == '/') return access(name.c_str(), X_OK) == 0 ? name : std::string();
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    // For "/a:/b" (5 characters) start takes the values 0, 3 and 6, and 6 ends the loop.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        // Empty and relative entries are skipped, so a hit is an absolute path whatever the
        // current directory is.
        if (!dir.empty() && dir[0] == '/') {
            std::string candidate = dir + "/" + name;
            // Directories can carry execute permission too; the regular-file test keeps them from
            // being chosen.
            struct stat st {};
            if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        start = end + 1;
    }
    return {};
}

std::string baseName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::vector<std::string> TTStandInEnvironment(const TTShellProfile& profile, const std::string& sessionClass,
                                              const std::string& sessionID, const std::string& workingDirectory,
                                              const struct passwd* user) {
    // Later assignments replace inherited values, and the map gives each name one entry in the
    // block, in sorted order.
    std::map<std::string, std::string> env = TTApp().initialEnvironment();
    if (user) {
        env["HOME"] = user->pw_dir;
        env["USER"] = user->pw_name;
        env["LOGNAME"] = user->pw_name;
        env["SHELL"] = user->pw_shell;
    }
    if (!env.count("PATH")) env["PATH"] = "/usr/local/bin:/usr/bin:/bin";
    env["TERM_PROGRAM"] = "Velmora_Terminal";
    env["TERM_PROGRAM_VERSION"] = TTApp().buildVersion();
    env["TERM"] = profile.terminalType().empty() ? "xterm-256color" : profile.terminalType();
    if (profile.setLanguageEnvironmentVariables()) env["LANG"] = "C.UTF-8";
    if (!sessionClass.empty()) env["TERM_SESSION_CLASS_ID"] = sessionClass;
    env["TERM_SESSION_ID"] = sessionID;
    if (!workingDirectory.empty()) env["PWD"] = workingDirectory;
    std::vector<std::string> block;
    for (const auto& [key, value] : env) block.push_back(key + "=" + value);
    return block;
}

TTStandInLaunch TTStandInShellArgs(const std::string& customShell, bool commandAsShell, const struct passwd* user,
                                   TTShellTabController* controller) {
    TTStandInLaunch launch;
    std::vector<std::string> words;
    size_t start = 0;
    while (start < customShell.size()) {
        size_t end = customShell.find(' ', start);
        if (end == std::string::npos) end = customShell.size();
        if (end > start) {
            std::string word = customShell.substr(start, end - start);
            // U+001E stands for a space inside a word and is turned back only after splitting:
            // "a\x1eb c" gives "a b" and "c".
            for (size_t i = 0; (i = word.find("\x1e", i)) != std::string::npos;) word.replace(i, 1, " ");
            words.push_back(word);
        }
        start = end + 1;
    }
    if (!words.empty()) {
        std::string path = findExecutable(words[0]);
        if (!path.empty()) {
            launch.ok = true;
            launch.executable = path;
            // A leading dash in argument 0 tells a shell to act as a login shell: /bin/bash
            // becomes -bash.
            launch.arguments.push_back("-" + baseName(path));
            launch.arguments.insert(launch.arguments.end(), words.begin() + 1, words.end());
            return launch;
        }
        if (controller) {
            controller->writeDirectToScreen("[Command not found: " + words[0] + "]");
            controller->writeDirectToScreen("");
        }
        // Returns with ok still false; without commandAsShell the user's shell is started instead.
        if (commandAsShell) return launch;
    }
    std::string shell = user && user->pw_shell && *user->pw_shell ? user->pw_shell : "/bin/sh";
    if (findExecutable(shell).empty()) shell = "/bin/sh";
    launch.ok = true;
    launch.executable = shell;
    launch.arguments.push_back("-" + baseName(shell));
    return launch;
}

std::optional<std::string> TTStandInExitStatusMessage(int s, int exitAction) {
    // Wait status layout: the low 7 bits hold the signal, 0x80 the core-dump flag, the next byte
    // the exit code. 0x0100 is exit code 1; 0x8B is signal 11 with a core dump.
    int signal = s & 0x7F;
    int code = (s >> 8) & 0xFF;
    char text[128];
    if (signal == 0 && code != 0) {
        std::snprintf(text, sizeof text, "[Process exited - exit code %u]", static_cast<unsigned>(code));
        return std::string(text);
    }
    // A normal exit is announced only under exit action 2.
    if (signal == 0) return exitAction == 2 ? std::optional<std::string>("[Process completed]") : std::nullopt;
    // 0x7F in the low bits marks a stopped process, not an ended one, so it yields no message.
    if (signal != 0x7F) {
        std::snprintf(text, sizeof text, "[Process was terminated by signal %d%s]", signal,
                      (s & 0x80) ? " (core dumped)" : "");
        return std::string(text);
    }
    return std::nullopt;
}

std::vector<uint8_t> TTStandInEscapeEightBit(std::span<const uint8_t> bytes) {
    std::vector<uint8_t> out;
    out.reserve(bytes.size());
    for (uint8_t b : bytes) {
        // Each byte of a multi-byte character gets its own Control-V: C3 A9 becomes 16 C3 16 A9.
        if (b >= 0x80) out.push_back(0x16);
        out.push_back(b);
    }
    return out;
}

std::string TTStandInNewSessionID() {
    uint8_t raw[16] = {};
    if (getrandom(raw, sizeof raw, 0) != static_cast<ssize_t>(sizeof raw)) {
        for (auto& b : raw) b = static_cast<uint8_t>(std::rand());
    }
    // Sets the UUID version to 4 and, below, the variant bits to 10: FF becomes 4F and BF.
    raw[6] = static_cast<uint8_t>((raw[6] & 0x0F) | 0x40);
    raw[8] = static_cast<uint8_t>((raw[8] & 0x3F) | 0x80);
    // 32 hex digits, 4 hyphens and the terminating NUL.
    char text[37];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", raw[0],
                  raw[1], raw[2], raw[3], raw[4], raw[5], raw[6], raw[7], raw[8], raw[9], raw[10], raw[11], raw[12],
                  raw[13], raw[14], raw[15]);
    return text;
}

std::string TTStandInLoginCommand(const std::vector<std::string>& arguments) {
    std::string line;
    for (const auto& a : arguments) {
        // An empty argument still adds two quotes, so the line is non-empty from the second
        // argument on.
        if (!line.empty()) line += ' ';
        line += "'";
        for (char c : a) line += c == '\'' ? std::string("'\\''") : std::string(1, c);
        line += "'";
    }
    return line;
}
