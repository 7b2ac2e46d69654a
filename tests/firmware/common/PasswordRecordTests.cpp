/*
 * Checks password hashing, the lookup of the user's entry and the byte layout of the records that
 * set, change or remove a password. Small helpers rebuild the hash from plain HMAC-SHA256 calls,
 * so the production chain is compared with an independent calculation. Once that is established,
 * the record tests use the production hash to work out the bytes they expect. Entries come from
 * MakeEntry, and the record tests fix the iteration calibration so that results don't depend on
 * the machine's speed.
 */
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstring>

#include "firmware/common/PasswordHash.h"
#include "firmware/common/TrbRecords.h"
#include "firmware/common/VariableStore.h"
#include "tests/firmware/support/FirmwareStoreFixture.h"
#include "tests/firmware/support/TrbSimulator.h"

using halvex::test::Bytes;
using halvex::test::MakeEntry;

namespace {

const TrbVersion kVersion1{1, 0};
const TrbVersion kVersion2{2, 0};

// The salt is the message, laid out as eight little-endian bytes, and the key is the HMAC key.
// Later links pass the previous digest as the key.
Bytes hmac(const Bytes& key, uint64_t salt) {
    uint8_t saltBytes[8];
    for (int i = 0; i < 8; ++i) saltBytes[i] = static_cast<uint8_t>(salt >> (8 * i));
    Bytes out(32);
    unsigned int length = 32;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), saltBytes, 8, out.data(), &length);
    return out;
}

// The chain written out from its definition, for comparison.
Bytes referenceChain(const Bytes& key, uint64_t salt, uint32_t links) {
    // links counts the first HMAC too, so 7 means one call with the key and six more, each keyed
    // by the digest before it.
    Bytes d = hmac(key, salt);
    for (uint32_t i = 1; i < links; ++i) d = hmac(d, salt);
    return d;
}

// Builds the first HMAC key by hand. For "pw", version 1 gives the five bytes 70 00 77 00 00.
// Version 2 gives 30: a length of 16, the 16 identifier bytes, a four-byte length of 6 and the
// six-byte form. That second length is written as one byte and three zeros, so the form must stay
// under 256 bytes.
Bytes keyFor(TrbVersion version, const std::string& password) {
    Bytes form;
    for (char c : password) {
        form.push_back(static_cast<uint8_t>(c));
        form.push_back(static_cast<uint8_t>(c) & 0x80 ? 0xFF : 0);
    }
    form.push_back(0);
    // Version 1 leaves before the second zero byte is added, so its key has an odd length.
    if (version.primary == 1) return form;
    form.push_back(0);
    Bytes key = {16, 0, 0, 0};
    auto id = kTrbUserIdentifier.bytes();
    key.insert(key.end(), id.begin(), id.end());
    key.push_back(static_cast<uint8_t>(form.size()));
    key.insert(key.end(), {0, 0, 0});
    key.insert(key.end(), form.begin(), form.end());
    return key;
}

Bytes hashOf(TrbVersion version, const char* password, uint64_t salt, uint32_t count) {
    SecureBytes form;
    // The returned length goes to the hash, not form.size(): for version 1 it is one less than the
    // buffer, which leaves out the last zero byte.
    std::size_t length = PasswordToUTF16(password, form, version);
    Bytes out(32);
    EXPECT_EQ(ComputePasswordHash(version, kTrbUserIdentifier, form.data(), length, salt, count, out.data()), 0);
    return out;
}

Bytes slice(const SecureBytes& record, std::size_t offset, std::size_t length) {
    return Bytes(record.begin() + static_cast<long>(offset), record.begin() + static_cast<long>(offset + length));
}

// Copies the bytes because a record offset need not be aligned for a 32-bit read.
uint32_t u32At(const SecureBytes& record, std::size_t offset) {
    uint32_t value;
    std::memcpy(&value, record.data() + offset, 4);
    return value;
}

Bytes userId() {
    auto id = kTrbUserIdentifier.bytes();
    return Bytes(id.begin(), id.end());
}

class RecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fixed calibration of 3 makes new entries predictable: base 3 and 6 hash iterations.
        // TearDown passes an empty function so that the fixed value doesn't reach other tests.
        SetIterationCalibration([](std::size_t) { return 3u; });
    }
    void TearDown() override { SetIterationCalibration({}); }
};

}  // namespace

TEST(PasswordForm, SignExtendsEachByteAndEndsWithAZeroUnit) {
    // hashed is the number of bytes that enter the hash. The buffer takes 2n + 2 bytes in both
    // versions, so "abc" fills 8, of which version 1 hashes 7.
    struct Case {
        const char* password;
        TrbVersion version;
        std::size_t hashed;
    } cases[] = {{"", kVersion1, 1}, {"", kVersion2, 2}, {"abc", kVersion1, 7}, {"abc", kVersion2, 8}};
    for (const auto& c : cases) {
        SecureBytes form;
        EXPECT_EQ(PasswordToUTF16(c.password, form, c.version), c.hashed) << c.password;
        EXPECT_EQ(form.size(), 2 * std::strlen(c.password) + 2);
    }
    SecureBytes form;
    PasswordToUTF16("A\x80\xff", form, kVersion2);
    // Bytes with the top bit set get 0xFF as their upper half: 0x80 becomes 80 ff, while 0x41
    // becomes 41 00.
    EXPECT_EQ(Bytes(form.begin(), form.end()), (Bytes{0x41, 0, 0x80, 0xff, 0xff, 0xff, 0, 0}));
}

TEST(PasswordHashChain, FollowsItsDefinitionForBothKeyForms) {
    // Eight different byte values, so a salt written in the wrong byte order would give another
    // digest.
    const uint64_t salt = 0x0102030405060708ull;
    for (TrbVersion version : {kVersion1, kVersion2}) {
        Bytes key = keyFor(version, "pw");
        Bytes single = hmac(key, salt);
        // 0, 1 and 0xFFFFFFFF run no further link (the last must not loop four billion times).
        for (uint32_t count : {0u, 1u, 0xFFFFFFFFu}) EXPECT_EQ(hashOf(version, "pw", salt, count), single) << count;
        EXPECT_EQ(hashOf(version, "pw", salt, 2), hmac(single, salt));
        EXPECT_EQ(hashOf(version, "pw", salt, 7), referenceChain(key, salt, 7));
    }
    EXPECT_NE(hashOf(kVersion1, "pw", salt, 2), hashOf(kVersion2, "pw", salt, 2));
}

TEST(VerifyPassword, AcceptsOnlyTheEntrysPassword) {
    auto entry = MakeEntry(kVersion2, "right", 99, 2, 1);
    EXPECT_EQ(VerifyPassword(kVersion2, "right", entry), 0);
    EXPECT_EQ(VerifyPassword(kVersion2, "wrong", entry), 4);
    // The right password still fails under the other version, because the key is built
    // differently.
    EXPECT_EQ(VerifyPassword(kVersion1, "right", entry), 4);
    EXPECT_EQ(VerifyPassword(kVersion2, "", entry), 4);
}

TEST(PasswordListScan, ExaminesEverySecondEntry) {
    EfiGuid other = kTrbMarkerNamespace;
    auto mine = MakeEntry(kVersion2, "a", 1, 1, 1);
    auto theirs = MakeEntry(kVersion2, "a", 1, 1, 1, other);
    // Lays entries end to end, 69 bytes apiece, and can add zero bytes to imitate a list whose
    // size is no multiple of the entry size.
    auto list = [](std::initializer_list<const TrbEfiUserPwListEntry*> entries, std::size_t extra = 0) {
        Bytes bytes;
        for (auto* e : entries) {
            uint8_t raw[TrbEfiUserPwListEntry::kSize];
            e->serialize(raw);
            bytes.insert(bytes.end(), raw, raw + sizeof raw);
        }
        bytes.resize(bytes.size() + extra, 0);
        return bytes;
    };
    auto found = [](const Bytes& bytes) { return FindUserPasswordEntryInList(bytes.data(), bytes.size()).has_value(); };
    // Positions 0 and 2 are examined and position 1 is passed over, so a matching entry in the
    // middle of three stays unseen, while the same entry in third place is found.
    EXPECT_FALSE(found(list({&theirs, &mine, &theirs})));
    EXPECT_TRUE(found(list({&theirs, &theirs, &mine})));
    EXPECT_TRUE(found(list({&mine}, 68)));                 // 137 bytes: one whole entry
    Bytes one = list({&mine});
    one.resize(68);  // 68 bytes: none
    EXPECT_FALSE(found(one));
    Bytes three = list({&theirs, &theirs, &mine});
    auto entry = FindUserPasswordEntryInList(three.data(), three.size());
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->hash, mine.hash);
}

TEST(PasswordListScan, ReadsTheListVariable) {
    halvex::test::DirectoryStore store;
    int32_t status;
    SetCurrentVariableStore(VariableStore::openDirectory(store.path(), "", status));
    // With no list variable in the store the search finds nothing and doesn't fail.
    EXPECT_FALSE(FindUserPasswordEntry());
    auto mine = MakeEntry(kVersion2, "a", 5, 1, 2);
    Bytes raw(69);
    mine.serialize(raw.data());
    store.put(halvex::test::TrbSimulator::listName(), raw);
    auto entry = FindUserPasswordEntry();
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->salt, 5u);
    EXPECT_EQ(entry->securityMode(), 2u);
    SetCurrentVariableStore(nullptr);
}

TEST_F(RecordTest, NewPasswordRecordCarriesTheEntryAndSize69) {
    SecureBytes record;
    ASSERT_EQ(BuildNewPasswordRecord(0x55, kVersion2, "secret", 1, record), 0);
    // An eight-byte header and the 69-byte entry make 77. The size field counts the entry alone
    // here, whereas in the mode, change and delete records it covers the header as well.
    ASSERT_EQ(record.size(), 77u);
    EXPECT_EQ(u32At(record, 0), 0u);
    EXPECT_EQ(u32At(record, 4), 69u);
    auto entry = TrbEfiUserPwListEntry::parse(record.data() + 8);
    EXPECT_TRUE(GuidsAreEqual(entry.identifier, kTrbUserIdentifier));
    EXPECT_EQ(Bytes(entry.hash.begin(), entry.hash.end()), hashOf(kVersion2, "secret", 0x55, 6));
    EXPECT_EQ(entry.salt, 0x55u);
    EXPECT_EQ(entry.spare, 0);
    EXPECT_EQ(entry.baseIterations, 3u);
    EXPECT_EQ(entry.hashIterations, 6u);
    EXPECT_EQ(entry.flags, 1u);
    ASSERT_EQ(BuildNewPasswordRecord(0x55, kVersion2, "secret", -1, record), 0);
    // The mode is kept in two bits of the flags, so -1 is stored as 3.
    EXPECT_EQ(TrbEfiUserPwListEntry::parse(record.data() + 8).flags, 3u);
    EXPECT_EQ(BuildNewPasswordRecord(0x55, kVersion2, "", 1, record), 4);
}

TEST_F(RecordTest, ModeChangeAndDeleteRecordsAreLaidOutByteForByte) {
    auto entry = MakeEntry(kVersion1, "old", 0x77, 5, 1);
    const uint64_t nonce = 0x1234;
    // The proof of the old password stops one link short of the entry's base count: 5 gives 4. New
    // hashes are salted with the nonce and run twice the base, hence the 10 below.
    Bytes proof = hashOf(kVersion1, "old", 0x77, 4);

    SecureBytes mode;
    ASSERT_EQ(BuildModeRecord(nonce, kVersion1, &entry, "old", -1, 0, mode), 0);
    // 8 header bytes, 16 for the identifier, 32 for the proof, 32 for the new hash and 2 at the
    // end make 90. Here -1 is stored as a whole byte, 0xFF.
    ASSERT_EQ(mode.size(), 90u);
    EXPECT_EQ(u32At(mode, 0), 4u);
    EXPECT_EQ(u32At(mode, 4), 90u);
    EXPECT_EQ(slice(mode, 8, 16), userId());
    EXPECT_EQ(slice(mode, 24, 32), proof);
    EXPECT_EQ(slice(mode, 56, 32), hashOf(kVersion1, "old", nonce, 10));
    EXPECT_EQ(mode[88], 0xFF);
    EXPECT_EQ(mode[89], 0);

    SecureBytes change;
    ASSERT_EQ(BuildChangePasswordRecord(nonce, kVersion1, &entry, "old", "new", -1, change), 0);
    // The first 88 bytes follow the mode record's layout. Then come the identifier, the new hash
    // again and a four-byte flags word, in which mode -1 appears as 3: 88 + 16 + 32 + 4 = 140.
    ASSERT_EQ(change.size(), 140u);
    EXPECT_EQ(u32At(change, 0), 3u);
    EXPECT_EQ(u32At(change, 4), 140u);
    EXPECT_EQ(slice(change, 8, 16), userId());
    EXPECT_EQ(slice(change, 24, 32), proof);
    EXPECT_EQ(slice(change, 56, 32), hashOf(kVersion1, "new", nonce, 10));
    EXPECT_EQ(slice(change, 88, 16), userId());
    EXPECT_EQ(slice(change, 104, 32), slice(change, 56, 32));
    EXPECT_EQ(u32At(change, 136), 3u);
    // Without a new password only the mode changes.
    ASSERT_EQ(BuildChangePasswordRecord(nonce, kVersion1, &entry, "old", "", 2, change), 0);
    EXPECT_EQ(change.size(), 90u);
    EXPECT_EQ(change[88], 2);

    SecureBytes removal;
    ASSERT_EQ(BuildDeletePasswordRecord(nonce, kVersion1, &entry, "old", removal), 0);
    // The new hash is 32 zero bytes, and the identifier follows without a second hash or flags: 88
    // + 16 = 104.
    ASSERT_EQ(removal.size(), 104u);
    EXPECT_EQ(u32At(removal, 0), 2u);
    EXPECT_EQ(u32At(removal, 4), 104u);
    EXPECT_EQ(slice(removal, 8, 16), userId());
    EXPECT_EQ(slice(removal, 24, 32), proof);
    EXPECT_EQ(slice(removal, 56, 32), Bytes(32, 0));
    EXPECT_EQ(slice(removal, 88, 16), userId());

    EXPECT_EQ(BuildDeletePasswordRecord(nonce, kVersion1, nullptr, "old", removal), 4);
    EXPECT_EQ(BuildModeRecord(nonce, kVersion1, &entry, nullptr, 1, 0, removal), 4);
}

TEST_F(RecordTest, ProofsOfSmallBasesUseTheSingleHmac) {
    // One less than the base is 0 for base 1 and wraps to 0xFFFFFFFF for base 0. Both must end
    // after the first HMAC, or base 0 would run for billions of links.
    for (uint32_t base : {0u, 1u}) {
        auto entry = MakeEntry(kVersion2, "old", 3, 1, 1);
        entry.baseIterations = base;
        SecureBytes record;
        ASSERT_EQ(BuildDeletePasswordRecord(0, kVersion2, &entry, "old", record), 0);
        EXPECT_EQ(slice(record, 24, 32), hashOf(kVersion2, "old", 3, 1)) << base;
    }
}

TEST(IterationCalibration, MeasuresPbkdf2WithTheSystemLibrary) {
    // The measured count varies with the machine and its load, so just the lower bound of 1 is
    // checked.
    EXPECT_GE(MeasurePbkdf2Iterations(14, 1.0), 1u);
}
