#pragma once
// The history of a session: every row that left the top of the main screen, one line per row, in
// 128 KiB blocks. A line without a closing LF was a soft-wrapped row and goes on in the next line.
// Line numbers count from the oldest line kept.
//
// Blocks are shared_ptrs so that a background reflow can hold the ones it reads: a block with
// other owners is never changed in place or reused; the storage copies it first, and spare blocks
// still held elsewhere stay out of reuse.
//
// A column change reflows the last lines at once (wrapLinesFromEnd) and every other block on the
// rewrap thread (TTScrollbackRewrapJob); the result is applied on the main thread, which then
// posts "TTLogicalScreenDidRewrap" with the screen as object. Until then readers see the old line
// starts. Marks and line sizes follow their text through every reflow.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "Vizadera/engine/TTBuffer.h"
#include "Vizadera/engine/TTMultiLineBuffer.h"
#include "Vizadera/engine/TTScrollbackSpareBlock.h"
#include "Vizadera/engine/TTVT100Attributes.h"
#include "host/foundation/TTIndexSet.h"
#include "host/foundation/TTUnicode.h"

class TTStorageScreen;
class TTScrollbackRewrapJob;

class TTScrollbackTextStorage {
public:
    // One empty block and one spare; null when the first block cannot be made. screen is not
    // owned and must outlive the storage.
    static std::unique_ptr<TTScrollbackTextStorage> create(TTStorageScreen* screen);
    // A reflow in flight is abandoned; its thread finishes on its own.
    ~TTScrollbackTextStorage();
    TTScrollbackTextStorage(const TTScrollbackTextStorage&) = delete;
    TTScrollbackTextStorage& operator=(const TTScrollbackTextStorage&) = delete;

    uint64_t lineCount() const { return lineCount_; }
    uint64_t characterCount() const { return characterCount_; }
    uint64_t columnCount() const { return columnCount_; }
    uint64_t bufferCount() const { return blocks_.size(); }
    const TTMultiLineBuffer* bufferAtIndex(uint64_t index) const { return blocks_[index].get(); }
    // Holds a block for a reader on another thread (the reflow): while held it is never changed or
    // reused; the storage works on a copy instead.
    std::shared_ptr<const TTMultiLineBuffer> retainedBufferAtIndex(uint64_t index) const {
        return blocks_[index];
    }
    uint64_t freeListCount() const { return freeList_.size(); }

    // Appends bytes with one set of attributes; doesBeginLine starts a new line.
    void appendUTF8Characters(const uint8_t* bytes, uint64_t length, const TTVT100Attributes& attributes,
                              bool doesBeginLine);
    // Appends a screen row as one new line (its runs, then an LF with lineEnd's attributes when
    // newline is set), as appendUTF8Characters run by run would. runsApart says the caller knows
    // the runs to be apart (TTAttributeRunsApart).
    void appendLine(const uint8_t* bytes, uint64_t length, const TTAttributeRun* runs, uint64_t runCount,
                    bool newline, const TTVT100Attributes& lineEnd, bool runsApart = false) {
        // The usual row fits the last block, which no reader holds: straight in.
        const uint64_t total = length + (newline ? 1 : 0);
        const Block& last = blocks_.back();
        if (total > 0 && total <= TTMultiLineBuffer::kCapacity - last->physicalLength() &&
            last.use_count() == 1) {
            lineCount_ += 1;
            characterCount_ += total;
            last->appendLine(bytes, length, runs, runCount, newline, lineEnd, runsApart);
            return;
        }
        appendLineSlow(bytes, length, runs, runCount, newline, lineEnd);
    }
    // Appends line n in the line form; nothing for n >= lineCount. Sequential reads cost O(1).
    void getLine(uint64_t line, TTBuffer* chars, TTBuffer* runs);

    // Asked for every row that scrolls in: inline.
    uint64_t sizeForLine(uint64_t line) const {
        if (doubleHighTopLines_.containsIndex(line)) return 1;
        if (doubleHighBottomLines_.containsIndex(line)) return 2;
        if (doubleWideLines_.containsIndex(line)) return 3;
        return 0;
    }
    void setSize(uint64_t size, uint64_t line);
    uint64_t markForLine(uint64_t line) const {
        if (markBookmarkLines_.containsIndex(line)) return 2;
        if (markPromptLines_.containsIndex(line)) return 1;
        return 0;
    }
    void setMark(uint64_t mark, uint64_t line);

    // Keeps about the first n lines, dropping whole blocks from the end.
    void truncateToLineLength(uint64_t n);
    // Keeps exactly the first n lines.
    void truncateToExactLineLength(uint64_t n);
    // Keeps exactly the last n lines, renumbering them from 0 with their marks and sizes.
    void truncateFromBeginningToExactLineLength(uint64_t n);
    // Keeps about the last m bytes, dropping whole blocks from the front.
    void truncateToCharacterLength(uint64_t m);
    void clearStorageList();

    // Reflows the last (about) n lines to C columns now; the storage's own column count stays.
    void wrapLinesFromEnd(uint64_t n, uint64_t columnCount);
    // Starts a background reflow when the count differs.
    void setColumnCount(uint64_t columnCount);
    // Background reflow of every block but the last (at the current count, or a given one); a
    // newer reflow supersedes one in flight, whose result is then never applied.
    void rewrapLines() { rewrapLinesToColumn(columnCount_); }
    void rewrapLinesToColumn(uint64_t columnCount);
    // A background reflow is in flight: started and not yet applied.
    bool isRewrapping() const { return rewrappingJob_ != nullptr; }
    // Ends a reflow in flight by doing the rest on this thread, so that an explicit clear of the
    // history (which front truncation would otherwise skip meanwhile) takes effect.
    void finishRewrappingNow();

    std::string description() const;
    // Line count = total line entries - blocks marked as continued; a critical assertion if not.
    void checkInvariants() const;

private:
    using Block = std::shared_ptr<TTMultiLineBuffer>;

    TTScrollbackTextStorage(TTStorageScreen* screen, Block first);

    TTMultiLineBuffer& lastBlock();
    void appendLineSlow(const uint8_t* bytes, uint64_t length, const TTAttributeRun* runs, uint64_t runCount,
                        bool newline, const TTVT100Attributes& lineEnd);
    // The block at index i, copied first when a reflow still holds it.
    TTMultiLineBuffer& mutableBlock(uint64_t index);
    // Linked lines: entries of block i that begin a line.
    uint64_t linesStartingIn(uint64_t index) const;

    void initializeFreeList();
    void growFreeList();
    void shrinkFreeList();
    void createBuffer();
    void releaseStorageListHead();
    void releaseStorageListTail();
    void rewindCursor();
    void truncateLineAttributes();
    void truncateLineAttributesFromBeginningFrom(uint64_t oldCount, uint64_t newCount);
    void afterStructuralChange();
    // Block index and entry where line n begins (its first piece); false past the end.
    bool locateLine(uint64_t line, uint64_t& block, uint64_t& entry);
    void recountCharacters();

    // Reflow (TTScrollbackTextStorageReflow.cpp).
    TTAmbiguousWidth widths() const;
    uint64_t carriedColumn(uint64_t index, uint64_t columnCount, TTAmbiguousWidth rule) const;
    void abandonRewrapping();
    void applyChangesFromRewrappingThread(TTScrollbackRewrapJob& job);
    void reflowBlocksFrom(uint64_t index, uint64_t column, uint64_t given, uint64_t columns,
                          TTAmbiguousWidth rule);
    void recountLines();
    // A marked or sized line by where its text starts: block, and byte range in the block.
    struct LineAnchor {
        uint64_t block;
        uint64_t start;
        uint64_t end;
        bool isMark;
        uint64_t value;
    };
    void settleAfterReflow(std::vector<LineAnchor> anchors);
    // First line number of each block's own lines; one entry more than blocks.
    std::vector<uint64_t> lineBases() const;
    // Takes the marks and sizes of lines beginning in block `first` or later off the sets.
    std::vector<LineAnchor> takeLineAttributes(uint64_t first);
    // Puts them back at the line now holding each one's first byte (a size on every row of its
    // text); where rows were joined the earliest line's mark or size wins.
    void restoreLineAttributes(std::vector<LineAnchor> anchors);

    TTStorageScreen* screen_;
    std::vector<Block> blocks_;
    std::deque<Block> freeList_;
    TTScrollbackSpareBlock nextSpare_;
    uint64_t characterCount_ = 0;
    uint64_t lineCount_ = 0;
    uint64_t columnCount_;
    TTIndexSet doubleHighTopLines_;
    TTIndexSet doubleHighBottomLines_;
    TTIndexSet doubleWideLines_;
    TTIndexSet markBookmarkLines_;
    TTIndexSet markPromptLines_;
    uint64_t cursorIndex_ = 0;
    uint64_t cursorOffsetIndex_ = 0;
    TTMultiLineBuffer::RunHint cursorRunHint_;
    std::shared_ptr<TTScrollbackRewrapJob> rewrappingJob_;
    // Lines were cut from the end while the reflow was in flight: blocks made since may hold rows
    // of the old width too.
    bool rewrapTailDisturbed_ = false;
};
