#pragma once
// The child process of one terminal session and the master side of its pseudo-terminal: start-up,
// the write path towards the child, the window size, the two end notices and the exit action.

#include "Vizadera/engine/TTProcessRescanTimer.h"
#include "host/foundation/TTObject.h"
#include "host/system/TTFileDescriptor.h"
#include "host/system/TTProcessHandle.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

class TTIOManager;
class TTProcessInfo;
class TTProcessTable;
class TTShellProfile;
class TTShellTabController;
class TTShellOutputTarget;

// Observable by key: "dirty", "runningProcesses", "shellCommand", "frontmostProcess",
// "frontmostProcessShortName" and "frontmostProcessLabel" (TTShellProcesses.cpp).
class TTShell : public TTObject {
    struct Token {};

public:
    // Starts the child; none when the start failed (the reason is on the tab's screen or in the log).
    // `workingDirectoryURL` is a file URL, empty for none; the identifiers are text forms, empty for
    // none (a new session identifier is made then).
    static std::shared_ptr<TTShell> create(TTShellOutputTarget* target, TTShellProfile* profile,
                                           TTShellTabController* controller, const std::string& customShell,
                                           bool commandAsShell, const std::string& workingDirectoryURL,
                                           const std::string& sessionClass, const std::string& restoreSession);
    explicit TTShell(Token);
    ~TTShell();
    TTShell(const TTShell&) = delete;
    TTShell& operator=(const TTShell&) = delete;

    // Profile binding: the exit action follows the profile until an override fixes it.
    void setProfile(TTShellProfile* profile);
    TTShellProfile* profile() const { return profile_; }
    int shellExitAction() const;
    void setShellExitActionOverride(int action);

    // Typed and pasted text: Japanese-encoding substitutions, optional eight-bit escaping, buffering.
    void writeData(std::span<const uint8_t> bytes);
    void writeData(std::span<const uint8_t> bytes, bool escapingCharacters);
    // Bytes the decoder and the event encoder send (reports, key and mouse sequences): unchanged.
    void writeProtocolData(std::span<const uint8_t> bytes);
    void setShouldBufferWrites(bool buffer);
    bool isBufferingWrites() const { return writeBuffer_.has_value(); }

    void updateContentSize(double width, double height, int rowCount, int columnCount);
    std::optional<std::string> exitStatusMessage(int waitStatus) const;

    int fileDescriptor() const { return fd_.load(); }
    int pid() const { return pid_.load(); }
    int shellPid() const { return shellPid_.load(); }
    int basePid() const { return basePid_; }
    int exitStatus() const { return exitStatus_; }
    TTShellTabController* controller() const { return controller_; }
    TTShellOutputTarget* target() const { return target_.load(); }
    std::string sessionClassID() const { return sessionClassID_; }
    std::string sessionRestorationID() const { return sessionRestorationID_; }
    std::string shellCommandName() const;
    void setShellCommandName(const std::string& name);
    std::string ptyPath() const { return ptyPath_; }
    int ttyDevice();
    std::string description() const override;
    bool usesLogin() const { return usrbinlogin_; }
    // The started argument vector as one shell-quoted line, made at creation.
    const std::string& loginCommand() const { return loginCommand_; }
    bool commandAsShell() const { return commandAsShell_; }

    // Running-process tracking (TTShellProcesses.cpp). isDirty scans the process tree below the
    // base process and answers whether closing the session needs a warning.
    bool isDirty();
    std::vector<std::shared_ptr<TTProcessInfo>> runningProcesses();
    std::map<int, std::shared_ptr<TTProcessInfo>> runningProcessesKeyedByPID() const;
    void setRunningProcessesKeyedByPID(std::map<int, std::shared_ptr<TTProcessInfo>> processes);
    std::vector<std::string> runningProcessNames();
    std::vector<std::shared_ptr<TTProcessInfo>> warningProcesses();
    std::string frontmostProcess() const { return frontmostProcess_; }
    std::string frontmostProcessShortName() const { return frontmostProcessShortName_; }
    std::string frontmostProcessLabel() const { return frontmostProcessLabel_; }
    bool frontmostProcessIsShell() const { return frontmostProcessPID_ == shellPid_.load(); }
    std::string shellCommand();
    void toggleShowAllProcesses();
    static bool showsAllProcesses();
    void scheduleRunningProcessesUpdateTimer(bool longDuration);
    const TTProcessRescanTimer& runningProcessesUpdateTimer() const { return runningProcessesUpdateTimer_; }
    // Executable path and argument vector of a process; none when its arguments cannot be read.
    std::optional<std::string> pathnameAndArgv(std::vector<std::string>* argv, int pid);
    // The table the scans read; the system's /proc unless another is set (not retained).
    void setProcessTable(TTProcessTable* table) { processTable_ = table; }
    TTProcessTable& processTable() const;
    // Records the shell program the process scan found; it is held by its pidfd from now on, so
    // ending the session never signals a reused id. A scan that found a process other than the
    // direct child checks, after this call, that the process is still the one it read (its start
    // time), since the id may have been reused between the scan and the pidfd.
    void setShellProcess(int pid);

    static const TTKeyTable& keys();
    const TTKeyTable& keyTable() const override { return keys(); }
    // TTObject's own owner link, typed.
    std::shared_ptr<TTShell> shared_from_this() {
        return std::static_pointer_cast<TTShell>(TTKeyValueObserver::shared_from_this());
    }
    std::weak_ptr<TTShell> weak_from_this() {
        return std::static_pointer_cast<TTShell>(TTKeyValueObserver::weak_from_this().lock());
    }

    // Child exit and the end notices.
    static std::map<int, std::shared_ptr<TTShell>> runningShells();
    static void childDidTerminate();
    void childTerminated(int waitStatus);
    void ioManagerDidEncounterError(TTIOManager& manager);
    bool isRunning() const { return !childTerminated_.load() && !pipeClosed_.load(); }
    bool childHasTerminated() const { return childTerminated_.load(); }
    bool pipeHasClosed() const { return pipeClosed_.load(); }
    bool exitActionApplied() const { return exitActionApplied_; }
    void detachTarget();
    // Ends the shell: hang-up, up to 3 s of waiting, then kill. Any thread.
    void terminate();

private:
    friend class TTIOManager;
    void masterDidClose() { fd_.store(-1); }
    void processEnded();
    void endOfTerminalSettled();
    void sendToIOManager(std::vector<uint8_t> bytes);
    bool start(const std::string& customShell, const std::string& workingDirectoryURL);

    static void installChildExitHandling();
    void registerChild(int pid, std::shared_ptr<TTProcessHandle> handle);
    void addRunningShell(int pid);
    static void removeRunningShell(int pid, const TTShell* shell);
    // Collects our own child now when it has ended; true with its status.
    bool collectChildNow(int& waitStatus);

    TTShellTabController* controller_ = nullptr;   // not retained
    TTShellProfile* profile_ = nullptr;            // not retained
    std::atomic<TTShellOutputTarget*> target_{nullptr};  // not retained

    std::atomic<int> fd_{-1};
    std::atomic<int> pid_{-1};
    std::atomic<int> shellPid_{0};
    int basePid_ = 0;
    int ttyDevice_ = -1;
    std::string ptyPath_;
    int exitStatus_ = 0;
    std::atomic<bool> childTerminated_{true};
    std::atomic<bool> pipeClosed_{true};
    bool exitActionApplied_ = false;
    bool commandAsShell_ = false;
    bool usrbinlogin_ = false;
    std::string loginCommand_;
    std::string sessionClassID_;
    std::string sessionRestorationID_;
    int lastExitAction_ = 0;
    std::optional<int> exitActionOverride_;
    std::optional<std::vector<uint8_t>> writeBuffer_;

    // Running-process tracking, main thread only.
    void clearRunningProcesses();
    void storeFrontmost(int pid, std::string process, std::string shortName, std::string label);
    bool foregroundChangedSinceScan();
    void armForegroundProbe();
    TTProcessTable* processTable_ = nullptr;  // not retained
    bool wasDirty_ = false;
    bool isUpdatingDirty_ = false;
    std::vector<std::shared_ptr<TTProcessInfo>> runningProcesses_;
    bool hasScanned_ = false;
    mutable std::mutex runningProcessesLock_;  // the dictionary's accessors are atomic
    std::map<int, std::shared_ptr<TTProcessInfo>> runningProcessesKeyedByPID_;
    TTProcessRescanTimer runningProcessesUpdateTimer_;
    std::string frontmostProcess_;
    std::string frontmostProcessShortName_;
    std::string frontmostProcessLabel_;
    int frontmostProcessPID_ = 0;
    std::string shellCommand_;
    int probedForegroundGroup_ = -1;
    std::string probedForegroundName_;
    TTDelayedCall foregroundProbe_;

    mutable std::mutex lock_;  // the end flags in terminate(), the descriptor's use, the names below
    std::string shellCommandName_;
    std::shared_ptr<TTProcessHandle> childHandle_;  // the forked child
    std::shared_ptr<TTProcessHandle> shellHandle_;  // the shell program found by the scan
};
