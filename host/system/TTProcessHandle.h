#pragma once
// A process held by its pidfd: signals and waits reach that process even after its id is reused.

#include "host/system/TTFileDescriptor.h"

#include <chrono>
#include <sys/types.h>

class TTProcessHandle {
public:
    TTProcessHandle() = default;
    // Invalid when the process does not exist (or pidfds are unavailable).
    static TTProcessHandle open(pid_t pid);

    bool isValid() const { return fd_.isValid(); }
    pid_t pid() const { return pid_; }
    int fileDescriptor() const { return fd_.get(); }

    bool sendSignal(int signal) const;
    // True once the process has ended, waiting at most `timeout`.
    bool waitForExit(std::chrono::milliseconds timeout) const;
    enum class Collect { Running, Collected, NotAChild };
    // For a child of this process: collects its wait status without blocking. NotAChild when it is
    // not (or no longer) ours to collect.
    Collect tryCollect(int& waitStatus) const;

private:
    TTFileDescriptor fd_;
    pid_t pid_ = -1;
};
