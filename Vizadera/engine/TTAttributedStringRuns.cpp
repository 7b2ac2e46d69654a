#include <cstring>

#include "Vizadera/engine/TTAttributedString.h"

void TTAttributedString::overwritePrintableASCIIRuns(const uint8_t* bytes, uint64_t length,
                                                     const TTAttributeRun* runs, uint64_t runCount,
                                                     uint64_t column) {
    if (column != width_ || (column == 0 && chars_->count != 0)) {
        for (uint64_t i = 0; i < runCount; ++i) {
            const uint64_t n = runs[i].length;
            overwriteUTF8Characters(bytes, n, n, runs[i].attributes, column, true);
            bytes += n;
            column += n;
        }
        return;
    }
    // At the end of the text: each run is appended as inserting it there would (the insertion
    // point and the walk end as the last insertion leaves them), and the bytes are copied at once.
    uint64_t count = chars_->count;
    const bool plainRow = plainPrefix_ >= count;
    for (uint64_t i = 0; i < runCount; ++i) {
        const uint64_t n = runs[i].length;
        if (n == 0) continue;
        const uint64_t before = this->runCount();
        insertionColumn_ = column;
        insertionCharOffset_ = insertionRunOffset_ = count;
        insertionRunIndex_ = before;
        walk_ = {column, count, before, count};
        TTAttributeRun* last = before > 0 ? runAt(before - 1) : nullptr;
        if (last && TTAttributesMerge(last->attributes, runs[i].attributes)) {
            // Merged into the last run, which now reaches past the remembered offset.
            walk_.runIndex = before - 1;
            walk_.runStart = count - last->length;
            last->length += n;
        } else {
            *static_cast<TTAttributeRun*>(TTBufferAppendObjects(runs_.get(), 1)) = {n, runs[i].attributes};
        }
        count += n;
        column += n;
    }
    if (length == 0) return;
    std::memcpy(TTBufferAppendObjects(chars_.get(), length), bytes, length);
    width_ = column;
    if (plainRow) plainPrefix_ += length;
}
