// VT52 mode: entering and leaving it, and the VT52 escape sequences (actions 77 to 90). In it the
// ground table is VT52Ground and the screen does not wrap.

#include <algorithm>

#include "Vizadera/engine/TTVT100Emulator.h"

namespace {

// A coordinate byte of ESC Y: the byte less 31, and 1 for a control byte.
uint64_t vt52Coordinate(uint8_t byte) { return byte < 0x20 ? 1 : static_cast<uint64_t>(byte) - 31; }

}  // namespace

void TTVT100Emulator::vt52EmulationMode(bool on) {
    if (on) {
        if (_vt52Mode) return;
        _vt52Mode = true;
        _defaultBaseStateTable = &TTVT100StateTable(TTVT100State::VT52Ground);
        _screenSavedWrapState = _screen->autoWrap();
        _savedCharSet = _currentCharSet;
        _screen->setAutoWrap(false);
        // The state table is left to the action that called: it returns to the new ground.
        return;
    }
    if (_vt52Mode) {
        _vt52Mode = false;
        _screen->setAutoWrap(_screenSavedWrapState);
    }
    _defaultBaseStateTable = &TTVT100StateTable(TTVT100State::Ground);
    _stateTable = _defaultBaseStateTable;
}

void TTVT100Emulator::performVT52Action(uint8_t action, uint8_t byte) {
    switch (action) {
        case 77:  // ESC H
            setCursorRow(1);
            setCursorColumn(1);
            break;
        case 78:  // ESC Y: the row byte comes next, then the column byte
            setStateTable(TTVT100State::VT52Row);
            return;
        case 79:
            setCursorRow(std::min(rowCount(), vt52Coordinate(byte)));
            setStateTable(TTVT100State::VT52Column);
            return;
        case 80:
            setCursorColumn(std::min(_screen->columnCount(), vt52Coordinate(byte)));
            break;
        case 81: {  // ESC J: to the end of the screen
            const TTDisplayPosition at = _screen->cursorPosition();
            _screen->deleteUTF8Characters(_screen->columnCount() - at.column, at, 0);
            // The row after the cursor, 0-based: a screen row, also in origin mode.
            const uint64_t row = unshiftedCursorRow();
            const uint64_t rows = _screen->rowCount();
            const uint64_t next = row + 1;
            if (row < rows && next >= _scrollRange.location &&
                next < _scrollRange.location + _scrollRange.length) {
                _screen->deleteUTF8CharactersInLineRange({row, rows - row}, 0);
            }
            break;
        }
        case 82: {  // ESC K: to the end of the line
            const TTDisplayPosition at = _screen->cursorPosition();
            _screen->deleteUTF8Characters(_screen->columnCount() - at.column, at, 0);
            break;
        }
        case 83:  // ESC Z: identify
            reply("\033/Z");
            break;
        case 84:  // ESC
            setStateTable(TTVT100State::VT52Escape);
            return;
        case 85:  // ESC C
            setCursorColumn(std::min(_columnCount, cursorColumn() + 1));
            break;
        case 86:  // ESC B
            setCursorRow(std::min(rowCount(), cursorRow() + 1));
            // As CUD: a wrap left pending would take the next text a row further after ESC <.
            _isCursorInMargin = false;
            break;
        case 87:  // ESC D
            setCursorColumn(std::max<uint64_t>(1, cursorColumn() - 1));
            break;
        case 88:  // ESC F: graphics
            _currentCharSet = 4;
            break;
        case 89:  // ESC G: back to the set in use when VT52 mode began
            _currentCharSet = _savedCharSet;
            break;
        case 90:  // ESC <: back to VT100 mode, whose ground this leaves us in
            vt52EmulationMode(false);
            return;
        default:
            break;
    }
    returnToGround();
}
