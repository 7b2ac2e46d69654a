// The newer firmware: command records applied by the simulator, so that set, change, mode change
// and removal round-trip through the tool.

#include <chrono>

#include "firmware/common/FirmwareVariables.h"
#include "tests/firmware/fwguardctl/FwguardctlFixture.h"
#include "tests/firmware/support/TrbSimulator.h"

namespace halvex::test {
namespace {

// Reads a little-endian number: the bytes 3, 0, 0, 0 give 3. There is no bounds check, so the
// caller must know that four bytes follow the offset.
uint32_t u32At(const Bytes& bytes, std::size_t offset) {
    return uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 | uint32_t(bytes[offset + 2]) << 16 |
           uint32_t(bytes[offset + 3]) << 24;
}

// Runs every test once per interface version; the parameter goes straight to the simulator, which
// shares the tool's directory store.
class NewerFirmwareTest : public FwguardctlTest, public ::testing::WithParamInterface<uint16_t> {
protected:
    void SetUp() override { firmware.install(); }
    std::optional<Bytes> command() const { return store.value(TrbSimulator::commandName()); }
    // Answers false when there is no user entry; otherwise the password is hashed against the
    // stored entry, where 0 means a match.
    bool verifies(const char* password) const {
        auto entry = firmware.userEntry();
        return entry && VerifyPassword(firmware.version(), password, *entry) == 0;
    }
    // Plays one full round: the tool must succeed silently and leave a record of the expected size
    // and command number, then the simulator applies it. The ASSERT lines return only from this
    // helper, so after a failure the calling test goes on with a record that was not applied.
    void expectSuccess(const std::vector<std::string>& arguments, std::size_t recordSize, uint32_t command,
                       const std::string& input = "") {
        auto result = run(arguments, input);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out + result.err, "");
        // The parameter named command hides the method, hence this->.
        auto record = this->command();
        ASSERT_TRUE(record);
        ASSERT_EQ(record->size(), recordSize);
        EXPECT_EQ(u32At(*record, 0), command);
        // An empty string means that the simulator accepted the record. Applying also takes the
        // record out of the store, which later checks for an absent command rely on.
        EXPECT_EQ(firmware.applyCommand(), "");
    }

    // Uses store from the base class, which is already constructed when this initializer runs.
    TrbSimulator firmware{store, GetParam(), 0x1122334455667788ull};
};

// The steps build on each other, as each record must be applied before the next run can check the
// current password. The first four bytes tell the operations apart: 0 sets, 3 changes, 4 changes
// the mode and 2 removes. Each has its own record size.
TEST_P(NewerFirmwareTest, SetsChangesTheModeChangesAndRemovesThePassword) {
    // With -c the status is the answer: 1 without a password, 0 with one.
    EXPECT_EQ(run({"-c"}).status, 1);

    expectSuccess({"-m", "command", "-p", "secret"}, 77, 0);
    EXPECT_TRUE(verifies("secret"));
    EXPECT_EQ(firmware.userEntry()->securityMode(), 1u);
    EXPECT_EQ(firmware.userEntry()->hashIterations, 2 * firmware.userEntry()->baseIterations);
    EXPECT_EQ(run({"-c"}).status, 0);

    expectSuccess({"-o", "secret", "-p", "newer"}, 140, 3);
    EXPECT_TRUE(verifies("newer"));
    EXPECT_FALSE(verifies("secret"));
    // A change without -m leaves the mode at 1, which is command; full is 2.
    EXPECT_EQ(firmware.userEntry()->securityMode(), 1u);

    expectSuccess({"-o", "newer", "-m", "full"}, 90, 4);
    EXPECT_TRUE(verifies("newer"));
    EXPECT_EQ(firmware.userEntry()->securityMode(), 2u);

    expectSuccess({"-d", "-o", "newer"}, 104, 2);
    EXPECT_FALSE(firmware.userEntry());
    EXPECT_EQ(run({"-c"}).status, 1);
}

TEST_P(NewerFirmwareTest, TakesTheNewPasswordFromStandardInput) {
    // The line end is not part of the password, as the check without it shows.
    expectSuccess({"-m", "command", "-P"}, 77, 0, "from input\n");
    EXPECT_TRUE(verifies("from input"));
}

// With no entry, -d has nothing to remove and still succeeds, while -o alone is an error, since no
// mode is given for a new password.
TEST_P(NewerFirmwareTest, DeletingWithoutAnEntryStoresNothing) {
    auto result = run({"-d"});
    EXPECT_EQ(result.status, 0);
    EXPECT_FALSE(command());

    result = run({"-o", "anything"});
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(result.err, "Error, no mode provided.\n");
    EXPECT_FALSE(command());
}

TEST_P(NewerFirmwareTest, AWrongPasswordWithoutATerminalStoresNothing) {
    expectSuccess({"-m", "command", "-p", "secret"}, 77, 0);
    // A wrong, a missing and an empty current password all end the same way, with no record stored
    // and the entry unchanged.
    for (std::vector<std::string> arguments :
         {std::vector<std::string>{"-d", "-o", "wrong"}, {"-d"}, {"-m", "full", "-o", ""}}) {
        auto result = run(arguments);
        EXPECT_EQ(result.status, 253);
        EXPECT_EQ(result.err, "Error, the current password could not be read.\n");
        EXPECT_FALSE(command());
    }
    EXPECT_TRUE(verifies("secret"));
}

// The required variables are read before the options are acted on: even -h fails and prints no
// usage text.
TEST_P(NewerFirmwareTest, UnreadableVersionOrNonceMeansUnsupportedFirmware) {
    const std::string message = "Error getting required data, the firmware on this machine is not supported.\n";
    std::filesystem::remove(store.fileFor(firmware.nonceName()));
    auto result = run({"-h"});
    EXPECT_EQ(result.status, 254);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, message);

    // The nonce is not put back, so from here on both variables are absent.
    std::filesystem::remove(store.fileFor(FullVariableName(kTrbPasswordListNamespace, kTrbVersionName)));
    result = run({"-c"});
    EXPECT_EQ(result.status, 254);
    EXPECT_EQ(result.err, message);
}

INSTANTIATE_TEST_SUITE_P(InterfaceVersions, NewerFirmwareTest, ::testing::Values(uint16_t{1}, uint16_t{2}));

// Adds nothing to its base; a separate suite lets the slow terminal tests run for version 2 only,
// since tests of the base suite are not repeated for a derived one.
class NewerFirmwarePromptTest : public NewerFirmwareTest {};

TEST_P(NewerFirmwarePromptTest, PromptsUntilTheAnswerVerifiesAndSlowsDownAfterFive) {
    expectSuccess({"-m", "command", "-p", "secret"}, 77, 0);
    auto start = std::chrono::steady_clock::now();
    // The wrong -o value is tried without a prompt. Five wrong answers follow, the empty one
    // included, and the sixth verifies, which makes six prompts.
    auto result = runOnTerminal({"-d", "-o", "wrong"}, {"one", "two", "", "four", "five", "secret"});
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(result.status, 0) << result.transcript;
    EXPECT_EQ(result.prompts, 6);
    // Only a lower bound is checked, so a slow machine cannot fail this.
    EXPECT_GE(seconds, 0.9);  // one pause, before the sixth prompt
    // Echo is off: no answer shows on the terminal.
    EXPECT_EQ(result.transcript.find("four"), std::string::npos);
    ASSERT_TRUE(command());
    EXPECT_EQ(command()->size(), 104u);
    EXPECT_EQ(firmware.applyCommand(), "");
    EXPECT_FALSE(firmware.userEntry());
}

TEST_P(NewerFirmwarePromptTest, PasswordsLeaveTheCommandLineOnceParsed) {
    expectSuccess({"-m", "command", "-p", "secret"}, 77, 0);
    auto result = runOnTerminal({"-o", "wrong-old", "-p", "next-one"}, {"secret"});
    EXPECT_EQ(result.status, 0);
    const std::string& line = result.commandLineAtFirstPrompt;
    // Makes sure that the command line was really captured; on an empty string both searches below
    // would pass without proving anything.
    ASSERT_NE(line.find("-o"), std::string::npos);
    EXPECT_EQ(line.find("wrong-old"), std::string::npos);
    EXPECT_EQ(line.find("next-one"), std::string::npos);
    EXPECT_EQ(firmware.applyCommand(), "");
    EXPECT_TRUE(verifies("next-one"));
}

TEST_P(NewerFirmwarePromptTest, EndOfInputOnTheTerminalStoresNothing) {
    expectSuccess({"-m", "command", "-p", "secret"}, 77, 0);
    // The single answer is wrong, so the second prompt gets the end of input and the tool gives
    // up.
    auto result = runOnTerminal({"-m", "full"}, {"wrong"});
    EXPECT_EQ(result.status, 253) << result.transcript;
    EXPECT_EQ(result.prompts, 2);
    EXPECT_FALSE(command());
}

INSTANTIATE_TEST_SUITE_P(InterfaceVersion2, NewerFirmwarePromptTest, ::testing::Values(uint16_t{2}));

}  // namespace
}  // namespace halvex::test
