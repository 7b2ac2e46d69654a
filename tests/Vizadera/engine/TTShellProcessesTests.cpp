#include "FakeProcessTable.h"
#include "ShellSession.h"

#include "Vizadera/engine/TTProcessInfo.h"
#include "host/foundation/TTKeyValueObservation.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <unistd.h>

using halvex::test::FakeProcessTable;
using halvex::test::runUntil;
using halvex::test::ShellSession;
using halvex::test::TemporaryDirectory;

namespace {

using namespace std::chrono_literals;

// The condition never holds, so runUntil uses up the whole time. An unwanted extra rescan thus
// gets its chance to happen before the counts are checked.
void pause(std::chrono::milliseconds time) {
    runUntil([] { return false; }, time);
}

std::vector<std::string> names(const std::vector<std::shared_ptr<TTProcessInfo>>& processes) {
    std::vector<std::string> out;
    for (const auto& p : processes) out.push_back(p->name());
    return out;
}

// A real session whose scans read a fake table, with a record of what observers were told.
struct FakeTableSession {
    // Declared before the session, so it is destroyed after it: members go in reverse order, and
    // the shell's scans read this table.
    FakeProcessTable t;
    ShellSession s;
    std::vector<std::string> told;
    // Declared after the list that its callbacks write to, so the observations end before that
    // list is destroyed.
    std::vector<TTKeyValueObservation> watches;
    pid_t base = 0;

    // The shell may outlive this session in the reaper's hands; the table does not.
    ~FakeTableSession() {
        // Runs before the members are destroyed, while the table still exists. The shell can be
        // null when the start failed.
        if (s.shell) s.shell->setProcessTable(nullptr);
    }

    bool start() {
        // With this action the ended session is kept and not reaped, so a test can still examine
        // the shell afterwards.
        s.profile.exitAction = 2;
        if (!s.start({"/bin/sh", "-c", "read line"})) return false;  // no child of its own
        // The real pid serves as the root of the fake process tree. It and the terminal are filled
        // in before the table is handed over, because a scan may follow at once.
        base = s.shell->pid();
        t.terminal = s.shell->ttyDevice();
        s.shell->setProcessTable(&t);
        // A scan of the real table may have run before the fake one was set (right after the
        // start); one scan of the still empty fake table gives every test the same start.
        s.shell->isDirty();
        // Observing starts after the scan above, so the record begins empty and holds just what
        // the test causes.
        for (const char* key : {"dirty", "runningProcesses", "frontmostProcess", "shellCommand"}) {
            // The callback keeps a pointer to this object, so a FakeTableSession must not be
            // copied or moved once started.
            watches.emplace_back(s.shell.get(), key, TTKeyValueObservingOptionNew,
                                 [this, key](TTObject*, const TTKeyValueChange& change) {
                                     const TTValue& v = change.newValue;
                                     // Booleans become 1 or 0 and arrays their element count, so a
                                     // list of two processes is recorded as "runningProcesses=2".
                                     std::string text = v.isBoolean() ? (v.boolValue() ? "1" : "0")
                                                        : v.isArray() ? std::to_string(v.count())
                                                                      : v.stringValue();
                                     told.push_back(std::string(key) + "=" + text);
                                 });
        }
        return true;
    }
};

}  // namespace

TEST(TTProcessRescanTimer, CoalescesRequests) {
    int fired = 0;
    auto count = [&] { ++fired; };
    TTProcessRescanTimer timer;
    timer.schedule(false, count);
    timer.schedule(false, count);
    timer.schedule(true, count);  // a long request replaces nothing
    // The pending short request stays in force, as a rescan that comes sooner also serves the long
    // one.
    EXPECT_FALSE(timer.isLongDuration());
    ASSERT_TRUE(runUntil([&] { return fired > 0; }));
    // A second request that had not been merged would fire during this wait.
    pause(200ms);
    EXPECT_EQ(fired, 1) << "a burst of requests costs one rescan";

    timer.schedule(true, count);
    timer.schedule(true, count);
    EXPECT_TRUE(timer.isValid());
    EXPECT_TRUE(timer.isLongDuration());
    timer.schedule(false, count);  // a short one replaces the pending long one
    EXPECT_FALSE(timer.isLongDuration());
    EXPECT_TRUE(runUntil([&] { return fired == 2; }, 2000ms)) << "the short interval, not the long one";
    pause(200ms);
    EXPECT_EQ(fired, 2);

    timer.schedule(false, count);
    timer.invalidate();
    EXPECT_FALSE(timer.isValid());
    pause(200ms);
    // The count is still 2, so invalidate dropped the pending callback.
    EXPECT_EQ(fired, 2);
}

TEST(TTShellProcesses, ScanAnnouncesWhatChanged) {
    FakeTableSession f;
    ASSERT_TRUE(f.start());
    // The name comes from the arguments and the shell command from the path, which is why one
    // appears as "-bash" and the other as "/bin/bash".
    f.t.add(f.base, getpid(), {"-bash"}).path = "/bin/bash";
    // Linux pids stay at or below 4194304, so numbers from 5000001 cannot collide with a real
    // process.
    f.t.add(5000001, f.base, {"/usr/bin/vim", "notes.txt"});
    f.t.setForeground(5000001);

    int scans = f.t.scans;
    // Asking for the dirty state performs a scan and then answers from it.
    EXPECT_TRUE(f.s.shell->isDirty());
    EXPECT_EQ(f.t.scans, scans + 1) << "observers reading dirty inside the scan do not scan again";
    // The order matters: the shell command is told first and the frontmost text last. That text
    // shortens /usr/bin/vim to its base name.
    EXPECT_EQ(f.told, (std::vector<std::string>{"shellCommand=/bin/bash", "dirty=1", "runningProcesses=2",
                                                 "frontmostProcess=vim notes.txt"}));
    EXPECT_EQ(f.s.shell->shellCommandName(), "bash");
    EXPECT_EQ(f.s.shell->shellPid(), f.base);
    EXPECT_FALSE(f.s.shell->frontmostProcessIsShell());
    EXPECT_EQ(f.s.shell->frontmostProcessShortName(), "vim");
    EXPECT_EQ(names(f.s.shell->runningProcesses()), (std::vector<std::string>{"-bash", "vim"}));
    EXPECT_EQ(f.s.shell->runningProcessNames(), (std::vector<std::string>{"-bash", "vim"}));
    // The shell itself gives no cause for a warning, so vim alone is listed.
    EXPECT_EQ(names(f.s.shell->warningProcesses()), std::vector<std::string>{"vim"});
    EXPECT_EQ(f.s.shell->runningProcessesKeyedByPID().count(5000001), 1u);

    f.told.clear();
    EXPECT_TRUE(f.s.shell->isDirty());
    // The process list is announced after a scan even when it is the same; the other keys are told
    // only when their value differs.
    EXPECT_EQ(f.told, std::vector<std::string>{"runningProcesses=2"}) << "nothing else changed";

    f.told.clear();
    // Once vim is on the no-warn list nothing is left to make the session dirty, although vim
    // keeps running.
    f.s.profile.noWarn = {TTValue::Dictionary{{"ProcessName", "vim"}}};
    EXPECT_FALSE(f.s.shell->isDirty());
    EXPECT_EQ(f.told, (std::vector<std::string>{"dirty=0", "runningProcesses=2"}));
    EXPECT_EQ(names(f.s.shell->warningProcesses()), std::vector<std::string>{"vim"}) << "still named when a warning is asked for";

    // The session ends: the list empties and the texts clear.
    f.told.clear();
    // Makes the session dirty again, so that the change to clean at its end can be observed.
    f.s.profile.noWarn.clear();
    EXPECT_TRUE(f.s.shell->isDirty());
    // Ends the real process. The rows stay in the fake table, so the empty list checked below
    // follows from the session's end, not from a scan that found nothing.
    kill(f.base, SIGKILL);
    ASSERT_TRUE(runUntil([&] { return f.s.ended() && f.s.shell->exitActionApplied(); }));
    EXPECT_FALSE(f.s.shell->isDirty());
    EXPECT_TRUE(f.s.shell->runningProcesses().empty());
    EXPECT_EQ(f.s.shell->frontmostProcess(), "");
    EXPECT_EQ(f.told, (std::vector<std::string>{"dirty=1", "runningProcesses=2", "dirty=0", "runningProcesses=0",
                                                 "frontmostProcess="}));
}

TEST(TTShellProcesses, ExitEventsWithinAShortIntervalCauseOneRescan) {
    FakeTableSession f;
    ASSERT_TRUE(f.start());
    f.t.add(f.base, getpid(), {"/bin/bash"});
    for (pid_t pid : {5000001, 5000002, 5000003}) f.t.add(pid, f.base, {"sleep", "1"});
    // This scan makes the three children known before their exits are fired.
    f.s.shell->isDirty();
    int scans = f.t.scans;
    EXPECT_EQ(f.t.fire(5000001) + f.t.fire(5000002) + f.t.fire(5000003), 3);
    // Waits for the first rescan, then long enough for a second one to show itself. Three exits
    // must add exactly one scan.
    ASSERT_TRUE(runUntil([&] { return f.t.scans > scans; }));
    pause(300ms);
    EXPECT_EQ(f.t.scans, scans + 1);
}

// Fork and exec have no events here: a change of the foreground group or of its name is found by
// the probe, which asks for a short rescan, also in place of a long one.
TEST(TTShellProcesses, ForegroundProbeStandsInForForkAndExec) {
    FakeTableSession f;
    ASSERT_TRUE(f.start());
    f.t.add(f.base, getpid(), {"/bin/bash"});
    f.t.setForeground(f.base);
    f.s.shell->isDirty();
    int scans = f.t.scans;
    // Long enough for the probe to look; as long as nothing changes it must not cause a scan.
    pause(700ms);
    EXPECT_EQ(f.t.scans, scans) << "no change, no rescan";

    // No event is fired here. The new process has the same name as the shell, so the changed
    // foreground group is all there is to notice.
    f.t.add(5000001, f.base, {"bash"});  // forked
    f.t.setForeground(5000001);
    ASSERT_TRUE(runUntil([&] { return f.t.scans > scans; }, 2000ms));
    EXPECT_EQ(f.s.shell->frontmostProcessShortName(), "bash");

    // The pid and the group stay the same, so this time the name alone gives the change away.
    f.t.find(5000001)->record.comm = "top";  // executed a new program
    f.t.find(5000001)->argv = std::vector<std::string>{"top"};
    // A long rescan is asked for, yet the timer must already be on the short interval when the
    // call returns, because the foreground name has changed.
    f.s.shell->scheduleRunningProcessesUpdateTimer(true);
    EXPECT_FALSE(f.s.shell->runningProcessesUpdateTimer().isLongDuration());
    ASSERT_TRUE(runUntil([&] { return f.s.shell->frontmostProcessShortName() == "top"; }, 2000ms));
}

TEST(TTShellProcesses, ShowAllProcessesRootsTheTreeAtThisProgram) {
    FakeTableSession f;
    ASSERT_TRUE(f.start());
    // This program needs a row of its own, since it becomes the root of the tree when all
    // processes are shown.
    f.t.add(getpid(), 1, {"tests"});
    f.t.add(f.base, getpid(), {"/bin/bash"});
    f.t.add(5000001, getpid(), {"other-session"});
    f.s.shell->isDirty();
    EXPECT_EQ(names(f.s.shell->runningProcesses()), std::vector<std::string>{"bash"});
    // The setting is shared by all shells, not held by this one. It is switched back at the end so
    // that later tests start with the normal view.
    f.s.shell->toggleShowAllProcesses();
    EXPECT_TRUE(TTShell::showsAllProcesses());
    EXPECT_TRUE(runUntil([&] { return f.s.shell->runningProcesses().size() == 3; }));
    EXPECT_EQ(names(f.s.shell->runningProcesses()), (std::vector<std::string>{"tests", "bash", "other-session"}));
    // The program at the root has the shell one level below it, hence an indent of 1.
    EXPECT_EQ(f.s.shell->runningProcesses()[1]->indent(), 1);
    f.s.shell->toggleShowAllProcesses();
    EXPECT_FALSE(TTShell::showsAllProcesses());
    EXPECT_TRUE(runUntil([&] { return f.s.shell->runningProcesses().size() == 1; }));
}

// A real shell on a real terminal: the tab knows its processes as programs start and end, with
// no rescans asked for by hand.
TEST(TTShellProcesses, RealSessionFollowsShellSleepAndEditor) {
    if (access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "no /bin/bash";
    TemporaryDirectory dir;
    std::string editor = (dir.path() / "ed-standin").string();
    // Started through this link, cat runs under the link's name and so acts as an editor the test
    // can tell apart. The name has 10 characters and fits within the 15 that Linux keeps for a
    // process name.
    std::filesystem::create_symlink(std::filesystem::canonical("/bin/cat"), editor);

    ShellSession s;
    s.profile.exitAction = 2;
    ASSERT_TRUE(s.start({"/bin/bash", "--noprofile", "--norc", "-i"}));
    TTShell& shell = *s.shell;
    // Waits up to five seconds, as the real scans follow the shell with some delay.
    auto shortNameIs = [&](const std::string& name) {
        return runUntil([&] { return shell.frontmostProcessShortName() == name; }, 5000ms);
    };
    // Started as a login shell: its first argument is "-bash".
    ASSERT_TRUE(shortNameIs("-bash")) << shell.frontmostProcess();
    EXPECT_TRUE(shell.frontmostProcessIsShell());
    EXPECT_EQ(shell.frontmostProcess(), "-bash --noprofile --norc -i");
    // The command text drops the login dash that the frontmost text keeps.
    EXPECT_EQ(shell.runningProcesses()[0]->command(), "bash --noprofile --norc -i");
    EXPECT_EQ(shell.shellPid(), shell.pid()) << "the shell runs directly as the base process";
    EXPECT_EQ(shell.shellCommandName(), "bash");
    EXPECT_FALSE(shell.isDirty());
    EXPECT_EQ(shell.runningProcessNames(), std::vector<std::string>{"-bash"});
    // The sign follows the effective user, as in a shell prompt: "#" for root and "$" for others.
    EXPECT_EQ(shell.runningProcesses()[0]->kind(), geteuid() == 0 ? "#" : "$");

    s.write("sleep 30\n");
    ASSERT_TRUE(shortNameIs("sleep"));
    EXPECT_EQ(shell.frontmostProcess(), "sleep 30");
    EXPECT_TRUE(shell.isDirty());
    EXPECT_FALSE(shell.frontmostProcessIsShell());
    EXPECT_EQ(shell.runningProcessNames(), (std::vector<std::string>{"-bash", "sleep"}));
    EXPECT_EQ(names(shell.warningProcesses()), std::vector<std::string>{"sleep"});
    // The list puts the shell before its child, so the last entry is sleep.
    std::shared_ptr<TTProcessInfo> sleeper = shell.runningProcesses().back();
    EXPECT_EQ("/dev/" + sleeper->tty(), shell.ptyPath());
    EXPECT_TRUE(sleeper->isForeground());
    // In this view a direct child of the shell is not indented, unlike in the tree of all
    // processes, which has one more level above.
    EXPECT_EQ(sleeper->indent(), 0);

    // Byte 0x1a is Ctrl-Z, which the terminal turns into a stop signal for the foreground group. A
    // stopped job would still be lost with the tab, so the session stays dirty.
    s.write("\x1a");  // suspend: the shell takes the foreground back, the stopped job stays
    ASSERT_TRUE(shortNameIs("-bash"));
    EXPECT_TRUE(shell.isDirty());
    EXPECT_EQ(shell.runningProcesses().back()->status(), TTProcessStatusStopped);
    s.write("fg\n");
    ASSERT_TRUE(shortNameIs("sleep"));

    s.write("\x03");  // interrupt: the exit is seen through the process's pidfd
    ASSERT_TRUE(shortNameIs("-bash"));
    EXPECT_FALSE(shell.isDirty());

    s.write(editor + " -u\n");
    ASSERT_TRUE(shortNameIs("ed-standin"));
    EXPECT_EQ(shell.frontmostProcess(), "ed-standin -u");
    EXPECT_TRUE(shell.isDirty());
    s.profile.noWarn = {TTValue::Dictionary{{"ProcessName", "ed-standin"}}};
    EXPECT_FALSE(shell.isDirty());
    // Ctrl-D on an empty line makes cat's read return nothing, and cat then exits.
    s.write("\x04");  // end of input ends the editor
    ASSERT_TRUE(shortNameIs("-bash"));

    s.write("exit\n");
    // Waits for the exit action, after which the list and the frontmost text must be empty.
    ASSERT_TRUE(s.waitForExitAction());
    EXPECT_FALSE(shell.isDirty());
    EXPECT_TRUE(shell.runningProcesses().empty());
    EXPECT_EQ(shell.frontmostProcessShortName(), "");
}
