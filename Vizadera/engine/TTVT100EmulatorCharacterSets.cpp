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

bool TTVT100Emulator::checkCharacterSetInvariants(std::string* failure) const {
    auto fail = [failure](const char* what) {
        if (failure) *failure = what;
        return false;
    };
    // Every slot of every set, saved ones too, holds an entry for its own byte.
    auto validSets = [](const TTTranslationSets& sets) {
        for (const auto& set : sets) {
            for (size_t i = 0; i < set.size(); ++i) {
                if (!set[i] || set[i]->original != i || !set[i]->translated || set[i]->length == 0)
                    return false;
            }
        }
        return true;
    };
    if (!validSets(_translationTable)) return fail("translation slot without an entry for its byte");
    if (!validSets(_savedCursorState.translationTable) && _savedCursorState.isSaved) {
        return fail("saved translation slot without an entry for its byte");
    }
    if (!validSets(_alternateSavedCursorState.translationTable) && _alternateSavedCursorState.isSaved) {
        return fail("saved alternate translation slot without an entry for its byte");
    }
    for (size_t set = 0; set < _translationTable.size(); ++set) {
        if (!_identitySet[set]) continue;
        for (size_t i = 0; i < 128; ++i) {
            if (_translationTable[set][i] != &_baseTranslationTable[i])
                return fail("identity set with a replacement");
        }
    }
    if (_shiftCharSet != 0 && _shiftCharSet != 2 && _shiftCharSet != 3)
        return fail("single shift to a set of none");
    if (_savedCharSet > 4) return fail("saved character set out of range");
    const bool vt52Ground = _defaultBaseStateTable == &TTVT100StateTable(TTVT100State::VT52Ground);
    if (_vt52Mode != vt52Ground) return fail("ground table of the other mode");
    if (!_vt52Mode) {
        for (TTVT100State s : {TTVT100State::VT52Ground, TTVT100State::VT52Escape, TTVT100State::VT52Row,
                               TTVT100State::VT52Column}) {
            if (_stateTable == &TTVT100StateTable(s)) return fail("VT52 state outside VT52 mode");
        }
    }
    return true;
}
