#pragma once
// The model of one session's screen and history, with no drawing: the scrollback followed by the
// rows of the active area, the cursor, the modes the program sets, titles and document URLs, line
// marks and sizes, the alternate screen, the lines changed since the last redraw and the width of
// each character. Used on the main thread; the scrollback's reflow thread calls only
// logicalWidthForCharacter.
//
// Absolute line numbers count the scrollback lines first (0 = the oldest kept), then the active
// rows: active row r is line scrollbackLineCount() + r. The cursor is an active row and a column.
// The whole text as UTF-16 (each line with its closing LF when it has one, each tab run one tab)
// is addressed by offsets; a cache of line-end offsets keeps conversions cheap.
//
// Observable keys: "inverted", "cursorVisible", "cursorStyle" (told on every set),
// "alternateScreenActive", "windowTitle", "tabTitle", "representedURL", "workingDirectoryURL",
// "representedURLString", "workingDirectoryURLString" (told only on a change) and "contentSize"
// (told once around each outermost resize).

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "Vizadera/engine/TTActiveTextStorage.h"
#include "Vizadera/engine/TTBuffer.h"
#include "Vizadera/engine/TTDisplayPosition.h"
#include "Vizadera/engine/TTScrollbackTextStorage.h"
#include "Vizadera/engine/TTStorageScreen.h"
#include "Vizadera/engine/TTVT100Attributes.h"
#include "host/foundation/TTGeometry.h"
#include "host/foundation/TTIndexSet.h"
#include "host/foundation/TTObject.h"
#include "host/foundation/TTRange.h"
#include "host/foundation/TTUnicode.h"

class TTURL;
class TTLogicalScreenString;
class TTLogicalScreenAttributedString;

class TTLogicalScreen final : public TTObject, public TTStorageScreen {
public:
    // Null when a count is 0. The profile is any object with the profile keys (it may be null);
    // it is retained and observed for EastAsianAmbiguousWide, Linewrap, rowCount and columnCount.
    static std::shared_ptr<TTLogicalScreen> create(std::shared_ptr<TTObject> profile, uint64_t columnCount,
                                                   uint64_t rowCount);
    ~TTLogicalScreen() override;
    TTLogicalScreen(const TTLogicalScreen&) = delete;
    TTLogicalScreen& operator=(const TTLogicalScreen&) = delete;

    static const TTKeyTable& keys();
    const TTKeyTable& keyTable() const override { return keys(); }

    // ---- Profile ----
    const std::shared_ptr<TTObject>& profile() const { return profile_; }
    void setProfile(std::shared_ptr<TTObject> profile);
    void observeValueForKeyPath(const std::string& keyPath, TTObject* object, const TTKeyValueChange& change,
                                void* context) override;

    // ---- Sizes ----
    uint64_t rowCount() const { return rowCount_; }
    uint64_t columnCount() const override { return columnCount_; }
    TTSize logicalSize() const { return logicalSize_; }
    // The raw value: resizes nothing.
    void setLogicalSize(TTSize size) { storeLogicalSize(size); }
    TTSize contentSize() const { return logicalSize_; }
    uint64_t lineCount() const { return scrollbackLineCount() + rowCount(); }
    uint64_t scrollbackLineCount() const { return scrollbackStorage_->lineCount(); }
    // Resizing and reflow (TTLogicalScreenResize.cpp): columns are kept to 20..2048, rows to
    // 1..2048; a count equal to the current one does nothing (tested before clamping).
    void setRowCount(uint64_t rowCount);
    void setColumnCount(uint64_t columnCount);
    void setRowCount(uint64_t rowCount, uint64_t columnCount);
    // Accepts every value.
    bool validateRowCount(TTValue& value, std::string* error = nullptr) const;

    // ---- Cursor ----
    TTDisplayPosition cursorPosition() const { return cursorPosition_; }
    TTDisplayPosition displayCursorPosition() const { return cursorPosition_; }
    uint64_t cursorLine() const { return cursorPosition_.line; }
    uint64_t cursorColumn() const { return cursorPosition_.column; }
    // Out-of-range values go to the last column or row. The old and new rows are marked dirty.
    void setCursorColumn(uint64_t column) {
        uint64_t columns = columnCount();
        if (column == cursorPosition_.column && column + 1 < columns) return;
        markRowAsDirty(cursorPosition_.line);
        cursorPosition_.column = std::min(column, columns - 1);
    }
    void setCursorLine(uint64_t row) {
        uint64_t rows = rowCount();
        if (row == cursorPosition_.line && row + 1 < rows) return;
        markRowAsDirty(cursorPosition_.line);
        cursorPosition_.line = std::min(row, rows - 1);
        markRowAsDirty(cursorPosition_.line);
    }
    // As setCursorColumn, then setCursorLine, with the row left marked once.
    void setCursorPosition(TTDisplayPosition position) {
        const uint64_t columns = columnCount();
        const uint64_t rows = rowCount();
        const bool columnStays = position.column == cursorPosition_.column && position.column + 1 < columns;
        const bool lineStays = position.line == cursorPosition_.line && position.line + 1 < rows;
        if (columnStays && lineStays) return;
        // Usually both rows are dirty already (in the set's last range): then nothing is marked
        // and nothing is called.
        const uint64_t line = lineStays ? cursorPosition_.line : std::min(position.line, rows - 1);
        const uint64_t base = scrollbackLineCount();
        if (!dirtyLines_.isEmpty()) {
            const TTRange last = dirtyLines_.ranges().back();
            if (base + cursorPosition_.line - last.location < last.length &&
                base + line - last.location < last.length) {
                if (!columnStays) cursorPosition_.column = std::min(position.column, columns - 1);
                cursorPosition_.line = line;
                return;
            }
        }
        setCursorPositionMarking(position.line, position.column, columnStays, lineStays);
    }
    // Whether active row r continues row r - 1.
    bool isRowWrapped(uint64_t row) const;
    bool isCursorRowWrapped() const { return isRowWrapped(cursorPosition_.line); }
    void setCursorRowWrapped(bool wrapped);
    // Sets the continuation flag of the row below the cursor (nothing on the last row).
    void setCursorRowWrappedToNextRow(bool wrapped);

    // ---- Lines (absolute numbers; past the end: nothing or 0) ----
    void getLine(uint64_t line, TTBuffer* chars, TTBuffer* runs) const;
    uint64_t sizeForLine(uint64_t line) const;
    uint64_t markForLine(uint64_t line) const;
    void setSize(uint64_t size, uint64_t line);
    void setMark(uint64_t mark, uint64_t line);
    uint64_t cursorLineSize() const;
    void setCursorLineSize(uint64_t size);
    uint64_t cursorLineMark() const;
    // Marks the first line of the logical line that holds the cursor row.
    void setCursorLineMark(uint64_t mark);
    // The absolute lines of the logical line holding line n.
    TTRange lineRangeForLine(uint64_t line) const;
    // Display width of the line's text without its closing LF.
    uint64_t logicalWidthForLine(uint64_t line) const;
    uint64_t logicalWidthForRow(uint64_t row) const;

    // ---- Writing (active-area positions; outside the area nothing happens) ----
    TTDisplayPosition overwriteUTF8Characters(const uint8_t* bytes, uint64_t length,
                                              const TTVT100Attributes& attributes,
                                              TTDisplayPosition position) {
        if (position.line >= rowCount()) return position;
        willWriteRow(position.line);
        return activeStorage_->overwriteUTF8Characters(bytes, length, attributes, position);
    }
    // The bytes are all printable ASCII (0x20-0x7E), as the caller knows.
    TTDisplayPosition overwritePrintableASCII(const uint8_t* bytes, uint64_t length,
                                              const TTVT100Attributes& attributes,
                                              TTDisplayPosition position) {
        if (position.line >= rowCount()) return position;
        willWriteRow(position.line);
        return activeStorage_->overwritePrintableASCII(bytes, length, attributes, position);
    }
    // Runs of printable ASCII side by side on one row, each with its attributes.
    void overwritePrintableASCIIRuns(const uint8_t* bytes, uint64_t length, const TTAttributeRun* runs,
                                     uint64_t runCount, TTDisplayPosition position) {
        if (position.line >= rowCount()) return;
        willWriteRow(position.line);
        activeStorage_->overwritePrintableASCIIRuns(bytes, length, runs, runCount, position);
    }
    // Lines of printable ASCII, each a range of the bytes, one per row from `row` on, each from
    // the first column and ending before the last, all with the same attributes: as
    // overwritePrintableASCIIRuns of each as one run.
    void overwritePlainLines(const uint8_t* bytes, const TTRange* lines, uint64_t count,
                             const TTVT100Attributes& attributes, uint64_t row) {
        writeLinesFromRow(row, count, [&](uint64_t k) {
            const TTAttributeRun run{lines[k].length, attributes};
            activeStorage_->overwritePrintableASCIIRuns(bytes + lines[k].location, lines[k].length, &run, 1,
                                                        {row + k, 0});
        });
    }
    // Words of printable ASCII, each at its place and ending before the last column: as
    // overwritePrintableASCIIRuns of each as one run, in turn.
    void overwritePlacedWords(const uint8_t* bytes, const TTRange* words, const TTDisplayPosition* places,
                              uint64_t count, const TTVT100Attributes& attributes) {
        for (uint64_t k = 0; k < count; ++k) {
            const TTAttributeRun run{words[k].length, attributes};
            overwritePrintableASCIIRuns(bytes + words[k].location, words[k].length, &run, 1, places[k]);
        }
    }
    // Lines of text from the first column, each ending before the last with the width given: as
    // overwriteUTF8Characters of each, without measuring them again.
    void overwriteMeasuredLines(const uint8_t* bytes, const TTRange* lines, const uint64_t* widths,
                                uint64_t count, const TTVT100Attributes& attributes, uint64_t row) {
        writeLinesFromRow(row, count, [&](uint64_t k) {
            activeStorage_->overwriteMeasuredText(bytes + lines[k].location, lines[k].length, widths[k],
                                                  attributes, {row + k, 0});
        });
    }
    TTDisplayPosition insertUTF8Characters(const uint8_t* bytes, uint64_t length,
                                           const TTVT100Attributes& attributes, TTDisplayPosition position);
    // Overwrites min(count, columns - column) spaces; the cursor does not move.
    void eraseUTF8Characters(uint64_t count, const TTVT100Attributes& attributes, TTDisplayPosition position);
    void deleteUTF8Characters(uint64_t count, TTDisplayPosition position, uint64_t ansiBackgroundColor = 0);
    void deleteAndReverseWrapUTF8Characters(uint64_t count, TTDisplayPosition position);
    void deleteUTF8CharactersInLineRange(TTRange rows, uint64_t ansiBackgroundColor = 0);
    void shiftLineRange(TTRange rows, TTShiftDirection direction, uint64_t amount,
                        uint64_t ansiBackgroundColor = 0);

    // ---- Scrollback maintenance (TTLogicalScreenClearing.cpp) ----
    TTScrollbackTextStorage* scrollbackStorage() override { return scrollbackStorage_.get(); }
    const TTScrollbackTextStorage* scrollbackStorage() const { return scrollbackStorage_.get(); }
    void truncateScrollbackFromBeginningToLineLength(uint64_t lines);
    void clearScrollbackStorage();
    // Clears everything above the cursor's logical line.
    void clearScrollback();
    // Removes everything from the logical line holding absolute line `line` up to the cursor's.
    void clearToLine(uint64_t line);
    // Brings up to n of the last scrollback lines back into the top rows; answers how many.
    uint64_t shiftLinesFromScrollback(uint64_t lines);

    // The stores themselves (the alternate screen's rows while it is active).
    TTActiveTextStorage* activeStorage() const { return activeStorage_.get(); }
    TTActiveTextStorage* savedActiveStorage() const { return savedActiveStorage_.get(); }

    // ---- Modes ----
    bool isInverted() const { return isInverted_; }
    void setInverted(bool inverted);
    bool isCursorVisible() const { return isCursorVisible_; }
    void setCursorVisible(bool visible);
    uint64_t cursorStyle() const { return cursorStyle_; }
    void setCursorStyle(uint64_t style);
    bool bracketedPasteMode() const { return bracketedPasteMode_; }
    void setBracketedPasteMode(bool on) { bracketedPasteMode_ = on; }
    bool isMouseReportingAllowed() const { return isMouseReportingAllowed_; }
    void setMouseReportingAllowed(bool allowed) { isMouseReportingAllowed_ = allowed; }
    bool isEastAsianAmbiguousWide() const override { return isEastAsianAmbiguousWide_; }
    // A change reflows every row of both screens at the new widths.
    void setIsEastAsianAmbiguousWide(bool wide);
    bool isBlitSafe() const { return isBlitSafe_; }
    void setBlitSafe(bool safe) { isBlitSafe_ = safe; }
    void setIsBlitSafe(bool safe) override { setBlitSafe(safe); }
    bool autoWrap() const { return activeStorage_->isWrappingEnabled(); }
    void setAutoWrap(bool wrap);
    TTRange scrollRange() const override { return scrollRange_; }
    void setScrollRange(TTRange range) { scrollRange_ = range; }
    bool isAlternateScreenActive() const override { return isAlternateScreenActive_; }
    // Enters (on) or leaves the alternate screen (TTLogicalScreenAlternate.cpp); clearing discards
    // the alternate rows, titles and cursor instead of keeping them for the next entry.
    void activateAlternateScreen(bool on, bool clearing);

    // ---- Titles and URLs ----
    const std::string& windowTitle() const { return windowTitle_; }
    void setWindowTitle(const std::string& title);
    const std::string& tabTitle() const { return tabTitle_; }
    void setTabTitle(const std::string& title);
    const std::shared_ptr<TTURL>& representedURL() const { return representedURL_; }
    // Starts the URL's local-host check.
    void setRepresentedURL(std::shared_ptr<TTURL> url);
    const std::shared_ptr<TTURL>& workingDirectoryURL() const { return workingDirectoryURL_; }
    void setWorkingDirectoryURL(std::shared_ptr<TTURL> url);
    const std::string& representedURLString() const { return representedURLString_; }
    // Keeps the text; empty text clears the URL; a URL or a path (a directory when it ends in
    // "/") that makes an absolute file URL replaces it; anything else leaves it as it was.
    void setRepresentedURLString(const std::string& text);
    const std::string& workingDirectoryURLString() const { return workingDirectoryURLString_; }
    // The same, with "/" added when missing: always a directory.
    void setWorkingDirectoryURLString(const std::string& text);
    // The main screen's values: the saved ones while the alternate screen is active.
    const std::string& mainScreenWindowTitle() const;
    const std::string& mainScreenTabTitle() const;
    const std::shared_ptr<TTURL>& mainScreenRepresentedURL() const;
    const std::shared_ptr<TTURL>& mainScreenWorkingDirectoryURL() const;
    const std::string& mainScreenRepresentedURLString() const;
    const std::string& mainScreenWorkingDirectoryURLString() const;

    // ---- Character widths (0, 1 or 2) ----
    // Asked for every character that is not printable ASCII: inline down to the width table.
    int displayWidthForCharacter(char32_t character) const {
        return TTUnicodeCharacterWidthSlow(
            character, isEastAsianAmbiguousWide_.load() ? TTAmbiguousWidth::Wide : TTAmbiguousWidth::Narrow);
    }
    // The reflow thread calls this; it reads only the ambiguous-width switch.
    int logicalWidthForCharacter(char32_t character) const override {
        return displayWidthForCharacter(character);
    }

    // ---- Dirty lines (absolute) ----
    TTIndexSet& dirtyLines() { return dirtyLines_; }
    void clearDirtyLines() { dirtyLines_.removeAllIndexes(); }
    void markLineAsDirty(uint64_t line) {
        // Most marks land on a line already dirty: looking is cheaper than adding again.
        if (line != TTNotFound && !dirtyLines_.containsIndex(line)) dirtyLines_.addIndex(line);
    }
    void markRowAsDirty(uint64_t row) override { markLineAsDirty(scrollbackLineCount() + row); }
    void markLinesInRangeAsDirty(TTRange lines) override {
        if (lines.length == 0 || lines.location >= TTNotFound) return;
        lines.length = std::min(lines.length, TTNotFound - lines.location);
        dirtyLines_.addIndexesInRange(lines);
    }

    // The profile preview's sample (an empty screen expected).
    void insertSampleText();

    // ---- Resize and reflow (TTLogicalScreenResize.cpp) ----
    bool isResizing() const { return isResizing_; }
    void beginResizeOperation();
    void endResizeOperation();
    // Reflows at the current size.
    void rewrapLines();
    // Refills a storage's rows from the end of the scrollback; `scanningForEmptyLines` > 0 drops
    // up to that many trailing empty lines first.
    void pullLinesFromScrollback(uint64_t lines, TTActiveTextStorage* storage,
                                 uint64_t scanningForEmptyLines);
    // UTF-16 units from the cell at (absolute line, column) to the end of the text; raises
    // TTRangeException for a line at or past the line count.
    uint64_t reverseUnicharOffsetForDisplayPosition(TTDisplayPosition position);
    // The (absolute line, column) of the cell that many units before the end; (0, 0) when the
    // text is shorter.
    TTDisplayPosition displayPositionForReverseUnicharOffset(uint64_t offset);

    // ---- UTF-16 offsets (TTLogicalScreenOffsets.cpp); past the end raises TTRangeException ----
    void expandUnicharOffsetCacheToLine(uint64_t line);
    // Keeps entries of lines 0..line - 1 and raises the generation number.
    void truncateUnicharOffsetCacheAtLine(uint64_t line) override {
        TTBuffer* cache = unicharEndOfLineOffsetCache_.get();
        if (cache && cache->count > line) TTBufferTruncateToCount(cache, line);
        unicharOffsetCacheCursorLine_ = 0;
        unicharOffsetCacheCursorOffset_ = 0;
        ++unicharOffsetCacheGenerationNumber_;
    }
    uint64_t unicharOffsetCacheGenerationNumber() const { return unicharOffsetCacheGenerationNumber_; }
    uint64_t unicharLength();
    uint64_t activeStorageUnicharLength();
    uint64_t unicharOffsetForLine(uint64_t line);
    TTRange unicharRangeForLine(uint64_t line);
    uint64_t unicharOffsetForDisplayPosition(TTDisplayPosition position);
    TTDisplayPosition displayPositionForUnicharOffset(uint64_t offset);
    // Empty for an empty range or one past the end.
    std::u16string stringForUnicharRange(TTRange range);
    // Live views of the whole text, made on first request; they outlive the screen detached.
    std::shared_ptr<TTLogicalScreenString> string();
    std::shared_ptr<TTLogicalScreenAttributedString> attributedString();

    // Reads line `line` with its tab runs collapsed into chars (bytes only), for the offset code.
    void getLineCollapsingTabs(uint64_t line, TTBuffer* chars);

private:
    TTLogicalScreen(std::shared_ptr<TTObject> profile, uint64_t columnCount, uint64_t rowCount);

    // setCursorPosition's marking path: marks the row left, then the row reached. (The position
    // comes as two numbers: passed on as a structure it went through memory, a stall per call.)
    void setCursorPositionMarking(uint64_t line, uint64_t column, bool columnStays, bool lineStays);
    // Writing helpers.
    // Line k of count written into row + k by writeLine(k), the rows marked at once. The first
    // row's cut of the offset cache is the lowest any of them would make.
    template <typename WriteLine>
    void writeLinesFromRow(uint64_t row, uint64_t count, WriteLine&& writeLine) {
        if (row >= rowCount()) return;
        count = std::min(count, rowCount() - row);
        willWriteRow(row);
        markLinesInRangeAsDirty({scrollbackLineCount() + row, count});
        for (uint64_t k = 0; k < count; ++k) writeLine(k);
    }
    void willWriteRow(uint64_t row) {
        markRowAsDirty(row);
        // Text that wraps at the bottom of a scroll region scrolls the region, which may begin
        // above the row. (Rows scrolled into the scrollback keep their line numbers: no cut
        // needed there.)
        uint64_t first = row;
        bool scrollsInPlace = scrollRange_.location > 0 || isAlternateScreenActive_;
        if (scrollsInPlace && scrollRange_.length > 0 && scrollRange_.location < row && autoWrap()) {
            first = scrollRange_.location;
        }
        truncateUnicharOffsetCacheAtLine(scrollbackLineCount() + first);
    }
    // A row's continuation flag decides whether the row above ends in LF: after an operation that
    // changed the flag of `row`, the row above's text changed too.
    void cutAboveRowIfContinuationChanged(uint64_t row, bool wasContinued) {
        if (row > 0 && isRowWrapped(row) != wasContinued) {
            truncateUnicharOffsetCacheAtLine(scrollbackLineCount() + row - 1);
        }
    }
    // The active-area rows a range of absolute lines covers, as a range of rows.
    TTRange activeRowsOfLines(TTRange lines) const {
        if (lines.location >= rowCount()) return TTMakeRange(rowCount(), 0);
        return TTMakeRange(lines.location, std::min(lines.length, rowCount() - lines.location));
    }

    // Alternate screen steps (TTLogicalScreenAlternate.cpp).
    void swapTitlesWithSaved();
    // The end of a resize on the main screen (TTLogicalScreenResize.cpp): its rows, moved to the
    // end of the scrollback with the cursor savedCursorOffset_ units before the end of their text
    // and savedRowsBelowCursor_ rows above the bottom, come back at the present size, and the
    // cursor to its character. Without history before them, empty rows below the cursor go first.
    void pullMovedRowsKeepingCursor(bool historyWasEmpty);
    // The cursor's distance in UTF-16 units from the end of the text (0 when it lies past it).
    uint64_t reverseUnicharOffsetOfCursor();

    // Places scrollback line `line` into a row of a storage; continued says whether the line
    // before it has text and no closing LF.
    void placeScrollbackLine(uint64_t line, TTActiveTextStorage* storage, uint64_t row, bool continued);
    // Whether scrollback line `line` has text and no closing LF.
    bool scrollbackLineContinues(uint64_t line);
    // The lines never dropped while the alternate screen parks the main rows: those rows, and at
    // least `rows` lines.
    uint64_t protectedScrollbackLines();
    // The scrollback lines at its end that hold the parked main rows' text.
    uint64_t parkedMainRowLines();
    // Widths of every row of both storages, after the width rule changed.
    void recomputeRowWidths();

    // Removes scrollback lines [range) and keeps the ones after them.
    void deleteScrollbackLines(TTRange lines);
    // Keeps the last n scrollback lines (more while the alternate screen parks the main rows).
    void truncateScrollbackKeeping(uint64_t lines);
    // Lines from the end that are empty (no bytes or only LF), counted up to limit.
    uint64_t countTrailingEmptyLines(uint64_t limit);
    // Pulls n lines after dropping `dropped` trailing empty ones (the body of
    // pullLinesFromScrollback once the lines are reflowed).
    void pullReflowedLines(uint64_t lines, TTActiveTextStorage* storage, uint64_t dropped);
    // UTF-16 length of a line with tab runs collapsed.
    uint64_t unicharLengthOfLine(uint64_t line);
    // Cell walk of one line: the unit where the cell holding a column starts (the line's length
    // past its cells), and the column of the cell holding a unit.
    uint64_t unicharStartOfColumn(uint64_t line, uint64_t column);
    uint64_t columnOfUnicharIndex(uint64_t line, uint64_t index);
    [[noreturn]] void raiseLineOutOfBounds(uint64_t line);

    void setURLString(std::string& field, const char* key, const std::string& text, bool directory,
                      bool representedURL);

    std::shared_ptr<TTObject> profile_;
    // The size in cells, also kept as integers: rows and columns are read for every run of text.
    void storeLogicalSize(TTSize size) {
        logicalSize_ = size;
        rowCount_ = static_cast<uint64_t>(size.height);
        columnCount_ = static_cast<uint64_t>(size.width);
    }
    TTSize logicalSize_;
    uint64_t rowCount_ = 0;
    uint64_t columnCount_ = 0;
    std::unique_ptr<TTScrollbackTextStorage> scrollbackStorage_;
    std::unique_ptr<TTActiveTextStorage> activeStorage_;
    std::unique_ptr<TTActiveTextStorage> savedActiveStorage_;
    TTDisplayPosition cursorPosition_;
    TTDisplayPosition savedCursorPosition_;
    TTRange scrollRange_;

    bool isInverted_ = false;
    bool isCursorVisible_ = true;
    uint64_t cursorStyle_ = 0;
    bool bracketedPasteMode_ = false;
    bool isMouseReportingAllowed_ = true;
    // Read by the reflow thread through logicalWidthForCharacter.
    std::atomic<bool> isEastAsianAmbiguousWide_ = false;
    bool isBlitSafe_ = true;
    bool isAlternateScreenActive_ = false;
    // While the alternate screen is shown: the main cursor's distance in UTF-16 units from the
    // end of the main rows' text, the rows they had, and whether a resize has reflowed them since.
    uint64_t mainCursorOffset_ = 0;
    uint64_t mainRowCount_ = 0;
    // The UTF-16 length of the parked main rows' text, which a reflow does not change.
    uint64_t mainRowsUnicharLength_ = 0;
    bool mainRowsReflowed_ = false;

    std::string windowTitle_;
    std::string tabTitle_;
    std::string representedURLString_;
    std::string workingDirectoryURLString_;
    std::shared_ptr<TTURL> representedURL_;
    std::shared_ptr<TTURL> workingDirectoryURL_;
    std::string savedWindowTitle_;
    std::string savedTabTitle_;
    std::shared_ptr<TTURL> savedRepresentedURL_;
    std::shared_ptr<TTURL> savedWorkingDirectoryURL_;
    std::string savedRepresentedURLString_;
    std::string savedWorkingDirectoryURLString_;

    bool isResizing_ = false;
    uint64_t resizeDepth_ = 0;
    uint64_t savedRowCount_ = 0;
    uint64_t savedCursorOffset_ = 0;
    uint64_t savedRowsBelowCursor_ = 0;

    TTBufferPtr unicharEndOfLineOffsetCache_;
    uint64_t unicharOffsetCacheCursorOffset_ = 0;
    uint64_t unicharOffsetCacheCursorLine_ = 0;
    TTBufferPtr unicharOffsetCacheUTF8Buffer_;
    TTBufferPtr unicharOffsetCacheUTF16Buffer_;
    TTBufferPtr unicharOffsetCacheRunBuffer_;
    uint64_t unicharOffsetCacheGenerationNumber_ = 0;
    std::shared_ptr<TTLogicalScreenString> unicharOffsetCacheString_;
    std::shared_ptr<TTLogicalScreenAttributedString> attributedString_;

    TTIndexSet dirtyLines_;
};
