/*
 * Checks how a command string, a password entry and a few flags turn into the program, argument
 * vector and screen messages that start a terminal session. The fixture writes small programs and
 * a shells list into a temporary directory, then builds a context whose lookup searches that
 * directory instead of the host's PATH. The table test covers both routes, through the login
 * program and direct, while later tests pin the word limit, path lookup, shell recognition and
 * quoting. Tests that change the working directory or HOME restore them, since both belong to the
 * whole process.
 */
#include "Vizadera/engine/TTShellCommandLine.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// A directory of programs: "tool" and "shell" are executable, "empty" is executable but has
// no content, "plain" is not executable, "dir" is a directory.
class ProgramsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        bin = (temporary.path() / "bin").string();
        std::filesystem::create_directories(bin + "/dir");
        writeFile(bin + "/tool", "#!/bin/sh\n", 0755);
        writeFile(bin + "/shell", "#!/bin/sh\n", 0755);
        writeFile(bin + "/empty", "", 0755);
        writeFile(bin + "/plain", "data\n", 0644);
        shells = (temporary.path() / "shells").string();
        // The tool path stands behind a comment mark and the next entry does not exist, so the
        // shell program on the last line is the one usable entry. That is why fallbacks in the
        // table expect bin + "/shell" with "-shell" as its first argument.
        writeFile(shells, "# " + bin + "/tool\n\n/nonexistent/sh\n" + bin + "/shell\n", 0644);
    }

    static void writeFile(const std::string& path, const std::string& contents, mode_t mode) {
        std::ofstream(path) << contents;
        // The stream is a temporary, closed at the end of the previous statement, so the contents
        // are written by now. Setting the mode explicitly gives the exact bits whatever the umask
        // is.
        chmod(path.c_str(), mode);
    }

    TTShellCommandLineContext context(bool loginAvailable, bool install = false) const {
        TTShellCommandLineContext c;
        c.runningInInstallEnvironment = install;
        c.shellsFile = shells;
        // The lambda captures this copy rather than the fixture itself, so the returned context
        // owns the text it searches.
        const std::string path = bin;
        c.pathForExecutable = [path, loginAvailable](std::string_view name) -> std::optional<std::string> {
            // Login is answered from the flag, so a test can have it present or absent whatever
            // the host has installed.
            if (name == TTShellCommandLine::kLoginPath) {
                return loginAvailable ? std::optional<std::string>(TTShellCommandLine::kLoginPath) : std::nullopt;
            }
            return TTShellCommandLine::pathForExecutable(name, path.c_str());
        };
        return c;
    }

    halvex::test::TemporaryDirectory temporary;
    std::string bin;
    std::string shells;
};

// Cases that expect "zsh" and "/bin/zsh" get them from the shell field here.
const TTPasswordEntry kAlice{"alice", "/home/alice", "/bin/zsh", 1000, 1000};

}  // namespace

TEST_F(ProgramsFixture, ArgumentVectors) {
    // Bash takes the words after the -c text as $0, $1 and so on. The text therefore stays
    // constant, and the program path and its arguments travel as separate parameters that bash
    // does not parse as code.
    const std::string text = TTShellCommandLine::kExecAsLoginProgramText;
    const std::string tool = bin + "/tool";
    const TTPasswordEntry noShell{"bob", "/home/bob", "", 1001, 1001};
    const Strings notFound = {"[Command not found: missing]", ""};
    // Rows are filled by position, so field order matters. A nullopt executable means no program
    // was chosen, yet arguments may still hold the login words, as in the row "not found, command
    // as shell".
    struct Case {
        const char* what;
        std::string command;
        std::optional<TTPasswordEntry> entry;
        bool workingDirectory, commandAsShell, loginAvailable, install;
        std::optional<std::string> executable;
        Strings arguments;
        bool usrbinlogin;
        Strings messages;
    };
    // In the fourth row two spaces separate words once and U+001E becomes a space inside a word,
    // giving tool and "a b"; the literal is split so that b is not read as part of the hex escape.
    // The option word grows with the flags: l for a working directory, q for a command run as
    // shell. Without login, an entry or a normal environment, the program is started directly and
    // its first argument is the base name after a dash.
    const std::vector<Case> cases = {
        {"no command", "", kAlice, false, false, true, false, "/usr/bin/login", {"login", "-pf", "alice"}, true, {}},
        {"no command, directory", "", kAlice, true, false, true, false, "/usr/bin/login",
         {"login", "-pfl", "alice", "/bin/bash", "-c", text, "zsh", "/bin/zsh"}, true, {}},
        {"no command, directory, no shell", "", noShell, true, false, true, false, "/usr/bin/login",
         {"login", "-pf", "bob"}, true, {}},
        {"two spaces and a word space", "tool  a\x1e" "b", kAlice, false, false, true, false, "/usr/bin/login",
         {"login", "-pf", "alice", tool, "a b"}, true, {}},
        {"command as shell", "tool -x", kAlice, false, true, true, false, "/usr/bin/login",
         {"login", "-pfq", "alice", tool, "-x"}, true, {}},
        // Words reach the program as they are: never as program text.
        {"directory, command", "tool x;$(id) *", kAlice, true, false, true, false, "/usr/bin/login",
         {"login", "-pfl", "alice", "/bin/bash", "-c", text, "tool", tool, "x;$(id)", "*"}, true, {}},
        {"directory, command as shell", "tool", kAlice, true, true, true, false, "/usr/bin/login",
         {"login", "-pfql", "alice", "/bin/bash", "-c", text, "tool", tool}, true, {}},
        {"not found", "missing x", kAlice, false, false, true, false, "/usr/bin/login", {"login", "-pf", "alice"}, true,
         notFound},
        {"not found, command as shell", "missing", kAlice, false, true, true, false, std::nullopt,
         {"login", "-pfq", "alice"}, true, notFound},
        {"not found, directory: the user's shell there", "missing x", kAlice, true, false, true, false,
         "/usr/bin/login", {"login", "-pfl", "alice", "/bin/bash", "-c", text, "zsh", "/bin/zsh"}, true, notFound},
        {"installation environment", "", kAlice, false, false, true, true, bin + "/shell", {"-shell"}, false, {}},
        {"no login program, command", "tool a  b", kAlice, false, false, false, false, tool, {"-tool", "a", "b"},
         false, {}},
        {"no entry, not found", "missing", std::nullopt, false, false, true, false, bin + "/shell", {"-shell"}, false,
         notFound},
        {"direct, not found, command as shell", "missing", std::nullopt, false, true, true, false, std::nullopt, {},
         false, notFound},
    };
    for (const auto& c : cases) {
        const auto line = TTShellCommandLine::initShellArgs(c.command, c.entry, c.workingDirectory, c.commandAsShell,
                                                            context(c.loginAvailable, c.install));
        EXPECT_EQ(line.executable, c.executable) << c.what;
        EXPECT_EQ(line.arguments, c.arguments) << c.what;
        EXPECT_EQ(line.usrbinlogin, c.usrbinlogin) << c.what;
        EXPECT_EQ(line.screenMessages, c.messages) << c.what;
    }
}

TEST_F(ProgramsFixture, DirectRoadFallsBackToBinShAndRecognisesLogin) {
    // With no existing shell listed, the fallback has to come from somewhere other than the file.
    writeFile(shells, "# only comments\n/nonexistent\n", 0644);
    auto line = TTShellCommandLine::initShellArgs("", std::nullopt, false, false, context(true));
    EXPECT_EQ(line.executable, "/bin/sh");
    EXPECT_EQ(line.arguments, (Strings{"-sh"}));

    // Naming login itself as the command turns usrbinlogin on and clears commandAsShell, although
    // the call passes true for it.
    line = TTShellCommandLine::initShellArgs("/usr/bin/login -f", std::nullopt, false, true, context(true));
    EXPECT_EQ(line.executable, "/usr/bin/login");
    EXPECT_TRUE(line.usrbinlogin);
    EXPECT_FALSE(line.commandAsShell);
}

TEST_F(ProgramsFixture, OnlyTheFirst251WordsAreUsed) {
    std::string command = "tool";
    // Together with "tool" this makes 300 words, w1 to w299.
    for (int i = 1; i < 300; ++i) command += " w" + std::to_string(i);
    const auto line = TTShellCommandLine::initShellArgs(command, kAlice, false, false, context(true));
    // Three login words come first, then 251 command words: tool plus w1 to w250, so 254 in total.
    ASSERT_EQ(line.arguments.size(), 3u + 251u);
    EXPECT_EQ(line.arguments.back(), "w250");
    // The exec functions need a null pointer right after the last argument.
    EXPECT_EQ(line.argv().data()[line.arguments.size()], nullptr);
}

TEST_F(ProgramsFixture, PathForExecutable) {
    const char* path = bin.c_str();
    // Only the first word is looked up; the rest of the command is ignored.
    EXPECT_EQ(TTShellCommandLine::pathForExecutable("tool --help me", path), bin + "/tool");
    // Dot segments are folded out of the result, so it compares equal to the plain path.
    EXPECT_EQ(TTShellCommandLine::pathForExecutable(bin + "/./dir/../tool", path), bin + "/tool");
    // A missing directory and an empty entry are passed over and the search goes on to the next
    // one.
    EXPECT_EQ(TTShellCommandLine::pathForExecutable("tool", ("/nonexistent::" + bin).c_str()), bin + "/tool");
    EXPECT_EQ(TTShellCommandLine::pathForExecutable("tool\u2003x", path), bin + "/tool");  // Unicode whitespace
    EXPECT_EQ(TTShellCommandLine::pathForExecutable("tool\x1ex", path), std::nullopt);    // U+001E does not cut
    // A leading space cuts the name down to nothing, so " tool" fails even though tool exists.
    for (const std::string name : {"empty", "plain", "dir", "missing", "", " tool", " tool x"})
        EXPECT_EQ(TTShellCommandLine::pathForExecutable(name, path), std::nullopt) << name;
    EXPECT_EQ(TTShellCommandLine::pathForExecutable(bin + "/empty", path), std::nullopt);
    // The explicit length of 7 keeps the NUL and the x after it; without it the string would end
    // at /tool and be found.
    EXPECT_EQ(TTShellCommandLine::pathForExecutable(bin + std::string("/tool\0x", 7), path), std::nullopt);
    EXPECT_EQ(TTShellCommandLine::pathForExecutable("/bin/sh", ""), "/bin/sh");
}

TEST_F(ProgramsFixture, PathForExecutableSkipsEntriesNamingTheCurrentDirectory) {
    const auto previous = std::filesystem::current_path();
    // The working directory now holds tool, so treating "" or "." as the current directory would
    // find it and fail the test.
    std::filesystem::current_path(bin);
    for (const char* path : {"", ":", ".", "bin", ".:"})
        EXPECT_EQ(TTShellCommandLine::pathForExecutable("tool", path), std::nullopt) << path;
    std::filesystem::current_path(previous);
}

TEST_F(ProgramsFixture, PathForExecutableExpandsTheHomeDirectory) {
    const char* home = std::getenv("HOME");
    // Copied because setenv may invalidate the pointer from getenv; afterwards home is tested for
    // null but not read.
    const std::string saved = home ? home : "";
    setenv("HOME", temporary.path().c_str(), 1);
    // The tilde is expanded in the command here and in a search path entry on the next line.
    EXPECT_EQ(TTShellCommandLine::pathForExecutable("~/bin/tool", ""), bin + "/tool");
    EXPECT_EQ(TTShellCommandLine::pathForExecutable("tool", "~/bin"), bin + "/tool");
    if (home)
        setenv("HOME", saved.c_str(), 1);
    else
        unsetenv("HOME");
}

TEST_F(ProgramsFixture, IsShellCommandIgnoresComments) {
    // The name is resolved through the path first, and the resulting full path is what has to
    // appear in the list.
    EXPECT_TRUE(TTShellCommandLine::isShellCommand("shell -l", shells, bin.c_str()));
    EXPECT_TRUE(TTShellCommandLine::isShellCommand(bin + "/shell", shells, bin.c_str()));
    EXPECT_FALSE(TTShellCommandLine::isShellCommand("tool", shells, bin.c_str()));  // only in a comment
    EXPECT_FALSE(TTShellCommandLine::isShellCommand("missing", shells, bin.c_str()));
    // A shells file that cannot be opened means no command counts as a shell.
    EXPECT_FALSE(TTShellCommandLine::isShellCommand("shell", temporary.path() / "no-such-file", bin.c_str()));
}

TEST(TTShellCommandLine, LoginCommandQuotesEachArgument) {
    TTShellCommandLine line;
    // Eight arguments give seven words: the one with invalid UTF-8 is dropped. A space or newline
    // leads to single quotes, an apostrophe to a backslash, and an empty argument to '' so that it
    // keeps its place.
    line.arguments = {"login", "-pf", "alice", "/opt/my tool", "it's", "bad\xff", "", "a\nb"};
    EXPECT_EQ(line.loginCommand(), "login -pf alice '/opt/my tool' it\\'s '' 'a\nb'");
}
