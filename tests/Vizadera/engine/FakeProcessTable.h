#pragma once
// A process table held in memory, for the scan's rules: processes with ids, groups, run states,
// terminals and arguments as a test sets them, and event sources a test fires by hand.

#include "host/system/TTProcessTable.h"

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace halvex::test {

inline constexpr int32_t kFakeTTY = 0x8803;  // the session terminal of the fake tables

struct FakeProcess {
    TTProcessRecord record;
    uid_t euid = 1000;
    std::optional<std::vector<std::string>> argv;  // none: the arguments cannot be read
    std::string path;
};

class FakeProcessTable : public TTProcessTable {
public:
    struct Source : TTProcessEventSource {
        std::shared_ptr<bool> cancelled = std::make_shared<bool>(false);
        void cancel() override { *cancelled = true; }
    };
    struct Watch {
        std::shared_ptr<bool> cancelled;
        std::function<void()> handler;
    };

    int32_t terminal = kFakeTTY;  // the device of the processes add() makes
    std::deque<FakeProcess> processes;  // references stay valid as processes are added
    pid_t foreground = -1;
    bool readable = true;
    int scans = 0;
    std::multimap<pid_t, Watch> watches;
    std::unordered_map<pid_t, FakeProcess*> index;  // by id; a process's id is set once, by add()

    // A process on the session terminal, in a group of its own unless told; started in id order
    // unless told. argv[0] is also the executable path.
    FakeProcess& add(pid_t pid, pid_t ppid, std::vector<std::string> argv, int8_t status = TTProcessStatusSleeping,
                     pid_t pgid = 0) {
        FakeProcess p;
        p.record.pid = pid;
        p.record.ppid = ppid;
        p.record.pgid = pgid ? pgid : pid;
        p.record.status = status;
        p.record.hasCTTY = true;
        p.record.tdev = terminal;
        p.record.startTime = static_cast<uint64_t>(pid);
        if (!argv.empty()) {
            p.path = argv[0];
            p.record.comm = argv[0].substr(argv[0].rfind('/') + 1).substr(0, 15);
        }
        p.argv = std::move(argv);
        processes.push_back(std::move(p));
        index[pid] = &processes.back();
        return processes.back();
    }
    // Every process of the terminal sees `group` as its foreground group.
    void setForeground(pid_t group) {
        foreground = group;
        for (auto& p : processes) p.record.tpgid = p.record.hasCTTY ? group : -1;
    }
    FakeProcess* find(pid_t pid) {
        auto found = index.find(pid);
        return found == index.end() ? nullptr : found->second;
    }
    // Fires the live event sources of a process; answers how many there were.
    int fire(pid_t pid) {
        int fired = 0;
        auto [from, to] = watches.equal_range(pid);
        std::vector<std::function<void()>> handlers;
        for (auto it = from; it != to; ++it)
            if (!*it->second.cancelled) handlers.push_back(it->second.handler);
        for (auto& handler : handlers) {
            handler();
            ++fired;
        }
        return fired;
    }

    bool listProcesses(std::vector<TTProcessRecord>& records) override {
        ++scans;
        records.clear();
        if (!readable) return false;
        for (const auto& p : processes) records.push_back(p.record);
        return true;
    }
    std::optional<uint64_t> startTime(pid_t pid) override {
        FakeProcess* p = find(pid);
        return p ? std::optional<uint64_t>(p->record.startTime) : std::nullopt;
    }
    uid_t effectiveUserID(pid_t pid) override {
        FakeProcess* p = find(pid);
        return p ? p->euid : static_cast<uid_t>(-1);
    }
    std::optional<std::string> pathnameAndArgv(std::vector<std::string>* argv, pid_t pid) override {
        FakeProcess* p = find(pid);
        if (!p || !p->argv) return std::nullopt;
        if (argv && !p->argv->empty()) *argv = *p->argv;
        return p->path;
    }
    pid_t foregroundProcessGroup(int) override { return foreground; }
    std::string commandName(pid_t pid) override {
        FakeProcess* p = find(pid);
        return p ? p->record.comm : std::string();
    }
    std::unique_ptr<TTProcessEventSource> watchProcess(pid_t pid, std::function<void()> handler) override {
        auto source = std::make_unique<Source>();
        watches.emplace(pid, Watch{source->cancelled, std::move(handler)});
        return source;
    }
};

}  // namespace halvex::test
