#pragma once
// One scrollback block: at most 0x20000 bytes of UTF-8 text with the byte offset of each line
// start and the attribute runs covering the text.
//
// Lines dropped from the front are not moved out: the block keeps a dead head (bytes, line
// entries and runs before the first live line), so dropping old lines costs what is dropped, not
// the size of the block. Offsets stored in `lineOffsets` are physical (into `chars`); everything
// the block answers is relative to its first live byte.
//
// A block handed to a background reflow is shared (its shared_ptr has other owners); the
// scrollback then copies it before any change, so a reader on another thread never sees one.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "Vizadera/engine/TTBuffer.h"
#include "Vizadera/engine/TTVT100Attributes.h"
#include "host/foundation/TTUnicode.h"

class TTMultiLineBuffer {
public:
    static constexpr uint64_t kCapacity = 0x20000;
    // How far ahead of the rows being stored their room is fetched.
    static constexpr uint64_t kPrefetchDistance = 384;
    // The line starts and runs of a full block take hundreds of kilobytes (a run per coloured
    // word): they grow 16 KiB at a time, not a few entries at a time.
    static constexpr uint64_t kOffsetsUnit = 0x4000;
    static constexpr uint64_t kRunsUnit = 0x4000;
    static constexpr uint64_t kUTF16CountUnknown = (uint64_t{1} << 63) - 1;

    // Null when memory cannot be had.
    static std::unique_ptr<TTMultiLineBuffer> create(uint64_t columnCount);
    // A private copy of the live contents, for changing a block that someone else still reads.
    std::unique_ptr<TTMultiLineBuffer> copy() const;

    TTMultiLineBuffer(const TTMultiLineBuffer&) = delete;
    TTMultiLineBuffer& operator=(const TTMultiLineBuffer&) = delete;

    void reinitializeWithColumnCount(uint64_t columnCount);
    // Room for as many line starts and runs as another block holds: a block that follows a full
    // one gets its room at once instead of growing unit by unit, each growth a copy.
    void reserveLike(const TTMultiLineBuffer& other) { reserve(other.lineOffsets_->count, other.runs_->count); }
    void reserve(uint64_t lineStarts, uint64_t runs);
    // Writes every page of the room beyond the contents, so that the appends filling it find the
    // memory already there: the first touch of a fresh page costs microseconds.
    void touchReservedRoom();

    uint64_t length() const { return chars_->count - head_; }
    // Bytes the block holds including its dead head: what limits further appends.
    uint64_t physicalLength() const { return chars_->count; }
    uint64_t entryCount() const { return lineOffsets_->count - firstEntry_; }
    uint64_t lineOffset(uint64_t entry) const { return offsetAt(firstEntry_ + entry) - head_; }
    // Physical buffers, dead head included; for measuring and debugging.
    const TTBuffer* chars() const { return chars_.get(); }
    const TTBuffer* runs() const { return runs_.get(); }
    const TTBuffer* lineOffsets() const { return lineOffsets_.get(); }

    bool isTextWrapped() const { return isTextWrapped_; }
    void setTextWrapped(bool wrapped) { isTextWrapped_ = wrapped; }
    uint64_t columnCount() const { return columnCount_; }
    void setColumnCount(uint64_t columnCount) { columnCount_ = columnCount; }
    uint64_t utf16CharacterCount() const { return utf16CharacterCount_; }
    void setUtf16CharacterCount(uint64_t count) { utf16CharacterCount_ = count; }

    // Takes ownership of physical line offsets as a reflow produced them (wrapLineOffsets).
    void setLineOffsets(TTBufferPtr offsets);

    // The caller keeps the block within kCapacity.
    void appendUTF8Characters(const uint8_t* bytes, uint64_t length, const TTVT100Attributes& attributes,
                              bool doesBeginLine);
    // Appends a whole screen row as a new line: its bytes and runs, then an LF with lineEnd's
    // attributes when newline is set. Same result as appending run by run, in one copy. Inline:
    // every row that scrolls into the scrollback comes this way. runsApart: as appendRuns takes it.
    void appendLine(const uint8_t* bytes, uint64_t length, const TTAttributeRun* runs, uint64_t runCount,
                    bool newline, const TTVT100Attributes& lineEnd, bool runsApart = false) {
        const uint64_t total = length + (newline ? 1 : 0);
        if (total == 0) return;
        *static_cast<uint64_t*>(TTBufferAppendObjects(lineOffsets_.get(), 1)) = chars_->count;
        auto* text = static_cast<uint8_t*>(TTBufferAppendObjects(chars_.get(), total));
        if (length > 0) std::memcpy(text, bytes, length);
        if (newline) text[length] = '\n';
        const uint64_t runsBefore = runs_->count;
        // A plain row (one run) inline; rows of many runs, or runs that need room, out of line.
        if (runCount <= 1 && runs_->capacity - runs_->count >= 2) {
            if (runCount == 1) appendRunWithinCapacity(runs[0].length, runs[0].attributes);
            if (newline) appendRunWithinCapacity(1, lineEnd);
        } else {
            appendRuns(runs, runCount, newline, lineEnd, runsApart);
        }
        utf16CharacterCount_ = kUTF16CountUnknown;
        // A block is filled once, mostly in memory last touched long ago (or never): without
        // this, storing a row waits on every cache line it reaches.
        TTBufferPrefetchForAppend(chars_.get(), total, kPrefetchDistance);
        TTBufferPrefetchForAppend(runs_.get(), (runs_->count - runsBefore) * sizeof(TTAttributeRun),
                                  kPrefetchDistance);
    }

    // Where a sequential reader left off in the runs, so that the next line's first run is found
    // without a walk from the start.
    struct RunHint {
        uint64_t index = 0;
        uint64_t start = 0;  // physical
        bool valid = false;
    };
    // Appends entry e in the line form (bytes and runs; no LF is added). A bad entry is logged and
    // read as a 10-byte filler so that drawing goes on.
    void getLine(uint64_t entry, TTBuffer* chars, TTBuffer* runs, RunHint* hint = nullptr) const;
    // The first run whose end lies beyond a physical offset; answers its start and index.
    uint64_t firstRunAtLineOffset(uint64_t offset, uint64_t* index, const RunHint* hint = nullptr) const;

    // Keeps the first k entries (k < entryCount) and the bytes before entry k.
    void truncateToLineLength(uint64_t k);
    // Keeps the first m bytes.
    void truncateToCharacterLength(uint64_t m);
    // Drops the first k entries and their bytes (k < entryCount).
    void deleteLinesFromBeginning(uint64_t k);

    // New line starts for column count C, the first line going on at column startColumn: the
    // offsets buffer (8-byte elements) is emptied and filled with them, in the physical form
    // setLineOffsets takes. Answers the column where the last line ends. Characters take the
    // screen's widths under the given ambiguous-width rule, passed as a value so that the reflow
    // thread reads nothing but the block. A block with no line start is left alone (answers 0).
    uint64_t wrapLineOffsets(TTBuffer* offsets, uint64_t columnCount, uint64_t startColumn,
                             TTAmbiguousWidth widths, bool forceRewrap) const;
    // The column where the block's text ends when entry `entry` (a row start) begins at
    // startColumn, by the same rule: what a block at that count hands on to the next.
    uint64_t endColumnFromEntry(uint64_t entry, uint64_t startColumn, uint64_t columnCount,
                                TTAmbiguousWidth widths) const;
    // The same applied to the block's own line starts.
    uint64_t wrapToColumnCount(uint64_t columnCount, uint64_t startColumn, TTAmbiguousWidth widths,
                               bool forceRewrap);

    std::string description() const;

private:
    TTMultiLineBuffer(TTBufferPtr chars, TTBufferPtr lineOffsets, TTBufferPtr runs, uint64_t columnCount);

    uint64_t offsetAt(uint64_t physicalEntry) const {
        return TTBufferElements<uint64_t>(lineOffsets_.get())[physicalEntry];
    }
    const TTAttributeRun* runAt(uint64_t index) const {
        return TTBufferElements<TTAttributeRun>(runs_.get()) + index;
    }
    TTAttributeRun* runAt(uint64_t index) { return TTBufferElements<TTAttributeRun>(runs_.get()) + index; }
    uint64_t runsTotal() const;
    // Attributes as the three words TTAttributesMerge compares; runs merge when these are equal
    // and the attributes are not a tab run's.
    static void attributeWords(const TTVT100Attributes& attributes, uint64_t (&words)[3]) {
        static_assert(sizeof(TTVT100Attributes) == 3 * sizeof(uint64_t));
        const auto* p = reinterpret_cast<const unsigned char*>(&attributes);
        std::memcpy(&words[0], p, sizeof words[0]);
        std::memcpy(&words[1], p + 8, sizeof words[1]);
        std::memcpy(&words[2], p + 16, sizeof words[2]);
    }
    static bool sameWords(const uint64_t (&a)[3], const uint64_t (&b)[3]) {
        return ((a[0] ^ b[0]) | (a[1] ^ b[1]) | (a[2] ^ b[2])) == 0;
    }
    // The runs of a row and its LF, as appendRun one by one would add them; runsApart says they
    // are known to be apart (TTAttributeRunsApart), which then needs no check.
    void appendRuns(const TTAttributeRun* runs, uint64_t runCount, bool newline,
                    const TTVT100Attributes& lineEnd, bool runsApart);
    // appendRun when the run buffer has room for one more. Forced inline: part of every row's
    // append, where the compiler would otherwise call it.
    [[gnu::always_inline]] void appendRunWithinCapacity(uint64_t n, const TTVT100Attributes& attributes) {
        if (n == 0) return;
        uint64_t count = runs_->count;
        TTAttributeRun* base = runAt(0);
        if (count > 0) {
            uint64_t a[3];
            uint64_t b[3];
            attributeWords(base[count - 1].attributes, a);
            attributeWords(attributes, b);
            if (sameWords(a, b) && !attributes.tab) {
                base[count - 1].length += n;
                return;
            }
        }
        base[count] = {n, attributes};
        runs_->count = count + 1;
    }
    // Extends the last run when the attributes merge with it, else adds a run; nothing for n = 0.
    void appendRun(uint64_t n, const TTVT100Attributes& attributes) {
        if (n == 0) return;
        if (runs_->count > 0) {
            TTAttributeRun* last = runAt(runs_->count - 1);
            if (TTAttributesMerge(last->attributes, attributes)) {
                last->length += n;
                return;
            }
        }
        *static_cast<TTAttributeRun*>(TTBufferAppendObjects(runs_.get(), 1)) = {n, attributes};
    }
    // The row walk of a reflow from a physical offset; row starts go to offsets when given.
    uint64_t walkRows(uint64_t position, uint64_t columnCount, uint64_t column, TTAmbiguousWidth widths,
                      TTBuffer* offsets) const;

    TTBufferPtr chars_;
    TTBufferPtr lineOffsets_;
    TTBufferPtr runs_;
    uint64_t head_ = 0;        // dead bytes at the front
    uint64_t firstEntry_ = 0;  // dead entries at the front
    uint64_t firstRun_ = 0;    // the run holding the first live byte, and its physical start
    uint64_t firstRunStart_ = 0;
    bool isTextWrapped_ = false;
    uint64_t columnCount_;
    uint64_t utf16CharacterCount_ = kUTF16CountUnknown;
};
