// Resizing: every main-screen row goes into the scrollback, the last lines there are reflowed to
// the new width, and as many lines as the screen now has rows come back. The cursor is carried
// as a distance in UTF-16 units from the end of the text, which reflow does not change.

#include <algorithm>
#include <cstdio>

#include "Vizadera/engine/TTLogicalScreen.h"

namespace {

constexpr uint64_t kMinimumColumns = 20;
constexpr uint64_t kMaximumColumns = 2048;
constexpr uint64_t kMaximumRows = 2048;

int64_t s64(uint64_t value) { return static_cast<int64_t>(value); }

}  // namespace

void TTLogicalScreen::setRowCount(uint64_t rows, uint64_t columns) {
    if (rows == rowCount() && columns == columnCount()) return;
    ChangeScope change(this, "contentSize");
    beginResizeOperation();
    setColumnCount(columns);
    setRowCount(rows);
    endResizeOperation();
}

void TTLogicalScreen::setColumnCount(uint64_t columns) {
    if (columns == columnCount()) return;
    bool started = !isResizing_;
    if (started) {
        isResizing_ = true;
        willChangeValueForKey("contentSize");
    }
    beginResizeOperation();
    columns = std::clamp(columns, kMinimumColumns, kMaximumColumns);
    activeStorage_->setColumnCount(columns);
    if (savedActiveStorage_) savedActiveStorage_->setColumnCount(columns);
    storeLogicalSize(TTMakeSize(static_cast<double>(columns), logicalSize_.height));
    endResizeOperation();
    if (started) {
        didChangeValueForKey("contentSize");
        isResizing_ = false;
    }
}

void TTLogicalScreen::setRowCount(uint64_t rows) {
    if (rows == rowCount()) return;
    bool started = !isResizing_;
    if (started) {
        isResizing_ = true;
        willChangeValueForKey("contentSize");
    }
    beginResizeOperation();
    rows = std::clamp<uint64_t>(rows, 1, kMaximumRows);
    activeStorage_->setRowCount(rows);
    if (savedActiveStorage_) savedActiveStorage_->setRowCount(rows);
    storeLogicalSize(TTMakeSize(logicalSize_.width, static_cast<double>(rows)));
    endResizeOperation();
    if (started) {
        didChangeValueForKey("contentSize");
        isResizing_ = false;
    }
}

void TTLogicalScreen::beginResizeOperation() {
    if (resizeDepth_++ > 0) return;
    isResizing_ = true;
    savedRowCount_ = rowCount();
    savedCursorOffset_ = reverseUnicharOffsetOfCursor();
    savedRowsBelowCursor_ = rowCount() - 1 - std::min(cursorPosition_.line, rowCount() - 1);
    if (isAlternateScreenActive_) {
        // The parked main rows are reflowed too: their cursor row no longer holds.
        mainRowsReflowed_ = true;
    } else {
        activeStorage_->moveToStorageManager(scrollbackStorage_.get());
    }
}

void TTLogicalScreen::endResizeOperation() {
    if (resizeDepth_ == 0) return;
    if (--resizeDepth_ > 0) return;
    if (isAlternateScreenActive_) {
        truncateUnicharOffsetCacheAtLine(0);
        setCursorPosition(cursorPosition_);
    } else {
        // The history held nothing when the rows alone make up the scrollback.
        pullMovedRowsKeepingCursor(scrollbackLineCount() == savedRowCount_);
    }
    isResizing_ = false;
    scrollbackStorage_->setColumnCount(columnCount());
    // The reflow of the older history renumbers its lines.
    truncateUnicharOffsetCacheAtLine(0);
    markLinesInRangeAsDirty(TTMakeRange(0, lineCount()));
}

void TTLogicalScreen::pullMovedRowsKeepingCursor(bool historyWasEmpty) {
    const uint64_t rows = rowCount();
    // Without history before the move, the empty rows below the cursor are dropped. Counted in
    // rows, not lines: a reflow may already have broken or joined the lines above the cursor.
    int64_t scan = historyWasEmpty ? s64(savedRowsBelowCursor_) : 0;
    scrollbackStorage_->wrapLinesFromEnd(std::max(rows, savedRowsBelowCursor_ + 1), columnCount());
    const uint64_t L = scrollbackLineCount();
    scan = std::max<int64_t>(scan, 0);
    uint64_t dropped = 0;
    if (scan > 0) dropped = countTrailingEmptyLines(std::max(std::min(L, rows), static_cast<uint64_t>(scan)));

    // Keep the cursor's line: never drop it, and when it would end up above the rows shown,
    // drop empty lines below it instead.
    uint64_t offsetNow = savedCursorOffset_ + rows;  // the emptied rows each end a line
    TTDisplayPosition cursor = displayPositionForReverseUnicharOffset(offsetNow);
    if (cursor.line < L) {
        uint64_t below = L - 1 - cursor.line;
        dropped = std::min(dropped, below);
        uint64_t shown = std::min(L - dropped, rows);
        if (cursor.line < L - dropped - shown) {
            uint64_t needed = L - cursor.line - rows;
            dropped = std::max(dropped, std::min(countTrailingEmptyLines(below), needed));
        }
    }
    pullReflowedLines(rows, activeStorage_.get(), dropped);
    truncateUnicharOffsetCacheAtLine(0);
    TTDisplayPosition p = displayPositionForReverseUnicharOffset(savedCursorOffset_);
    int64_t row = s64(p.line) - s64(scrollbackLineCount());
    cursorPosition_.line = static_cast<uint64_t>(std::clamp<int64_t>(row, 0, s64(rows) - 1));
    cursorPosition_.column = std::min(p.column, columnCount() - 1);
}

void TTLogicalScreen::rewrapLines() {
    bool started = !isResizing_;
    if (started) {
        isResizing_ = true;
        willChangeValueForKey("contentSize");
    }
    beginResizeOperation();
    endResizeOperation();
    if (started) {
        didChangeValueForKey("contentSize");
        isResizing_ = false;
    }
    scrollbackStorage_->rewrapLines();
    truncateUnicharOffsetCacheAtLine(0);
}

uint64_t TTLogicalScreen::countTrailingEmptyLines(uint64_t limit) {
    uint64_t total = scrollbackLineCount();
    TTBuffer* chars = unicharOffsetCacheUTF8Buffer_.get();
    uint64_t count = 0;
    while (count < limit && count < total) {
        chars->count = 0;
        scrollbackStorage_->getLine(total - 1 - count, chars, nullptr);
        bool empty = chars->count == 0 || (chars->count == 1 && chars->bytes[0] == '\n');
        if (!empty) break;
        ++count;
    }
    chars->count = 0;
    return count;
}

void TTLogicalScreen::pullLinesFromScrollback(uint64_t lines, TTActiveTextStorage* storage,
                                              uint64_t scanningForEmptyLines) {
    if (lines == 0 || !storage) return;
    scrollbackStorage_->wrapLinesFromEnd(lines, columnCount());
    uint64_t L = scrollbackLineCount();
    uint64_t dropped = 0;
    if (scanningForEmptyLines > 0)
        dropped = countTrailingEmptyLines(std::max(std::min(L, lines), scanningForEmptyLines));
    pullReflowedLines(lines, storage, dropped);
}

void TTLogicalScreen::pullReflowedLines(uint64_t lines, TTActiveTextStorage* storage, uint64_t dropped) {
    if (lines == 0 || !storage) return;
    uint64_t L = scrollbackLineCount();
    dropped = std::min(dropped, L);
    uint64_t rows = storage->rowCount();
    uint64_t m = std::min({L - dropped, lines, rows});
    uint64_t first = L - dropped - m;
    uint64_t startRow = first == 0 ? 0 : rows - m;
    bool continued = first > 0 && scrollbackLineContinues(first - 1);
    for (uint64_t i = 0; i < m; ++i) {
        placeScrollbackLine(first + i, storage, startRow + i, continued);
        continued = scrollbackLineContinues(first + i);
    }
    for (uint64_t row = startRow + m; row < rows; ++row) storage->setWrappedFlag(false, row);
    scrollbackStorage_->truncateToExactLineLength(first);
    // Each empty row below the text adds a line end after the cursor; each dropped line took one.
    int64_t corrected = s64(savedCursorOffset_) + s64(rows) - s64(m) - s64(dropped);
    savedCursorOffset_ = static_cast<uint64_t>(std::max<int64_t>(corrected, 0));
}

// --- Cursor mapping ---------------------------------------------------------------------------

uint64_t TTLogicalScreen::reverseUnicharOffsetForDisplayPosition(TTDisplayPosition position) {
    uint64_t lines = lineCount();
    if (position.line >= lines) {
        char reason[160];
        std::snprintf(
            reason, sizeof reason, "-[%s %s]: Position {x:%llu, y:%llu} out of bounds", "TTLogicalScreen",
            "reverseUnicharOffsetForDisplayPosition:", static_cast<unsigned long long>(position.column),
            static_cast<unsigned long long>(position.line));
        throw TTRangeException(reason);
    }
    uint64_t total = 0;
    for (uint64_t line = position.line + 1; line < lines; ++line) total += unicharLengthOfLine(line);
    uint64_t length = unicharLengthOfLine(position.line);
    uint64_t start = unicharStartOfColumn(position.line, position.column);
    return total + length - start;
}

uint64_t TTLogicalScreen::reverseUnicharOffsetOfCursor() {
    try {
        return reverseUnicharOffsetForDisplayPosition(
            TTMakeDisplayPosition(scrollbackLineCount() + cursorPosition_.line, cursorPosition_.column));
    } catch (const TTRangeException&) {
        return 0;
    }
}

TTDisplayPosition TTLogicalScreen::displayPositionForReverseUnicharOffset(uint64_t offset) {
    uint64_t lines = lineCount();
    if (lines == 0) return {};
    uint64_t sum = 0;
    uint64_t line = lines;
    while (line > 0) {
        --line;
        sum += unicharLengthOfLine(line);
        if (sum >= offset) return TTMakeDisplayPosition(line, columnOfUnicharIndex(line, sum - offset));
    }
    return {};
}
