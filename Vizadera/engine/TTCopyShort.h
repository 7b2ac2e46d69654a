#pragma once
// Copies of a few bytes (words of text between escape sequences) without a call to memcpy.

#include <cstdint>
#include <cstring>

// Two overlapping fixed-size copies cover 4 to 16 bytes; nothing is read or written outside the
// two ranges.
[[gnu::always_inline]] inline void TTCopyShort(uint8_t* target, const uint8_t* source, uint64_t length) {
    if (length >= 8 && length <= 16) {
        std::memcpy(target, source, 8);
        std::memcpy(target + length - 8, source + length - 8, 8);
    } else if (length >= 4 && length < 8) {
        std::memcpy(target, source, 4);
        std::memcpy(target + length - 4, source + length - 4, 4);
    } else if (length < 4) {
        for (uint64_t i = 0; i < length; ++i) target[i] = source[i];
    } else {
        std::memcpy(target, source, length);
    }
}
