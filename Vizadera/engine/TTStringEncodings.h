#pragma once
// The text encodings a session can use. Profiles store an encoding as a string-encoding number
// (`CharacterEncoding`); a few of our tables are keyed by the core encoding identifier instead,
// and ICU does the conversion under its own converter names.

#include <cstdint>
#include <span>
#include <string_view>

// String-encoding numbers that change how output is processed.
inline constexpr uint64_t TTStringEncodingUTF8 = 4;
inline constexpr uint64_t TTStringEncodingEUCJP = 3;
inline constexpr uint64_t TTStringEncodingShiftJIS = 8;
inline constexpr uint64_t TTStringEncodingISO2022JP = 21;
inline constexpr uint64_t TTStringEncodingCoreShiftJIS = 0x80000A01;

// Core encoding identifiers that our tables name.
inline constexpr uint32_t TTCoreEncodingInvalid = 0xFFFFFFFF;
inline constexpr uint32_t TTCoreEncodingUTF8 = 0x08000100;
inline constexpr uint32_t TTCoreEncodingEUCJP = 0x0920;
inline constexpr uint32_t TTCoreEncodingDOSJapanese = 0x0420;
inline constexpr uint32_t TTCoreEncodingShiftJIS = 0x0A01;

// One encoding we can convert.
struct TTStringEncodingEntry {
    uint64_t stringEncoding;  // as profiles store it
    uint32_t coreEncoding;
    const char* icuName;  // ICU converter name
    const char* name;     // English name, for lists of encodings
};

// Every encoding we can convert, Unicode encodings first.
std::span<const TTStringEncodingEntry> TTAvailableStringEncodings();

// The entry of a string-encoding number, or nullptr when we cannot convert it.
const TTStringEncodingEntry* TTStringEncodingEntryFor(uint64_t stringEncoding);

// Numbers with the high bit set carry the core identifier in their low bits; the small numbers
// have fixed identifiers. TTCoreEncodingInvalid for a number that has none, and 0 for an
// identifier that is none.
uint32_t TTStringEncodingToCoreEncoding(uint64_t stringEncoding);
uint64_t TTCoreEncodingToStringEncoding(uint32_t coreEncoding);

// The codeset name for LANG ("UTF-8", "eucJP", ...), empty for an encoding without one.
std::string_view TTLocaleCodesetForCoreEncoding(uint32_t coreEncoding);
