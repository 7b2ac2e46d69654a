#pragma once
// Drives a TTLogicalScreen the way output would, and reads its lines back as text.

#include <string>
#include <string_view>

#include "Vizadera/engine/TTLogicalScreen.h"

namespace screen_driver {

// Writes text at the cursor; "\n" is carriage return and line feed (scrolling at the bottom,
// into the scrollback on the main screen).
inline void type(TTLogicalScreen& screen, std::string_view text,
                 const TTVT100Attributes& attributes = TTVT100DefaultAttributes) {
    while (!text.empty()) {
        size_t newline = text.find('\n');
        std::string_view chunk = text.substr(0, newline);
        if (!chunk.empty()) {
            TTDisplayPosition end =
                screen.overwriteUTF8Characters(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size(),
                                               attributes, screen.cursorPosition());
            screen.setCursorPosition(end);
        }
        if (newline == std::string_view::npos) return;
        if (screen.cursorLine() + 1 == screen.rowCount()) {
            screen.shiftLineRange(TTMakeRange(0, screen.rowCount()), TTShiftDirection::Up, 1);
        } else {
            screen.setCursorLine(screen.cursorLine() + 1);
        }
        screen.setCursorColumn(0);
        text.remove_prefix(newline + 1);
    }
}

// Absolute line n in the line form (with "\n" when it ends a logical line).
inline std::string line(const TTLogicalScreen& screen, uint64_t n) {
    TTBufferPtr chars(TTBufferCreate(1));
    TTBufferPtr runs(TTBufferCreate(sizeof(TTAttributeRun)));
    screen.getLine(n, chars.get(), runs.get());
    return std::string(reinterpret_cast<const char*>(chars->bytes), chars->count);
}

inline std::string row(const TTLogicalScreen& screen, uint64_t r) {
    return line(screen, screen.scrollbackLineCount() + r);
}

// Every line of the screen, joined.
inline std::string text(const TTLogicalScreen& screen) {
    std::string all;
    for (uint64_t n = 0; n < screen.lineCount(); ++n) all += line(screen, n);
    return all;
}

}  // namespace screen_driver
