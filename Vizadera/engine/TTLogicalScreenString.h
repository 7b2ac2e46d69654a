#pragma once
// A read-only live view of a screen's whole text as UTF-16 (the text the offset conversions
// address). It converts a window of about 2,049 lines at a time, so that text machinery reading a
// few units per call does not convert per unit, and drops the window when the screen's offset
// cache generation moves on. The screen is a back-pointer the screen clears when it goes; a
// detached view is empty. Main thread only.

#include <cstdint>
#include <memory>

#include "Vizadera/engine/TTBuffer.h"
#include "host/foundation/TTRange.h"

class TTLogicalScreen;

class TTLogicalScreenString {
public:
    // Null for a null screen.
    static std::shared_ptr<TTLogicalScreenString> create(TTLogicalScreen* screen);
    static std::shared_ptr<TTLogicalScreenString> stringWithLogicalScreen(TTLogicalScreen* screen) {
        return create(screen);
    }
    TTLogicalScreenString(const TTLogicalScreenString&) = delete;
    TTLogicalScreenString& operator=(const TTLogicalScreenString&) = delete;

    TTLogicalScreen* logicalScreen() const { return screen_; }
    uint64_t length() const;
    // Raises TTRangeException past the end.
    char16_t characterAtIndex(uint64_t index);
    // Copies range.length units to buffer; raises TTRangeException ("-[TTLogicalScreenString
    // getCharacters:range:]: Range {p, n} out of bounds") when the range passes the end.
    void getCharacters(char16_t* buffer, TTRange range);
    // Length of the active rows' text, and where it starts.
    uint64_t activeLength() const;
    uint64_t offsetToActiveArea() const { return length() - activeLength(); }

    // Called by the screen when it is destroyed.
    void detachFromScreen() { screen_ = nullptr; }

private:
    explicit TTLogicalScreenString(TTLogicalScreen* screen);
    void refill(TTRange range);

    TTLogicalScreen* screen_;
    TTBufferPtr UTF8Buffer_;
    TTBufferPtr UTF16Buffer_;
    TTBufferPtr runBuffer_;
    TTRange backingStoreRange_;
    uint64_t generation_ = 0;
    bool holdsText_ = false;
};
