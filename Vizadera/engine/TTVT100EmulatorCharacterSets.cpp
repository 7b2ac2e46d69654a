// Character sets, line sizes and VT52 mode: the hooks the decoder's actions call. The sets
// themselves (DEC Special Graphics, the national replacement sets), the line sizes and the
// VT52 sequences come with their own change; until then every set is the identity, line-size
// sequences do nothing and VT52 mode is not entered, so that the terminal can never be left in
// a mode it has no way out of.

#include "Vizadera/engine/TTVT100Emulator.h"

void TTVT100Emulator::vt52EmulationMode(bool on) {
    if (!on) {
        _vt52Mode = false;
        _defaultBaseStateTable = &TTVT100StateTable(TTVT100State::Ground);
    }
}

void TTVT100Emulator::loadTranslationVector(const TTTranslationEntry* vector, uint32_t set) {
    if (set >= _translationTable.size()) return;
    for (size_t i = 0; i < 128; ++i)
        _translationTable[set][i] = vector ? &vector[i] : &_baseTranslationTable[i];
    _identitySet[set] = vector == nullptr;
}

void TTVT100Emulator::designateCharacterSet(uint32_t set) {
    _selectedCharSet = set;
    _percentCharSet = false;
}

void TTVT100Emulator::loadDesignatedCharacterSet(uint8_t) {}

void TTVT100Emulator::singleShift(uint32_t) {}

void TTVT100Emulator::lockingShift(uint32_t) {}

void TTVT100Emulator::setLineSize(uint64_t) {}

void TTVT100Emulator::performVT52Action(uint8_t, uint8_t) { returnToGround(); }
