#include "host/foundation/TTDispatchQueue.h"

#include <algorithm>

#include "host/foundation/TTGuardedCall.h"

TTDispatchQueue::TTDispatchQueue(std::string name, Kind kind, unsigned threads)
    : name_(std::move(name)), kind_(kind) {
    unsigned count = 1;
    if (kind == Kind::Concurrent) count = threads ? threads : std::max(2u, std::thread::hardware_concurrency());
    threads_.reserve(count);
    try {
        for (unsigned i = 0; i < count; ++i) threads_.emplace_back(name_, [this] { work(); });
    } catch (...) {
        // The threads already started wait for work: they must stop before unwinding joins them.
        stopThreads();
        throw;
    }
}

void TTDispatchQueue::stopThreads() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    threads_.clear();  // joins
}

TTDispatchQueue::~TTDispatchQueue() { stopThreads(); }

TTDispatchQueue& TTDispatchQueue::global() {
    // Never destroyed: a long task still running at exit must not hold the exit up.
    static TTDispatchQueue* queue = new TTDispatchQueue("org.halvex.queue.default", Kind::Concurrent);
    return *queue;
}

void TTDispatchQueue::async(std::function<void()> function) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(function));
    }
    wake_.notify_one();
}

void TTDispatchQueue::work() {
    for (;;) {
        std::function<void()> function;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;  // stopping, and nothing left
            function = std::move(queue_.front());
            queue_.pop_front();
        }
        TTPerformGuarded(name_.c_str(), function);
    }
}
