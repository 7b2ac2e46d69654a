#pragma once
// The single pending rescan of a shell's process tree. A short request (0.1 s) replaces a pending
// long one (3.0 s); a long request never replaces anything; a request while a short one is
// pending changes nothing. So bursts of process events cost one scan, and output one scan per 3 s.

#include "host/foundation/TTDelayedCall.h"

#include <chrono>
#include <functional>

class TTProcessRescanTimer {
public:
    static constexpr std::chrono::milliseconds kShortInterval{100};
    static constexpr std::chrono::milliseconds kLongInterval{3000};

    TTProcessRescanTimer() = default;
    ~TTProcessRescanTimer() { invalidate(); }
    TTProcessRescanTimer(const TTProcessRescanTimer&) = delete;
    TTProcessRescanTimer& operator=(const TTProcessRescanTimer&) = delete;

    // `fire` runs on the main queue when the rescan is due; a request that changes nothing drops it.
    void schedule(bool longDuration, std::function<void()> fire);
    void invalidate();
    bool isValid() const { return pending_.isPending(); }
    bool isLongDuration() const { return isLongDuration_; }

private:
    TTDelayedCall pending_;
    bool isLongDuration_ = false;
};
