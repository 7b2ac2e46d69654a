/*
 * Checks that bytes from 0x80 up gain a 0x16 prefix while lower bytes, zero included, and empty
 * input pass unchanged.
 */
#include "Vizadera/engine/TTDataAdditions.h"

#include <gtest/gtest.h>

TEST(TTDataAdditions, EscapingEightBitCharacters) {
    const std::vector<uint8_t> in = {0x41, 0xE9, 0x00, 0x7F, 0x80, 0xFF};
    EXPECT_EQ(TTDataAdditions::dataByEscapingEightBitCharacters(in),
              (std::vector<uint8_t>{0x41, 0x16, 0xE9, 0x00, 0x7F, 0x16, 0x80, 0x16, 0xFF}));
    EXPECT_TRUE(TTDataAdditions::dataByEscapingEightBitCharacters({}).empty());
}
