#include "ShellSession.h"

#include "Vizadera/engine/TTIOManager.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <thread>
#include <unistd.h>

using halvex::test::runUntil;
using halvex::test::ShellSession;
using namespace std::chrono_literals;

namespace {

const char* kSh = "/bin/sh";

TTIOManager& io() { return *TTIOManager::sharedIOManager(); }

void pump(std::chrono::milliseconds time) { runUntil([] { return false; }, time); }

// Output that arrives while the main thread is busy is gathered into few deliveries, in order.
TEST(TTIOManager, GathersOutputWhileTheMainThreadIsBusy) {
    ShellSession s;
    ASSERT_TRUE(s.start({kSh, "-c", "read go; i=0; while [ $i -lt 3000 ]; do echo n$i; i=$((i+1)); done; sleep 5"}));
    pump(100ms);
    s.output.clear();
    s.deliveries = 0;
    s.write("\n");
    std::this_thread::sleep_for(500ms);  // the main thread is busy; the I/O thread keeps reading
    ASSERT_TRUE(s.waitForOutput("n2999\r\n"));
    EXPECT_LE(s.deliveries, 3);
    size_t at = 0;
    for (int i = 0; i < 3000; i += 499) {
        size_t next = s.output.find("n" + std::to_string(i) + "\r\n", at);
        ASSERT_NE(next, std::string::npos) << i;
        at = next;
    }
}

// A receiver that does not keep up: reading stops at 5 MiB and resumes after the next delivery.
TEST(TTIOManager, SuspendsAFullBufferUntilTheNextDelivery) {
    ShellSession s;
    ASSERT_TRUE(s.start({kSh, "-c", "read go; exec yes 0123456789abcdefghijklmnopqrstuvwxyz"}));
    pump(100ms);
    s.write("\n");
    TTShell* shell = s.shell.get();
    auto until = std::chrono::steady_clock::now() + 10s;
    while (io().bufferedBytes(shell) < TTIOManager::kSuspendSize && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(5ms);
    ASSERT_GE(io().bufferedBytes(shell), TTIOManager::kSuspendSize);
    std::this_thread::sleep_for(200ms);
    EXPECT_LE(io().bufferedBytes(shell), TTIOManager::kSuspendSize + TTIOManager::kReadSize);

    size_t before = s.output.size();
    ASSERT_TRUE(runUntil([&] { return s.output.size() > before + TTIOManager::kSuspendSize; }));
    EXPECT_EQ(s.output.find("z\r\n0123456789abcdefghijklmnopqrstuvwxyz\r\n0"), 
              s.output.find("z\r\n0"));  // whole lines, in order
    EXPECT_EQ(s.output.find("yz0"), std::string::npos);
}

// Pieces of at most 1024 bytes, 0.1 s apart, each paste only after the one before it.
TEST(TTIOManager, PacesLongWritesInOrder) {
    ShellSession s;
    ASSERT_TRUE(s.start({kSh, "-c", "stty raw -echo; echo READY; exec head -c 4000"}));
    ASSERT_TRUE(s.waitForOutput("READY"));
    pump(50ms);
    size_t base = s.output.size();
    s.arrivals.clear();
    auto started = std::chrono::steady_clock::now();
    s.write(std::string(3000, 'a'));
    s.write(std::string(1000, 'b'));
    s.write("");  // nothing to queue
    ASSERT_TRUE(runUntil([&] { return s.output.size() >= base + 4000; }));
    EXPECT_EQ(s.output.substr(base), std::string(3000, 'a') + std::string(1000, 'b'));
    // No more than 1024 bytes of a piece may arrive before each further 0.1 s has passed.
    for (const auto& [when, total] : s.arrivals) {
        auto elapsed = when - started;
        size_t bytes = total - base;
        size_t allowed = 1024 * (1 + static_cast<size_t>(elapsed / TTIOManager::kWritePause));
        if (bytes <= 3000) {
            EXPECT_LE(bytes, allowed) << "at " << std::chrono::duration<double>(elapsed).count();
        }
    }
    EXPECT_GE(std::chrono::steady_clock::now() - started, 2 * TTIOManager::kWritePause);
}

TEST(TTIOManager, RemovedOrDetachedShellGetsNoDelivery) {
    for (bool remove : {true, false}) {
        ShellSession s;
        ASSERT_TRUE(s.start({kSh, "-c", "read go; echo late-output; sleep 5"}));
        pump(100ms);
        s.write("\n");
        auto until = std::chrono::steady_clock::now() + 5s;
        while (io().bufferedBytes(s.shell.get()) == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(1ms);
        ASSERT_GT(io().bufferedBytes(s.shell.get()), 0u);
        int before = s.deliveries;
        if (remove) {
            io().removeShell(s.shell.get());
            EXPECT_EQ(s.shell->fileDescriptor(), -1);
        } else {
            s.shell->detachTarget();
        }
        pump(200ms);
        EXPECT_EQ(s.deliveries, before);
        EXPECT_EQ(io().bufferedBytes(s.shell.get()), 0u);
    }
}

// The receiver may open and close sessions while it is handed output.
TEST(TTIOManager, ReceiverMayStartAndEndSessionsDuringDelivery) {
    ShellSession outer;
    auto inner = std::make_unique<ShellSession>();
    bool started = false;
    outer.onDelivery = [&] {
        if (started) return;
        started = true;
        ASSERT_TRUE(inner->start({kSh, "-c", "echo inner-ran; sleep 5"}));
        io().removeShell(inner->shell.get());
        ASSERT_TRUE(inner->start({kSh, "-c", "echo inner-ran; sleep 5"}));
    };
    ASSERT_TRUE(outer.start({kSh, "-c", "echo outer; sleep 5"}));
    ASSERT_TRUE(outer.waitForOutput("outer"));
    // The second inner shell probably got the first one's descriptor number: its output is its own.
    EXPECT_TRUE(inner->waitForOutput("inner-ran"));
}

// poll() has no limit of 1024 descriptors.
TEST(TTIOManager, ServesDescriptorsAbove1024) {
    struct rlimit limit {};
    getrlimit(RLIMIT_NOFILE, &limit);
    rlimit raised = limit;
    raised.rlim_cur = std::min<rlim_t>(limit.rlim_max, 4096);
    if (raised.rlim_cur < 1200 || setrlimit(RLIMIT_NOFILE, &raised) != 0) GTEST_SKIP() << "descriptor limit too low";
    std::vector<int> fillers;
    while (fillers.empty() || fillers.back() < 1100) fillers.push_back(dup(0));
    ShellSession s;
    bool started = s.start({kSh, "-c", "read line; echo got:$line; sleep 5"});
    for (int fd : fillers) close(fd);
    ASSERT_TRUE(started);
    EXPECT_GT(s.shell->fileDescriptor(), 1024);
    s.write("high\n");
    EXPECT_TRUE(s.waitForOutput("got:high"));
    setrlimit(RLIMIT_NOFILE, &limit);
}

// Neither a piece waiting for its time nor an outstanding hand-off may keep the thread polling.
TEST(TTIOManager, DoesNotSpinWhileWaiting) {
    ShellSession s;
    ASSERT_TRUE(s.start({kSh, "-c", "stty raw -echo; echo READY; exec cat >/dev/null"}));
    ASSERT_TRUE(s.waitForOutput("READY"));
    pump(50ms);
    s.write(std::string(20 * 1024, 'p'));  // two seconds of paced pieces
    auto polls = io().statistics().polls;
    pump(500ms);
    EXPECT_LT(io().statistics().polls - polls, 40u);

    ShellSession chatty;
    ASSERT_TRUE(chatty.start({kSh, "-c", "read go; echo once; sleep 5"}));
    pump(100ms);
    chatty.write("\n");
    std::this_thread::sleep_for(100ms);  // the hand-off for "once" is now outstanding
    polls = io().statistics().polls;
    std::this_thread::sleep_for(500ms);
    EXPECT_LT(io().statistics().polls - polls, 40u);
    EXPECT_TRUE(chatty.waitForOutput("once"));
}

}  // namespace
