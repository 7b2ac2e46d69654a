#pragma once
// The handle of a function queued to run later (TTMainQueue::after). Copies share the one
// call. Destroying the handle does not cancel the call.

#include <atomic>
#include <functional>
#include <memory>

class TTDelayedCall {
public:
    struct State {
        std::atomic<bool> finished{false};  // ran, or was cancelled
        std::function<void()> function;
    };

    TTDelayedCall() = default;
    explicit TTDelayedCall(std::shared_ptr<State> state) : state_(std::move(state)) {}

    // Prevents the call unless it has begun; true when it did prevent it. Called on the main
    // thread, the function is certain not to run afterwards.
    bool cancel() { return state_ && !state_->finished.exchange(true); }
    // True until the call runs or is cancelled.
    bool isPending() const { return state_ && !state_->finished; }

private:
    std::shared_ptr<State> state_;
};
