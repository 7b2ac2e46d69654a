/*
 * Tests the process table on single stat lines, on an imitation of /proc in a temporary directory,
 * and on the live system with forked children. The imitation gives exact control over odd input,
 * while the live tests show that the same calls agree with getppid, getpgrp and the programs
 * really started. A forked child reaches exec in its own time, so live tests poll with runUntil
 * before they check. That loop also delivers the exit callbacks. Each child must be killed and
 * reaped by the test that made it.
 */
#include "host/system/TTProcessTable.h"

#include "host/system/TTPseudoTerminal.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

using halvex::test::runUntil;
using halvex::test::TemporaryDirectory;

namespace {

// "pid (comm) state ppid pgrp session tty_nr tpgid" and the fields up to starttime (field 22).
std::string statLine(const std::string& pid, const std::string& comm, char state, int ppid, int pgrp, int ttyNr,
                     int tpgid, unsigned long long start) {
    // The literal after tpgid holds thirteen numbers, fields 9 to 21, so that start lands in field
    // 22. Adding or dropping one would shift the start time the parser reads.
    return pid + " (" + comm + ") " + state + " " + std::to_string(ppid) + " " + std::to_string(pgrp) + " 100 " +
           std::to_string(ttyNr) + " " + std::to_string(tpgid) + " 4194560 1 2 3 4 5 6 7 8 20 0 1 0 " +
           std::to_string(start) + " 12345 678 18446744073709551615 1 1 0 0\n";
}

// Parent directories are made on demand. The stream is a temporary that closes at the end of its
// statement, so the bytes are in the file before a reader opens it.
void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A child that sleeps until killed; reaped by the destructor.
struct SleepingChild {
    pid_t pid = -1;
    SleepingChild() {
        pid = fork();
        if (pid == 0) {
            execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
            // Reached only if exec fails; _exit keeps the child from returning into the tests or
            // running the parent's exit handlers.
            _exit(127);
        }
    }
    // Signals without reaping: the child stays a zombie, and its pid cannot be reused, until the
    // destructor waits for it.
    void kill() {
        if (pid > 0) ::kill(pid, SIGKILL);
    }
    ~SleepingChild() {
        // A failed fork leaves -1, and kill(-1) would signal every process the user may reach.
        if (pid <= 0) return;
        ::kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
    }
};

}  // namespace

TEST(TTProcessTable, ParsesStatLines) {
    struct Case {
        std::string line;
        bool ok;
        std::string comm;
        int8_t status;
        bool hasCTTY;
        int32_t tdev;
    };
    // The major number starts at bit 8 with the minor's low eight bits below it, so 136 and 5 give
    // 0x8805. Minor 300 is 0x12c: 0x2c stays low and 0x100 moves up twelve bits, giving 0x10882c.
    const uint32_t pts5 = (136u << 8) | 5u;
    // Minor 300 of major 136 spreads its bits over both halves of the field.
    const uint32_t pts300 = (136u << 8) | (300u & 0xFF) | ((300u & ~0xFFu) << 12);
    // A name may itself contain ") ", so it has to end at the last parenthesis of the line. The
    // letters I, R, S, T and Z give status 1 to 5, and a terminal number of 0 means no terminal,
    // read as -1. The rejected lines lack the parentheses, stop too early, or have a pid that is
    // not a number; substr(7) cuts off "42 (a) " to leave the rest of that last line whole.
    const Case cases[] = {
        {statLine("42", "bash", 'S', 1, 42, static_cast<int>(pts5), 42, 99), true, "bash", 3, true,
         static_cast<int32_t>(makedev(136, 5))},
        {statLine("42", "my (odd) name) x", 'R', 1, 42, static_cast<int>(pts300), 42, 99), true, "my (odd) name) x", 2,
         true, static_cast<int32_t>(makedev(136, 300))},
        {statLine("42", "kworker/0:1", 'I', 2, 0, 0, -1, 5), true, "kworker/0:1", 1, false, -1},
        {statLine("42", "vim", 'T', 1, 42, 0, -1, 5), true, "vim", 4, false, -1},
        {statLine("42", "gone", 'Z', 1, 42, 0, -1, 5), true, "gone", 5, false, -1},
        {"42 bash S 1 42", false, "", 0, false, -1},
        {"42 (bash) S 1 42 100 0", false, "", 0, false, -1},
        {"x (bash) " + statLine("42", "a", 'S', 1, 1, 0, 1, 1).substr(7), false, "", 0, false, -1},
    };
    for (const Case& c : cases) {
        TTProcessRecord record;
        ASSERT_EQ(TTParseProcessStat(c.line, record), c.ok) << c.line;
        if (!c.ok) continue;
        EXPECT_EQ(record.pid, 42);
        EXPECT_EQ(record.comm, c.comm);
        EXPECT_EQ(record.status, c.status) << c.line;
        EXPECT_EQ(record.hasCTTY, c.hasCTTY);
        EXPECT_EQ(record.tdev, c.tdev) << c.line;
    }
    TTProcessRecord record;
    // The ids all differ, so a mix-up of two fields shows, and the start time needs more than 32
    // bits.
    ASSERT_TRUE(TTParseProcessStat(statLine("7", "a", 'S', 3, 5, static_cast<int>(pts5), 9, 123456789012ull), record));
    EXPECT_EQ(record.ppid, 3);
    EXPECT_EQ(record.pgid, 5);
    EXPECT_EQ(record.tpgid, 9);
    EXPECT_EQ(record.startTime, 123456789012ull);
}

TEST(TTProcessTable, NamesTerminalDevices) {
    EXPECT_EQ(TTCharacterDeviceName(static_cast<int32_t>(makedev(136, 3))), "pts/3");
    // Each major number covers 256 terminals, counted from 136: (137 - 136) * 256 + 4 = 260.
    EXPECT_EQ(TTCharacterDeviceName(static_cast<int32_t>(makedev(137, 4))), "pts/260");
    EXPECT_EQ(TTCharacterDeviceName(-1), "");
    if (std::filesystem::exists("/sys/dev/char/1:3")) {
        EXPECT_EQ(TTCharacterDeviceName(static_cast<int32_t>(makedev(1, 3))), "null");
    }
}

// A directory in /proc's layout: the reader's parsing of each file, without real processes.
TEST(TTProcessTable, ReadsAProcDirectory) {
    TemporaryDirectory root;
    const auto& dir = root.path();
    writeFile(dir / "10/stat", statLine("10", "sh", 'S', 1, 10, 0, -1, 7));
    // The effective user is the second number of the Uid line; it alone is 0, so reading another
    // column would show.
    writeFile(dir / "10/status", "Name:\tsh\nUid:\t1000\t0\t1000\t1000\nGid:\t1\t1\t1\t1\n");
    // The length is given because the bytes contain NULs, where a string made from the plain
    // literal would end: 8 + 3 + 2 + 8 + 3 + 4 = 28.
    writeFile(dir / "10/cmdline", std::string("/bin/sh\0-c\0\0\0echo hi\0\xff\xfe\0tail", 28));
    // The path must come from this link, which differs from the first argument, /bin/sh.
    std::filesystem::create_symlink("/usr/bin/dash", dir / "10/exe");
    writeFile(dir / "10/comm", "sh\n");
    writeFile(dir / "11/stat", statLine("11", "kthread", 'I', 2, 0, 0, -1, 8));
    writeFile(dir / "11/cmdline", "");
    writeFile(dir / "12/stat", "garbage");          // skipped
    writeFile(dir / "self/stat", statLine("10", "sh", 'S', 1, 10, 0, -1, 7));  // not a process id
    std::filesystem::create_directories(dir / "13");  // ended while listing: no stat

    TTProcFileSystemTable table(dir.string());
    std::vector<TTProcessRecord> records;
    ASSERT_TRUE(table.listProcesses(records));
    std::vector<pid_t> pids;
    for (const auto& r : records) pids.push_back(r.pid);
    // Directory entries come in no fixed order.
    std::sort(pids.begin(), pids.end());
    EXPECT_EQ(pids, (std::vector<pid_t>{10, 11}));

    EXPECT_EQ(table.effectiveUserID(10), 0u);
    // Process 11 has no status file, and the answer for an unknown user is -1.
    EXPECT_EQ(table.effectiveUserID(11), static_cast<uid_t>(-1));
    EXPECT_EQ(table.commandName(10), "sh");

    std::vector<std::string> argv;
    EXPECT_EQ(table.pathnameAndArgv(&argv, 10), std::optional<std::string>("/usr/bin/dash"));
    EXPECT_EQ(argv, (std::vector<std::string>{"/bin/sh", "-c", "echo hi", "??", "tail"}))
        << "empty arguments dropped, the last one kept without its terminator";

    // The marker shows that argv is left alone. Process 11 exists but has no exe link and no
    // arguments, which gives an empty path; 99 does not exist, which gives no path at all.
    argv = {"untouched"};
    EXPECT_EQ(table.pathnameAndArgv(&argv, 11), std::optional<std::string>(""));
    EXPECT_EQ(argv, std::vector<std::string>{"untouched"});
    EXPECT_EQ(table.pathnameAndArgv(&argv, 99), std::nullopt);
    EXPECT_EQ(argv, std::vector<std::string>{"untouched"});

    TTProcFileSystemTable missing((dir / "absent").string());
    EXPECT_FALSE(missing.listProcesses(records));
}

TEST(TTProcessTable, ReadsThisSystemsProcesses) {
    SleepingChild child;
    ASSERT_GT(child.pid, 0);
    TTProcessTable& table = TTProcessTable::system();
    // Until exec, the child still carries the name of the test program.
    ASSERT_TRUE(runUntil([&] { return table.commandName(child.pid) == "sleep"; }));
    std::vector<TTProcessRecord> records;
    ASSERT_TRUE(table.listProcesses(records));
    // These point into records, which must not change while they are in use.
    const TTProcessRecord* self = nullptr;
    const TTProcessRecord* sleeper = nullptr;
    for (const auto& r : records) {
        if (r.pid == getpid()) self = &r;
        if (r.pid == child.pid) sleeper = &r;
    }
    ASSERT_TRUE(self && sleeper);
    EXPECT_EQ(self->ppid, getppid());
    EXPECT_EQ(self->pgid, getpgrp());
    EXPECT_EQ(sleeper->ppid, getpid());
    EXPECT_EQ(sleeper->comm, "sleep");
    // Start times count clock ticks, so both processes may have the same one.
    EXPECT_GE(sleeper->startTime, self->startTime);
    EXPECT_EQ(table.effectiveUserID(child.pid), geteuid());

    std::vector<std::string> argv;
    std::optional<std::string> path = table.pathnameAndArgv(&argv, child.pid);
    ASSERT_TRUE(path);
    // /bin/sleep may be a link, and the table answers with the file it leads to.
    EXPECT_EQ(std::filesystem::path(*path).filename(), std::filesystem::canonical("/bin/sleep").filename());
    EXPECT_EQ(argv, (std::vector<std::string>{"sleep", "30"}));
}

// A program whose file was removed or replaced while it runs (a package upgrade under an open
// shell) still answers the path it was started from.
TEST(TTProcessTable, PathOfAProgramWhoseFileWasRemoved) {
    TemporaryDirectory directory;
    const std::filesystem::path program = directory.path() / "napper";
    std::filesystem::copy_file("/bin/sleep", program);
    pid_t pid = fork();
    if (pid == 0) {
        execl(program.c_str(), "napper", "30", static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    TTProcessTable& table = TTProcessTable::system();
    std::vector<std::string> argv;
    // The name changes early in exec, the arguments a little later.
    bool started = runUntil([&] {
        table.pathnameAndArgv(&argv, pid);
        return argv == std::vector<std::string>{"napper", "30"};
    });
    std::filesystem::remove(program);
    // Cleared so that the arguments read while waiting cannot pass for the answer after the
    // removal.
    argv.clear();
    // Linux appends " (deleted)" to the exe link of a removed file; the expected path has no such
    // ending.
    std::optional<std::string> path = table.pathnameAndArgv(&argv, pid);
    // The child is killed and reaped before the skip and the checks, so neither can leave it
    // running.
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!started) GTEST_SKIP() << "programs cannot run from " << directory.path();
    EXPECT_EQ(path, std::optional<std::string>(std::filesystem::canonical(directory.path()) / "napper"));
    EXPECT_EQ(argv, (std::vector<std::string>{"napper", "30"}));
}

TEST(TTProcessTable, ForegroundGroupOfATerminal) {
    struct winsize size {};
    size.ws_row = 24;
    size.ws_col = 80;
    std::optional<TTPseudoTerminal> pty = TTPseudoTerminal::open(size);
    ASSERT_TRUE(pty);
    pid_t pid = fork();
    if (pid == 0) {
        if (!TTPseudoTerminalAttachChild(pty->terminal.get())) _exit(1);
        execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    TTProcessTable& table = TTProcessTable::system();
    // The question is asked through the master side. The expected answer is the child's own pid,
    // so attaching must make it lead a group in the terminal's foreground; polling allows for the
    // time that takes.
    EXPECT_TRUE(runUntil([&] { return table.foregroundProcessGroup(pty->master.get()) == pid; }));
    EXPECT_EQ(table.foregroundProcessGroup(-1), -1);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
}

TEST(TTProcessTable, ExitSourceTellsOnceAndNotAfterCancel) {
    SleepingChild watched, cancelled;
    int told = 0, toldCancelled = 0;
    // The sources are declared after the counters and children, so they are destroyed first, while
    // what their callbacks write to still exists.
    auto source = TTProcessTable::system().watchProcess(watched.pid, [&] { ++told; });
    auto other = TTWatchProcessExit(cancelled.pid, [&] { ++toldCancelled; });
    ASSERT_TRUE(source && other);
    other->cancel();
    // A predicate that is never true simply runs the event loop for the whole time, giving a wrong
    // early call its chance to arrive.
    runUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(told, 0);
    watched.kill();
    cancelled.kill();
    EXPECT_TRUE(runUntil([&] { return told > 0; }));
    runUntil([] { return false; }, std::chrono::milliseconds(100));  // a zombie's pidfd stays readable
    EXPECT_EQ(told, 1);
    EXPECT_EQ(toldCancelled, 0);

    // Pid 0 names no single process, so there is no source to return.
    EXPECT_EQ(TTWatchProcessExit(0, [] {}), nullptr);
}
