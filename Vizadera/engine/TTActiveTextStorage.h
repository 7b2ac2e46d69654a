#pragma once
// The rows of the active area, the part of the screen the program addresses with cursor
// positions: one row object per row and the continuation set (row r is in it when it continues
// row r - 1, soft-wrapped). Rows that scroll off the top of the main screen go to the scrollback.
// Scrolling moves row objects, never their contents; emptied rows are reused.

#include <cstdint>
#include <memory>
#include <vector>

#include "Vizadera/engine/TTAttributedString.h"
#include "Vizadera/engine/TTDisplayPosition.h"
#include "host/foundation/TTIndexSet.h"

class TTStorageScreen;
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

    void deleteUTF8Characters(uint64_t count, TTDisplayPosition position, uint64_t ansiBackgroundColor);
    void deleteAndReverseWrapUTF8Characters(uint64_t count, TTDisplayPosition position);
    void deleteCharactersInLineRange(TTRange rows, uint64_t ansiBackgroundColor);

    void shiftLineRange(TTRange rows, TTShiftDirection direction, uint64_t amount,
                        uint64_t ansiBackgroundColor);
    void shiftLineRangeUpToScrollback(TTRange rows, uint64_t amount, uint64_t ansiBackgroundColor);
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
    void emptyRow(TTAttributedString& row, uint64_t ansiBackgroundColor);
    // Continuation flags after the rows of {start, length} moved by amount (up or down) inside it:
    // flags of rows that stay move with them, emptied rows have none, rows outside keep theirs.
    void moveContinuationFlags(uint64_t start, uint64_t length, uint64_t amount, TTShiftDirection direction);

    TTStorageScreen* screen_;
    // The rows are owned by ownedRows_ (in no particular order); rows_ holds them in screen order
    // as plain pointers, so that scrolling moves pointers, not owners.
    std::vector<std::unique_ptr<TTAttributedString>> ownedRows_;
    std::vector<TTAttributedString*> rows_;
    uint64_t columnCount_;
    TTIndexSet wrappedIndices_;
    bool isWrappingEnabled_ = true;
};
