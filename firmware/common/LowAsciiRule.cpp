#include "firmware/common/LowAsciiRule.h"

bool PasswordTextIsValid(std::u16string_view text) {
    if (text.size() > kMaximumPasswordLength) return false;
    for (char16_t unit : text)
        if (unit < 0x20 || unit > 0x7F) return false;
    return true;
}

bool PasswordUtf8IsValid(std::string_view text) {
    // Every allowed character is one byte in UTF-8, and every byte of a multi-byte sequence (or
    // of invalid UTF-8) is above 0x7F, so the rule reduces to the bytes.
    if (text.size() > kMaximumPasswordLength) return false;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte > 0x7F) return false;
    }
    return true;
}
