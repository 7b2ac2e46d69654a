// The older firmware: a mode and a masked password in plain variables.

#include "tests/firmware/fwguardctl/FwguardctlFixture.h"

namespace halvex::test {
namespace {

// Each byte is XORed with 0xA5, so 's', 0x73, becomes 0xd6. Masking twice gives the password back.
Bytes masked(const std::string& password) {
    Bytes out;
    for (char c : password) out.push_back(static_cast<uint8_t>(c ^ 0xA5));
    return out;
}

class OlderFirmwareTest : public FwguardctlTest {
protected:
    // Writes the variables directly, so a test can start from a password the tool did not set.
    void setPassword(const std::string& password, const std::string& mode) {
        store.put("security-password", masked(password));
        store.putText("security-mode", mode);
    }
};

TEST_F(OlderFirmwareTest, TurnsThePasswordOnChecksItAndTurnsItOff) {
    EXPECT_EQ(run({"-c"}).status, 1);
    auto set = run({"-m", "command", "-p", "secret"});
    EXPECT_EQ(set.status, 0);
    EXPECT_EQ(set.out + set.err, "");
    // The file holds four bytes of attributes before the value, whereas store.value leaves them
    // out.
    EXPECT_EQ(store.file("security-password"), (Bytes{7, 0, 0, 0, 0xd6, 0xc0, 0xc6, 0xd7, 0xc0, 0xd1}));
    EXPECT_EQ(store.file("security-mode"), (Bytes{7, 0, 0, 0, 'c', 'o', 'm', 'm', 'a', 'n', 'd'}));
    EXPECT_EQ(run({"-c"}).status, 0);

    store.putText("security-mode-override", "full");
    // The value after -o does not match the password and the removal still succeeds: on this
    // firmware the tool does not check it. All three variables go, the override included.
    auto removed = run({"-d", "-o", "ignored"});
    EXPECT_EQ(removed.status, 0);
    EXPECT_EQ(removed.out + removed.err, "");
    EXPECT_TRUE(files().empty());
    EXPECT_EQ(run({"-c"}).status, 1);
}

TEST_F(OlderFirmwareTest, PasswordIsReadFromStandardInputWithMinusCapitalP) {
    // Only the first line is taken, without its line end; the space inside it belongs to the
    // password.
    auto set = run({"-m", "full", "-P"}, "pass word\nsecond line\n");
    EXPECT_EQ(set.status, 0);
    EXPECT_EQ(store.value("security-password"), masked("pass word"));
    EXPECT_EQ(store.value("security-mode"), bytesOf("full"));
    // The last -p or -P wins; a final line without its end still counts.
    EXPECT_EQ(run({"-P", "-p", "later"}, "earlier\n").status, 0);
    EXPECT_EQ(store.value("security-password"), masked("later"));
    // Here -P comes last, so the input replaces the value already given with -p.
    EXPECT_EQ(run({"-p", "earlier", "-P"}, "later").status, 0);
    EXPECT_EQ(store.value("security-password"), masked("later"));
}

// Typing starts only once the tool has turned echo off, so the text could reach the transcript
// only if the tool printed it.
TEST_F(OlderFirmwareTest, APasswordTypedForMinusCapitalPIsNotShown) {
    auto result = typeOnTerminal({"-m", "command", "-P"}, "typed secret");
    EXPECT_EQ(result.status, 0) << result.transcript;
    EXPECT_EQ(result.transcript.find("typed secret"), std::string::npos);
    EXPECT_EQ(store.value("security-password"), masked("typed secret"));
}

// With -p alone the mode comes from the override if that is full or command, and is command
// otherwise. The override is removed afterwards in every case.
TEST_F(OlderFirmwareTest, ANewPasswordAloneRestoresTheModeFromTheOverride) {
    struct Case {
        std::optional<std::string> override;
        std::string mode;
    } cases[] = {{"full", "full"}, {"command", "command"}, {std::nullopt, "command"}, {"junk", "command"}};
    for (const auto& c : cases) {
        // The mode starts as full, so a result of command shows that the current mode is not
        // simply kept. No override is left over from the previous case, as its last check
        // confirms.
        setPassword("old", "full");
        if (c.override) store.putText("security-mode-override", *c.override);
        auto result = run({"-p", "new", "-o", "anything"});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(store.value("security-password"), masked("new"));
        EXPECT_EQ(store.value("security-mode"), bytesOf(c.mode));
        EXPECT_FALSE(store.exists("security-mode-override"));
    }
}

// Setting a mode leaves the password as it was and removes an override if there is one; the mode
// given wins even when the override names another.
TEST_F(OlderFirmwareTest, AModeAloneKeepsTheOverrideOnlyWhenThereIsNone) {
    setPassword("old", "command");
    EXPECT_EQ(run({"-m", "full"}).status, 0);
    EXPECT_EQ(store.value("security-mode"), bytesOf("full"));
    EXPECT_EQ(store.value("security-password"), masked("old"));

    store.putText("security-mode-override", "command");
    EXPECT_EQ(run({"-m", "full"}).status, 0);
    EXPECT_EQ(store.value("security-mode"), bytesOf("full"));
    EXPECT_FALSE(store.exists("security-mode-override"));
}

TEST_F(OlderFirmwareTest, WriteFailuresStopWithTheirMessage) {
    // A directory where the variable's file belongs makes its write fail with EISDIR.
    for (const char* blocked : {"security-password", "security-mode"}) {
        // Also removes the directory that blocked the previous variable, so only one write fails
        // per round.
        store.clear();
        store.putText("security-mode-override", "full");
        store.block(blocked);
        auto result = run({"-m", "full", "-p", "new"});
        // The exit status is the low byte of the code in the message: 0xc0 is 192.
        EXPECT_EQ(result.status, 192) << blocked;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "error: e00015c0\n");
        // The override is dropped only after both writes succeed, so a failed run does not lose
        // it.
        EXPECT_TRUE(store.exists("security-mode-override"));
    }
}

TEST_F(OlderFirmwareTest, AFailedModeRestoreKeepsTheOverride) {
    setPassword("old", "command");
    store.putText("security-mode-override", "full");
    // An append-only file can still be read but not rewritten, which makes the mode's write fail.
    // Setting the flag takes privileges and a file system that supports it, so the test is skipped
    // elsewhere.
    if (!store.setAppendOnly("security-mode", true)) GTEST_SKIP() << "no append-only flag here";
    auto result = run({"-p", "new"});
    // Cleared before the checks, because a file with this flag cannot be deleted when the store is
    // cleaned up.
    store.setAppendOnly("security-mode", false);
    EXPECT_EQ(result.status, 192);
    EXPECT_EQ(result.err, "error: e00001c0\n");
    EXPECT_EQ(store.value("security-mode"), bytesOf("command"));
    EXPECT_EQ(store.value("security-mode-override"), bytesOf("full"));
}

}  // namespace
}  // namespace halvex::test
