/*
 * Checks what one scan makes of a process table: the listed processes with their order and
 * indents, the shell, whether closing the session deserves a warning, and the texts for the
 * frontmost process. Tests fill a fake table, adjust single records through the reference that add
 * returns, and pass it to TTScanProcesses by way of the scan helper. The table keeps its contents
 * between scans, so a test can extend it and scan again. The base process is the root of the
 * session, and what hangs beside it stays out unless the root is moved up.
 */
#include "FakeProcessTable.h"

#include "Vizadera/engine/TTProcessScan.h"

#include <gtest/gtest.h>

using halvex::test::FakeProcess;
using halvex::test::FakeProcessTable;
using halvex::test::kFakeTTY;

namespace {

constexpr pid_t kBase = 100;

// Base, child and root are the same process by default; a test that wants a wider tree moves just
// the root.
TTProcessScanInputs sessionInputs(bool usrbinlogin = false, bool commandAsShell = false) {
    TTProcessScanInputs in;
    in.basePid = kBase;
    in.childPid = kBase;
    in.rootPid = kBase;
    in.usrbinlogin = usrbinlogin;
    in.commandAsShell = commandAsShell;
    in.ttyDevice = kFakeTTY;
    return in;
}

// The inputs come by value and get the table's foreground group at the moment of the scan, so
// setForeground has to be called first, and a group the caller put into the inputs is overwritten.
TTProcessScanResult scan(FakeProcessTable& table, TTProcessScanInputs in) {
    in.foregroundGroup = table.foreground;
    return TTScanProcesses(table, in);
}

std::vector<std::pair<pid_t, int64_t>> pidsAndIndents(const TTProcessScanResult& result) {
    std::vector<std::pair<pid_t, int64_t>> out;
    for (const auto& p : result.processes) out.emplace_back(p->pid(), p->indent());
    return out;
}

using Tree = std::vector<std::pair<pid_t, int64_t>>;

}  // namespace

// Depth first, parent before children, children oldest first; a chain is not indented until the
// tree first branches, and every level from there on is indented one more.
TEST(TTProcessScan, TreeOrderAndIndents) {
    FakeProcessTable t;
    t.add(1, 0, {"/sbin/init"});
    t.add(99, 1, {"/usr/bin/app"});
    t.add(kBase, 99, {"/usr/bin/login", "-pfq", "me"});
    t.add(101, kBase, {"-zsh"});
    t.add(102, 101, {"vim", "notes.txt"});
    t.add(150, 99, {"/bin/elsewhere"});  // beside the session: not listed
    EXPECT_EQ(pidsAndIndents(scan(t, sessionInputs(true))), (Tree{{100, 0}, {101, 0}, {102, 0}}));

    // A second child of the shell, started before vim although its id is higher (ids wrap around).
    t.add(300, 101, {"sleep", "9"}).record.startTime = 50;
    t.add(301, 300, {"cat"});
    t.add(302, 301, {"tr", "a", "b"});
    // The shell 101 now has two children, so the indent starts below it: 300 and 102 get 1, 301
    // gets 2 and 302 gets 3. Process 300 precedes 102 because the start time decides, not the id.
    EXPECT_EQ(pidsAndIndents(scan(t, sessionInputs(true))),
              (Tree{{100, 0}, {101, 0}, {300, 1}, {301, 2}, {302, 3}, {102, 1}}));

    // Show-all: rooted at our own process.
    TTProcessScanInputs all = sessionInputs(true);
    // Process 99 branches at once into 100 and 150, which both get 1. From there single children
    // are indented too: 101 gets 2, although it is the only child of 100.
    all.rootPid = 99;
    EXPECT_EQ(pidsAndIndents(scan(t, all)),
              (Tree{{99, 0}, {100, 1}, {101, 2}, {300, 3}, {301, 4}, {302, 5}, {102, 3}, {150, 1}}));

    // A table that cannot be read gives an empty, clean result with frontmost id 0, not an error.
    t.readable = false;
    TTProcessScanResult none = scan(t, sessionInputs(true));
    EXPECT_TRUE(none.processes.empty());
    EXPECT_FALSE(none.dirty);
    EXPECT_EQ(none.frontmostPID, 0);
}

TEST(TTProcessScan, DirtyShellAndKind) {
    struct Case {
        const char* what;
        bool usrbinlogin;
        bool commandAsShell;
        TTValue::Array noWarn;
        bool dirty;
        pid_t shellPid;
        std::vector<std::string> kinds;  // base, then its child
    };
    const std::string bullet = "\u2022";
    // The bullet marks a process that makes the session dirty. A plain shell and, behind login,
    // the child in the shell's place get "$" and do not count. With a command in place of a shell
    // there is no shell at all, so the base process counts as well; in the last case bash is
    // listed and loses its bullet, but vim keeps the session dirty.
    const Case cases[] = {
        {"shell running an editor", false, false, {}, true, kBase, {"$", bullet}},
        {"the editor listed", false, false, {TTValue::Dictionary{{"ProcessName", "vim"}}}, false, kBase, {"$", ""}},
        {"an entry with more keys is another entry", false, false,
         {TTValue::Dictionary{{"ProcessName", "vim"}, {"Other", 1}}}, true, kBase, {"$", bullet}},
        {"through login", true, false, {}, false, 101, {"", "$"}},
        {"command in place of a shell", false, true, {}, true, 0, {bullet, bullet}},
        {"command in place of a shell, listed", false, true, {TTValue::Dictionary{{"ProcessName", "bash"}}}, true, 0,
         {"", bullet}},
    };
    for (const Case& c : cases) {
        FakeProcessTable t;
        t.add(kBase, 1, {"/bin/bash"});
        t.add(101, kBase, {"/usr/bin/vim", "notes.txt"});
        TTProcessScanInputs in = sessionInputs(c.usrbinlogin, c.commandAsShell);
        in.noWarnProcesses = c.noWarn;
        TTProcessScanResult r = scan(t, in);
        // The checks below index both processes, so a wrong count has to end the test here.
        ASSERT_EQ(r.processes.size(), 2u) << c.what;
        EXPECT_EQ(r.dirty, c.dirty) << c.what;
        EXPECT_EQ(r.shellPid, c.shellPid) << c.what;
        EXPECT_EQ(r.processes[0]->kind(), c.kinds[0]) << c.what;
        EXPECT_EQ(r.processes[1]->kind(), c.kinds[1]) << c.what;
        if (c.shellPid) {
            // Behind login the shell is found by its position, not by its name: the fixture has
            // vim there, and vim's path is what gets reported.
            EXPECT_EQ(r.shellCommand, std::optional<std::string>(c.shellPid == kBase ? "/bin/bash" : "/usr/bin/vim"));
        } else {
            EXPECT_EQ(r.shellCommand, std::nullopt) << c.what;
        }
    }

    // Off the session's terminal (a daemon, another terminal) nothing is dirty; root's shell is "#".
    FakeProcessTable t;
    t.add(kBase, 1, {"/bin/bash"}).euid = 0;
    t.add(101, kBase, {"daemon"}).record.hasCTTY = false;
    t.add(102, kBase, {"elsewhere"}).record.tdev = kFakeTTY + 1;
    TTProcessScanResult r = scan(t, sessionInputs());
    EXPECT_FALSE(r.dirty);
    EXPECT_EQ(r.processes[0]->kind(), "#");
    EXPECT_FALSE(r.processes[1]->isTerminalTTY());
    EXPECT_FALSE(r.processes[2]->isTerminalTTY());
}

TEST(TTProcessScan, Names) {
    FakeProcessTable t;
    t.add(kBase, 1, {"-bash"}).path = "";
    t.add(101, kBase, {"/usr/local/bin/"}).path = "/usr/local/bin/";
    // The returned reference is used up before the next add, so nothing here depends on earlier
    // references staying valid as the table grows.
    FakeProcess& exeOnly = t.add(102, kBase, {});
    exeOnly.path = "/usr/bin/kept";
    exeOnly.record.comm = "kept";
    t.add(103, kBase, {}).record.comm = "comm only";
    FakeProcess& unreadable = t.add(104, kBase, {});
    // Arguments that could not be read are a missing value, unlike the empty list of the processes
    // above; the result shows an empty list for them.
    unreadable.argv.reset();
    // The byte FF never occurs in UTF-8, so it has to be replaced before the name can be shown:
    // "bad?" in both name and comm.
    unreadable.record.comm = std::string("bad\xff", 4);
    t.add(105, kBase, {}).record.comm = "";
    TTProcessScanResult r = scan(t, sessionInputs());
    std::vector<std::string> names;
    for (const auto& p : r.processes) names.push_back(p->name());
    // In order: the first argument with its dash kept, the last component despite the trailing
    // slash, the executable's name, the kernel name, the repaired kernel name, and "?" when
    // nothing is known.
    EXPECT_EQ(names, (std::vector<std::string>{"-bash", "bin", "kept", "comm only", "bad?", "?"}));
    EXPECT_EQ(r.processes[4]->comm(), "bad?");
    EXPECT_TRUE(r.processes[4]->argv().empty());
    EXPECT_EQ(r.shellCommand, std::optional<std::string>("-bash")) << "the first argument stands in for a missing path";
}

// The frontmost process and the three texts in each of their forms.
TEST(TTProcessScan, FrontmostForms) {
    struct Case {
        const char* what;
        std::function<void(FakeProcessTable&)> build;
        pid_t front;
        std::string process, shortName, label;
    };
    constexpr int8_t R = TTProcessStatusRunning, S = TTProcessStatusSleeping;
    // The frontmost id stays with the leader of the foreground group even when the texts name
    // another process first. The long text has the arguments, the short one just the names, and
    // the label is the single name of the process at work, empty without a foreground group.
    const Case cases[] = {
        {"an editor in the foreground",
         [](FakeProcessTable& t) {
             t.add(101, kBase, {"/usr/bin/vim", "notes.txt"});
             t.setForeground(101);
         },
         101, "vim notes.txt", "vim", "vim"},
        {"a pipeline whose leader waits while its child runs",
         [&](FakeProcessTable& t) {
             // The two trailing values are the status and the process group: cc shares group 101
             // with make and is therefore put in front of it.
             t.add(101, kBase, {"make", "-j4"}, S);
             t.add(102, 101, {"/usr/bin/cc", "-c", "a.c"}, R, 101);
             t.setForeground(101);
         },
         101, "cc \u25C2 make -j4", "cc \u25C2 make", "cc"},
        {"a running leader with a waiting child in its group",
         [&](FakeProcessTable& t) {
             // The statuses are swapped against the case before, and the child still comes first:
             // being the leader's child in the same group is enough.
             t.add(101, kBase, {"watch", "ls"}, R);
             t.add(102, 101, {"ls"}, S, 101);
             t.setForeground(101);
         },
         101, "ls \u25C2 watch ls", "ls \u25C2 watch", "ls"},
        {"the foreground waits, the last listed process runs below it",
         [&](FakeProcessTable& t) {
             // Here the running cc belongs to group 102, outside the foreground group 101, so the
             // text starts with make and points down to cc.
             t.add(101, kBase, {"make"}, S);
             t.add(102, 101, {"/bin/sh", "-c", "cc a.c"}, S, 102);
             t.add(103, 102, {"cc", "a.c"}, R, 102);
             t.setForeground(101);
         },
         101, "make \u25B8 cc", "make \u25B8 cc", "cc"},
        {"no foreground group: the last listed process",
         [&](FakeProcessTable& t) { t.add(101, kBase, {"sleep", "5"}); },
         101, "sleep 5", "sleep", ""},
        {"the shell itself in the foreground",
         [&](FakeProcessTable& t) { t.setForeground(kBase); },
         kBase, "bash", "bash", "bash"},
    };
    for (const Case& c : cases) {
        FakeProcessTable t;
        t.add(kBase, 1, {"/bin/bash"});
        c.build(t);
        TTProcessScanResult r = scan(t, sessionInputs());
        EXPECT_EQ(r.frontmostPID, c.front) << c.what;
        EXPECT_EQ(r.frontmostProcess, c.process) << c.what;
        EXPECT_EQ(r.frontmostProcessShortName, c.shortName) << c.what;
        EXPECT_EQ(r.frontmostProcessLabel, c.label) << c.what;
        // The mark in the list must agree with the reported id and be set on exactly one process.
        int frontmost = 0;
        for (const auto& p : r.processes) {
            if (p->isFrontmost()) {
                ++frontmost;
                EXPECT_EQ(p->pid(), c.front) << c.what;
            }
        }
        EXPECT_EQ(frontmost, 1) << c.what;
    }
}

// Through login the child's own group is never regrouped into: its leader is the login program.
TEST(TTProcessScan, LoginGroupIsNotRegrouped) {
    FakeProcessTable t;
    t.add(kBase, 1, {"login"}, TTProcessStatusSleeping);
    t.add(101, kBase, {"-bash"}, TTProcessStatusRunning, kBase);
    t.setForeground(kBase);
    TTProcessScanResult r = scan(t, sessionInputs(true));
    EXPECT_EQ(r.frontmostPID, 101);
    EXPECT_EQ(r.frontmostProcessShortName, "-bash");
    EXPECT_EQ(r.frontmostProcess, "-bash");
}

TEST(TTProcessScan, ListedProcessesAreWatchedExceptZombies) {
    FakeProcessTable t;
    t.add(kBase, 1, {"/bin/bash"});
    t.add(101, kBase, {"sleep", "5"});
    t.add(102, kBase, {"gone"}, TTProcessStatusZombie);
    std::vector<pid_t> told;
    TTProcessScanInputs in = sessionInputs();
    in.processEventHandler = [&](pid_t pid) { told.push_back(pid); };
    TTProcessScanResult r = scan(t, in);
    // Three processes are listed, but the zombie has already exited and gets no watch, which
    // leaves two.
    EXPECT_EQ(t.watches.size(), 2u);
    EXPECT_EQ(t.fire(101), 1);
    EXPECT_EQ(t.fire(102), 0);
    EXPECT_EQ(told, std::vector<pid_t>{101});
    // Invalidating the listed processes has to end their watches, so firing the same id again
    // reaches no one.
    for (const auto& p : r.processes) p->invalidate();
    EXPECT_EQ(t.fire(101), 0) << "an invalidated process tells nothing";
}
