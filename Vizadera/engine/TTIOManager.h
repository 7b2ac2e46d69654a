#pragma once
// The one I/O thread of all pseudo-terminals: reads every session's output into its own buffer,
// writes queued input in paced pieces, and hands gathered output to the main thread, one hand-off
// at a time.

#include "host/system/TTFileDescriptor.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

class TTShell;

class TTInternalInconsistencyException : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

class TTIOManager {
public:
    static constexpr size_t kReadSize = 4096;
    static constexpr size_t kWriteSize = 1024;
    static constexpr size_t kSuspendSize = 0x500000;  // 5 MiB
    static constexpr size_t kBatchSize = 0x4000;      // 16 KiB
    static constexpr std::chrono::milliseconds kWritePause{100};

    // The process's manager, made on first use; none when its wake-up pipe cannot be made.
    static TTIOManager* sharedIOManager();

    // Registers the shell and takes over its master descriptor: from now on only the manager closes it.
    void addShell(const std::shared_ptr<TTShell>& shell, TTFileDescriptor master);
    // Drops the shell and closes its master; buffered output and input are discarded. Any thread.
    void removeShell(TTShell* shell);
    // The child has ended: read what it left until the terminal is empty or ends, deliver it, then end
    // the descriptor as if it had failed.
    void drainShell(TTShell* shell);
    // Queues input, written in pieces of at most 1024 bytes with 0.1 s before each further piece.
    void writeData(std::vector<uint8_t> bytes, TTShell* shell);
    void signalShell(TTShell* shell) { signalIOThread(); }
    void signalIOThread();

    // The hand-off, on the main thread.
    void mainThread();

    struct Statistics {
        uint64_t bytesRead = 0;
        uint64_t handOffs = 0;
        uint64_t polls = 0;
        size_t largestBuffer = 0;
    };
    Statistics statistics() const;
    // Bytes read for the shell and not yet delivered.
    size_t bufferedBytes(TTShell* shell) const;
    // CPU time the I/O thread has used.
    std::chrono::nanoseconds threadCPUTime() const;

private:
    struct WriteEntry {
        std::vector<uint8_t> data;
        size_t offset = 0;
        std::chrono::steady_clock::time_point due;
    };
    struct Registration {
        TTShell* key = nullptr;
        std::shared_ptr<TTShell> shell;  // retained while registered
        TTFileDescriptor master;
        int fd = -1;
        // Under the read lock.
        std::vector<uint8_t> buffer;
        std::vector<uint8_t> spare;
        bool suspended = false;
        bool draining = false;
        bool ended = false;
        bool removed = false;
        // Under the write lock.
        std::deque<WriteEntry> writes;
    };
    using RegistrationPtr = std::shared_ptr<Registration>;

    TTIOManager();
    bool init();
    void IOThread();
    RegistrationPtr findLocked(TTShell* shell) const;
    void endLocked(Registration& reg);
    void deliver(const RegistrationPtr& reg);
    void closeLocked(Registration& reg);

    mutable std::mutex readLock_;    // registrations and their read side
    mutable std::mutex writeLock_;   // the write queues
    std::mutex deadLock_;            // deadShells_
    mutable std::mutex signalLock_;  // didRunMainThread_
    TTFileDescriptor wakeRead_, wakeWrite_;
    std::vector<RegistrationPtr> registrations_;
    std::vector<TTFileDescriptor> pendingCloses_;  // closed by the I/O thread between polls
    std::vector<std::shared_ptr<TTShell>> deadShells_;
    bool didRunMainThread_ = true;
    bool waitingForHandOff_ = false;  // the I/O thread has output to hand off once this one has run
    std::atomic<uint64_t> bytesRead_{0}, handOffs_{0}, polls_{0};
    std::atomic<size_t> largestBuffer_{0};
    pthread_t threadHandle_{};
    std::thread thread_;
};
