/*
 * Types text into small screens and checks how UTF-16 offsets map to rows and columns and back,
 * over scrollback and visible rows together. Each logical line counts one LF, at the end of its
 * last row, so a change to one row can alter the length of the row above. Line offsets are cached,
 * and several tests therefore ask for a length before the change, so that stale entries would show
 * up afterwards. The last tests read the same text through string views that follow the screen and
 * become empty once it is gone.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Vizadera/engine/TTLogicalScreen.h"
#include "Vizadera/engine/TTLogicalScreenAttributedString.h"
#include "Vizadera/engine/TTLogicalScreenString.h"
#include "Vizadera/profiles/TTProfile.h"
#include "host/foundation/TTUnicode.h"
#include "tests/Vizadera/engine/ScreenDriver.h"

using namespace screen_driver;

namespace {

// The scroll range covers the full height, so lines pushed off the top go to the scrollback.
std::shared_ptr<TTLogicalScreen> makeScreen(uint64_t columns, uint64_t rows) {
    auto screen = TTLogicalScreen::create(TTProfile::create(), columns, rows);
    screen->setScrollRange(TTMakeRange(0, rows));
    return screen;
}

// A tab is stored as a run of blanks carrying the tab attribute; the caller works out how many
// columns it covers.
void writeTab(TTLogicalScreen& screen, uint64_t columns) {
    TTVT100Attributes tab = TTVT100DefaultAttributes;
    tab.tab = 1;
    type(screen, std::string(columns, ' '), tab);
}

// Only a range exception is turned into its text; the fallback string makes a call that raises
// nothing fail the comparison.
std::string reason(const std::function<void()>& f) {
    try {
        f();
    } catch (const TTRangeException& e) {
        return e.reason();
    }
    return "(nothing raised)";
}

}  // namespace

// A row without any cells still counts its LF, so even a blank screen has length 1.
TEST(TTLogicalScreenOffsets, AnEmptyRowIsOneLineEnd) {
    auto screen = makeScreen(20, 1);
    EXPECT_EQ(screen->unicharLength(), 1u);
    EXPECT_EQ(screen->unicharRangeForLine(0), TTMakeRange(0, 1));
    EXPECT_EQ(screen->activeStorageUnicharLength(), 1u);
    EXPECT_EQ(screen->stringForUnicharRange({0, 1}), u"\n");
}

// The row holds a in column 0, the tab in columns 1 to 7 and b in column 8, giving offsets 0, 1
// and 2, with the LF at 3.
TEST(TTLogicalScreenOffsets, ATabRunIsOneUnitOverItsColumns) {
    auto screen = makeScreen(20, 1);
    type(*screen, "a");
    writeTab(*screen, 7);
    type(*screen, "b");
    EXPECT_EQ(screen->unicharLength(), 4u);
    EXPECT_EQ(screen->stringForUnicharRange({0, 4}), u"a\tb\n");
    EXPECT_EQ(screen->unicharOffsetForDisplayPosition({0, 0}), 0u);
    for (uint64_t column = 1; column <= 7; ++column)
        EXPECT_EQ(screen->unicharOffsetForDisplayPosition({0, column}), 1u) << column;
    EXPECT_EQ(screen->unicharOffsetForDisplayPosition({0, 8}), 2u);
    EXPECT_EQ(screen->unicharOffsetForDisplayPosition({0, 9}), 3u);   // the LF
    EXPECT_EQ(screen->unicharOffsetForDisplayPosition({0, 15}), 4u);  // past the LF: the next line
    EXPECT_EQ(screen->displayPositionForUnicharOffset(2), TTMakeDisplayPosition(0, 8));
}

TEST(TTLogicalScreenOffsets, WideAndAstralCharacters) {
    auto screen = makeScreen(20, 2);
    type(*screen, "\u4E00x\U0001F600y\ne\u0301z");
    // 一 (1 unit, 2 columns), x, 😀 (2 units, 2 columns), y, LF; e + combining acute, z, LF.
    EXPECT_EQ(screen->unicharRangeForLine(0), TTMakeRange(0, 6));
    // Column 1 is the right half of the wide character, so it answers with that character's start.
    EXPECT_EQ(screen->unicharOffsetForDisplayPosition({0, 1}), 0u);
    EXPECT_EQ(screen->unicharOffsetForDisplayPosition({0, 2}), 1u);
    EXPECT_EQ(screen->unicharOffsetForDisplayPosition({0, 4}), 2u);
    EXPECT_EQ(screen->unicharOffsetForDisplayPosition({0, 5}), 4u);
    EXPECT_EQ(screen->displayPositionForUnicharOffset(1), TTMakeDisplayPosition(0, 2));
    EXPECT_EQ(screen->displayPositionForUnicharOffset(3), TTMakeDisplayPosition(0, 3));  // inside the pair
    EXPECT_EQ(screen->displayPositionForUnicharOffset(4), TTMakeDisplayPosition(0, 5));
    EXPECT_EQ(screen->unicharOffsetForDisplayPosition({1, 1}), 8u);  // z after e + mark
    EXPECT_EQ(screen->displayPositionForUnicharOffset(7), TTMakeDisplayPosition(1, 0));
}

TEST(TTLogicalScreenOffsets, ConversionsRoundTripOverHistoryAndRows) {
    auto screen = makeScreen(20, 4);
    type(*screen, "first\n" + std::string(45, 'w') + "\n\u00E9t\u00E9 \u4E2D\u6587\nx");
    writeTab(*screen, 3);
    type(*screen, "y\nlast");
    ASSERT_GT(screen->scrollbackLineCount(), 0u);
    std::u16string whole = screen->stringForUnicharRange({0, screen->unicharLength()});
    EXPECT_EQ(whole, u"first\n" + std::u16string(45, u'w') + u"\n\u00E9t\u00E9 \u4E2D\u6587\nx\ty\nlast\n");
    // Every offset maps to a position and back to the start of its cell; the walk runs
    // forwards, then backwards through the remembered line.
    std::vector<uint64_t> offsets;
    for (uint64_t u = 0; u <= whole.size(); ++u) offsets.push_back(u);
    // The test comes before the decrement, so the unsigned counter visits the end offset first and
    // still reaches 0 without wrapping round.
    for (uint64_t u = whole.size() + 1; u-- > 0;) offsets.push_back(u);
    for (uint64_t u : offsets) {
        TTDisplayPosition p = screen->displayPositionForUnicharOffset(u);
        uint64_t back = screen->unicharOffsetForDisplayPosition(p);
        EXPECT_LE(back, u);
        EXPECT_EQ(screen->displayPositionForUnicharOffset(back), p) << u;
    }
    // A wrapped logical line has one LF, at the end of its last row.
    TTRange first = screen->unicharRangeForLine(1);
    // The 45 characters fill rows of 20, 20 and 5; the first of these continues below and so has
    // no LF to count.
    EXPECT_EQ(first.length, 20u);
}

TEST(TTLogicalScreenOffsets, TheCacheIsCutFromTheChangedLineOn) {
    auto screen = makeScreen(20, 8);
    type(*screen, "0\n1\n2\n3\n4\n5\n6\n7");
    EXPECT_EQ(screen->unicharLength(), 16u);
    uint64_t generation = screen->unicharOffsetCacheGenerationNumber();
    screen->setCursorPosition({5, 1});
    type(*screen, "five");
    EXPECT_GT(screen->unicharOffsetCacheGenerationNumber(), generation);
    // Line 5's start is still known; its end is computed again.
    EXPECT_EQ(screen->unicharOffsetForLine(5), 10u);
    EXPECT_EQ(screen->unicharLength(), 20u);
    EXPECT_EQ(screen->stringForUnicharRange({10, 6}), u"5five\n");
}

TEST(TTLogicalScreenOffsets, TextWrappingInsideAScrollRegionCutsFromTheRegionTop) {
    auto screen = makeScreen(20, 6);
    type(*screen, "0\n1\n2\n3\n4\n5");
    screen->setScrollRange(TTMakeRange(1, 3));
    EXPECT_EQ(screen->unicharLength(), 12u);
    screen->setCursorPosition({3, 0});
    // The cursor is on row 3, but the scroll replaces row 1 as well, so offsets have to be dropped
    // from row 1, not from the cursor's row.
    type(*screen, std::string(25, 'w'));  // wraps at the region's bottom: rows 1 to 3 scroll up
    EXPECT_EQ(row(*screen, 1), "2\n");
    EXPECT_EQ(screen->stringForUnicharRange({0, screen->unicharLength()}),
              TTUnicodeUTF16FromUTF8(text(*screen)));
}

TEST(TTLogicalScreenOffsets, AContinuationFlagChangesTheRowAboveIt) {
    auto screen = makeScreen(20, 3);
    type(*screen, "ab\ncd");
    EXPECT_EQ(screen->unicharLength(), 7u);
    // The flag belongs to row 1, yet the LF that disappears is row 0's, so the cached end of row 0
    // must go too.
    screen->setCursorRowWrapped(true);  // "cd" now continues "ab": one LF fewer
    EXPECT_EQ(screen->unicharLength(), 6u);
    EXPECT_EQ(screen->stringForUnicharRange({0, 6}), u"abcd\n\n");
    screen->setCursorPosition({0, 0});
    screen->setCursorRowWrappedToNextRow(false);
    EXPECT_EQ(screen->unicharLength(), 7u);
}

// Clearing, scrolling and writing can change a row's continuation flag as well, and with it the
// LF of the row above.
TEST(TTLogicalScreenOffsets, RowOperationsThatMoveAContinuationFlagCutTheRowAbove) {
    struct Case {
        const char* name;
        std::function<void(TTLogicalScreen&)> change;
    };
    const Case cases[] = {
        {"clearing a continuation row",
         [](TTLogicalScreen& s) {
             s.deleteUTF8CharactersInLineRange({2, 2});
         }},
        {"deleting the row before one",
         [](TTLogicalScreen& s) {
             // Row 1 drops out and the continuation row moves up beneath x, so the LF in question
             // is that of row 0, outside the shifted range.
             s.shiftLineRange({1, 3}, TTShiftDirection::Up, 1);
         }},
        {"inserting a row before one",
         [](TTLogicalScreen& s) {
             // The blank row parts row 1 from its continuation, which moves down to row 3.
             s.shiftLineRange({2, 2}, TTShiftDirection::Down, 1);
         }},
        {"wrapping on the last row below the region",
         [](TTLogicalScreen& s) {
             // The region is rows 0 and 1, so text wrapping on row 3 has neither a row below nor a
             // region bottom to scroll.
             s.setScrollRange({0, 2});
             s.setCursorPosition({3, 0});
             type(s, std::string(25, 'b'));
         }},
    };
    for (const Case& c : cases) {
        auto screen = makeScreen(20, 4);
        type(*screen, "x\n" + std::string(25, 'a'));  // row 2 continues row 1
        // The count is 2 for x, 26 for the wrapped line and 1 for the empty row. Asking here also
        // fills the cache; otherwise a missed cut would go unnoticed.
        ASSERT_EQ(screen->unicharLength(), 29u);
        c.change(*screen);
        std::u16string whole = TTUnicodeUTF16FromUTF8(text(*screen));
        EXPECT_EQ(screen->unicharLength(), whole.size()) << c.name;
        EXPECT_EQ(screen->stringForUnicharRange({0, whole.size()}), whole) << c.name;
    }
}

TEST(TTLogicalScreenOffsets, RangeErrorsAndTheirReasons) {
    auto screen = makeScreen(20, 2);
    type(*screen, "ab");
    uint64_t length = screen->unicharLength();  // "ab\n\n"
    EXPECT_EQ(length, 4u);
    // A range that ends past the text, here at 5 of 4, gives an empty string and raises nothing.
    EXPECT_EQ(screen->stringForUnicharRange({1, length}), u"");
    EXPECT_EQ(screen->stringForUnicharRange({1, 0}), u"");
    EXPECT_EQ(reason([&] { screen->expandUnicharOffsetCacheToLine(2); }),
              "-[TTLogicalScreen expandUnicharOffsetCacheToLine:]: Line 2 out of bounds (2)");
    EXPECT_EQ(reason([&] {
                  screen->unicharOffsetForDisplayPosition({5, 0});
              }),
              "-[TTLogicalScreen expandUnicharOffsetCacheToLine:]: Line 5 out of bounds (2)");
    EXPECT_EQ(reason([&] { screen->displayPositionForUnicharOffset(length + 1); }),
              "-[TTLogicalScreen expandUnicharOffsetCacheToLine:]: Line 2 out of bounds (2)");
    // The end offset itself is valid and lies one column after the last LF.
    EXPECT_EQ(screen->displayPositionForUnicharOffset(length), TTMakeDisplayPosition(1, 1));

    auto string = screen->string();
    char16_t units[8];
    // Unlike the screen's own call above, the string view raises for the same range.
    EXPECT_EQ(reason([&] {
                  string->getCharacters(units, {1, length});
              }),
              "-[TTLogicalScreenString getCharacters:range:]: Range {1, 4} out of bounds");
}

TEST(TTLogicalScreenString, ALiveViewOfTheText) {
    auto screen = makeScreen(20, 3);
    auto string = screen->string();
    EXPECT_EQ(screen->string(), string);
    type(*screen, "one\ntwo");
    EXPECT_EQ(string->length(), 9u);
    EXPECT_EQ(string->characterAtIndex(4), u't');
    // The text is now 4, 4, 6 and 5 units long; the first 4 are history, so the active part starts
    // at 4 and holds 15.
    type(*screen, "\nthree\nfour");  // "one" goes to the scrollback
    EXPECT_EQ(string->length(), 19u);
    EXPECT_EQ(string->offsetToActiveArea(), 4u);
    EXPECT_EQ(string->activeLength(), 15u);
    char16_t units[5];
    string->getCharacters(units, {8, 5});
    EXPECT_EQ(std::u16string(units, 5), u"three");

    auto attributed = screen->attributedString();
    EXPECT_EQ(attributed->string(), string);
    TTRange effective;
    TTValue::Dictionary attributes = attributed->attributesAtIndex(3, &effective);
    // All the text shares one set of attributes, so the run found from index 3 spans scrollback
    // and visible rows alike.
    EXPECT_EQ(effective, TTMakeRange(0, 19));
    EXPECT_EQ(attributes.at(TTForegroundColorAttributeName), screen->profile()->valueForKey("TextColor"));
    EXPECT_FALSE(attributes.at(TTFontAttributeName).isNull());
}

TEST(TTLogicalScreenString, TheWindowFollowsReadsBothWaysOverLongHistory) {
    auto screen = makeScreen(20, 2);
    // With two rows on screen, nearly all of these lines end up in the scrollback, and the reads
    // below jump far back and forth through it.
    for (int i = 0; i < 6000; ++i) type(*screen, std::to_string(i % 10) + "\n");
    auto string = screen->string();
    // Lines are two units each: line k starts at 2k and holds the digit k % 10.
    for (uint64_t line : {5000u, 100u, 4000u, 10u, 5999u, 2500u}) {
        EXPECT_EQ(string->characterAtIndex(2 * line), u'0' + line % 10) << line;
    }
    char16_t units[4];
    string->getCharacters(units, {2 * 2047, 4});
    EXPECT_EQ(std::u16string(units, 4), u"7\n8\n");
}

TEST(TTLogicalScreenString, ViewsOutliveTheirScreenEmpty) {
    auto screen = makeScreen(20, 2);
    type(*screen, "text");
    auto string = screen->string();
    auto attributed = screen->attributedString();
    EXPECT_EQ(string->length(), 6u);
    // The views do not keep the screen alive: dropping this pointer destroys it, and both then
    // report no text.
    screen.reset();
    EXPECT_EQ(string->logicalScreen(), nullptr);
    EXPECT_EQ(string->length(), 0u);
    EXPECT_EQ(string->activeLength(), 0u);
    char16_t unit;
    // An empty range at 0 still fits the empty text, while a single unit is already out of bounds.
    string->getCharacters(&unit, {0, 0});
    EXPECT_THROW(string->getCharacters(&unit, {0, 1}), TTRangeException);
    EXPECT_EQ(attributed->length(), 0u);
    EXPECT_TRUE(attributed->attributesAtIndex(0, nullptr).empty());
    EXPECT_EQ(TTLogicalScreenString::create(nullptr), nullptr);
    EXPECT_EQ(TTLogicalScreenAttributedString::create(nullptr), nullptr);
}
