/*
 * Plays the firmware's side of the password protocol on a DirectoryStore. install publishes the
 * markers, version and nonce; the code under test then leaves a command record, and applyCommand
 * checks it against the stored entry, rewrites or removes the list, consumes the command and
 * publishes the next nonce. The nonce is the shared state that matters: a changed hash is stored
 * with the current nonce as its salt, so records must be built from the value published last.
 * MakeEntry prepares list entries directly, without a command.
 */
#include "tests/firmware/support/TrbSimulator.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstring>

#include "firmware/common/FirmwareVariables.h"

namespace halvex::test {

namespace {

uint32_t loadU32(const uint8_t* in) {
    return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
}

// The link a chain of `count` iterations ends on (0, 1 and 0xFFFFFFFF all end on the first).
uint32_t chainIndex(uint32_t count) { return (count == 0 || count == 0xFFFFFFFFu) ? 1 : count; }

// Low byte first: little(0x10001, 4) gives 01 00 01 00.
Bytes little(uint64_t value, int width) {
    Bytes out;
    for (int i = 0; i < width; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    return out;
}

}  // namespace

TrbSimulator::TrbSimulator(DirectoryStore& store, uint16_t version, uint64_t nonce)
    : store_(store), version_(version), nonce_(nonce) {}

std::string TrbSimulator::listName() { return FullVariableName(kTrbPasswordListNamespace, kTrbPasswordListName); }
std::string TrbSimulator::commandName() { return FullVariableName(kTrbCommandNamespace, kTrbCommandName); }
std::string TrbSimulator::nonceName() const {
    return FullVariableName(kTrbPasswordListNamespace, version_ == 1 ? kTrbNonceVersion1Name : kTrbNonceName);
}

// No password list is written, so the simulator starts with no password set unless the store
// already holds one.
void TrbSimulator::install() {
    store_.put(FullVariableName(kTrbMarkerNamespace, kTrbFirstMarkerName), little(0x10000, 8));
    store_.put(FullVariableName(kTrbMarkerNamespace, kTrbSecondMarkerName), little(0x10001, 4));
    store_.put(FullVariableName(kTrbPasswordListNamespace, kTrbVersionName), little(version_, 4));
    store_.put(nonceName(), little(nonce_, 8));
}

void TrbSimulator::setList(const Bytes& list) { store_.put(listName(), list); }

// Only the first entry of the list is looked at. A missing or short list, or a first entry with
// another identifier, counts as no password.
std::optional<TrbEfiUserPwListEntry> TrbSimulator::userEntry() const {
    auto list = store_.value(listName());
    if (!list || list->size() < TrbEfiUserPwListEntry::kSize) return std::nullopt;
    auto entry = TrbEfiUserPwListEntry::parse(list->data());
    if (!GuidsAreEqual(entry.identifier, kTrbUserIdentifier)) return std::nullopt;
    return entry;
}

// No entry means the list file is deleted; otherwise the whole list is replaced by this single
// entry.
void TrbSimulator::writeEntry(const std::optional<TrbEfiUserPwListEntry>& entry) {
    if (!entry) {
        std::filesystem::remove(store_.fileFor(listName()));
        return;
    }
    Bytes list(TrbEfiUserPwListEntry::kSize);
    entry->serialize(list.data());
    setList(list);
}

// The firmware cannot recompute the chain from the password; it continues the proof's chain to
// the stored hash's length and compares.
bool TrbSimulator::proofMatches(const TrbEfiUserPwListEntry& entry, const uint8_t* proof) const {
    // With base 1000 and 2000 hash iterations the proof is link 999 and the stored hash link 2000,
    // so 1001 more rounds are run. A base of 0 wraps to 0xFFFFFFFF, which chainIndex turns into 1.
    uint32_t from = chainIndex(entry.baseIterations - 1), to = chainIndex(entry.hashIterations);
    // The chain cannot be run backwards, so a proof beyond the stored hash can never match.
    if (from > to) return false;
    uint8_t salt[8], digest[32];
    for (int i = 0; i < 8; ++i) salt[i] = static_cast<uint8_t>(entry.salt >> (8 * i));
    std::memcpy(digest, proof, 32);
    for (uint32_t i = from; i < to; ++i) {
        unsigned int length = 32;
        uint8_t next[32];
        // The previous digest is the key and the salt is the message. The result goes to a
        // separate buffer, so the key is not overwritten while in use.
        HMAC(EVP_sha256(), digest, 32, salt, 8, next, &length);
        std::memcpy(digest, next, 32);
    }
    return CRYPTO_memcmp(digest, entry.hash.data(), 32) == 0;
}

// Returns an empty string on success and the reason otherwise. Each refusal returns before
// anything is written, so the list, the command record and the nonce stay as they were.
std::string TrbSimulator::applyCommand() {
    auto record = store_.value(commandName());
    if (!record) return "no command";
    if (record->size() < 8) return "short record";
    const uint8_t* r = record->data();
    uint32_t command = loadU32(r), size = loadU32(r + 4);
    auto entry = userEntry();
    // Reads 16 bytes without a bounds check, so callers test the record size first, in the same ||
    // chain.
    auto identifierAt = [&](std::size_t offset) {
        return GuidsAreEqual(EfiGuid::fromBytes(r + offset), kTrbUserIdentifier);
    };

    // Deleting leaves this empty, which makes writeEntry remove the list.
    std::optional<TrbEfiUserPwListEntry> result;
    switch (command) {
    case kTrbCommandNewPassword:
        // Here the size field counts only the entry after the 8-byte header; in the other commands
        // it counts the whole record.
        if (size != TrbEfiUserPwListEntry::kSize || record->size() != 8 + TrbEfiUserPwListEntry::kSize)
            return "bad new-password record";
        if (entry) return "a password is already set";
        result = TrbEfiUserPwListEntry::parse(r + 8);
        if (!GuidsAreEqual(result->identifier, kTrbUserIdentifier)) return "foreign identifier";
        break;
    case kTrbCommandDeletePassword:
        // The proof lies at 24, after the header and a 16-byte identifier. The second identifier
        // at 88 ends the record at 104.
        if (size != 104 || record->size() != 104 || !identifierAt(8) || !identifierAt(88)) return "bad delete record";
        if (!entry) return "no password";
        if (!proofMatches(*entry, r + 24)) return "wrong current password";
        break;
    case kTrbCommandChangePassword:
        if (size != 140 || record->size() != 140 || !identifierAt(8) || !identifierAt(88)) return "bad change record";
        // The new hash is sent twice, at 56 and at 104, and both copies must agree. The mode word
        // at 136 then completes the 140 bytes.
        if (std::memcmp(r + 56, r + 104, 32) != 0) return "new hashes differ";
        if (!entry) return "no password";
        if (!proofMatches(*entry, r + 24)) return "wrong current password";
        // Starting from the old entry keeps its iteration counts, so the new hash must have been
        // computed with those counts and the current nonce.
        result = entry;
        std::memcpy(result->hash.data(), r + 56, 32);
        result->salt = nonce_;
        // Only modes 1 and 2 replace the low two bits: flags 5 with mode 2 become 6. Any other
        // value leaves the flags alone.
        if (uint32_t mode = loadU32(r + 136); mode == 1 || mode == 2) result->flags = (result->flags & ~3u) | mode;
        break;
    case kTrbCommandChangeMode:
        if (size != 90 || record->size() != 90 || !identifierAt(8)) return "bad mode record";
        if (!entry) return "no password";
        if (!proofMatches(*entry, r + 24)) return "wrong current password";
        result = entry;
        // A mode change also replaces the hash and salt, so the same password is stored afresh
        // under the current nonce. The mode here is the single byte at 88.
        std::memcpy(result->hash.data(), r + 56, 32);
        result->salt = nonce_;
        if (r[88] == 1 || r[88] == 2) result->flags = (result->flags & ~3u) | r[88];
        break;
    default:
        return "unknown command";
    }
    writeEntry(result);
    std::filesystem::remove(store_.fileFor(commandName()));
    // The nonce advances only after a successful command, and after the entry has taken the old
    // value as its salt.
    ++nonce_;
    store_.put(nonceName(), little(nonce_, 8));
    return {};
}

TrbEfiUserPwListEntry MakeEntry(TrbVersion version, const char* password, uint64_t salt, uint32_t base,
                                uint32_t mode, const EfiGuid& identifier) {
    TrbEfiUserPwListEntry entry;
    entry.identifier = identifier;
    entry.salt = salt;
    entry.baseIterations = base;
    // Doubling the base puts the stored hash further along the chain than the proof at base - 1,
    // which proofMatches needs.
    entry.hashIterations = 2 * base;
    entry.flags = mode;
    SecureBytes form;
    std::size_t length = PasswordToUTF16(password, form, version);
    // The hash is computed for the user identifier even when the entry carries another one, so
    // such an entry differs only in its identifier field.
    ComputePasswordHash(version, kTrbUserIdentifier, form.data(), length, salt, entry.hashIterations,
                        entry.hash.data());
    return entry;
}

}  // namespace halvex::test
