/*
 * Checks the rule that decides whether two neighbouring runs of attributes may become one, first
 * on pairs of values and then through a buffer of runs, where appending either lengthens the last
 * run or starts a new one.
 */
#include <gtest/gtest.h>

#include "Vizadera/engine/TTBuffer.h"
#include "Vizadera/engine/TTVT100Attributes.h"

// Runs merge only when every field is equal, whichever word it lives in, and never as tabs.
TEST(TTVT100Attributes, MergeNeedsEveryFieldEqualAndNoTab) {
    auto changed = [](auto change) {
        TTVT100Attributes a;
        change(a);
        return a;
    };
    const TTVT100Attributes differing[] = {
        changed([](TTVT100Attributes& a) { a.bold = 1; }),
        changed([](TTVT100Attributes& a) { a.italic = 1; }),
        changed([](TTVT100Attributes& a) { a.marked = 1; }),
        changed([](TTVT100Attributes& a) { a.ansiForegroundColor = 1; }),
        changed([](TTVT100Attributes& a) { a.ansiBackgroundColor = TTANSIColorExtendedBase + 255; }),
    };
    for (const TTVT100Attributes& other : differing) {
        EXPECT_FALSE(TTAttributesMerge(TTVT100DefaultAttributes, other));
        EXPECT_FALSE(TTAttributesMerge(other, TTVT100DefaultAttributes));
        // The copy has another address, so this holds only if the values are compared.
        EXPECT_TRUE(TTAttributesMerge(other, TTVT100Attributes(other)));
    }
    TTVT100Attributes tab = changed([](TTVT100Attributes& a) { a.tab = 1; });
    EXPECT_FALSE(TTAttributesMerge(tab, tab));

    TTBufferPtr runs(TTBufferCreate(sizeof(TTAttributeRun)));
    TTAttributeRunAppend(runs.get(), 2, differing[3]);
    TTAttributeRunAppend(runs.get(), 3, differing[3]);
    TTAttributeRunAppend(runs.get(), 1, tab);
    TTAttributeRunAppend(runs.get(), 1, tab);
    TTAttributeRunAppend(runs.get(), 0, differing[0]);
    // Lengths 2 and 3 join into one run of 5, the two tabs stay apart, and the append of length 0
    // adds no run: 1 + 2 = 3.
    ASSERT_EQ(runs->count, 3u);
    EXPECT_EQ(TTBufferElements<TTAttributeRun>(runs.get())[0].length, 5u);
}
