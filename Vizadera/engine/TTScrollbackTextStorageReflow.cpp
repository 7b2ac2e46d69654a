// Reflow of the scrollback: the last lines at once on the main thread, the rest on the rewrap
// thread, and the marks and line sizes moved along with their text.
//
// The background job gets the blocks as they are when it starts and hands back new line starts
// for each. On arrival a block is taken only while it is still the very block at the same
// position and every block before it was taken; from the first one that is not (changed,
// dropped, or never given to the job) the rest are reflowed on the main thread, from the column
// the last taken block ends at. Front truncation waits while a job is in flight, so positions
// stay put.

#include <algorithm>
#include <cmath>

#include "Vizadera/engine/TTScrollbackRewrapJob.h"
#include "Vizadera/engine/TTScrollbackTextStorage.h"
#include "Vizadera/engine/TTStorageScreen.h"
#include "host/foundation/TTCriticalAssertion.h"
#include "host/foundation/TTNotificationCenter.h"
#include "host/foundation/TTObject.h"

TTAmbiguousWidth TTScrollbackTextStorage::widths() const {
    return screen_ && screen_->isEastAsianAmbiguousWide() ? TTAmbiguousWidth::Wide : TTAmbiguousWidth::Narrow;
}

void TTScrollbackTextStorage::recountLines() {
    uint64_t entries = 0;
    uint64_t continued = 0;
    for (const Block& block : blocks_) {
        entries += block->entryCount();
        continued += block->isTextWrapped() ? 1 : 0;
    }
    lineCount_ = entries - continued;
}

void TTScrollbackTextStorage::wrapLinesFromEnd(uint64_t n, uint64_t columnCount) {
    if (blocks_.empty()) return;
    if (columnCount > columnCount_ && columnCount_ > 0) {
        // Widening joins rows: more stored rows make up the lines wanted.
        long double scaled =
            std::ceil(1.5L * static_cast<long double>(n) * static_cast<long double>(columnCount) /
                      static_cast<long double>(columnCount_));
        n = scaled >= 18446744073709551615.0L ? UINT64_MAX : static_cast<uint64_t>(scaled);
    }
    uint64_t first = blocks_.size() - 1;
    uint64_t lines = blocks_[first]->entryCount() - (blocks_[first]->isTextWrapped() ? 1 : 0);
    while (lines < n && first > 0) {
        --first;
        lines += blocks_[first]->entryCount() - (blocks_[first]->isTextWrapped() ? 1 : 0);
    }
    std::vector<LineAnchor> anchors = takeLineAttributes(first);
    const TTAmbiguousWidth rule = widths();
    uint64_t column = first > 0 ? carriedColumn(first - 1, columnCount, rule) : 0;
    for (uint64_t i = first; i < blocks_.size(); ++i) {
        column = mutableBlock(i).wrapToColumnCount(columnCount, column, rule, true);
    }
    recountLines();
    restoreLineAttributes(std::move(anchors));
    if (screen_) screen_->truncateUnicharOffsetCacheAtLine(0);
    rewindCursor();
#if HALVEX_CHECKS
    checkInvariants();
#endif
}

// A line that goes on from block i into the next goes on at this column. Known only when block i's
// rows are already at that count; otherwise 0, and the pending background reflow, which gets to
// that block first, sets it right on arrival.
uint64_t TTScrollbackTextStorage::carriedColumn(uint64_t index, uint64_t columnCount, TTAmbiguousWidth rule) const {
    const TTMultiLineBuffer& block = *blocks_[index];
    if (!block.isTextWrapped() || block.columnCount() != columnCount || block.entryCount() == 0) return 0;
    const uint64_t last = block.entryCount() - 1;
    // Its only entry may itself go on from the block before.
    uint64_t start = last == 0 && index > 0 ? carriedColumn(index - 1, columnCount, rule) : 0;
    return block.endColumnFromEntry(last, start, columnCount, rule);
}

void TTScrollbackTextStorage::setColumnCount(uint64_t columnCount) {
    if (columnCount != columnCount_) rewrapLinesToColumn(columnCount);
}

void TTScrollbackTextStorage::abandonRewrapping() {
    if (!rewrappingJob_) return;
    rewrappingJob_->abandon();
    rewrappingJob_.reset();
}

void TTScrollbackTextStorage::rewrapLinesToColumn(uint64_t columnCount) {
    abandonRewrapping();
    if (lineCount_ == 0) {
        // Nothing stored: the (empty) blocks only take the count for what comes.
        for (uint64_t i = 0; i < blocks_.size(); ++i) mutableBlock(i).setColumnCount(columnCount);
        columnCount_ = columnCount;
        return;
    }
    // The last block keeps taking rows meanwhile; it is reflowed when the result arrives.
    std::vector<TTScrollbackRewrapJob::Record> records(blocks_.size() - 1);
    for (uint64_t i = 0; i + 1 < blocks_.size(); ++i) records[i].block = blocks_[i];
    columnCount_ = columnCount;
    rewrapTailDisturbed_ = false;
    rewrappingJob_ = std::make_shared<TTScrollbackRewrapJob>(std::move(records), columnCount, widths());
    TTScrollbackRewrapJob::start(rewrappingJob_,
                                 [this](TTScrollbackRewrapJob& job) { applyChangesFromRewrappingThread(job); });
}

// Reflows the blocks from `index` on, on this thread, carrying on from `column`.
void TTScrollbackTextStorage::reflowBlocksFrom(uint64_t index, uint64_t column, uint64_t given, uint64_t columns,
                                               TTAmbiguousWidth rule) {
    for (; index < blocks_.size(); ++index) {
        // Blocks made after the job started hold rows at the new count, unless lines were cut
        // from the end meanwhile (their rows may then have been put back as they were).
        const bool madeSince = index > given && !rewrapTailDisturbed_;
        if (madeSince && blocks_[index]->columnCount() == columns) {
            column = 0;
            continue;
        }
        column = mutableBlock(index).wrapToColumnCount(columns, column, rule, true);
    }
}

void TTScrollbackTextStorage::settleAfterReflow(std::vector<LineAnchor> anchors) {
    recountLines();
    restoreLineAttributes(std::move(anchors));
    rewindCursor();
#if HALVEX_CHECKS
    checkInvariants();
#endif
    if (screen_) screen_->truncateUnicharOffsetCacheAtLine(0);
}

void TTScrollbackTextStorage::finishRewrappingNow() {
    if (!rewrappingJob_) return;
    // The job's own list is fixed while it runs; only its length is read here.
    const uint64_t given = rewrappingJob_->records().size();
    abandonRewrapping();
    std::vector<LineAnchor> anchors = takeLineAttributes(0);
    reflowBlocksFrom(0, 0, given, columnCount_, widths());
    settleAfterReflow(std::move(anchors));
}

void TTScrollbackTextStorage::applyChangesFromRewrappingThread(TTScrollbackRewrapJob& job) {
    if (rewrappingJob_.get() != &job) return;  // superseded: abandoned jobs do not get here
    rewrappingJob_.reset();
    const uint64_t columns = job.columnCount();
    const TTAmbiguousWidth rule = job.widths();
    std::vector<TTScrollbackRewrapJob::Record>& records = job.records();
    const uint64_t given = records.size();
    const uint64_t done = std::min(job.completedCount(), given);

    std::vector<LineAnchor> anchors = takeLineAttributes(0);
    uint64_t index = 0;
    uint64_t column = 0;
    while (index < done && index < blocks_.size() && records[index].block == blocks_[index]) {
        TTScrollbackRewrapJob::Record& record = records[index];
        const TTMultiLineBuffer& source = *record.block;
        const bool hasOffsets = source.entryCount() > 0 && record.wrappedLineOffsets;
        const uint64_t sourceHead = source.physicalLength() - source.length();
        record.block.reset();
        // Still held by an older, cancelled job: the storage works on a copy, whose text starts
        // at its first live byte.
        TTMultiLineBuffer& target = mutableBlock(index);
        if (hasOffsets) {
            const uint64_t shift = sourceHead - (target.physicalLength() - target.length());
            if (shift > 0) {
                uint64_t* offsets = TTBufferElements<uint64_t>(record.wrappedLineOffsets.get());
                for (uint64_t e = 0; e < record.wrappedLineOffsets->count; ++e) offsets[e] -= shift;
            }
            target.setLineOffsets(std::move(record.wrappedLineOffsets));
        }
        target.setColumnCount(columns);
        column = record.endColumn;
        ++index;
    }
    job.releaseRecords();
    reflowBlocksFrom(index, column, given, columns, rule);
    settleAfterReflow(std::move(anchors));
    // The screen is the notification's object; an observer may destroy it (and this storage),
    // so nothing here is touched after the post.
    TTObject* sender = dynamic_cast<TTObject*>(screen_);
    TTNotificationCenter::defaultCenter().post("TTLogicalScreenDidRewrap", sender);
}

// --- Marks and line sizes ---------------------------------------------------------------------

std::vector<uint64_t> TTScrollbackTextStorage::lineBases() const {
    std::vector<uint64_t> bases(blocks_.size() + 1, 0);
    for (uint64_t i = 0; i < blocks_.size(); ++i) bases[i + 1] = bases[i] + linesStartingIn(i);
    return bases;
}

std::vector<TTScrollbackTextStorage::LineAnchor> TTScrollbackTextStorage::takeLineAttributes(uint64_t first) {
    std::vector<LineAnchor> anchors;
    const std::vector<uint64_t> bases = lineBases();
    const uint64_t from = bases[std::min<uint64_t>(first, blocks_.size())];
    const uint64_t total = bases.back();
    struct Source {
        TTIndexSet* set;
        bool isMark;
        uint64_t value;
    };
    const Source sources[] = {{&doubleHighTopLines_, false, 1}, {&doubleHighBottomLines_, false, 2},
                              {&doubleWideLines_, false, 3},    {&markBookmarkLines_, true, 2},
                              {&markPromptLines_, true, 1}};
    for (const Source& source : sources) {
        for (uint64_t line = source.set->indexGreaterThanOrEqualToIndex(from); line != TTNotFound && line < total;
             line = source.set->indexGreaterThanIndex(line)) {
            uint64_t block = static_cast<uint64_t>(std::upper_bound(bases.begin(), bases.end(), line) - bases.begin()) - 1;
            const TTMultiLineBuffer& b = *blocks_[block];
            uint64_t entry = line - bases[block] + (b.entryCount() - linesStartingIn(block));
            uint64_t start = b.lineOffset(entry);
            uint64_t end = entry + 1 < b.entryCount() ? b.lineOffset(entry + 1) : b.length();
            anchors.push_back({block, start, end, source.isMark, source.value});
        }
        if (from < TTNotFound) source.set->removeIndexesInRange(TTMakeRange(from, TTNotFound - from));
    }
    return anchors;
}

void TTScrollbackTextStorage::restoreLineAttributes(std::vector<LineAnchor> anchors) {
    if (anchors.empty()) return;
    std::stable_sort(anchors.begin(), anchors.end(), [](const LineAnchor& a, const LineAnchor& b) {
        return a.block != b.block ? a.block < b.block : a.start < b.start;
    });
    const std::vector<uint64_t> bases = lineBases();
    for (const LineAnchor& anchor : anchors) {
        if (anchor.block >= blocks_.size()) continue;
        const TTMultiLineBuffer& block = *blocks_[anchor.block];
        const uint64_t entries = block.entryCount();
        if (entries == 0) continue;
        const uint64_t continued = entries - linesStartingIn(anchor.block);
        // The entry whose row holds the first byte.
        uint64_t lo = 0, hi = entries;
        while (hi - lo > 1) {
            uint64_t mid = lo + (hi - lo) / 2;
            if (block.lineOffset(mid) <= anchor.start) lo = mid;
            else hi = mid;
        }
        for (uint64_t entry = lo; entry < entries; ++entry) {
            if (entry > lo && block.lineOffset(entry) >= anchor.end) break;
            if (bases[anchor.block] + entry < continued) break;
            const uint64_t line = bases[anchor.block] + entry - continued;
            if (anchor.isMark) {
                if (markForLine(line) == 0) setMark(anchor.value, line);
                break;  // a mark goes on the first row only
            }
            if (sizeForLine(line) == 0) setSize(anchor.value, line);
        }
    }
}
