#pragma once
// Ends given-up shells on a thread of its own, so that no tab or window waits for a child.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TTShell;

class TTShellReaper {
public:
    static TTShellReaper& sharedReaper();

    void reapShell(std::shared_ptr<TTShell> shell);
    // Queues the shells; they are ended last queued first.
    void reapShellsInArray(std::vector<std::shared_ptr<TTShell>> shells);
    // Blocks until no shell is waiting or being ended.
    void wait();
    bool isIdle();

private:
    TTShellReaper() = default;
    void grimReaper();

    std::mutex lock_;
    std::condition_variable idle_;
    std::vector<std::shared_ptr<TTShell>> shells_;
    bool busy_ = false;
    std::thread thread_;
};
