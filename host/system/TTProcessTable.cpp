/*
 * Builds process records and details from a proc file system under root_. listProcesses() and
 * startTime() both pass a stat line to TTParseProcessStat(), while effectiveUserID(),
 * commandName() and pathnameAndArgv() read files or links of their own. A process can end between
 * any two reads, so failure is an ordinary result: a skipped entry, nullopt, an empty string or
 * -1. pathnameAndArgv() reuses argumentBuffer_, so calls to it on one table must not overlap.
 */
#include "host/system/TTProcessTable.h"

#include "host/system/TTFileDescriptor.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Reads a whole small file into `out` (at most `limit` bytes); false when it cannot be opened.
bool readFile(const std::string& path, std::string& out, size_t limit = 4096) {
    TTFileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.isValid()) return false;
    out.clear();
    char chunk[1024];
    // Reads on to end of file, because proc files commonly report a size of 0. An error midway
    // fails the call even if earlier chunks have arrived.
    while (out.size() < limit) {
        long n = TTReadRetrying(fd.get(), chunk, sizeof chunk);
        if (n < 0) return false;
        if (n == 0) break;
        out.append(chunk, static_cast<size_t>(n));
    }
    return true;
}

template <typename T>
bool parseNumber(std::string_view text, T& value) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed, so "12a" is refused, as are an empty string and leading
    // blanks.
    return error == std::errc() && end == text.data() + text.size();
}

int8_t statusFromStateLetter(char state) {
    switch (state) {
    case 'R': return TTProcessStatusRunning;
    case 'S':
    case 'D':
    case 'W': return TTProcessStatusSleeping;
    case 'T':
    case 't': return TTProcessStatusStopped;
    case 'Z':
    case 'X':
    case 'x': return TTProcessStatusZombie;
    default: return TTProcessStatusIdle;  // 'I' and anything newer
    }
}

bool isValidUTF8(std::string_view text) {
    size_t i = 0, n = text.size();
    while (i < n) {
        auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        // The lead byte tells how many continuation bytes follow. A stray continuation byte such
        // as 0x80 matches no pattern and gives 0, which is refused like a sequence cut off by the
        // end of the text.
        size_t extra = (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : 0;
        if (extra == 0 || n - i <= extra) return false;
        // Keeps the lead byte's payload bits: mask 0x1F, 0x0F or 0x07 for one, two or three
        // further bytes. E2 82 AC starts with 2, grows to 0x82 and ends as 0x20AC.
        uint32_t cp = b & (0x3Fu >> extra);
        for (size_t k = 1; k <= extra; ++k) {
            auto c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        static const uint32_t minimum[] = {0, 0x80, 0x800, 0x10000};
        // Refuses overlong forms (C0 80 would decode to 0, below the minimum 0x80), surrogates,
        // and values past the end of Unicode.
        if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

}  // namespace

bool TTParseProcessStat(std::string_view line, TTProcessRecord& record) {
    // The name may itself contain blanks and parentheses, so it runs from the first "(" to the
    // last ")": in "7 (a) b) S" it is "a) b".
    size_t open = line.find('(');
    size_t close = line.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return false;
    pid_t pid = 0;
    std::string_view pidText = line.substr(0, open);
    while (!pidText.empty() && pidText.back() == ' ') pidText.remove_suffix(1);
    if (!parseNumber(pidText, pid)) return false;

    // The fields after the name, from the state (field 3) on.
    std::string_view rest = line.substr(close + 1);
    // Index i is field i + 3 of the line, so twenty entries reach just to field 22, the start
    // time.
    std::string_view fields[20];
    size_t count = 0;
    size_t at = 0;
    while (count < std::size(fields)) {
        while (at < rest.size() && (rest[at] == ' ' || rest[at] == '\n')) ++at;
        if (at >= rest.size()) break;
        size_t end = rest.find_first_of(" \n", at);
        if (end == std::string_view::npos) end = rest.size();
        fields[count++] = rest.substr(at, end - at);
        at = end;
    }
    if (count < std::size(fields) || fields[0].size() != 1) return false;
    uint32_t ttyNumber = 0;
    // Filled aside and moved out at the end, so the caller's record is unchanged when parsing
    // fails.
    TTProcessRecord parsed;
    parsed.pid = pid;
    parsed.comm.assign(line.substr(open + 1, close - open - 1));
    parsed.status = statusFromStateLetter(fields[0][0]);
    int32_t ttyField = 0;
    // Indexes 1, 2, 4, 5 and 19 are the parent, the process group, the terminal, its foreground
    // group and the start time. Index 3, the session, is not used.
    if (!parseNumber(fields[1], parsed.ppid) || !parseNumber(fields[2], parsed.pgid) ||
        !parseNumber(fields[4], ttyField) || !parseNumber(fields[5], parsed.tpgid) ||
        !parseNumber(fields[19], parsed.startTime))
        return false;
    // The kernel prints the terminal number as signed, so it is parsed that way and then made
    // unsigned for the bit shifts.
    ttyNumber = static_cast<uint32_t>(ttyField);
    parsed.hasCTTY = ttyNumber != 0;
    parsed.tdev = parsed.hasCTTY ? TTDeviceFromTTYNumber(ttyNumber) : -1;
    record = std::move(parsed);
    return true;
}

int32_t TTDeviceFromTTYNumber(uint32_t ttyNumber) {
    // The kernel's encoding: minor bits 0-7 and 20-31, major bits 8-19.
    unsigned major = (ttyNumber >> 8) & 0xFFF;
    // Shifting by 12 moves bits 20-31 down to 8-19. For example, 0x8803 gives major 136 and minor
    // 3, which TTCharacterDeviceName() turns into "pts/3".
    unsigned minor = (ttyNumber & 0xFF) | ((ttyNumber >> 12) & 0xFFF00);
    return static_cast<int32_t>(makedev(major, minor));
}

std::string TTCharacterDeviceName(int32_t device) {
    if (device == -1) return {};
    // Going through uint32_t keeps a negative device from being sign-extended into the upper half
    // of a 64-bit dev_t, which major() and minor() also read.
    auto dev = static_cast<dev_t>(static_cast<uint32_t>(device));
    unsigned major = ::major(dev), minor = ::minor(dev);
    // Unix98 pseudo-terminal sides: majors 136 to 143, 256 minors each.
    if (major >= 136 && major <= 143) return "pts/" + std::to_string((major - 136) * 256 + minor);
    std::string uevent;
    if (!readFile("/sys/dev/char/" + std::to_string(major) + ":" + std::to_string(minor) + "/uevent", uevent))
        return {};
    // The value is a name relative to /dev, such as "tty1", so both ways of finding the name give
    // the same form.
    size_t at = uevent.find("DEVNAME=");
    if (at == std::string::npos) return {};
    at += 8;
    size_t end = uevent.find('\n', at);
    return uevent.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

TTProcessTable& TTProcessTable::system() {
    static TTProcFileSystemTable table;
    return table;
}

TTProcFileSystemTable::TTProcFileSystemTable(std::string root) : root_(std::move(root)) {}

bool TTProcFileSystemTable::listProcesses(std::vector<TTProcessRecord>& records) {
    records.clear();
    DIR* directory = ::opendir(root_.c_str());
    if (!directory) return false;
    // Opening relative to this descriptor avoids resolving root_ again for each process.
    // closedir() closes it, so no TTFileDescriptor may own it.
    int directoryFd = ::dirfd(directory);
    char path[64];
    char line[2048];  // a stat line is a few hundred bytes; the name is at most 64
    while (struct dirent* entry = ::readdir(directory)) {
        pid_t pid = 0;
        std::string_view name(entry->d_name);
        // Skips whatever is not a process id, such as "." or "self".
        if (!parseNumber(name, pid) || pid <= 0) continue;
        std::snprintf(path, sizeof path, "%d/stat", pid);
        // A process that ended since the listing simply is not read.
        TTFileDescriptor fd(::openat(directoryFd, path, O_RDONLY | O_CLOEXEC));
        if (!fd.isValid()) continue;
        long n = TTReadRetrying(fd.get(), line, sizeof line);  // the kernel hands the line out in one read
        // A full buffer may hold a line that was cut off, so it is dropped and not parsed.
        if (n <= 0 || static_cast<size_t>(n) == sizeof line) continue;
        TTProcessRecord record;
        if (TTParseProcessStat(std::string_view(line, static_cast<size_t>(n)), record) && record.pid == pid)
            records.push_back(std::move(record));
    }
    ::closedir(directory);
    return true;
}

// The start time is fixed for the life of a process, so comparing it with an earlier answer shows
// whether the id has been reused.
std::optional<uint64_t> TTProcFileSystemTable::startTime(pid_t pid) {
    std::string line;
    TTProcessRecord record;
    if (pid <= 0 || !readFile(root_ + "/" + std::to_string(pid) + "/stat", line) || !TTParseProcessStat(line, record) ||
        record.pid != pid)
        return std::nullopt;
    return record.startTime;
}

uid_t TTProcFileSystemTable::effectiveUserID(pid_t pid) {
    std::string status;
    if (!readFile(root_ + "/" + std::to_string(pid) + "/status", status, 16384)) return static_cast<uid_t>(-1);
    // The newline ties the match to the start of a line, so "Uid:" within the process name is not
    // taken for the field.
    size_t at = status.find("\nUid:");
    if (at == std::string::npos) return static_cast<uid_t>(-1);
    // "Uid:" real, effective, saved, file-system.
    const char* p = status.c_str() + at + 5;
    char* end = nullptr;
    // Converts the real id only to step over it; end == p means that no digits were found.
    std::strtoul(p, &end, 10);
    if (end == p) return static_cast<uid_t>(-1);
    p = end;
    unsigned long effective = std::strtoul(p, &end, 10);
    if (end == p) return static_cast<uid_t>(-1);
    return static_cast<uid_t>(effective);
}

std::optional<std::string> TTProcFileSystemTable::pathnameAndArgv(std::vector<std::string>* argv, pid_t pid) {
    // Allocated on first use and kept, as the system's argument limit can run to megabytes. 8192
    // serves when sysconf() reports no limit.
    if (argumentBuffer_.empty()) {
        long size = ::sysconf(_SC_ARG_MAX);
        argumentBuffer_.resize(size > 0 ? static_cast<size_t>(size) : 8192);
    }
    std::string directory = root_ + "/" + std::to_string(pid);
    TTFileDescriptor fd(::open((directory + "/cmdline").c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.isValid()) return std::nullopt;
    size_t length = 0;
    // A long command line can take several reads. What does not fit in the buffer is left out.
    while (length < argumentBuffer_.size()) {
        long n = TTReadRetrying(fd.get(), argumentBuffer_.data() + length, argumentBuffer_.size() - length);
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        length += static_cast<size_t>(n);
    }

    std::string path;
    char link[4096];
    ssize_t linkLength = ::readlink((directory + "/exe").c_str(), link, sizeof link);
    // readlink() adds no terminator and truncates silently, so a result that fills the buffer is
    // not trusted to be complete. A link that cannot be read leaves the path empty, and the
    // arguments are still returned.
    if (linkLength > 0 && static_cast<size_t>(linkLength) < sizeof link) path.assign(link, static_cast<size_t>(linkLength));
    // The kernel marks an executable removed or replaced since it started (a package upgrade)
    // with this suffix; the path it was started from is the one wanted. A file that really has
    // such a name still exists.
    constexpr std::string_view deleted = " (deleted)";
    if (struct stat info{}; path.ends_with(deleted) && ::lstat(path.c_str(), &info) != 0)
        path.resize(path.size() - deleted.size());
    if (!isValidUTF8(path)) path.clear();

    // The caller's argv keeps its old contents here.
    if (length == 0) return path;  // no arguments (a kernel thread, a zombie)
    // Bounded by `length`, so a last argument without its terminator (a rewritten title) is kept whole.
    std::vector<std::string> found;
    size_t at = 0;
    while (at < length) {
        size_t end = at;
        while (end < length && argumentBuffer_[end] != '\0') ++end;
        // Empty arguments are skipped, as are runs of zero bytes: a, 0, 0, b, 0 gives "a" and "b".
        if (end > at) {
            std::string_view argument(argumentBuffer_.data() + at, end - at);
            found.emplace_back(isValidUTF8(argument) ? std::string(argument) : std::string("??"));
        }
        at = end + 1;
    }
    // argv may be null when only the path is wanted.
    if (argv && !found.empty()) *argv = std::move(found);
    return path;
}

pid_t TTProcFileSystemTable::foregroundProcessGroup(int fd) {
    if (fd < 0) return -1;
    pid_t group = ::tcgetpgrp(fd);
    // Zero and negative results both become -1, which gives callers a single failure value to
    // test.
    return group > 0 ? group : -1;
}

std::string TTProcFileSystemTable::commandName(pid_t pid) {
    std::string name;
    if (pid <= 0 || !readFile(root_ + "/" + std::to_string(pid) + "/comm", name, 64)) return {};
    if (!name.empty() && name.back() == '\n') name.pop_back();
    return name;
}

// Does not use root_: the watch applies to the running system's process even when the table reads
// another directory. The result is null for a pid of 0 or less, off the main thread, or when no
// pidfd can be opened.
std::unique_ptr<TTProcessEventSource> TTProcFileSystemTable::watchProcess(pid_t pid, std::function<void()> handler) {
    return TTWatchProcessExit(pid, std::move(handler));
}
