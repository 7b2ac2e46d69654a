#pragma once
// Positions on the screen, line marks and line sizes.

#include <cstdint>

// For the cursor, line counts active rows from 0; everywhere else it is absolute (scrollback
// lines first). column is a display column from 0.
struct TTDisplayPosition {
    uint64_t line = 0;
    uint64_t column = 0;

    friend bool operator==(const TTDisplayPosition&, const TTDisplayPosition&) = default;
};

inline TTDisplayPosition TTMakeDisplayPosition(uint64_t line, uint64_t column) { return {line, column}; }

inline constexpr uint64_t TTLineMarkNone = 0;
inline constexpr uint64_t TTLineMarkPrompt = 1;
inline constexpr uint64_t TTLineMarkBookmark = 2;

inline constexpr uint64_t TTLineSizeNormal = 0;
inline constexpr uint64_t TTLineSizeDoubleHighTop = 1;
inline constexpr uint64_t TTLineSizeDoubleHighBottom = 2;
inline constexpr uint64_t TTLineSizeDoubleWide = 3;
