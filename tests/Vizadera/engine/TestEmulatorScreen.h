/*
 * Implements the emulator's screen interface in memory and adds accessors through which a test
 * reads the outcome. Calls from the emulator change the grid, the cursor and a set of flags.
 * Auto-wrap, the scroll range and the alternate-screen flag steer how text is written and
 * scrolled, while inversion, cursor style, bracketed paste and the titles are only stored. Size
 * changes are announced on the object that observableScreen returns, which is this screen itself.
 */
#pragma once
// A small cell-grid screen for the emulator's tests: it keeps what the emulator writes as cells,
// wraps and scrolls as the session's screen does, and gives rows back as text. It lets the
// decoder be tested apart from the storage layers.

#include <optional>
#include <string>
#include <vector>

#include "Vizadera/engine/TTEmulatorScreen.h"
#include "host/foundation/TTObject.h"

class TestEmulatorScreen final : public TTObject, public TTEmulatorScreen {
public:
    // A wide character takes two cells: the first holds its text, the second has empty text and
    // wideTail set. The text can be more than one code point, since a combining mark is appended
    // to the cell before it.
    struct Cell {
        std::string text;  // empty: never written
        TTVT100Attributes attributes;
        bool wideTail = false;
    };
    struct Row {
        std::vector<Cell> cells;
        // Columns from the left that count as content. Cells beyond it are ignored when the row is
        // read as text, and it is also the row's logical width.
        uint64_t used = 0;
        bool wrapped = false;  // continues the row above
        uint64_t size = 0;
        // Set when the row is blanked by erasing or scrolling, or when characters are deleted from
        // it. It does not affect the row's text.
        uint64_t background = 0;
    };

    TestEmulatorScreen(uint64_t rows, uint64_t columns);

    // Text views: a row's text with trailing spaces removed and each tab run as one tab.
    std::string rowText(uint64_t row) const;
    // Oldest row first. The rows were turned into text when they left the grid, so trailing spaces
    // are already gone.
    const std::vector<std::string>& scrollback() const { return scrollback_; }
    // The index is not checked and must be below rowCount(), whereas rowText() returns an empty
    // string for a row out of range.
    const Row& row(uint64_t r) const { return grid_[r]; }
    const std::optional<std::string>& windowTitle() const { return windowTitle_; }
    const std::optional<std::string>& tabTitle() const { return tabTitle_; }
    const std::optional<std::string>& representedURLString() const { return representedURLString_; }
    const std::optional<std::string>& workingDirectoryURLString() const { return workingDirectoryURLString_; }
    uint64_t cursorStyle() const { return cursorStyle_; }
    bool bracketedPasteMode() const { return bracketedPaste_; }
    TTRange screenScrollRange() const { return scrollRange_; }
    // Counts overwrite and insert calls, not characters, including calls that return early because
    // the position is outside the grid.
    uint64_t writeCalls() const { return writeCalls_; }

    TTObject* observableScreen() override { return this; }
    uint64_t rowCount() const override { return grid_.size(); }
    uint64_t columnCount() const override { return columns_; }
    // Includes the scrollback, so grid row r is line scrollback().size() + r in this numbering.
    uint64_t lineCount() const override { return scrollback_.size() + grid_.size(); }
    void setColumnCount(uint64_t columns) override { setRowCountColumnCount(grid_.size(), columns); }
    void setRowCountColumnCount(uint64_t rows, uint64_t columns) override;
    int logicalWidthForCharacter(char32_t character) const override;

    TTDisplayPosition cursorPosition() const override { return cursor_; }
    // Clamps to the last row. The subtraction relies on the grid having at least one row, which
    // resizing ensures.
    void setCursorLine(uint64_t line) override { cursor_.line = std::min(line, grid_.size() - 1); }
    void setCursorColumn(uint64_t column) override { cursor_.column = std::min(column, columns_ - 1); }
    void setCursorPosition(TTDisplayPosition p) override {
        setCursorColumn(p.column);
        setCursorLine(p.line);
    }
    // The mark sits on the continuing row, so this asks whether the cursor's row carries on from
    // the one above it.
    bool isCursorRowWrapped() const override { return grid_[cursor_.line].wrapped; }
    void setCursorRowWrapped(bool wrapped) override { grid_[cursor_.line].wrapped = wrapped; }
    // Marks the row below as the continuation of the cursor's row. On the last row there is
    // nothing to mark and the call does nothing.
    void setCursorRowWrappedToNextRow(bool wrapped) override {
        if (cursor_.line + 1 < grid_.size()) grid_[cursor_.line + 1].wrapped = wrapped;
    }
    uint64_t logicalWidthForRow(uint64_t row) const override { return row < grid_.size() ? grid_[row].used : 0; }
    // Reads by grid row, while setSizeForLine takes a line that also counts the scrollback.
    uint64_t cursorLineSize() const override { return grid_[cursor_.line].size; }
    void setSizeForLine(uint64_t size, uint64_t line) override;

    TTDisplayPosition overwriteUTF8Characters(const uint8_t* bytes, uint64_t length, const TTVT100Attributes& attributes,
                                              TTDisplayPosition position) override {
        return write(false, bytes, length, attributes, position);
    }
    TTDisplayPosition insertUTF8Characters(const uint8_t* bytes, uint64_t length, const TTVT100Attributes& attributes,
                                           TTDisplayPosition position) override {
        return write(true, bytes, length, attributes, position);
    }
    void eraseUTF8Characters(uint64_t count, const TTVT100Attributes& attributes, TTDisplayPosition position) override;
    void deleteUTF8Characters(uint64_t count, TTDisplayPosition position, uint64_t ansiBackgroundColor) override;
    void deleteUTF8CharactersInLineRange(TTRange rows, uint64_t ansiBackgroundColor) override;
    // Direction 0 moves the rows up and any other value moves them down. The rows that become free
    // are blanked with the given background.
    void shiftLineRange(TTRange rows, uint64_t direction, uint64_t amount, uint64_t ansiBackgroundColor) override;
    void clearScrollbackStorage() override { scrollback_.clear(); }

    bool autoWrap() const override { return autoWrap_; }
    void setAutoWrap(bool autoWrap) override { autoWrap_ = autoWrap; }
    // The range is stored unchecked. With length 0, as at the start, text that wraps on the last
    // row does not scroll the screen.
    void setScrollRange(TTRange rows) override { scrollRange_ = rows; }
    bool isInverted() const override { return inverted_; }
    void setInverted(bool inverted) override { inverted_ = inverted; }
    bool isCursorVisible() const override { return cursorVisible_; }
    void setCursorVisible(bool visible) override { cursorVisible_ = visible; }
    void setCursorStyle(uint64_t style) override { cursorStyle_ = style; }
    void setBracketedPasteMode(bool on) override { bracketedPaste_ = on; }
    bool isAlternateScreenActive() const override { return alternate_; }
    void activateAlternateScreen(bool activate, bool clearing) override;

    // No value at all is kept apart from an empty title, so a test can tell a title that was never
    // set or was removed from one set to an empty string.
    void setTabTitle(const std::optional<std::string>& t) override { tabTitle_ = t; }
    void setWindowTitle(const std::optional<std::string>& t) override { windowTitle_ = t; }
    void setRepresentedURLString(const std::optional<std::string>& t) override { representedURLString_ = t; }
    void setWorkingDirectoryURLString(const std::optional<std::string>& t) override { workingDirectoryURLString_ = t; }

private:
    // Returns the position after the last cell written. Its column may equal columns_, one past
    // the last valid cell, when the row has been filled.
    TTDisplayPosition write(bool insert, const uint8_t* bytes, uint64_t length, const TTVT100Attributes& attributes,
                            TTDisplayPosition position);
    Row emptyRow(uint64_t background = 0) const;
    std::string rowString(const Row& row) const;

    uint64_t columns_;
    std::vector<Row> grid_;
    // The main screen's rows while the alternate screen is shown. They are copied back on leaving
    // it.
    std::vector<Row> mainGrid_;
    // The alternate screen's rows after leaving it without clearing, for the next visit. Empty
    // means that visit starts blank.
    std::vector<Row> keptAlternate_;
    TTDisplayPosition cursor_;
    // The cursor of whichever screen is not shown; it is swapped with cursor_ on each switch.
    TTDisplayPosition savedCursor_;
    std::vector<std::string> scrollback_;
    TTRange scrollRange_{0, 0};
    bool autoWrap_ = true;
    bool inverted_ = false;
    bool cursorVisible_ = true;
    uint64_t cursorStyle_ = 0;
    bool bracketedPaste_ = false;
    bool alternate_ = false;
    uint64_t writeCalls_ = 0;
    std::optional<std::string> windowTitle_, tabTitle_, representedURLString_, workingDirectoryURLString_;
};
