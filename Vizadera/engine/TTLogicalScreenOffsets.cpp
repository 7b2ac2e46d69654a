// The whole text as UTF-16: line-end offsets cached per line and cut from the first changed line,
// conversions between offsets and (line, column), and ranges of text.
//
// A line's cells: each tab run is one unit wide in the text and (run length) columns on screen;
// elsewhere a cell is a code point of non-zero width with the zero-width ones after it, taking the
// width of its first code point, the same rule the rows count columns by.

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "Vizadera/engine/TTLogicalScreen.h"
#include "host/foundation/TTCriticalAssertion.h"
#include "host/foundation/TTUnicode.h"

namespace {

// UTF-16 units of well-formed UTF-8 (the rows hold nothing else): one per code point, two for
// those beyond U+FFFF.
uint64_t utf16LengthOfUTF8(const uint8_t* bytes, uint64_t length) {
    uint64_t units = 0;
    for (uint64_t i = 0; i < length; ++i) {
        uint8_t b = bytes[i];
        // Continuation bytes have the form 10xxxxxx and add nothing, so each code point counts
        // once, at its lead byte.
        units += (b & 0xC0) != 0x80;
        // A lead byte of 0xF0 or more starts a four-byte sequence, which needs a surrogate pair.
        // C3 A9 gives 1 unit, F0 9F 98 80 gives 2.
        units += b >= 0xF0;
    }
    return units;
}

// One line as UTF-16 with its tab runs collapsed, and where the tabs are.
struct LineUnits {
    std::u16string units;
    // Indexes ascend, which lets walkCells match tabs in one forward pass.
    std::vector<std::pair<uint64_t, uint64_t>> tabs;  // unit index, columns
};

// Run lengths are in bytes, and a tab run holds one byte per column. So "a", a tab run of 4 and
// "b" become the units "a\tb" with the tab entry (1, 4).
void toLineUnits(const TTBuffer* chars, const TTBuffer* runs, LineUnits& out) {
    out.units.clear();
    out.tabs.clear();
    const TTAttributeRun* run = TTBufferElements<const TTAttributeRun>(runs);
    uint64_t offset = 0;
    for (uint64_t i = 0; i < runs->count && offset < chars->count; ++i) {
        // A run reaching beyond the bytes is cut at their end, so nothing past the buffer is read.
        uint64_t length = std::min(run[i].length, chars->count - offset);
        if (run[i].attributes.tab) {
            out.tabs.emplace_back(out.units.size(), length);
            out.units.push_back(u'\t');
        } else if (length > 0) {
            size_t at = out.units.size();
            // UTF-8 never takes fewer bytes than UTF-16 takes units, so one unit per byte is
            // enough room. The surplus is trimmed below: a three-byte character leaves 1 unit of
            // 3.
            out.units.resize(at + length);
            uint64_t produced =
                TTUnicodeConvertUTF8ToUTF16(chars->bytes + offset, length, out.units.data() + at, length);
            out.units.resize(at + produced);
        }
        offset += length;
    }
}

// Calls f(start, end, width) for each cell until it answers false.
template <typename F>
void walkCells(const TTLogicalScreen& screen, const LineUnits& line, F&& f) {
    auto widthOf = [&screen](char32_t c) { return screen.displayWidthForCharacter(c); };
    const char16_t* units = line.units.data();
    uint64_t length = line.units.size();
    size_t tab = 0;
    for (uint64_t i = 0; i < length;) {
        uint64_t end;
        uint64_t width;
        // Only the next tab needs checking. Its width is what the run covered on screen, which the
        // tab character alone cannot tell.
        if (tab < line.tabs.size() && line.tabs[tab].first == i) {
            end = i + 1;
            width = line.tabs[tab].second;
            ++tab;
        } else {
            TTTextCell cell = TTUnicodeNextCellUTF16(units, length, i, widthOf);
            end = cell.end;
            width = static_cast<uint64_t>(cell.width);
        }
        if (!f(i, end, width)) return;
        i = end;
    }
}

}  // namespace

// Appends to chars without emptying it, so a caller can gather several lines. Do not pass either
// of the two scratch buffers used here, as both are emptied.
void TTLogicalScreen::getLineCollapsingTabs(uint64_t line, TTBuffer* chars) {
    TTBuffer* scratch = unicharOffsetCacheUTF8Buffer_.get();
    TTBuffer* runs = unicharOffsetCacheRunBuffer_.get();
    scratch->count = runs->count = 0;
    getLine(line, scratch, runs);
    TTBufferCollapseTabRuns(scratch, runs);
    TTBufferAppendBuffer(chars, scratch);
    scratch->count = runs->count = 0;
}

// Counts without building the UTF-16 text. It must agree with toLineUnits on every run, or line
// offsets and positions within a line would drift apart: "ab", a tab run of 6 and "é" give 2 + 1 +
// 1 = 4.
uint64_t TTLogicalScreen::unicharLengthOfLine(uint64_t line) {
    TTBuffer* chars = unicharOffsetCacheUTF8Buffer_.get();
    TTBuffer* runs = unicharOffsetCacheRunBuffer_.get();
    chars->count = runs->count = 0;
    getLine(line, chars, runs);
    uint64_t units = 0;
    const TTAttributeRun* run = TTBufferElements<const TTAttributeRun>(runs);
    uint64_t offset = 0;
    for (uint64_t i = 0; i < runs->count && offset < chars->count; ++i) {
        uint64_t length = std::min(run[i].length, chars->count - offset);
        units += run[i].attributes.tab ? 1 : utf16LengthOfUTF8(chars->bytes + offset, length);
        offset += length;
    }
    chars->count = runs->count = 0;
    return units;
}

namespace {

// Each conversion refills this one object, so the callback given to walkCells must not start
// another conversion.
LineUnits& sharedLineUnits() {
    // Main thread only, like the screen; kept to reuse its storage.
    static LineUnits units;
    return units;
}

}  // namespace

// Finds the first cell whose right edge lies past the column, so a column inside a wide cell gives
// that cell's start. With cells of width 1, 2 and 1, one unit each, column 2 gives unit 1, because
// 1 + 2 > 2.
uint64_t TTLogicalScreen::unicharStartOfColumn(uint64_t line, uint64_t column) {
    TTBuffer* chars = unicharOffsetCacheUTF8Buffer_.get();
    TTBuffer* runs = unicharOffsetCacheRunBuffer_.get();
    chars->count = runs->count = 0;
    getLine(line, chars, runs);
    LineUnits& units = sharedLineUnits();
    toLineUnits(chars, runs, units);
    chars->count = runs->count = 0;
    // Stands when the column is at or beyond the line's full width.
    uint64_t result = units.units.size();
    uint64_t at = 0;
    walkCells(*this, units, [&](uint64_t start, uint64_t, uint64_t width) {
        if (at + width > column) {
            result = start;
            return false;
        }
        at += width;
        return true;
    });
    return result;
}

// Adds the widths of the cells that end at or before the index, so an index inside a cell gives
// that cell's first column. For "a", a tab of 4 columns and "b", index 1 gives column 1 and index
// 2 gives column 5.
uint64_t TTLogicalScreen::columnOfUnicharIndex(uint64_t line, uint64_t index) {
    TTBuffer* chars = unicharOffsetCacheUTF8Buffer_.get();
    TTBuffer* runs = unicharOffsetCacheRunBuffer_.get();
    chars->count = runs->count = 0;
    getLine(line, chars, runs);
    LineUnits& units = sharedLineUnits();
    toLineUnits(chars, runs, units);
    chars->count = runs->count = 0;
    uint64_t column = 0;
    walkCells(*this, units, [&](uint64_t, uint64_t end, uint64_t width) {
        if (end > index) return false;
        column += width;
        return true;
    });
    return column;
}

// Always throws, so callers carry on only with a line that exists.
void TTLogicalScreen::raiseLineOutOfBounds(uint64_t line) {
    char reason[128];
    std::snprintf(reason, sizeof reason,
                  "-[TTLogicalScreen expandUnicharOffsetCacheToLine:]: Line %llu out of bounds (%llu)",
                  static_cast<unsigned long long>(line), static_cast<unsigned long long>(lineCount()));
    throw TTRangeException(reason);
}

// --- The cache --------------------------------------------------------------------------------

void TTLogicalScreen::expandUnicharOffsetCacheToLine(uint64_t line) {
    if (line >= lineCount()) raiseLineOutOfBounds(line);
    TTBuffer* cache = unicharEndOfLineOffsetCache_.get();
    // Entry n holds the offset where line n ends, so more than line entries means the answer is
    // already there.
    if (cache->count > line) return;
    // Continues from the last cached end, so earlier lines are not read again. With ends 5 and 9
    // cached, a third line of 3 units adds 12.
    uint64_t end = cache->count > 0 ? TTBufferElements<uint64_t>(cache)[cache->count - 1] : 0;
    uint64_t first = cache->count;
    TTBufferEnsureCapacity(cache, line + 1);
    for (uint64_t n = first; n <= line; ++n) {
        end += unicharLengthOfLine(n);
        *static_cast<uint64_t*>(TTBufferAppendObjects(cache, 1)) = end;
    }
}

// Needs at least one line; with none, the expansion below throws TTRangeException.
uint64_t TTLogicalScreen::unicharLength() {
    uint64_t last = lineCount() - 1;
    expandUnicharOffsetCacheToLine(last);
    return TTBufferElements<uint64_t>(unicharEndOfLineOffsetCache_.get())[last];
}

uint64_t TTLogicalScreen::activeStorageUnicharLength() {
    // Fills the cache for every line, which the scrollback lookup below depends on. With ends 5, 9
    // and 12 and two scrollback lines, the active part is 12 - 9 = 3.
    uint64_t length = unicharLength();
    uint64_t scrollbackLines = scrollbackLineCount();
    if (scrollbackLines == 0) return length;
    return length - TTBufferElements<uint64_t>(unicharEndOfLineOffsetCache_.get())[scrollbackLines - 1];
}

uint64_t TTLogicalScreen::unicharOffsetForLine(uint64_t line) {
    // Expands to the line itself though the result needs only the one before. This checks the
    // bounds and provides the entry unicharRangeForLine reads next.
    expandUnicharOffsetCacheToLine(line);
    return line == 0 ? 0 : TTBufferElements<uint64_t>(unicharEndOfLineOffsetCache_.get())[line - 1];
}

TTRange TTLogicalScreen::unicharRangeForLine(uint64_t line) {
    uint64_t start = unicharOffsetForLine(line);
    return TTMakeRange(start, TTBufferElements<uint64_t>(unicharEndOfLineOffsetCache_.get())[line] - start);
}

// --- Conversions ------------------------------------------------------------------------------

uint64_t TTLogicalScreen::unicharOffsetForDisplayPosition(TTDisplayPosition position) {
    uint64_t start = unicharOffsetForLine(position.line);
    return start + unicharStartOfColumn(position.line, position.column);
}

TTDisplayPosition TTLogicalScreen::displayPositionForUnicharOffset(uint64_t offset) {
    if (offset == 0) return {};
    uint64_t lines = lineCount();
    expandUnicharOffsetCacheToLine(lines - 1);
    const uint64_t* ends = TTBufferElements<uint64_t>(unicharEndOfLineOffsetCache_.get());
    // Past the end names a line past the last one.
    if (offset > ends[lines - 1]) raiseLineOutOfBounds(lines);
    // Starts from the line found last time, so lookups close to each other take few steps.
    uint64_t line = std::min(unicharOffsetCacheCursorLine_, lines - 1);
    uint64_t start = line == 0 ? 0 : ends[line - 1];
    // The remembered line is usable only if it still starts at the remembered offset. Once the
    // cache has been cut and refilled the two may differ, and the search restarts at the top.
    if (start != unicharOffsetCacheCursorOffset_) {
        line = 0;
        start = 0;
    }
    if (offset > start) {
        while (line + 1 < lines && ends[line] <= offset) {
            start = ends[line];
            ++line;
        }
    } else {
        while (line > 0 && start > offset) {
            --line;
            start = line == 0 ? 0 : ends[line - 1];
        }
    }
    unicharOffsetCacheCursorLine_ = line;
    unicharOffsetCacheCursorOffset_ = start;
    return TTMakeDisplayPosition(line, columnOfUnicharIndex(line, offset - start));
}

std::u16string TTLogicalScreen::stringForUnicharRange(TTRange range) {
    uint64_t length = unicharLength();
    if (range.length == 0 || !range.fitsWithin(length)) return {};
    uint64_t first = displayPositionForUnicharOffset(range.location).line;
    uint64_t last = displayPositionForUnicharOffset(range.location + range.length - 1).line;
    TTBuffer* chars = unicharOffsetCacheUTF16Buffer_.get();
    // A separate buffer is needed because getLineCollapsingTabs empties the shared UTF-8 one on
    // each call.
    TTBuffer* utf8 = TTBufferCreate(1);
    if (!utf8) TTCriticalAllocationFailure("a text range");
    TTBufferPtr owner(utf8);
    for (uint64_t line = first; line <= last; ++line) getLineCollapsingTabs(line, utf8);
    TTBufferConvertUTF8ToUTF16(chars, utf8);
    // Whole lines were converted, so the units of the first line that precede the range are
    // skipped.
    uint64_t skip = range.location - unicharOffsetForLine(first);
    std::u16string result(TTBufferElements<const char16_t>(chars) + skip, range.length);
    chars->count = 0;
    return result;
}
