// vtreplay --keys: after the output is decoded, each listed event prints the bytes it produced.

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

// `status` keeps -1 when the pipe could not be opened, so a test that expects 0 fails. Otherwise
// it holds what pclose() returned, a wait status rather than a plain exit code: compare it with 0
// and nothing else.
struct ToolRun {
    std::string output;
    int status = -1;
};

// The shell splits `arguments` into words, so options and file paths go in one string. `2>&1`
// merges error messages into `output`, which is where the tests look for them.
ToolRun vtreplay(const std::string& arguments) {
    ToolRun run;
    FILE* pipe = popen((std::string(VTREPLAY_PATH) + " " + arguments + " 2>&1").c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    // Appending by count keeps zero bytes; fread() returns 0 at the end of the output and ends the
    // loop.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.output.append(buffer, n);
    run.status = pclose(pipe);
    return run;
}

// Cuts off the printed screen, the cursor line and the replies line, which leaves the event lines.
// When there is no replies line the whole output comes back, so a failed comparison shows the
// tool's error message.
std::string afterReplies(const std::string& output) {
    const auto at = output.find("replies ");
    if (at == std::string::npos) return output;
    return output.substr(output.find('\n', at) + 1);
}

class VTReplayKeys : public ::testing::Test {
protected:
    std::string write(const std::string& name, const std::string& text) {
        const auto path = directory.path() / name;
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before the tool opens it. Writing to the same name again replaces the earlier text.
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    halvex::test::TemporaryDirectory directory;
};

TEST_F(VTReplayKeys, EncodesEachEventUnderTheModesTheOutputSet) {
    // In order: application cursor keys, mouse button reports, the SGR form of those reports, and
    // focus reports. Without the first, the up arrow would give ESC [ A instead of ESC O A.
    const std::string input = write("input", "\033[?1h\033[?1000h\033[?1006h\033[?1004h");
    const std::string events = write("events",
                                     "# one line each\n"
                                     "key up\n"
                                     "key a\n"
                                     "\n"
                                     "key a control\n"
                                     "key backtab shift\n"
                                     "press left 0 0\n"
                                     "release left 0 0\n"
                                     "press right 23 9 shift\n"
                                     "wheel 2.4 0 0\n"
                                     "move 3 3\n"
                                     "focus in\n"
                                     "key \\e\n"
                                     "key x repeat\n");
    const ToolRun run = vtreplay("--keys " + events + " " + input);
    EXPECT_EQ(run.status, 0) << run.output;
    // SGR reports count from 1 and put the column first: `press right 23 9 shift` is ESC [ < 6 ;
    // 10 ; 24 M, where 6 is button 2 plus 4 for shift. The wheel's 2.4 lines give three reports
    // with button 64. Plain text and the move, which mode 1000 does not report, are given back as
    // "-".
    EXPECT_EQ(afterReplies(run.output),
              "1b4f41\n"
              "-\n"
              "01\n"
              "1b5b5a\n"
              "1b5b3c303b313b314d\n"
              "1b5b3c303b313b316d\n"
              "1b5b3c363b31303b32344d\n"
              "1b5b3c36343b313b314d1b5b3c36343b313b314d1b5b3c36343b313b314d\n"
              "-\n"
              "1b5b49\n"
              "1b\n"
              "-\n");
}

TEST_F(VTReplayKeys, KeyboardLockSwallowsWithAnEmptyLine) {
    const std::string input = write("input", "\033[2h");
    const std::string events = write("events", "key a control\nkey up\n");
    const ToolRun run = vtreplay("--keys " + events + " " + input);
    // An empty line means the event was consumed without producing bytes. That differs from "-",
    // where the encoder hands the event back.
    EXPECT_EQ(afterReplies(run.output), "\n\n");
}

TEST_F(VTReplayKeys, AnUnreadableLineIsReportedWithItsNumber) {
    const std::string input = write("input", "");
    const struct {
        const char* line;
        const char* reason;
    } cases[] = {
        {"bogus", "unknown event \"bogus\""},
        {"key", "key without a key"},
        {"key \\q", "bad escape"},
        {"press left 1", "needs a button, a line and a column"},
        {"press left x 1", "bad line or column"},
        {"move 1 1 hyper", "unknown modifier \"hyper\""},
        {"wheel fast 0 0", "bad wheel lines"},
    };
    for (const auto& c : cases) {
        const std::string events = write("events", std::string("key a\n") + c.line + "\n");
        const ToolRun run = vtreplay("--keys " + events + " " + input);
        EXPECT_NE(run.status, 0) << c.line;
        EXPECT_NE(run.output.find("line 2: "), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(c.reason), std::string::npos) << run.output;
        // The screen print ends with a "cursor" line; its absence shows that the events are parsed
        // before anything is printed.
        EXPECT_EQ(run.output.find("cursor"), std::string::npos) << "nothing printed before the error";
    }
}

}  // namespace
