#pragma once
// The password character rule shared by both programs: at most 128 UTF-16 units, each in
// U+0020..U+007F; an empty text passes. It keeps passwords ASCII, which the hash form relies on.

#include <cstddef>
#include <string_view>

inline constexpr std::size_t kMaximumPasswordLength = 128;

bool PasswordTextIsValid(std::u16string_view text);
// The same rule over UTF-8 bytes; text that is not valid UTF-8 fails.
bool PasswordUtf8IsValid(std::string_view text);
