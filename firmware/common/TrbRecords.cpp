#include "firmware/common/TrbRecords.h"

#include <cstring>
#include <new>
#include <string>

#include "firmware/common/FirmwareStatus.h"

namespace {

void storeU32(uint8_t* out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}
void storeU64(uint8_t* out, uint64_t value) {
    for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}
uint32_t loadU32(const uint8_t* in) {
    return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
}
uint64_t loadU64(const uint8_t* in) {
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = value << 8 | in[i];
    return value;
}

void storeHeader(uint8_t* out, uint32_t command, uint32_t size) {
    storeU32(out, command);
    storeU32(out + 4, size);
}
void storeGuid(uint8_t* out, const EfiGuid& guid) {
    auto bytes = guid.bytes();
    std::memcpy(out, bytes.data(), bytes.size());
}

// The chain over one password: its form is made, hashed and wiped here.
int32_t hashPassword(TrbVersion version, const char* password, uint64_t salt, uint32_t count, uint8_t* out) {
    SecureBytes form;
    std::size_t length = PasswordToUTF16(password, form, version);
    if (length == 0) return kFirmwareNoMemory;
    int32_t status = ComputePasswordHash(version, kTrbUserIdentifier, form.data(), length, salt, count, out);
    SecureClear(form);
    return status;
}

// The proof that the caller knows the current password.
int32_t proveCurrentPassword(TrbVersion version, const TrbEfiUserPwListEntry& entry, const char* current,
                             uint8_t* out) {
    return hashPassword(version, current, entry.salt, entry.baseIterations - 1, out);
}

bool allocate(SecureBytes& record, std::size_t size) {
    try {
        SecureClear(record);
        record.assign(size, 0);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace

void TrbEfiUserPwListEntry::serialize(uint8_t out[kSize]) const {
    storeGuid(out, identifier);
    std::memcpy(out + 16, hash.data(), hash.size());
    storeU64(out + 48, salt);
    out[56] = spare;
    storeU32(out + 57, baseIterations);
    storeU32(out + 61, hashIterations);
    storeU32(out + 65, flags);
}

TrbEfiUserPwListEntry TrbEfiUserPwListEntry::parse(const uint8_t bytes[kSize]) {
    TrbEfiUserPwListEntry entry;
    entry.identifier = EfiGuid::fromBytes(bytes);
    std::memcpy(entry.hash.data(), bytes + 16, entry.hash.size());
    entry.salt = loadU64(bytes + 48);
    entry.spare = bytes[56];
    entry.baseIterations = loadU32(bytes + 57);
    entry.hashIterations = loadU32(bytes + 61);
    entry.flags = loadU32(bytes + 65);
    return entry;
}

std::optional<TrbEfiUserPwListEntry> FindUserPasswordEntryInList(const uint8_t* list, std::size_t length) {
    if (!list || length < TrbEfiUserPwListEntry::kSize) return std::nullopt;
    std::size_t count = length / TrbEfiUserPwListEntry::kSize;
    // The firmware's list is examined at every second entry.
    for (std::size_t position = 0; position < count; position += 2) {
        auto entry = TrbEfiUserPwListEntry::parse(list + position * TrbEfiUserPwListEntry::kSize);
        if (GuidsAreEqual(entry.identifier, kTrbUserIdentifier)) return entry;
    }
    return std::nullopt;
}

std::optional<TrbEfiUserPwListEntry> FindUserPasswordEntry() {
    std::string name = FullVariableName(kTrbPasswordListNamespace, kTrbPasswordListName);
    SecureBytes list;
    if (AppendDataFromNvram(&name, &list) != kFirmwareSuccess) return std::nullopt;
    return FindUserPasswordEntryInList(list.data(), list.size());
}

int32_t BuildNewPasswordRecord(uint64_t nonce, TrbVersion version, const char* newPassword, int32_t mode,
                               SecureBytes& record) {
    if (!newPassword || !*newPassword) return kFirmwareBadArgument;
    SecureBytes form;
    std::size_t length = PasswordToUTF16(newPassword, form, version);
    if (length == 0) return kFirmwareNoMemory;
    uint32_t base = CalibrateIterations(length);
    if (base == 0) base = 1;
    if (base > 0x7FFFFFFF) base = 0x7FFFFFFF;

    TrbEfiUserPwListEntry entry;
    entry.identifier = kTrbUserIdentifier;
    entry.salt = nonce;
    entry.baseIterations = base;
    entry.hashIterations = 2 * base;
    entry.flags = static_cast<uint32_t>(mode) & 3;
    int32_t status = ComputePasswordHash(version, kTrbUserIdentifier, form.data(), length, nonce,
                                         entry.hashIterations, entry.hash.data());
    SecureClear(form);
    if (status != kFirmwareSuccess) return status;
    if (!allocate(record, kTrbNewPasswordRecordSize)) return kFirmwareNoMemory;
    // The size field carries the entry's size here, unlike every other command.
    storeHeader(record.data(), kTrbCommandNewPassword, TrbEfiUserPwListEntry::kSize);
    entry.serialize(record.data() + TrbCommandHeader::kSize);
    return kFirmwareSuccess;
}

int32_t BuildModeRecord(uint64_t nonce, TrbVersion version, const TrbEfiUserPwListEntry* entry,
                        const char* currentPassword, int32_t mode, uint8_t extra, SecureBytes& record) {
    if (!entry || !currentPassword) return kFirmwareBadArgument;
    uint8_t proof[kPasswordHashSize], rehash[kPasswordHashSize];
    int32_t status = proveCurrentPassword(version, *entry, currentPassword, proof);
    if (status == kFirmwareSuccess)
        status = hashPassword(version, currentPassword, nonce, entry->hashIterations, rehash);
    if (status == kFirmwareSuccess && !allocate(record, kTrbModeRecordSize)) status = kFirmwareNoMemory;
    if (status == kFirmwareSuccess) {
        uint8_t* r = record.data();
        storeHeader(r, kTrbCommandChangeMode, kTrbModeRecordSize);
        storeGuid(r + 8, kTrbUserIdentifier);
        std::memcpy(r + 24, proof, kPasswordHashSize);
        std::memcpy(r + 56, rehash, kPasswordHashSize);
        r[88] = static_cast<uint8_t>(mode & 0xFF);
        r[89] = extra;
    }
    OPENSSL_cleanse(proof, sizeof proof);
    OPENSSL_cleanse(rehash, sizeof rehash);
    return status;
}

int32_t BuildChangePasswordRecord(uint64_t nonce, TrbVersion version, const TrbEfiUserPwListEntry* entry,
                                  const char* currentPassword, const char* newPassword, int32_t mode,
                                  SecureBytes& record) {
    if (!entry || !currentPassword) return kFirmwareBadArgument;
    // An empty new password would set an empty password: only the mode changes then.
    if (!newPassword || !*newPassword)
        return BuildModeRecord(nonce, version, entry, currentPassword, mode, 0, record);
    uint8_t proof[kPasswordHashSize], newHash[kPasswordHashSize];
    int32_t status = proveCurrentPassword(version, *entry, currentPassword, proof);
    if (status == kFirmwareSuccess) status = hashPassword(version, newPassword, nonce, entry->hashIterations, newHash);
    if (status == kFirmwareSuccess && !allocate(record, kTrbChangePasswordRecordSize)) status = kFirmwareNoMemory;
    if (status == kFirmwareSuccess) {
        uint8_t* r = record.data();
        storeHeader(r, kTrbCommandChangePassword, kTrbChangePasswordRecordSize);
        storeGuid(r + 8, kTrbUserIdentifier);
        std::memcpy(r + 24, proof, kPasswordHashSize);
        std::memcpy(r + 56, newHash, kPasswordHashSize);
        storeGuid(r + 88, kTrbUserIdentifier);
        std::memcpy(r + 104, newHash, kPasswordHashSize);
        storeU32(r + 136, static_cast<uint32_t>(mode) & 3);
    }
    OPENSSL_cleanse(proof, sizeof proof);
    OPENSSL_cleanse(newHash, sizeof newHash);
    return status;
}

int32_t BuildDeletePasswordRecord(uint64_t, TrbVersion version, const TrbEfiUserPwListEntry* entry,
                                  const char* currentPassword, SecureBytes& record) {
    if (!entry || !currentPassword) return kFirmwareBadArgument;
    uint8_t proof[kPasswordHashSize];
    int32_t status = proveCurrentPassword(version, *entry, currentPassword, proof);
    if (status == kFirmwareSuccess && !allocate(record, kTrbDeletePasswordRecordSize)) status = kFirmwareNoMemory;
    if (status == kFirmwareSuccess) {
        uint8_t* r = record.data();
        storeHeader(r, kTrbCommandDeletePassword, kTrbDeletePasswordRecordSize);
        storeGuid(r + 8, kTrbUserIdentifier);
        std::memcpy(r + 24, proof, kPasswordHashSize);
        storeGuid(r + 88, kTrbUserIdentifier);
    }
    OPENSSL_cleanse(proof, sizeof proof);
    return status;
}
