#pragma once
// The key of a key mapping in keyMapBoundKeys: "~" (Option), "^" (Control), "$" (Shift), "#"
// (a keypad key), each only when it applies and in that order, then the key's character code
// (one UTF-16 unit) in upper-case hexadecimal of at least four digits: "F72C" is Page Up,
// "$F72C" Shift-Page Up.

#include <optional>
#include <string>
#include <string_view>

struct TTMappedKey {
    bool option = false;
    bool control = false;
    bool shift = false;
    bool keypad = false;
    char16_t character = 0;

    std::string string() const;
    // The key a mapping string stands for; none for text that is not one.
    static std::optional<TTMappedKey> fromString(std::string_view text);

    friend bool operator==(const TTMappedKey&, const TTMappedKey&) = default;
};
