#pragma once
// The rows of the active area, the part of the screen the program addresses with cursor
// positions: one row object per row and the continuation set (row r is in it when it continues
// row r - 1, soft-wrapped). Rows that scroll off the top of the main screen go to the scrollback.
// Scrolling moves row objects, never their contents; emptied rows are reused.

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "Vizadera/engine/TTAttributedString.h"
#include "Vizadera/engine/TTDisplayPosition.h"
#include "host/foundation/TTIndexSet.h"

class TTStorageScreen;
class TTLogicalScreen;
class TTScrollbackTextStorage;

enum class TTShiftDirection : uint64_t { Up = 0, Down = 1 };

class TTActiveTextStorage {
public:
    // Null when the screen is null or a count is 0. The screen is not owned.
    static std::unique_ptr<TTActiveTextStorage> create(TTStorageScreen* screen, uint64_t columnCount,
                                                       uint64_t rowCount);
    TTActiveTextStorage(const TTActiveTextStorage&) = delete;
    TTActiveTextStorage& operator=(const TTActiveTextStorage&) = delete;

    uint64_t rowCount() const { return rows_.size(); }
    uint64_t columnCount() const { return columnCount_; }
    // Rows enter and leave at the top, so the bottom rows keep their places.
    void setRowCount(uint64_t rowCount);
    // Rows are not touched: reflowing them is the resize code's business.
    void setColumnCount(uint64_t columnCount) { columnCount_ = columnCount; }
    bool isWrappingEnabled() const { return isWrappingEnabled_; }
    void setWrappingEnabled(bool enabled) { isWrappingEnabled_ = enabled; }

    void setWrappedFlag(bool wrapped, uint64_t row);
    bool wrappedFlagForLine(uint64_t row) const { return wrappedIndices_.containsIndex(row); }
    const TTIndexSet& wrappedIndices() const { return wrappedIndices_; }

    uint64_t sizeForLine(uint64_t row) const;
    void setSize(uint64_t size, uint64_t row);
    uint64_t markForLine(uint64_t row) const;
    void setMark(uint64_t mark, uint64_t row);
    // Null past the last row.
    TTAttributedString* attributedStringForLine(uint64_t row) const;

    // Appends the row in the line form: bytes, runs, and the closing LF unless the next row
    // continues it. Nothing for a row past the last.
    void getLine(uint64_t row, TTBuffer* chars, TTBuffer* runs) const;

    // Both write from the position on, wrapping when enabled, and answer the position after the
    // text; outside the area they do nothing and answer the position given.
    TTDisplayPosition overwriteUTF8Characters(const uint8_t* bytes, uint64_t length,
                                              const TTVT100Attributes& attributes,
                                              TTDisplayPosition position);
    TTDisplayPosition insertUTF8Characters(const uint8_t* bytes, uint64_t length,
                                           const TTVT100Attributes& attributes, TTDisplayPosition position);
    // Overwriting with bytes the caller knows to be printable ASCII (0x20-0x7E): a column each,
    // so the text is not measured.
    TTDisplayPosition overwritePrintableASCII(const uint8_t* bytes, uint64_t length,
                                              const TTVT100Attributes& attributes,
                                              TTDisplayPosition position);
    // Runs of printable ASCII, each with its attributes, one after the other from the position on,
    // as overwritePrintableASCII of each in turn.
    void overwritePrintableASCIIRuns(const uint8_t* bytes, uint64_t length, const TTAttributeRun* runs,
                                     uint64_t runCount, TTDisplayPosition position) {
        if (position.line < rowCount() && position.column < columnCount_ &&
            length <= columnCount_ - position.column) {
            // All on the row: nothing wraps.
            rows_[position.line]->overwritePrintableASCIIRuns(bytes, length, runs, runCount, position.column);
            return;
        }
        writePrintableASCIIRuns(bytes, runs, runCount, position);
    }

    // Text that truncateLength found to fit from the position on, with the width it gave.
    void overwriteMeasuredText(const uint8_t* bytes, uint64_t length, uint64_t width,
                               const TTVT100Attributes& attributes, TTDisplayPosition position) {
        if (position.line < rowCount() && position.column < columnCount_ &&
            width <= columnCount_ - position.column)
            rows_[position.line]->overwriteUTF8Characters(bytes, length, width, attributes, position.column,
                                                          false);
    }

    void deleteUTF8Characters(uint64_t count, TTDisplayPosition position, uint64_t ansiBackgroundColor);
    void deleteAndReverseWrapUTF8Characters(uint64_t count, TTDisplayPosition position);
    void deleteCharactersInLineRange(TTRange rows, uint64_t ansiBackgroundColor);

    void shiftLineRange(TTRange rows, TTShiftDirection direction, uint64_t amount,
                        uint64_t ansiBackgroundColor);
    void shiftLineRangeUpToScrollback(TTRange rows, uint64_t amount, uint64_t ansiBackgroundColor);
    // What shiftLineRangeUpToScrollback leaves for its screen to mark: the absolute lines to
    // redraw (empty when nothing moved) and the blit-safe flag.
    struct ScrollbackShift {
        TTRange dirtyLines;
        bool blitSafe = false;
    };
    // shiftLineRangeUpToScrollback into a given scrollback (may be null), answering the marks
    // instead of setting them: for a screen that knows its scrollback and marks the lines itself,
    // with no call back for either.
    ScrollbackShift shiftRowsToScrollback(TTRange rows, uint64_t amount, uint64_t ansiBackgroundColor,
                                          TTScrollbackTextStorage* scrollback);
    void moveToStorageManager(TTScrollbackTextStorage* storage);

    // Bytes of the longest prefix at most columnCount columns wide (zero-width code points after
    // the last fitting character included). The prefix's width goes to width when it is given.
    uint64_t truncateLength(uint64_t length, const uint8_t* bytes, uint64_t columnCount,
                            uint64_t* width = nullptr) const;
    uint64_t widthOfString(const uint8_t* bytes, uint64_t length) const;

private:
    enum class WriteMode { Overwrite, Insert };

    TTActiveTextStorage(TTStorageScreen* screen, uint64_t columnCount, uint64_t rowCount);
    TTDisplayPosition write(WriteMode mode, const uint8_t* bytes, uint64_t length,
                            const TTVT100Attributes& attributes, TTDisplayPosition position,
                            bool plainText = false);
    // The runs one by one, wrapping as writing each would.
    void writePrintableASCIIRuns(const uint8_t* bytes, const TTAttributeRun* runs, uint64_t runCount,
                                 TTDisplayPosition position);
    int widthOfCharacter(char32_t character) const;
    // Asks the screen to redraw the rows of the range that exist.
    void markRowsAsDirty(TTRange rows) const;
    static void emptyRow(TTAttributedString& row, uint64_t ansiBackgroundColor) {
        row.deleteAllCharacters();
        row.setAnsiBackgroundColor(ansiBackgroundColor);
    }
    // Continuation flags after the rows of {start, length} moved by amount (up or down) inside it:
    // flags of rows that stay move with them, emptied rows have none, rows outside keep theirs.
    void moveContinuationFlags(uint64_t start, uint64_t length, uint64_t amount, TTShiftDirection direction) {
        // Usually no row of the range continues another: then there is nothing to move.
        if (wrappedIndices_.intersectsIndexesInRange({start, length}))
            moveContinuationFlagsInRange(start, length, amount, direction);
    }
    void moveContinuationFlagsInRange(uint64_t start, uint64_t length, uint64_t amount,
                                      TTShiftDirection direction);

    // The rows in screen order as plain pointers, in a window of a longer array: a scroll of every
    // row moves the window and the rows that leave the top, so that a line feed at the bottom of
    // the screen moves one pointer, not every row's. A region's rows move inside the window.
    class RowOrder {
    public:
        RowOrder() = default;
        // The window points into its own slots.
        RowOrder(const RowOrder&) = delete;
        RowOrder& operator=(const RowOrder&) = delete;

        TTAttributedString* operator[](uint64_t row) const { return view_[row]; }
        uint64_t size() const { return size_; }
        TTAttributedString* const* begin() const { return view_; }
        TTAttributedString* const* end() const { return view_ + size_; }
        void assign(const std::vector<TTAttributedString*>& rows);
        // Inside rows {start, length}: the top k rows go to the end of the range and the others
        // move up by k (Up), or the bottom k go to its start and the others move down (Down).
        void rotateUp(uint64_t start, uint64_t length, uint64_t k) {
            if (k == 1 && length == size_ && view_ + size_ < slotsEnd_) {
                // A line feed at the bottom of the screen: the top row goes past the others.
                view_[size_] = view_[0];
                ++view_;
                return;
            }
            if (k == 1 && length > 1 && length < size_) {
                // At the bottom of a scroll region: its rows move, in one memmove.
                TTAttributedString** first = view_ + start;
                TTAttributedString* top = *first;
                std::memmove(first, first + 1, (length - 1) * sizeof top);
                first[length - 1] = top;
                return;
            }
            rotateUpSlowly(start, length, k);
        }
        void rotateDown(uint64_t start, uint64_t length, uint64_t k);

    private:
        void rotateUpSlowly(uint64_t start, uint64_t length, uint64_t k);

        std::vector<TTAttributedString*> slots_;
        TTAttributedString** view_ = nullptr;
        TTAttributedString** slotsEnd_ = nullptr;
        uint64_t size_ = 0;
    };

    TTStorageScreen* screen_;
    // The same screen when it is the session's own, whose widths are measured without a call.
    const TTLogicalScreen* logicalScreen_;
    // The rows are owned by ownedRows_ (in no particular order); rows_ holds them in screen order
    // as plain pointers, so that scrolling moves pointers, not owners.
    std::vector<std::unique_ptr<TTAttributedString>> ownedRows_;
    RowOrder rows_;
    uint64_t columnCount_;
    TTIndexSet wrappedIndices_;
    bool isWrappingEnabled_ = true;
};
