// The decoder's state machine: the loop over a chunk, the one dispatch on action numbers,
// printing and parameter collection.

#include <algorithm>
#include <cstring>

#include "Vizadera/engine/TTVT100Emulator.h"
#include "host/foundation/TTNotificationCenter.h"
#include "host/foundation/TTUnicode.h"

namespace {

// Continuation bytes a UTF-8 lead byte announces (0 for any other byte), as the decoder counts
// them: up to five after 0xFC-0xFD.
inline size_t announcedContinuations(uint8_t byte) {
    if (byte < 0xC0) return 0;
    if (byte < 0xE0) return 1;
    if (byte < 0xF0) return 2;
    if (byte < 0xF8) return 3;
    if (byte < 0xFC) return 4;
    if (byte < 0xFE) return 5;
    return 0;
}

// The continuation bytes that follow the byte at i inside the chunk, at most as many as it
// announces.
inline size_t continuationsAt(const uint8_t* bytes, size_t i, size_t length) {
    const size_t most = announcedContinuations(bytes[i]);
    size_t n = 0;
    while (n < most && i + 1 + n < length && TTUnicodeIsUTF8ContinuationByte(bytes[i + 1 + n])) ++n;
    return n;
}

// The end of a run of bytes that print in the ground state (all but 0x00-0x1F and 0x7F).
inline size_t groundRunEnd(const uint8_t* bytes, size_t i, size_t length) {
    constexpr uint64_t ones = 0x0101010101010101ull;
    constexpr uint64_t highs = 0x8080808080808080ull;
    while (i + 8 <= length) {
        uint64_t x;
        std::memcpy(&x, bytes + i, 8);
        // Bytes below 0x20 (their high bit clear) and bytes equal to 0x7F.
        const uint64_t below = (x - 0x20 * ones) & ~x & highs;
        const uint64_t y = x ^ (0x7F * ones);
        const uint64_t del = (y - ones) & ~y & highs;
        if (below | del) break;
        i += 8;
    }
    while (i < length && bytes[i] >= 0x20 && bytes[i] != 0x7F) ++i;
    return i;
}

}  // namespace

std::vector<uint8_t> TTVT100Emulator::decodeData(std::span<uint8_t> data) {
    decodeData(std::span<const uint8_t>(data.data(), data.size()));
    return {};
}

void TTVT100Emulator::decodeData(std::span<const uint8_t> data) {
    if (data.empty()) return;
    refreshColumnCount();
    TTNotificationCenter& center = TTNotificationCenter::defaultCenter();
    center.post(TTEmulatorWillDecodeData, this);
    const uint8_t* bytes = data.data();
    const size_t length = data.size();
    size_t i = 0;
    // The table stays in a register while parameter bytes are collected, which need no dispatch.
    const TTVT100ActionTable* table = _stateTable;
    while (i < length) {
        const uint8_t byte = bytes[i];
        if (_state == TTActionPrintTranslated) {
            printTranslated(byte);
            ++i;
            table = _stateTable;
            continue;
        }
        const uint8_t action = TTVT100Action(*table, byte);
        if (action == 16) {
            parameterDigit(static_cast<uint8_t>(byte - '0'));
            ++i;
        } else if (action == 17) {
            nextParameter();
            ++i;
        } else {
            _state = action;
            i += performAction(action, bytes, i, length);
            table = _stateTable;
            continue;
        }
        _state = action;
    }
    center.post(TTEmulatorDidDecodeData, this);
}

size_t TTVT100Emulator::performAction(uint8_t action, const uint8_t* bytes, size_t i, size_t length) {
    const uint8_t byte = bytes[i];
    switch (action) {
    case TTActionPrint:
        return printRun(bytes, i, length);
    case TTActionOSCText:
        return collectOperatingSystemCommand(bytes, i, length);
    default:
        break;
    }

    const bool fromEscape = _stateTable == &TTVT100StateTable(TTVT100State::Escape);
    bool toGround = true;
    switch (action) {
    case 3: setStateTable(TTVT100State::Escape); toGround = false; break;
    case 4: clearParameters(); setStateTable(TTVT100State::Control); toGround = false; break;
    case 5: setStateTable(TTVT100State::Private); toGround = false; break;
    case 6: setStateTable(TTVT100State::ControlBang); toGround = false; break;
    case 7: setStateTable(TTVT100State::EscapeHash); toGround = false; break;
    case 8: toGround = false; break;
    case 9: backspace(); toGround = false; break;
    case 10: horizontalTab(); break;
    case 11: lineFeed(); toGround = false; break;
    case 12: carriageReturn(); toGround = false; break;
    case 13: beep(); toGround = false; break;
    case 14: lockingShift(0); toGround = false; break;
    case 15: lockingShift(1); toGround = false; break;
    case 16: parameterDigit(static_cast<uint8_t>(byte - '0')); toGround = false; break;
    case 17: nextParameter(); toGround = false; break;
    case 18: resetScrollRegion(); break;
    case 19: setTopBottomMargins(unshiftedCursorRow(), _screen->rowCount()); break;
    case 20: setScrollRegionFromParameters(); break;
    case 21: scrollRegion(0); break;
    case 22: scrollRegion(1); break;
    case 23: cursorUp(); break;
    case 24: cursorDown(); break;
    case 25: cursorForward(); break;
    case 26: cursorBackward(); break;
    case 27: cursorPosition(); break;
    case 28: setCursorStyleFromParameters(); break;
    case 29: setStateTable(TTVT100State::ControlSpace); toGround = false; break;
    case 30: index(); break;
    case 31: reverseIndex(); break;
    case 32: nextLine(); break;
    case 33: saveCursorState(); break;
    case 34: restoreCursorState(); break;
    case 35: setANSIModes(true); break;
    case 36: setANSIModes(false); break;
    case 37: setDECModes(1); break;
    case 38: setDECModes(0); break;
    case 39: setDECModes(2); break;
    case 40: _modes.applicationKeypad = true; break;
    case 41: _modes.applicationKeypad = false; break;
    case 42: eraseInDisplay(); break;
    case 43: eraseInLine(); break;
    case 44: selectGraphicRendition(); break;
    case 45: deleteCharacters(); break;
    case 46: eraseCharacters(); break;
    case 47: insertOrDeleteLines(1); break;
    case 48: insertOrDeleteLines(0); break;
    case 49: deviceStatusReport(); break;
    case 50: deviceAttributes(fromEscape); break;
    case 51: setStateTable(TTVT100State::Secondary); toGround = false; break;
    case 52: secondaryDeviceAttributes(); break;
    case 53: requestTerminalParameters(); break;
    case 54: case 55: case 56: case 57:
        designateCharacterSet(action - 54u);
        setStateTable(TTVT100State::Designate);
        toGround = false;
        break;
    case 58: _percentCharSet = true; setStateTable(TTVT100State::DesignatePercent); toGround = false; break;
    case 59: loadDesignatedCharacterSet(byte); break;
    case 61: singleShift(2); break;
    case 62: singleShift(3); break;
    case 63: lockingShift(2); break;
    case 64: lockingShift(3); break;
    case 65: screenAlignment(); break;
    case 66: insertCharacters(); break;
    case 67: cursorNextLine(); break;
    case 68: cursorPreviousLine(); break;
    case 69: cursorHorizontalAbsolute(); break;
    case 70: cursorVerticalAbsolute(); break;
    case 71: cursorForwardTab(); break;
    case 72: cursorBackwardTab(); break;
    case 73: hardReset(); break;
    case 74: softReset(); break;
    case 75: setTabStop(); break;
    case 76: clearTabStop(); break;
    case 91: beginOperatingSystemCommand(); toGround = false; break;
    case 92: startOperatingSystemCommandText(); toGround = false; break;
    case 94: setStateTable(TTVT100State::OSCEscape); toGround = false; break;
    case 95: performOperatingSystemCommand(); break;
    case 96: setLineSize(TTLineSizeDoubleHighTop); break;
    case 97: setLineSize(TTLineSizeDoubleHighBottom); break;
    case 98: setLineSize(TTLineSizeNormal); break;
    case 99: setLineSize(TTLineSizeDoubleWide); break;
    case 100: windowOperation(); break;
    case 101: repeatCharacter(); break;
    default:
        if (action >= 77 && action <= 90) {
            performVT52Action(action, byte);
            toGround = false;  // the VT52 actions choose their next state themselves
        }
        break;  // 2, 60 and anything unknown cancel
    }
    if (toGround) returnToGround();
    // A character the action ignored or cancelled goes whole.
    return 1 + continuationsAt(bytes, i, length);
}

// --- Printing ------------------------------------------------------------------------------------

size_t TTVT100Emulator::printRun(const uint8_t* bytes, size_t i, size_t length) {
    const TTVT100ActionTable& table = *_stateTable;
    const bool singleShift = _shiftCharSet != 0;
    const uint32_t rememberedSet = _currentCharSet;
    if (singleShift) _currentCharSet = _shiftCharSet;
    const bool identity = _identitySet[_currentCharSet];
    const bool highBytesPrint = table[128] == TTActionPrint;

    // Single-byte translations go into a copy of the run: the chunk is the caller's.
    bool translated = false;
    if (singleShift) _savedCharSetForShift = rememberedSet;

    size_t j = i;
    if (identity && !singleShift && &table == &TTVT100StateTable(TTVT100State::Ground)) {
        // The hot path. In the ground state every byte but the C0 controls and DEL prints, so
        // the run ends at the first of those; eight bytes are tested at a time.
        j = groundRunEnd(bytes, i, length);
        _state = j < length ? TTVT100Action(table, bytes[j]) : uint8_t{TTActionPrint};
    } else if (identity && !singleShift) {
        // Only the table lookup per byte.
        for (;;) {
            while (j < length) {
                const uint8_t c = bytes[j];
                if (c >= 0x80 || table[c] != TTActionPrint) break;
                ++j;
            }
            if (j >= length || bytes[j] < 0x80 || !highBytesPrint) break;
            j += 1 + continuationsAt(bytes, j, length);
        }
        _state = j < length ? TTVT100Action(table, bytes[j]) : uint8_t{TTActionPrint};
    } else {
        for (;;) {
            const uint8_t c = bytes[j];
            if (c >= 0x80) {
                j += 1 + continuationsAt(bytes, j, length);
            } else if (identity) {
                ++j;
            } else {
                const TTTranslationEntry* entry = _translationTable[_currentCharSet][c];
                if (entry->length != 1 || entry->custom) {
                    _state = TTActionPrintTranslated;
                    break;
                }
                if (entry->translated[0] != c) {
                    if (!translated) {
                        translated = true;
                        _translatedRun.assign(bytes + i, bytes + length);
                    }
                    _translatedRun[j - i] = entry->translated[0];
                }
                ++j;
            }
            if (singleShift || j >= length) {
                _state = j < length ? TTVT100Action(table, bytes[j]) : uint8_t{TTActionPrint};
                break;
            }
            _state = TTVT100Action(table, bytes[j]);
            if (_state != TTActionPrint) break;
        }
    }

    handlePendingWrap();
    if (j > i) {
        const uint8_t* run = translated ? _translatedRun.data() : bytes + i;
        writeText(run, j - i);
        rememberLastCharacter(run, j - i, false);
    }
    if (singleShift && _state != TTActionPrintTranslated) {
        _currentCharSet = rememberedSet;
        _shiftCharSet = 0;
    }
    return j - i;
}

void TTVT100Emulator::printTranslated(uint8_t byte) {
    handlePendingWrap();
    const uint32_t set = _shiftCharSet != 0 ? _shiftCharSet : _currentCharSet;
    const TTTranslationEntry* entry = _translationTable[set][byte & 0x7F];
    const bool custom = entry->custom;
    if (custom) _currentAttributes.custom = 1;
    writeText(entry->translated, entry->length);
    rememberLastCharacter(entry->translated, entry->length, custom);
    if (_shiftCharSet != 0) {
        // The set was made current for the shift by printRun; the remembered one comes back.
        _currentCharSet = _savedCharSetForShift;
        _shiftCharSet = 0;
    }
    if (custom) _currentAttributes.custom = 0;
    _state = TTActionPrint;
}

void TTVT100Emulator::handlePendingWrap() {
    if (_isCursorInMargin && _screen->autoWrap()) {
        advanceCursorRow();
        _screen->setCursorRowWrapped(true);
        setCursorColumn(1);
    }
}

void TTVT100Emulator::writeText(const uint8_t* bytes, size_t length) {
    if (length == 0) return;
    const TTDisplayPosition at = _screen->cursorPosition();
    TTDisplayPosition end = _modes.insertMode
                                ? _screen->insertUTF8Characters(bytes, length, _currentAttributes, at)
                                : _screen->overwriteUTF8Characters(bytes, length, _currentAttributes, at);
    if (!_screen->autoWrap() && end.column >= _screen->columnCount() && end.line == at.line) {
        // Without wrapping the screen keeps what fits; the last character belongs in the last
        // column, so that the result does not depend on where the chunks split.
        size_t start = length;
        int width = 0;
        for (int guard = 0; guard < 32 && start > 0 && width == 0; ++guard) {
            size_t c = start - 1;
            while (c > 0 && TTUnicodeIsUTF8ContinuationByte(bytes[c])) --c;
            uint64_t offset = c;
            const char32_t ch = TTUnicodeNextUTF8(bytes, start, offset);
            width = ch >= 0x20 && ch < 0x7F ? 1 : _screen->logicalWidthForCharacter(ch);
            start = c;
        }
        const uint64_t columns = _screen->columnCount();
        if (width > 0 && static_cast<uint64_t>(width) <= columns && start < length) {
            const TTDisplayPosition last{at.line, columns - static_cast<uint64_t>(width)};
            end = _screen->overwriteUTF8Characters(bytes + start, length - start, _currentAttributes, last);
        }
    }
    placeCursor(end);
}

void TTVT100Emulator::placeCursor(TTDisplayPosition position) {
    const uint64_t c = _columnCount;
    if (position.column > c) {
        setCursorColumn(c);
    } else if (position.column == c) {
        setCursorColumn(c);
        _isCursorInMargin = _modes.autoWrap;
    } else {
        setCursorColumn(position.column + 1);
    }
    if (position.line + 1 != unshiftedCursorRow()) _screen->setCursorLine(position.line);
}

void TTVT100Emulator::rememberLastCharacter(const uint8_t* bytes, size_t length, bool custom) {
    // The last code point of the run, with a base character before trailing continuation bytes.
    size_t start = length - 1;
    while (start > 0 && TTUnicodeIsUTF8ContinuationByte(bytes[start]) && length - start < _lastPrintedCharacter.size()) {
        --start;
    }
    const size_t n = std::min(length - start, _lastPrintedCharacter.size());
    std::memcpy(_lastPrintedCharacter.data(), bytes + start, n);
    _lastPrintedLength = static_cast<uint8_t>(n);
    _lastPrintedCustom = custom;
}

// --- Parameters ----------------------------------------------------------------------------------

void TTVT100Emulator::clearParameters() {
    std::fill(_params.begin(), _params.begin() + _numParams, kAbsent);
    _numParams = 1;
}

void TTVT100Emulator::parameterDigit(uint8_t digit) {
    int32_t& slot = _params[_numParams - 1];
    if (slot == kOverflow) return;
    const int64_t value = (slot == kAbsent ? 0 : static_cast<int64_t>(slot)) * 10 + digit;
    slot = value > INT32_MAX ? kOverflow : static_cast<int32_t>(value);
}

void TTVT100Emulator::nextParameter() {
    if (_numParams >= kMaxParameters) return;
    _params[_numParams++] = kAbsent;
}

uint64_t TTVT100Emulator::countParameter() const {
    const int32_t value = parameter(0);
    return value <= 0 ? 1 : static_cast<uint64_t>(value);
}

void TTVT100Emulator::beep() { TTNotificationCenter::defaultCenter().post(TTEmulatorDidBeep, this); }
