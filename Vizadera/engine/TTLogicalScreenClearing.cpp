// Clearing history: the scrollback limit, clearing the scrollback, clearing up to a line, and
// moving lines between the scrollback and the top rows.
//
// The arithmetic is signed where it takes differences of line numbers: the cursor's logical line
// may begin in the scrollback (a long wrapped line), and then its head must be kept, not cleared.

#include <algorithm>
#include <vector>

#include "Vizadera/engine/TTLogicalScreen.h"
#include "host/foundation/TTCriticalAssertion.h"

namespace {

int64_t s64(uint64_t value) { return static_cast<int64_t>(value); }

}  // namespace

uint64_t TTLogicalScreen::protectedScrollbackLines() {
    // The main screen's rows wait at the end of the scrollback while the alternate screen is up.
    if (!isAlternateScreenActive_) return 0;
    // Since a resize they may take fewer or more lines than the rows there are now.
    return mainRowsReflowed_ ? std::max(rowCount(), parkedMainRowLines()) : rowCount();
}

uint64_t TTLogicalScreen::parkedMainRowLines() {
    uint64_t lines = 0;
    for (uint64_t line = scrollbackLineCount(), units = 0; line > 0 && units < mainRowsUnicharLength_;
         ++lines)
        units += unicharLengthOfLine(--line);
    return lines;
}

void TTLogicalScreen::truncateScrollbackKeeping(uint64_t lines) {
    lines = std::max(lines, protectedScrollbackLines());
    if (lines == 0) {
        scrollbackStorage_->truncateToLineLength(0);
    } else {
        scrollbackStorage_->truncateFromBeginningToExactLineLength(lines);
    }
}

void TTLogicalScreen::truncateScrollbackFromBeginningToLineLength(uint64_t lines) {
    uint64_t before = scrollbackLineCount();
    truncateScrollbackKeeping(lines);
    if (scrollbackLineCount() == before) return;
    truncateUnicharOffsetCacheAtLine(0);
    markLinesInRangeAsDirty(TTMakeRange(0, scrollbackLineCount()));
}

void TTLogicalScreen::clearScrollbackStorage() {
    scrollbackStorage_->finishRewrappingNow();
    truncateScrollbackKeeping(0);
    truncateUnicharOffsetCacheAtLine(0);
    markLinesInRangeAsDirty(TTMakeRange(0, lineCount()));
}

void TTLogicalScreen::deleteScrollbackLines(TTRange lines) {
    uint64_t total = scrollbackLineCount();
    if (lines.length == 0 || lines.location >= total) return;
    uint64_t end = std::min(total, lines.end());
    struct Kept {
        TTBufferPtr chars;
        TTBufferPtr runs;
        uint64_t size;
        uint64_t mark;
    };
    // The lines after the range are read out, the storage cut before it, and they go back.
    std::vector<Kept> kept;
    for (uint64_t line = end; line < total; ++line) {
        Kept k{TTBufferPtr(TTBufferCreate(1)), TTBufferPtr(TTBufferCreate(sizeof(TTAttributeRun))),
               scrollbackStorage_->sizeForLine(line), scrollbackStorage_->markForLine(line)};
        if (!k.chars || !k.runs) TTCriticalAllocationFailure("kept scrollback lines");
        scrollbackStorage_->getLine(line, k.chars.get(), k.runs.get());
        kept.push_back(std::move(k));
    }
    scrollbackStorage_->truncateToExactLineLength(lines.location);
    for (const Kept& k : kept) {
        uint64_t line = scrollbackStorage_->lineCount();
        const TTAttributeRun* runs = TTBufferElements<TTAttributeRun>(k.runs.get());
        uint64_t offset = 0;
        bool first = true;
        for (uint64_t i = 0; i < k.runs->count; ++i) {
            if (runs[i].length == 0) continue;
            scrollbackStorage_->appendUTF8Characters(k.chars->bytes + offset, runs[i].length,
                                                     runs[i].attributes, first);
            offset += runs[i].length;
            first = false;
        }
        if (first) continue;
        scrollbackStorage_->setSize(k.size, line);
        scrollbackStorage_->setMark(k.mark, line);
    }
}

void TTLogicalScreen::clearScrollback() {
    // Line numbers below are taken after any reflow in flight is done.
    scrollbackStorage_->finishRewrappingNow();
    const int64_t S = s64(scrollbackLineCount());
    const int64_t rows = s64(rowCount());
    const int64_t cursorLine = S + s64(cursorPosition_.line);
    TTRange logical = lineRangeForLine(static_cast<uint64_t>(cursorLine));
    const int64_t head = s64(logical.location);
    int64_t h = head;
    int64_t g = s64(logical.length);
    if (g > rows) {
        h += g - rows;
        g = rows;
    }
    // The logical line's rows in the active area.
    int64_t oStart = std::max<int64_t>(h - S, 0);
    int64_t oEnd = std::min<int64_t>(h - S + g, rows);
    int64_t oLength = std::max<int64_t>(oEnd - oStart, 0);

    if (head >= S) {
        // The rows above the line leave; so does the whole scrollback.
        if (oStart > 0)
            shiftLineRange(TTMakeRange(0, static_cast<uint64_t>(oEnd)), TTShiftDirection::Up,
                           static_cast<uint64_t>(oStart), 0);
        cursorPosition_.line = static_cast<uint64_t>(cursorLine - h);
        if (oLength < rows)
            deleteUTF8CharactersInLineRange(
                TTMakeRange(static_cast<uint64_t>(oLength), static_cast<uint64_t>(rows - oLength)), 0);
        truncateScrollbackKeeping(0);
    } else {
        // The line begins in the scrollback: its head stays there, only older lines go.
        if (oEnd < rows)
            deleteUTF8CharactersInLineRange(
                TTMakeRange(static_cast<uint64_t>(oEnd), static_cast<uint64_t>(rows - oEnd)), 0);
        truncateScrollbackKeeping(static_cast<uint64_t>(S - head));
    }
    cursorPosition_.line = std::min(cursorPosition_.line, rowCount() - 1);
    truncateUnicharOffsetCacheAtLine(0);
    markLinesInRangeAsDirty(TTMakeRange(0, lineCount()));
}

void TTLogicalScreen::clearToLine(uint64_t line) {
    if (line >= lineCount()) return;
    const int64_t S = s64(scrollbackLineCount());
    const int64_t rows = s64(rowCount());
    int64_t c = s64(lineRangeForLine(line).location);
    // On the alternate screen the scrollback holds the main screen's rows: only rows are cleared.
    if (isAlternateScreenActive_) c = std::max(c, S);
    const int64_t cursorLine = S + s64(cursorPosition_.line);
    TTRange logical = lineRangeForLine(static_cast<uint64_t>(cursorLine));
    const int64_t head = s64(logical.location);
    if (c >= head) return;
    int64_t h = head;
    int64_t g = s64(logical.length);
    if (g > rows) {
        h += g - rows;
        g = rows;
    }
    int64_t oStart = std::max<int64_t>(h - S, 0);
    int64_t oEnd = std::min<int64_t>(h - S + g, rows);
    int64_t oLength = std::max<int64_t>(oEnd - oStart, 0);
    int64_t l = c > S ? c - S : 0;
    int64_t row = s64(cursorPosition_.line);
    int64_t taken = 0;  // rows the cursor's line takes at the top of what remains

    if (head >= S) {
        // Rows [l, h - S) go; on the main screen with l = 0 they pass through the scrollback.
        int64_t removed = oStart - l;
        if (removed > 0)
            shiftLineRange(TTMakeRange(static_cast<uint64_t>(l), static_cast<uint64_t>(oEnd - l)),
                           TTShiftDirection::Up, static_cast<uint64_t>(removed), 0);
        row -= removed;
        if (oEnd < rows)
            deleteUTF8CharactersInLineRange(
                TTMakeRange(static_cast<uint64_t>(oEnd), static_cast<uint64_t>(rows - oEnd)), 0);
        taken = l + oLength;
        if (l == 0 && !isAlternateScreenActive_)
            scrollbackStorage_->truncateToExactLineLength(static_cast<uint64_t>(c));
    } else {
        // The cursor's line begins in the scrollback: its head stays, the lines before it go.
        if (oEnd < rows)
            deleteUTF8CharactersInLineRange(
                TTMakeRange(static_cast<uint64_t>(oEnd), static_cast<uint64_t>(rows - oEnd)), 0);
        deleteScrollbackLines(TTMakeRange(static_cast<uint64_t>(c), static_cast<uint64_t>(head - c)));
        taken = oEnd;
    }
    if (l == 0 && !isAlternateScreenActive_) {
        // Refill the top, but never push the cursor's line off the bottom.
        int64_t wanted = rows > 5 ? rows / 2 : rows;
        wanted = std::min(wanted, rows - taken);
        if (wanted > 0) row += s64(shiftLinesFromScrollback(static_cast<uint64_t>(wanted)));
    }
    cursorPosition_.line = static_cast<uint64_t>(std::clamp<int64_t>(row, 0, rows - 1));
    truncateUnicharOffsetCacheAtLine(static_cast<uint64_t>(std::min(c, S)));
    markLinesInRangeAsDirty(TTMakeRange(static_cast<uint64_t>(std::min(c, S)), lineCount()));
}

bool TTLogicalScreen::scrollbackLineContinues(uint64_t line) {
    TTBuffer* chars = unicharOffsetCacheUTF8Buffer_.get();
    chars->count = 0;
    scrollbackStorage_->getLine(line, chars, nullptr);
    bool continues = chars->count > 0 && chars->bytes[chars->count - 1] != '\n';
    chars->count = 0;
    return continues;
}

void TTLogicalScreen::placeScrollbackLine(uint64_t line, TTActiveTextStorage* storage, uint64_t row,
                                          bool continued) {
    TTAttributedString* target = storage->attributedStringForLine(row);
    if (!target) return;
    target->deleteAllCharacters();
    scrollbackStorage_->getLine(line, target->chars(), target->runs());
    storage->setWrappedFlag(continued, row);
    target->setSize(scrollbackStorage_->sizeForLine(line));
    target->setMark(scrollbackStorage_->markForLine(line));
    TTBuffer* chars = target->chars();
    TTBuffer* runs = target->runs();
    if (chars->count > 0 && chars->bytes[chars->count - 1] == '\n' && runs->count > 0) {
        --chars->count;
        TTAttributeRun* last = TTBufferElements<TTAttributeRun>(runs) + runs->count - 1;
        target->setAnsiBackgroundColor(last->attributes.ansiBackgroundColor);
        if (--last->length == 0) --runs->count;
    }
    target->updateWidth();
}

uint64_t TTLogicalScreen::shiftLinesFromScrollback(uint64_t lines) {
    if (lines == 0) return 0;
    scrollbackStorage_->wrapLinesFromEnd(lines, columnCount());
    uint64_t total = scrollbackLineCount();
    uint64_t m = std::min({total, lines, rowCount()});
    if (m == 0) return 0;
    activeStorage_->shiftLineRange(TTMakeRange(0, rowCount()), TTShiftDirection::Down, m, 0);
    uint64_t first = total - m;
    bool continued = first > 0 && scrollbackLineContinues(first - 1);
    for (uint64_t i = 0; i < m; ++i) {
        placeScrollbackLine(first + i, activeStorage_.get(), i, continued);
        continued = scrollbackLineContinues(first + i);
    }
    scrollbackStorage_->truncateToExactLineLength(first);
    return m;
}
