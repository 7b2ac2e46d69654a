#pragma once
// The character sets the decoder prints 7-bit bytes through: DEC Special Graphics (and its
// variant), the national replacement sets and the VT52 graphics. Each set is a translation
// vector that lists only the bytes it changes; every other byte prints as itself.
//
// The vectors are built once and never change, so the emulator and its saved cursors may keep
// pointers to their entries for as long as the process runs.

#include <cstdint>
#include <span>

// One character of a character set: the byte it replaces and the UTF-8 it prints as.
struct TTTranslationEntry {
    uint8_t original = 0;
    const uint8_t* translated = nullptr;
    uint32_t length = 0;
    bool custom = false;  // drawn by the view itself (line drawing)
};

// The entries a designation final selects.
struct TTTranslationVector {
    uint16_t designator = 0;  // the final byte that selects it
    const TTTranslationEntry* entries = nullptr;
    uint32_t count = 0;
};

// The vector of a designation final, looked up among the designations with "%" or those
// without; nullptr when the final has none (the set then becomes the identity).
const TTTranslationVector* TTTranslationVectorForDesignator(uint8_t final, bool percent);

// Every designation, sorted by designator: 19 without "%", 2 with it.
std::span<const TTTranslationVector> TTDesignationVectors(bool percent);

// The fifth set, used in VT52 mode after ESC F.
const TTTranslationVector& TTVT52GraphicsVector();
