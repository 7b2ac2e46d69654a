#include "Vizadera/engine/TTActiveTextStorage.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "Vizadera/engine/TTLogicalScreen.h"
#include "Vizadera/engine/TTScrollbackTextStorage.h"
#include "Vizadera/engine/TTStorageScreen.h"
#include "host/foundation/TTUnicode.h"

std::unique_ptr<TTActiveTextStorage> TTActiveTextStorage::create(TTStorageScreen* screen,
                                                                 uint64_t columnCount, uint64_t rowCount) {
    if (!screen || columnCount == 0 || rowCount == 0) return nullptr;
    return std::unique_ptr<TTActiveTextStorage>(new TTActiveTextStorage(screen, columnCount, rowCount));
}

TTActiveTextStorage::TTActiveTextStorage(TTStorageScreen* screen, uint64_t columnCount, uint64_t rowCount)
    : screen_(screen),
      logicalScreen_(dynamic_cast<const TTLogicalScreen*>(screen)),
      columnCount_(columnCount) {
    ownedRows_.reserve(rowCount);
    std::vector<TTAttributedString*> rows;
    for (uint64_t i = 0; i < rowCount; ++i) {
        ownedRows_.push_back(std::make_unique<TTAttributedString>(screen));
        rows.push_back(ownedRows_.back().get());
    }
    rows_.assign(rows);
}

int TTActiveTextStorage::widthOfCharacter(char32_t character) const {
    if (character >= 0x20 && character <= 0x7E) return 1;
    return screen_->logicalWidthForCharacter(character);
}

void TTActiveTextStorage::setRowCount(uint64_t rowCount) {
    uint64_t current = rows_.size();
    if (rowCount > current) {
        uint64_t added = rowCount - current;
        std::vector<TTAttributedString*> fresh;
        for (uint64_t i = 0; i < added; ++i) {
            ownedRows_.push_back(std::make_unique<TTAttributedString>(screen_));
            fresh.push_back(ownedRows_.back().get());
        }
        fresh.insert(fresh.end(), rows_.begin(), rows_.end());
        rows_.assign(fresh);
        wrappedIndices_.shiftIndexesStartingAtIndex(0, static_cast<int64_t>(added));
    } else if (rowCount < current) {
        uint64_t removed = current - rowCount;
        auto end = rows_.begin() + removed;
        std::erase_if(ownedRows_, [&](const std::unique_ptr<TTAttributedString>& row) {
            return std::find(rows_.begin(), end, row.get()) != end;
        });
        rows_.assign(std::vector<TTAttributedString*>(end, rows_.end()));
        wrappedIndices_.shiftIndexesStartingAtIndex(removed, -static_cast<int64_t>(removed));
    }
}

void TTActiveTextStorage::setWrappedFlag(bool wrapped, uint64_t row) {
    if (row >= rowCount()) return;
    if (wrapped) {
        wrappedIndices_.addIndex(row);
    } else {
        wrappedIndices_.removeIndex(row);
    }
}

uint64_t TTActiveTextStorage::sizeForLine(uint64_t row) const {
    return row < rowCount() ? rows_[row]->size() : 0;
}
void TTActiveTextStorage::setSize(uint64_t size, uint64_t row) {
    if (row < rowCount()) rows_[row]->setSize(size);
}
uint64_t TTActiveTextStorage::markForLine(uint64_t row) const {
    return row < rowCount() ? rows_[row]->mark() : 0;
}
void TTActiveTextStorage::setMark(uint64_t mark, uint64_t row) {
    if (row < rowCount()) rows_[row]->setMark(mark);
}

TTAttributedString* TTActiveTextStorage::attributedStringForLine(uint64_t row) const {
    return row < rowCount() ? rows_[row] : nullptr;
}

void TTActiveTextStorage::getLine(uint64_t row, TTBuffer* chars, TTBuffer* runs) const {
    if (row >= rowCount()) return;
    const TTAttributedString& line = *rows_[row];
    line.getUTF8Characters(chars, runs);
    if (row + 1 < rowCount() && wrappedIndices_.containsIndex(row + 1)) return;
    TTAppendLineEnd(chars, runs, line.ansiBackgroundColor());
}

// --- Widths -----------------------------------------------------------------------------------

namespace {

// From offset, two three-byte characters at a time while both are of blocks of one width and fit:
// eight bytes read at once show both forms, and each block's key lies in its first two bytes.
// Answers the offset reached and adds the columns taken to total.
template <TTAmbiguousWidth Ambiguous>
uint64_t uniformThreeBytePairs(const uint8_t* bytes, uint64_t length, uint64_t offset, uint64_t columnCount,
                               uint64_t& total) {
    // Bytes 0 to 5 of the word: lead, continuation, continuation, twice.
    constexpr uint64_t formMask = 0x0000C0C0F0C0C0F0ull;
    constexpr uint64_t form = 0x00008080E08080E0ull;
    constexpr unsigned keyMask = TTUnicodeWidthTable::blockKeyMask;
    while (length - offset >= 8) {
        uint64_t word;
        std::memcpy(&word, bytes + offset, 8);
        if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
        if ((word & formMask) != form) break;
        const uint8_t a = TTUnicodeBlockEntry(static_cast<unsigned>(word) & keyMask, Ambiguous);
        const uint8_t b = TTUnicodeBlockEntry(static_cast<unsigned>(word >> 24) & keyMask, Ambiguous);
        // Both entries set: their sum carries out of the low bits, which then hold both widths.
        if (!(a & b & 0x80)) break;
        const uint64_t w = (a + b) & 0x0F;
        if (total + w > columnCount) break;
        total += w;
        offset += 6;
    }
    return offset;
}

// truncateLength's walk, with the width of each code point that is not printable ASCII from
// widthOf; with Blocks, three-byte characters of blocks of one width take it from the table.
template <bool Blocks, TTAmbiguousWidth Ambiguous = TTAmbiguousWidth::Narrow, typename WidthFunction>
uint64_t truncatedLength(uint64_t length, const uint8_t* bytes, uint64_t columnCount, uint64_t* width,
                         WidthFunction&& widthOf) {
    // One code point at a time, each decoded and measured once: one of width 1 or more starts a
    // cell and must fit; a zero-width one joins the cell before it (or, at the start, takes no
    // column), so it never stops the walk.
    uint64_t total = 0;
    uint64_t offset = 0;
    while (offset < length) {
        uint8_t lead = bytes[offset];
        if (lead >= 0x20 && lead <= 0x7E) {
            // A stretch of printable ASCII is taken at once, as far as the columns go; a lone
            // one (a base before its mark) needs no search for the stretch's end.
            if (total == columnCount) break;
            if (length - offset >= 2 && static_cast<uint8_t>(bytes[offset + 1] - 0x20) > 0x7E - 0x20) {
                ++offset;
                ++total;
                continue;
            }
            uint64_t room = columnCount - total < length - offset ? columnCount - total : length - offset;
            uint64_t n = TTUnicodePrintableASCIIPrefixLength(bytes + offset, room);
            offset += n;
            total += n;
            continue;
        }
        // Three-byte characters (most CJK text) in a loop of their own, measured by their block
        // where it has one width. A block of one width is never one of the forms that E0 and ED
        // rule out; for any other, a lead but E0 and ED makes a well-formed sequence with any two
        // continuation bytes. The character that does not fit goes on to the general step, which
        // stops there.
        if ((lead & 0xF0) == 0xE0) {
            uint64_t end = offset;
            if constexpr (Blocks)
                end = uniformThreeBytePairs<Ambiguous>(bytes, length, end, columnCount, total);
            while (length - end >= 3) {
                const uint8_t lead3 = bytes[end];
                if ((lead3 & 0xF0) != 0xE0) break;
                uint16_t trails;
                std::memcpy(&trails, bytes + end + 1, 2);
                if ((trails & 0xC0C0) != 0x8080) break;
                // The key, as for the pairs: the first two bytes as a little-endian word, masked.
                const unsigned key =
                    (lead3 | (unsigned{bytes[end + 1]} << 8)) & TTUnicodeWidthTable::blockKeyMask;
                const uint8_t entry = Blocks ? TTUnicodeBlockEntry(key, Ambiguous) : 0;
                int w = entry & 3;
                if (!(entry & 0x80)) {
                    if (!TTUnicodeIsCommonThreeByteLead(lead3)) break;
                    w = widthOf((char32_t{lead3 & 0x0Fu} << 12) | (char32_t{bytes[end + 1] & 0x3Fu} << 6) |
                                (bytes[end + 2] & 0x3Fu));
                }
                if (total + static_cast<uint64_t>(w) > columnCount) break;
                total += static_cast<uint64_t>(w);
                end += 3;
            }
            if (end != offset) {
                offset = end;
                continue;
            }
        }
        // Never printable ASCII here. Two- and four-byte characters (marks, emoji) are told by
        // their lead and decoded at once: with their trails in place, a code point in range is
        // exactly a well-formed one.
        char32_t c = 0;
        uint64_t n = 0;
        if ((lead & 0xE0) == 0xC0 && length - offset >= 2 && (bytes[offset + 1] & 0xC0) == 0x80) {
            c = (char32_t{lead & 0x1Fu} << 6) | (bytes[offset + 1] & 0x3Fu);
            n = c >= 0x80 ? 2 : 0;
        } else if ((lead & 0xF8) == 0xF0 && length - offset >= 4) {
            uint32_t word;
            std::memcpy(&word, bytes + offset, 4);
            if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap32(word);
            c = ((word & 0x07) << 18) | ((word & 0x3F00) << 4) | ((word >> 10) & 0xFC0) |
                ((word >> 24) & 0x3F);
            n = (word & 0xC0C0C000u) == 0x80808000u && c - 0x10000 <= 0x10FFFF - 0x10000 ? 4 : 0;
        }
        uint64_t next = offset + n;
        if (n == 0) c = TTUnicodeNextUTF8(bytes, length, next);
        auto w = static_cast<uint64_t>(widthOf(c));
        // The total never passes columnCount, so a zero width never stops the walk: no test of
        // it (zero widths come at random).
        if (total + w > columnCount) break;
        total += w;
        offset = next;
    }
    if (width) *width = total;
    return offset;
}

}  // namespace

uint64_t TTActiveTextStorage::truncateLength(uint64_t length, const uint8_t* bytes, uint64_t columnCount,
                                             uint64_t* width) const {
    if (logicalScreen_) {
        // The session's screen measures by the width table under its ambiguous-width switch,
        // which only this thread sets: read once, then the table for every character.
        if (logicalScreen_->isEastAsianAmbiguousWide())
            return truncatedLength<true, TTAmbiguousWidth::Wide>(
                length, bytes, columnCount, width,
                [](char32_t c) { return TTUnicodeCharacterWidthSlow(c, TTAmbiguousWidth::Wide); });
        return truncatedLength<true>(length, bytes, columnCount, width, [](char32_t c) {
            return TTUnicodeCharacterWidthSlow(c, TTAmbiguousWidth::Narrow);
        });
    }
    return truncatedLength<false>(length, bytes, columnCount, width,
                                  [this](char32_t c) { return screen_->logicalWidthForCharacter(c); });
}

uint64_t TTActiveTextStorage::widthOfString(const uint8_t* bytes, uint64_t length) const {
    // With no limit on the columns every character fits: the fitted width is the whole width.
    uint64_t width = 0;
    truncateLength(length, bytes, UINT64_MAX, &width);
    return width;
}

// --- Writing ----------------------------------------------------------------------------------

TTDisplayPosition TTActiveTextStorage::overwriteUTF8Characters(const uint8_t* bytes, uint64_t length,
                                                               const TTVT100Attributes& attributes,
                                                               TTDisplayPosition position) {
    return write(WriteMode::Overwrite, bytes, length, attributes, position);
}

TTDisplayPosition TTActiveTextStorage::insertUTF8Characters(const uint8_t* bytes, uint64_t length,
                                                            const TTVT100Attributes& attributes,
                                                            TTDisplayPosition position) {
    return write(WriteMode::Insert, bytes, length, attributes, position);
}

TTDisplayPosition TTActiveTextStorage::overwritePrintableASCII(const uint8_t* bytes, uint64_t length,
                                                               const TTVT100Attributes& attributes,
                                                               TTDisplayPosition position) {
    return write(WriteMode::Overwrite, bytes, length, attributes, position, true);
}

void TTActiveTextStorage::writePrintableASCIIRuns(const uint8_t* bytes, const TTAttributeRun* runs,
                                                  uint64_t runCount, TTDisplayPosition position) {
    for (uint64_t i = 0; i < runCount; ++i) {
        position = write(WriteMode::Overwrite, bytes, runs[i].length, runs[i].attributes, position, true);
        bytes += runs[i].length;
    }
}

TTDisplayPosition TTActiveTextStorage::write(WriteMode mode, const uint8_t* bytes, uint64_t length,
                                             const TTVT100Attributes& attributes, TTDisplayPosition position,
                                             bool plainText) {
    uint64_t row = position.line;
    uint64_t column = position.column;
    if (!bytes || length == 0 || row >= rowCount() || column >= columnCount_) return position;
    for (;;) {
        // A cell's width is that of its first code point, so the cells' sum is the text's width.
        uint64_t width = 0;
        uint64_t fit = plainText ? (width = std::min(length, columnCount_ - column))
                                 : truncateLength(length, bytes, columnCount_ - column, &width);
        if (fit == 0 && column == 0) {
            // Not even an empty row holds the next character (a wide one on a 1-column area): drop
            // it, or the text would wrap forever.
            auto widthOf = [this](char32_t c) { return widthOfCharacter(c); };
            uint64_t skip = TTUnicodeNextCellUTF8(bytes, length, 0, widthOf).end;
            bytes += skip;
            length -= skip;
            if (length == 0) return {row, column};
            continue;
        }
        TTAttributedString& line = *rows_[row];
        if (fit > 0 && mode == WriteMode::Overwrite) {
            line.overwriteUTF8Characters(bytes, fit, width, attributes, column, plainText);
        } else if (fit > 0) {
            // The cells the insertion pushes past the right margin go.
            if (line.width() + width > columnCount_) {
                line.deleteCharactersInColumnRange(
                    {columnCount_ - width, line.width() + width - columnCount_});
            }
            line.insertUTF8Characters(bytes, fit, width, attributes, column, plainText);
        }
        column += width;
        if (fit == length || !isWrappingEnabled_) return {row, column};

        TTRange scroll = screen_->scrollRange();
        bool rowStays = true;
        if (row + 1 == scroll.location + scroll.length) {
            shiftLineRange(scroll, TTShiftDirection::Up, 1, attributes.ansiBackgroundColor);
            // Rows sent to the scrollback are marked on the way; rows scrolled in place are not.
            if (scroll.location > 0 || screen_->isAlternateScreenActive()) markRowsAsDirty(scroll);
        } else if (row + 1 < rowCount()) {
            ++row;
            rowStays = false;
        }
        screen_->markRowAsDirty(row);
        // A row that stays where it was now continues the row above, whose LF goes.
        if (rowStays && row > 0) {
            const TTScrollbackTextStorage* scrollback = screen_->scrollbackStorage();
            screen_->truncateUnicharOffsetCacheAtLine((scrollback ? scrollback->lineCount() : 0) + row - 1);
        }
        wrappedIndices_.addIndex(row);
        column = 0;
        bytes += fit;
        length -= fit;
    }
}

void TTActiveTextStorage::markRowsAsDirty(TTRange rows) const {
    if (rows.location >= rowCount()) return;
    const TTScrollbackTextStorage* scrollback = screen_->scrollbackStorage();
    const uint64_t base = scrollback ? scrollback->lineCount() : 0;
    screen_->markLinesInRangeAsDirty(
        {base + rows.location, std::min(rows.length, rowCount() - rows.location)});
}

// --- Deleting ---------------------------------------------------------------------------------

void TTActiveTextStorage::deleteUTF8Characters(uint64_t count, TTDisplayPosition position,
                                               uint64_t ansiBackgroundColor) {
    if (count == 0 || position.line >= rowCount() || position.column >= columnCount_) return;
    TTAttributedString& line = *rows_[position.line];
    line.deleteCharactersInColumnRange({position.column, count});
    line.setAnsiBackgroundColor(ansiBackgroundColor);
}

void TTActiveTextStorage::deleteAndReverseWrapUTF8Characters(uint64_t count, TTDisplayPosition position) {
    uint64_t row = position.line;
    uint64_t column = position.column;
    if (count == 0 || row >= rowCount() || column >= columnCount_) return;
    for (;;) {
        uint64_t length = std::min(count, columnCount_ - column);
        rows_[row]->deleteCharactersInColumnRange({column, length});
        count -= length;
        if (count == 0 || row + 1 == rowCount() || !wrappedIndices_.containsIndex(row + 1)) return;
        ++row;
        column = 0;
        // The screen marked the first row only.
        screen_->markRowAsDirty(row);
    }
}

void TTActiveTextStorage::deleteCharactersInLineRange(TTRange rows, uint64_t ansiBackgroundColor) {
    uint64_t end =
        std::min<uint64_t>(rowCount(), rows.length > UINT64_MAX - rows.location ? UINT64_MAX : rows.end());
    for (uint64_t row = rows.location; row < end; ++row) {
        emptyRow(*rows_[row], ansiBackgroundColor);
        wrappedIndices_.removeIndex(row);
    }
}

// --- Scrolling --------------------------------------------------------------------------------

// Room for this many window moves beside the rows before the window goes back to the front.
constexpr uint64_t kSpareSlots = 64;

void TTActiveTextStorage::RowOrder::assign(const std::vector<TTAttributedString*>& rows) {
    size_ = rows.size();
    slots_.assign(2 * size_ + kSpareSlots, nullptr);
    std::copy(rows.begin(), rows.end(), slots_.begin());
    view_ = slots_.data();
    slotsEnd_ = slots_.data() + slots_.size();
}

void TTActiveTextStorage::RowOrder::rotateUpSlowly(uint64_t start, uint64_t length, uint64_t k) {
    if (k == 0 || k >= length) return;
    if (length < size_) {
        std::rotate(view_ + start, view_ + start + k, view_ + start + length);
        return;
    }
    // Every row scrolls: the window moves down by k, and only the k rows that leave the top move,
    // to its end; at the end of the slots it goes back to the front first.
    if (static_cast<uint64_t>(view_ - slots_.data()) + size_ + k > slots_.size()) {
        std::memmove(slots_.data(), view_, size_ * sizeof *view_);
        view_ = slots_.data();
    }
    for (uint64_t i = 0; i < k; ++i) view_[size_ + i] = view_[i];
    view_ += k;
}

void TTActiveTextStorage::RowOrder::rotateDown(uint64_t start, uint64_t length, uint64_t k) {
    if (k == 0 || k >= length) return;
    std::rotate(view_ + start, view_ + start + length - k, view_ + start + length);
}

void TTActiveTextStorage::moveContinuationFlagsInRange(uint64_t start, uint64_t length, uint64_t amount,
                                                       TTShiftDirection direction) {
    TTIndexSet inside = wrappedIndices_.subsetWithIndexesInRange({start, length});
    wrappedIndices_.removeIndexesInRange({start, length});
    const uint64_t end = start + length;
    for (const TTRange& r : inside.ranges()) {
        // Rows that leave the range lose their flag; the others move by amount.
        if (direction == TTShiftDirection::Up) {
            uint64_t from = std::max(r.location, start + amount);
            if (from < r.end()) wrappedIndices_.addIndexesInRange({from - amount, r.end() - from});
        } else {
            uint64_t to = std::min(r.end(), end > amount ? end - amount : 0);
            if (r.location < to) wrappedIndices_.addIndexesInRange({r.location + amount, to - r.location});
        }
    }
}

void TTActiveTextStorage::shiftLineRange(TTRange rows, TTShiftDirection direction, uint64_t amount,
                                         uint64_t ansiBackgroundColor) {
    if (rows.length == 0 || amount == 0 || rows.location >= rowCount()) return;
    uint64_t start = rows.location;
    uint64_t length = std::min(rows.length, rowCount() - start);
    uint64_t k = std::min(length, amount);
    if (direction == TTShiftDirection::Up && start == 0 && !screen_->isAlternateScreenActive()) {
        shiftLineRangeUpToScrollback({start, length}, k, ansiBackgroundColor);
        return;
    }
    if (direction == TTShiftDirection::Up) {
        rows_.rotateUp(start, length, k);
        for (uint64_t row = start + length - k; row < start + length; ++row)
            emptyRow(*rows_[row], ansiBackgroundColor);
    } else {
        rows_.rotateDown(start, length, k);
        for (uint64_t row = start; row < start + k; ++row) emptyRow(*rows_[row], ansiBackgroundColor);
    }
    moveContinuationFlags(start, length, k, direction);
}

void TTActiveTextStorage::shiftLineRangeUpToScrollback(TTRange rows, uint64_t amount,
                                                       uint64_t ansiBackgroundColor) {
    ScrollbackShift shift =
        shiftRowsToScrollback(rows, amount, ansiBackgroundColor, screen_->scrollbackStorage());
    if (shift.dirtyLines.length == 0) return;
    screen_->markLinesInRangeAsDirty(shift.dirtyLines);
    screen_->setIsBlitSafe(shift.blitSafe);
}

TTActiveTextStorage::ScrollbackShift TTActiveTextStorage::shiftRowsToScrollback(
    TTRange rows, uint64_t amount, uint64_t ansiBackgroundColor, TTScrollbackTextStorage* scrollback) {
    if (rows.location >= rowCount()) return {};
    uint64_t start = rows.location;
    uint64_t length = std::min(rows.length, rowCount() - start);
    uint64_t k = std::min(length, amount);
    if (k == 0) return {};
    for (uint64_t j = 0; j < k; ++j) {
        TTAttributedString& line = *rows_[start + j];
        if (scrollback) {
            bool continued = start + j + 1 < rowCount() && wrappedIndices_.containsIndex(start + j + 1);
            line.appendToStorageManager(scrollback, !continued);
        }
        emptyRow(line, ansiBackgroundColor);
    }
    rows_.rotateUp(start, length, k);
    // A row that continued a row now in the scrollback keeps its flag: it continues the last line there.
    moveContinuationFlags(start, length, k, TTShiftDirection::Up);

    uint64_t scrollbackLines = scrollback ? scrollback->lineCount() : 0;
    // Rows below the range did not move: the view may copy pixels only when the range ends at the bottom.
    if (start + length < rowCount()) return {{scrollbackLines, rowCount()}, false};
    return {{scrollbackLines + start, length}, true};
}

void TTActiveTextStorage::moveToStorageManager(TTScrollbackTextStorage* storage) {
    for (uint64_t row = 0; row < rowCount(); ++row) {
        bool continued = row + 1 < rowCount() && wrappedIndices_.containsIndex(row + 1);
        if (storage) rows_[row]->appendToStorageManager(storage, !continued);
        rows_[row]->deleteAllCharacters();
    }
    wrappedIndices_.removeAllIndexes();
}
