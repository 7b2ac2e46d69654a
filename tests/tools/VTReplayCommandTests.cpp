// vtreplay --command: a real session on a pseudo-terminal, its screen printed once it has ended.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "tests/support/TestSupport.h"

namespace {

struct CommandRun {
    std::string output;  // standard output only: the screen
    int exitCode = -1;
};

std::string quoted(const std::string& word) {
    std::string text = "'";
    for (char c : word) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return text + "'";
}

// `command` is the tool's argument: words separated by spaces, U+001E for a space inside a word.
CommandRun runCommand(const std::string& command, const std::string& size = "--rows 5 --columns 40") {
    CommandRun run;
    FILE* pipe =
        popen((std::string(VTREPLAY_PATH) + " " + size + " --command " + quoted(command)).c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.output.append(buffer, n);
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string script(const halvex::test::TemporaryDirectory& directory, const std::string& text) {
    const auto path = directory.path() / "script.sh";
    std::ofstream(path) << text;
    return path.string();
}

TEST(VTReplayCommand, PrintsTheDecodedScreenOfTheSessionWithItsSize) {
    const CommandRun run = runCommand("/bin/sh -c printf\x1e'a\\033[31mb\\n';\x1estty\x1esize");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output,
              "ab\n"
              "5 40\n"
              "\n"
              "[Process completed]\n"
              "\n"
              "cursor 3 19\n"
              "replies \n");
}

TEST(VTReplayCommand, RepliesReachTheChildUnchanged) {
    halvex::test::TemporaryDirectory directory;
    // No echo and a raw read of the six-byte report ESC [ 2 ; 3 R, which the child prints back.
    const std::string path = script(directory,
                                    "stty -echo -icanon min 0 time 50\n"
                                    "printf '\\033[2;3H\\033[6n'\n"
                                    "reply=$(dd bs=1 count=6 2>/dev/null)\n"
                                    "printf '%s\\n' \"$reply\" | tr '\\033' E\n");
    const CommandRun run = runCommand("/bin/sh " + path);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output,
              "\n"
              "  E[2;3R\n"
              "\n"
              "[Process completed]\n"
              "\n"
              "cursor 3 19\n"
              "replies 1b5b323b3352\n");
}

TEST(VTReplayCommand, AnUnsuccessfulEndIsReportedOnTheScreen) {
    const struct {
        const char* command;
        const char* message;
    } cases[] = {
        {"/bin/sh -c exit\x1e"
         "3",
         "[Process exited - exit code 3]"},
        {"/bin/sh -c kill\x1e-9\x1e$$", "[Process was terminated by signal 9]"},
    };
    for (const auto& c : cases) {
        const CommandRun run = runCommand(c.command);
        EXPECT_EQ(run.exitCode, 0) << c.command;
        EXPECT_EQ(run.output, std::string("\n") + c.message + "\n\n\n\ncursor 1 " +
                                  std::to_string(std::string(c.message).size()) + "\nreplies \n");
    }
}

TEST(VTReplayCommand, OutputWrittenJustBeforeTheEndIsKept) {
    const CommandRun run = runCommand("/usr/bin/seq 1 5000", "--rows 3 --columns 40 --scrollback");
    EXPECT_EQ(run.exitCode, 0);
    const auto separator = run.output.find("--\n");
    ASSERT_NE(separator, std::string::npos) << run.output;
    EXPECT_EQ(run.output.substr(0, 14), "1\n2\n3\n4\n5\n6\n7\n");
    // The notice moves the rows up by two: the last line goes into the scrollback, whole.
    EXPECT_NE(run.output.find("4998\n4999\n5000\n--\n\n[Process completed]\n\ncursor 1 19\n"),
              std::string::npos)
        << run.output.substr(separator > 100 ? separator - 100 : 0);
}

TEST(VTReplayCommand, ACommandThatCannotStartFailsWithTheScreenPrinted) {
    // A name the search does not find is reported on the screen; a path that cannot run only fails.
    const CommandRun byName = runCommand("no-such-program-anywhere", "--rows 5 --columns 60");
    EXPECT_EQ(byName.exitCode, 1);
    EXPECT_EQ(byName.output, "\n[Command not found: no-such-program-anywhere]\n\n\n\ncursor 2 0\nreplies \n");
    const CommandRun byPath = runCommand("/nonexistent/program", "--rows 3 --columns 60");
    EXPECT_EQ(byPath.exitCode, 1);
    EXPECT_EQ(byPath.output, "\n\n\ncursor 1 0\nreplies \n");
}

}  // namespace
