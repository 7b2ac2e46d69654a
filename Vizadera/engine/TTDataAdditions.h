#pragma once
// Byte rules shared by the write path towards a child.

#include <cstdint>
#include <span>
#include <vector>

namespace TTDataAdditions {

// The terminal driver's literal-next character.
inline constexpr uint8_t kLiteralNext = 0x16;

// A copy with kLiteralNext before every byte of 0x80 or more, so that the line discipline
// passes eight-bit bytes through unchanged; other bytes and their order are kept.
std::vector<uint8_t> dataByEscapingEightBitCharacters(std::span<const uint8_t> bytes);

}  // namespace TTDataAdditions
