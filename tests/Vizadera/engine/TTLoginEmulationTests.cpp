/*
 * Checks the replacement of a login invocation by a direct start of the program behind it: which
 * executable and arguments come out, and which environment goes with them. The table-driven cases
 * build their input by hand. The working-directory case takes its line from initShellArgs and
 * really executes it, once through bash and once translated, so both outputs can be held against
 * one expected string. The environment cases write their own defaults file, which keeps the host's
 * settings out of the result.
 */
#include "Vizadera/engine/TTLoginEmulation.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

const TTPasswordEntry kAlice{"alice", "/home/alice", "/bin/zsh", 1000, 1000};

TTShellCommandLine loginLine(Strings arguments) {
    TTShellCommandLine line;
    line.executable = TTShellCommandLine::kLoginPath;
    line.usrbinlogin = true;
    line.arguments = std::move(arguments);
    return line;
}

// Runs the program with the vector and returns what it writes to standard output.
std::string run(const std::string& program, const TTExecVector& argv) {
    // execv does not search PATH, so program has to be a path, and it comes back only when the
    // start failed.
    return halvex::test::captureChildOutput([&] { execv(program.c_str(), argv.data()); });
}

}  // namespace

TEST(TTLoginEmulation, TranslatesEachLoginForm) {
    const std::string text = TTShellCommandLine::kExecAsLoginProgramText;
    const TTPasswordEntry noShell{"bob", "/home/bob", "", 1001, 1001};
    struct Case {
        Strings login;
        TTPasswordEntry entry;
        std::string executable;
        Strings arguments;
    };
    // Without l in the flags the word after the user is the program itself; with l come bash, -c,
    // the text and a name first, and these four drop out. An entry with an empty shell falls back
    // to /bin/sh.
    const std::vector<Case> cases = {
        {{"login", "-pf", "alice"}, kAlice, "/bin/zsh", {"-zsh"}},
        {{"login", "-pfq", "bob"}, noShell, "/bin/sh", {"-sh"}},
        {{"login", "-pf", "alice", "/usr/bin/vim", "a b", "c"}, kAlice, "/usr/bin/vim", {"-vim", "a b", "c"}},
        {{"login", "-pfl", "alice", "/bin/bash", "-c", text, "zsh", "/bin/zsh"}, kAlice, "/bin/zsh", {"-zsh"}},
        {{"login", "-pfql", "alice", "/bin/bash", "-c", text, "vim", "/usr/bin/vim", "x;$(id)"}, kAlice,
         "/usr/bin/vim", {"-vim", "x;$(id)"}},
    };
    for (const auto& c : cases) {
        const auto line = TTLoginEmulation::translate(loginLine(c.login), c.entry);
        // The modulo keeps the label in range: a three-word login gives 3 % 3 = 0, a longer one
        // shows its fourth word.
        EXPECT_EQ(line.executable, c.executable) << c.login[3 % c.login.size()];
        EXPECT_EQ(line.arguments, c.arguments);
        EXPECT_FALSE(line.usrbinlogin);
    }

    TTShellCommandLine direct;
    direct.executable = "/bin/sh";
    direct.arguments = {"-sh"};
    EXPECT_EQ(TTLoginEmulation::translate(direct, kAlice).arguments, (Strings{"-sh"}));
}

// The working-directory form run for real: through bash as login would, and translated, the
// program gets argv[0] "-name" and every word literally.
TEST(TTLoginEmulation, WorkingDirectoryFormRunsTheProgramWithLiteralWords) {
    // Spaces split the words here, while \x1e turns into a space inside one word. A hex escape
    // swallows hex digits that follow it, so a letter from a to f must not come directly after
    // \x1e.
    const std::string command = std::string("sh -c tr\x1e'\\0'\x1e'|'\x1e</proc/$$/cmdline a;b\x1e$(echo\x1eno)\x1e*");
    TTShellCommandLineContext context;
    context.pathForExecutable = [](std::string_view name) -> std::optional<std::string> {
        if (name == TTShellCommandLine::kLoginPath) return std::string(name);
        return TTShellCommandLine::pathForExecutable(name, "/bin");
    };
    const auto line = TTShellCommandLine::initShellArgs(command, kAlice, true, false, context);
    // Eight words are the shortest form with bash in it, and the indexing below relies on them.
    ASSERT_GE(line.arguments.size(), 8u);
    ASSERT_EQ(line.arguments[3], "/bin/bash");

    const std::string expected = "-sh|-c|tr '\\0' '|' </proc/$$/cmdline|a;b $(echo no) *|";
    const Strings throughBash(line.arguments.begin() + 3, line.arguments.end());
    EXPECT_EQ(run("/bin/bash", TTExecVector(throughBash)), expected);

    const auto translated = TTLoginEmulation::translate(line, kAlice);
    EXPECT_EQ(run(*translated.executable, translated.argv()), expected);
}

TEST(TTLoginEmulation, EnvironmentFromTheEntryAndTheLoginDefaults) {
    halvex::test::TemporaryDirectory temporary;
    const std::string defs = (temporary.path() / "login.defs").string();
    // The unnamed stream is destroyed at the end of this statement, so the file is flushed and
    // closed before environment reads it.
    std::ofstream(defs) << "# ENV_PATH PATH=/commented\nENV_SUPATH\tPATH=/root/bin:/sbin\n"
                           "ENV_PATHX PATH=/wrong\n  ENV_PATH   \"PATH=/user/bin:/bin\"  \n";
    using Env = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(TTLoginEmulation::environment(kAlice, defs),
              (Env{{"HOME", "/home/alice"}, {"USER", "alice"}, {"LOGNAME", "alice"}, {"SHELL", "/bin/zsh"},
                   {"PATH", "/user/bin:/bin"}}));
    const TTPasswordEntry root{"root", "/root", "", 0, 0};
    const auto rootEnvironment = TTLoginEmulation::environment(root, defs);
    EXPECT_EQ(rootEnvironment[3], (std::pair<std::string, std::string>{"SHELL", "/bin/sh"}));
    EXPECT_EQ(rootEnvironment[4].second, "/root/bin:/sbin");

    EXPECT_EQ(TTLoginEmulation::environment(kAlice, defs + ".missing")[4].second, TTLoginEmulation::kDefaultPath);
    EXPECT_EQ(TTLoginEmulation::environment(root, defs + ".missing")[4].second, TTLoginEmulation::kDefaultRootPath);
}
