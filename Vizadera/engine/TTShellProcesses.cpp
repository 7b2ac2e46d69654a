// Running-process tracking of TTShell: the scan behind isDirty, the lists it answers, the
// frontmost texts, and the rescans that keep them current. Main thread only.
//
// Linux has no unprivileged source of fork, exec or signal events, so a pidfd per listed process
// reports exits, and a cheap probe of the terminal's foreground group and its name (on a short
// tick, and before a long rescan is scheduled) stands in for the rest: a change there asks for
// the short rescan that the events would have asked for.

#include "Vizadera/engine/TTShell.h"

#include "Vizadera/engine/TTProcessInfo.h"
#include "Vizadera/engine/TTProcessScan.h"
#include "Vizadera/engine/TTShellProfile.h"
#include "Vizadera/engine/TTStringAdditions.h"
#include "host/foundation/TTMainQueue.h"
#include "host/system/TTProcessTable.h"

#include <atomic>
#include <unistd.h>

namespace {

// One switch for all shells; each scan reads it afresh when choosing its root process.
std::atomic<bool> gShowAllProcesses{false};

// Time between two foreground probes of one running shell.
constexpr std::chrono::milliseconds kForegroundProbeInterval{500};

TTValue processesValue(const std::vector<std::shared_ptr<TTProcessInfo>>& processes) {
    TTValue::Array array;
    array.reserve(processes.size());
    for (const auto& process : processes) array.emplace_back(process);
    return TTValue(std::move(array));
}

}  // namespace

// A table given to this shell takes precedence over the system's.
TTProcessTable& TTShell::processTable() const {
    return processTable_ ? *processTable_ : TTProcessTable::system();
}

// Performs a whole scan rather than reading a flag: it replaces the process list, updates the
// shell's identity and the frontmost texts, and returns the new dirty state. The other methods
// here rely on it to fill the fields they answer from.
bool TTShell::isDirty() {
    // Reading the "dirty" key calls this method, so an observer reacting to a change below can
    // come back in. The nested call gets the last stored state instead of starting a second scan.
    if (isUpdatingDirty_) return wasDirty_;
    isUpdatingDirty_ = true;
    // Clears the flag on each way out, including an exception; if it stayed set, later calls would
    // return the old state and never scan again.
    struct Guard {
        bool& flag;
        ~Guard() { flag = false; }
    } guard{isUpdatingDirty_};

    // Once the shell has stopped there is nothing to scan. The stored state is emptied, and a
    // change is announced just for the keys that held something.
    if (!isRunning()) {
        if (wasDirty_) {
            ChangeScope change(this, "dirty");
            wasDirty_ = false;
        }
        if (!runningProcesses_.empty()) {
            ChangeScope change(this, "runningProcesses");
            clearRunningProcesses();
        }
        for (auto [key, text] : {std::pair{"frontmostProcess", &frontmostProcess_},
                                 std::pair{"frontmostProcessShortName", &frontmostProcessShortName_},
                                 std::pair{"frontmostProcessLabel", &frontmostProcessLabel_}}) {
            if (text->empty()) continue;
            ChangeScope change(this, key);
            text->clear();
        }
        return false;
    }

    TTProcessTable& table = processTable();
    TTProcessScanResult result;
    {
        // The scope spans both the clearing and the refilling, so the empty list in between is
        // part of one change.
        ChangeScope change(this, "runningProcesses");
        clearRunningProcesses();
        // Set before the scan, so the list methods, if called while it runs, do not ask for
        // another.
        hasScanned_ = true;

        TTProcessScanInputs inputs;
        inputs.basePid = basePid_;
        inputs.shellPid = shellPid_.load();
        inputs.childPid = pid_.load();
        // Showing all processes roots the scan at the application itself instead of at this
        // session's base process.
        inputs.rootPid = gShowAllProcesses.load() ? getpid() : basePid_;
        inputs.usrbinlogin = usrbinlogin_;
        inputs.commandAsShell = commandAsShell_;
        inputs.ttyDevice = ttyDevice();
        if (profile_) inputs.noWarnProcesses = profile_->noWarnProcesses();
        {
            std::lock_guard lock(lock_);  // terminate() cannot close the descriptor meanwhile
            inputs.foregroundGroup = table.foregroundProcessGroup(fd_.load());
        }
        std::weak_ptr<TTShell> weak = weak_from_this();
        // The weak reference keeps a listed process's handler from holding the shell alive. An
        // event asks for a short rescan and does not scan on the spot.
        inputs.processEventHandler = [weak](pid_t) {
            if (auto shell = weak.lock()) shell->scheduleRunningProcessesUpdateTimer(false);
        };
        result = TTScanProcesses(table, inputs);

        // The group and name seen now are the baseline that foregroundChangedSinceScan compares
        // with.
        probedForegroundGroup_ = inputs.foregroundGroup;
        probedForegroundName_ = inputs.foregroundGroup > 0 ? table.commandName(inputs.foregroundGroup) : std::string();

        if (result.shellPid != shellPid_.load()) {
            setShellProcess(result.shellPid);
            // The id may have been reused between the listing and the pidfd: then hold the child
            // for now, and take the shell at the next scan.
            if (result.shellPid != pid_.load() && processTable().startTime(result.shellPid) != result.shellStartTime)
                setShellProcess(pid_.load());
        }
        if (result.shellCommand && *result.shellCommand != shellCommand_) {
            ChangeScope shellChange(this, "shellCommand");
            shellCommand_ = *result.shellCommand;
            std::string name = TTStringAdditions::lastPathComponent(shellCommand_);
            // A login shell carries a leading dash in its name: "-bash" becomes "bash", while a
            // lone "-" is kept so the name does not become empty.
            if (name.size() > 1 && name[0] == '-') name.erase(0, 1);
            setShellCommandName(name);
        }
        runningProcesses_ = std::move(result.processes);
        setRunningProcessesKeyedByPID(std::move(result.processesByPID));
        if (result.dirty != wasDirty_) {
            ChangeScope dirtyChange(this, "dirty");
            wasDirty_ = result.dirty;
        }
    }
    // Done after the block above, so the scope for the process list has closed before the
    // frontmost keys announce their own change.
    storeFrontmost(result.frontmostPID, std::move(result.frontmostProcess), std::move(result.frontmostProcessShortName),
                   std::move(result.frontmostProcessLabel));
    armForegroundProbe();
    return wasDirty_;
}

void TTShell::clearRunningProcesses() {
    // Callers of runningProcesses() may still hold these entries, so each is invalidated before
    // the list lets go of it.
    for (const auto& process : runningProcesses_) process->invalidate();
    runningProcesses_.clear();
    setRunningProcessesKeyedByPID({});
}

void TTShell::storeFrontmost(int pid, std::string process, std::string shortName, std::string label) {
    // A rescan that finds the same process with the same text returns here, so observers are not
    // told of a change.
    if (pid == frontmostProcessPID_ && process == frontmostProcess_) return;
    // All three keys are announced before the first field is stored and closed in reverse order
    // after the last, so the notifications nest and the texts change as one.
    willChangeValueForKey("frontmostProcess");
    willChangeValueForKey("frontmostProcessShortName");
    willChangeValueForKey("frontmostProcessLabel");
    frontmostProcess_ = std::move(process);
    frontmostProcessShortName_ = std::move(shortName);
    frontmostProcessLabel_ = std::move(label);
    frontmostProcessPID_ = pid;
    didChangeValueForKey("frontmostProcessLabel");
    didChangeValueForKey("frontmostProcessShortName");
    didChangeValueForKey("frontmostProcess");
}

std::vector<std::shared_ptr<TTProcessInfo>> TTShell::runningProcesses() {
    // Scans only if none has been done yet; later calls return the stored list, which the timers
    // and exit handlers keep current.
    if (!hasScanned_) isDirty();
    return runningProcesses_;
}

std::map<int, std::shared_ptr<TTProcessInfo>> TTShell::runningProcessesKeyedByPID() const {
    // The copy is made under the lock, so a caller can walk it while a rescan replaces the map.
    std::lock_guard lock(runningProcessesLock_);
    return runningProcessesKeyedByPID_;
}

void TTShell::setRunningProcessesKeyedByPID(std::map<int, std::shared_ptr<TTProcessInfo>> processes) {
    std::lock_guard lock(runningProcessesLock_);
    runningProcessesKeyedByPID_ = std::move(processes);
}

std::vector<std::string> TTShell::runningProcessNames() {
    if (!hasScanned_) isDirty();
    std::vector<std::string> names;
    for (const auto& process : runningProcesses_) {
        // Processes for which isTerminalTTY is false are in the list but not among the names.
        if (process->isTerminalTTY()) names.push_back(process->name());
    }
    return names;
}

std::vector<std::shared_ptr<TTProcessInfo>> TTShell::warningProcesses() {
    if (!hasScanned_) isDirty();
    std::vector<std::shared_ptr<TTProcessInfo>> warnings;
    for (const auto& process : runningProcesses_) {
        // Shells are left out, and the base process counts only when it is dirty itself. With a
        // clean base, a shell and an editor that is neither, just the editor is returned.
        if (!process->isShell() && (!process->isBase() || process->isDirty())) warnings.push_back(process);
    }
    return warnings;
}

std::string TTShell::shellCommand() {
    // An empty command means no scan has found one yet, so each call scans again until one does.
    if (shellCommand_.empty()) isDirty();
    return shellCommand_;
}

void TTShell::toggleShowAllProcesses() {
    gShowAllProcesses.store(!gShowAllProcesses.load());
    // Only this shell is rescanned soon; the others apply the new setting at their next scan.
    scheduleRunningProcessesUpdateTimer(false);
}

bool TTShell::showsAllProcesses() { return gShowAllProcesses.load(); }

void TTShell::scheduleRunningProcessesUpdateTimer(bool longDuration) {
    // Output often means a program started or ended: when the foreground changed, rescan soon.
    // (Not worth a probe while a short rescan is pending anyway.)
    bool shortPending = runningProcessesUpdateTimer_.isValid() && !runningProcessesUpdateTimer_.isLongDuration();
    // A long request becomes a short one when the foreground has moved on. The order of the tests
    // matters: the probe, which queries the process table, runs last and only when its answer can
    // change the outcome.
    if (longDuration && !shortPending && foregroundChangedSinceScan()) longDuration = false;
    std::weak_ptr<TTShell> weak = weak_from_this();
    runningProcessesUpdateTimer_.schedule(longDuration, [weak] {
        // The timer's scan is run for its effects; its result is not needed.
        if (auto shell = weak.lock()) shell->isDirty();
    });
}

std::optional<std::string> TTShell::pathnameAndArgv(std::vector<std::string>* argv, int pid) {
    return processTable().pathnameAndArgv(argv, pid);
}

bool TTShell::foregroundChangedSinceScan() {
    if (!isRunning()) return false;
    TTProcessTable& table = processTable();
    pid_t group;
    {
        // Same lock as in the scan: terminate() marks the shell as ended under it before having
        // the descriptor closed.
        std::lock_guard lock(lock_);
        group = table.foregroundProcessGroup(fd_.load());
    }
    // The name is compared as well as the group, because an exec keeps the group: a shell that
    // replaces itself with another program shows up only by its name. Without a foreground group
    // the name is empty, as in the baseline.
    std::string name = group > 0 ? table.commandName(group) : std::string();
    return group != probedForegroundGroup_ || name != probedForegroundName_;
}

void TTShell::armForegroundProbe() {
    // At most one probe is pending per shell, however often isDirty asks for one.
    if (foregroundProbe_.isPending() || !isRunning()) return;
    std::weak_ptr<TTShell> weak = weak_from_this();
    foregroundProbe_ = TTMainQueue::after(kForegroundProbeInterval, [weak] {
        auto shell = weak.lock();
        // The chain of probes ends here when the shell is gone or has stopped.
        if (!shell || !shell->isRunning()) return;
        if (shell->foregroundChangedSinceScan()) shell->scheduleRunningProcessesUpdateTimer(false);
        // Each probe arms the next one, whether or not it found a change.
        shell->armForegroundProbe();
    });
}

const TTKeyTable& TTShell::keys() {
    // Built once, on the first call, on top of the keys of TTObject. Reading "dirty" runs a scan
    // and so needs the const_cast, while "runningProcesses" and "shellCommand" read the stored
    // fields directly and, unlike the methods of those names, never start one.
    static const TTKeyTable table =
        TTKeyTable(&TTObject::keys())
            .property("dirty", [](const TTObject& o) { return TTValue(const_cast<TTShell&>(static_cast<const TTShell&>(o)).isDirty()); })
            .property("runningProcesses",
                      [](const TTObject& o) { return processesValue(static_cast<const TTShell&>(o).runningProcesses_); })
            .property("shellCommand", [](const TTObject& o) { return TTValue(static_cast<const TTShell&>(o).shellCommand_); })
            .property("shellCommandName", &TTShell::shellCommandName)
            .property("frontmostProcess", &TTShell::frontmostProcess)
            .property("frontmostProcessShortName", &TTShell::frontmostProcessShortName)
            .property("frontmostProcessLabel", &TTShell::frontmostProcessLabel)
            .property("frontmostProcessIsShell", &TTShell::frontmostProcessIsShell)
            .property("pid", &TTShell::pid);
    return table;
}
