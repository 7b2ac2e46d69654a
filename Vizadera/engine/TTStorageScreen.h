#pragma once
// The screen as its text stores see it: the few things rows, the active area and the scrollback
// ask of their owner. TTLogicalScreen implements it; tests use a small stand-in. The stores hold
// it as a back-pointer they do not own.

#include <cstdint>

#include "host/foundation/TTRange.h"

class TTScrollbackTextStorage;

class TTStorageScreen {
public:
    virtual ~TTStorageScreen() = default;

    // Columns of a code point that is not printable ASCII (0, 1 or 2): the rule of TTUnicode
    // under the ambiguous-width switch below.
    virtual int logicalWidthForCharacter(char32_t character) const = 0;
    // The ambiguous-width switch. The scrollback reads it on the main thread and hands its value
    // to a background reflow, which so never calls the screen.
    virtual bool isEastAsianAmbiguousWide() const = 0;

    // Column count the scrollback starts with.
    virtual uint64_t columnCount() const = 0;

    // Scroll region set by the decoder; {0, 0} until it sets one.
    virtual TTRange scrollRange() const = 0;
    virtual bool isAlternateScreenActive() const = 0;
    virtual TTScrollbackTextStorage* scrollbackStorage() = 0;

    virtual void markRowAsDirty(uint64_t row) = 0;
    virtual void markLinesInRangeAsDirty(TTRange lines) = 0;
    virtual void setIsBlitSafe(bool blitSafe) = 0;

    // Drops cached UTF-16 offsets from an absolute line on.
    virtual void truncateUnicharOffsetCacheAtLine(uint64_t line) = 0;
};
