#pragma once
// The newer firmware's password list entries and the four command records.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "firmware/common/EfiGuid.h"
#include "firmware/common/FirmwareVariables.h"
#include "firmware/common/PasswordHash.h"
#include "firmware/common/SecureBytes.h"

// One 69-byte entry of the password list (packed, little-endian).
struct TrbEfiUserPwListEntry {
    EfiGuid identifier;
    std::array<uint8_t, kPasswordHashSize> hash{};
    uint64_t salt = 0;
    uint8_t spare = 0;
    uint32_t baseIterations = 0;  // proofs of the current password use baseIterations - 1
    uint32_t hashIterations = 0;
    uint32_t flags = 0;           // bits 0-1: the security mode (1 command, 2 full)

    static constexpr std::size_t kSize = 69;
    void serialize(uint8_t out[kSize]) const;
    static TrbEfiUserPwListEntry parse(const uint8_t bytes[kSize]);
    uint32_t securityMode() const { return flags & 3; }

    TrbEfiUserPwListEntry() = default;
    TrbEfiUserPwListEntry(const TrbEfiUserPwListEntry&) = default;
    TrbEfiUserPwListEntry& operator=(const TrbEfiUserPwListEntry&) = default;
    ~TrbEfiUserPwListEntry() { OPENSSL_cleanse(hash.data(), hash.size()); }
};

struct TrbCommandHeader {
    uint32_t command = 0;
    uint32_t size = 0;
    static constexpr std::size_t kSize = 8;
};

enum : uint32_t {
    kTrbCommandNewPassword = 0,
    kTrbCommandDeletePassword = 2,
    kTrbCommandChangePassword = 3,
    kTrbCommandChangeMode = 4,
};

inline constexpr std::size_t kTrbNewPasswordRecordSize = 77;
inline constexpr std::size_t kTrbModeRecordSize = 90;
inline constexpr std::size_t kTrbChangePasswordRecordSize = 140;
inline constexpr std::size_t kTrbDeletePasswordRecordSize = 104;

// Mode values: 1 command, 2 full, -1 none given.
inline constexpr int32_t kTrbModeNone = -1;

// Scans every second entry of a list (positions 0, 2, 4, ...) for the user identifier.
std::optional<TrbEfiUserPwListEntry> FindUserPasswordEntryInList(const uint8_t* list, std::size_t length);
// Reads the password list variable and scans it.
std::optional<TrbEfiUserPwListEntry> FindUserPasswordEntry();

int32_t BuildNewPasswordRecord(uint64_t nonce, TrbVersion version, const char* newPassword, int32_t mode,
                               SecureBytes& record);
int32_t BuildModeRecord(uint64_t nonce, TrbVersion version, const TrbEfiUserPwListEntry* entry,
                        const char* currentPassword, int32_t mode, uint8_t extra, SecureBytes& record);
// Without a new password (missing or empty) this builds the mode record instead.
int32_t BuildChangePasswordRecord(uint64_t nonce, TrbVersion version, const TrbEfiUserPwListEntry* entry,
                                  const char* currentPassword, const char* newPassword, int32_t mode,
                                  SecureBytes& record);
int32_t BuildDeletePasswordRecord(uint64_t nonce, TrbVersion version, const TrbEfiUserPwListEntry* entry,
                                  const char* currentPassword, SecureBytes& record);
