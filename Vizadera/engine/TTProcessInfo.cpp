/*
 * Holds one process's data and derives the texts shown for it. The raw argument vector is first
 * shortened into abbrevArgv; displayCommand joins that for reading and command quotes it for a
 * shell, both falling back to the name when there are no arguments. Each of the three is cached at
 * first request and not remade, so argv and name have to be set before one is read. One
 * non-recursive lock guards the strings, the vector and these caches.
 */
#include "Vizadera/engine/TTProcessInfo.h"

#include "Vizadera/engine/TTStringAdditions.h"
#include "host/foundation/TTUserDefaults.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

#include "host/system/TTProcessTable.h"

namespace {

// HOME wins when set and not empty; otherwise the password entry of the real user id is used. An
// empty result makes the tilde step leave paths as they are.
std::string homeDirectory() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[4096];
    // A zero return alone is not enough: getpwuid_r also returns 0 with found null when there is
    // no such user. The pw_dir text lies in the local buffer, so it must be copied into the
    // returned string.
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir) return found->pw_dir;
    return {};
}

// The path with the home directory written as "~".
std::string abbreviatingWithTilde(const std::string& path, const std::string& home) {
    std::string base = home;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    // With "/" as home every absolute path would lie under it, so nothing is shortened.
    if (base.empty() || base == "/") return path;
    if (path == base) return "~";
    // The slash after the prefix is required: with home "/home/u", "/home/u/src" becomes "~/src"
    // but "/home/u2/src" stays whole.
    if (path.size() > base.size() && path.compare(0, base.size(), base) == 0 && path[base.size()] == '/')
        return "~" + path.substr(base.size());
    return path;
}

bool startsWith(const std::string& text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// Byte offsets of code points: at most the first `head` and from the last `tail` on.
size_t offsetAfterCodePoints(std::string_view text, size_t count) {
    size_t at = 0;
    // Steps over a lead byte, then its continuation bytes (10xxxxxx), so a cut at the result does
    // not split a UTF-8 character. For "aéb" and count 2 the answer is 3; a count past the end
    // answers the text's size.
    while (at < text.size() && count > 0) {
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
        --count;
    }
    return at;
}

size_t codePointCount(std::string_view text) {
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

}  // namespace

TTProcessInfo::~TTProcessInfo() {
    invalidate();
}

// The getter's copy is made while the guard is still held, so no caller keeps a reference into a
// field another thread may set.
#define TT_LOCKED_STRING(getter, setter, field)                    \
    std::string TTProcessInfo::getter() const {                    \
        std::lock_guard guard(lock_);                              \
        return field;                                              \
    }                                                              \
    void TTProcessInfo::setter(const std::string& value) {         \
        std::lock_guard guard(lock_);                              \
        field = value;                                             \
    }

TT_LOCKED_STRING(name, setName, name_)
TT_LOCKED_STRING(comm, setComm, comm_)
TT_LOCKED_STRING(pathname, setPathname, pathname_)
TT_LOCKED_STRING(kind, setKind, kind_)
#undef TT_LOCKED_STRING

std::vector<std::string> TTProcessInfo::argv() const {
    std::lock_guard guard(lock_);
    return argv_;
}

void TTProcessInfo::setArgv(const std::vector<std::string>& argv) {
    std::lock_guard guard(lock_);
    argv_ = argv;
}

const std::vector<std::string>& TTProcessInfo::interpreterCommandNames() {
    // Built once, on the first call; a later change to the default has no effect until the next
    // run. Entries that are not strings are skipped.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list = {"bash", "sh",   "ksh",  "csh",  "zsh",    "tcsh",
                                         "fish", "python", "perl", "ruby", "python3"};
        for (const TTValue& value : TTUserDefaults::standardUserDefaults().arrayForKey("InterpreterCommandNames")) {
            if (value.isString()) list.push_back(value.stringValue());
        }
        return list;
    }();
    return names;
}

std::vector<std::string> TTProcessInfo::abbreviatedArguments(const std::vector<std::string>& argv,
                                                             const std::vector<std::string>& interpreters,
                                                             const std::string& home) {
    if (argv.empty()) return {};
    size_t first = 0;
    // When an interpreter runs a script given by path, the script's name replaces the
    // interpreter's: {"/usr/bin/python3", "./run.py", "-v"} gives {"run.py", "-v"}. An option such
    // as "-c" or a bare "run.py" in second place keeps the interpreter.
    if (argv.size() >= 2) {
        std::string program = TTStringAdditions::lastPathComponent(argv[0]);
        // The lower-case form lets "Python" match "python"; the exact form is tried too, since
        // names from the user default may hold capitals.
        std::string lower = program;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        bool interpreter = std::find(interpreters.begin(), interpreters.end(), program) != interpreters.end() ||
                           std::find(interpreters.begin(), interpreters.end(), lower) != interpreters.end();
        const std::string& script = argv[1];
        if (interpreter && (startsWith(script, "/") || startsWith(script, "./") || startsWith(script, "../"))) first = 1;
    }
    std::vector<std::string> result;
    result.reserve(argv.size() - first);
    result.push_back(TTStringAdditions::lastPathComponent(argv[first]));
    for (size_t i = first + 1; i < argv.size(); ++i) {
        std::string abbreviated = abbreviatingWithTilde(argv[i], home);
        result.push_back(startsWith(abbreviated, "~") ? abbreviated : argv[i]);
    }
    return result;
}

std::vector<std::string> TTProcessInfo::abbrevArgv() const {
    // Read before the lock is taken: argv() locks the same mutex, so calling it under the guard
    // would deadlock.
    std::vector<std::string> arguments = argv();
    std::lock_guard guard(lock_);
    if (!abbrevArgv_) abbrevArgv_ = abbreviatedArguments(arguments, interpreterCommandNames(), homeDirectory());
    return *abbrevArgv_;
}

std::string TTProcessInfo::displayCommand() const {
    std::vector<std::string> arguments = abbrevArgv();
    std::string fallback = name();
    std::lock_guard guard(lock_);
    if (!displayCommand_) {
        std::string text;
        if (arguments.empty()) {
            text = fallback;
        } else {
            for (size_t i = 0; i < arguments.size(); ++i) {
                if (i) text += ' ';
                text += arguments[i];
            }
            // Long texts keep their first and last 500 code points around an ellipsis: at 1200,
            // the tail starts after code point 700, which leaves 1001 in all. Exactly 1000 stays
            // whole.
            size_t length = codePointCount(text);
            if (length > 1000) {
                size_t headEnd = offsetAfterCodePoints(text, 500);
                size_t tailStart = offsetAfterCodePoints(text, length - 500);
                text = text.substr(0, headEnd) + "\u2026" + text.substr(tailStart);
            }
        }
        displayCommand_ = TTStringAdditions::stringByVisualizingControlCharacters(text);
    }
    return *displayCommand_;
}

std::string TTProcessInfo::command() const {
    std::vector<std::string> arguments = abbrevArgv();
    std::string fallback = name();
    std::lock_guard guard(lock_);
    if (!command_) {
        // The program's name is the process's own choice too: quoted like every argument.
        if (arguments.empty()) {
            command_ = TTStringAdditions::stringByShellQuotingArgument(fallback);
        } else {
            std::string program = arguments[0];
            // A lone "-" is kept, as removing it would leave an empty program name.
            if (program.size() > 1 && program[0] == '-') program.erase(0, 1);  // a login shell's "-bash"
            std::string text = TTStringAdditions::stringByShellQuotingArgument(program);
            // Each argument is quoted on its own before joining, so that a space inside one is not
            // taken for a separator.
            for (size_t i = 1; i < arguments.size(); ++i) text += ' ' + TTStringAdditions::stringByShellQuotingArgument(arguments[i]);
            command_ = text;
        }
    }
    return *command_;
}

std::string TTProcessInfo::user() const {
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(euid_, &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name) return found->pw_name;
    return std::to_string(euid_);
}

std::string TTProcessInfo::tty() const {
    if (!hasCTTY_) return "??";
    if (tdev_ == -1) return "--";
    std::string name = TTCharacterDeviceName(tdev_);
    return name.empty() ? "--" : name;
}

std::string TTProcessInfo::tt() const {
    std::string name = tty();
    if (startsWith(name, "tty")) name.erase(0, 3);
    return name;
}

void TTProcessInfo::setDispatchSource(std::unique_ptr<TTProcessEventSource> source) {
    // The old source is cancelled before the assignment destroys it. Passing null just cancels and
    // clears.
    if (dispatchSource_) dispatchSource_->cancel();
    dispatchSource_ = std::move(source);
}

void TTProcessInfo::invalidate() {
    if (!dispatchSource_) return;
    dispatchSource_->cancel();
    dispatchSource_.reset();
}

std::string TTProcessInfo::description() const {
    return TTObject::description() + " " + name() + " (" + std::to_string(pid_) + ")";
}

bool TTProcessInfo::isEqual(const TTObject& other) const {
    const auto* process = dynamic_cast<const TTProcessInfo*>(&other);
    // Only the pid counts, so objects from two scans are equal even when their other fields
    // differ; an object of another class makes the cast null and compares unequal.
    return process && process->pid_ == pid_;
}

const TTKeyTable& TTProcessInfo::keys() {
    auto strings = [](std::vector<std::string> list) {
        TTValue::Array array;
        array.reserve(list.size());
        for (std::string& s : list) array.emplace_back(std::move(s));
        return TTValue(std::move(array));
    };
    // Built on first use on top of the base class's table. Only name, comm, pathname and kind are
    // given a setter here.
    static const TTKeyTable table =
        TTKeyTable(&TTObject::keys())
            .property("name", &TTProcessInfo::name, &TTProcessInfo::setName)
            .property("displayCommand", &TTProcessInfo::displayCommand)
            .property("command", &TTProcessInfo::command)
            .property("comm", &TTProcessInfo::comm, &TTProcessInfo::setComm)
            .property("pathname", &TTProcessInfo::pathname, &TTProcessInfo::setPathname)
            .property("argv", [strings](const TTObject& o) { return strings(static_cast<const TTProcessInfo&>(o).argv()); })
            .property("abbrevArgv",
                      [strings](const TTObject& o) { return strings(static_cast<const TTProcessInfo&>(o).abbrevArgv()); })
            .property("pid", &TTProcessInfo::pid)
            .property("ppid", &TTProcessInfo::ppid)
            .property("pgid", &TTProcessInfo::pgid)
            .property("euid", &TTProcessInfo::euid)
            .property("user", &TTProcessInfo::user)
            .property("hasCTTY", &TTProcessInfo::hasCTTY)
            .property("tdev", &TTProcessInfo::tdev)
            .property("tty", &TTProcessInfo::tty)
            .property("tt", &TTProcessInfo::tt)
            .property("isBase", &TTProcessInfo::isBase)
            .property("isCommand", &TTProcessInfo::isCommand)
            .property("isShell", &TTProcessInfo::isShell)
            .property("isTerminalTTY", &TTProcessInfo::isTerminalTTY)
            .property("isForeground", &TTProcessInfo::isForeground)
            .property("isFrontmost", &TTProcessInfo::isFrontmost)
            .property("isDirty", &TTProcessInfo::isDirty)
            .property("status", &TTProcessInfo::status)
            .property("kind", &TTProcessInfo::kind, &TTProcessInfo::setKind)
            .property("indent", &TTProcessInfo::indent);
    return table;
}
