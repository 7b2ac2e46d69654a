/*
 * Exercises the firmware variable layer against temporary directories that stand in for efivarfs,
 * where each variable is one file holding a four-byte attribute word followed by the value. Some
 * tests call a store object directly; others go through free functions such as SaveDataToNvram,
 * which work on the current store set for the process. Because that store and the environment
 * override are global, tests that change them put them back at the end. Results are compared as
 * plain numbers: 0 for success, -1 for a bad name, -2 for an absent variable, 4 for a bad
 * argument, or a FirmwareHostStatus code built from an errno.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "firmware/common/EfiGuid.h"
#include "firmware/common/FirmwareStatus.h"
#include "firmware/common/FirmwareVariables.h"
#include "firmware/common/VariableStore.h"
#include "tests/firmware/support/FirmwareStoreFixture.h"

using halvex::test::Bytes;
using halvex::test::bytesOf;
using halvex::test::DirectoryStore;

namespace {

// Points the free functions at a fresh directory for one test. The member directory exists before
// SetUp opens it and outlives TearDown, so the current store is cleared while its files are still
// there.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        int32_t status;
        SetCurrentVariableStore(VariableStore::openDirectory(store.path(), "", status));
        ASSERT_EQ(status, 0);
    }
    void TearDown() override { SetCurrentVariableStore(nullptr); }
    DirectoryStore store;
};

// Ending of the file name for variables given without a GUID: a hyphen and the plain namespace in
// lower case. It must stay in step with kPlainVariableNamespace.
const std::string kPlainSuffix = "-8d3f6a10-2b7c-4e59-b1a4-6f0c9e27d513";

}  // namespace

TEST(EfiGuid, TextFormUsesTheIntegersAndBytesInOrder) {
    // The first three groups are little-endian integers, so 10 6a 3f 8d prints as 8d3f6a10, 7c 2b
    // as 2b7c and 59 4e as 4e59. The last eight bytes print in the order they are stored.
    uint8_t raw[16] = {0x10, 0x6a, 0x3f, 0x8d, 0x7c, 0x2b, 0x59, 0x4e, 0xb1, 0xa4, 0x6f, 0x0c, 0x9e, 0x27, 0xd5, 0x13};
    EfiGuid guid = EfiGuid::fromBytes(raw);
    EXPECT_EQ(FormatGuidString(guid), "8d3f6a10-2b7c-4e59-b1a4-6f0c9e27d513");
    EXPECT_TRUE(GuidsAreEqual(guid, kPlainVariableNamespace));
    EXPECT_EQ(0, std::memcmp(kPlainVariableNamespace.bytes().data(), raw, 16));
    // Parsing accepts upper-case digits, while formatting gives lower case, so GUIDs are compared
    // as values and not as the text they came from.
    EXPECT_TRUE(GuidsAreEqual(*ParseGuidString("8D3F6A10-2B7C-4E59-B1A4-6F0C9E27D513"), guid));
    EXPECT_FALSE(GuidsAreEqual(kTrbMarkerNamespace, guid));

    // The text takes 36 characters and a terminating zero, so 37 bytes is the smallest size that
    // works. The fill with 'x' makes a partial write at size 36 visible.
    char small[37];
    std::memset(small, 'x', sizeof small);
    FormatGuidString(guid, small, 36);
    EXPECT_EQ(small[0], 'x');  // too small: nothing written
    FormatGuidString(guid, small, 37);
    EXPECT_STREQ(small, "8d3f6a10-2b7c-4e59-b1a4-6f0c9e27d513");
}

TEST(FullVariableName, NinetyCharactersFitTheBufferAndNinetyOneDoNot) {
    char buffer[kFullVariableNameSize];
    std::string ninety(90, 'n');
    // A 36-character GUID, a colon, 90 name characters and the terminating zero come to 128 bytes.
    // One more character is refused with 4 rather than cut short, since a shortened name would
    // address a different variable.
    ASSERT_EQ(BuildFullVariableName(kTrbCommandNamespace, ninety.c_str(), buffer, sizeof buffer), 0);
    EXPECT_EQ(std::string(buffer), "f07d3b91-4c2e-4a85-9d16-e8b45a2f06c3:" + ninety);
    std::string ninetyOne(91, 'n');
    EXPECT_EQ(BuildFullVariableName(kTrbCommandNamespace, ninetyOne.c_str(), buffer, sizeof buffer), 4);
}

TEST(VariableStore, NamesMapToEfivarfsFileNames) {
    // One input name with its expected status and file name. The GUID moves from the front of the
    // name to the end of the file name and is written in lower case, so both spellings of a GUID
    // reach the same file.
    struct Case {
        const char* name;
        int32_t status;
        std::string file;
    } cases[] = {
        {"security-mode", 0, "security-mode" + kPlainSuffix},
        {"prev-lang:kbd", 0, "prev-lang:kbd" + kPlainSuffix},
        {"2e9a5c47-b810-4d3e-a6f9-5b13c0e8d721:TrbPwLst", 0, "TrbPwLst-2e9a5c47-b810-4d3e-a6f9-5b13c0e8d721"},
        {"2E9A5C47-B810-4D3E-A6F9-5B13C0E8D721:TrbPwLst", 0, "TrbPwLst-2e9a5c47-b810-4d3e-a6f9-5b13c0e8d721"},
        // Not a GUID before the colon: a plain name.
        {"2e9a5c47-b810-4d3e-a6f9-5b13c0e8d72x:v", 0, "2e9a5c47-b810-4d3e-a6f9-5b13c0e8d72x:v" + kPlainSuffix},
        {"", -1, ""},
        {"..", -1, ""},
        {".", -1, ""},
        {"../../etc/cron.d/x", -1, ""},
        {"2e9a5c47-b810-4d3e-a6f9-5b13c0e8d721:", -1, ""},
        {"2e9a5c47-b810-4d3e-a6f9-5b13c0e8d721:..", -1, ""},
    };
    for (const auto& c : cases) {
        std::string file;
        EXPECT_EQ(VariableStore::fileNameForVariable(c.name, file), c.status) << c.name;
        // The file name is compared on success alone; for a refused name the test makes no demand
        // on what the output string holds.
        if (c.status == 0) {
            EXPECT_EQ(file, c.file) << c.name;
        }
    }
    std::string file;
    // The explicit length of 3 keeps the zero byte inside the view. Built from a plain C string it
    // would end after "a", which is an acceptable name, and the case would test nothing.
    EXPECT_EQ(VariableStore::fileNameForVariable(std::string_view("a\0b", 3), file), -1);
}

TEST_F(StoreTest, WritesAttributesAndValueAndReadsThemBack) {
    int32_t status;
    auto direct = VariableStore::openDirectory(store.path(), "", status);
    // A umask of 077 would reduce a newly created file to 0600. The later check for 0644 therefore
    // shows that the mode doesn't depend on the caller's umask, which is restored straight after
    // the write.
    mode_t previous = umask(077);
    uint8_t value[] = {1, 2, 3};
    EXPECT_EQ(direct->write("boot-device", value, 3), 0);
    umask(previous);
    // A new variable gets the attribute word 7, stored little-endian in four bytes ahead of the
    // value.
    EXPECT_EQ(store.file("boot-device"), (Bytes{7, 0, 0, 0, 1, 2, 3}));
    struct stat info {};
    ASSERT_EQ(stat(store.fileFor("boot-device").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);

    // An existing variable keeps its attribute word; a shorter value replaces a longer one.
    store.put("boot-device", {9, 9, 9, 9, 9}, 0x27);
    // The old file held 4 + 5 bytes and the new one must hold 4 + 1. Leftover bytes from the
    // longer value would show up in the exact comparison.
    EXPECT_EQ(direct->write("boot-device", value, 1), 0);
    EXPECT_EQ(store.file("boot-device"), (Bytes{0x27, 0, 0, 0, 1}));

    // Reading strips the attribute word, so the five-byte file yields a single byte.
    SecureBytes read;
    EXPECT_EQ(direct->read("boot-device", read), 0);
    EXPECT_EQ(Bytes(read.begin(), read.end()), Bytes{1});
    EXPECT_EQ(direct->read("absent", read), -2);

    // An empty value deletes, and deleting an absent variable succeeds.
    EXPECT_EQ(direct->write("boot-device", nullptr, 0), 0);
    EXPECT_FALSE(store.exists("boot-device"));
    EXPECT_EQ(direct->remove("boot-device"), 0);
}

// efivarfs marks most variables immutable; the store clears the flag before a write or delete.
TEST_F(StoreTest, ClearsTheImmutableFlagBeforeWritingOrDeleting) {
    // Reads the present flags first and adds the immutable bit, so the file's other flags survive.
    // Returns false when the open or either ioctl fails, for instance on a file system without
    // such flags or without the privilege to set them.
    auto makeImmutable = [&](const char* name) {
        int fd = open(store.fileFor(name).c_str(), O_RDONLY);
        int flags = 0;
        bool ok = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags |= FS_IMMUTABLE_FL;
        ok = ok && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        if (fd >= 0) close(fd);
        return ok;
    };
    store.put("boot-device", {1});
    if (!makeImmutable("boot-device")) GTEST_SKIP() << "no immutable flag on this file system";
    uint8_t value[] = {2};
    EXPECT_EQ(SaveDataToNvram("boot-device", value, 1), 0);
    EXPECT_EQ(store.value("boot-device"), Bytes{2});
    // The flag is set once more so that the delete also meets an immutable file. The first attempt
    // has shown that it works here, so a failure now is an error and no reason to skip.
    ASSERT_TRUE(makeImmutable("boot-device"));
    EXPECT_EQ(DeleteVariable("boot-device"), 0);
    EXPECT_FALSE(store.exists("boot-device"));
}

TEST_F(StoreTest, RefusesSymbolicLinksAndTreatsFilesWithoutAttributesAsAbsent) {
    // The link's target lies in a second directory, so following the link would change a file
    // outside the store. The write must end with ELOOP and leave the target's value as it was.
    DirectoryStore elsewhere;
    elsewhere.putText("target", "x");
    std::filesystem::create_symlink(elsewhere.fileFor("target"), store.fileFor("link"));
    uint8_t value[] = {1};
    EXPECT_EQ(SaveDataToNvram("link", value, 1), FirmwareHostStatus(ELOOP));
    EXPECT_EQ(elsewhere.value("target"), bytesOf("x"));

    // Two bytes can't hold the four-byte attribute word, so the read answers -2, just as for a
    // variable that doesn't exist.
    std::ofstream(store.fileFor("short")) << "ab";
    SecureBytes data;
    EXPECT_EQ(GetDataProperty("short", data), -2);
}

TEST_F(StoreTest, ReadingRoutinesCopyWhatTheyShouldAndLeaveOutputsAloneOnFailure) {
    store.putText("security-mode", "command");
    std::string text = "unchanged";
    EXPECT_EQ(GetStringProperty("security-mode", text), 0);
    EXPECT_EQ(text, "command");
    text = "unchanged";
    // The failed read must leave the caller's string alone, so a default placed there beforehand
    // survives an absent variable.
    EXPECT_EQ(GetStringProperty("security-password", text), -2);
    EXPECT_EQ(text, "unchanged");

    // Appending keeps what the buffer already holds: "ab" followed by the stored "command" gives
    // "abcommand". A null name or a null buffer is answered with 4.
    SecureBytes data = {'a', 'b'};
    std::string name = "security-mode";
    EXPECT_EQ(AppendDataFromNvram(&name, &data), 0);
    EXPECT_EQ(std::string(data.begin(), data.end()), "abcommand");
    EXPECT_EQ(AppendDataFromNvram(nullptr, &data), 4);
    EXPECT_EQ(AppendDataFromNvram(&name, nullptr), 4);

    // The slot is fixed at eight bytes, so a ten-byte value is cut to its first eight and the call
    // still succeeds.
    store.put("long", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    uint8_t slot[8] = {};
    EXPECT_EQ(GetPropertyValue("long", slot), 0);
    EXPECT_EQ(Bytes(slot, slot + 8), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    store.put("empty-ish", {});
    // A variable with an empty value counts as present: the call returns 0 but copies nothing, so
    // callers must fill the slot themselves before calling.
    uint8_t untouched[8] = {5, 5, 5, 5, 5, 5, 5, 5};
    EXPECT_EQ(GetPropertyValue("empty-ish", untouched), 0);
    EXPECT_EQ(untouched[0], 5);
}

TEST_F(StoreTest, WritingRoutinesStoreDeleteAndReportBadNames) {
    EXPECT_EQ(SaveStringProperty("security-mode", "full"), 0);
    EXPECT_EQ(store.file("security-mode"), (Bytes{7, 0, 0, 0, 'f', 'u', 'l', 'l'}));
    EXPECT_EQ(DeleteVariable("security-mode"), 0);
    EXPECT_FALSE(store.exists("security-mode"));
    EXPECT_EQ(DeleteVariable("security-mode"), 0);

    testing::internal::CaptureStderr();
    EXPECT_EQ(SaveStringProperty("a/b", "full"), -1);
    EXPECT_EQ(DeleteVariable(".."), -1);
    // The capture spans both failing calls, and the text must match exactly. A bad name yields two
    // lines under SaveStringProperty, so any extra output from either call would break the
    // comparison.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ERROR | SaveStringProperty | propertyNameStringRef from propertyName returned nil\n"
              "ERROR | SaveStringProperty | propertyValueRef from value returned nil\n");
}

TEST(VariableStoreMissing, IsAnErrorWithAFailureLineNotASilentSuccess) {
    halvex::test::TemporaryDirectory directory;
    int32_t status;
    SetCurrentVariableStore(VariableStore::openDirectory(directory.path() / "none", "", status));
    EXPECT_EQ(status, FirmwareHostStatus(ENODEV));
    // With no current store the free functions open one from the environment. Naming the missing
    // directory here as well keeps the calls below away from the real firmware variables of the
    // machine running the test.
    ASSERT_EQ(setenv(kVariableStoreEnvironment, (directory.path() / "none").c_str(), 1), 0);

    testing::internal::CaptureStderr();
    EXPECT_EQ(SaveDataToNvram("boot-device", nullptr, 0), FirmwareHostStatus(ENODEV));
    EXPECT_EQ(SaveStringProperty("security-mode", "full"), FirmwareHostStatus(ENODEV));
    std::string text;
    EXPECT_EQ(GetStringProperty("security-mode", text), FirmwareHostStatus(ENODEV));
    // The two writes log a line each and the read logs none. The printed text says 0 for a missing
    // store, although the functions themselves return the ENODEV status.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ERROR | SaveDataToNvram | opening the firmware variable store returned 0\n"
              "ERROR | SaveStringProperty | opening the firmware variable store returned 0\n");
    EXPECT_FALSE(DetectTRB());

    // A store that is there but refused reports its code.
    DirectoryStore unsafe;
    // Taking away the marker file is enough to have the directory refused. No store is current, so
    // changing the environment is all it takes for the next calls to meet this directory.
    std::filesystem::remove(unsafe.path() / kVariableStoreMarkerFile);
    setenv(kVariableStoreEnvironment, unsafe.path().c_str(), 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(SaveDataToNvram("boot-device", nullptr, 0), FirmwareHostStatus(EPERM));
    EXPECT_EQ(SaveStringProperty("security-mode", "full"), FirmwareHostStatus(EPERM));
    // The number is 0xE00001C0 read as a signed 32-bit integer, the status for EPERM. The two
    // functions word this line differently, and both wordings are fixed here.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ERROR | SaveDataToNvram | opening the firmware variable store returned: -536870464\n"
              "ERROR | SaveStringProperty | opening the firmware variable store returned error: -536870464\n");
    unsetenv(kVariableStoreEnvironment);
    SetCurrentVariableStore(nullptr);
    // A process exit status keeps just the low byte, so this code ends a tool with 0xC0, which is
    // 192 and can't be mistaken for success.
    EXPECT_EQ(uint32_t(FirmwareHostStatus(ENODEV)) & 0xFF, 192u);
}

TEST(VariableStoreEnvironment, HonoursTheOverrideOnlyWhenItIsSafe) {
    // prepare spoils one property of a fresh directory, and borrowedRights names an environment
    // variable to set for that case. Modes 0770 and 0703 each grant write access to one class, so
    // group and others are tested apart.
    struct Case {
        const char* what;
        std::function<void(DirectoryStore&)> prepare;
        const char* borrowedRights;
        bool honoured;
    } cases[] = {
        {"safe", [](DirectoryStore&) {}, nullptr, true},
        {"group writable", [](DirectoryStore& s) { chmod(s.path().c_str(), 0770); }, nullptr, false},
        {"others writable", [](DirectoryStore& s) { chmod(s.path().c_str(), 0703); }, nullptr, false},
        {"not root's", [](DirectoryStore& s) { ASSERT_EQ(chown(s.path().c_str(), 65534, 65534), 0); }, nullptr, false},
        {"no marker", [](DirectoryStore& s) { std::filesystem::remove(s.path() / kVariableStoreMarkerFile); }, nullptr,
         false},
        {"through pkexec", [](DirectoryStore&) {}, "PKEXEC_UID", false},
        {"through sudo", [](DirectoryStore&) {}, "SUDO_UID", false},
    };
    for (auto& c : cases) {
        // A new directory for every case keeps one case's changed owner, mode or missing marker
        // from deciding the next.
        DirectoryStore store;
        c.prepare(store);
        setenv(kVariableStoreEnvironment, store.path().c_str(), 1);
        if (c.borrowedRights) setenv(c.borrowedRights, "1000", 1);
        int32_t status = 0;
        std::string problem;
        auto opened = VariableStore::openFromEnvironment(status, problem);
        if (c.honoured) {
            ASSERT_TRUE(opened) << c.what << ": " << problem;
            EXPECT_EQ(opened->path(), store.path().string());
        } else {
            // Refused, or the real store in place of the caller's directory.
            EXPECT_TRUE(!opened || opened->path() == kDefaultEfiVariablesDirectory) << c.what;
            // With borrowed rights the override is passed over, and the status then depends on
            // whether this machine has the default directory. It can be pinned to EPERM only where
            // the directory itself was refused.
            if (!c.borrowedRights) {
                EXPECT_EQ(status, FirmwareHostStatus(EPERM)) << c.what;
            }
        }
        // Unset before the next case; a leftover PKEXEC_UID would otherwise decide the sudo case.
        if (c.borrowedRights) unsetenv(c.borrowedRights);
    }
    unsetenv(kVariableStoreEnvironment);
}

TEST_F(StoreTest, FirmwareVendorIsUtf16LittleEndianText) {
    int32_t status;
    auto direct = VariableStore::openDirectory(store.path(), "", status);
    std::string vendor;
    EXPECT_EQ(direct->firmwareVendor(vendor), 0);
    EXPECT_EQ(vendor, "Velmora");
    // Text ends at the first zero unit, so "junk" must not appear. The single unit U+00E9 becomes
    // the two UTF-8 bytes C3 A9.
    store.setVendor(std::u16string(u"Vel\u00e9") + u'\0' + u"junk");
    EXPECT_EQ(direct->firmwareVendor(vendor), 0);
    EXPECT_EQ(vendor, "Vel\xc3\xa9");
    std::filesystem::remove(store.path() / "fw_vendor");
    EXPECT_EQ(direct->firmwareVendor(vendor), -2);
}

TEST_F(StoreTest, NewerFirmwareNeedsBit16InBothMarkers) {
    const std::string first = FullVariableName(kTrbMarkerNamespace, kTrbFirstMarkerName);
    const std::string second = FullVariableName(kTrbMarkerNamespace, kTrbSecondMarkerName);
    // An empty optional means the marker variable is absent. Bytes are little-endian, so {0, 0, 1,
    // 0} is 0x10000, bit 16 alone, and the three bytes {0, 0, 1} count as the same number. In the
    // last row the 1 sits in byte 6, which is bit 48, and must not count.
    struct Case {
        std::optional<Bytes> first, second;
        bool trb;
    } cases[] = {
        {std::nullopt, std::nullopt, false},
        {Bytes{0, 0, 1, 0}, std::nullopt, false},
        {Bytes{0, 0, 1, 0}, Bytes{0, 0, 0, 0}, false},
        {Bytes{0, 0, 1, 0}, Bytes{0xff, 0xff, 1, 0}, true},
        // Longer than the slot: the first 8 bytes count; bit 16 of the upper word does not.
        {Bytes{0, 0, 1, 0, 0, 0, 0, 0, 0xff}, Bytes{0, 0, 1}, true},
        {Bytes{0, 0, 0, 0, 0, 0, 1, 0}, Bytes{0, 0, 1, 0}, false},
    };
    for (const auto& c : cases) {
        // Both markers go before each row, as a file left from the previous row would stand in for
        // an absent one. Removing a file that isn't there is no error.
        std::filesystem::remove(store.fileFor(first));
        std::filesystem::remove(store.fileFor(second));
        if (c.first) store.put(first, *c.first);
        if (c.second) store.put(second, *c.second);
        EXPECT_EQ(DetectTRB(), c.trb);
    }
}

TEST_F(StoreTest, VersionOneReadsItsOwnNonce) {
    const std::string version = FullVariableName(kTrbPasswordListNamespace, kTrbVersionName);
    store.put(FullVariableName(kTrbPasswordListNamespace, kTrbNonceVersion1Name), {1, 0, 0, 0, 0, 0, 0, 0x10});
    store.put(FullVariableName(kTrbPasswordListNamespace, kTrbNonceName), {2, 1});  // shorter: zero-filled
    // The first number of the version alone picks the nonce: {1, 0, 7, 0} still counts as version
    // 1 despite the 7, while 0 and 2 use the common nonce. Its two bytes {2, 1} read as 0x102 once
    // zero-filled.
    for (auto [bytes, nonce] : {std::pair<Bytes, uint64_t>{{1, 0, 7, 0}, 0x1000000000000001ull},
                                {{0, 0}, 0x102ull},
                                {{2, 0, 0, 0}, 0x102ull}}) {
        store.put(version, bytes);
        TrbVersion v;
        ASSERT_EQ(GetTrbVersion(&v), 0);
        uint64_t read = 0;
        EXPECT_EQ(GetTrbNonce(&v, &read), 0);
        EXPECT_EQ(read, nonce);
    }
    TrbVersion v;
    EXPECT_EQ(GetTrbVersion(nullptr), 4);
    EXPECT_EQ(GetTrbNonce(&v, nullptr), 4);
    std::filesystem::remove(store.fileFor(version));
    EXPECT_EQ(GetTrbVersion(&v), -2);
}

TEST(MaskBytes, IsItsOwnInverseAndNeverMasksAnAllowedCharacterToZero) {
    char text[] = "Pass word~";
    MaskBytes(std::strlen(text), text);
    EXPECT_NE(std::string(text), "Pass word~");
    // The second call measures the text again while it is masked. That works because no permitted
    // character masks to zero; one that did would end the string early and leave the rest masked.
    MaskBytes(std::strlen(text), text);
    EXPECT_EQ(std::string(text), "Pass word~");
    for (int c = 0x20; c <= 0x7F; ++c) EXPECT_NE(c ^ kPasswordMask, 0);
}
