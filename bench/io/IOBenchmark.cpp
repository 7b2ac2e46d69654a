// Whole-session measurements of the pseudo-terminal path: output throughput against a plain
// reader of the same terminals, a stalled receiver, idle and paced-paste CPU of the I/O thread,
// keystroke echo latency, paced write timing and reaper timing.

#include "Vizadera/engine/TTIOManager.h"
#include "Vizadera/engine/TTShell.h"
#include "Vizadera/engine/TTShellProfile.h"
#include "Vizadera/engine/TTShellReaper.h"
#include "Vizadera/engine/TTShellTabController.h"
#include "host/system/TTPseudoTerminal.h"
#include "host/system/TTProcessHandle.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// Runs real shells on pseudo-terminals and measures how the shared TTIOManager moves their bytes.
// A Session serves its TTShell as both controller and output target, counting what arrives in
// shellDidReceiveData. The session scripts echo R once they are set up; a section waits for that
// with runUntil, takes a baseline, and then times its own traffic. runUntil turns the Qt loop on
// the main thread, so it needs the application object and heartbeat timer that main creates first.
// plainReader leaves the engine out and gives the ceiling that throughput is compared with.
double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

struct Profile : TTShellProfile {
    std::string name() const override { return "Bench"; }
    std::string terminalType() const override { return "xterm-256color"; }
    uint32_t characterEncoding() const override { return TTEncodingUTF8; }
    bool setLanguageEnvironmentVariables() const override { return false; }
    bool escapeNonASCIICharacters() const override { return false; }
    int shellExitAction() const override { return 2; }
};

// The shell is given this object's address twice and the profile's once, so a Session must stay
// where it was built; throughput holds its sessions by unique_ptr for that reason. The profile is
// declared before the shell and so outlives the shell pointer.
struct Session : TTShellTabController, TTShellOutputTarget {
    Profile profile;
    std::shared_ptr<TTShell> shell;
    // Total since the start, the R line included, which is why sections subtract a base taken
    // after it.
    uint64_t bytes = 0;
    std::string keep;  // the output itself, when asked for
    bool keepOutput = false;
    // Called after bytes has been raised, so a tap that reads the total sees the current chunk in
    // it.
    std::function<void(std::span<const uint8_t>)> tap;

    int screenRowCount() const override { return 24; }
    int screenColumnCount() const override { return 80; }
    void unpaddedContentSize(const TTShellProfile&, double& w, double& h) const override { w = h = 0; }
    void writeDirectToScreen(const std::string&) override {}
    bool windowHasAttachedSheet() const override { return false; }
    void reapShell(bool) override {}
    void shellDidReceiveData(std::span<const uint8_t> data) override {
        bytes += data.size();
        if (keepOutput) keep.append(reinterpret_cast<const char*>(data.data()), data.size());
        if (tap) tap(data);
    }
    bool start(const std::string& script) {
        std::string command = "/bin/sh -c ";
        // sh -c takes a single argument as its script, so spaces inside the script must differ
        // from those that separate arguments: "echo R" goes out as echo, byte 0x1E, R.
        for (char c : script) command += c == ' ' ? '\x1e' : c;
        shell = TTShell::create(this, &profile, this, command, false, {}, {}, {});
        return shell != nullptr;
    }
    void write(const std::string& text) {
        shell->writeData(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    }
    ~Session() override {
        if (!shell) return;
        // Comes first because the shell was given this object as its target, and the object is
        // about to go. The reaper gets a share of the shell only if the child is still running.
        shell->detachTarget();
        if (shell->isRunning()) TTShellReaper::sharedReaper().reapShell(shell);
    }
};

// Tests the condition before the deadline, so a condition met late still answers true. With a
// condition that is constantly false it is a timed wait that keeps the event loop turning. The
// deadline is looked at only after an event, so the wait can overrun by about one heartbeat, 20
// ms.
bool runUntil(const std::function<bool()>& done, Clock::duration timeout = 60s) {
    auto deadline = Clock::now() + timeout;
    while (!done()) {
        if (Clock::now() > deadline) return false;
        // Blocks until an event comes (a hand-off, or the heartbeat timer): a spinning main
        // thread would take CPU from the children and the I/O thread.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

TTIOManager& io() { return *TTIOManager::sharedIOManager(); }

const uint64_t kMiB = 1 << 20;

// N children each write `perSession` bytes into their own session; the clock runs from the go
// keystroke to the last byte delivered.
struct Throughput {
    // cpuSeconds covers the I/O thread alone; set against wallSeconds it tells how much of one
    // core that thread used.
    double mbps = 0, handOffsPerMiB = 0, pollsPerMiB = 0, cpuSeconds = 0, wallSeconds = 0;
};

Throughput throughput(int sessions, uint64_t perSession) {
    std::vector<std::unique_ptr<Session>> all;
    for (int i = 0; i < sessions; ++i) {
        auto s = std::make_unique<Session>();
        // Without echo the go keystroke does not come back as output and upset the count. read
        // holds the child until that keystroke, and exec puts head in the shell's place, so the
        // child ends when head does.
        s->start("stty raw -echo; echo R; read go; exec head -c " + std::to_string(perSession) + " /dev/zero");
        all.push_back(std::move(s));
    }
    runUntil([&] { return std::all_of(all.begin(), all.end(), [](auto& s) { return s->bytes >= 1; }); });
    // The first byte may arrive ahead of the rest of the R line. This wait lets the rest come in
    // before the base is taken; otherwise it would count as payload.
    runUntil([] { return false; }, 100ms);
    std::vector<uint64_t> base;
    for (auto& s : all) base.push_back(s->bytes);
    auto stats = io().statistics();
    auto cpu = io().threadCPUTime();
    // Read before the first keystroke, so the time spent waking the later sessions is part of the
    // result.
    auto started = Clock::now();
    for (auto& s : all) s->write("\n");
    uint64_t total = perSession * static_cast<uint64_t>(sessions);
    runUntil([&] {
        uint64_t got = 0;
        // The sum over the sessions decides, not each one alone: 8 sessions of 64 MiB are done at
        // 512 MiB.
        for (size_t i = 0; i < all.size(); ++i) got += all[i]->bytes - base[i];
        return got >= total;
    }, 300s);
    auto elapsed = Clock::now() - started;
    auto after = io().statistics();
    Throughput r;
    double mib = static_cast<double>(total) / kMiB;
    r.mbps = mib / seconds(elapsed);
    r.handOffsPerMiB = static_cast<double>(after.handOffs - stats.handOffs) / mib;
    r.pollsPerMiB = static_cast<double>(after.polls - stats.polls) / mib;
    r.cpuSeconds = std::chrono::duration<double>(io().threadCPUTime() - cpu).count();
    r.wallSeconds = seconds(elapsed);
    return r;
}

// The machine's ceiling: the same children and terminals read by one thread with poll and
// 64 KiB reads, no hand-off.
double plainReader(int sessions, uint64_t perSession) {
    struct Child {
        TTPseudoTerminal pty;
        pid_t pid;
        uint64_t bytes = 0;
        bool done = false;
    };
    std::vector<Child> children;
    std::string script = "stty raw -echo; read go; exec head -c " + std::to_string(perSession) + " /dev/zero";
    for (int i = 0; i < sessions; ++i) {
        struct winsize size {24, 80, 0, 0};
        auto pty = TTPseudoTerminal::open(size);
        if (!pty) return 0;
        pid_t pid = fork();
        if (pid == 0) {
            TTPseudoTerminalAttachChild(pty->terminal.get());
            // Descriptors from 3 up include the masters of children started earlier, which the new
            // shell must not carry along.
            TTCloseDescriptorsFrom(3, -1);
            execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
            // Reached only if execl fails. _exit skips the exit handlers and the flushing of stdio
            // buffers copied from the parent, which could print their text twice.
            _exit(127);
        }
        // The master reports the end only when the last descriptor of the terminal side is closed.
        // If the parent kept its copy, the read loop below would not finish.
        pty->terminal.reset();
        children.push_back(Child{std::move(*pty), pid});
    }
    std::this_thread::sleep_for(200ms);  // let every child reach "read"
    auto started = Clock::now();
    for (auto& c : children) (void)!write(c.pty.master.get(), "\n", 1);
    std::vector<char> buffer(65536);
    size_t open = children.size();
    std::vector<struct pollfd> fds(children.size());
    while (open > 0) {
        // poll skips negative descriptors and sets their revents to 0, so a finished child stays
        // in its slot and indexes keep matching.
        for (size_t i = 0; i < children.size(); ++i)
            fds[i] = {children[i].done ? -1 : children[i].pty.master.get(), POLLIN, 0};
        poll(fds.data(), fds.size(), -1);
        for (size_t i = 0; i < children.size(); ++i) {
            // Takes any event, not just POLLIN: a hang-up alone must also lead to a read, since
            // that is how the end is noticed.
            if (!fds[i].revents || children[i].done) continue;
            ssize_t n = read(children[i].pty.master.get(), buffer.data(), buffer.size());
            if (n > 0) {
                children[i].bytes += static_cast<uint64_t>(n);
            } else {
                // Both 0 and an error count as the end; on Linux a master whose terminal side is
                // closed gives EIO, not 0.
                children[i].done = true;
                --open;
            }
        }
    }
    auto elapsed = Clock::now() - started;
    uint64_t total = 0;
    for (auto& c : children) {
        total += c.bytes;
        int status;
        // Collects the exit status so that no zombie is left behind; the clock has already been
        // read.
        waitpid(c.pid, &status, 0);
    }
    // Keeps the result above zero when nothing was read, because main divides by it.
    total = std::max<uint64_t>(total, 1);
    return static_cast<double>(total) / kMiB / seconds(elapsed);
}

void stalledReceiver() {
    Session s;
    s.keepOutput = true;
    s.start("stty raw -echo; echo R; read go; exec seq 1 3000000");
    runUntil([&] { return s.bytes > 0; });
    runUntil([] { return false; }, 100ms);
    // Drops the R line, so the first line kept is the number 1.
    s.keep.clear();
    s.write("\n");
    // The main thread does not run: the session fills its buffer and must stop there.
    auto until = Clock::now() + 10s;
    while (io().bufferedBytes(s.shell.get()) < TTIOManager::kSuspendSize && Clock::now() < until)
        std::this_thread::sleep_for(1ms);
    // 500 samples 2 ms apart watch the buffer for about a second. A reader that has really stopped
    // shows the same figure at both ends.
    size_t lowest = SIZE_MAX, highest = 0;
    for (int i = 0; i < 500; ++i) {
        size_t b = io().bufferedBytes(s.shell.get());
        lowest = std::min(lowest, b);
        highest = std::max(highest, b);
        std::this_thread::sleep_for(2ms);
    }
    // The size of the whole seq output: 9 lines of 2 bytes, 90 of 3, 900 of 4, 9000 of 5, 90000 of
    // 6, 900000 of 7 and 2000001 of 8.
    runUntil([&] { return s.keep.size() >= 22888896; }, 60s);
    // Whole and in order: the numbers 1..3000000, one per line.
    bool ordered = true;
    uint64_t expected = 1;
    size_t at = 0;
    while (at < s.keep.size() && ordered) {
        size_t end = s.keep.find('\n', at);
        if (end == std::string::npos) break;
        uint64_t value = std::strtoull(s.keep.c_str() + at, nullptr, 10);
        // expected moves on with every line compared, so after three good lines it is 4 and the
        // line count is expected - 1.
        ordered = value == expected++;
        at = end + 1;
    }
    std::printf("  stalled receiver: buffered %zu to %zu bytes while stalled (limit %zu .. %zu); "
                "%llu lines afterwards, %s\n",
                lowest, highest, TTIOManager::kSuspendSize, TTIOManager::kSuspendSize + TTIOManager::kReadSize,
                static_cast<unsigned long long>(expected - 1), ordered && expected - 1 == 3000000 ? "whole and in order" : "BROKEN");
}

void idleCPU() {
    Session idle;
    idle.start("echo R; exec sleep 60");
    runUntil([&] { return idle.bytes > 0; });
    runUntil([] { return false; }, 200ms);
    auto cpu = io().threadCPUTime();
    auto polls = io().statistics().polls;
    // The heartbeat keeps waking the main thread meanwhile, but the figures read here belong to
    // the I/O thread only.
    runUntil([] { return false; }, 2s);
    std::printf("  idle session: I/O thread CPU %.3f ms over 2 s, %llu polls\n",
                std::chrono::duration<double, std::milli>(io().threadCPUTime() - cpu).count(),
                static_cast<unsigned long long>(io().statistics().polls - polls));

    // The idle session stays open through this part, so the I/O thread still has it to look after.
    Session paste;
    // head reads the paste from the terminal and writes it back. Raw mode matters: in line mode
    // the terminal would hold back input that has no newline, and echo would count every byte
    // twice.
    paste.start("stty raw -echo; echo R; exec head -c 102400");
    runUntil([&] { return paste.bytes > 0; });
    runUntil([] { return false; }, 100ms);
    uint64_t base = paste.bytes;
    cpu = io().threadCPUTime();
    polls = io().statistics().polls;
    auto started = Clock::now();
    paste.write(std::string(102400, 'x'));
    // Waits for the last byte to come back, so the time covers the way in and the way out.
    runUntil([&] { return paste.bytes >= base + 102400; }, 30s);
    std::printf("  100 KiB paced paste: %.2f s, I/O thread CPU %.3f ms, %llu polls\n", seconds(Clock::now() - started),
                std::chrono::duration<double, std::milli>(io().threadCPUTime() - cpu).count(),
                static_cast<unsigned long long>(io().statistics().polls - polls));
}

// Sends one key at a time and waits for cat to return it, so a sample is the full round trip, from
// the write to delivery on the main thread. A key with no answer is entered at about 5 s.
void echoLatency() {
    Session s;
    s.start("stty raw -echo; echo R; exec cat");
    runUntil([&] { return s.bytes > 0; });
    runUntil([] { return false; }, 100ms);
    std::vector<double> samples;
    for (int i = 0; i < 1000; ++i) {
        uint64_t base = s.bytes;
        auto started = Clock::now();
        s.write("k");
        runUntil([&] { return s.bytes > base; }, 5s);
        samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - started).count());
    }
    // Sorted so that an index picks a percentile: with 1000 samples the median is element 500 and
    // the 99th percentile element 990.
    std::sort(samples.begin(), samples.end());
    std::printf("  keystroke echo: median %.0f us, 99th percentile %.0f us (%zu keys)\n", samples[samples.size() / 2],
                samples[samples.size() * 99 / 100], samples.size());
}

void pacedWrite() {
    Session s;
    std::vector<std::pair<Clock::time_point, uint64_t>> arrivals;
    s.start("stty raw -echo; echo R; exec cat");
    runUntil([&] { return s.bytes > 0; });
    runUntil([] { return false; }, 100ms);
    uint64_t base = s.bytes;
    // Set only after the R line is in, so the list holds the paste alone. Each entry is a running
    // total: chunks of 1000 and 2000 bytes print as 1000 and 3000.
    s.tap = [&](std::span<const uint8_t>) { arrivals.emplace_back(Clock::now(), s.bytes - base); };
    auto started = Clock::now();
    s.write(std::string(3000, 'w'));
    runUntil([&] { return s.bytes >= base + 3000; }, 10s);
    std::printf("  3000-byte paste:");
    for (auto& [when, total] : arrivals)
        std::printf(" %llu bytes at %.0f ms;", static_cast<unsigned long long>(total), 1000 * seconds(when - started));
    std::printf("\n");
}

void reaperTiming() {
    for (bool stubborn : {false, true}) {
        Session s;
        // The empty trap makes the shell ignore SIGHUP, and the sleeps it starts inherit that. The
        // other script becomes a plain sleep, which SIGHUP ends by default.
        s.start(stubborn ? "trap '' HUP; echo R; while :; do sleep 0.05; done" : "echo R; exec sleep 60");
        runUntil([&] { return s.bytes > 0; });
        // Opened while the child is known to have started and before reaping, as a pid may be
        // given to another process once its owner has been collected.
        TTProcessHandle child = TTProcessHandle::open(s.shell->pid());
        s.shell->detachTarget();
        auto started = Clock::now();
        TTShellReaper::sharedReaper().reapShell(s.shell);
        // Time for reapShell to return, which is what a caller on the main thread would feel; wait
        // then blocks until the reaper is through.
        auto queued = Clock::now() - started;
        TTShellReaper::sharedReaper().wait();
        auto ended = Clock::now() - started;
        child.waitForExit(1s);
        std::printf("  reaper, shell that %s: queued in %.3f ms, ended after %.1f ms\n",
                    stubborn ? "ignores SIGHUP" : "ends on SIGHUP", 1000 * seconds(queued), 1000 * seconds(ended));
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Line buffering shows each result as it is finished, even when the output goes to a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QTimer heartbeat;
    // Wakes runUntil every 20 ms. Without it a silent session would leave the loop blocked and no
    // timeout would be noticed.
    heartbeat.start(20);
    // An optional argument runs one section: throughput, flow, cpu or latency.
    std::string only = argc > 1 ? argv[1] : "";
    // The name must match exactly; an unknown one runs no section.
    auto wanted = [&](const char* section) { return only.empty() || only == section; };
    if (wanted("throughput")) std::printf("Output throughput through real pseudo-terminals:\n");
    // Ceiling and session runs alternate, best of three each, so that a busy machine hurts both alike.
    const uint64_t perSession[] = {64 * kMiB, 64 * kMiB, 16 * kMiB};
    // Paired by index with the sizes above, for 64, 512 and 800 MiB in all.
    const int sessions[] = {1, 8, 50};
    for (int i = 0; i < 3 && wanted("throughput"); ++i) {
        double ceiling = 0;
        Throughput best;
        for (int run = 0; run < 3; ++run) {
            ceiling = std::max(ceiling, plainReader(sessions[i], perSession[i]));
            Throughput t = throughput(sessions[i], perSession[i]);
            // Copies the whole record, so the hand-offs, polls and CPU time printed come from the
            // same run as the best rate.
            if (t.mbps > best.mbps) best = t;
        }
        std::printf("  %2d session(s) x %2llu MiB: %7.1f MiB/s = %3.0f %% of the plain reader's %7.1f MiB/s; "
                    "%.1f hand-offs/MiB, %.0f polls/MiB, I/O thread CPU %.2f s in %.2f s\n",
                    sessions[i], static_cast<unsigned long long>(perSession[i] / kMiB), best.mbps,
                    100.0 * best.mbps / ceiling, ceiling, best.handOffsPerMiB, best.pollsPerMiB, best.cpuSeconds,
                    best.wallSeconds);
    }
    if (wanted("flow")) {
        std::printf("Flow control:\n");
        stalledReceiver();
    }
    if (wanted("cpu")) {
        std::printf("I/O thread CPU:\n");
        idleCPU();
    }
    if (wanted("latency")) {
        std::printf("Latency and pacing:\n");
        echoLatency();
        pacedWrite();
        reaperTiming();
    }
    return 0;
}
