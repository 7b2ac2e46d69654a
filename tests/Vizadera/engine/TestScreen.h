#pragma once
// A stand-in for the screen that owns the text stores: widths by the real rule, a settable
// scroll range and alternate-screen flag, and a record of what the stores asked of it.

#include <set>
#include <vector>

#include "Vizadera/engine/TTStorageScreen.h"
#include "host/foundation/TTUnicode.h"

class TestScreen : public TTStorageScreen {
public:
    explicit TestScreen(uint64_t columns = 80) : columns(columns) {}

    int logicalWidthForCharacter(char32_t c) const override {
        return TTUnicodeCharacterWidth(c, ambiguousWide ? TTAmbiguousWidth::Wide : TTAmbiguousWidth::Narrow);
    }
    bool isEastAsianAmbiguousWide() const override { return ambiguousWide; }
    uint64_t columnCount() const override { return columns; }
    TTRange scrollRange() const override { return range; }
    bool isAlternateScreenActive() const override { return alternate; }
    TTScrollbackTextStorage* scrollbackStorage() override { return scrollback; }
    void markRowAsDirty(uint64_t row) override { dirtyRows.insert(row); }
    void markLinesInRangeAsDirty(TTRange lines) override { dirtyRanges.push_back(lines); }
    void setIsBlitSafe(bool safe) override { blitSafe = safe; }
    void truncateUnicharOffsetCacheAtLine(uint64_t line) override { cacheCuts.push_back(line); }

    uint64_t columns;
    bool ambiguousWide = false;
    TTRange range{0, 0};
    bool alternate = false;
    TTScrollbackTextStorage* scrollback = nullptr;
    std::set<uint64_t> dirtyRows;
    std::vector<TTRange> dirtyRanges;
    bool blitSafe = true;
    std::vector<uint64_t> cacheCuts;
};
