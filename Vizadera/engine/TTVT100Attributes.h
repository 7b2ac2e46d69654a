#pragma once
// Attributes of screen text and the runs that carry them over UTF-8 bytes.

#include <cstdint>
#include <cstring>
#include <string>

struct TTBuffer;

// Three 64-bit words: the flags (bits 0-9; the rest stay 0), then the two colour codes. The text
// stores interpret only `tab`; everything else is carried for the view.
struct TTVT100Attributes {
    uint64_t bold : 1 = 0;
    uint64_t dim : 1 = 0;
    uint64_t underline : 1 = 0;
    uint64_t inverted : 1 = 0;
    uint64_t blink : 1 = 0;
    uint64_t invisible : 1 = 0;
    uint64_t tab : 1 = 0;
    uint64_t marked : 1 = 0;
    uint64_t custom : 1 = 0;
    uint64_t italic : 1 = 0;
    uint64_t unusedFlags : 54 = 0;
    uint64_t ansiForegroundColor = 0;
    uint64_t ansiBackgroundColor = 0;

    friend bool operator==(const TTVT100Attributes&, const TTVT100Attributes&) = default;
};
static_assert(sizeof(TTVT100Attributes) == 24);

// Colour codes of both colour fields: 0 the profile's colour, 1-16 its ANSI colours.
inline constexpr uint64_t TTANSIColorMessageForeground = 998;
inline constexpr uint64_t TTANSIColorMessageBackground = 999;
inline constexpr uint64_t TTANSIColorExtendedBase = 1000;  // + n: entry n of the 256-colour palette

inline constexpr TTVT100Attributes TTVT100DefaultAttributes{};

// The attributes of erased cells and of the closing LF: no flags, default text colour.
inline TTVT100Attributes TTVT100EraseAttributes(uint64_t backgroundColor) {
    TTVT100Attributes attributes;
    attributes.ansiBackgroundColor = backgroundColor;
    return attributes;
}

struct TTAttributeRun {
    uint64_t length = 0;  // UTF-8 bytes covered
    TTVT100Attributes attributes;
};
static_assert(sizeof(TTAttributeRun) == 32);

// Runs merge exactly when their attributes are equal and they are not both tab runs, so that
// each tab keeps a run of its own.
inline bool TTAttributesMerge(const TTVT100Attributes& a, const TTVT100Attributes& b) {
    // The flag fields fill their word: comparing the three words compares every field at once.
    // Read one by one, the words stay in registers (arrays of them go through memory).
    const auto* p = reinterpret_cast<const unsigned char*>(&a);
    const auto* q = reinterpret_cast<const unsigned char*>(&b);
    uint64_t a0, a1, a2, b0, b1, b2;
    std::memcpy(&a0, p, 8);
    std::memcpy(&a1, p + 8, 8);
    std::memcpy(&a2, p + 16, 8);
    std::memcpy(&b0, q, 8);
    std::memcpy(&b1, q + 8, 8);
    std::memcpy(&b2, q + 16, 8);
    return ((a0 ^ b0) | (a1 ^ b1) | (a2 ^ b2)) == 0 && !a.tab;
}

// Whether none of the runs is empty and no two neighbours merge: appended one by one they then
// stay as they are, and only the first may merge into the run before them. (A row's runs
// seldom merge: it is cheaper to ask than to merge them one by one.)
inline bool TTAttributeRunsApart(const TTAttributeRun* runs, uint64_t count) {
    if (count == 0 || runs[0].length == 0) return false;
    for (uint64_t i = 1; i < count; ++i) {
        if (runs[i].length == 0 || TTAttributesMerge(runs[i - 1].attributes, runs[i].attributes))
            return false;
    }
    return true;
}

// Appends a run of the given length to a run buffer, merging it into the last run when the rule
// allows. A zero length appends nothing.
void TTAttributeRunAppend(TTBuffer* runs, uint64_t length, const TTVT100Attributes& attributes);

// Appends the closing LF of a complete line: one byte, one run with the erase attributes of the
// row's background (merged into the last run when the rule allows). Either buffer may be null.
void TTAppendLineEnd(TTBuffer* chars, TTBuffer* runs, uint64_t backgroundColor);

// "{bold,underline,...,back 3,fore 5}".
std::string TTVT100AttributesDescription(const TTVT100Attributes& attributes);
// "{len=3, attributes={...}}, {len=...}" for the runs of a buffer.
std::string TTAttributeRunsDescription(const TTBuffer* runs);
