#pragma once
// The system's process table as the process scan needs it: every process with its ids, run
// state and controlling terminal; a process's executable and arguments; the foreground group of
// a terminal; and an event source per process. TTProcessTable::system() reads /proc; tests give
// the scan a table of their own.

#include "host/system/TTProcessEventSource.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

// Run states in the numbering the scan uses: 2 is running.
enum TTProcessStatus : int8_t {
    TTProcessStatusIdle = 1,      // being created, or a kernel worker with nothing to do
    TTProcessStatusRunning = 2,
    TTProcessStatusSleeping = 3,
    TTProcessStatusStopped = 4,
    TTProcessStatusZombie = 5,
};

struct TTProcessRecord {
    pid_t pid = 0;
    pid_t ppid = 0;
    pid_t pgid = 0;
    int8_t status = 0;
    bool hasCTTY = false;
    int32_t tdev = -1;        // the controlling terminal's device number (makedev form); -1 for none
    pid_t tpgid = -1;         // the foreground group of that terminal, as the kernel records it
    uint64_t startTime = 0;   // clock ticks after boot
    std::string comm;         // the kernel's short name, as bytes
};

class TTProcessTable {
public:
    virtual ~TTProcessTable() = default;

    // Every process; false when the table cannot be read.
    virtual bool listProcesses(std::vector<TTProcessRecord>& records) = 0;
    // The start time of a process (clock ticks after boot); none when it is gone.
    virtual std::optional<uint64_t> startTime(pid_t pid) = 0;
    // The effective user of a process; -1 cast to uid_t when unknown.
    virtual uid_t effectiveUserID(pid_t pid) = 0;
    // The executable path and argument vector of a process. None, with the vector untouched, when
    // its arguments cannot be read; the vector is also untouched when there are none. The path is
    // empty when only it cannot be read. Empty arguments are dropped; one that is not UTF-8 is "??".
    virtual std::optional<std::string> pathnameAndArgv(std::vector<std::string>* argv, pid_t pid) = 0;
    // The foreground process group of the terminal whose master (or terminal side) is `fd`; -1
    // when unknown.
    virtual pid_t foregroundProcessGroup(int fd) = 0;
    // The kernel's short name of a process, read afresh (it changes when the process executes a
    // new program); empty when it is gone.
    virtual std::string commandName(pid_t pid) = 0;
    // Watches a process for its exit; the handler runs once on the main queue. None when the
    // process cannot be watched (it is gone, or the system offers no such watch).
    virtual std::unique_ptr<TTProcessEventSource> watchProcess(pid_t pid, std::function<void()> handler) = 0;

    // The table of this system, read from /proc. Main thread only.
    static TTProcessTable& system();
};

// The /proc reader. `root` is the mount point ("/proc"); another directory of the same layout
// serves tests.
class TTProcFileSystemTable : public TTProcessTable {
public:
    explicit TTProcFileSystemTable(std::string root = "/proc");

    bool listProcesses(std::vector<TTProcessRecord>& records) override;
    std::optional<uint64_t> startTime(pid_t pid) override;
    uid_t effectiveUserID(pid_t pid) override;
    std::optional<std::string> pathnameAndArgv(std::vector<std::string>* argv, pid_t pid) override;
    pid_t foregroundProcessGroup(int fd) override;
    std::string commandName(pid_t pid) override;
    std::unique_ptr<TTProcessEventSource> watchProcess(pid_t pid, std::function<void()> handler) override;

private:
    std::string root_;
    std::vector<char> argumentBuffer_;  // allocated on first use, the size of the largest argument area
};

// Parses one /proc/PID/stat line. The name stands between the first "(" and the last ")",
// since it may itself hold spaces and parentheses. False for a line of another form.
bool TTParseProcessStat(std::string_view line, TTProcessRecord& record);

// The device number (makedev form) of a tty_nr field of /proc/PID/stat.
int32_t TTDeviceFromTTYNumber(uint32_t ttyNumber);

// The name of a character device under /dev: "pts/N" for pseudo-terminal sides, else the name
// sysfs gives; empty when it has none.
std::string TTCharacterDeviceName(int32_t device);
