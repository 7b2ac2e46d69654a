// Child exit, the two end notices, the exit action and ending a shell.

#include "Vizadera/engine/TTShell.h"

#include "Vizadera/engine/TTIOManager.h"
#include "host/foundation/TTMainQueue.h"
#include "Vizadera/engine/TTShellReaper.h"
#include "Vizadera/engine/TTShellTabController.h"
#include "host/foundation/TTThread.h"
#include "host/foundation/TTLog.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace {

int gChildExitPipeWrite = -1;

void childExitHandler(int) {
    int savedErrno = errno;
    char byte = '!';
    ssize_t ignored = ::write(gChildExitPipeWrite, &byte, 1);  // non-blocking: a full pipe already wakes
    (void)ignored;
    errno = savedErrno;
}

// Our own children, until collected: only these are ever waited for, so the helpers other parts of
// the program start keep their exit status.
struct Child {
    int pid;
    std::shared_ptr<TTProcessHandle> handle;
    std::weak_ptr<TTShell> shell;
};

std::mutex& childrenLock() {
    static std::mutex lock;
    return lock;
}

std::vector<Child>& children() {
    static auto* list = new std::vector<Child>();
    return *list;
}

std::mutex& runningShellsLock() {
    static std::mutex lock;
    return lock;
}

std::map<int, std::shared_ptr<TTShell>>& runningShellsTable() {
    static auto* table = new std::map<int, std::shared_ptr<TTShell>>();
    return *table;
}

constexpr std::chrono::milliseconds kExitNoticeGrace{200};

}  // namespace

void TTShell::installChildExitHandling() {
    static std::once_flag once;
    std::call_once(once, [] {
        TTFileDescriptor readEnd, writeEnd;
        if (!TTMakePipe(readEnd, writeEnd)) {
            TTLog(TTLogLevel::Error, "Could not create the child-exit pipe: %s", strerror(errno));
            return;
        }
        fcntl(writeEnd.get(), F_SETFL, fcntl(writeEnd.get(), F_GETFL) | O_NONBLOCK);
        gChildExitPipeWrite = writeEnd.release();
        int readFd = readEnd.release();
        std::thread([readFd] {
            TTThread::setCurrentName("com.velmora.terminal.sigchld-handler");
            char bytes[64];
            for (;;) {
                long n = TTReadRetrying(readFd, bytes, sizeof bytes);
                if (n > 0) TTMainQueue::async([] { TTShell::childDidTerminate(); });
            }
        }).detach();
        struct sigaction action {};
        action.sa_handler = childExitHandler;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(SIGCHLD, &action, nullptr);
    });
}

void TTShell::registerChild(int pid, std::shared_ptr<TTProcessHandle> handle) {
    std::lock_guard guard(childrenLock());
    children().push_back(Child{pid, std::move(handle), weak_from_this()});
}

void TTShell::addRunningShell(int pid) {
    std::lock_guard guard(runningShellsLock());
    runningShellsTable()[pid] = shared_from_this();
}

void TTShell::removeRunningShell(int pid, const TTShell* shell) {
    std::shared_ptr<TTShell> released;  // may be the last reference: let go of it outside the lock
    {
        std::lock_guard guard(runningShellsLock());
        auto it = runningShellsTable().find(pid);
        if (it == runningShellsTable().end() || it->second.get() != shell) return;
        released = std::move(it->second);
        runningShellsTable().erase(it);
    }
}

std::map<int, std::shared_ptr<TTShell>> TTShell::runningShells() {
    std::lock_guard guard(runningShellsLock());
    return runningShellsTable();
}

void TTShell::childDidTerminate() {
    std::vector<std::pair<std::weak_ptr<TTShell>, int>> ended;
    {
        std::lock_guard guard(childrenLock());
        auto& list = children();
        for (auto it = list.begin(); it != list.end();) {
            int status = 0;
            auto result = it->handle->tryCollect(status);
            if (result == TTProcessHandle::Collect::Running) {
                ++it;
                continue;
            }
            // Collected elsewhere (NotAChild) leaves no status to report: the terminal's end settles it.
            if (result == TTProcessHandle::Collect::Collected) ended.emplace_back(it->shell, status);
            it = list.erase(it);
        }
    }
    for (auto& [weak, status] : ended) {
        if (auto shell = weak.lock()) shell->childTerminated(status);
    }
    sigset_t empty;
    sigemptyset(&empty);
    pthread_sigmask(SIG_SETMASK, &empty, nullptr);
}

bool TTShell::collectChildNow(int& waitStatus) {
    std::lock_guard guard(childrenLock());
    auto& list = children();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->shell.lock().get() != this) continue;
        auto result = it->handle->tryCollect(waitStatus);
        if (result == TTProcessHandle::Collect::Running) return false;
        list.erase(it);
        return result == TTProcessHandle::Collect::Collected;
    }
    return false;
}

void TTShell::childTerminated(int waitStatus) {
    if (childTerminated_.load()) return;
    exitStatus_ = waitStatus;
    childTerminated_.store(true);
    // The manager reads what the child left, delivers it, and then reports the terminal's end.
    if (TTIOManager* io = TTIOManager::sharedIOManager()) io->drainShell(this);
    processEnded();
}

void TTShell::ioManagerDidEncounterError(TTIOManager& manager) {
    if (pipeClosed_.load()) return;
    pipeClosed_.store(true);
    if (!childTerminated_.load()) {
        int status = 0;
        if (collectChildNow(status)) {
            exitStatus_ = status;
            childTerminated_.store(true);
        } else {
            // The terminal usually ends a moment before the exit is noticed: give the notice a moment
            // rather than reporting a failed command as a clean exit.
            std::weak_ptr<TTShell> weak = weak_from_this();
            TTMainQueue::after(kExitNoticeGrace, [weak] {
                if (auto shell = weak.lock()) shell->endOfTerminalSettled();
            });
        }
    }
    processEnded();
}

void TTShell::endOfTerminalSettled() {
    if (childTerminated_.load()) return;
    int status = 0;
    if (!collectChildNow(status)) status = 0;  // still running: the terminal's end is the session's end
    exitStatus_ = status;
    childTerminated_.store(true);
    processEnded();
}

void TTShell::processEnded() {
    std::shared_ptr<TTShell> self = shared_from_this();  // the exit action may close the tab that owns us
    if (pipeClosed_.load()) removeRunningShell(pid_.load(), this);
    bool bothEnded = childTerminated_.load() && pipeClosed_.load();
    if (bothEnded) {
        if (TTIOManager* io = TTIOManager::sharedIOManager()) io->removeShell(this);
    }
    if (!controller_) {
        TTShellReaper::sharedReaper().reapShell(self);
        return;
    }
    if (!bothEnded || exitActionApplied_) return;
    exitActionApplied_ = true;
    int action = shellExitAction();
    bool wroteMessage = false;
    if (action != 0) {
        if (std::optional<std::string> message = exitStatusMessage(exitStatus_)) {
            controller_->writeDirectToScreen(*message);
            wroteMessage = true;
        }
    }
    TTShellTabController* controller = controller_;
    if (action != 2 && !controller->windowHasAttachedSheet()) controller->reapShell(!wroteMessage);
    isDirty();
}

void TTShell::detachTarget() {
    target_.store(nullptr);
    controller_ = nullptr;
}

void TTShell::terminate() {
    std::shared_ptr<TTProcessHandle> shellHandle;
    int pid;
    {
        std::lock_guard guard(lock_);
        if (childTerminated_.load() && pipeClosed_.load()) return;
        childTerminated_.store(true);
        pipeClosed_.store(true);
        shellHandle = shellHandle_;
        pid = pid_.load();
    }
    // The master is closed by the manager; that alone hangs up the terminal's other processes.
    if (TTIOManager* io = TTIOManager::sharedIOManager()) io->removeShell(this);
    if (pid != -1) {
        removeRunningShell(pid, this);
        // Signalled through its pidfd, so a reused process id is never hit.
        if (shellHandle && shellHandle->isValid() && shellHandle->pid() > 0) {
            shellHandle->sendSignal(SIGHUP);
            bool ended = false;
            for (int poll = 0; poll < 30 && !ended; ++poll) ended = shellHandle->waitForExit(std::chrono::milliseconds(100));
            if (!ended) shellHandle->sendSignal(SIGKILL);
        }
    }
    pid_.store(-1);
    fd_.store(-1);
}
