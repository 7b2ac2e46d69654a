/*
 * Prepares shell launches from fixed inputs and checks both the prepared data and what a real
 * child sees when it is run with them. The fixture builds a temporary home, working directory and
 * login.defs, and each test then changes the inputs it is about before calling
 * TTPrepareShellLaunch. Where the child's view matters, runChild enters the directory, executes
 * the program and hands back its output for comparison.
 */
#include "Vizadera/engine/TTShellLaunch.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// Keeps the tests independent of the machine: paths lie in a temporary directory, and programs are
// looked up in a fixed search path rather than the caller's.
class LaunchFixture : public ::testing::Test {
protected:
    void SetUp() override {
        home = (temporary.path() / "home").string();
        work = (temporary.path() / "work dir").string();
        std::filesystem::create_directories(home);
        std::filesystem::create_directories(work);
        loginDefs = (temporary.path() / "login.defs").string();
        // Ordinary users and root get the same PATH, so the expected values hold whichever user
        // runs the tests.
        std::ofstream(loginDefs) << "ENV_PATH PATH=/usr/bin:/bin\nENV_SUPATH PATH=/usr/bin:/bin\n";

        // The name comes from the real account, while home and shell are replaced so that no test
        // depends on how that account is set up.
        const auto user = TTPasswordEntryForCurrentUser();
        ASSERT_TRUE(user);
        entry = *user;
        entry.home = home;
        entry.shell = "/bin/sh";

        inputs.environment.terminalType = "xterm-256color";
        inputs.environment.profileName = "Basic";
        inputs.environment.sessionID = "7D1A9E7C-0F5B-4A39-9E51-2C0B36A1D0F2";
        // The directory name has a space, written as %20 in the URL, so the launch must decode it
        // before chdir can succeed.
        inputs.environment.workingDirectoryURL = "file://" + (temporary.path() / "work%20dir").string();
        inputs.environmentLookups.hasTerminfoEntry = [](const std::string& name) { return name == "xterm-256color"; };
        inputs.userInfo = entry;
        inputs.loginDefsFile = loginDefs;
        // The login program is reported as present even where it is not installed, so the tests
        // take the same path on every machine.
        inputs.commandLineContext.pathForExecutable = [](std::string_view name) -> std::optional<std::string> {
            if (name == TTShellCommandLine::kLoginPath) return std::string(name);
            return TTShellCommandLine::pathForExecutable(name, "/usr/bin:/bin");
        };
    }

    // Does what the forked child does: enter the directory, exec; returns standard output.
    static std::string runChild(const TTShellLaunch& launch) {
        return halvex::test::captureChildOutput([&] {
            // Home is tried when there is no working directory or it cannot be entered. Status 126
            // is used when home fails as well; with neither directory set, the child stays where
            // it is.
            if (!launch.workingDirectory || chdir(launch.workingDirectory->c_str()) != 0) {
                if (launch.homeDirectory && chdir(launch.homeDirectory->c_str()) != 0) _exit(126);
            }
            // Returns only on failure, since a successful exec replaces the child.
            execve(launch.executable->c_str(), launch.argv.data(), launch.envp.data());
        });
    }

    halvex::test::TemporaryDirectory temporary;
    std::string home, work, loginDefs;
    TTPasswordEntry entry;
    TTShellLaunchInputs inputs;
};

}  // namespace

// The whole preparation, run for real: the child gets login's variables, the session's
// variables, the working directory and its words literally.
TEST_F(LaunchFixture, ChildRunsWithThePreparedEnvironmentAndArguments) {
    // HOME and PATH must be replaced by login's values, while DISPLAY has to pass through
    // unchanged.
    const char* block[] = {"HOME=/wrong", "PATH=/wrong", "DISPLAY=:9", nullptr};
    const TTStandInApplicationServices services(block, std::nullopt, "447");
    // Spaces separate the arguments and \x1e stands for a space inside one. The printf command is
    // therefore a single argument to sh -c, "zero" becomes $0, and $1 is "a;b $(x) *", which must
    // arrive without being expanded or split.
    inputs.customCommand =
        "env sh -c printf\x1e'%s|'\x1e\"$HOME\"\x1e\"$PATH\"\x1e\"$TERM\"\x1e\"$PWD\"\x1e\"$(pwd)\"\x1e\"$LOGNAME\"\x1e"
        "\"$TERM_PROGRAM$TERM_PROGRAM_VERSION\"\x1e\"$DISPLAY\"\x1e\"$1\" zero a;b\x1e$(x)\x1e*";
    const auto launch = TTPrepareShellLaunch(services, inputs);
    ASSERT_TRUE(launch.executable);
    EXPECT_EQ(*launch.executable, "/usr/bin/env");
    // The leading dash of a login shell is given to a custom command too.
    EXPECT_EQ(launch.argv.strings().front(), "-env");
    EXPECT_FALSE(launch.usrbinlogin);
    // $PWD and $(pwd) must agree, which shows that the variable and the directory really entered
    // match.
    EXPECT_EQ(runChild(launch), home + "|/usr/bin:/bin|xterm-256color|" + work + "|" + work + "|" + entry.name +
                                    "|Velmora_Terminal447|:9|a;b $(x) *|");
}

TEST_F(LaunchFixture, LoginShellAndFailedStarts) {
    const char* block[] = {nullptr};
    const TTStandInApplicationServices services(block);
    // Without a URL no working directory is prepared, so the home directory is the one to use.
    inputs.environment.workingDirectoryURL.reset();
    auto launch = TTPrepareShellLaunch(services, inputs);
    EXPECT_EQ(launch.executable, "/bin/sh");
    EXPECT_EQ(launch.argv.strings(), (Strings{"-sh"}));
    EXPECT_EQ(launch.loginCommand, "-sh");
    EXPECT_EQ(launch.homeDirectory, home);
    // The message is prepared in advance, although this home exists; it is meant for the case
    // where entering it fails.
    EXPECT_EQ(launch.homeDirectoryError, "## cd " + home + " ##\n");
    EXPECT_FALSE(launch.workingDirectory);

    // The same inputs are used again, now with a command that the search path cannot supply: no
    // executable results, but a message for the screen does.
    inputs.customCommand = "no-such-program-here";
    inputs.commandAsShell = true;
    launch = TTPrepareShellLaunch(services, inputs);
    EXPECT_FALSE(launch.executable);
    EXPECT_EQ(launch.screenMessages, (Strings{"[Command not found: no-such-program-here]", ""}));
}

TEST_F(LaunchFixture, WithoutTheLoginProgramTheShellStillGetsLoginsVariables) {
    const char* block[] = {"PATH=/wrong", nullptr};
    const TTStandInApplicationServices services(block);
    // Hides the login program alone; other names are still found in the fixed path.
    inputs.commandLineContext.pathForExecutable = [](std::string_view name) {
        return name == TTShellCommandLine::kLoginPath ? std::nullopt
                                                      : TTShellCommandLine::pathForExecutable(name, "/usr/bin:/bin");
    };
    // env prints the environment it was given, so its output can be searched for whole lines.
    inputs.customCommand = "env";
    inputs.environment.workingDirectoryURL.reset();
    const auto launch = TTPrepareShellLaunch(services, inputs);
    EXPECT_EQ(launch.argv.strings(), (Strings{"-env"}));
    const std::string output = runChild(launch);
    EXPECT_NE(output.find("HOME=" + home + "\n"), std::string::npos) << output;
    EXPECT_NE(output.find("PATH=/usr/bin:/bin\n"), std::string::npos) << output;
}

TEST_F(LaunchFixture, InstallationEnvironmentKeepsItsVariablesAndSkipsLogin) {
    // The first variable marks the installation environment. HOME differs from the fixture's home,
    // so finding /var/root in the output proves that login's value did not replace it.
    const char* block[] = {"__OSINSTALL_ENVIRONMENT=1", "HOME=/var/root", "PATH=/usr/bin:/bin", nullptr};
    const TTStandInApplicationServices services(block);
    inputs.customCommand = "env";
    inputs.environment.workingDirectoryURL.reset();
    const auto launch = TTPrepareShellLaunch(services, inputs);
    EXPECT_EQ(launch.executable, "/usr/bin/env");
    const std::string output = runChild(launch);
    EXPECT_NE(output.find("HOME=/var/root\n"), std::string::npos) << output;
    // LOGNAME is not in the block, so it could only have come from login's variables.
    EXPECT_EQ(output.find("LOGNAME="), std::string::npos) << output;
}
