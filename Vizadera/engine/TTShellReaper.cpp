#include "Vizadera/engine/TTShellReaper.h"

#include "Vizadera/engine/TTShell.h"
#include "host/foundation/TTThread.h"

TTShellReaper& TTShellReaper::sharedReaper() {
    static auto* reaper = new TTShellReaper();  // lives as long as the process
    return *reaper;
}

void TTShellReaper::reapShell(std::shared_ptr<TTShell> shell) {
    if (!shell) return;
    std::vector<std::shared_ptr<TTShell>> one;
    one.push_back(std::move(shell));
    reapShellsInArray(std::move(one));
}

void TTShellReaper::reapShellsInArray(std::vector<std::shared_ptr<TTShell>> shells) {
    std::erase(shells, nullptr);
    if (shells.empty()) return;
    std::lock_guard guard(lock_);
    for (auto& shell : shells) shells_.push_back(std::move(shell));
    if (busy_) return;
    busy_ = true;
    // The previous thread has marked itself done and holds nothing; it only has to return.
    if (thread_.joinable()) thread_.join();
    thread_ = std::thread([this] { grimReaper(); });
}

void TTShellReaper::grimReaper() {
    TTThread::setCurrentName("com.velmora.terminal.shell-reaper");
    for (;;) {
        std::shared_ptr<TTShell> shell;
        {
            std::lock_guard guard(lock_);
            if (shells_.empty()) {
                busy_ = false;
                idle_.notify_all();
                return;
            }
            shell = std::move(shells_.back());
            shells_.pop_back();
        }
        // Ended outside the lock: queuing another shell never waits for this one's up to 3 s.
        shell->terminate();
    }
}

void TTShellReaper::wait() {
    std::unique_lock guard(lock_);
    idle_.wait(guard, [this] { return !busy_; });
}

bool TTShellReaper::isIdle() {
    std::lock_guard guard(lock_);
    return !busy_;
}
