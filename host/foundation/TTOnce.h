#pragma once
// Once-only initialisation: the first run() runs its function, concurrent callers wait for it,
// later ones return at once. If the function throws, the next run() tries again. (A mutex and
// a flag rather than std::call_once, whose behaviour after a throw differs between runtimes.)
//
//     static TTOnce once;
//     once.run([] { loadTables(); });

#include <atomic>
#include <mutex>

class TTOnce {
public:
    template <typename F>
    void run(F&& function) {
        if (done_.load(std::memory_order_acquire)) return;
        std::lock_guard lock(mutex_);
        if (done_.load(std::memory_order_relaxed)) return;
        function();
        done_.store(true, std::memory_order_release);
    }

private:
    std::atomic<bool> done_{false};
    std::mutex mutex_;
};
