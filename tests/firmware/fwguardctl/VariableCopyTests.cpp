// -g and -s: copying variables to standard output and from standard input.

#include "tests/firmware/fwguardctl/FwguardctlFixture.h"

namespace halvex::test {
namespace {

// The tool takes namespace, colon, name, while the store's file is called name, dash, namespace;
// both constants mean the same variable.
const std::string kListName = "2e9a5c47-b810-4d3e-a6f9-5b13c0e8d721:TrbPwLst";
const std::string kListFile = "TrbPwLst-2e9a5c47-b810-4d3e-a6f9-5b13c0e8d721";

TEST_F(FwguardctlTest, StoresStandardInputAndCopiesItBack) {
    std::string value(1024, '\0');
    // Since 7 is odd, the 1024 bytes run through all 256 values four times, so zero bytes, line
    // ends and high bytes must survive the copy.
    for (std::size_t i = 0; i < value.size(); ++i) value[i] = static_cast<char>(i * 7);
    auto stored = run({"-s", kListName}, value);
    EXPECT_EQ(stored.status, 0);
    EXPECT_EQ(stored.out + stored.err, "");
    EXPECT_EQ(files(), std::vector<std::string>{kListFile});
    Bytes expected = {7, 0, 0, 0};
    expected.insert(expected.end(), value.begin(), value.end());
    EXPECT_EQ(store.file(kListName), expected);

    auto copied = run({"-g", kListName});
    EXPECT_EQ(copied.status, 0);
    EXPECT_EQ(copied.out, value);
    EXPECT_EQ(copied.err, "");
}

TEST_F(FwguardctlTest, GetWinsOverSetAndLaterNamesWin) {
    store.putText("boot-device", "disk");
    // The input is not stored although -s is given, and of the two -g names only the second is
    // read.
    auto result = run({"-s", "prev-lang:kbd", "-g", "security-mode", "-g", "boot-device"}, "ignored");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "disk");
    EXPECT_FALSE(store.exists("prev-lang:kbd"));
}

TEST_F(FwguardctlTest, KeepsAVariablesAttributesAndDeletesOnEmptyInput) {
    // 0x27 differs from the 7 that a new variable gets, so the check below can tell kept
    // attributes from fresh ones.
    store.put("boot-device", bytesOf("old value"), 0x27);
    EXPECT_EQ(run({"-s", "boot-device"}, "new").status, 0);
    EXPECT_EQ(store.file("boot-device"), (Bytes{0x27, 0, 0, 0, 'n', 'e', 'w'}));
    // Empty input deletes the variable instead of leaving a file with attributes only.
    auto emptied = run({"-s", "boot-device"}, "");
    EXPECT_EQ(emptied.status, 0);
    EXPECT_FALSE(store.exists("boot-device"));
}

// The exit status keeps the low byte of a negative result, so -2 becomes 254. A name of 91
// characters is accepted.
TEST_F(FwguardctlTest, CopyFailuresEndWithTheirStatus) {
    struct Case {
        std::vector<std::string> arguments;
        std::string input;
        int status;
        std::string err;
    } cases[] = {
        {{"-g", "boot-device"}, "", 254, ""},  // absent: -2
        {{"-g", "../x"}, "", 255, ""},         // not a variable name: -1
        {{"-s", std::string(91, 'n')}, "x", 0, ""},
        {{"-s", "big"}, std::string(64 * 1024 + 1, 'x'), 4, "Error, the input is larger than 65536 bytes.\n"},
    };
    for (const auto& c : cases) {
        auto result = run(c.arguments, c.input);
        EXPECT_EQ(result.status, c.status) << c.arguments[1];
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
    }
    // Input one byte over the limit stores nothing, not even a shortened value, while exactly
    // 65536 bytes are accepted.
    EXPECT_FALSE(store.exists("big"));
    EXPECT_EQ(run({"-s", "big"}, std::string(64 * 1024, 'x')).status, 0);
    EXPECT_EQ(store.value("big")->size(), 64u * 1024);

    store.block("blocked");
    auto blocked = run({"-s", "blocked"}, "x");
    EXPECT_EQ(blocked.status, 192);  // EISDIR, as a host code
}

}  // namespace
}  // namespace halvex::test
