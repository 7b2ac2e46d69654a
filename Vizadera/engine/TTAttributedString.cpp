#include "Vizadera/engine/TTAttributedString.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Vizadera/engine/TTCopyShort.h"
#include "Vizadera/engine/TTScrollbackTextStorage.h"
#include "Vizadera/engine/TTStorageScreen.h"
#include "host/foundation/TTCriticalAssertion.h"
#include "host/foundation/TTUnicode.h"

namespace {

TTBufferPtr createBuffer(uint64_t elementSize, uint64_t unitSize, const char* what) {
    TTBufferPtr buffer(TTBufferCreateWithUnitSize(elementSize, unitSize));
    if (!buffer) TTCriticalAllocationFailure(what);
    return buffer;
}

}  // namespace

TTAttributedString::TTAttributedString(TTStorageScreen* screen)
    : chars_(createBuffer(1, 40, "chars")),
      runs_(createBuffer(sizeof(TTAttributeRun), 128, "runs")),
      screen_(screen) {}

int TTAttributedString::widthOfCharacter(char32_t character) const {
    if (character >= 0x20 && character <= 0x7E) return 1;
    if (screen_) return screen_->logicalWidthForCharacter(character);
    return TTUnicodeCharacterWidth(character, TTAmbiguousWidth::Narrow);
}

uint64_t TTAttributedString::widthOfBytes(uint64_t start, uint64_t end) const {
    uint64_t width = 0;
    const uint8_t* bytes = chars_->bytes;
    while (start < end)
        width += static_cast<uint64_t>(widthOfCharacter(TTUnicodeNextUTF8(bytes, end, start)));
    return width;
}

TTAttributedString::RunPosition TTAttributedString::findRunFromWalk(uint64_t offset) const {
    // The runs before the remembered one end where it starts. From it, or from the nearest run
    // before it that starts at or before the offset, the scan ends where one from the start would.
    uint64_t index = walk_.runIndex;
    uint64_t start = walk_.runStart;
    uint64_t count = runCount();
    if (index > count) index = start = 0;
    while (index > 0 && start > offset) {
        --index;
        start -= runAt(index)->length;
    }
    while (index < count && start + runAt(index)->length <= offset) {
        start += runAt(index)->length;
        ++index;
    }
    return {index, start};
}

void TTAttributedString::removeBytes(uint64_t start, uint64_t end) {
    if (start >= end) return;
    removeRuns(start, end);
    TTBufferRemoveObjectsInRange(chars_.get(), TTMakeRange(start, std::min(end, chars_->count) - start));
}

void TTAttributedString::removeRuns(uint64_t start, uint64_t end) {
    forgetWalk(start);
    uint64_t count = runCount();
    uint64_t firstRemoved = count;
    uint64_t removed = 0;
    // Runs before the remembered one end before start: untouched.
    uint64_t runStart = walk_.runStart;
    for (uint64_t i = walk_.runIndex; i < count && runStart < end; ++i) {
        TTAttributeRun* run = runAt(i);
        uint64_t runEnd = runStart + run->length;
        if (runEnd > start || (run->length == 0 && runStart == start)) {
            if (runStart >= start && runEnd <= end) {
                if (removed == 0) firstRemoved = i;
                ++removed;
            } else {
                run->length -= std::min(runEnd, end) - std::max(runStart, start);
            }
        }
        runStart = runEnd;
    }
    if (removed > 0) TTBufferRemoveObjectsInRange(runs_.get(), TTMakeRange(firstRemoved, removed));
}

// A 2-column cell cut by the insertion point becomes two spaces with the attributes of its first
// byte; its combining marks go with it.
void TTAttributedString::splitWideCell(uint64_t start, uint64_t end) {
    uint64_t index, runStart;
    findRun(start, index, runStart);
    forgetWalk(start);
    auto* gap = static_cast<uint8_t*>(TTBufferInsertObjectsAtIndex(chars_.get(), 2, start));
    gap[0] = gap[1] = ' ';
    runAt(index)->length += 2;
    removeBytes(start + 2, end + 2);
}

void TTAttributedString::advanceInsertionPointToColumn(uint64_t column, bool fillingSpaceIfNecessary) {
    runsApart_ = false;  // (it may add a run of spaces)
    uint64_t count = chars_->count;
    if (walk_.column > column || walk_.offset > count) walk_ = {};
    if (plainPrefix_ > 0) {
        // The runs before the remembered one end at or before its offset, which lies before start.
        uint64_t start = std::min(column, plainPrefix_ - 1);
        if (start > walk_.column) walk_ = {start, start, walk_.runIndex, walk_.runStart};
    }
    uint64_t current = walk_.column;
    uint64_t offset = walk_.offset;
    const uint8_t* bytes = chars_->bytes;
    auto widthOf = [this](char32_t c) { return widthOfCharacter(c); };
    uint64_t cellStart = 0;
    uint64_t cellStartColumn = 0;
    while (offset < count) {
        // Printable ASCII not followed by a multi-byte character is a whole cell of width 1.
        uint8_t byte = bytes[offset];
        if (current < column && byte >= 0x20 && byte <= 0x7E &&
            (offset + 1 == count || bytes[offset + 1] < 0x80)) {
            if (offset == plainPrefix_) ++plainPrefix_;
            ++offset;
            ++current;
            continue;
        }
        TTTextCell cell = TTUnicodeNextCellUTF8(bytes, count, offset, widthOf);
        // Zero-width cells at the target are taken: marks stay with their base.
        if (current == column && cell.width >= 1) break;
        cellStartColumn = current;
        current += static_cast<uint64_t>(cell.width);
        cellStart = offset;
        offset = cell.end;
        if (current > column) break;
    }

    if (current > column) {
        uint64_t index, runStart;
        findRun(cellStart, index, runStart);
        walk_ = {cellStartColumn, cellStart, index, runStart};
        splitWideCell(cellStart, offset);
        findRun(cellStart, insertionRunIndex_, insertionRunOffset_);
        insertionCharOffset_ = cellStart + 1;
        insertionColumn_ = column;
        return;
    }

    if (fillingSpaceIfNecessary && current < column) {
        walk_ = {current, offset, 0, 0};  // the fill may grow the run before it
        uint64_t n = column - current;
        auto* spaces = static_cast<uint8_t*>(TTBufferAppendObjects(chars_.get(), n));
        std::memset(spaces, ' ', n);
        TTAttributeRunAppend(runs_.get(), n, TTVT100EraseAttributes(ansiBackgroundColor_));
        width_ += n;
        insertionColumn_ = column;
        insertionCharOffset_ = chars_->count;
        insertionRunIndex_ = runCount();
        insertionRunOffset_ = chars_->count;
        return;
    }

    insertionColumn_ = current;
    insertionCharOffset_ = offset;
    findRun(offset, insertionRunIndex_, insertionRunOffset_);
    walk_ = {current, offset, insertionRunIndex_, insertionRunOffset_};
    // A tab entered in the middle is no longer one tab.
    if (insertionRunIndex_ < runCount() && offset > insertionRunOffset_ &&
        runAt(insertionRunIndex_)->attributes.tab) {
        runAt(insertionRunIndex_)->attributes.tab = 0;
    }
}

// The runs of an insertion of length bytes at offset, which lies in the run at index (starting at
// runStart; the run count at the end of a row of byteCount bytes).
void TTAttributedString::insertRun(uint64_t offset, uint64_t index, uint64_t runStart, uint64_t length,
                                   const TTVT100Attributes& attributes, uint64_t byteCount) {
    if (index < runCount()) {
        TTAttributeRun run = *runAt(index);
        if (TTAttributesMerge(attributes, run.attributes)) {
            runAt(index)->length += length;
        } else if (offset == runStart + run.length) {
            *static_cast<TTAttributeRun*>(TTBufferInsertObjectsAtIndex(runs_.get(), 1, index + 1)) = {
                length, attributes};
        } else if (offset == runStart) {
            *static_cast<TTAttributeRun*>(TTBufferInsertObjectsAtIndex(runs_.get(), 1, index)) = {length,
                                                                                                  attributes};
        } else {
            auto* split =
                static_cast<TTAttributeRun*>(TTBufferInsertObjectsAtIndex(runs_.get(), 2, index + 1));
            split[0] = {length, attributes};
            split[1] = {runStart + run.length - offset, run.attributes};
            runAt(index)->length = offset - runStart;
        }
        return;
    }
    uint64_t before = runCount();
    TTAttributeRun* last = before > 0 ? runAt(before - 1) : nullptr;
    if (last && TTAttributesMerge(last->attributes, attributes)) {
        // Merged into the last run, which now reaches past the remembered offset.
        if (walk_.runIndex == before) {
            walk_.runIndex = before - 1;
            walk_.runStart = byteCount - last->length;
        }
        last->length += length;
    } else {
        *static_cast<TTAttributeRun*>(TTBufferAppendObjects(runs_.get(), 1)) = {length, attributes};
    }
}

void TTAttributedString::insertUTF8Characters(const uint8_t* bytes, uint64_t length, uint64_t width,
                                              const TTVT100Attributes& attributes, uint64_t column,
                                              bool plainText) {
    if (length == 0 || !bytes) return;
    runsApart_ = false;
    if (column == 0 && chars_->count == 0 && runs_->count == 0) {
        fillEmptyRow(bytes, length, width, attributes,
                     plainText || TTUnicodePrintableASCIIPrefixLength(bytes, length) == length);
        return;
    }
    if (column == width_) {
        // The end of the text (after any marks there): where a walk to this column would stop.
        uint64_t count = chars_->count;
        insertionColumn_ = column;
        insertionCharOffset_ = insertionRunOffset_ = count;
        insertionRunIndex_ = runCount();
        walk_ = {column, count, insertionRunIndex_, count};
    } else {
        advanceInsertionPointToColumn(column, true);
    }
    uint64_t plain = plainPrefix_;
    uint64_t offset = insertionCharOffset_;
    insertRun(offset, insertionRunIndex_, insertionRunOffset_, length, attributes, chars_->count);
    forgetWalk(offset);
    void* target = offset == chars_->count ? TTBufferAppendObjects(chars_.get(), length)
                                           : TTBufferInsertObjectsAtIndex(chars_.get(), length, offset);
    std::memcpy(target, bytes, length);
    width_ += width;
    // Plain bytes inserted inside the plain prefix keep it plain, moved right by them.
    if (offset <= plain && (plainText || TTUnicodePrintableASCIIPrefixLength(bytes, length) == length))
        plainPrefix_ = plain + length;
}

void TTAttributedString::overwriteUTF8Characters(const uint8_t* bytes, uint64_t length, uint64_t width,
                                                 const TTVT100Attributes& attributes, uint64_t column,
                                                 bool plainText) {
    if (length == 0 || !bytes) return;
    runsApart_ = false;
    // With no columns, or at or past the end of the text, nothing is replaced: the write is an
    // insertion. (A row holding only marks with no base has width 0, and a write at column 0
    // replaces them.)
    if (width == 0 || (column >= width_ && (column > 0 || chars_->count == 0))) {
        insertUTF8Characters(bytes, length, width, attributes, column, plainText);
        return;
    }
    // Cursor-addressed output mostly lands here: plain text over as many columns of the plain
    // prefix, inside one run that it merges with and that goes on after it. Only the bytes change;
    // the insertion point and walk end where the general path leaves them (at the start of the
    // text, in that run). A tab run or the run ending with the text take the general path.
    uint64_t plain = plainPrefix_;
    if (length == width && length < plain && column < plain - length) {
        // As for any deletion from column 0, the run index starts at 0 there.
        uint64_t index = 0;
        uint64_t runStart = 0;
        if (column > 0) findRun(column, index, runStart);
        const TTAttributeRun* run = index < runCount() ? runAt(index) : nullptr;
        // An empty run just before the text would go with the deletion.
        if (run && runStart + run->length > column + length &&
            TTAttributesMerge(attributes, run->attributes) &&
            (runStart < column || index == 0 || runAt(index - 1)->length != 0) &&
            (plainText || TTUnicodePrintableASCIIPrefixLength(bytes, length) == length)) {
            TTCopyShort(chars_->bytes + column, bytes, length);
            insertionColumn_ = insertionCharOffset_ = column;
            insertionRunIndex_ = index;
            insertionRunOffset_ = runStart;
            walk_ = {column, column, index, runStart};
            return;
        }
        // The general path's walk stops here too: its lookup of the same run starts here.
        if (column > 0) walk_ = {column, column, index, runStart};
    }
    overwriteColumns(bytes, length, width, attributes, column, plainText);
}

void TTAttributedString::overwriteColumns(const uint8_t* bytes, uint64_t length, uint64_t width,
                                          const TTVT100Attributes& attributes, uint64_t column,
                                          bool plainText) {
    uint64_t plain = plainPrefix_;
    ColumnSpan span = width < plain && column < plain - width ? plainColumnSpan(column, width)
                                                              : locateColumns(TTMakeRange(column, width));
    if (replaceInRun(span, bytes, length, width, attributes, plainText)) return;
    if (span.startColumn != column) {
        removeColumnSpan(span);
        insertUTF8Characters(bytes, length, width, attributes, column, plainText);
        return;
    }
    // The runs change as the deletion, then the insertion at its start would change them; the
    // bytes are replaced with one move of the rest of the row.
    uint64_t start = span.start;
    uint64_t replaced = span.end - start;
    width_ -= span.endColumn - span.startColumn;
    anchorWalk(span);
    removeRuns(start, span.end);
    uint64_t index, runStart;
    walk_ = {column, start, span.runIndex, span.runStart};
    findRun(start, index, runStart);
    insertionColumn_ = column;
    insertionCharOffset_ = start;
    insertionRunIndex_ = index;
    insertionRunOffset_ = runStart;
    walk_ = {column, start, index, runStart};
    insertRun(start, index, runStart, length, attributes, chars_->count - replaced);
    if (length > replaced) {
        TTBufferInsertObjectsAtIndex(chars_.get(), length - replaced, span.end);
    } else if (length < replaced) {
        TTBufferRemoveObjectsInRange(chars_.get(), TTMakeRange(start + length, replaced - length));
    }
    std::memcpy(chars_->bytes + start, bytes, length);
    width_ += width;
    // Inside the plain prefix those columns were exactly their bytes: the rest of it moved left,
    // and plain text put back at the start of the gap keeps it plain.
    uint64_t prefix = std::min(plain, start);
    if (width <= plain && column < plain - width) prefix = plain - width;
    plainText = plainText || TTUnicodePrintableASCIIPrefixLength(bytes, length) == length;
    plainPrefix_ = start <= prefix && plainText ? prefix + length : std::min(prefix, start);
}

// Text replacing bytes of one run whose attributes it merges with: deleting then inserting would
// shrink or remove the run, then grow or restore it, so where that is sure to end with the same
// runs the bytes are replaced where they are (one move of the rest of the row at most).
bool TTAttributedString::replaceInRun(const ColumnSpan& span, const uint8_t* bytes, uint64_t length,
                                      uint64_t width, const TTVT100Attributes& attributes, bool plainText) {
    uint64_t index = span.runIndex;
    if (span.startColumn != span.column || index >= runCount()) return false;
    TTAttributeRun* run = runAt(index);
    uint64_t runEnd = span.runStart + run->length;
    if (runEnd < span.end || !TTAttributesMerge(attributes, run->attributes)) return false;
    bool atRunStart = span.runStart == span.start;
    // Where the insertion finds the run after the deletion: this one, or the end of the row.
    bool cutBack = runEnd == span.end && !atRunStart;
    // An empty run just before it would go with the deletion.
    if (atRunStart && index > 0 && runAt(index - 1)->length == 0) return false;
    if (runEnd == span.end) {
        bool last = index + 1 == runCount();
        if (!atRunStart) {
            // The run is cut back to the start, and the text, at the end of the row, merges into it.
            if (!last) return false;
        } else if (!last) {
            // The run goes; the text comes back as a run of its own before the next one, unless it
            // merges into that one.
            const TTAttributeRun* next = runAt(index + 1);
            if (next->length == 0 || TTAttributesMerge(attributes, next->attributes)) return false;
        } else if (index > 0 && TTAttributesMerge(runAt(index - 1)->attributes, attributes)) {
            return false;  // the text, now at the end of the row, would merge into the run before
        }
    }

    uint64_t replaced = span.end - span.start;
    uint64_t plain = plainPrefix_;
    forgetWalk(span.start);
    if (length > replaced) {
        TTBufferInsertObjectsAtIndex(chars_.get(), length - replaced, span.end);
    } else if (length < replaced) {
        TTBufferRemoveObjectsInRange(chars_.get(), TTMakeRange(span.start + length, replaced - length));
    }
    std::memcpy(chars_->bytes + span.start, bytes, length);
    run->length = run->length - replaced + length;
    width_ = width_ - (span.endColumn - span.startColumn) + width;
    // Plain bytes over as many others keep the plain prefix as it was.
    if (length == replaced && (plainText || TTUnicodePrintableASCIIPrefixLength(bytes, length) == length))
        plainPrefix_ = plain;
    insertionColumn_ = span.startColumn;
    insertionCharOffset_ = span.start;
    insertionRunIndex_ = cutBack ? index + 1 : index;
    insertionRunOffset_ = cutBack ? span.start : span.runStart;
    walk_ = {span.startColumn, span.start, index, span.runStart};
    return true;
}

TTAttributedString::ColumnSpan TTAttributedString::locateColumns(TTRange columns) {
    uint64_t endColumn = columns.length > UINT64_MAX - columns.location ? UINT64_MAX : columns.end();
    advanceInsertionPointToColumn(columns.location, false);
    // Zero-width code points with no base sit ahead of column 0: a deletion from column 0 takes
    // them with it, so erasing the start of a row leaves no stray mark.
    if (columns.location == 0) insertionCharOffset_ = insertionRunIndex_ = insertionRunOffset_ = 0;
    ColumnSpan span;
    span.column = columns.location;
    span.start = insertionCharOffset_;
    span.startColumn = insertionColumn_;
    span.runIndex = insertionRunIndex_;
    span.runStart = insertionRunOffset_;
    advanceInsertionPointToColumn(endColumn, false);
    span.end = insertionCharOffset_;
    span.endColumn = insertionColumn_;
    return span;
}

// Inside the plain prefix column c is byte c and the byte after the range starts a cell, so the
// span is known without walking. Walks to its ends would also clear the tab flag of a run they
// stop inside; so does this.
TTAttributedString::ColumnSpan TTAttributedString::plainColumnSpan(uint64_t column, uint64_t width) {
    ColumnSpan span{column, column, column + width, column, column + width, 0, 0};
    auto clearTabInside = [this](uint64_t offset, uint64_t index, uint64_t runStart) {
        if (index < runCount() && offset > runStart && runAt(index)->attributes.tab)
            runAt(index)->attributes.tab = 0;
    };
    uint64_t index, runStart;
    findRun(span.start, index, runStart);
    clearTabInside(span.start, index, runStart);
    walk_ = {column, span.start, index, runStart};
    // As for any deletion from column 0, the run index starts at 0 there.
    if (column > 0) {
        span.runIndex = index;
        span.runStart = runStart;
    }
    // The end usually lies in the same run.
    if (index >= runCount() || runStart + runAt(index)->length <= span.end)
        findRun(span.end, index, runStart);
    clearTabInside(span.end, index, runStart);
    return span;
}

// The walk at the start of a span, before any empty runs there: the removal of the span takes
// them too, as one from the start of the row would.
void TTAttributedString::anchorWalk(const ColumnSpan& span) {
    uint64_t index = span.runIndex;
    if (span.runStart == span.start) {
        while (index > 0 && runAt(index - 1)->length == 0) --index;
    }
    walk_ = {span.startColumn, span.start, index, span.runStart};
}

void TTAttributedString::removeColumnSpan(const ColumnSpan& span) {
    width_ -= span.endColumn - span.startColumn;
    anchorWalk(span);
    removeBytes(span.start, span.end);
    // The start of the deletion stays a valid insertion point (the runs before it are untouched).
    insertionColumn_ = span.startColumn;
    insertionCharOffset_ = span.start;
    insertionRunIndex_ = span.runIndex;
    insertionRunOffset_ = span.runStart;
    walk_ = {span.startColumn, span.start, span.runIndex, span.runStart};
}

void TTAttributedString::deleteCharactersInColumnRange(TTRange columns) {
    if (columns.length == 0) return;
    runsApart_ = false;
    removeColumnSpan(locateColumns(columns));
}

void TTAttributedString::deleteAllCharacters() {
    chars_->count = 0;
    runs_->count = 0;
    runsApart_ = true;
    width_ = 0;
    insertionColumn_ = insertionCharOffset_ = insertionRunIndex_ = insertionRunOffset_ = 0;
    size_ = mark_ = ansiBackgroundColor_ = 0;
    walk_ = {};
    plainPrefix_ = 0;
}

void TTAttributedString::updateWidth() {
    forgetWalk(0);
    width_ = widthOfBytes(0, chars_->count);
}

void TTAttributedString::appendToStorageManager(TTScrollbackTextStorage* storage, bool newline) const {
    uint64_t line = storage->lineCount();
    // A row that made no line has no size or mark to keep.
    if (chars_->count == 0 && !newline) return;
    storage->appendLine(chars_->bytes, chars_->count, runAt(0), runCount(), newline,
                        TTVT100EraseAttributes(ansiBackgroundColor_), runsApart_);
    if (size_ != 0 || storage->sizeForLine(line) != 0) storage->setSize(size_, line);
    if (mark_ != 0 || storage->markForLine(line) != 0) storage->setMark(mark_, line);
}

void TTAttributedString::getUTF8Characters(TTBuffer* chars, TTBuffer* runs) const {
    if (chars) TTBufferAppendBuffer(chars, chars_.get());
    if (runs) TTBufferAppendBuffer(runs, runs_.get());
}

void TTAttributedString::validate() const {
    uint64_t total = 0;
    for (uint64_t i = 0; i < runCount(); ++i) {
        total += runAt(i)->length;
        TTCriticalAssert(total <= chars_->count, "TTLOG_ASSERT_CRITICAL");
    }
    TTCriticalAssert(total == chars_->count, "TTLOG_ASSERT_CRITICAL");
    TTCriticalAssert(!runsApart_ || runCount() == 0 || TTAttributeRunsApart(runAt(0), runCount()),
                     "TTLOG_ASSERT_CRITICAL");
    TTCriticalAssert(widthOfBytes(0, chars_->count) == width_, "TTLOG_ASSERT_CRITICAL");
    if (insertionRunIndex_ < runCount()) {
        const TTAttributeRun* run = runAt(insertionRunIndex_);
        TTCriticalAssert(run->length < 0xFFFFFFFFull, "TTLOG_ASSERT_CRITICAL");
        uint64_t runStart = 0;
        for (uint64_t i = 0; i < insertionRunIndex_; ++i) runStart += runAt(i)->length;
        TTCriticalAssert(runStart == insertionRunOffset_, "TTLOG_ASSERT_CRITICAL");
        TTCriticalAssert(insertionCharOffset_ >= runStart && insertionCharOffset_ <= runStart + run->length,
                         "TTLOG_ASSERT_CRITICAL");
    }
}

std::string TTAttributedString::description() const {
    char header[64];
    std::snprintf(header, sizeof header, "<TTAttributedString: %p>", static_cast<const void*>(this));
    std::string text(reinterpret_cast<const char*>(chars_->bytes), chars_->count);
    return std::string(header) + "\n\t" + std::to_string(runCount()) +
           " runs:" + TTAttributeRunsDescription(runs_.get()) + "\n\ttext: {" + text + "}";
}
