/*
 * Stores terminal output in rows of cells and turns those rows back into text. Overwriting and
 * inserting share one write routine, which cuts UTF-8 into cells, wraps at the right edge and
 * scrolls through shiftLineRange. Rows leaving the top of the main screen become plain text in the
 * scrollback, so their attributes are gone. Positions count from the top of the grid, except in
 * setSizeForLine, whose line includes the scrollback.
 */
#include "TestEmulatorScreen.h"

#include <algorithm>

#include "host/foundation/TTUnicode.h"

// Both counts must be at least 1, because the cursor setters subtract 1 from them without a sign.
TestEmulatorScreen::TestEmulatorScreen(uint64_t rows, uint64_t columns) : columns_(columns) {
    grid_.assign(rows, emptyRow());
}

TestEmulatorScreen::Row TestEmulatorScreen::emptyRow(uint64_t background) const {
    Row row;
    // The row gets its full width of cells at once, so later code may index any column below
    // columns_. The used count stays 0, which makes the row read as empty text.
    row.cells.resize(columns_);
    row.background = background;
    return row;
}

int TestEmulatorScreen::logicalWidthForCharacter(char32_t character) const {
    return TTUnicodeCharacterWidth(character, TTAmbiguousWidth::Narrow);
}

std::string TestEmulatorScreen::rowString(const Row& row) const {
    std::string text;
    bool inTab = false;
    for (uint64_t c = 0; c < row.used && c < row.cells.size(); ++c) {
        const Cell& cell = row.cells[c];
        // The second half of a wide character holds no text of its own; its first half has already
        // supplied the whole character.
        if (cell.wideTail) continue;
        // Blank cells marked as tab are merged: a, four such cells and b read as a, one tab, b.
        // Two tabs side by side also merge into one.
        if (cell.attributes.tab && cell.text == " ") {
            if (!inTab) text += '\t';
            inTab = true;
            continue;
        }
        inTab = false;
        // A cell the cursor jumped over was never written and counts as a space, which keeps the
        // text after it in its column.
        text += cell.text.empty() ? " " : cell.text;
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

std::string TestEmulatorScreen::rowText(uint64_t row) const { return row < grid_.size() ? rowString(grid_[row]) : ""; }

void TestEmulatorScreen::setRowCountColumnCount(uint64_t rows, uint64_t columns) {
    rows = std::max<uint64_t>(rows, 1);
    columns = std::max<uint64_t>(columns, 1);
    // Both comparisons are made before anything is altered, so the notifications name only what
    // really changes, and each "will" call gets its matching "did" call.
    const bool rowsChange = rows != grid_.size();
    const bool columnsChange = columns != columns_;
    if (!rowsChange && !columnsChange) return;
    if (rowsChange) willChangeValueForKey("rowCount");
    if (columnsChange) willChangeValueForKey("columnCount");
    columns_ = columns;
    for (Row& row : grid_) {
        row.cells.resize(columns);
        row.used = std::min(row.used, columns);
    }
    while (grid_.size() > rows) {
        scrollback_.push_back(rowString(grid_.front()));
        grid_.erase(grid_.begin());
        if (cursor_.line > 0) --cursor_.line;
    }
    while (grid_.size() < rows) grid_.push_back(emptyRow());
    // Setting the cursor to its own value clamps it to the new size.
    setCursorPosition(cursor_);
    if (columnsChange) didChangeValueForKey("columnCount");
    if (rowsChange) didChangeValueForKey("rowCount");
}

void TestEmulatorScreen::setSizeForLine(uint64_t size, uint64_t line) {
    if (line >= scrollback_.size() && line - scrollback_.size() < grid_.size()) grid_[line - scrollback_.size()].size = size;
}

TTDisplayPosition TestEmulatorScreen::write(bool insert, const uint8_t* bytes, uint64_t length,
                                            const TTVT100Attributes& attributes, TTDisplayPosition position) {
    ++writeCalls_;
    uint64_t row = position.line;
    uint64_t column = position.column;
    // A column equal to columns_ is what this function returns after filling the last cell. A call
    // that starts there writes nothing, so the caller has to move the position first.
    if (row >= grid_.size() || column >= columns_) return position;
    uint64_t offset = 0;
    auto widthOf = [this](char32_t c) { return logicalWidthForCharacter(c); };
    while (offset < length) {
        const TTTextCell cell = TTUnicodeNextCellUTF8(bytes, length, offset, widthOf);
        const std::string text(reinterpret_cast<const char*>(bytes + offset), cell.end - offset);
        // The offset moves on before any of the continue statements below, or a skipped cell would
        // be read for ever.
        offset = cell.end;
        const uint64_t width = static_cast<uint64_t>(cell.width);
        if (width == 0) {
            // A mark that came on its own joins the character before it.
            if (column > 0) grid_[row].cells[column - 1].text += text;
            continue;
        }
        // A character wider than the whole screen would not fit after a wrap either, so it is
        // skipped.
        if (width > columns_) continue;
        // In 80 columns a wide character at column 79 needs 81 and wraps, leaving the last column
        // as it was. Without auto-wrap, writing stops here and the rest of the bytes is dropped.
        if (column + width > columns_) {
            if (!autoWrap_) return {row, column};
            const TTRange scroll = scrollRange_;
            // On the last row of the scroll range the text moves up and the row number stays; with
            // range {0, 24} this is row 23. Elsewhere the position moves down, unless it is
            // already on the last grid row.
            if (scroll.length > 0 && row + 1 == scroll.location + scroll.length) {
                shiftLineRange(scroll, 0, 1, attributes.ansiBackgroundColor);
            } else if (row + 1 < grid_.size()) {
                ++row;
            }
            // Set after the scroll, which has just put a fresh row here with the mark cleared.
            grid_[row].wrapped = true;
            column = 0;
        }
        // Taken only now, because scrolling erases and inserts rows in grid_ and would leave an
        // earlier reference dangling.
        Row& r = grid_[row];
        if (insert) {
            r.cells.insert(r.cells.begin() + static_cast<long>(column), width, Cell{});
            r.cells.resize(columns_);
            r.used = std::min(columns_, r.used + width);
        }
        r.cells[column] = {text, attributes, false};
        // The width check above guarantees that column + 1 is still inside the row.
        if (width == 2) r.cells[column + 1] = {"", attributes, true};
        column += width;
        r.used = std::max(r.used, column);
    }
    return {row, column};
}

void TestEmulatorScreen::eraseUTF8Characters(uint64_t count, const TTVT100Attributes& attributes,
                                             TTDisplayPosition position) {
    if (position.line >= grid_.size() || position.column >= columns_) return;
    Row& r = grid_[position.line];
    // Limited by the columns left in the row, so a huge count cannot overflow the loop's end.
    const uint64_t n = std::min(count, columns_ - position.column);
    for (uint64_t c = position.column; c < position.column + n; ++c) r.cells[c] = {" ", attributes, false};
    r.used = std::max(r.used, position.column + n);
}

void TestEmulatorScreen::deleteUTF8Characters(uint64_t count, TTDisplayPosition position, uint64_t background) {
    if (count == 0 || position.line >= grid_.size() || position.column >= columns_) return;
    Row& r = grid_[position.line];
    const uint64_t n = std::min(count, columns_ - position.column);
    r.cells.erase(r.cells.begin() + static_cast<long>(position.column),
                  r.cells.begin() + static_cast<long>(position.column + n));
    r.cells.resize(columns_);
    if (r.used > position.column) r.used = std::max(position.column, r.used - n);
    r.background = background;
}

void TestEmulatorScreen::deleteUTF8CharactersInLineRange(TTRange rows, uint64_t background) {
    for (uint64_t r = rows.location; r < rows.location + rows.length && r < grid_.size(); ++r) {
        grid_[r] = emptyRow(background);
    }
}

void TestEmulatorScreen::shiftLineRange(TTRange rows, uint64_t direction, uint64_t amount, uint64_t background) {
    if (rows.location >= grid_.size() || rows.length == 0) return;
    const uint64_t end = std::min<uint64_t>(grid_.size(), rows.location + rows.length);
    // A larger amount would only blank the range again: rows {2, 5} end at 7, so 9 is cut to 5.
    amount = std::min(amount, end - rows.location);
    for (uint64_t n = 0; n < amount; ++n) {
        if (direction == 0) {
            // Only the top row of the main screen is saved. A range starting lower down, or the
            // alternate screen, loses its rows.
            if (rows.location == 0 && !alternate_) scrollback_.push_back(rowString(grid_[0]));
            grid_.erase(grid_.begin() + static_cast<long>(rows.location));
            // After the erase, end - 1 is the last place in the range, so rows below it keep their
            // position.
            grid_.insert(grid_.begin() + static_cast<long>(end - 1), emptyRow(background));
        } else {
            grid_.erase(grid_.begin() + static_cast<long>(end - 1));
            grid_.insert(grid_.begin() + static_cast<long>(rows.location), emptyRow(background));
        }
    }
    if (rows.location < grid_.size()) grid_[rows.location].wrapped = false;
}

void TestEmulatorScreen::activateAlternateScreen(bool activate, bool clearing) {
    // A second activation would otherwise overwrite the saved main grid with the alternate one.
    if (activate == alternate_) return;
    if (activate) {
        mainGrid_ = grid_;
        grid_ = (clearing || keptAlternate_.empty()) ? std::vector<Row>(grid_.size(), emptyRow()) : keptAlternate_;
        // The cursor of the screen being left goes into savedCursor_ and the other screen's cursor
        // comes back. Clearing then sends the alternate screen's cursor home, here on entry and
        // below on leaving.
        std::swap(cursor_, savedCursor_);
        if (clearing) cursor_ = {0, 0};
    } else {
        keptAlternate_ = clearing ? std::vector<Row>() : grid_;
        grid_ = mainGrid_;
        std::swap(cursor_, savedCursor_);
        if (clearing) savedCursor_ = {0, 0};
    }
    alternate_ = activate;
    setCursorPosition(cursor_);
}
