/*
 * Checks how a profile's terminal type is tested against the terminfo database and replaced when
 * it has no entry. The fixture tests run against a real database that tic compiles into a
 * temporary directory. The chain tests pass in their own lookup function, so they need no database
 * and can record the order of the names tried. Log output is part of the expected behaviour and is
 * caught by a sink that is swapped in for the test.
 */
#include "Vizadera/engine/TTTerminalType.h"

#include "host/foundation/TTLog.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// Collects log lines while it exists and puts the previous sink back when it goes. The installed
// sink holds a pointer to this object, so the object must stay where it was built.
class LogCapture {
public:
    LogCapture() {
        previous_ = TTLogSetSink([this](TTLogLevel, const std::string& line) { lines.push_back(line); });
    }
    ~LogCapture() { TTLogSetSink(previous_); }
    Strings lines;

private:
    TTLogSink previous_;
};

// A private terminfo directory compiled with tic, so the test does not depend on which entries
// the machine has; TERMINFO points at it for the duration of the test.
class PrivateTerminfo : public ::testing::Test {
protected:
    void SetUp() override {
        const auto source = temporary.path() / "entries.src";
        // The stream is a temporary, destroyed at the end of this statement. That flushes and
        // closes the file before tic reads it.
        std::ofstream(source) << "vizadera-test|terminal entry for the engine tests,\n\tam, cols#80, lines#24,\n"
                                 "xterm-256color|stand-in entry for the engine tests,\n\tam, cols#80, colors#256,\n";
        directory = (temporary.path() / "terminfo").string();
        const std::string command = "tic -x -o '" + directory + "' '" + source.string() + "' 2>/dev/null";
        // A fatal failure here keeps the test body from running, so the tests do not go on without
        // their compiled entries.
        ASSERT_EQ(std::system(command.c_str()), 0);
        const char* old = std::getenv("TERMINFO");
        // The value is copied because the pointer from getenv may not outlive the setenv below. An
        // empty optional records that the variable was unset, which differs from set but empty.
        saved = old ? std::optional<std::string>(old) : std::nullopt;
        setenv("TERMINFO", directory.c_str(), 1);
    }
    void TearDown() override {
        if (saved)
            setenv("TERMINFO", saved->c_str(), 1);
        else
            unsetenv("TERMINFO");
    }

    halvex::test::TemporaryDirectory temporary;
    std::string directory;
    std::optional<std::string> saved;
};

}  // namespace

TEST_F(PrivateTerminfo, LooksEntriesUpAfreshInTheDatabaseTheEnvironmentNames) {
    EXPECT_TRUE(TTTerminalType::hasTerminfoEntry("vizadera-test"));
    EXPECT_TRUE(TTTerminalType::hasTerminfoEntry("xterm-256color"));
    EXPECT_FALSE(TTTerminalType::hasTerminfoEntry("vizadera-missing"));
    EXPECT_FALSE(TTTerminalType::hasTerminfoEntry(""));
    // The directory is itself called terminfo, so joined to it this name would lead back to the
    // entry's file where entries are filed by first letter. It must be refused all the same.
    EXPECT_FALSE(TTTerminalType::hasTerminfoEntry("../terminfo/v/vizadera-test"));
    // The same name again, with the private directory gone from the environment.
    setenv("TERMINFO", (temporary.path() / "empty").c_str(), 1);
    // A result remembered from the first lookup of this name would make this fail.
    EXPECT_FALSE(TTTerminalType::hasTerminfoEntry("vizadera-test"));
    setenv("TERMINFO", directory.c_str(), 1);
    EXPECT_TRUE(TTTerminalType::hasTerminfoEntry("vizadera-test"));
}

TEST_F(PrivateTerminfo, ProfileTypeOrFallbackFromTheRealDatabase) {
    LogCapture log;
    EXPECT_EQ(TTTerminalType::terminalTypeForProfile("vizadera-test", "Basic"), "vizadera-test");
    // A type that has an entry is used without a word in the log; the messages belong to the
    // fallback.
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(TTTerminalType::terminalTypeForProfile("vizadera-missing", "Basic"), "xterm-256color");
    EXPECT_EQ(log.lines, (Strings{"Profile \"Basic\": No terminfo entry for terminal type \"vizadera-missing\"...",
                                  "Profile \"Basic\": ...using default terminal type \"xterm-256color\"."}));
}

TEST(TTTerminalType, FallbackChain) {
    struct Case {
        const char* what;
        std::string terminalType;
        std::set<std::string> known;
        std::string expected;
        // The names in the order they are looked up, including the one that succeeds.
        Strings tried;
    };
    // With "foo" and only vt100 known, the profile's own type is tried first and then the defaults
    // in order, up to the sixth name, vt100. The search stops at the first hit. In the last row
    // "unknown" is returned without being looked up, so the tried names end with "dumb".
    const std::vector<Case> cases = {
        {"known", "vt100", {"vt100"}, "vt100", {"vt100"}},
        {"empty starts with xterm-256color", "", {"xterm-256color", "xterm"}, "xterm-256color", {"xterm-256color"}},
        {"xterm-256color is not tried twice", "xterm-256color", {"xterm-16color"}, "xterm-16color",
         {"xterm-256color", "xterm-16color"}},
        {"later fallback", "foo", {"vt100"}, "vt100", {"foo", "xterm-256color", "xterm-16color", "xterm", "ansi", "vt100"}},
        {"none known", "foo", {}, "unknown",
         {"foo", "xterm-256color", "xterm-16color", "xterm", "ansi", "vt100", "dumb"}},
    };
    for (const auto& c : cases) {
        Strings tried;
        const auto hasEntry = [&](const std::string& name) {
            // Recorded before the answer is given, so misses are listed as well as hits.
            tried.push_back(name);
            return c.known.count(name) > 0;
        };
        EXPECT_EQ(TTTerminalType::terminalTypeForProfile(c.terminalType, "P", hasEntry), c.expected) << c.what;
        EXPECT_EQ(tried, c.tried) << c.what;
    }
}

TEST(TTTerminalType, LogTextsOfTheWholeChain) {
    LogCapture log;
    TTTerminalType::terminalTypeForProfile("", "Pro", [](const std::string&) { return false; });
    // One line for the missing type, six for the defaults without an entry and one for the final
    // choice make eight. The assertion is fatal because the indexes below rely on that count.
    ASSERT_EQ(log.lines.size(), 8u);
    EXPECT_EQ(log.lines.front(), "Profile \"Pro\": No terminal type provided...");
    EXPECT_EQ(log.lines[1], "Profile \"Pro\": ...no terminfo entry for default terminal type \"xterm-256color\".");
    EXPECT_EQ(log.lines[6], "Profile \"Pro\": ...no terminfo entry for default terminal type \"dumb\".");
    EXPECT_EQ(log.lines.back(), "Profile \"Pro\": ...no default terminfo entries found. Using \"unknown\".");
}
