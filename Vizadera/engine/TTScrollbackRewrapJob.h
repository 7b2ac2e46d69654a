#pragma once
// One background reflow of scrollback blocks, on its own thread
// ("com.velmora.terminal.line-rewrapping").
//
// The job gets everything it needs as values when it starts: the blocks (held, so the storage
// neither changes nor reuses them while the job lives: it copies them first), the column count
// and the ambiguous-width rule. On its thread it reads only those blocks and writes only its own
// records; cancellation is an atomic flag, checked after each block. When the thread stops,
// cancelled or not, the job goes to the main thread: the thread is joined there, the arrival
// function (unless the owner abandoned the job) applies the records, and the blocks are released
// there too, so every change of a block's owner count happens on the main thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Vizadera/engine/TTBuffer.h"
#include "Vizadera/engine/TTMultiLineBuffer.h"
#include "host/foundation/TTThread.h"
#include "host/foundation/TTUnicode.h"

class TTScrollbackRewrapJob {
public:
    static constexpr const char* kThreadName = "com.velmora.terminal.line-rewrapping";

    // One block handed to the thread.
    struct Record {
        std::shared_ptr<const TTMultiLineBuffer> block;
        TTBufferPtr wrappedLineOffsets;  // physical, for `block`; null until the thread gets there
        uint64_t endColumn = 0;          // where the block's last line ends at the new count
    };
    using Arrival = std::function<void(TTScrollbackRewrapJob&)>;

    TTScrollbackRewrapJob(std::vector<Record> records, uint64_t columnCount, TTAmbiguousWidth widths);
    ~TTScrollbackRewrapJob();
    TTScrollbackRewrapJob(const TTScrollbackRewrapJob&) = delete;
    TTScrollbackRewrapJob& operator=(const TTScrollbackRewrapJob&) = delete;

    // Main thread: starts the thread. arrival runs on the main thread once the thread has stopped.
    static void start(const std::shared_ptr<TTScrollbackRewrapJob>& job, Arrival arrival);

    // Any thread: asks the thread to stop after the block it is working on.
    void cancel() { cancelled_.store(true, std::memory_order_relaxed); }
    bool isCancelled() const { return cancelled_.load(std::memory_order_relaxed); }
    // Main thread: cancels, and the result is never applied (the owner is going away or has
    // started a newer reflow). The held blocks are released when the thread's stop arrives.
    void abandon();

    uint64_t columnCount() const { return columnCount_; }
    TTAmbiguousWidth widths() const { return widths_; }

    // Main thread, after arrival: the records, of which the first completedCount() are done.
    std::vector<Record>& records() { return records_; }
    uint64_t completedCount() const { return completed_.load(std::memory_order_acquire); }
    // Main thread: lets go of every block still held.
    void releaseRecords() { records_.clear(); }

    // Main thread: job threads started and not yet joined. A check for leaked memory waits for
    // none (turning the main loop), since a thread that is still ending holds what it allocated.
    static uint64_t threadsInFlight();

private:
    void run();
    void arrive();

    std::vector<Record> records_;
    const uint64_t columnCount_;
    const TTAmbiguousWidth widths_;
    std::atomic<bool> cancelled_{false};
    std::atomic<uint64_t> completed_{0};
    Arrival arrival_;  // main thread only
    TTThread thread_;  // main thread only
};
