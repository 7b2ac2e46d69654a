/*
 * Moves bytes between the registered terminals and the main thread, using one detached thread that
 * sits in poll. Output goes from read into a registration's buffer, which mainThread() swaps out
 * and passes to the shell's target; input goes from writeData() into a queue that the thread
 * empties piece by piece. Changes made elsewhere reach the thread through a byte in the wake-up
 * pipe, which makes it build its poll set again. Where locks nest, the read lock is taken before
 * the write lock or the dead lock.
 */
#include "Vizadera/engine/TTIOManager.h"

#include "host/foundation/TTMainQueue.h"
#include "Vizadera/engine/TTShell.h"
#include "Vizadera/engine/TTShellTabController.h"
#include "host/foundation/TTThread.h"
#include "host/foundation/TTLog.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <utility>

TTIOManager* TTIOManager::sharedIOManager() {
    // Never destroyed: its thread runs for the whole process.
    static TTIOManager* shared = [] {
        auto* manager = new TTIOManager();
        // A failure is kept: later calls return the same null and do not try again.
        if (!manager->init()) {
            delete manager;
            return static_cast<TTIOManager*>(nullptr);
        }
        return manager;
    }();
    return shared;
}

TTIOManager::TTIOManager() = default;

bool TTIOManager::init() {
    // Non-blocking, because the I/O thread reads the pipe until nothing is left and a signalling
    // thread must not stall on a full one.
    if (!TTMakePipe(wakeRead_, wakeWrite_, O_NONBLOCK)) {
        TTLog(TTLogLevel::Error, "Could not create the I/O thread's wake-up pipe: %s", strerror(errno));
        return false;
    }
    thread_ = std::thread([this] { IOThread(); });
    // Taken before the detach, after which the thread object no longer refers to the thread.
    threadHandle_ = thread_.native_handle();
    thread_.detach();
    return true;
}

// The caller holds the read lock. The shared pointer keeps the registration usable after the lock
// is released, even if the shell is removed meanwhile.
TTIOManager::RegistrationPtr TTIOManager::findLocked(TTShell* shell) const {
    for (const auto& reg : registrations_) {
        if (reg->key == shell) return reg;
    }
    return nullptr;
}

void TTIOManager::addShell(const std::shared_ptr<TTShell>& shell, TTFileDescriptor master) {
    int fd = master.get();
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0) {
        throw TTInternalInconsistencyException("-[TTIOManager addShell:]: Could not get flags for shell " +
                                               shell->description());
    }
    // The one thread serves every session and also reads draining terminals that poll did not
    // report as readable, so a blocking read would hold up all of them.
    if (fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
        throw TTInternalInconsistencyException("-[TTIOManager addShell:]: Could not set non-blocking flags for shell " +
                                               shell->description());
    }
    auto reg = std::make_shared<Registration>();
    reg->key = shell.get();
    reg->shell = shell;
    // Kept apart from the owning descriptor, which closeLocked() moves away while a snapshot may
    // still use the number.
    reg->fd = fd;
    reg->master = std::move(master);
    {
        std::lock_guard readGuard(readLock_);
        std::lock_guard writeGuard(writeLock_);
        registrations_.push_back(std::move(reg));
    }
    signalIOThread();
}

void TTIOManager::closeLocked(Registration& reg) {
    // The I/O thread may still hold this number from its last snapshot: it closes the descriptor itself
    // before its next poll, so no new terminal can get the number while it is in use.
    if (reg.master) pendingCloses_.push_back(std::move(reg.master));
    // Runs with both locks held by removeShell(). They are not recursive, so the shell must not
    // call back into the manager from here.
    if (reg.key) reg.key->masterDidClose();
}

void TTIOManager::removeShell(TTShell* shell) {
    if (!shell) return;
    std::shared_ptr<TTShell> released;  // let go of outside the locks
    {
        std::lock_guard readGuard(readLock_);
        std::lock_guard writeGuard(writeLock_);
        auto it = std::find_if(registrations_.begin(), registrations_.end(),
                               [shell](const RegistrationPtr& r) { return r->key == shell; });
        if (it == registrations_.end()) return;
        Registration& reg = **it;
        // The I/O thread or deliver() may still hold this registration from a snapshot; the flag
        // tells them to leave it alone.
        reg.removed = true;
        reg.buffer.clear();
        reg.writes.clear();
        closeLocked(reg);
        released = std::move(reg.shell);
        registrations_.erase(it);
    }
    // The descriptor stays open until the I/O thread comes round to close it, so a sleeping poll
    // has to be woken.
    signalIOThread();
}

void TTIOManager::drainShell(TTShell* shell) {
    {
        std::lock_guard readGuard(readLock_);
        // The flag makes the I/O thread read without waiting for readiness, until read reports an
        // empty terminal or its end.
        if (RegistrationPtr reg = findLocked(shell)) reg->draining = true;
    }
    signalIOThread();
}

void TTIOManager::writeData(std::vector<uint8_t> bytes, TTShell* shell) {
    if (bytes.empty() || !shell) return;
    {
        std::lock_guard readGuard(readLock_);
        RegistrationPtr reg = findLocked(shell);
        if (!reg || reg->ended) return;
        std::lock_guard writeGuard(writeLock_);
        // Due at once: the pause applies between the pieces of one entry, not before its first.
        reg->writes.push_back(WriteEntry{std::move(bytes), 0, std::chrono::steady_clock::now()});
    }
    signalIOThread();
}

void TTIOManager::signalIOThread() {
    char byte = 'X';
    // A full pipe already holds a wake-up.
    (void)TTWriteRetrying(wakeWrite_.get(), &byte, 1);
}

// Ends a descriptor that reached end of file or an error; called holding the read lock.
void TTIOManager::endLocked(Registration& reg) {
    // Keeps a shell from being put on the dead list twice for the same registration.
    if (reg.ended) return;
    {
        // Both locks: the write side reads the flag under the write lock alone.
        std::lock_guard writeGuard(writeLock_);
        reg.ended = true;
        reg.writes.clear();
    }
    if (reg.shell) {
        std::lock_guard deadGuard(deadLock_);
        // This shared pointer keeps the shell alive until mainThread() has told it of the end,
        // even if it is removed before then.
        deadShells_.push_back(reg.shell);
    }
}

void TTIOManager::IOThread() {
    TTThread::setCurrentName("com.velmora.terminal.tty-io");
    bool pending = false;  // output or an end waits for a hand-off
    bool repoll = false;
    std::vector<RegistrationPtr> regs;
    std::vector<struct pollfd> fds;
    std::vector<bool> drainNow;
    uint8_t chunk[kReadSize];
    uint8_t discard[256];

    for (;;) {
        size_t batch = 0;
        // Gathers output over several polls, so that a burst reaches the main thread as one
        // hand-off instead of one for each small read.
        for (;;) {
            bool handOffOutstanding;
            {
                // While a hand-off is outstanding, writes wait: its end must wake this poll.
                std::lock_guard signalGuard(signalLock_);
                handOffOutstanding = !didRunMainThread_;
                // Set in the same locked step that reads didRunMainThread_. Either the finishing
                // hand-off sees the flag and sends a wake-up, or this thread sees that it has
                // finished; otherwise queued writes could sleep on.
                if (handOffOutstanding) waitingForHandOff_ = true;
            }
            regs.clear();
            fds.clear();
            drainNow.clear();
            // The wake-up pipe takes slot 0, so regs[i] and drainNow[i] belong to fds[i + 1].
            fds.push_back({wakeRead_.get(), POLLIN, 0});
            auto now = std::chrono::steady_clock::now();
            bool haveDue = false;
            bool anyDrain = false;
            std::chrono::steady_clock::time_point earliest{};
            {
                std::lock_guard readGuard(readLock_);
                std::lock_guard writeGuard(writeLock_);
                // The last round is done with these numbers, and their registrations have already
                // left the list walked below.
                pendingCloses_.clear();
                for (const auto& reg : registrations_) {
                    // An ended descriptor stays registered until its shell removes itself; polling
                    // it would return at once, over and over.
                    if (reg->ended) continue;
                    short events = 0;
                    if (!reg->suspended) events |= POLLIN;
                    // Writes wait while output is being gathered or handed off, and until a piece is due.
                    // A suspended descriptor is not polled at all: a hung-up one would wake every poll.
                    if (!repoll && !handOffOutstanding && !reg->suspended && !reg->writes.empty()) {
                        auto due = reg->writes.front().due;
                        if (due <= now) {
                            events |= POLLOUT;
                        } else if (!haveDue || due < earliest) {
                            earliest = due;
                            haveDue = true;
                        }
                    }
                    bool drain = reg->draining && !reg->suspended;
                    if (!events && !drain) continue;
                    anyDrain |= drain;
                    regs.push_back(reg);
                    fds.push_back({reg->fd, events, 0});
                    drainNow.push_back(drain);
                }
            }
            // Without output to gather, a drain or a waiting write, poll sleeps until something
            // happens. A drain must not wait, since its read is made even if poll reports nothing.
            int timeout = -1;
            if (repoll || anyDrain) {
                timeout = 0;
            } else if (haveDue) {
                // Rounded up: with 0.4 ms left, rounding down would give 0 and make the loop spin
                // until the piece is due.
                auto wait = std::chrono::ceil<std::chrono::milliseconds>(earliest - now).count();
                timeout = static_cast<int>(std::max<long long>(wait, 0));
            }
            repoll = false;
            int count = ::poll(fds.data(), fds.size(), timeout);
            if (count < 0) {
                if (errno == EINTR) continue;
                TTLog(TTLogLevel::Error, "I/O thread: poll failed: %s", strerror(errno));
                continue;
            }
            polls_.fetch_add(1, std::memory_order_relaxed);
            // Emptied completely, or the next poll would return at once. Several wake-ups thus
            // merge into one round.
            if (fds[0].revents) {
                while (::read(wakeRead_.get(), discard, sizeof discard) > 0) {
                }
            }
            bool gotData = false;
            now = std::chrono::steady_clock::now();
            for (size_t i = 0; i < regs.size(); ++i) {
                Registration& reg = *regs[i];
                const struct pollfd& p = fds[i + 1];
                // A hang-up or error counts as readable, so that the read below finds out how the
                // descriptor ended.
                bool readable = (p.events & POLLIN) && (p.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL));
                if (readable || drainNow[i]) {
                    // One read per descriptor and round, made outside the locks, so a busy session
                    // neither starves the others nor blocks callers.
                    ssize_t n = ::read(reg.fd, chunk, sizeof chunk);
                    if (n > 0) {
                        std::lock_guard readGuard(readLock_);
                        // The shell may have been removed during the read; its bytes are then
                        // dropped.
                        if (!reg.removed && !reg.ended) {
                            reg.buffer.insert(reg.buffer.end(), chunk, chunk + n);
                            // Tested after the append, so the buffer can pass the mark: a full
                            // read on top of 5,242,879 bytes makes 5,246,975. Reading resumes
                            // after deliver() clears the flag.
                            if (reg.buffer.size() >= kSuspendSize) reg.suspended = true;
                            bytesRead_.fetch_add(static_cast<uint64_t>(n), std::memory_order_relaxed);
                            if (reg.buffer.size() > largestBuffer_.load(std::memory_order_relaxed))
                                largestBuffer_.store(reg.buffer.size(), std::memory_order_relaxed);
                        }
                        batch += static_cast<size_t>(n);
                        pending = true;
                        gotData = true;
                    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                        // An empty terminal ends a draining shell, as its child has nothing more
                        // to give. For other shells EAGAIN just means waiting, and an interrupted
                        // read is tried again later.
                        if (drainNow[i] && errno == EAGAIN) {
                            std::lock_guard readGuard(readLock_);
                            if (!reg.removed) endLocked(reg);
                            pending = true;
                        }
                    } else {
                        // End of file, or EIO once the terminal side has no more holders.
                        std::lock_guard readGuard(readLock_);
                        if (!reg.removed) endLocked(reg);
                        pending = true;
                    }
                }
                if ((p.events & POLLOUT) && (p.revents & POLLOUT)) {
                    std::lock_guard writeGuard(writeLock_);
                    // Checked again under the lock, since removeShell() may have cleared the queue
                    // after the snapshot.
                    if (reg.writes.empty() || reg.removed || reg.ended) continue;
                    WriteEntry& entry = reg.writes.front();
                    if (entry.due > now) continue;
                    // For example, 2500 bytes go out as 1024, 1024 and 452, with the offset at
                    // 1024, 2048 and 2500 and at least 100 ms between pieces. After a short write
                    // the next piece starts where that one stopped.
                    size_t length = std::min(kWriteSize, entry.data.size() - entry.offset);
                    ssize_t n = ::write(reg.fd, entry.data.data() + entry.offset, length);
                    // A write that fails leaves the entry unchanged at the front, to be tried
                    // again.
                    if (n > 0) {
                        entry.offset += static_cast<size_t>(n);
                        if (entry.offset >= entry.data.size()) {
                            reg.writes.pop_front();
                        } else {
                            entry.due = std::chrono::steady_clock::now() + kWritePause;
                        }
                    }
                }
            }
            // With full reads from one shell the batch grows to 4096, 8192, 12288 and 16384 bytes;
            // the fourth read reaches the limit and ends the gathering. A round without data ends
            // it too.
            if (gotData && batch < kBatchSize) {
                repoll = true;
                continue;
            }
            break;
        }
        bool post = false;
        {
            std::lock_guard signalGuard(signalLock_);
            // With a hand-off still outstanding, pending stays true and the request is made on a
            // later pass, so slow receivers do not pile up queued calls.
            if (pending && didRunMainThread_) {
                didRunMainThread_ = false;
                pending = false;
                post = true;
            } else if (pending) {
                waitingForHandOff_ = true;  // the finished hand-off wakes us to ask for the next
            }
        }
        if (post) TTMainQueue::async([this] { mainThread(); });
    }
}

void TTIOManager::deliver(const RegistrationPtr& reg) {
    std::vector<uint8_t> bytes;
    std::shared_ptr<TTShell> shell;
    {
        std::lock_guard readGuard(readLock_);
        if (reg->removed || reg->buffer.empty() || !reg->shell) return;
        // The I/O thread goes on filling the spare while the receiver uses the full buffer.
        reg->buffer.swap(reg->spare);
        // The data is now in bytes, the former spare's storage is in buffer, and the spare is
        // empty until it gets its storage back below.
        bytes.swap(reg->spare);
        // Keeps the shell alive through the call even if the receiver removes it.
        shell = reg->shell;
    }
    // Called outside every lock: the receiver may open or close sessions.
    if (TTShellOutputTarget* target = shell->target()) target->shellDidReceiveData(bytes);
    // Clearing keeps the capacity, so the storage can serve as the next spare without a new
    // allocation.
    bytes.clear();
    if (bytes.capacity() > (1u << 20)) bytes = {};  // keep no flood-sized spares
    bool resumed;
    {
        std::lock_guard readGuard(readLock_);
        if (reg->spare.capacity() == 0) reg->spare.swap(bytes);
        resumed = reg->suspended;
        // Lifted only after the receiver has returned, which holds a flooding session to the speed
        // of its receiver.
        reg->suspended = false;
    }
    // A suspended descriptor is missing from the current poll set, so the thread must build a new
    // one.
    if (resumed) signalIOThread();
}

void TTIOManager::mainThread() {
    std::vector<RegistrationPtr> snapshot;
    {
        std::lock_guard readGuard(readLock_);
        // A copy, because receivers may add or remove shells while it is walked.
        snapshot = registrations_;
    }
    for (const auto& reg : snapshot) deliver(reg);

    std::vector<std::shared_ptr<TTShell>> dead;
    {
        std::lock_guard deadGuard(deadLock_);
        // Taken under its own lock and handled outside it, since the shells call back into the
        // manager.
        dead.swap(deadShells_);
    }
    for (const auto& shell : dead) {
        RegistrationPtr reg;
        {
            std::lock_guard readGuard(readLock_);
            reg = findLocked(shell.get());
        }
        // Nothing is appended after a registration has ended, so this delivery takes the last of
        // its output. A shell already removed has no registration but is still told of the end.
        if (reg) deliver(reg);  // what was read just before the end
        // The shell removes itself once its exit status is settled: closing the master hangs up
        // whatever still runs on the terminal.
        shell->ioManagerDidEncounterError(*this);
    }
    bool wake;
    {
        std::lock_guard signalGuard(signalLock_);
        // Set after all deliveries, so the next hand-off cannot be posted while this one is still
        // at work.
        didRunMainThread_ = true;
        wake = std::exchange(waitingForHandOff_, false);
    }
    handOffs_.fetch_add(1, std::memory_order_relaxed);
    if (wake) signalIOThread();
}

TTIOManager::Statistics TTIOManager::statistics() const {
    // Each counter is read on its own, so the values may come from slightly different moments.
    return Statistics{bytesRead_.load(), handOffs_.load(), polls_.load(), largestBuffer_.load()};
}

size_t TTIOManager::bufferedBytes(TTShell* shell) const {
    std::lock_guard readGuard(readLock_);
    RegistrationPtr reg = findLocked(shell);
    // Bytes already swapped out for a receiver are not counted, and an unregistered shell gives 0.
    return reg ? reg->buffer.size() : 0;
}

std::chrono::nanoseconds TTIOManager::threadCPUTime() const {
    // Gives zero when the clock cannot be had.
    clockid_t clock;
    // The thread is detached but lives for the whole process, so its id stays valid.
    if (pthread_getcpuclockid(threadHandle_, &clock) != 0) return {};
    struct timespec ts {};
    clock_gettime(clock, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}
