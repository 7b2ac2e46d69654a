// Character sets and line sizes: designating a set into G0 to G3, the locking and single shifts,
// and the DEC line sizes of the cursor's line. The sets themselves are TTCharacterSets.

#include "Vizadera/engine/TTVT100Emulator.h"

void TTVT100Emulator::loadTranslationVector(const TTTranslationVector* vector, uint32_t set) {
    if (set >= _translationTable.size()) return;
    auto& slots = _translationTable[set];
    for (size_t i = 0; i < slots.size(); ++i) slots[i] = &_baseTranslationTable[i];
    const bool hasEntries = vector && vector->entries && vector->count > 0;
    if (hasEntries) {
        for (uint32_t i = 0; i < vector->count; ++i) {
            const TTTranslationEntry& e = vector->entries[i];
            if (e.original < slots.size()) slots[e.original] = &e;
        }
    }
    _identitySet[set] = !hasEntries;
}

void TTVT100Emulator::designateCharacterSet(uint32_t set) {
    _selectedCharSet = set;
    _percentCharSet = false;
}

void TTVT100Emulator::loadDesignatedCharacterSet(uint8_t final) {
    // A final without a set ("%" then the grave accent) loads the identity.
    loadTranslationVector(TTTranslationVectorForDesignator(final, _percentCharSet), _selectedCharSet);
}

void TTVT100Emulator::singleShift(uint32_t set) { _shiftCharSet = set; }

void TTVT100Emulator::lockingShift(uint32_t set) { _currentCharSet = set; }

void TTVT100Emulator::setLineSize(uint64_t size) {
    // The cursor's line, as an absolute line of the screen; the cursor stays where it is.
    _screen->setSizeForLine(size, _screen->lineCount() - _screen->rowCount() + _screen->cursorLine());
}
