/*
 * Formats a range as text in a fixed local buffer.
 */
#include "host/foundation/TTRange.h"

#include <cinttypes>
#include <cstdio>

std::string TTRange::description() const {
    // Two 20-digit numbers, four characters of punctuation and the NUL take 45 bytes.
    char text[48];
    std::snprintf(text, sizeof text, "{%" PRIu64 ", %" PRIu64 "}", location, length);
    return text;
}
