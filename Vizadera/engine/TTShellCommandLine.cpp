/*
 * Turns a session's command text, the user's password entry and the wish for a working directory
 * into a program path and an argument vector. Names pass through one lookup that expands and
 * normalizes them before testing for an executable, so a bare name and a full path can be compared
 * by result. The builder takes the route through login when it can and otherwise runs a program
 * directly, falling back to a shell from the shells file. A failed lookup is reported through
 * screen messages, and a missing executable tells the caller that nothing can start.
 */
#include "Vizadera/engine/TTShellCommandLine.h"

#include "Vizadera/engine/TTStringAdditions.h"

#include <pwd.h>
#include <unicode/utf8.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// The words of a command: split at single spaces, positions 0 to 250 only.
constexpr std::size_t kMaximumWords = 251;

std::vector<std::string> splitWords(std::string_view command) {
    std::vector<std::string> words;
    std::size_t start = 0;
    while (words.size() < kMaximumWords) {
        const std::size_t space = command.find(' ', start);
        // Two spaces in a row yield an empty word: "a  b" gives "a", "" and "b". The result holds
        // at least one word even for empty text, so callers may read words[0], which is empty when
        // the command starts with a space. Text after the 251st word is dropped.
        words.emplace_back(command.substr(start, space == std::string_view::npos ? std::string_view::npos : space - start));
        if (space == std::string_view::npos) break;
        start = space + 1;
    }
    return words;
}

std::string withWordSpaces(std::string word) {
    for (char& c : word) {
        if (c == TTShellCommandLine::kWordSpace) c = ' ';
    }
    return word;
}

// Appends words[from...] as arguments, U+001E made spaces, empty words skipped.
void appendWords(std::vector<std::string>& arguments, const std::vector<std::string>& words, std::size_t from) {
    for (std::size_t i = from; i < words.size(); ++i) {
        if (!words[i].empty()) arguments.push_back(withWordSpaces(words[i]));
    }
}

std::optional<std::string> homeDirectory(const std::string& user) {
    // An empty user means a bare "~": a non-empty HOME wins over the password database, which is
    // asked by real user id only when HOME gives nothing.
    if (user.empty()) {
        if (const char* home = std::getenv("HOME"); home && *home) return std::string(home);
    }
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* result = nullptr;
    const int error = user.empty() ? getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result)
                                   : getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &result);
    if (error != 0 || !result || !result->pw_dir) return std::nullopt;
    return std::string(result->pw_dir);
}

// Tilde expanded, "." and ".." and repeated or trailing slashes removed.
std::string standardizedPath(std::string path) {
    if (!path.empty() && path[0] == '~') {
        const std::size_t slash = path.find('/');
        // For "~bob/x" the slash is at 4, so three characters from position 1 give "bob". An
        // unknown user leaves the path as it was, tilde included, and it then counts as a relative
        // name.
        const std::string user = path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
        if (auto home = homeDirectory(user)) path = *home + (slash == std::string::npos ? "" : path.substr(slash));
    }
    if (path.empty()) return path;
    // This works on the text alone: "/a/b/../c/" becomes "/a/c/" and then loses its slash, while
    // symbolic links stay unresolved. The size test below keeps "/" itself intact.
    std::string normal = std::filesystem::path(path).lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
    return normal;
}

bool isExecutable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

std::vector<std::string> shellsFileLines(const std::string& shellsFile) {
    // A file that cannot be opened gives no lines, which callers treat like an empty list.
    std::ifstream in(shellsFile, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line, '\n')) lines.push_back(line);
    return lines;
}

}  // namespace

std::optional<TTPasswordEntry> TTPasswordEntryForCurrentUser() {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* result = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) != 0 || !result) return std::nullopt;
    // The fields of the result point into the local buffer, so they are copied before it goes
    // away. Null fields become empty strings, and an empty shell later selects the forms that do
    // not need one.
    TTPasswordEntry out;
    out.name = result->pw_name ? result->pw_name : "";
    out.home = result->pw_dir ? result->pw_dir : "";
    out.shell = result->pw_shell ? result->pw_shell : "";
    out.uid = result->pw_uid;
    out.gid = result->pw_gid;
    return out;
}

std::optional<std::string> TTShellCommandLine::pathForExecutable(std::string_view command, const char* pathVariable) {
    if (command.find('\0') != std::string_view::npos) return std::nullopt;  // would name another file
    // Cut at the first whitespace, unless that is the very first character: then not at all.
    std::size_t cut = command.size();
    const auto* bytes = reinterpret_cast<const uint8_t*>(command.data());
    const auto length = static_cast<int32_t>(command.size());
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c;
        // Ill-formed UTF-8 yields a negative value and still advances, so such bytes stay part of
        // the name. For "vim -u x" the loop stops at the space and the cut is 3.
        U8_NEXT(bytes, i, length, c);
        if (c >= 0 && TTStringAdditions::isWhitespaceOrNewline(static_cast<char32_t>(c))) {
            if (start > 0) cut = static_cast<std::size_t>(start);
            break;
        }
    }
    const std::string name = standardizedPath(std::string(command.substr(0, cut)));

    std::optional<std::string> winner;
    if (!name.empty() && name[0] == '/') {
        if (isExecutable(name)) winner = name;
    } else {
        // PATH matters for relative names alone; with neither a given value nor the variable set,
        // the lookup ends without a result.
        const char* path = pathVariable ? pathVariable : std::getenv("PATH");
        if (!path) return std::nullopt;
        std::stringstream directories{std::string(path)};
        std::string directory;
        while (std::getline(directories, directory, ':')) {
            directory = standardizedPath(directory);
            if (directory.empty() || directory[0] != '/') continue;  // would search the current directory
            const std::string candidate = standardizedPath(directory + "/" + name);
            struct stat info{};
            // Directories can pass the execute test, so they are excluded here. This also makes an
            // empty command resolve to nothing, because its candidate is the PATH directory
            // itself.
            if (stat(candidate.c_str(), &info) == 0 && !S_ISDIR(info.st_mode) && isExecutable(candidate)) {
                winner = candidate;
                break;
            }
        }
    }
    if (!winner) return std::nullopt;
    struct stat info{};
    // The size is checked after the search has stopped, so an empty file found first in PATH ends
    // the lookup with none; later directories are not tried.
    if (stat(winner->c_str(), &info) != 0 || info.st_size == 0 || !isExecutable(*winner)) return std::nullopt;
    return winner;
}

bool TTShellCommandLine::isShellCommand(std::string_view command, const std::string& shellsFile, const char* pathVariable) {
    const auto path = pathForExecutable(command, pathVariable);
    if (!path) return false;
    for (const auto& line : shellsFileLines(shellsFile)) {
        if (line.empty() || line[0] == '#') continue;
        // Both sides are resolved before comparing, so "zsh -l" matches a line "/usr/bin/zsh" when
        // PATH leads there. Unresolvable lines give none and cannot equal the path, which is known
        // to be set.
        if (pathForExecutable(line, pathVariable) == path) return true;
    }
    return false;
}

TTShellCommandLine TTShellCommandLine::initShellArgs(std::string_view customCommand,
                                                     const std::optional<TTPasswordEntry>& userInfo,
                                                     bool customWorkingDirectory, bool commandAsShell,
                                                     const TTShellCommandLineContext& context) {
    const auto lookup = [&context](std::string_view name) {
        return context.pathForExecutable ? context.pathForExecutable(name) : pathForExecutable(name);
    };
    TTShellCommandLine line;
    line.commandAsShell = commandAsShell;
    const bool hasCommand = !customCommand.empty();
    const std::vector<std::string> words = hasCommand ? splitWords(customCommand) : std::vector<std::string>();
    const auto commandNotFound = [&line](const std::string& word) {
        line.screenMessages.push_back("[Command not found: " + word + "]");
        line.screenMessages.emplace_back();
    };
    // The shell's program as a login program in the working directory, through bash.
    const auto execAsLoginProgram = [&line](const std::string& path) {
        // The first value after the text becomes $0 and the path becomes $1. For /usr/bin/zsh with
        // the word "-i", bash replaces itself with that program, whose argument zero is "-zsh" and
        // whose next argument is "-i".
        line.arguments.insert(line.arguments.end(), {"/bin/bash", "-c", kExecAsLoginProgramText,
                                                     TTStringAdditions::lastPathComponent(path), path});
    };

    if (userInfo && !context.runningInInstallEnvironment && lookup(kLoginPath)) {
        line.usrbinlogin = true;
        line.executable = kLoginPath;
        line.arguments = {"login", "", userInfo->name};
        // This reference points into the vector, and appending may move its elements. Every branch
        // must therefore set the flags before it adds arguments.
        std::string& flags = line.arguments[1];
        if (hasCommand && customWorkingDirectory && !words[0].empty()) {
            if (const auto path = lookup(words[0])) {
                // The "l" goes with the forms that start through bash, the "q" with a command that
                // stands as the shell.
                flags = commandAsShell ? "-pfql" : "-pfl";
                execAsLoginProgram(*path);
                appendWords(line.arguments, words, 1);
                return line;
            }
            commandNotFound(words[0]);
            if (commandAsShell) line.executable.reset();
            // Not found: the user's own shell starts in the directory instead.
            if (!userInfo->shell.empty()) {
                flags = "-pfl";
                execAsLoginProgram(userInfo->shell);
            } else {
                flags = "-pf";
            }
            return line;
        }
        if (hasCommand) {
            flags = commandAsShell ? "-pfq" : "-pf";
            const std::string first = withWordSpaces(words[0]);
            // Without a working directory no bash step is needed: "top -d 1" becomes login, -pf,
            // the user, the path of top, "-d" and "1". If the lookup fails, the vector stays as it
            // would be without a command.
            if (const auto path = lookup(first)) {
                line.arguments.push_back(*path);
                appendWords(line.arguments, words, 1);
            } else {
                commandNotFound(first);
                if (commandAsShell) line.executable.reset();
            }
            return line;
        }
        if (customWorkingDirectory && !userInfo->shell.empty()) {
            flags = "-pfl";
            execAsLoginProgram(userInfo->shell);
        } else {
            flags = "-pf";
        }
        return line;
    }

    if (hasCommand) {
        if (const auto path = lookup(words[0])) {
            line.executable = *path;
            // A leading dash in argument zero is the convention that tells a shell to act as a
            // login shell.
            line.arguments = {"-" + TTStringAdditions::lastPathComponent(*path)};
            appendWords(line.arguments, words, 1);
            // A command that is login itself gets the same mark as the login route, and it no
            // longer counts as a command standing for the shell.
            if (*path == kLoginPath) {
                line.usrbinlogin = true;
                line.commandAsShell = false;
            }
            return line;
        }
        commandNotFound(words[0]);
        // The executable has not been set on this path, so returning here leaves it none.
        // Otherwise the session goes on with a listed shell.
        if (commandAsShell) return line;
    }
    std::string shell = "/bin/sh";
    for (const auto& entry : shellsFileLines(context.shellsFile)) {
        if (!TTStringAdditions::isValidUTF8(entry)) continue;
        // File order decides: the first line that resolves wins, and /bin/sh remains when none
        // does or the file cannot be read.
        if (const auto path = lookup(entry)) {
            shell = *path;
            break;
        }
    }
    line.executable = shell;
    line.arguments = {"-" + TTStringAdditions::lastPathComponent(shell)};
    return line;
}

std::string TTShellCommandLine::loginCommand() const {
    std::string out;
    bool first = true;
    for (const auto& argument : arguments) {
        if (!TTStringAdditions::isValidUTF8(argument)) continue;
        if (!first) out += ' ';
        // Cleared only once an argument is really written, so a skipped first argument leaves no
        // leading space.
        first = false;
        out += TTStringAdditions::stringByShellQuotingArgument(argument);
    }
    return out;
}
