#pragma once
// One row of the active area: UTF-8 bytes (well formed, no LF) and the attribute runs covering
// them, with the display width they use and an insertion point that maps a column to a byte.

#include <cstdint>
#include <cstring>
#include <string>

#include "Vizadera/engine/TTBuffer.h"
#include "Vizadera/engine/TTCopyShort.h"
#include "Vizadera/engine/TTVT100Attributes.h"
#include "host/foundation/TTRange.h"

class TTStorageScreen;
class TTScrollbackTextStorage;

class TTAttributedString {
public:
    // screen is not owned and may be null (widths then follow the narrow rule).
    explicit TTAttributedString(TTStorageScreen* screen);
    ~TTAttributedString() = default;
    TTAttributedString(const TTAttributedString&) = delete;
    TTAttributedString& operator=(const TTAttributedString&) = delete;

    // Inserts bytes of the given width at a column, pushing the text right of it (no truncation).
    // A column beyond the text is reached by erase-colour spaces. plainText says the caller
    // knows the bytes are all printable ASCII (then they need no scan).
    void insertUTF8Characters(const uint8_t* bytes, uint64_t length, uint64_t width,
                              const TTVT100Attributes& attributes, uint64_t column, bool plainText = false);
    // Replaces the columns [column, column + width) with the bytes.
    void overwriteUTF8Characters(const uint8_t* bytes, uint64_t length, uint64_t width,
                                 const TTVT100Attributes& attributes, uint64_t column,
                                 bool plainText = false);
    // Printable ASCII runs, each with its attributes, overwritten one after the other from a column.
    void overwritePrintableASCIIRuns(const uint8_t* bytes, uint64_t length, const TTAttributeRun* runs,
                                     uint64_t runCount, uint64_t column) {
        const bool atEnd = column == width_ && (column > 0 || chars_->count == 0);
        if (runCount == 1 && !atEnd) {
            if (overwritePlainInRun(bytes, length, runs[0].attributes, column)) return;
            overwriteUTF8Characters(bytes, length, length, runs[0].attributes, column, true);
            return;
        }
        if (runCount == 1 && chars_->count == 0 && runs_->count == 0 && length != 0) {
            fillEmptyRow(bytes, length, length, runs[0].attributes, true);
            return;
        }
        writePrintableASCIIRuns(bytes, length, runs, runCount, column, atEnd);
    }
    // Removes the characters of a column range; the text right of it moves left.
    void deleteCharactersInColumnRange(TTRange columns);
    // Empties the row and resets width, insertion point, size, mark and erase colour.
    void deleteAllCharacters();

    void advanceInsertionPointToColumn(uint64_t column, bool fillingSpaceIfNecessary);
    void updateWidth();

    // Appends the row as one scrollback line, with the closing LF when newline is set. An empty
    // row with a newline still makes a line holding only the LF.
    void appendToStorageManager(TTScrollbackTextStorage* storage, bool newline) const;

    // Appends copies of the bytes and runs; either buffer may be null.
    void getUTF8Characters(TTBuffer* chars, TTBuffer* runs) const;

    // The row's own buffers (the screen's pull-back fills them directly, then calls updateWidth).
    TTBuffer* chars() const {
        forgetWalk(0);
        return chars_.get();
    }
    TTBuffer* runs() const {
        forgetWalk(0);
        runsApart_ = false;
        return runs_.get();
    }
    uint64_t width() const { return width_; }
    uint64_t size() const { return size_; }
    void setSize(uint64_t size) { size_ = size; }
    uint64_t mark() const { return mark_; }
    void setMark(uint64_t mark) { mark_ = mark; }
    uint64_t ansiBackgroundColor() const { return ansiBackgroundColor_; }
    void setAnsiBackgroundColor(uint64_t color) { ansiBackgroundColor_ = color; }
    TTStorageScreen* screen() const { return screen_; }

    uint64_t insertionColumn() const { return insertionColumn_; }
    uint64_t insertionCharOffset() const { return insertionCharOffset_; }
    uint64_t insertionRunIndex() const { return insertionRunIndex_; }
    uint64_t insertionRunOffset() const { return insertionRunOffset_; }

    // Debugging aid: a critical assertion when runs, bytes, width or insertion point disagree.
    void validate() const;
    std::string description() const;

private:
    // The usual cursor-addressed write, inline: plain text over as many columns of the plain
    // prefix, inside one run that it merges with and that goes on after it (no empty run just
    // before it). Only the bytes change, and the insertion point and walk end as
    // overwriteUTF8Characters leaves them; false, with nothing changed, for any other case.
    bool overwritePlainInRun(const uint8_t* bytes, uint64_t length, const TTVT100Attributes& attributes,
                             uint64_t column) {
        const uint64_t plain = plainPrefix_;
        if (length == 0 || !bytes || length >= plain || column >= plain - length || column >= width_)
            return false;
        uint64_t index = 0;
        uint64_t runStart = 0;
        if (column > 0) findRun(column, index, runStart);
        if (index >= runCount()) return false;
        const TTAttributeRun* run = runAt(index);
        if (runStart + run->length <= column + length || !TTAttributesMerge(attributes, run->attributes) ||
            (runStart == column && index > 0 && runAt(index - 1)->length == 0))
            return false;
        TTCopyShort(chars_->bytes + column, bytes, length);
        insertionColumn_ = insertionCharOffset_ = column;
        insertionRunIndex_ = index;
        insertionRunOffset_ = runStart;
        walk_ = {column, column, index, runStart};
        return true;
    }
    void writePrintableASCIIRuns(const uint8_t* bytes, uint64_t length, const TTAttributeRun* runs,
                                 uint64_t runCount, uint64_t column, bool atEnd);
    int widthOfCharacter(char32_t character) const;
    uint64_t widthOfBytes(uint64_t start, uint64_t end) const;
    TTAttributeRun* runAt(uint64_t index) const {
        return TTBufferElements<TTAttributeRun>(runs_.get()) + index;
    }
    uint64_t runCount() const { return runs_->count; }
    // The run holding byte offset (run count at the end of the row) and where it starts.
    void findRun(uint64_t offset, uint64_t& index, uint64_t& start) const {
        // Usually the remembered run still holds it (a run of length 0 never holds an offset).
        index = walk_.runIndex;
        start = walk_.runStart;
        if (index < runCount() && start <= offset && offset - start < runAt(index)->length) return;
        const RunPosition found = findRunFromWalk(offset);
        index = found.index;
        start = found.start;
    }
    // Answered by value, so that the callers' run and start stay in registers.
    struct RunPosition {
        uint64_t index;
        uint64_t start;
    };
    RunPosition findRunFromWalk(uint64_t offset) const;
    // Removes bytes [start, end): runs inside go, runs partly covered shrink.
    void removeBytes(uint64_t start, uint64_t end);
    void removeRuns(uint64_t start, uint64_t end);
    void insertRun(uint64_t offset, uint64_t index, uint64_t runStart, uint64_t length,
                   const TTVT100Attributes& attributes, uint64_t byteCount);
    void splitWideCell(uint64_t start, uint64_t end);
    // Where a column range lies in the bytes, found as a deletion of it would (splitting wide
    // cells cut at either end): the byte range, the columns it covers, and the run at its start.
    struct ColumnSpan {
        uint64_t column = 0;  // the range's first column as asked
        uint64_t start = 0;
        uint64_t end = 0;
        uint64_t startColumn = 0;
        uint64_t endColumn = 0;
        uint64_t runIndex = 0;
        uint64_t runStart = 0;
    };
    ColumnSpan locateColumns(TTRange columns);
    ColumnSpan plainColumnSpan(uint64_t column, uint64_t width);
    void removeColumnSpan(const ColumnSpan& span);
    void anchorWalk(const ColumnSpan& span);
    // An overwrite that replaces columns, other than plain text over as many plain bytes in one run.
    void overwriteColumns(const uint8_t* bytes, uint64_t length, uint64_t width,
                          const TTVT100Attributes& attributes, uint64_t column, bool plainText);
    // Overwrites in place when that ends exactly as deleting, then inserting would; false if not.
    bool replaceInRun(const ColumnSpan& span, const uint8_t* bytes, uint64_t length, uint64_t width,
                      const TTVT100Attributes& attributes, bool plainText);
    // The text before a change at this byte is unchanged: the remembered walk stays good up to it.
    void forgetWalk(uint64_t changedOffset) const {
        if (changedOffset < walk_.offset) walk_ = {};
        if (changedOffset < plainPrefix_) plainPrefix_ = changedOffset;
    }

    TTBufferPtr chars_;
    TTBufferPtr runs_;
    uint64_t width_ = 0;
    uint64_t insertionColumn_ = 0;
    uint64_t insertionCharOffset_ = 0;
    uint64_t insertionRunIndex_ = 0;
    uint64_t insertionRunOffset_ = 0;
    TTStorageScreen* screen_;
    uint64_t size_ = 0;
    uint64_t mark_ = 0;
    uint64_t ansiBackgroundColor_ = 0;
    // Where the last column walk stopped: a cell boundary and its column, the bytes before it
    // unchanged since, and a run whose predecessors all end at or before it. Writes at or after it
    // (the usual case: the next column) start there instead of at the start of the row.
    struct Walk {
        uint64_t column = 0;
        uint64_t offset = 0;
        uint64_t runIndex = 0;
        uint64_t runStart = 0;
    };
    mutable Walk walk_;
    // Text of one run into a row with no text and no runs (a line of output in a row just
    // cleared): what inserting it at column 0 leaves, without the general steps. plain says the
    // bytes are all printable ASCII.
    void fillEmptyRow(const uint8_t* bytes, uint64_t length, uint64_t width, const TTVT100Attributes& attributes,
                      bool plain) {
        if (runs_->capacity == 0) TTBufferEnsureCapacity(runs_.get(), 1);
        *runAt(0) = {length, attributes};
        runs_->count = 1;
        runsApart_ = length != 0;
        insertionColumn_ = insertionCharOffset_ = insertionRunIndex_ = insertionRunOffset_ = 0;
        walk_ = {};
        std::memcpy(TTBufferAppendObjects(chars_.get(), length), bytes, length);
        width_ = width;
        plainPrefix_ = plain ? plainPrefix_ + length : 0;
    }
    // Leading bytes known to be printable ASCII: below it column c is byte c, so a walk to an
    // earlier column (cursor addressing) need not start at the start of the row.
    mutable uint64_t plainPrefix_ = 0;
    // The runs are known to be apart (TTAttributeRunsApart), as a row written only at its end
    // by runs apart keeps them: a row that scrolls into the scrollback then needs no check of
    // them. Any other change of the runs clears it.
    mutable bool runsApart_ = true;
};
