#pragma once
// The state of one fwguardctl run: the firmware generation, the newer firmware's data and the
// parsed options.

#include <cstdint>
#include <optional>
#include <string>

#include "firmware/common/FirmwareVariables.h"
#include "firmware/common/SecureBytes.h"
#include "firmware/common/TrbRecords.h"

inline constexpr int32_t kUsageError = -1;

struct ToolOptions {
    int32_t mode = kTrbModeNone;  // 1 command, 2 full
    bool deletePassword = false;
    bool haveGet = false, haveSet = false;
    std::string getName, setName;
    SecureString oldPassword, newPassword;
    bool passwordFromInput = false;  // -P
};

class ToolState {
public:
    bool hasTRB = false;
    ToolOptions options;

    // Read once; a failed read keeps nothing, so the next use reads again.
    int32_t CachedTrbVersion(TrbVersion& version);
    int32_t CachedTrbNonce(uint64_t& nonce);
    // The user's entry, kept once found.
    const TrbEfiUserPwListEntry* userEntry();
    bool IsPasswordSet();
    // 2 "full", 1 "command", -1 otherwise; re-read while -1.
    int32_t GetModeOverride();

private:
    std::optional<TrbVersion> version_;
    std::optional<uint64_t> nonce_;
    std::optional<TrbEfiUserPwListEntry> entry_;
    int32_t modeOverride_ = -1;
};

void PrintUsage();
bool IsEmptyString(const char* text);
bool IsEmptyString(const SecureString& text);
bool IsValidPassword(const char* text, std::size_t length);

// Asks on the terminal until the answer verifies; -3 at end of input or without a terminal.
int32_t PromptForCurrentPassword(ToolState& state, SecureString& answer);

int32_t CopyVariableToOutput(const std::string& name);
int32_t StoreInputInVariable(const std::string& name);
int32_t RunPasswordOperation(ToolState& state);
