/*
 * Answers questions about the firmware's password state, reading each item when first asked and
 * keeping it for the rest of the run. The nonce is read with the version as input, so
 * CachedTrbNonce() goes through CachedTrbVersion() first. IsPasswordSet() looks at the user's
 * entry or at two plain variables, depending on hasTRB, which the caller must have set beforehand.
 */
#include "firmware/fwguardctl/ToolState.h"

#include <cstring>

#include "firmware/common/FirmwareStatus.h"
#include "firmware/common/LowAsciiRule.h"

int32_t ToolState::CachedTrbVersion(TrbVersion& version) {
    if (!version_) {
        TrbVersion read;
        if (int32_t status = GetTrbVersion(&read)) return status;
        version_ = read;
    }
    version = *version_;
    return kFirmwareSuccess;
}

int32_t ToolState::CachedTrbNonce(uint64_t& nonce) {
    if (!nonce_) {
        TrbVersion version;
        if (int32_t status = CachedTrbVersion(version)) return status;
        uint64_t read = 0;
        if (int32_t status = GetTrbNonce(&version, &read)) return status;
        nonce_ = read;
    }
    nonce = *nonce_;
    return kFirmwareSuccess;
}

const TrbEfiUserPwListEntry* ToolState::userEntry() {
    if (!entry_) entry_ = FindUserPasswordEntry();
    // The pointer leads into entry_ itself, so it must not outlive this ToolState.
    return entry_ ? &*entry_ : nullptr;
}

// A short text variable, up to its first zero byte and at most 128 bytes.
static bool readShortText(const char* name, std::string& text) {
    if (GetStringProperty(name, text) != kFirmwareSuccess) return false;
    if (text.size() > 128) text.resize(128);
    // Text after a zero byte is ignored: "full", a zero and more bytes compare equal to "full".
    if (auto zero = text.find('\0'); zero != std::string::npos) text.resize(zero);
    return true;
}

bool ToolState::IsPasswordSet() {
    if (hasTRB) {
        const TrbEfiUserPwListEntry* entry = userEntry();
        return entry && entry->securityMode() != 0;
    }
    std::string mode;
    SecureBytes password;
    if (!readShortText(kSecurityModeName, mode)) return false;
    if (GetDataProperty(kSecurityPasswordName, password) != kFirmwareSuccess) return false;
    // An empty value or one that starts with a zero byte counts as no password, whatever the mode
    // says.
    if (password.empty() || password[0] == 0) return false;
    return mode == "command" || mode == "full";
}

int32_t ToolState::GetModeOverride() {
    if (modeOverride_ != -1) return modeOverride_;
    std::string text;
    if (!readShortText(kSecurityModeOverrideName, text)) return -1;
    if (text == "full") modeOverride_ = 2;
    else if (text == "command") modeOverride_ = 1;
    return modeOverride_;
}

bool IsEmptyString(const char* text) { return !text || !*text; }
bool IsEmptyString(const SecureString& text) { return text.empty(); }

bool IsValidPassword(const char* text, std::size_t length) {
    // Null is refused before a string_view is built over it.
    return text && PasswordUtf8IsValid(std::string_view(text, length));
}
