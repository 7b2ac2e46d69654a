#pragma once
// TTDispatchQueue: background queues. A serial queue runs its functions one after another, in
// order, on one thread of its own; a concurrent queue runs them on several threads at once
// (started in order, finishing in any order). Threads carry the queue's name. Functions run
// guarded (TTGuardedCall.h). Destroying a queue runs what is queued, then joins its threads;
// a queue is never destroyed by one of its own functions.
// Results for the main thread go through TTMainQueue::async.
//
//     TTDispatchQueue::global().async([url] { auto ok = check(url); TTMainQueue::async([=] { store(ok); }); });

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "host/foundation/TTThread.h"

class TTDispatchQueue {
public:
    enum class Kind { Serial, Concurrent };

    // `threads` is the width of a concurrent queue (0: the number of processors).
    explicit TTDispatchQueue(std::string name, Kind kind = Kind::Serial, unsigned threads = 0);
    ~TTDispatchQueue();
    TTDispatchQueue(const TTDispatchQueue&) = delete;
    TTDispatchQueue& operator=(const TTDispatchQueue&) = delete;

    // The default-priority concurrent background queue; it lives until the process ends.
    static TTDispatchQueue& global();

    void async(std::function<void()> function);
    const std::string& name() const { return name_; }
    Kind kind() const { return kind_; }

private:
    void work();
    // Lets the threads finish what is queued, then joins them.
    void stopThreads();

    std::string name_;
    Kind kind_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::vector<TTThread> threads_;
};
