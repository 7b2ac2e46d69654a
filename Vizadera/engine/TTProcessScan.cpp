/*
 * Reads the process table once and turns its flat records into a tree-ordered list below the root,
 * with names, indents and flags, then picks the process to present as frontmost. The records are
 * first grouped by parent, a depth-first walk then adds one info object per process, and the
 * frontmost choice reads the finished list together with the two candidates the walk left behind.
 * All steps write into one shared result. A parent is handled before its children, so the shell's
 * id is settled before the processes below it are judged dirty.
 */
#include "Vizadera/engine/TTProcessScan.h"

#include "Vizadera/engine/TTEncodingConverter.h"
#include "Vizadera/engine/TTStringAdditions.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace {

using Record = TTProcessRecord;
using InfoPtr = std::shared_ptr<TTProcessInfo>;

std::string commFromBytes(const std::string& bytes) {
    if (TTStringAdditions::isValidUTF8(bytes)) return bytes;
    std::vector<uint8_t> cleaned = TTEncodingConverter::validateUTF8Data(
        std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), nullptr);
    return std::string(cleaned.begin(), cleaned.end());
}

// Falls back from the last component of argv[0] to argv[0] itself, or, without an argv[0], from
// the path's last component to comm and then "?", so the name is never empty. An argv[0] of
// "/bin/zsh" gives "zsh".
std::string displayName(const std::vector<std::string>& argv, const std::string& path, const std::string& comm) {
    if (!argv.empty() && !argv[0].empty()) {
        std::string name = TTStringAdditions::lastPathComponent(argv[0]);
        return name.empty() ? argv[0] : name;
    }
    std::string name = TTStringAdditions::lastPathComponent(path);
    if (name.empty()) name = comm;
    return name.empty() ? "?" : name;
}

// Keeps references to the table, inputs and result and pointers into the record vector, so these
// must outlive it, and the vector must not change between build and walk.
class Walk {
public:
    Walk(TTProcessTable& table, const TTProcessScanInputs& inputs, TTProcessScanResult& result)
        : table_(table), in_(inputs), out_(result) {
        noWarn_.reserve(inputs.noWarnProcesses.size());
        for (const TTValue& entry : inputs.noWarnProcesses) noWarn_.push_back(entry);
    }

    void build(const std::vector<Record>& records) {
        for (const Record& record : records) {
            if (record.pid == 0) continue;
            children_[record.ppid].push_back(&record);
            // The root is also filed under the key -1, so the walk can start there whatever the
            // root's real parent is. If the root is not among the records, that list is missing
            // and the result stays empty.
            if (record.pid == in_.rootPid) children_[-1].push_back(&record);
        }
    }

    // Recurses depth first, which gives the list its tree order. The visited set also ends the
    // recursion if parent ids form a loop.
    void walk(pid_t key, int64_t indentAbove) {
        auto found = children_.find(key);
        if (found == children_.end()) return;
        std::vector<const Record*>& list = found->second;
        // Oldest first, as the children were started; the id only breaks ties, since ids wrap
        // around. Sorted here, so that only the lists the walk visits are sorted.
        std::sort(list.begin(), list.end(), [](const Record* a, const Record* b) {
            return a->startTime != b->startTime ? a->startTime < b->startTime : a->pid < b->pid;
        });
        // Indenting begins at the first list with two or more records and stays on for the rest of
        // the walk. If 100 has the single child 101, and 101 has the children 102 and 103, the
        // indents are 0, 0, 1 and 1, and a child of 102 gets 2.
        if (list.size() >= 2) branched_ = true;
        int64_t indent = indentAbove + (branched_ ? 1 : 0);
        for (const Record* record : list) {
            // A table read while processes come and go may name a process twice; show it once.
            if (!visited_.insert(record->pid).second) continue;
            addProcess(*record, indent);
            walk(record->pid, indent);
        }
    }

    pid_t frontCandidate = 0;
    pid_t otherCandidate = 0;

private:
    void addProcess(const Record& record, int64_t indent) {
        auto info = std::make_shared<TTProcessInfo>();
        bool terminalTTY = record.hasCTTY && in_.ttyDevice != -1 && record.tdev == in_.ttyDevice;
        std::string comm = commFromBytes(record.comm);

        std::vector<std::string> argv;
        std::optional<std::string> path = table_.pathnameAndArgv(&argv, record.pid);
        std::string pathname = path.value_or(std::string());
        std::string name = displayName(argv, pathname, comm);

        bool isBase = record.pid == in_.basePid;
        // Under the login program the base process is login itself, so the command is its direct
        // child; otherwise the base process is the command.
        bool isCommand = in_.usrbinlogin ? record.ppid == in_.basePid : isBase;
        // Must come before the dirty test below, which exempts whatever process shellPid names by
        // then, be it found now or handed in.
        if (isCommand && !in_.commandAsShell) {
            out_.shellPid = record.pid;
            out_.shellStartTime = record.startTime;
            std::string shellPath = !pathname.empty() ? pathname : (argv.empty() ? std::string() : argv[0]);
            out_.shellCommand = shellPath;
        }

        bool dirty = false;
        if (record.pid != out_.shellPid) {
            // The base process counts only when it is itself a custom command run in place of a
            // shell. Other processes count as soon as they are on the session's terminal.
            dirty = isBase ? (!in_.usrbinlogin && in_.commandAsShell && terminalTTY) : terminalTTY;
            if (dirty) {
                // The exemption compares whole dictionaries, so a no-warn entry matches only if it
                // holds this one key with exactly this display name.
                TTValue entry(TTValue::Dictionary{{"ProcessName", name}});
                dirty = std::find(noWarn_.begin(), noWarn_.end(), entry) == noWarn_.end();
            }
        }
        if (dirty) out_.dirty = true;

        uid_t euid = table_.effectiveUserID(record.pid);
        bool isShell = isCommand && !in_.commandAsShell;
        info->setPid(record.pid);
        info->setPpid(record.ppid);
        info->setPgid(record.pgid);
        info->setEuid(static_cast<uint32_t>(euid));
        info->setStatus(record.status);
        info->setHasCTTY(record.hasCTTY);
        info->setTdev(record.tdev);
        info->setComm(comm);
        info->setPathname(pathname);
        info->setArgv(argv);
        info->setName(name);
        info->setIsBase(isBase);
        info->setIsCommand(isCommand);
        info->setIsShell(isShell);
        info->setIsTerminalTTY(terminalTTY);
        info->setIsForeground(record.hasCTTY && record.tpgid > 0 && record.pgid == record.tpgid);
        info->setIsDirty(dirty);
        // A shell found in this scan is never dirty, so the bullet cannot hide its "$" or "#"; "#"
        // marks an effective user id of 0.
        info->setKind(dirty ? "\u2022" : isShell ? (euid != 0 ? "$" : "#") : "");
        // A process that has already ended has no event left to report.
        if (in_.processEventHandler && record.status != TTProcessStatusZombie) {
            pid_t pid = record.pid;
            // The callback captures its own copy of the handler, since in_ only refers to the
            // caller's inputs and an event may arrive after the scan.
            std::function<void(pid_t)> handler = in_.processEventHandler;
            info->setDispatchSource(table_.watchProcess(pid, [handler, pid] { handler(pid); }));
        }

        // Later processes overwrite earlier ones, so each candidate ends up as the last match in
        // tree order, with running processes kept apart from the rest.
        if (in_.foregroundGroup > 0 && record.pgid == in_.foregroundGroup) {
            if (record.status == TTProcessStatusRunning) frontCandidate = record.pid;
            else otherCandidate = record.pid;
        }

        info->setIndent(indent);
        // The list and the map share one object, so the frontmost flag set later through the map
        // shows in the list too.
        out_.processes.push_back(info);
        out_.processesByPID[record.pid] = std::move(info);
    }

    TTProcessTable& table_;
    const TTProcessScanInputs& in_;
    TTProcessScanResult& out_;
    std::vector<TTValue> noWarn_;
    std::unordered_map<pid_t, std::vector<const Record*>> children_;
    std::unordered_set<pid_t> visited_;
    bool branched_ = false;
};

// Looks up processes in a finished result. The pointers it returns are owned by that result.
class Frontmost {
public:
    Frontmost(const TTProcessScanResult& result, pid_t basePid) : result_(result), basePid_(basePid) {}

    TTProcessInfo* find(pid_t pid) const {
        if (pid == 0) return nullptr;
        auto found = result_.processesByPID.find(pid);
        return found == result_.processesByPID.end() ? nullptr : found->second.get();
    }

    // Walks up from `from` through its parents to the first process whose parent is `parent`;
    // stops at ids 0, -1 and the base process, and at parents outside the list.
    TTProcessInfo* walkUp(TTProcessInfo* from, pid_t parent) const {
        // A path without repeats cannot be longer than the list, so the step limit ends the climb
        // if parent ids form a loop.
        size_t steps = 0;
        for (TTProcessInfo* at = from; at && steps <= result_.processes.size(); ++steps) {
            // Tested before the stop conditions, so the base process can still be found as the
            // wanted parent.
            if (at->ppid() == parent) return at;
            pid_t up = at->ppid();
            if (up == 0 || up == -1 || up == basePid_) return nullptr;
            at = find(up);
        }
        return nullptr;
    }

private:
    const TTProcessScanResult& result_;
    pid_t basePid_;
};

void chooseFrontmost(TTProcessScanResult& out, const TTProcessScanInputs& in, pid_t frontCandidate,
                     pid_t otherCandidate) {
    if (out.processes.empty()) return;
    Frontmost tree(out, in.basePid);
    // Prefers a running process of the foreground group, then another one of that group, then the
    // last process in the list.
    pid_t frontID = frontCandidate ? frontCandidate : otherCandidate ? otherCandidate : out.processes.back()->pid();
    TTProcessInfo* front = tree.find(frontID);
    TTProcessInfo* other = tree.find(otherCandidate);
    enum class Form { Plain, Before, After } form = Form::Plain;  // "◂": other ◂ front; "▸": front ▸ other

    bool regrouped = false;
    if (front && front->isTerminalTTY() && front->isForeground()) {
        pid_t group = front->pgid();
        // If the candidate sits below its group's leader, the leader becomes the front and the
        // candidate the other. With make as 200 and its child cc as 201, both in group 200, cc is
        // the candidate and the text becomes "cc ◂ " plus make's command. A candidate that leads
        // its own group is left as it is.
        if (!(in.usrbinlogin && group == in.childPid) && tree.walkUp(front, group)) {
            TTProcessInfo* leader = tree.find(group);
            if (leader && leader->isForeground() && leader->isTerminalTTY()) {
                other = front;
                front = leader;
                frontID = group;
                form = Form::Before;
                regrouped = true;
            }
        }
    }
    if (front) front->setIsFrontmost(true);
    if (!regrouped && front) {
        if (other && tree.walkUp(other, front->pid())) {
            form = Form::Before;
        } else {
            TTProcessInfo* last = out.processes.back().get();
            if (last->status() == TTProcessStatusRunning) {
                // Replaces the other process even when the last one is not below the front. The
                // text then stays plain, but the label still names that last process.
                other = last;
                if (tree.walkUp(last, front->pid())) form = Form::After;
            }
        }
    }
    if (!front) return;
    out.frontmostPID = frontID;
    // Both arrow forms are chosen only where other is set, so it can be dereferenced in those
    // cases.
    switch (form) {
    case Form::Plain:
        out.frontmostProcess = front->displayCommand();
        out.frontmostProcessShortName = front->name();
        break;
    case Form::Before:
        out.frontmostProcess = other->name() + " \u25C2 " + front->displayCommand();
        out.frontmostProcessShortName = other->name() + " \u25C2 " + front->name();
        break;
    case Form::After:
        out.frontmostProcess = front->displayCommand() + " \u25B8 " + other->name();
        out.frontmostProcessShortName = front->name() + " \u25B8 " + other->name();
        break;
    }
    out.frontmostProcessLabel = other ? other->name() : std::string();
}

}  // namespace

TTProcessScanResult TTScanProcesses(TTProcessTable& table, const TTProcessScanInputs& inputs) {
    TTProcessScanResult result;
    result.shellPid = inputs.shellPid;
    std::vector<TTProcessRecord> records;
    // On a failed read tableRead stays false and the shell id handed in is returned unchanged, so
    // the caller can tell this from an empty tree.
    if (!table.listProcesses(records)) return result;
    result.tableRead = true;
    Walk walk(table, inputs, result);
    walk.build(records);
    walk.walk(-1, 0);
    chooseFrontmost(result, inputs, walk.frontCandidate, walk.otherCandidate);
    return result;
}
