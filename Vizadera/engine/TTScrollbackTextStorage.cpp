#include "Vizadera/engine/TTScrollbackTextStorage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Vizadera/engine/TTStorageScreen.h"
#include "host/foundation/TTCriticalAssertion.h"
#include "host/foundation/TTUnicode.h"

namespace {

// Without a spare block the history cannot go on; the process ends (no message: memory is gone).
[[noreturn]] void noSpareBlock() { std::_Exit(12); }

}  // namespace

std::unique_ptr<TTScrollbackTextStorage> TTScrollbackTextStorage::create(TTStorageScreen* screen) {
    uint64_t columns = screen ? screen->columnCount() : 0;
    std::unique_ptr<TTMultiLineBuffer> first = TTMultiLineBuffer::create(columns);
    if (!first) return nullptr;
    return std::unique_ptr<TTScrollbackTextStorage>(new TTScrollbackTextStorage(screen, std::move(first)));
}

TTScrollbackTextStorage::TTScrollbackTextStorage(TTStorageScreen* screen, Block first)
    : screen_(screen), columnCount_(first->columnCount()) {
    blocks_.push_back(std::move(first));
    initializeFreeList();
}

TTScrollbackTextStorage::~TTScrollbackTextStorage() { abandonRewrapping(); }

TTMultiLineBuffer& TTScrollbackTextStorage::lastBlock() { return mutableBlock(blocks_.size() - 1); }

TTMultiLineBuffer& TTScrollbackTextStorage::mutableBlock(uint64_t index) {
    Block& block = blocks_[index];
    if (block.use_count() > 1) {
        std::unique_ptr<TTMultiLineBuffer> copy = block->copy();
        if (!copy) noSpareBlock();
        block = std::move(copy);
        if (index == cursorIndex_) cursorRunHint_.valid = false;
    }
    return *block;
}

uint64_t TTScrollbackTextStorage::linesStartingIn(uint64_t index) const {
    const TTMultiLineBuffer& block = *blocks_[index];
    uint64_t continued = index > 0 && blocks_[index - 1]->isTextWrapped() && block.entryCount() > 0 ? 1 : 0;
    return block.entryCount() - continued;
}

// --- Blocks and the free list -----------------------------------------------------------------

void TTScrollbackTextStorage::initializeFreeList() { growFreeList(); }

void TTScrollbackTextStorage::growFreeList() {
    std::unique_ptr<TTMultiLineBuffer> block = nextSpare_.take();
    if (!block) block = TTMultiLineBuffer::create(columnCount_);
    if (!block) noSpareBlock();
    freeList_.push_back(std::move(block));
}

// Released blocks join the back and the front goes first, so the spare kept is the block released
// last: its run and line-start buffers have already grown, and reusing it costs no allocation.
void TTScrollbackTextStorage::shrinkFreeList() {
    while (freeList_.size() > 1) freeList_.pop_front();
}

// A spare that a reflow still holds is skipped: it may not be emptied before that reflow is done.
void TTScrollbackTextStorage::createBuffer() {
    auto usable = [](const Block& block) { return block.use_count() == 1; };
    if (std::count_if(freeList_.begin(), freeList_.end(), usable) <= 1) growFreeList();
    auto spare = std::find_if(freeList_.begin(), freeList_.end(), usable);
    Block block = std::move(*spare);
    freeList_.erase(spare);
    block->reinitializeWithColumnCount(columnCount_);
    // The next rows are most likely like the last block's.
    if (!blocks_.empty()) block->reserveLike(*blocks_.back());
    // The history grows: the next block that will have to be made is made ahead, like the one
    // just filled.
    if (!blocks_.empty() && std::count_if(freeList_.begin(), freeList_.end(), usable) <= 1) {
        const TTMultiLineBuffer& filled = *blocks_.back();
        nextSpare_.prepare(columnCount_, filled.lineOffsets()->count, filled.runs()->count);
    }
    blocks_.push_back(std::move(block));
}

void TTScrollbackTextStorage::releaseStorageListTail() {
    Block last = std::move(blocks_.back());
    blocks_.pop_back();
    lineCount_ -= last->entryCount();
    characterCount_ -= last->length();
    freeList_.push_back(std::move(last));
    if (!blocks_.empty() && blocks_.back()->isTextWrapped()) {
        // Its last line lost its continuation, which was counted with the released block.
        lineCount_ += 1;
        lastBlock().setTextWrapped(false);
    }
    rewindCursor();
}

void TTScrollbackTextStorage::releaseStorageListHead() {
    Block first = std::move(blocks_.front());
    blocks_.erase(blocks_.begin());
    lineCount_ -= first->entryCount();
    characterCount_ -= first->length();
    // The continuation at the start of the next block becomes a line of its own.
    if (first->isTextWrapped()) lineCount_ += 1;
    freeList_.push_back(std::move(first));
    rewindCursor();
}

// What a reflow in flight would bring is gone: it is abandoned, and every block left is new.
void TTScrollbackTextStorage::clearStorageList() {
    abandonRewrapping();
    characterCount_ = 0;
    lineCount_ = 0;
    while (blocks_.size() > 1) {
        freeList_.push_back(std::move(blocks_.back()));
        blocks_.pop_back();
    }
    if (blocks_.front().use_count() > 1) {
        freeList_.push_back(std::move(blocks_.front()));
        blocks_.clear();
        createBuffer();
    } else {
        blocks_.front()->reinitializeWithColumnCount(columnCount_);
    }
    doubleHighTopLines_.removeAllIndexes();
    doubleHighBottomLines_.removeAllIndexes();
    doubleWideLines_.removeAllIndexes();
    markBookmarkLines_.removeAllIndexes();
    markPromptLines_.removeAllIndexes();
    rewindCursor();
}

void TTScrollbackTextStorage::rewindCursor() {
    cursorIndex_ = 0;
    cursorOffsetIndex_ = 0;
    cursorRunHint_ = {};
}

void TTScrollbackTextStorage::afterStructuralChange() {
    shrinkFreeList();
    rewindCursor();
#if HALVEX_CHECKS
    checkInvariants();
#endif
}

// --- Appending and reading --------------------------------------------------------------------

void TTScrollbackTextStorage::appendUTF8Characters(const uint8_t* bytes, uint64_t length,
                                                   const TTVT100Attributes& attributes, bool doesBeginLine) {
    // Nothing to store makes no line either; counting one would leave the count off the entries.
    while (length > 0) {
        uint64_t space = TTMultiLineBuffer::kCapacity - blocks_.back()->physicalLength();
        if (length <= space) {
            if (doesBeginLine) lineCount_ += 1;
            characterCount_ += length;
            lastBlock().appendUTF8Characters(bytes, length, attributes, doesBeginLine);
            return;
        }
        createBuffer();
        uint64_t previous = blocks_.size() - 2;
        // Never cut a character: move back to its first byte. A tab run is one character to the
        // text views: it moves to the new block whole.
        uint64_t split = attributes.tab && length <= TTMultiLineBuffer::kCapacity ? 0 : space;
        while (split > 0 && TTUnicodeIsUTF8ContinuationByte(bytes[split])) --split;
        if (split == 0) {
            mutableBlock(previous).setTextWrapped(!doesBeginLine);
            continue;
        }
        if (doesBeginLine) lineCount_ += 1;
        characterCount_ += split;
        TTMultiLineBuffer& block = mutableBlock(previous);
        block.setTextWrapped(true);
        block.appendUTF8Characters(bytes, split, attributes, doesBeginLine);
        bytes += split;
        length -= split;
        doesBeginLine = false;
    }
}

// A row that crosses into the next block, or a last block a reader holds.
void TTScrollbackTextStorage::appendLineSlow(const uint8_t* bytes, uint64_t length,
                                             const TTAttributeRun* runs, uint64_t runCount, bool newline,
                                             const TTVT100Attributes& lineEnd) {
    const uint64_t total = length + (newline ? 1 : 0);
    if (total == 0) return;
    if (total <= TTMultiLineBuffer::kCapacity - blocks_.back()->physicalLength()) {
        lineCount_ += 1;
        characterCount_ += total;
        lastBlock().appendLine(bytes, length, runs, runCount, newline, lineEnd);
        return;
    }
    // A row that crosses into the next block goes run by run, which splits it there.
    bool first = true;
    uint64_t offset = 0;
    for (uint64_t i = 0; i < runCount; ++i) {
        if (runs[i].length == 0) continue;
        appendUTF8Characters(bytes + offset, runs[i].length, runs[i].attributes, first);
        offset += runs[i].length;
        first = false;
    }
    if (newline) {
        const uint8_t lf = '\n';
        appendUTF8Characters(&lf, 1, lineEnd, first);
    }
}

bool TTScrollbackTextStorage::locateLine(uint64_t line, uint64_t& index, uint64_t& entry) {
    if (line >= lineCount_) return false;
    uint64_t i = cursorIndex_;
    uint64_t first = cursorOffsetIndex_;
    if (line < first || i >= blocks_.size()) {
        i = 0;
        first = 0;
    }
    // The line may begin in an earlier block that goes on into this one.
    while (line == first && i > 0 && blocks_[i - 1]->isTextWrapped()) {
        --i;
        first -= blocks_[i]->entryCount() - 1;
    }
    for (;;) {
        const TTMultiLineBuffer& block = *blocks_[i];
        if (line < first + block.entryCount()) break;
        first += block.entryCount() - (block.isTextWrapped() ? 1 : 0);
        if (++i >= blocks_.size()) return false;
    }
    if (i != cursorIndex_) cursorRunHint_.valid = false;
    cursorIndex_ = i;
    cursorOffsetIndex_ = first;
    index = i;
    entry = line - first;
    return true;
}

void TTScrollbackTextStorage::getLine(uint64_t line, TTBuffer* chars, TTBuffer* runs) {
    uint64_t index, entry;
    if (!locateLine(line, index, entry)) return;
    const TTMultiLineBuffer& block = *blocks_[index];
    block.getLine(entry, chars, runs, &cursorRunHint_);
    if (entry + 1 != block.entryCount() || !block.isTextWrapped()) return;
    // The line goes on through following blocks while each holds only its continuation.
    for (uint64_t j = index + 1; j < blocks_.size(); ++j) {
        blocks_[j]->getLine(0, chars, runs);
        if (!blocks_[j]->isTextWrapped() || blocks_[j]->entryCount() != 1) break;
    }
}

// --- Line sizes and marks ---------------------------------------------------------------------

void TTScrollbackTextStorage::setSize(uint64_t size, uint64_t line) {
    if (line == TTNotFound) return;
    doubleHighTopLines_.removeIndex(line);
    doubleHighBottomLines_.removeIndex(line);
    doubleWideLines_.removeIndex(line);
    if (size == 1) doubleHighTopLines_.addIndex(line);
    if (size == 2) doubleHighBottomLines_.addIndex(line);
    if (size == 3) doubleWideLines_.addIndex(line);
}

void TTScrollbackTextStorage::setMark(uint64_t mark, uint64_t line) {
    if (line == TTNotFound) return;
    markBookmarkLines_.removeIndex(line);
    markPromptLines_.removeIndex(line);
    if (mark == 2) markBookmarkLines_.addIndex(line);
    if (mark == 1) markPromptLines_.addIndex(line);
}

void TTScrollbackTextStorage::truncateLineAttributes() {
    TTRange beyond{lineCount_, TTNotFound - lineCount_};
    for (TTIndexSet* set : {&doubleHighTopLines_, &doubleHighBottomLines_, &doubleWideLines_,
                            &markBookmarkLines_, &markPromptLines_}) {
        set->removeIndexesInRange(beyond);
    }
}

void TTScrollbackTextStorage::truncateLineAttributesFromBeginningFrom(uint64_t oldCount, uint64_t newCount) {
    if (oldCount <= newCount) return;
    uint64_t removed = oldCount - newCount;
    for (TTIndexSet* set : {&doubleHighTopLines_, &doubleHighBottomLines_, &doubleWideLines_,
                            &markBookmarkLines_, &markPromptLines_}) {
        set->shiftIndexesStartingAtIndex(removed, -static_cast<int64_t>(removed));
    }
}

// --- Dropping lines ---------------------------------------------------------------------------

// A reflow in flight is not cancelled: it matches its blocks on arrival, and what this drops or
// changes is reflowed then on the main thread.
void TTScrollbackTextStorage::truncateToLineLength(uint64_t n) {
    if (n >= lineCount_) return;
    if (rewrappingJob_) rewrapTailDisturbed_ = true;
    if (n == 0) {
        clearStorageList();
        afterStructuralChange();
        return;
    }
    // Signed: a last block that starts with a continuation holds one entry more than it adds.
    while (blocks_.size() > 1 &&
           static_cast<int64_t>(n) <
               static_cast<int64_t>(lineCount_) - static_cast<int64_t>(blocks_.back()->entryCount())) {
        releaseStorageListTail();
    }
    truncateLineAttributes();
    afterStructuralChange();
}

// Cuts where line n begins, wherever that is: the head of a line that straddles into a dropped
// block goes too, so the next appended row never reads back behind it.
void TTScrollbackTextStorage::truncateToExactLineLength(uint64_t n) {
    if (n >= lineCount_) return;
    if (n == 0) {
        truncateToLineLength(0);
        return;
    }
    if (rewrappingJob_) rewrapTailDisturbed_ = true;
    uint64_t index, entry;
    locateLine(n, index, entry);
    while (blocks_.size() - 1 > index) releaseStorageListTail();
    if (entry == 0) {
        releaseStorageListTail();  // index > 0 here: line 0 begins at entry 0 of block 0
    } else {
        TTMultiLineBuffer& block = lastBlock();
        uint64_t before = block.length();
        block.truncateToLineLength(entry);
        characterCount_ -= before - block.length();
        block.setTextWrapped(false);
    }
    lineCount_ = n;
    truncateLineAttributes();
    afterStructuralChange();
}

// Drops whole blocks before the block where the first kept line begins, then that block's
// entries before it: the cost follows what is dropped, not how much is kept.
// Not while a reflow is in flight: its blocks are matched by position on arrival.
void TTScrollbackTextStorage::truncateFromBeginningToExactLineLength(uint64_t n) {
    if (n >= lineCount_ || rewrappingJob_) return;
    if (n == 0) {
        truncateToLineLength(0);
        return;
    }
    uint64_t oldCount = lineCount_;
    uint64_t index, entry;
    locateLine(lineCount_ - n, index, entry);
    for (uint64_t i = 0; i < index; ++i) releaseStorageListHead();
    if (entry > 0) {
        TTMultiLineBuffer& block = mutableBlock(0);
        uint64_t before = block.length();
        block.deleteLinesFromBeginning(entry);
        characterCount_ -= before - block.length();
    }
    lineCount_ = n;
    truncateLineAttributesFromBeginningFrom(oldCount, n);
    afterStructuralChange();
}

// Drops from the front too, so not while a reflow is in flight.
void TTScrollbackTextStorage::truncateToCharacterLength(uint64_t m) {
    if (m >= characterCount_ || rewrappingJob_) return;
    uint64_t oldCount = lineCount_;
    while (blocks_.size() > 1 &&
           static_cast<int64_t>(m) <
               static_cast<int64_t>(characterCount_) - static_cast<int64_t>(TTMultiLineBuffer::kCapacity)) {
        releaseStorageListHead();
    }
    truncateLineAttributesFromBeginningFrom(oldCount, lineCount_);
    truncateLineAttributes();
    afterStructuralChange();
}

// --- Debugging --------------------------------------------------------------------------------

std::string TTScrollbackTextStorage::description() const {
    std::string blocks;
    for (uint64_t i = 0; i < blocks_.size(); ++i) {
        if (i > 0) blocks += "\n===\n";
        blocks += blocks_[i]->description();
    }
    char header[128];
    std::snprintf(header, sizeof header, "<TTScrollbackTextStorage: %p> %llu lines, %llu chunks:\n",
                  static_cast<const void*>(this), static_cast<unsigned long long>(lineCount_),
                  static_cast<unsigned long long>(blocks_.size()));
    return header + blocks;
}

void TTScrollbackTextStorage::checkInvariants() const {
    uint64_t entries = 0;
    uint64_t wrapped = 0;
    uint64_t bytes = 0;
    for (const Block& block : blocks_) {
        entries += block->entryCount();
        wrapped += block->isTextWrapped() ? 1 : 0;
        bytes += block->length();
        TTCriticalAssert(block->physicalLength() <= TTMultiLineBuffer::kCapacity, "TTLOG_ASSERT_CRITICAL");
    }
    TTCriticalAssert(!blocks_.empty() && !blocks_.back()->isTextWrapped(), "TTLOG_ASSERT_CRITICAL");
    TTCriticalAssert(lineCount_ == entries - wrapped, "TTLOG_ASSERT_CRITICAL");
    TTCriticalAssert(characterCount_ == bytes, "TTLOG_ASSERT_CRITICAL");
    TTCriticalAssert(!freeList_.empty(), "TTLOG_ASSERT_CRITICAL");
}
