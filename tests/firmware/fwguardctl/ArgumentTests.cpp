// Parsing, usage, the root check and the choice of variable store.

#include <sys/stat.h>

#include <filesystem>

#include "tests/firmware/fwguardctl/FwguardctlFixture.h"

namespace halvex::test {
namespace {

const std::string kInvalidArguments = "Error, invalid arguments.\n\n";
const std::string kInvalidPassword = "Error, invalid password.\n\n";

TEST_F(FwguardctlTest, ParsingCasesEndWithTheirStatusAndMessages) {
    const std::string usage = UsageText();
    ASSERT_FALSE(usage.empty());
    struct Case {
        std::vector<std::string> arguments;
        std::string input;
        int status;
        std::string out, err;
    } cases[] = {
        {{"-h"}, "", 0, usage, ""},
        {{"-h", "-x"}, "", 0, usage, ""},
        // Usage errors end with 255, not 0.
        {{}, "", 255, usage, kInvalidArguments},
        {{"-x"}, "", 255, usage, kInvalidArguments},
        {{"-g"}, "", 255, usage, kInvalidArguments},
        // -o alone passes both checks and, with no override to restore, changes nothing.
        {{"-o", "old"}, "", 0, "", ""},
        {{"-m", "none"}, "", 255, "", "Error, use \"-d\" to disable the Firmware Password.\n"},
        {{"-m", "Full"}, "", 255, usage, "Error, invalid mode.\n\n"},
        // Options after -c are never parsed; no password is set here.
        {{"-c", "-x"}, "", 1, "", ""},
        {{"-p", "caf\xc3\xa9"}, "", 253, "", kInvalidPassword},
        {{"-p", "a\tb"}, "", 253, "", kInvalidPassword},
        {{"-p", std::string(129, 'a')}, "", 253, "", kInvalidPassword},
        // With no password set, a password needs a mode and a mode a password.
        {{"-p", "secret"}, "", 255, usage, kInvalidArguments},
        {{"-m", "command"}, "", 255, usage, kInvalidArguments},
        {{"-m", "command", "-p", ""}, "", 255, usage, kInvalidArguments},
        // -P reads the new password from standard input, never together with -s.
        {{"-P", "-s", "x"}, "value", 255, usage, kInvalidArguments},
        {{"-s", "x", "-P"}, "value", 255, usage, kInvalidArguments},
        {{"-m", "command", "-P"}, "", 253, "", kInvalidPassword},
        {{"-m", "command", "-P"}, "tab\there\n", 253, "", kInvalidPassword},
        {{"-P"}, "secret\n", 255, usage, kInvalidArguments},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& a : c.arguments) shown += " [" + a + "]";
        auto result = run(c.arguments, c.input);
        EXPECT_EQ(result.status, c.status) << shown;
        EXPECT_EQ(result.out, c.out) << shown;
        EXPECT_EQ(result.err, c.err) << shown;
    }
    EXPECT_TRUE(files().empty());
}

TEST_F(FwguardctlTest, RefusesToRunWithoutRoot) {
    // A copy any user can run; the build tree may not be reachable for them.
    TemporaryDirectory bin;
    ::chmod(bin.path().c_str(), 0755);
    std::filesystem::copy_file(FWGUARDCTL_PATH, bin.path() / "fwguardctl");
    store.putText("security-mode", "command");
    for (std::vector<std::string> arguments : {std::vector<std::string>{"-c"}, {"-d"}, {"-s", "boot-device"}}) {
        ToolRun request;
        request.arguments = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--",
                             (bin.path() / "fwguardctl").string()};
        request.arguments.insert(request.arguments.end(), arguments.begin(), arguments.end());
        request.environment = {{"FWGUARD_EFIVARS_DIR", store.path().string()}};
        request.input = "x";
        auto result = RunTool(request);
        EXPECT_EQ(result.status, 255);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "Error: this tool must be run as root.\n");
    }
    EXPECT_EQ(files().size(), 1u);
}

TEST_F(FwguardctlTest, AnUnsafeStoreDirectoryIsRefused) {
    ::chmod(store.path().c_str(), 0777);
    auto result = run({"-s", "boot-device"}, "x");
    EXPECT_EQ(result.status, 192);
    EXPECT_EQ(result.err, "Error: FWGUARD_EFIVARS_DIR (" + store.path().string() +
                              ") is writable by group or others (e00001c0).\n");
    EXPECT_TRUE(files().empty());

    ::chmod(store.path().c_str(), 0700);
    std::filesystem::remove(store.path() / ".fwguard-variable-store");
    result = run({"-s", "boot-device"}, "x");
    EXPECT_EQ(result.status, 192);
    EXPECT_EQ(result.err, "Error: FWGUARD_EFIVARS_DIR (" + store.path().string() +
                              ") holds no .fwguard-variable-store marker (e00001c0).\n");
    EXPECT_TRUE(files().empty());
}

TEST_F(FwguardctlTest, UnderBorrowedRightsTheOverrideIsIgnored) {
    // Only a read, so that a machine with real firmware variables is left alone.
    store.putText("boot-device", "x");
    ToolRun request;
    request.arguments = {FWGUARDCTL_PATH, "-g", "halvex-test-no-such-variable"};
    request.environment = {{"FWGUARD_EFIVARS_DIR", store.path().string()}, {"PKEXEC_UID", "1000"}};
    auto result = RunTool(request);
    EXPECT_NE(result.status, 0);
    if (!std::filesystem::exists("/sys/firmware/efi/efivars")) {
        EXPECT_EQ(result.status, 192);
        EXPECT_EQ(result.err, "Error: no firmware variable store at /sys/firmware/efi/efivars (e00013c0).\n");
    }
    request.arguments = {FWGUARDCTL_PATH, "-g", "boot-device"};
    EXPECT_NE(RunTool(request).out, "x");
}

}  // namespace
}  // namespace halvex::test
