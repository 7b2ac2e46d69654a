/*
 * Measures how much text fits a column budget, cell by cell, using the screen's own widths.
 */
#include "Vizadera/engine/TTEmulatorScreen.h"

#include "host/foundation/TTUnicode.h"

uint64_t TTEmulatorScreen::fittingTextLength(const uint8_t* bytes, uint64_t length, uint64_t columns,
                                             uint64_t* width) const {
    auto widthOf = [this](char32_t c) { return logicalWidthForCharacter(c); };
    uint64_t total = 0;
    uint64_t offset = 0;
    while (offset < length) {
        const TTTextCell cell = TTUnicodeNextCellUTF8(bytes, length, offset, widthOf);
        // A cell is never split: with 3 columns, two cells of width 2 stop after the first.
        if (total + static_cast<uint64_t>(cell.width) > columns) break;
        total += static_cast<uint64_t>(cell.width);
        offset = cell.end;
    }
    if (width) *width = total;
    return offset;
}
