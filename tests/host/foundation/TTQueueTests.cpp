/*
 * Exercises the main queue, dispatch queues, named threads and run-once guard with real threads
 * and real time. The test body runs on the main thread, so work sent to the main queue is waited
 * for with runUntil, which takes a condition and optionally a time limit. Results are captured by
 * reference, so each test waits, joins or leaves a scope before it reads them. The log sink is
 * shared by the whole process, and tests that capture locals in it reset it before those locals go
 * away.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "host/foundation/TTCriticalAssertion.h"
#include "host/foundation/TTDispatchQueue.h"
#include "host/foundation/TTLog.h"
#include "host/foundation/TTMainQueue.h"
#include "host/foundation/TTObject.h"
#include "host/foundation/TTOnce.h"
#include "host/foundation/TTThread.h"
#include "tests/support/TestSupport.h"

using halvex::test::runUntil;
using namespace std::chrono_literals;

TEST(TTMainQueue, RunsOnTheMainThreadInOrderFromAnyThread) {
    std::vector<int> order;
    std::atomic<bool> allOnMain{true};
    TTThread producer("org.halvex.test.producer", [&] {
        EXPECT_FALSE(TTMainQueue::isMainThread());
        for (int i = 0; i < 50; ++i)
            TTMainQueue::async([&, i] {
                if (!TTMainQueue::isMainThread()) allOnMain = false;
                order.push_back(i);
            });
    });
    // The main thread is blocked here, so all 50 functions are queued before the loop below starts
    // to run them. That makes the order check cover a full backlog.
    producer.join();
    ASSERT_TRUE(runUntil([&] { return order.size() == 50; }));
    EXPECT_TRUE(allOnMain);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i);
}

TEST(TTMainQueue, DelayedCallsRunAfterTheirDelayUnlessCancelled) {
    bool ran = false, cancelledRan = false;
    // Taken before the call is scheduled, so the measured time can only be longer than the delay
    // and the 30ms lower bound holds.
    auto started = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point ranAt;
    TTDelayedCall call = TTMainQueue::after(30ms, [&] {
        ran = true;
        ranAt = std::chrono::steady_clock::now();
    });
    TTDelayedCall cancelled = TTMainQueue::after(10ms, [&] { cancelledRan = true; });
    EXPECT_TRUE(cancelled.cancel());
    EXPECT_FALSE(cancelled.cancel());  // only the first cancel prevents anything
    EXPECT_TRUE(call.isPending());
    ASSERT_TRUE(runUntil([&] { return ran; }));
    EXPECT_GE(ranAt - started, 30ms);
    EXPECT_FALSE(call.isPending());
    EXPECT_FALSE(call.cancel());  // too late
    // The condition is never true, so the loop runs for the full 30ms. By then the cancelled
    // call's 10ms are long past, and it would have run if it were still scheduled.
    runUntil([] { return false; }, 30ms);
    EXPECT_FALSE(cancelledRan);

    // Scheduled from a background thread.
    std::atomic<bool> fromThread{false};
    // The handle returned by after is dropped at once, and the call is still expected to run: only
    // cancel stops it.
    TTThread("org.halvex.test.scheduler", [&] { TTMainQueue::after(5ms, [&] { fromThread = TTMainQueue::isMainThread(); }); });
    EXPECT_TRUE(runUntil([&] { return fromThread.load(); }));
}

TEST(TTMainQueue, AnExceptionIsLoggedAndTheLoopGoesOn) {
    std::vector<std::string> logged;
    std::mutex mutex;
    TTLogSetSink([&](TTLogLevel, const std::string& line) {
        std::lock_guard lock(mutex);
        logged.push_back(line);
    });
    bool next = false;
    TTMainQueue::async([] { throw std::runtime_error("queued failure"); });
    // Queued behind the failing function, so next becomes true only if the loop outlives the
    // exception.
    TTMainQueue::async([&] { next = true; });
    bool done = runUntil([&] { return next; });
    // Reset before the assertions: a failing ASSERT leaves the test at once, and the sink would
    // keep references to the destroyed mutex and vector.
    TTLogSetSink({});
    ASSERT_TRUE(done);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("queued failure"), std::string::npos);
}

TEST(TTMainQueueDeathTest, ACriticalAssertionEndsTheProcess) {
    // This style starts the test program afresh for the child instead of only forking, which
    // matters once other tests have started threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The pattern is matched against the child's stderr, which is why the sink prints there. If
    // the assertion did not end the process, runUntil would give up after two seconds and the test
    // would fail.
    EXPECT_DEATH(
        {
            TTLogSetSink([](TTLogLevel, const std::string& line) { fprintf(stderr, "%s\n", line.c_str()); });
            TTMainQueue::async([] { TTCriticalAssert(false, "broken %s", "invariant"); });
            runUntil([] { return false; }, 2000ms);
        },
        "Terminating: uncaught Vizadera.app Failed Critical Assertion Exception.*broken invariant");
}

TEST(TTDispatchQueue, SerialQueueRunsInOrderOnOneNamedThread) {
    std::vector<int> order;
    std::set<std::thread::id> threads;
    std::string kernelName;
    {
        TTDispatchQueue queue("com.velmora.test.serial-queue");
        for (int i = 0; i < 100; ++i)
            queue.async([&, i] {
                order.push_back(i);  // no lock: a serial queue never overlaps
                threads.insert(std::this_thread::get_id());
                if (i == 0) {
                    // Linux thread names hold at most 15 bytes and a NUL, so 16 is enough.
                    char name[16] = {};
                    pthread_getname_np(pthread_self(), name, sizeof name);
                    kernelName = name;
                    EXPECT_EQ(TTThread::currentName(), "com.velmora.test.serial-queue");
                }
            });
    }  // destruction runs what is queued
    // The queue is gone by now and its thread has finished, so these locals can be read without a
    // lock.
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i);
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_EQ(kernelName, "serial-queue");
}

TEST(TTDispatchQueue, ConcurrentQueueRunsSideBySideAndSurvivesExceptions) {
    TTDispatchQueue queue("org.halvex.test.concurrent", TTDispatchQueue::Kind::Concurrent, 2);
    TTLogSetSink([](TTLogLevel, const std::string&) {});
    // Runs first on a queue of two threads. If the exception cost one of them, the two functions
    // below could never meet.
    queue.async([] { throw std::runtime_error("ignored"); });
    // Two functions that each wait for the other finish only when they run at the same time.
    std::atomic<int> arrived{0};
    std::atomic<int> finished{0};
    for (int i = 0; i < 2; ++i)
        queue.async([&] {
            ++arrived;
            // The deadline turns a queue that runs one function at a time into a failed check;
            // without it the first function would spin for ever.
            auto deadline = std::chrono::steady_clock::now() + 5s;
            while (arrived < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
            if (arrived == 2) ++finished;
        });
    EXPECT_TRUE(runUntil([&] { return finished == 2; }));
    TTLogSetSink({});

    std::atomic<bool> globalRan{false};
    // Goes from the global queue back to the main queue, so the flag is set only if both hops
    // work.
    TTDispatchQueue::global().async([&] { TTMainQueue::async([&] { globalRan = true; }); });
    EXPECT_TRUE(runUntil([&] { return globalRan.load(); }));
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// When a thread cannot start (here: no address space for its stack), the queue's constructor
// throws, and the threads it started before do not hold it up. Not in sanitizer builds: address-
// space limits and their shadow memory do not mix.
TEST(TTDispatchQueueDeathTest, AThreadThatCannotStartEndsTheConstructionWithoutAHang) {
    // The address-space limit and the alarm apply to the child process alone, so the test runner
    // keeps its memory.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            alarm(20);  // a hang ends the child by its signal, not with status 0
            halvex::test::limitAddressSpace(40 * 1024 * 1024);  // a few thread stacks, not 1024
            try {
                // No destructor runs for an object whose constructor throws, so the constructor
                // itself has to end the threads it already started before the exception gets here.
                TTDispatchQueue queue("org.halvex.test.too-wide", TTDispatchQueue::Kind::Concurrent, 1024);
            } catch (const std::system_error&) {
                // Ends the child at once without running destructors or exit handlers, so nothing
                // later can change the status.
                std::_Exit(0);
            }
            std::_Exit(1);  // every thread started: the limit did not bite
        },
        ::testing::ExitedWithCode(0), "");
}
#endif

TEST(TTThread, KernelNamesAreTheLastPartCutTo15Bytes) {
    // line-rewrapping is exactly 15 bytes and stays whole. Eight two-byte letters make 16 bytes,
    // and a cut at 15 would split the last one, so seven remain. A name that ends in a dot has an
    // empty last part and is kept as it is.
    const std::pair<const char*, const char*> cases[] = {
        {"com.velmora.terminal.line-rewrapping", "line-rewrapping"},
        {"com.velmora.terminal.io", "io"},
        {"short", "short"},
        {"a-name-longer-than-fifteen", "a-name-longer-t"},
        {"x.\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"},
        {"trailing.", "trailing."},
    };
    for (const auto& [full, kernel] : cases) EXPECT_EQ(TTThread::kernelName(full), kernel) << full;

    std::string seenFull, seenKernel;
    TTThread thread("com.velmora.terminal.line-rewrapping", [&] {
        seenFull = TTThread::currentName();
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        seenKernel = name;
    });
    // The join must come first, since the thread writes both strings without a lock.
    thread.join();
    EXPECT_EQ(thread.name(), "com.velmora.terminal.line-rewrapping");
    EXPECT_EQ(seenFull, "com.velmora.terminal.line-rewrapping");
    EXPECT_EQ(seenKernel, "line-rewrapping");
    // Names belong to each thread, so the other thread's name must not show up here.
    EXPECT_EQ(TTThread::currentName(), "main");
}

TEST(TTOnce, RunsOnceAcrossThreadsAndRetriesAfterAThrow) {
    TTOnce once;
    std::atomic<int> runs{0};
    {
        // The inner scope destroys the threads before runs is read, so none of the eight can still
        // be on its way.
        std::vector<TTThread> threads;
        for (int i = 0; i < 8; ++i) threads.emplace_back("once", [&] { once.run([&] { ++runs; }); });
    }
    EXPECT_EQ(runs, 1);

    TTOnce retried;
    // The throw must reach the caller and leave the guard open: the next run counts to 1, and the
    // one after it does nothing.
    EXPECT_THROW(retried.run([] { throw std::runtime_error("not yet"); }), std::runtime_error);
    int later = 0;
    retried.run([&] { ++later; });
    retried.run([&] { ++later; });
    EXPECT_EQ(later, 1);
}

TEST(TTMainQueue, AnObservedChangeOffTheMainThreadIsLoggedOncePerKey) {
    TTObject object;
    TTKeyValueObserver observer;
    object.addObserver(&observer, "offMainThreadProbe");
    std::vector<std::string> logged;
    std::mutex mutex;
    TTLogSetSink([&](TTLogLevel, const std::string& line) {
        std::lock_guard lock(mutex);
        logged.push_back(line);
    });
    // The sink is already in place, so a line logged for this change would raise the count checked
    // below above one.
    object.willChangeValueForKey("offMainThreadProbe");  // on the main thread: nothing to say
    object.didChangeValueForKey("offMainThreadProbe");
    TTThread("org.halvex.test.stray", [&] {
        // Three changes of the same key must produce a single line.
        for (int i = 0; i < 3; ++i) {
            object.willChangeValueForKey("offMainThreadProbe");
            object.didChangeValueForKey("offMainThreadProbe");
        }
    }).join();
    TTLogSetSink({});
    // Done before the assertions, which may leave early, and before the observer, declared after
    // the object, is destroyed ahead of it.
    object.removeObserver(&observer, "offMainThreadProbe");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("\"offMainThreadProbe\" changed off the main thread"), std::string::npos);
}
