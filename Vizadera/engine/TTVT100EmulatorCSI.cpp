// Control functions: cursor movement, tabs, the scroll region, erasing, editing and scrolling.

#include <algorithm>
#include <vector>

#include "Vizadera/engine/TTVT100Emulator.h"
#include "host/foundation/TTUserDefaults.h"

// --- C0 and cursor movement ---------------------------------------------------------------------

void TTVT100Emulator::index() { advanceCursorRow(); }

// The row moves as in index(), so the step down has one implementation. cursorNextLine() differs:
// it stops at the last row.
void TTVT100Emulator::nextLine() {
    setCursorColumn(1);
    advanceCursorRow();
}

// On the top row of the scroll region the cursor stays put and the region's rows move down by one,
// opening a blank row there; elsewhere the cursor just goes up. The test uses the unshifted row
// because _scrollRange counts from the top of the screen.
void TTVT100Emulator::reverseIndex() {
    if (unshiftedCursorRow() == _scrollRange.location) {
        // _scrollRange.location counts from 1, while shiftRegionRows() takes rows counted from 0.
        shiftRegionRows({_scrollRange.location - 1, _scrollRange.length}, 1, 1);
    } else {
        setCursorRow(cursorRow() - 1);
    }
    _isCursorInMargin = false;
}

// Moves one column left and stops at column 1, unless reverse wrap is on and the row continues the
// one above. Then column 1 leads to the last column of that row: with 80 columns, step 1 and col 1
// give 80 - (1 - 1) = 80.
void TTVT100Emulator::backspace() {
    const uint64_t col = cursorColumn();
    const uint64_t c = _columnCount;
    if (_modes.reverseLineWrap && (_screen->isCursorRowWrapped() || _isCursorInMargin)) {
        uint64_t step = 1;
        const bool continues = _screen->isCursorRowWrapped();
        // With a single column each step back is a whole row, so the row changes here and a step
        // of 0 keeps the column at 1.
        if (c == 1) {
            if (continues) setCursorRow(std::max<uint64_t>(1, cursorRow() - 1));
            step = 0;
        }
        uint64_t column;
        if (step < col) {
            column = col - step;
        } else if (continues) {
            setCursorRow(std::max<uint64_t>(1, cursorRow() - 1));
            column = c - (step - col);
        } else {
            column = 1;
        }
        setCursorColumn(column);
    } else {
        setCursorColumn(col > 1 ? col - 1 : 1);
    }
    _isCursorInMargin = false;
}

// The comparison comes before the subtraction because the values are unsigned: 5 up from row 3
// must give 1, not a huge number.
void TTVT100Emulator::cursorUp() {
    const uint64_t n = countParameter();
    const uint64_t row = cursorRow();
    setCursorRow(n < row ? row - n : 1);
    _isCursorInMargin = false;
}

void TTVT100Emulator::cursorDown() {
    setCursorRow(std::min(rowCount(), cursorRow() + countParameter()));
    _isCursorInMargin = false;
}

void TTVT100Emulator::cursorForward() {
    setCursorColumn(std::min(_columnCount, cursorColumn() + countParameter()));
}

// Without reverse wrap this stops at column 1. With it, the count may run back through rows that
// continue each other: first whole rows, then the remainder within a row or into the one above.
void TTVT100Emulator::cursorBackward() {
    uint64_t n = countParameter();
    const uint64_t col = cursorColumn();
    const uint64_t c = _columnCount;
    if (_modes.reverseLineWrap && (_screen->isCursorRowWrapped() || _isCursorInMargin)) {
        // In the margin the cursor still reports the last column though it logically stands one
        // past it. With 80 columns, 1 back from there is 81 - 1 = 80.
        const uint64_t eff = col + (_isCursorInMargin ? 1 : 0);
        // Whole rows back while the rows continue each other; past that only the count shrinks.
        while (n >= c && _screen->isCursorRowWrapped()) {
            const uint64_t line = _screen->cursorLine();
            setCursorRow(std::max<uint64_t>(1, cursorRow() - 1));
            n -= c;
            // The row is held at 1, so an unchanged line means the top was reached and there is
            // nothing further to climb.
            if (_screen->cursorLine() == line) break;
        }
        // Drops whole rows left over when the chain of continued rows ended early, leaving n below
        // c for the arithmetic that follows.
        n %= c;
        const bool continues = _screen->isCursorRowWrapped();
        uint64_t column;
        if (n < col) {
            column = eff - n;
        } else if (continues) {
            setCursorRow(std::max<uint64_t>(1, cursorRow() - 1));
            // With 80 columns, col 5 and 10 still to go, 4 steps reach column 1, the fifth reaches
            // column 80 above, and the tenth 80 - (10 - 5) = 75.
            column = c - (n - col);
        } else {
            column = eff - (col - 1);
        }
        setCursorColumn(column);
    } else {
        setCursorColumn(n < col ? col - n : 1);
    }
}

void TTVT100Emulator::cursorNextLine() {
    setCursorRow(std::min(rowCount(), cursorRow() + countParameter()));
    setCursorColumn(1);
}

void TTVT100Emulator::cursorPreviousLine() {
    const uint64_t n = countParameter();
    const uint64_t row = cursorRow();
    setCursorRow(n < row ? row - n : 1);
    setCursorColumn(1);
}

void TTVT100Emulator::cursorHorizontalAbsolute() {
    setCursorColumn(std::min(_columnCount, countParameter()));
}

void TTVT100Emulator::cursorVerticalAbsolute() {
    setCursorRow(std::min(rowCount(), countParameter()));
    _isCursorInMargin = false;
}

// --- Tabs ----------------------------------------------------------------------------------------

void TTVT100Emulator::horizontalTab() {
    // Goes to the next stop, or to the last column if none is left. Over existing text the cursor
    // merely moves; past the end of the text it writes spaces, so that the gap becomes part of the
    // row. The tab attribute is set just for those spaces and must be cleared again before
    // returning.
    const uint64_t c = _columnCount;
    const uint64_t col = cursorColumn();
    _currentAttributes.tab = 1;
    uint64_t target = _tabStops.indexGreaterThanIndex(col);
    if (target == TTNotFound) target = c;
    target = std::min(c, target);
    // Characters on a line of another size take two columns, so half the columns fit.
    if (_screen->cursorLineSize() != TTLineSizeNormal && c / 2 < target) target = c / 2;
    // The screen's column counts from 0, so being below the row's width means there is text at the
    // cursor that spaces would overwrite. The second test covers a cursor beyond the half width
    // limit, where target - col would underflow.
    if (_screen->cursorColumn() < _screen->logicalWidthForRow(_screen->cursorLine()) || target < col) {
        setCursorColumn(target);
    } else if (col < target) {
        const std::vector<uint8_t> spaces(target - col, ' ');
        writeText(spaces.data(), spaces.size());
        _marksJoinLastCharacter = _lastPrintEndedAtCursor = false;  // a tab is no base for marks
    }
    _currentAttributes.tab = 0;
}

// Moves over n stops without writing anything, unlike horizontalTab(). An explicit 0 does nothing,
// while an absent parameter goes on to countParameter(). With stops at 9 and 17, a count of 2 from
// column 3 ends at 17.
void TTVT100Emulator::cursorForwardTab() {
    if (parameter(0) == 0) return;
    const uint64_t c = _columnCount;
    uint64_t column = cursorColumn();
    for (uint64_t n = countParameter(); n > 0; --n) {
        const uint64_t next = _tabStops.indexGreaterThanIndex(column);
        if (next == TTNotFound) {
            column = c;
            break;
        }
        column = next;
        if (column >= c) break;
    }
    uint64_t target = std::min(c, column);
    if (_screen->cursorLineSize() != TTLineSizeNormal && c / 2 < target) target = c / 2;
    setCursorColumn(target);
}

void TTVT100Emulator::cursorBackwardTab() {
    if (parameter(0) == 0) return;
    uint64_t column = cursorColumn();
    for (uint64_t n = countParameter(); n > 0; --n) {
        const uint64_t previous = column > 0 ? _tabStops.indexLessThanIndex(column) : TTNotFound;
        // No stop is left to the left, so the rest of the count is dropped at column 1, the lowest
        // column.
        if (previous == TTNotFound || previous == 0) {
            column = 1;
            break;
        }
        column = previous;
    }
    setCursorColumn(column);
}

void TTVT100Emulator::setTabStop() {
    _tabStops.addIndex(cursorColumn());
    _defaultTabStops = false;
}

void TTVT100Emulator::clearTabStop() {
    const int32_t which = parameter(0);
    // Absent and 0 both mean the stop at the cursor; values other than 3 remove nothing.
    if (which <= 0) {
        _tabStops.removeIndex(cursorColumn());
    } else if (which == 3) {
        _tabStops.removeAllIndexes();
    }
    _defaultTabStops = false;
}

// --- Scroll region -------------------------------------------------------------------------------

void TTVT100Emulator::setTopBottomMargins(uint64_t top, uint64_t bottom) {
    const uint64_t rows = _screen->rowCount();
    if (top >= bottom) return;
    const uint64_t first = std::max<uint64_t>(top, 1);
    const uint64_t last = std::min(bottom, rows);
    // A top below the last row leaves nothing: rows 30 to 40 on a 24 row screen give first 30 and
    // last 24, and the unsigned length would underflow.
    if (first > last) return;
    // Both margins are inclusive, hence the + 1: 5 to 100 on 24 rows becomes location 5, length
    // 20.
    setScrollRange({first, last - first + 1});
    _isScrollRangeActive = !(first == 1 && last == rows);
    // An accepted region sends the cursor home; a rejected one returned earlier and leaves it
    // alone.
    setCursorRow(1);
    setCursorColumn(1);
}

void TTVT100Emulator::setScrollRegionFromParameters() {
    const int32_t t = parameter(0);
    // The second slot is read only if it was sent. Absent or 0 margins fall back to the first and
    // last row, so a sequence without parameters restores the full screen.
    const int32_t b = _numParams < 2 ? kAbsent : parameter(1);
    setTopBottomMargins(t <= 0 ? 1 : static_cast<uint64_t>(t),
                        b <= 0 ? _screen->rowCount() : static_cast<uint64_t>(b));
}

void TTVT100Emulator::resetScrollRegion() {
    setScrollRange({1, _screen->rowCount()});
    _isScrollRangeActive = false;
}

void TTVT100Emulator::scrollRegion(uint64_t direction) {
    shiftRegionRows({_scrollRange.location - 1, _scrollRange.length}, direction, countParameter());
}

// Takes rows counted from 0, unlike _scrollRange. Direction 0 moves the rows up and 1 moves them
// down; the rows that open up get the current background.
void TTVT100Emulator::shiftRegionRows(TTRange rows, uint64_t direction, uint64_t amount) {
    // More than the rows of the range scrolls them all out; the screen need not count further.
    _screen->shiftLineRange(rows, direction, std::min(amount, rows.length),
                            _currentAttributes.ansiBackgroundColor);
}

// --- Erasing and editing -------------------------------------------------------------------------

void TTVT100Emulator::clearRowsFrom(uint64_t firstRow, uint64_t count) {
    if (count == 0) return;
    _screen->deleteUTF8CharactersInLineRange({firstRow, count}, _currentAttributes.ansiBackgroundColor);
    const uint64_t base = _screen->lineCount() - _screen->rowCount();
    for (uint64_t row = firstRow; row < firstRow + count; ++row)
        _screen->setSizeForLine(TTLineSizeNormal, base + row);
}

void TTVT100Emulator::eraseInDisplay() {
    const uint64_t bg = _currentAttributes.ansiBackgroundColor;
    const uint64_t rows = _screen->rowCount();
    // Absent and overflowed count as 0; at home, 0 may save the screen as 2 does (read each time).
    int32_t which = std::max(parameter(0), 0);
    if (which == 0 && unshiftedCursorRow() == 1 && cursorColumn() == 1 &&
        TTUserDefaults::standardUserDefaults().boolForKey("EraseInDisplayAtHomeSavesToScrollback")) {
        which = 2;
    }
    switch (which) {
        case 0: {
            const TTDisplayPosition at = _screen->cursorPosition();
            _screen->deleteUTF8Characters(_screen->columnCount() - at.column, at, bg);
            // The cursor row counted from 1 is also the index from 0 of the row below it. On row 5
            // of 24 this clears 19 rows starting at index 5.
            const uint64_t r = unshiftedCursorRow();
            clearRowsFrom(r, rows - r);
            break;
        }
        case 1: {
            // Blanks of the background only, as every other erase leaves.
            _screen->eraseUTF8Characters(cursorColumn(), TTVT100EraseAttributes(bg),
                                         {_screen->cursorLine(), 0});
            clearRowsFrom(0, unshiftedCursorRow() - 1);
            break;
        }
        case 2:
            // Scrolls the whole screen out by its full height instead of deleting cells, which is
            // how its text reaches the scrollback.
            _screen->shiftLineRange({0, rows}, 0, rows, bg);
            break;
        case 3:
            _screen->clearScrollbackStorage();
            break;
        default:
            break;
    }
}

void TTVT100Emulator::eraseInLine() {
    const uint64_t bg = _currentAttributes.ansiBackgroundColor;
    const TTDisplayPosition at = _screen->cursorPosition();
    switch (std::max(parameter(0), 0)) {
        case 0:
            _screen->deleteUTF8Characters(_screen->columnCount() - at.column, at, bg);
            // The end of the row is gone, so the next row no longer continues it. Case 1 leaves
            // the end in place and keeps the link.
            _screen->setCursorRowWrappedToNextRow(false);
            break;
        case 1:
            _screen->eraseUTF8Characters(cursorColumn(), TTVT100EraseAttributes(bg), {at.line, 0});
            break;
        case 2:
            _screen->deleteUTF8Characters(_screen->columnCount(), {at.line, 0}, bg);
            _screen->setCursorRowWrappedToNextRow(false);
            break;
        default:
            break;
    }
}

void TTVT100Emulator::deleteCharacters() {
    const TTDisplayPosition at = _screen->cursorPosition();
    _screen->deleteUTF8Characters(std::min(countParameter(), _screen->columnCount()), at,
                                  _currentAttributes.ansiBackgroundColor);
    _screen->setCursorRowWrappedToNextRow(false);
}

void TTVT100Emulator::eraseCharacters() {
    _screen->eraseUTF8Characters(std::min(countParameter(), _screen->columnCount()),
                                 TTVT100EraseAttributes(_currentAttributes.ansiBackgroundColor),
                                 _screen->cursorPosition());
}

void TTVT100Emulator::insertCharacters() {
    // Blanks enter this row only: what they push past the right margin is lost, never carried
    // into the rows below.
    const TTDisplayPosition at = _screen->cursorPosition();
    const uint64_t columns = _screen->columnCount();
    // Keeps the unsigned subtraction below from underflowing. At index 70 of 80 columns, a count
    // of 20 is cut to 10.
    if (at.column >= columns) return;
    const uint64_t k = std::min({countParameter(), kMaxRepeatCount, columns - at.column});
    const std::vector<uint8_t> spaces(k, ' ');
    _screen->insertUTF8Characters(spaces.data(), k,
                                  TTVT100EraseAttributes(_currentAttributes.ansiBackgroundColor), at);
    _screen->setCursorPosition(at);
}

// Shifts the rows from the cursor down to the bottom margin, and does nothing outside the region.
// With margins 5 and 20 and the cursor on row 8, end is 21 and the range is index 7, length 13.
void TTVT100Emulator::insertOrDeleteLines(uint64_t direction) {
    const uint64_t row = unshiftedCursorRow();
    const uint64_t top = _scrollRange.location;
    const uint64_t end = top + _scrollRange.length;
    if (row < top || row >= end) return;
    shiftRegionRows({row - 1, end - row}, direction, countParameter());
}

void TTVT100Emulator::repeatCharacter() {
    // The whole last character, as often as asked but never more than fills the screen once.
    if (_lastPrintedLength == 0) return;
    const uint64_t cells = std::max<uint64_t>(1, _screen->rowCount() * _screen->columnCount());
    const uint64_t k = std::min({countParameter(), kMaxRepeatCount, cells});
    std::vector<uint8_t> text;
    text.reserve(k * _lastPrintedLength);
    for (uint64_t n = 0; n < k; ++n)
        text.insert(text.end(), _lastPrintedCharacter.begin(),
                    _lastPrintedCharacter.begin() + _lastPrintedLength);
    // A wrap still pending from the last column is settled before the copies are written.
    handlePendingWrap();
    if (_lastPrintedCustom) _currentAttributes.custom = 1;
    writeText(text.data(), text.size());
    _currentAttributes.custom = 0;
}

// Fills the rows with E in default attributes, whatever colours are current, and puts the cursor
// back afterwards.
void TTVT100Emulator::screenAlignment() {
    const std::vector<uint8_t> es(_columnCount, 'E');
    const TTDisplayPosition cursor = _screen->cursorPosition();
    for (uint64_t row = 0; row < _screen->rowCount(); ++row) {
        _screen->overwriteUTF8Characters(es.data(), es.size(), TTVT100DefaultAttributes, {row, 0});
    }
    _screen->setCursorPosition(cursor);
}

void TTVT100Emulator::setCursorStyleFromParameters() {
    const int32_t style = parameter(0);
    if (style <= 0) {
        // Stores 0 for an absent style too, so a later read of the parameter sees the style that
        // was applied.
        _params[0] = 0;
        _screen->setCursorStyle(0);
    } else if (style <= 6) {
        _screen->setCursorStyle(static_cast<uint64_t>(style));
    }
}
