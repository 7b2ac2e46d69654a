// Checking, setting, changing and removing the password and its mode on both firmware generations.

#include <cstdio>
#include <cstring>

#include "firmware/common/FirmwareStatus.h"
#include "firmware/fwguardctl/ToolState.h"

namespace {

void printStatus(const char* format, int32_t status) { std::fprintf(stderr, format, static_cast<uint32_t>(status)); }

// The newer firmware: one command record in the command variable.
int32_t runNewerFirmware(ToolState& state) {
    ToolOptions& options = state.options;
    TrbVersion version;
    uint64_t nonce = 0;
    if (int32_t status = state.CachedTrbVersion(version)) return status;
    if (int32_t status = state.CachedTrbNonce(nonce)) return status;

    SecureString current;
    if (state.IsPasswordSet()) {
        const TrbEfiUserPwListEntry* entry = state.userEntry();
        if (!options.oldPassword.empty() &&
            VerifyPassword(version, options.oldPassword.c_str(), *entry) == kFirmwareSuccess) {
            current = options.oldPassword;
        } else if (int32_t status = PromptForCurrentPassword(state, current)) {
            std::fprintf(stderr, "Error, the current password could not be read.\n");
            return status;
        }
    } else {
        current = options.oldPassword;
    }
    SecureClear(options.oldPassword);

    const TrbEfiUserPwListEntry* entry = state.userEntry();
    SecureBytes record;
    int32_t status;
    if (options.deletePassword) {
        if (!entry) return kFirmwareSuccess;
        status = BuildDeletePasswordRecord(nonce, version, entry, current.c_str(), record);
    } else if (!entry) {
        if (options.mode == kTrbModeNone) {
            std::fprintf(stderr, "Error, no mode provided.\n");
            return kUsageError;
        }
        status = BuildNewPasswordRecord(nonce, version, options.newPassword.c_str(), options.mode, record);
    } else if (!options.newPassword.empty()) {
        status = BuildChangePasswordRecord(nonce, version, entry, current.c_str(), options.newPassword.c_str(),
                                           options.mode, record);
    } else {
        status = BuildModeRecord(nonce, version, entry, current.c_str(), options.mode, 0, record);
    }
    SecureClear(current);
    SecureClear(options.newPassword);
    if (status != kFirmwareSuccess) {
        printStatus("Error: %x\n", status);
        return status;
    }

    char name[kFullVariableNameSize];
    if (int32_t built = BuildFullVariableName(kTrbCommandNamespace, kTrbCommandName, name, sizeof name)) return built;
    return SaveDataToNvram(name, record);
}

// The older firmware: plain variables; the old password is never consulted.
int32_t runOlderFirmware(ToolState& state) {
    ToolOptions& options = state.options;
    int32_t status;
    if (options.deletePassword) {
        status = SaveDataToNvram(kSecurityPasswordName, nullptr, 0);
        if (status != kFirmwareSuccess) {
            printStatus("error deleting password: %x\n", status);
            return status;
        }
        status = DeleteVariable(kSecurityModeName);
        if (status != kFirmwareSuccess) {
            printStatus("error deleting mode: %x\n", status);
            return status;
        }
        return DeleteVariable(kSecurityModeOverrideName);
    }

    bool havePassword = !options.newPassword.empty();
    bool haveMode = options.mode != kTrbModeNone;
    if (havePassword) {
        SecureString masked = options.newPassword;
        SecureClear(options.newPassword);
        MaskBytes(masked.size(), masked.data());
        // The mask has its high bit set, so no allowed character becomes a zero byte.
        std::size_t length = std::strlen(masked.c_str());
        status = SaveDataToNvram(kSecurityPasswordName, reinterpret_cast<const uint8_t*>(masked.data()), length);
        SecureClear(masked);
        if (status != kFirmwareSuccess) {
            printStatus("error: %x\n", status);
            return status;
        }
    }
    if (haveMode) {
        status = SaveStringProperty(kSecurityModeName, options.mode == 2 ? "full" : "command");
        if (status != kFirmwareSuccess) {
            printStatus("error: %x\n", status);
            return status;
        }
    }
    if (!havePassword && state.GetModeOverride() == -1) return kFirmwareSuccess;
    if (!haveMode) {
        status = SaveStringProperty(kSecurityModeName, state.GetModeOverride() == 2 ? "full" : "command");
        // Deleting the override after a failed mode write would lose the mode it holds.
        if (status != kFirmwareSuccess) {
            printStatus("error: %x\n", status);
            return status;
        }
    }
    return DeleteVariable(kSecurityModeOverrideName);
}

}  // namespace

int32_t RunPasswordOperation(ToolState& state) {
    ToolOptions& options = state.options;
    bool haveMode = options.mode != kTrbModeNone;
    bool havePassword = !IsEmptyString(options.newPassword);
    if (!options.deletePassword && IsEmptyString(options.oldPassword) && !haveMode && !havePassword) {
        std::fprintf(stderr, "Error, invalid arguments.\n\n");
        PrintUsage();
        return kUsageError;
    }
    if (!state.IsPasswordSet() && ((haveMode && !havePassword) || (havePassword && !haveMode))) {
        std::fprintf(stderr, "Error, invalid arguments.\n\n");
        PrintUsage();
        return kUsageError;
    }
    return state.hasTRB ? runNewerFirmware(state) : runOlderFirmware(state);
}
