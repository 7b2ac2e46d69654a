#pragma once
// The screen as the benchmarks' text stores see it: widths by the real rule, a fixed column count
// and scroll range, an optional scrollback, and nothing recorded.

#include <cstdint>

#include "Vizadera/engine/TTStorageScreen.h"
#include "host/foundation/TTUnicode.h"

class BenchStorageScreen : public TTStorageScreen {
public:
    explicit BenchStorageScreen(uint64_t columns, TTRange scrollRange = {0, 0})
        : columns_(columns), scrollRange_(scrollRange) {}

    int logicalWidthForCharacter(char32_t c) const override {
        return TTUnicodeCharacterWidth(c, TTAmbiguousWidth::Narrow);
    }
    bool isEastAsianAmbiguousWide() const override { return false; }
    uint64_t columnCount() const override { return columns_; }
    TTRange scrollRange() const override { return scrollRange_; }
    bool isAlternateScreenActive() const override { return false; }
    TTScrollbackTextStorage* scrollbackStorage() override { return scrollback; }
    void markRowAsDirty(uint64_t) override {}
    void markLinesInRangeAsDirty(TTRange) override {}
    void setIsBlitSafe(bool) override {}
    void truncateUnicharOffsetCacheAtLine(uint64_t) override {}

    TTScrollbackTextStorage* scrollback = nullptr;  // not owned

private:
    uint64_t columns_;
    TTRange scrollRange_;
};
