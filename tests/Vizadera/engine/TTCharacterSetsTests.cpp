// The designation tables: searched by bisection, so they must stay sorted; every final the
// decoder's Designate states accept finds its set or, for the identity finals, none.

#include <gtest/gtest.h>

#include <string>

#include "Vizadera/engine/TTCharacterSets.h"

namespace {

// Joins the finals of one table in stored order, so that a single string comparison checks both
// content and sorting.
std::string designators(bool percent) {
    std::string text;
    for (const TTTranslationVector& v : TTDesignationVectors(percent))
        text += static_cast<char>(v.designator);
    return text;
}

// The expected strings ascend by byte value: digits, '=', capital letters, then '`'. A new final
// has to go in at its sorted place.
TEST(TTCharacterSets, DesignatorsAreTheAcceptedFinalsInOrder) {
    EXPECT_EQ(designators(false), "0124567=ABCEHKQRYZ`");
    EXPECT_EQ(designators(true), "56");
}

// Trying all 256 byte values in both tables also covers those between and beyond the listed
// finals, where a bisection could stop on a neighbour.
TEST(TTCharacterSets, LookupFindsEachFinalAndNothingElse) {
    for (bool percent : {false, true}) {
        for (int final = 0; final < 256; ++final) {
            const TTTranslationVector* found =
                TTTranslationVectorForDesignator(static_cast<uint8_t>(final), percent);
            const bool listed = designators(percent).find(static_cast<char>(final)) != std::string::npos;
            ASSERT_EQ(found != nullptr, listed) << "final " << final << (percent ? " after %" : "");
            if (found) {
                EXPECT_EQ(found->designator, final);
            }
        }
    }
    // Designators sharing a set share its entries.
    EXPECT_EQ(TTTranslationVectorForDesignator('5', true)->entries,
              TTTranslationVectorForDesignator('0', false)->entries);
    EXPECT_EQ(TTTranslationVectorForDesignator('C', false)->entries,
              TTTranslationVectorForDesignator('5', false)->entries);
    EXPECT_EQ(TTTranslationVectorForDesignator('`', false)->entries,
              TTTranslationVectorForDesignator('E', false)->entries);
    // An identity final is found but has no entries, which differs from the null returned for an
    // unknown final.
    EXPECT_EQ(TTTranslationVectorForDesignator('1', false)->count, 0u);
    EXPECT_EQ(TTTranslationVectorForDesignator('B', false)->count, 0u);
}

TEST(TTCharacterSets, EntriesAreSevenBitAndListedOnce) {
    auto check = [](const TTTranslationVector& v) {
        bool seen[128] = {};
        for (uint32_t i = 0; i < v.count; ++i) {
            const TTTranslationEntry& e = v.entries[i];
            // A failed ASSERT leaves the lambda, so a byte of 0x80 or more does not index past the
            // array below.
            ASSERT_LT(e.original, 0x80);
            EXPECT_FALSE(seen[e.original]) << "byte " << int(e.original) << " of set " << char(v.designator);
            seen[e.original] = true;
            // A length of zero would make the character vanish.
            EXPECT_GT(e.length, 0u);
        }
    };
    for (bool percent : {false, true}) {
        for (const TTTranslationVector& v : TTDesignationVectors(percent)) check(v);
    }
    // This set is not part of either designation table and has to be checked separately.
    check(TTVT52GraphicsVector());
    EXPECT_EQ(TTVT52GraphicsVector().count, 33u);
}

}  // namespace
