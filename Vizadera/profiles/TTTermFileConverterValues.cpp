// The old settings' value conversions, independent of the process's locale.

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

#include "Vizadera/profiles/TTTermFileConverter.h"

namespace {

// Gives an index rather than a trimmed copy; for empty or all-blank text it equals the size, so
// the callers compare it with size() before reading a character. The cast keeps bytes above 127
// from reaching isspace as negative values, for which it is undefined.
size_t skipWhitespace(const std::string& text) {
    size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    return at;
}

}  // namespace

bool TTTermFileConverter::convertBooleanValue(const TTValue& value) {
    if (value.isNumber()) return value.boolValue();
    if (value.isString()) {
        // After white space, an optional sign and leading zeros: YES for Y, y, T, t or 1 to 9.
        const std::string& text = value.stringValue();
        size_t at = skipWhitespace(text);
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
        while (at < text.size() && text[at] == '0') ++at;
        // Nothing but zeros, or no text at all, is NO. "-007" gets past the sign and both zeros to
        // '7' and is YES, while "0.5" stops at the '.' and is NO.
        if (at == text.size()) return false;
        char c = text[at];
        return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
    }
    return false;
}

int64_t TTTermFileConverter::convertIntegerValue(const TTValue& value) {
    if (value.isString()) {
        const std::string& text = value.stringValue();
        size_t at = skipWhitespace(text);
        bool negative = false;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
        uint64_t magnitude = 0;
        bool overflow = false;
        for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
            unsigned digit = static_cast<unsigned>(text[at] - '0');
            // Tests before multiplying, since unsigned arithmetic would wrap silently. The flag
            // stays set for the rest of the digits, so whatever magnitude then holds no longer
            // matters.
            if (magnitude > (std::numeric_limits<uint64_t>::max() - digit) / 10) overflow = true;
            else magnitude = magnitude * 10 + digit;
        }
        // Saturating, as a scanner does.
        const uint64_t limit = negative ? uint64_t(1) << 63 : (uint64_t(1) << 63) - 1;
        if (overflow || magnitude > limit) magnitude = limit;
        // The magnitude 2^63 has no positive int64_t, so the smallest value is returned directly
        // instead of being negated.
        if (negative) return magnitude == (uint64_t(1) << 63) ? std::numeric_limits<int64_t>::min()
                                                              : -static_cast<int64_t>(magnitude);
        return static_cast<int64_t>(magnitude);
    }
    if (value.isNumber()) return value.integerValue();
    return 0;
}

float TTTermFileConverter::convertFloatValue(const TTValue& value) {
    double number = 0.0;
    if (value.isString()) {
        const std::string& text = value.stringValue();
        size_t at = skipWhitespace(text);
        // from_chars takes a leading minus but refuses a plus.
        if (at < text.size() && text[at] == '+') ++at;
        double scanned = 0.0;
        // Reads with '.' as the decimal point in every locale and stops at the first character
        // that does not fit, so "12.5pt" gives 12.5. Text with no number at its front leaves
        // number at 0.
        auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), scanned);
        if (error == std::errc()) number = scanned;
    } else if (value.isNumber()) {
        number = value.realValue();
    }
    // "nan" and "inf" are no numbers to a scanner of old settings.
    if (!std::isfinite(number)) return 0.0f;
    // Beyond the float range becomes its largest value, not infinity.
    const double largest = std::numeric_limits<float>::max();
    // The comparison is made in double, before the cast, because converting a value outside the
    // float range is undefined. 1e39 becomes about 3.4e38.
    if (number > largest) return std::numeric_limits<float>::max();
    if (number < -largest) return -std::numeric_limits<float>::max();
    return static_cast<float>(number);
}
