#include <cstring>

#include "Vizadera/engine/TTAttributedString.h"

void TTAttributedString::writePrintableASCIIRuns(const uint8_t* bytes, uint64_t length,
                                                 const TTAttributeRun* runs, uint64_t runCount,
                                                 uint64_t column, bool atEnd) {
    if (!atEnd) {
        for (uint64_t i = 0; i < runCount; ++i) {
            const uint64_t n = runs[i].length;
            overwriteUTF8Characters(bytes, n, n, runs[i].attributes, column, true);
            bytes += n;
            column += n;
        }
        return;
    }
    // At the end of the text: the runs are appended as inserting each at the end would, merging
    // into the run before where that merges; the insertion point and the walk end as the last
    // insertion leaves them, and the bytes are copied at once.
    uint64_t count = chars_->count;
    const bool plainRow = plainPrefix_ >= count;
    if (runs_->capacity - runs_->count < runCount)
        TTBufferEnsureCapacity(runs_.get(), runs_->count + runCount);
    TTAttributeRun* const first = runAt(0);
    uint64_t used = runs_->count;
    // Only the last non-empty run's length and whether it merged are kept in the loop: where the
    // last insertion began follows from them.
    uint64_t lastLength = 0;
    bool lastMerged = false;
    if (runCount > 1 && TTAttributeRunsApart(runs, runCount)) {
        // Only the first can merge, into the row's last run; the others are copied at once.
        if (used > 0 && TTAttributesMerge(first[used - 1].attributes, runs[0].attributes)) {
            first[used - 1].length += runs[0].length;
        } else {
            first[used++] = runs[0];
        }
        std::memcpy(first + used, runs + 1, (runCount - 1) * sizeof *runs);
        used += runCount - 1;
        lastLength = runs[runCount - 1].length;
        count += length;  // the runs cover the bytes
    } else {
        runsApart_ = false;
        for (uint64_t i = 0; i < runCount; ++i) {
            const uint64_t n = runs[i].length;
            if (n == 0) continue;
            lastLength = n;
            lastMerged = used > 0 && TTAttributesMerge(first[used - 1].attributes, runs[i].attributes);
            if (lastMerged) {
                first[used - 1].length += n;
            } else {
                first[used++] = {n, runs[i].attributes};
            }
            count += n;
        }
    }
    if (lastLength == 0) return;
    column += count - chars_->count;
    const uint64_t lastColumn = column - lastLength;
    const uint64_t lastCount = count - lastLength;
    const uint64_t lastBefore = lastMerged ? used : used - 1;
    runs_->count = used;
    insertionColumn_ = lastColumn;
    insertionCharOffset_ = insertionRunOffset_ = lastCount;
    insertionRunIndex_ = lastBefore;
    // A merged run reaches past the remembered offset: the walk starts at that run.
    walk_ = lastMerged ? Walk{lastColumn, lastCount, lastBefore - 1, count - first[used - 1].length}
                       : Walk{lastColumn, lastCount, lastBefore, lastCount};
    std::memcpy(TTBufferAppendObjects(chars_.get(), length), bytes, length);
    width_ = column;
    if (plainRow) plainPrefix_ += length;
}
