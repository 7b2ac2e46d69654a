/*
 * Runs one table through both the UTF-8 and the UTF-16 password check, which must agree; an empty
 * password passes.
 */
#include <gtest/gtest.h>

#include "firmware/common/LowAsciiRule.h"

TEST(LowAsciiRule, AllowsUpTo128CharactersFromSpaceToDelete) {
    struct Case {
        std::string utf8;
        bool valid;
    } cases[] = {
        {"", true},
        {" ", true},
        {"abc XYZ ~\x7f", true},
        {std::string(128, 'a'), true},
        {std::string(129, 'a'), false},
        {"a\tb", false},
        {"\x1f", false},
        {"caf\xc3\xa9", false},  // é
        {"\xff\xfe", false},     // not UTF-8
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PasswordUtf8IsValid(c.utf8), c.valid) << c.utf8;
        std::u16string wide(c.utf8.begin(), c.utf8.end());
        // Widening byte by byte would turn é into two units, so its real UTF-16 form is used.
        // Invalid UTF-8 has no such form and skips the second check.
        if (c.utf8 == "caf\xc3\xa9") wide = u"caf\u00e9";
        if (c.utf8 != "\xff\xfe") {
            EXPECT_EQ(PasswordTextIsValid(wide), c.valid) << c.utf8;
        }
    }
}
