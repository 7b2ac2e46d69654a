/*
 * Stores a block of terminal text as three parallel buffers: UTF-8 bytes, the offsets where rows
 * start, and attribute runs whose lengths add up to the bytes. Offsets are physical, counted from
 * the start of the byte buffer, and deleting lines from the front only moves the four front
 * markers past the dead data. Truncation cuts all three buffers at one offset, and rewrapping
 * replaces just the row offsets. Callers that add runs through appendRuns must keep them matched
 * to the bytes, which description checks.
 */
#include "Vizadera/engine/TTMultiLineBuffer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host/foundation/TTLog.h"
#include "host/foundation/TTUnicode.h"

namespace {

TTBufferPtr makeBuffer(uint64_t elementSize, uint64_t unitSize) {
    return TTBufferPtr(TTBufferCreateWithUnitSize(elementSize, unitSize));
}

// Both filler words are 10 bytes long, so the characters and the run added for them stay in step.
void appendFiller(TTBuffer* chars, TTBuffer* runs, const char* filler) {
    if (chars) std::memcpy(TTBufferAppendObjects(chars, 10), filler, 10);
    if (runs) TTAttributeRunAppend(runs, 10, TTVT100DefaultAttributes);
}

}  // namespace

TTMultiLineBuffer::TTMultiLineBuffer(TTBufferPtr chars, TTBufferPtr lineOffsets, TTBufferPtr runs,
                                     uint64_t columnCount)
    : chars_(std::move(chars)),
      lineOffsets_(std::move(lineOffsets)),
      runs_(std::move(runs)),
      columnCount_(columnCount) {}

std::unique_ptr<TTMultiLineBuffer> TTMultiLineBuffer::create(uint64_t columnCount) {
    TTBufferPtr chars = makeBuffer(1, kCapacity);
    TTBufferPtr offsets = makeBuffer(sizeof(uint64_t), kOffsetsUnit);
    TTBufferPtr runs = makeBuffer(sizeof(TTAttributeRun), kRunsUnit);
    if (!chars || !offsets || !runs) return nullptr;
    return std::unique_ptr<TTMultiLineBuffer>(
        new TTMultiLineBuffer(std::move(chars), std::move(offsets), std::move(runs), columnCount));
}

// Copies only the live part, so the new block starts at physical offset 0 with no dead front.
std::unique_ptr<TTMultiLineBuffer> TTMultiLineBuffer::copy() const {
    std::unique_ptr<TTMultiLineBuffer> block = create(columnCount_);
    if (!block) return nullptr;
    if (length() > 0)
        std::memcpy(TTBufferAppendObjects(block->chars_.get(), length()), chars_->bytes + head_, length());
    for (uint64_t e = 0; e < entryCount(); ++e) {
        *static_cast<uint64_t*>(TTBufferAppendObjects(block->lineOffsets_.get(), 1)) = lineOffset(e);
    }
    uint64_t start = firstRunStart_;
    for (uint64_t i = firstRun_; i < runs_->count; ++i) {
        const TTAttributeRun* run = runAt(i);
        // The first live run may begin before head_ and is clipped: with head_ 5 and a run of 10
        // starting at 3, from is 5, to is 13 and the copied length is 8.
        uint64_t from = std::max(start, head_);
        uint64_t to = start + run->length;
        if (to > from)
            *static_cast<TTAttributeRun*>(TTBufferAppendObjects(block->runs_.get(), 1)) = {to - from,
                                                                                           run->attributes};
        start = to;
    }
    block->isTextWrapped_ = isTextWrapped_;
    block->utf16CharacterCount_ = utf16CharacterCount_;
    return block;
}

void TTMultiLineBuffer::reinitializeWithColumnCount(uint64_t columnCount) {
    // Only the counts go to zero, and the allocations stay for reuse. The front markers must be
    // reset with them, since they point into the emptied buffers.
    chars_->count = 0;
    lineOffsets_->count = 0;
    runs_->count = 0;
    head_ = firstEntry_ = firstRun_ = firstRunStart_ = 0;
    isTextWrapped_ = false;
    columnCount_ = columnCount;
    utf16CharacterCount_ = kUTF16CountUnknown;
}

void TTMultiLineBuffer::reserve(uint64_t lineStarts, uint64_t runs) {
    TTBufferEnsureCapacity(lineOffsets_.get(), lineStarts);
    TTBufferEnsureCapacity(runs_.get(), runs);
}

void TTMultiLineBuffer::touchReservedRoom() {
    for (TTBuffer* buffer : {chars_.get(), lineOffsets_.get(), runs_.get()}) {
        const uint64_t used = buffer->count * buffer->elementSize;
        // Writing zeros over the unused tail makes the system back those pages now and not during
        // a later append.
        std::memset(buffer->bytes + used, 0, buffer->capacity * buffer->elementSize - used);
    }
}

// The new table has no dead entries, so firstEntry_ returns to 0, but its values must still be
// physical offsets because head_ is unchanged.
void TTMultiLineBuffer::setLineOffsets(TTBufferPtr offsets) {
    lineOffsets_ = std::move(offsets);
    firstEntry_ = 0;
}

void TTMultiLineBuffer::appendUTF8Characters(const uint8_t* bytes, uint64_t length,
                                             const TTVT100Attributes& attributes, bool doesBeginLine) {
    if (length == 0) return;
    // The start is recorded before the bytes are appended, while the count is still their offset.
    // Text entering an empty block gets a start even when it continues a row, since getLine
    // reaches text only through entries.
    if (doesBeginLine || this->length() == 0) {
        *static_cast<uint64_t*>(TTBufferAppendObjects(lineOffsets_.get(), 1)) = chars_->count;
    }
    std::memcpy(TTBufferAppendObjects(chars_.get(), length), bytes, length);
    TTAttributeRunAppend(runs_.get(), length, attributes);
    utf16CharacterCount_ = kUTF16CountUnknown;
}

void TTMultiLineBuffer::appendRuns(const TTAttributeRun* runs, uint64_t runCount, bool newline,
                                   const TTVT100Attributes& lineEnd, bool runsApart) {
    // One slot beyond runCount is needed for the newline's run. With 3 slots free, 2 runs take the
    // fast path and 3 go one by one through appendRun.
    if (runCount >= runs_->capacity - runs_->count) {
        for (uint64_t i = 0; i < runCount; ++i) appendRun(runs[i].length, runs[i].attributes);
        if (newline) appendRun(1, lineEnd);
        return;
    }
    // Every run fits the allocation as it stands: no growth check per run, and the last run's
    // attributes kept in hand.
    TTAttributeRun* base = runAt(0);
    uint64_t count = runs_->count;
    TTAttributeRun* last = count > 0 ? base + count - 1 : nullptr;
    uint64_t lastWords[3] = {};
    if (last) attributeWords(last->attributes, lastWords);
    auto append = [&](uint64_t n, const TTVT100Attributes& attributes) {
        if (n == 0) return;
        uint64_t words[3];
        attributeWords(attributes, words);
        // Equal neighbours are joined, but a tab gets its own run: walkRows moves a tab run as a
        // unit, so two joined tabs would wrap together.
        if (last && sameWords(words, lastWords) && !attributes.tab) {
            last->length += n;
            return;
        }
        last = base + count++;
        *last = {n, attributes};
        std::copy(std::begin(words), std::end(words), lastWords);
    };
    // Only the first of runs apart can join the block's last run; the others are copied at once.
    if (runCount > 1 && (runsApart || TTAttributeRunsApart(runs, runCount))) {
        append(runs[0].length, runs[0].attributes);
        std::memcpy(base + count, runs + 1, (runCount - 1) * sizeof *runs);
        count += runCount - 1;
        last = base + count - 1;
        attributeWords(last->attributes, lastWords);
    } else {
        for (uint64_t i = 0; i < runCount; ++i) append(runs[i].length, runs[i].attributes);
    }
    if (newline) append(1, lineEnd);
    runs_->count = count;
}

uint64_t TTMultiLineBuffer::firstRunAtLineOffset(uint64_t offset, uint64_t* index,
                                                 const RunHint* hint) const {
    uint64_t i = firstRun_;
    uint64_t start = firstRunStart_;
    // A hint is used only if it lies within the live runs and not beyond the offset, because the
    // walk goes forward only.
    if (hint && hint->valid && hint->index < runs_->count && hint->start >= firstRunStart_ &&
        hint->start <= offset) {
        i = hint->index;
        start = hint->start;
    }
    // An offset on a run boundary belongs to the later run: for lengths 4, 6 and 5, offset 10
    // gives index 2 and start 10. Past the last run, the index equals the run count.
    while (i < runs_->count && start + runAt(i)->length <= offset) {
        start += runAt(i)->length;
        ++i;
    }
    if (index) *index = i;
    return start;
}

void TTMultiLineBuffer::getLine(uint64_t entry, TTBuffer* chars, TTBuffer* runs, RunHint* hint) const {
    if (!chars && !runs) return;
    if (entry >= entryCount()) {
        TTLog(TTLogLevel::Error, "TTMultiLineBuffer:getLine: Requested lineOffset exceeds valid range!");
        appendFiller(chars, runs, "foshnizzle");
        return;
    }
    uint64_t start = offsetAt(firstEntry_ + entry);
    uint64_t end = entry + 1 < entryCount() ? offsetAt(firstEntry_ + entry + 1) : chars_->count;
    if (end < start || end > chars_->count) {
        TTLog(TTLogLevel::Error, "TTMultiLineBuffer:getLine: Calculated End of Line exceeds Start of Line!");
        appendFiller(chars, runs, "noshfizzle");
        return;
    }
    if (start == end) return;
    if (chars) std::memcpy(TTBufferAppendObjects(chars, end - start), chars_->bytes + start, end - start);
    if (!runs) return;
    uint64_t index;
    uint64_t runStart = firstRunAtLineOffset(start, &index, hint);
    while (index < runs_->count) {
        const TTAttributeRun* run = runAt(index);
        uint64_t runEnd = runStart + run->length;
        // Runs are clipped to the row: for bytes 10 to 30 and runs covering 0 to 15 and 15 to 40,
        // lengths 5 and 15 are appended.
        TTAttributeRunAppend(runs, std::min(runEnd, end) - std::max(runStart, start), run->attributes);
        if (runEnd >= end) break;
        runStart = runEnd;
        ++index;
    }
    // The run covering the row's end is remembered with its start, so reading rows in order does
    // not walk from the first run each time.
    if (hint) *hint = RunHint{index, runStart, true};
}

namespace {

// Cuts the runs so that they end at physical offset m.
void cutRuns(TTBuffer* runs, uint64_t m) {
    uint64_t start = 0;
    auto* run = TTBufferElements<TTAttributeRun>(runs);
    for (uint64_t i = 0; i < runs->count; ++i) {
        // For lengths 4, 6 and 5, m = 7 shortens the second run to 3 and keeps two runs, while m =
        // 4 would leave it empty, so only the first is kept.
        if (start + run[i].length > m) {
            run[i].length = m - start;
            runs->count = i + (run[i].length > 0 ? 1 : 0);
            return;
        }
        start += run[i].length;
    }
}

}  // namespace

void TTMultiLineBuffer::truncateToLineLength(uint64_t k) {
    if (k >= entryCount()) return;
    uint64_t cut = offsetAt(firstEntry_ + k);
    chars_->count = cut;
    lineOffsets_->count = firstEntry_ + k;
    cutRuns(runs_.get(), cut);
    // An emptied block is reset entirely, so no dead front lingers and new text starts at offset
    // 0.
    if (length() == 0) reinitializeWithColumnCount(columnCount_);
}

void TTMultiLineBuffer::truncateToCharacterLength(uint64_t m) {
    if (m >= length()) return;
    // m counts live bytes, so head_ is added. With head_ 10, row starts 10, 20 and 30 and m = 12,
    // the cut is 22 and only the start at 30 goes.
    uint64_t cut = head_ + m;
    chars_->count = cut;
    cutRuns(runs_.get(), cut);
    // Line starts at or past the cut would point beyond the text.
    while (lineOffsets_->count > firstEntry_ && offsetAt(lineOffsets_->count - 1) >= cut)
        --lineOffsets_->count;
    if (length() == 0) reinitializeWithColumnCount(columnCount_);
}

void TTMultiLineBuffer::deleteLinesFromBeginning(uint64_t k) {
    // Asking for all rows or more does nothing, so the new head_ can be read from a remaining
    // entry.
    if (k == 0 || k >= entryCount()) return;
    firstEntry_ += k;
    head_ = offsetAt(firstEntry_);
    // Runs wholly before the new head_ are skipped. One that straddles it stays, which is why
    // firstRunStart_ may be less than head_ and readers clip.
    while (firstRun_ < runs_->count && firstRunStart_ + runAt(firstRun_)->length <= head_) {
        firstRunStart_ += runAt(firstRun_)->length;
        ++firstRun_;
    }
}

uint64_t TTMultiLineBuffer::wrapLineOffsets(TTBuffer* offsets, uint64_t columnCount, uint64_t startColumn,
                                            TTAmbiguousWidth widths, bool forceRewrap) const {
    if (!forceRewrap && columnCount == columnCount_) return 0;
    // Only a block with no line start has nothing to reflow; a single long line still wraps.
    if (entryCount() == 0) return 0;
    // walkRows records a start only when it breaks a row, so the first one is put in here.
    offsets->count = 0;
    *static_cast<uint64_t*>(TTBufferAppendObjects(offsets, 1)) = offsetAt(firstEntry_);
    return walkRows(offsetAt(firstEntry_), columnCount, startColumn, widths, offsets);
}

uint64_t TTMultiLineBuffer::endColumnFromEntry(uint64_t entry, uint64_t startColumn, uint64_t columnCount,
                                               TTAmbiguousWidth widths) const {
    if (entry >= entryCount()) return 0;
    return walkRows(offsetAt(firstEntry_ + entry), columnCount, startColumn, widths, nullptr);
}

// Lays out text from a physical offset and returns the column after the last cell. With 4 columns,
// "abcdef" from offset 0 breaks at offset 4 and returns 2. An exactly full row stays at column 4
// until another cell arrives.
uint64_t TTMultiLineBuffer::walkRows(uint64_t position, uint64_t columnCount, uint64_t column, TTAmbiguousWidth widths,
                                     TTBuffer* offsets) const {
    const uint8_t* bytes = chars_->bytes;
    uint64_t end = chars_->count;
    auto widthOf = [widths](char32_t c) { return TTUnicodeCharacterWidth(c, widths); };
    auto rowStart = [offsets](uint64_t at) {
        if (offsets) *static_cast<uint64_t*>(TTBufferAppendObjects(offsets, 1)) = at;
    };
    uint64_t index;
    uint64_t runStart = firstRunAtLineOffset(position, &index);
    while (position < end) {
        while (index < runs_->count && runStart + runAt(index)->length <= position) {
            runStart += runAt(index)->length;
            ++index;
        }
        uint64_t runEnd = index < runs_->count ? std::min(runStart + runAt(index)->length, end) : end;
        uint64_t next;
        uint64_t width;
        if (index < runs_->count && runAt(index)->attributes.tab) {
            // A tab run moves to the next row whole; one wider than a row is broken like the
            // spaces it is made of, so that no row comes out wider than the screen.
            next = runEnd;
            width = runEnd - position;
            if (width > columnCount) {
                // With 4 columns, a tab of 8 met at column 3 is taken as 1, then 4, then 3
                // columns. The inner min keeps the unsigned subtraction from wrapping when the
                // column is already past the row.
                width = std::min(width, columnCount - std::min(column, columnCount));
                // A full row leaves no room, and a zero width would never advance, so a whole
                // row's worth is taken and the check below breaks the row first.
                if (width == 0) width = columnCount;
                next = position + width;
            }
        } else if (bytes[position] == '\n') {
            column = 0;
            ++position;
            // The newline belongs to the row it ends. A start is recorded only if text follows, so
            // a final newline adds no empty row.
            if (position < end) rowStart(position);
            continue;
        } else {
            TTTextCell cell = TTUnicodeNextCellUTF8(bytes, runEnd, position, widthOf);
            next = cell.end;
            width = static_cast<uint64_t>(cell.width);
        }
        // A cell wider than the row starts a row of its own; it never makes an empty one.
        if (column + width > columnCount && column > 0) {
            rowStart(position);
            column = 0;
        }
        column += width;
        position = next;
    }
    return column;
}

uint64_t TTMultiLineBuffer::wrapToColumnCount(uint64_t columnCount, uint64_t startColumn,
                                              TTAmbiguousWidth widths, bool forceRewrap) {
    if (!forceRewrap && columnCount == columnCount_) return 0;
    if (entryCount() == 0) return 0;
    TTBufferPtr offsets = makeBuffer(sizeof(uint64_t), kOffsetsUnit);
    if (!offsets) return 0;
    // The walk reads the old table for its first start, so the new table is filled before it
    // replaces the old one.
    uint64_t endColumn = wrapLineOffsets(offsets.get(), columnCount, startColumn, widths, true);
    setLineOffsets(std::move(offsets));
    columnCount_ = columnCount;
    return endColumn;
}

uint64_t TTMultiLineBuffer::runsTotal() const {
    uint64_t total = 0;
    for (uint64_t i = 0; i < runs_->count; ++i) total += runAt(i)->length;
    return total;
}

std::string TTMultiLineBuffer::description() const {
    TTBufferPtr live = makeBuffer(sizeof(TTAttributeRun), 128);
    uint64_t start = firstRunStart_;
    for (uint64_t i = firstRun_; i < runs_->count; ++i) {
        uint64_t from = std::max(start, head_);
        uint64_t to = start + runAt(i)->length;
        if (to >= from)
            *static_cast<TTAttributeRun*>(TTBufferAppendObjects(live.get(), 1)) = {to - from,
                                                                                   runAt(i)->attributes};
        start = to;
    }
    // runsTotal includes dead runs, so the bytes before head_ are taken off. With runs adding up
    // to 12 and head_ 5, 7 are covered, which must equal length() or the result is marked
    // corrupted.
    uint64_t covered = runsTotal() - std::min(runsTotal(), head_);
    std::string text;
    for (uint64_t e = 0; e < entryCount(); ++e) {
        uint64_t from = std::min(offsetAt(firstEntry_ + e), chars_->count);
        uint64_t to = e + 1 < entryCount() ? offsetAt(firstEntry_ + e + 1) : chars_->count;
        if (to > from) text.append(reinterpret_cast<const char*>(chars_->bytes) + from, to - from);
        text += "$\n";
    }
    char header[160];
    std::snprintf(
        header, sizeof header,
        "<TTMultiLineBuffer: %p> %llu chars, %llu chars covered by runs, columnCount=%llu, wrapped=%d",
        static_cast<const void*>(this), static_cast<unsigned long long>(length()),
        static_cast<unsigned long long>(covered), static_cast<unsigned long long>(columnCount_),
        isTextWrapped_ ? 1 : 0);
    std::string result = std::string(header) + "\n\t" + std::to_string(live->count) +
                         " runs:" + TTAttributeRunsDescription(live.get()) + "\n\ttext: " + text;
    return covered == length() ? result : "!! Corrupted " + result;
}
