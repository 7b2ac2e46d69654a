#pragma once
// An event source that watches one process. Linux offers no unprivileged source of fork, exec
// or signal events, so the system's sources report the exit only (through a pidfd); callers
// probe for the rest.

#include <functional>
#include <memory>
#include <sys/types.h>

class TTProcessEventSource {
public:
    virtual ~TTProcessEventSource() = default;
    // After this, the handler is never called. Any thread.
    virtual void cancel() = 0;
};

// Watches the exit of `pid` through its pidfd, on the main queue. The handler runs once, unless
// the source was cancelled first. None when no pidfd can be had for the process. Create it on
// the main thread; it may be cancelled and destroyed on any thread.
std::unique_ptr<TTProcessEventSource> TTWatchProcessExit(pid_t pid, std::function<void()> handler);
