/*
 * Checks how shells whose tab has gone are ended. A shell is detached from its target and then
 * queued with the shared reaper, or it ends by itself and arrives there; the reaper hangs it up
 * and kills it if it does not go. The tests open process handles beforehand to watch the children
 * independently of the shell objects, and call wait to let the queue run empty.
 */
#include "ShellSession.h"

#include "Vizadera/engine/TTShellReaper.h"
#include "host/system/TTProcessHandle.h"

#include <gtest/gtest.h>

#include <csignal>

using halvex::test::runUntil;
using halvex::test::ShellSession;
using namespace std::chrono_literals;

namespace {

const char* kSh = "/bin/sh";

TTShellReaper& reaper() { return TTShellReaper::sharedReaper(); }

TEST(TTShellReaper, EndsARunningShellWithHangUp) {
    reaper().reapShell(nullptr);
    reaper().wait();  // nothing queued: returns at once
    ShellSession s;
    ASSERT_TRUE(s.start({kSh, "-c", "echo READY; sleep 30"}));
    ASSERT_TRUE(s.waitForOutput("READY"));
    // Opened while the pid is known: after reaping, the shell reports -1, but the handle can still
    // wait for the child and name its pid.
    TTProcessHandle child = TTProcessHandle::open(s.shell->pid());
    s.shell->detachTarget();
    auto started = std::chrono::steady_clock::now();
    reaper().reapShell(s.shell);
    reaper().wait();
    // Far below the 30 seconds that the script would otherwise sleep.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s) << "a hung-up shell needs no kill";
    EXPECT_TRUE(child.waitForExit(1s));
    EXPECT_EQ(s.shell->pid(), -1);
    EXPECT_EQ(s.shell->fileDescriptor(), -1);
    EXPECT_FALSE(s.shell->isRunning());
    EXPECT_TRUE(TTShell::runningShells().count(child.pid()) == 0);
}

// A shell that ignores SIGHUP is killed after 30 polls; meanwhile queuing another shell does not
// wait, and the one queued last is ended first.
TEST(TTShellReaper, KillsAShellThatIgnoresHangUpWithoutBlockingTheQueue) {
    ShellSession stubborn, plain;
    // READY is printed after the trap is set, so waiting for it makes sure that the hang-up really
    // is ignored.
    ASSERT_TRUE(stubborn.start({kSh, "-c", "trap '' HUP; echo READY; while :; do sleep 0.05; done"}));
    ASSERT_TRUE(plain.start({kSh, "-c", "echo READY; sleep 30"}));
    ASSERT_TRUE(stubborn.waitForOutput("READY"));
    ASSERT_TRUE(plain.waitForOutput("READY"));
    TTProcessHandle stubbornChild = TTProcessHandle::open(stubborn.shell->pid());
    TTProcessHandle plainChild = TTProcessHandle::open(plain.shell->pid());
    stubborn.shell->detachTarget();
    plain.shell->detachTarget();

    reaper().reapShellsInArray({stubborn.shell, plain.shell});
    EXPECT_TRUE(plainChild.waitForExit(2s)) << "the last queued shell is ended first";
    // A wait of 0 ms just looks whether the child has exited.
    EXPECT_FALSE(stubbornChild.waitForExit(0ms));
    EXPECT_FALSE(reaper().isIdle());

    ShellSession third;
    ASSERT_TRUE(third.start({kSh, "-c", "echo READY; sleep 30"}));
    ASSERT_TRUE(third.waitForOutput("READY"));
    third.shell->detachTarget();
    reaper().reapShell(third.shell);  // must not wait for the stubborn shell
    EXPECT_FALSE(stubbornChild.waitForExit(0ms));

    reaper().wait();
    EXPECT_TRUE(stubbornChild.waitForExit(1s));
    EXPECT_TRUE(reaper().isIdle());
}

// A shell whose tab is gone goes to the reaper when it ends, not to an exit action.
TEST(TTShellReaper, DetachedShellThatEndsIsReaped) {
    ShellSession s;
    ASSERT_TRUE(s.start({kSh, "-c", "read go; exit 3"}));
    runUntil([] { return false; }, 50ms);
    s.shell->detachTarget();
    // The newline ends the script's read, so the shell exits with its tab already detached.
    s.write("\n");
    int pid = s.shell->pid();
    // The pid is taken first and the session's reference dropped next; the weak pointer then
    // expires once no one else holds the shell.
    std::weak_ptr<TTShell> weak = s.shell;
    s.shell.reset();
    ASSERT_TRUE(runUntil([&] { return weak.expired(); })) << "nothing may keep an ended shell";
    reaper().wait();
    // Neither a message nor a reap request was recorded, so no exit action ran, although the
    // status was 3.
    EXPECT_TRUE(s.messages.empty());
    EXPECT_TRUE(s.reaps.empty());
    EXPECT_EQ(TTShell::runningShells().count(pid), 0u);
}

}  // namespace
