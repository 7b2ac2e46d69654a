#pragma once
// Reading, writing and deleting firmware variables, and telling the two firmware generations
// apart. Names are plain ("security-mode") or full ("GUID:name"); see VariableStore.

#include <cstddef>
#include <cstdint>
#include <string>

#include "firmware/common/EfiGuid.h"
#include "firmware/common/SecureBytes.h"

// Variable names of the newer (TRB) firmware.
inline constexpr const char* kTrbFirstMarkerName = "FwGuardSupported";
inline constexpr const char* kTrbSecondMarkerName = "FwGuardTrbInterfaces";
inline constexpr const char* kTrbVersionName = "TrbVersn";
inline constexpr const char* kTrbNonceVersion1Name = "TrbNonc1";
inline constexpr const char* kTrbNonceName = "TrbNonce";
inline constexpr const char* kTrbPasswordListName = "TrbPwLst";
inline constexpr const char* kTrbCommandName = "TrbCmdVar";
// Variables of the older firmware (plain names).
inline constexpr const char* kSecurityModeName = "security-mode";
inline constexpr const char* kSecurityPasswordName = "security-password";
inline constexpr const char* kSecurityModeOverrideName = "security-mode-override";

// Given as the name to SaveStringProperty, it deletes the variable named by the value. It holds
// a "/", so no variable can carry this name.
inline constexpr const char* kDeleteVariableRequest = "/delete";

// Every caller builds full names into a buffer of this size.
inline constexpr std::size_t kFullVariableNameSize = 128;

// The mask of the older firmware's stored password.
inline constexpr uint8_t kPasswordMask = 0xA5;

struct TrbVersion {
    uint16_t primary = 0;    // 1 selects the version-1 nonce, password form and hash key
    uint16_t secondary = 0;  // not used
};

void MaskBytes(std::size_t length, uint8_t* bytes);
void MaskBytes(std::size_t length, char* bytes);

// 4 when the buffer cannot hold GUID text, ":", the name and a NUL.
int32_t BuildFullVariableName(const EfiGuid& space, const char* name, char* buffer, std::size_t size);

int32_t GetStringProperty(const char* name, std::string& text);
int32_t GetDataProperty(const char* name, SecureBytes& data);
// Appends the variable's bytes; 4 when the name or the buffer is missing.
int32_t AppendDataFromNvram(const std::string* name, SecureBytes* data);
// Copies at most the first 8 bytes of the value into the slot.
int32_t GetPropertyValue(const char* name, uint8_t slot[8]);

// The writing routines print their store failures as "ERROR | <routine> | ..." lines on
// standard error.
int32_t SaveStringProperty(const char* name, const char* value);
int32_t SaveDataToNvram(const std::string& name, const uint8_t* data, std::size_t length);
inline int32_t SaveDataToNvram(const std::string& name, const SecureBytes& data) {
    return SaveDataToNvram(name, data.data(), data.size());
}
// The delete request of SaveStringProperty.
int32_t DeleteVariable(const char* name);

// True when both markers are readable and have bit 16 set in their low 32 bits.
bool DetectTRB();
int32_t GetTrbVersion(TrbVersion* version);
int32_t GetTrbNonce(const TrbVersion* version, uint64_t* nonce);

// The full name of a TRB variable; empty on failure.
std::string FullVariableName(const EfiGuid& space, const char* name);
