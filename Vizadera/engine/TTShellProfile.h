#pragma once
// What a shell reads of its session's profile. The profile model implements it; tests use a stand-in.

#include "host/foundation/TTValue.h"

#include <cstdint>
#include <string>

// Host string-encoding numbers the shell treats specially.
inline constexpr uint32_t TTEncodingUTF8 = 4;
inline constexpr uint32_t TTEncodingShiftJIS = 8;
inline constexpr uint32_t TTEncodingTorvaneJapanese = 0x80000001;

class TTShellProfile {
public:
    virtual ~TTShellProfile() = default;
    virtual std::string name() const = 0;
    virtual std::string terminalType() const = 0;             // TerminalType
    virtual uint32_t characterEncoding() const = 0;           // CharacterEncoding
    virtual bool setLanguageEnvironmentVariables() const = 0; // SetLanguageEnvironmentVariables
    virtual bool escapeNonASCIICharacters() const = 0;        // EscapeNonASCIICharacters
    virtual int shellExitAction() const = 0;                  // shellExitAction: 0, 1 or 2
    // noWarnProcesses: dictionaries {"ProcessName": name} of programs that never make a session dirty.
    virtual TTValue::Array noWarnProcesses() const { return {}; }
};
