/*
 * Converts key mappings to and from their text form, with string writing the markers in the same
 * order in which fromString accepts them.
 */
#include "Vizadera/profiles/TTMappedKey.h"

#include <cstdio>

std::string TTMappedKey::string() const {
    std::string text;
    if (option) text += '~';
    if (control) text += '^';
    if (shift) text += '$';
    if (keypad) text += '#';
    // One UTF-16 unit needs at most four digits, so the buffer has room for them and the
    // terminator.
    char code[8];
    std::snprintf(code, sizeof code, "%04X", static_cast<unsigned>(character));
    return text + code;
}

std::optional<TTMappedKey> TTMappedKey::fromString(std::string_view text) {
    TTMappedKey key;
    size_t at = 0;
    // Each marker at most once, in its fixed order.
    auto marker = [&](char c, bool& flag) {
        if (at < text.size() && text[at] == c) {
            flag = true;
            ++at;
        }
    };
    // The order of these calls is the grammar: "$~F72C" fails because "~" is left over and is no
    // hex digit.
    marker('~', key.option);
    marker('^', key.control);
    marker('$', key.shift);
    marker('#', key.keypad);
    std::string_view hex = text.substr(at);
    if (hex.size() < 4) return std::nullopt;
    // Leading zeros beyond four digits are allowed; the value must fit one UTF-16 unit.
    unsigned value = 0;
    for (char c : hex) {
        unsigned digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return std::nullopt;
        value = value * 16 + digit;
        // Checked after each digit, so value cannot overflow: "1F72C" reaches 0x1F72C and is
        // refused, while "0F72C" passes.
        if (value > 0xFFFF) return std::nullopt;
    }
    key.character = static_cast<char16_t>(value);
    return key;
}
