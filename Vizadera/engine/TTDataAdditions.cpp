/*
 * Marks eight-bit bytes with a literal-next prefix for the terminal driver.
 */
#include "Vizadera/engine/TTDataAdditions.h"

namespace TTDataAdditions {

std::vector<uint8_t> dataByEscapingEightBitCharacters(std::span<const uint8_t> bytes) {
    std::vector<uint8_t> out;
    // Worst case, every byte escaped: 3 bytes become 6.
    out.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        if (b >= 0x80) out.push_back(kLiteralNext);
        out.push_back(b);
    }
    return out;
}

}  // namespace TTDataAdditions
