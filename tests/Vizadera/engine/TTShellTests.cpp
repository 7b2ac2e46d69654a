/*
 * Runs real shells on real pseudo-terminals and checks a session from start to exit: environment,
 * modes, window size, inherited state, writing and the exit action. Each test sets up a profile,
 * starts a script and waits for known text in the output before it looks further, since the child
 * runs at its own pace. An exit is handled in steps: the last output is delivered, the child's end
 * and the terminal's end are noted, and then the exit action writes a message, asks for a reap or
 * does neither. Many scripts end in a sleep to keep the terminal open while it is examined.
 */
#include "ShellSession.h"

#include "Vizadera/engine/TTIOManager.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

using halvex::test::runUntil;
using halvex::test::ShellSession;
using halvex::test::TemporaryDirectory;

namespace {

const char* kSh = "/bin/sh";

// Writes each byte the way od -tx1 does, with a space in front: 0xC3 gives " c3". The unsigned
// type keeps bytes above 127 from becoming negative indexes.
std::string hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

}  // namespace

TEST(TTShell, StartsOnATerminalWithTheSessionEnvironment) {
    ShellSession s;
    // LANG and LC_CTYPE share one field because either of them may be the one that is set. An
    // empty field would show up as "||".
    ASSERT_TRUE(s.start({kSh, "-c", "echo \"<$TERM|$TERM_PROGRAM|$TERM_SESSION_ID|$HOME|$PATH|$LANG$LC_CTYPE|$(tty)>\"; sleep 5"}));
    EXPECT_GT(s.shell->pid(), 0);
    EXPECT_TRUE(s.shell->isRunning());
    ASSERT_TRUE(s.waitForOutput(">"));
    std::string expected = "<xterm-256color|Velmora_Terminal|" + s.shell->sessionRestorationID() + "|";
    EXPECT_NE(s.output.find(expected), std::string::npos) << s.output;
    EXPECT_NE(s.output.find("|" + s.shell->ptyPath() + ">"), std::string::npos) << s.output;
    EXPECT_EQ(s.output.find("||"), std::string::npos) << "HOME, PATH or LANG missing: " << s.output;

    struct stat st {};
    ASSERT_EQ(stat(s.shell->ptyPath().c_str(), &st), 0);
    // The device number of the terminal file itself must match the one the shell reports.
    EXPECT_EQ(s.shell->ttyDevice(), static_cast<int>(st.st_rdev));
}

TEST(TTShell, SetsTheTerminalModesAndWindowSize) {
    for (uint32_t encoding : {TTEncodingUTF8, TTEncodingShiftJIS}) {
        ShellSession s;
        s.profile.encoding = encoding;
        ASSERT_TRUE(s.start({kSh, "-c", "stty size; sleep 5"}));
        // Rows come first, then columns. Seeing them here means that the size was in place before
        // the program ran.
        ASSERT_TRUE(s.waitForOutput("24 80"));
        struct termios modes {};
        ASSERT_EQ(tcgetattr(s.shell->fileDescriptor(), &modes), 0);
        tcflag_t input = BRKINT | ICRNL | IXON | IXANY | IMAXBEL;
        // IUTF8 makes the terminal erase whole UTF-8 characters, so it would be wrong for Shift
        // JIS.
        EXPECT_EQ(modes.c_iflag, encoding == TTEncodingUTF8 ? (input | IUTF8) : input);
        EXPECT_EQ(modes.c_oflag, tcflag_t(OPOST | ONLCR));
        EXPECT_EQ(modes.c_cflag & (CSIZE | CREAD | HUPCL), tcflag_t(CS8 | CREAD | HUPCL));
        // A speed of B0 would mean hanging up the line.
        EXPECT_NE(cfgetospeed(&modes), speed_t(B0)) << "the line speed must survive";
        tcflag_t local = ECHOKE | ECHOE | ECHO | ECHOCTL | ISIG | ICANON | IEXTEN;
        EXPECT_EQ(modes.c_lflag & local, local);

        struct winsize size {};
        ASSERT_EQ(ioctl(s.shell->fileDescriptor(), TIOCGWINSZ, &size), 0);
        // 640 by 384 pixels for 80 columns and 24 rows is 8 by 16 per cell.
        EXPECT_EQ(size.ws_xpixel, 640);
        EXPECT_EQ(size.ws_ypixel, 384);
        // The arguments are width, height, rows and columns. Pixel sizes are cut off rather than
        // rounded: 1000.9 gives 1000, not 1001.
        s.shell->updateContentSize(1000.9, 500.5, 30, 100);
        ASSERT_EQ(ioctl(s.shell->fileDescriptor(), TIOCGWINSZ, &size), 0);
        EXPECT_EQ(size.ws_row, 30);
        EXPECT_EQ(size.ws_col, 100);
        EXPECT_EQ(size.ws_xpixel, 1000);
        EXPECT_EQ(size.ws_ypixel, 500);
    }
}

// One session's shell must not hold another session's terminal, nor inherit our signal state.
TEST(TTShell, ChildInheritsNoDescriptorsAndDefaultSignals) {
    ShellSession first;
    // Its terminal is open in this process while the second shell starts, so the second could
    // inherit it.
    ASSERT_TRUE(first.start({kSh, "-c", "sleep 5"}));

    // Blocked and ignored signals both survive an exec, so the child has to reset them itself. One
    // of each is set up here to show that it does.
    sigset_t blocked, previousMask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &blocked, &previousMask);
    struct sigaction ignore {}, previousAction {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGUSR2, &ignore, &previousAction);
    int stray = open("/dev/null", O_RDONLY);  // not close-on-exec, as other code might leave one

    ShellSession second;
    // The result is kept and asserted later, because a failing assertion would return before the
    // signal state is restored. ls lists the descriptors of the shell, and grep shows the signal
    // state it inherited from that shell.
    bool started = second.start({kSh, "-c", "ls -l /proc/$$/fd; grep -E '^Sig(Blk|Ign)' /proc/self/status; echo END"});
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    sigaction(SIGUSR2, &previousAction, nullptr);
    close(stray);
    ASSERT_TRUE(started);
    ASSERT_TRUE(second.waitForOutput("END"));
    for (const char* leak : {"ptmx", "null", "pipe:", "pidfd", "socket:"})
        EXPECT_EQ(second.output.find(leak), std::string::npos) << leak << " in\n" << second.output;
    // The carriage return marks the end of the name, so that /dev/pts/1 does not match
    // /dev/pts/10.
    EXPECT_EQ(second.output.find(first.shell->ptyPath() + "\r"), std::string::npos) << second.output;
    EXPECT_NE(second.output.find(" 2 -> " + second.shell->ptyPath()), std::string::npos) << second.output;
    EXPECT_NE(second.output.find("SigBlk:\t0000000000000000"), std::string::npos) << second.output;
    EXPECT_NE(second.output.find("SigIgn:\t0000000000000000"), std::string::npos) << second.output;
}

TEST(TTShell, WorkingDirectoryAndItsFallback) {
    TemporaryDirectory dir;
    {
        ShellSession s;
        // pwd -P resolves symbolic links while PWD keeps the path as it was given, so one is
        // compared with the canonical path and the other with the original.
        ASSERT_TRUE(s.start({kSh, "-c", "echo \"at:$(pwd -P) PWD=$PWD.\""}, false, dir.path().string()));
        ASSERT_TRUE(s.waitForOutput("."));
        EXPECT_NE(s.output.find("at:" + std::filesystem::canonical(dir.path()).string()), std::string::npos)
            << s.output;
        EXPECT_NE(s.output.find("PWD=" + dir.path().string() + "."), std::string::npos) << s.output;
    }
    {
        // Never created, so entering it fails: the shell still starts, elsewhere, and the failed
        // cd is shown on the screen.
        std::string missing = (dir.path() / "missing").string();
        ShellSession s;
        ASSERT_TRUE(s.start({kSh, "-c", "echo \"at:$(pwd)\""}, false, missing));
        ASSERT_TRUE(s.waitForOutput("at:"));
        EXPECT_NE(s.output.find("## cd " + missing + " ##"), std::string::npos) << s.output;
        EXPECT_EQ(s.output.find("at:" + missing), std::string::npos) << s.output;
    }
}

// A program that cannot be started is reported through the start-report pipe: no shell.
TEST(TTShell, FailedStartGivesNoShell) {
    TemporaryDirectory dir;
    std::string program = (dir.path() / "not-a-program").string();
    {
        // The literal is split because a hex escape takes in all the hex digits that follow, and
        // the E of ELF is one. The file has the ELF signature but no valid header, so exec refuses
        // it.
        std::ofstream(program) << "\x7f" "ELF garbage";
    }
    // With the execute bit set the file passes as a program, and the failure comes from exec
    // itself.
    chmod(program.c_str(), 0755);
    ShellSession s;
    EXPECT_FALSE(s.start({program}, true));

    ShellSession missing;
    // This one fails earlier, when the command is looked up, and so leaves a message on the
    // screen.
    EXPECT_FALSE(missing.start({"no-such-command-here"}, true));
    EXPECT_EQ(missing.messages, (std::vector<std::string>{"[Command not found: no-such-command-here]", ""}));
}

struct ExitCase {
    const char* script;
    int action;
    bool sheet;
    const char* message;  // "" for none
    // One entry for each reap request, holding the flag passed with it; empty when the session is
    // kept.
    std::vector<bool> reaps;
    int laterProfileAction = -1;  // the profile changes after the start (-1: it does not)
    int override = -1;            // setShellExitActionOverride after the start (-1: none)
};

// Both end notices come before the exit action, which runs once with the child's real status.
TEST(TTShell, ExitActions) {
    // Action 0 reaps with true and prints nothing, whatever the status. Action 1 does the same for
    // exit code 0, but otherwise prints a message and reaps with false. Action 2 prints a message
    // and keeps the session. An open sheet holds back the reap, though not the message.
    const ExitCase cases[] = {
        {"exit 3", 1, false, "[Process exited - exit code 3]", {false}},
        {"exit 0", 1, false, "", {true}},
        {"exit 0", 2, false, "[Process completed]", {}},
        {"exit 3", 0, false, "", {true}},
        {"exit 3", 2, false, "[Process exited - exit code 3]", {}},
        {"kill -9 $$", 1, false, "[Process was terminated by signal 9]", {false}},
        {"exit 0", 0, true, "", {}},
        {"exit 3", 1, true, "[Process exited - exit code 3]", {}},
        {"sleep 0.2; exit 0", 1, false, "[Process completed]", {}, 2},  // follows the profile
        {"sleep 0.2; exit 0", 2, false, "", {true}, 2, 0},              // the override wins
    };
    for (const ExitCase& c : cases) {
        SCOPED_TRACE(std::string(c.script) + " action " + std::to_string(c.action) + (c.sheet ? " sheet" : ""));
        ShellSession s;
        s.profile.exitAction = c.action;
        s.sheet = c.sheet;
        ASSERT_TRUE(s.start({kSh, "-c", c.script}));
        // A reference of its own keeps the shell alive for the checks after the exit action.
        auto shell = s.shell;
        // The scripts of these rows sleep for 0.2 seconds first, so the change arrives before the
        // exit.
        if (c.laterProfileAction >= 0) s.profile.exitAction = c.laterProfileAction;
        if (c.override >= 0) shell->setShellExitActionOverride(c.override);
        ASSERT_TRUE(runUntil([&] { return shell->exitActionApplied(); }));
        runUntil([] { return false; }, std::chrono::milliseconds(50));  // a second notice would land here
        EXPECT_TRUE(shell->childHasTerminated());
        EXPECT_TRUE(shell->pipeHasClosed());
        std::vector<std::string> expected;
        if (*c.message) expected.push_back(c.message);
        EXPECT_EQ(s.messages, expected);
        EXPECT_EQ(s.reaps, c.reaps);
        EXPECT_EQ(shell->fileDescriptor(), -1);
        EXPECT_EQ(TTShell::runningShells().count(shell->pid()), 0u);
    }
}

// The terminal can end before the child: the child's status still decides the exit action.
TEST(TTShell, TerminalEndingBeforeTheChild) {
    {
        ShellSession s;
        // Redirecting all three streams closes the shell's last hold on the terminal, which
        // therefore ends while the shell is still running. The 0.1 seconds here lie within the
        // time the session waits for the status; the full second below does not.
        ASSERT_TRUE(s.start({kSh, "-c", "exec </dev/null >/dev/null 2>&1; sleep 0.1; exit 3"}));
        ASSERT_TRUE(s.waitForExitAction());
        EXPECT_EQ(s.messages, std::vector<std::string>{"[Process exited - exit code 3]"});
    }
    {
        // Still running well after the terminal ended: the session ends as after a clean exit.
        ShellSession s;
        ASSERT_TRUE(s.start({kSh, "-c", "exec </dev/null >/dev/null 2>&1; sleep 1"}));
        ASSERT_TRUE(s.waitForExitAction());
        EXPECT_TRUE(s.messages.empty());
        EXPECT_EQ(s.reaps, std::vector<bool>{true});
    }
}

// The last output before an exit reaches the receiver before the exit action, also when a
// background process still holds the terminal (the child's exit is then seen first).
TEST(TTShell, OutputJustBeforeExitIsDelivered) {
    // With the background sleep the terminal stays open for three seconds after the script has
    // ended.
    for (const char* holder : {"", "sleep 3 & "}) {
        SCOPED_TRACE(holder);
        ShellSession s;
        s.profile.exitAction = 2;
        // Prints line0 to line1999, enough for output to be still on its way when the shell exits.
        std::string script = std::string(holder) + "i=0; while [ $i -lt 2000 ]; do echo line$i; i=$((i+1)); done; exit 3";
        ASSERT_TRUE(s.start({kSh, "-c", script}));
        auto started = std::chrono::steady_clock::now();
        size_t atExitAction = 0;
        ASSERT_TRUE(runUntil([&] {
            // Stores the size plus one, so that 0 can mean "not seen yet" even if there was no
            // output; the check below takes the one off again.
            if (s.shell->exitActionApplied() && !atExitAction) atExitAction = s.output.size() + 1;
            return atExitAction != 0;
        }));
        // Less than the three seconds of the background sleep, so the exit action did not wait for
        // the terminal to close.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2500));
        EXPECT_NE(s.output.find("line1999\r\n"), std::string::npos);
        EXPECT_EQ(atExitAction - 1, s.output.size());
        EXPECT_EQ(s.messages, std::vector<std::string>{"[Process exited - exit code 3]"});
    }
}

// Our own children only: a helper started elsewhere keeps its exit status.
TEST(TTShell, CollectsOnlyItsOwnChildren) {
    // A child that no shell knows about. If the session code collected just any child, the waitpid
    // below would find nothing left to collect.
    pid_t helper = fork();
    if (helper == 0) {
        usleep(300000);
        // Leaves without running the exit handlers copied from the test program.
        _exit(7);
    }
    ASSERT_GT(helper, 0);
    ShellSession a, b;
    ASSERT_TRUE(a.start({kSh, "-c", "exit 4"}));
    ASSERT_TRUE(b.start({kSh, "-c", "exit 5"}));
    ASSERT_TRUE(runUntil([&] { return a.shell->exitActionApplied() && b.shell->exitActionApplied(); }));
    // The raw wait status holds the exit code in its second byte: exit 4 is stored as 0x0400, and
    // shifting by 8 gives 4.
    EXPECT_EQ(a.shell->exitStatus() >> 8, 4);
    EXPECT_EQ(b.shell->exitStatus() >> 8, 5);
    int status = 0;
    ASSERT_EQ(waitpid(helper, &status, 0), helper);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
}

struct WriteCase {
    uint32_t encoding;
    bool escaping;
    std::string input;
    std::string expected;
};

// Typed text goes through the substitutions and escaping; protocol bytes do not.
TEST(TTShell, WritePath) {
    // Under Shift JIS a backslash is sent as a yen sign and a tilde as an overline; Torvane
    // Japanese changes just the backslash. Escaping puts 0x16 in front of each byte above ASCII,
    // so C3 A9 becomes 16 C3 16 A9 while A stays as it is.
    const WriteCase cases[] = {
        {TTEncodingUTF8, false, "a\\~", "a\\~"},
        {TTEncodingShiftJIS, false, "\\~", "\xC2\xA5\xE2\x80\xBE"},
        {TTEncodingTorvaneJapanese, false, "\\~", "\xC2\xA5~"},
        {TTEncodingShiftJIS, false, "\\\x82\xA0", "\\\x82\xA0"},  // not UTF-8: sent unchanged
        {TTEncodingUTF8, true, "A\xC3\xA9", "A\x16\xC3\x16\xA9"},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(hex(c.input));
        ShellSession s;
        s.profile.encoding = c.encoding;
        // The 3 is the length of the report sent afterwards. For the escaped case head waits for 5
        // + 3 = 8 bytes, so a missing byte leaves it waiting and DONE never appears.
        std::string count = std::to_string(c.expected.size() + 3);
        // Raw mode without echo lets the bytes through unchanged and keeps them out of the output.
        // READY follows stty, so nothing is written before the mode is set.
        ASSERT_TRUE(s.start({kSh, "-c", "stty raw -echo; echo READY; head -c " + count + " | od -An -tx1 -v; echo DONE"}));
        ASSERT_TRUE(s.waitForOutput("READY"));
        s.shell->writeData(std::span(reinterpret_cast<const uint8_t*>(c.input.data()), c.input.size()), c.escaping);
        // Contains a byte above ASCII, which would gain a 0x16 if the report were escaped.
        std::string report = "\x1b[\xC3";  // a reply: never escaped or substituted
        s.shell->writeProtocolData(std::span(reinterpret_cast<const uint8_t*>(report.data()), report.size()));
        ASSERT_TRUE(s.waitForOutput("DONE"));
        std::string got = s.output.substr(s.output.find("READY") + 5);
        // od breaks its output into lines and columns, so the blanks and line ends are removed
        // from both sides before comparing.
        auto squash = [](std::string t) {
            std::string o;
            for (char ch : t)
                if (ch != '\r' && ch != '\n' && ch != ' ') o += ch;
            return o;
        };
        EXPECT_EQ(squash(got), squash(hex(c.expected + report) + "DONE"));
    }
}

TEST(TTShell, BufferedWritesWaitForTheShellProgram) {
    ShellSession s;
    // A command run in place of a shell is never found as a shell program: writes stay buffered.
    ASSERT_TRUE(s.start({kSh, "-c", "stty -echo; echo READY; read line; echo got:$line"}, true));
    ASSERT_TRUE(s.waitForOutput("READY"));
    s.shell->setShouldBufferWrites(true);
    EXPECT_TRUE(s.shell->isBufferingWrites());
    s.write("hello\n");
    // Gives the line time to arrive if it were not held back; the script answers as soon as it
    // reads one.
    runUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(s.output.find("got:"), std::string::npos);
    // Switching buffering off must also send what was held, since the test writes nothing more.
    s.shell->setShouldBufferWrites(false);
    EXPECT_FALSE(s.shell->isBufferingWrites());
    EXPECT_TRUE(s.waitForOutput("got:hello"));
}

TEST(TTShell, EndedShellIgnoresWritesAndResizes) {
    ShellSession s;
    s.profile.exitAction = 2;
    ASSERT_TRUE(s.start({kSh, "-c", "exit 0"}));
    ASSERT_TRUE(s.waitForExitAction());
    // The descriptor is already closed, so both calls have to do nothing and leave the shell
    // ended.
    s.write("ignored\n");
    s.shell->updateContentSize(100, 100, 10, 10);
    EXPECT_EQ(s.shell->fileDescriptor(), -1);
    EXPECT_FALSE(s.shell->isRunning());
}

// An interactive shell: keystrokes reach it, its output comes back, and its exit ends the session.
TEST(TTShell, InteractiveBashSession) {
    if (access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "no /bin/bash";
    ShellSession s;
    ASSERT_TRUE(s.start({"/bin/bash", "--noprofile", "--norc", "-i"}));
    // The typed text contains the formula and not its result, so the terminal's echo of the line
    // cannot satisfy the wait; 42 has to come from bash.
    s.write("PS1='$ '; echo \"product=$((6*7)) cols=$COLUMNS\"\n");
    ASSERT_TRUE(s.waitForOutput("product=42 cols=80"));
    s.write("exit 3\n");
    ASSERT_TRUE(s.waitForExitAction());
    EXPECT_EQ(s.messages, std::vector<std::string>{"[Process exited - exit code 3]"});
    EXPECT_EQ(s.reaps, std::vector<bool>{false});
}

// No pseudo-terminal to be had: the reason is written to the tab's screen and there is no shell.
TEST(TTShell, PseudoTerminalFailureIsReportedOnTheScreen) {
    ShellSession warm;  // the I/O thread and the child-exit pipe exist before descriptors run out
    ASSERT_TRUE(warm.start({kSh, "-c", "exit 0"}));
    struct rlimit limit {};
    getrlimit(RLIMIT_NOFILE, &limit);
    std::vector<int> fillers;
    // Uses up the free descriptors. After the first copy the limit drops to eight above it, so if
    // that copy is 10 the highest possible is 17 and the loop ends after a few rounds.
    for (int fd; (fd = dup(0)) >= 0;) {
        fillers.push_back(fd);
        if (fillers.size() == 1) {
            struct rlimit lowered = limit;
            lowered.rlim_cur = static_cast<rlim_t>(fd) + 8;
            setrlimit(RLIMIT_NOFILE, &lowered);
        }
    }
    ShellSession s;
    bool started = s.start({kSh, "-c", "exit 0"});
    // Descriptors and limit are restored before anything is asserted, so a failure cannot leave
    // later tests without them.
    for (int fd : fillers) close(fd);
    setrlimit(RLIMIT_NOFILE, &limit);
    EXPECT_FALSE(started);
    ASSERT_EQ(s.messages.size(), 1u);
    // Searching from position 0 tests for a prefix; the system's reason that follows may vary.
    EXPECT_EQ(s.messages[0].rfind("[forkpty: ", 0), 0u) << s.messages[0];
}
