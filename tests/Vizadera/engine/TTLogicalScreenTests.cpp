/*
 * Checks the terminal's screen model by typing or writing text into a screen of known size, then
 * comparing rows, cursor, dirty lines, offsets and change notices with hand-worked values or with
 * a second, simpler path. Two kinds of index run through the tests: rows and cursor positions
 * count from the top of the active area, while whole-screen lines count from the oldest scrollback
 * line, so a row's line is the scrollback count plus its number. A row's text ends in a newline
 * where its logical line ends, and has none where the line wraps on. Each test builds its own
 * screens, so their order does not matter. The closing tests run long seeded sequences and check
 * invariants rather than fixed results.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Vizadera/engine/TTLogicalScreen.h"
#include "Vizadera/engine/TTLogicalScreenString.h"
#include "Vizadera/profiles/TTProfile.h"
#include "host/foundation/TTKeyValueObservation.h"
#include "host/foundation/TTURL.h"
#include "host/foundation/TTUnicode.h"
#include "tests/Vizadera/engine/ScreenDriver.h"

using namespace screen_driver;

namespace {

// The default profile is created anew for each call, so two screens made without one share no
// settings. A test that changes settings later passes its own profile and keeps the pointer. The
// result is null when creation refuses the size.
std::shared_ptr<TTLogicalScreen> makeScreen(uint64_t columns = 80, uint64_t rows = 24,
                                            std::shared_ptr<TTProfile> profile = TTProfile::create()) {
    // Creation takes columns first and rows second, the reverse of setRowCount(rows, columns) used
    // further down.
    auto screen = TTLogicalScreen::create(std::move(profile), columns, rows);
    // As the decoder sets it: text wrapping at the bottom scrolls.
    if (screen) screen->setScrollRange(TTMakeRange(0, rows));
    return screen;
}

// Counts the notices of one key.
struct Counter {
    // The callback holds the address of this Counter, so the object must stay where it was built:
    // a copied or moved one would leave the notices going to the old address. Registering is not
    // itself counted, since only later sets raise the count.
    Counter(TTObject* object, const char* key)
        : watch(object, key, TTKeyValueObservingOptionNew,
                [this](TTObject*, const TTKeyValueChange&) { ++count; }) {}
    // Declared before the watch, so it is initialized before a notice can arrive and is still
    // alive while the watch is being destroyed.
    int count = 0;
    TTKeyValueObservation watch;
};

}  // namespace

TEST(TTLogicalScreen, CreationNeedsBothCountsAndStartsWithTheDefaults) {
    // A zero count makes creation return null, which is why makeScreen tests the pointer before it
    // sets the scroll range.
    EXPECT_EQ(makeScreen(80, 0), nullptr);
    EXPECT_EQ(makeScreen(0, 24), nullptr);
    auto screen = makeScreen(80, 24);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->rowCount(), 24u);
    EXPECT_EQ(screen->columnCount(), 80u);
    EXPECT_EQ(screen->lineCount(), 24u);
    EXPECT_TRUE(screen->isCursorVisible());
    EXPECT_TRUE(screen->isMouseReportingAllowed());
    EXPECT_TRUE(screen->isBlitSafe());
    EXPECT_FALSE(screen->isAlternateScreenActive());
    EXPECT_EQ(screen->cursorPosition(), TTMakeDisplayPosition(0, 0));
    // Calls create directly because makeScreen would already have set the range to all 24 rows. A
    // fresh screen has an empty range, and a null profile is accepted.
    EXPECT_EQ(TTLogicalScreen::create(nullptr, 80, 24)->scrollRange(), TTMakeRange(0, 0));
}

TEST(TTLogicalScreen, ModesAnnounceEverySetTitlesOnlyChanges) {
    auto screen = makeScreen();
    Counter style(screen.get(), "cursorStyle"), visible(screen.get(), "cursorVisible"),
        inverted(screen.get(), "inverted"), title(screen.get(), "windowTitle"), tab(screen.get(), "tabTitle");
    // Mode setters do not compare with the current value: setting style 0 twice gives two notices,
    // and showing a visible cursor still gives one.
    screen->setCursorStyle(0);
    screen->setCursorStyle(0);
    screen->setCursorVisible(true);
    screen->setInverted(false);
    EXPECT_EQ(style.count, 2);
    EXPECT_EQ(visible.count, 1);
    EXPECT_EQ(inverted.count, 1);

    screen->setWindowTitle("build");
    screen->setWindowTitle("build");
    // The key-value path goes through the same comparison as the setter. This is the third set of
    // the same title, and the count stays at 1.
    screen->setValueForKey(TTValue("build"), "windowTitle");
    screen->setTabTitle("");
    EXPECT_EQ(title.count, 1);
    EXPECT_EQ(tab.count, 0);
    EXPECT_EQ(screen->valueForKey("windowTitle").stringValue(), "build");
}

TEST(TTLogicalScreen, CursorIsClampedAndItsRowsMarkedDirty) {
    auto screen = makeScreen(80, 24);
    screen->clearDirtyLines();
    screen->setCursorLine(100);
    EXPECT_EQ(screen->cursorLine(), 23u);
    EXPECT_TRUE(screen->dirtyLines().containsIndex(0));
    EXPECT_TRUE(screen->dirtyLines().containsIndex(23));
    EXPECT_EQ(screen->dirtyLines().count(), 2u);

    screen->setCursorColumn(500);
    EXPECT_EQ(screen->cursorColumn(), 79u);
    screen->clearDirtyLines();
    // Moving from column 79 to 5 stays on row 23, so a single index is marked.
    screen->setCursorColumn(5);
    screen->setCursorColumn(5);  // unchanged, left of the last column: nothing
    EXPECT_EQ(screen->dirtyLines().count(), 1u);
}

// Placing the cursor ends as setCursorColumn, then setCursorLine would, whichever rows are dirty
// already (a move between dirty rows marks nothing and takes a shorter way).
TEST(TTLogicalScreen, CursorPositionMatchesColumnThenLine) {
    // Positions are {line, column}. Repeats test a move to the same place, both inside the row and
    // at the last column; {100, 500} is clamped to {23, 79}, where the cursor already is. Each
    // move starts where the one before ended.
    const std::vector<TTDisplayPosition> moves = {{3, 7}, {3, 7},  {23, 79}, {23, 79}, {100, 500},
                                                  {0, 0}, {12, 7}, {12, 40}, {5, 40},  {22, 3}};
    // Location and length of the rows marked beforehand: none, all 24, rows 2 to 5, rows 10 to 23,
    // rows 0 to 12. With the last one the move from {0, 0} to {12, 7} runs between two dirty rows,
    // while {12, 40} to {5, 40} under rows 2 to 5 has only its target dirty.
    const std::vector<TTRange> dirty = {{0, 0}, {0, 24}, {2, 4}, {10, 14}, {0, 13}};
    for (const TTRange& marked : dirty) {
        auto placed = makeScreen(80, 24);
        auto stepped = makeScreen(80, 24);
        for (const TTDisplayPosition& move : moves) {
            for (auto* screen : {placed.get(), stepped.get()}) {
                // Cleared before each move so that marks left by the previous move do not hide a
                // missing one.
                screen->clearDirtyLines();
                screen->markLinesInRangeAsDirty(marked);
            }
            placed->setCursorPosition(move);
            stepped->setCursorColumn(move.column);
            stepped->setCursorLine(move.line);
            EXPECT_EQ(placed->cursorPosition(), stepped->cursorPosition())
                << "to " << move.line << "," << move.column << " with " << marked.location << "+"
                << marked.length;
            EXPECT_EQ(placed->dirtyLines(), stepped->dirtyLines())
                << "to " << move.line << "," << move.column << ": " << placed->dirtyLines().description()
                << " against " << stepped->dirtyLines().description();
        }
    }
}

TEST(TTLogicalScreen, WritingMarksTheRowAndCutsTheOffsetCache) {
    auto screen = makeScreen(80, 24);
    // Asking for the length fills the offset cache, so the write below has something to cut. The
    // generation number is read after this, otherwise a change made by the filling could pass for
    // the one expected from the write.
    screen->unicharLength();
    uint64_t generation = screen->unicharOffsetCacheGenerationNumber();
    screen->clearDirtyLines();
    screen->setCursorPosition({5, 0});
    type(*screen, "hello");
    EXPECT_GT(screen->unicharOffsetCacheGenerationNumber(), generation);
    EXPECT_TRUE(screen->dirtyLines().containsIndex(5));
    EXPECT_EQ(row(*screen, 5), "hello\n");
    EXPECT_EQ(screen->unicharOffsetForLine(6), 5u + 6u);

    // Outside the area nothing happens and the position comes back.
    const uint8_t x = 'x';
    EXPECT_EQ(screen->insertUTF8Characters(&x, 1, TTVT100DefaultAttributes, {24, 0}),
              TTMakeDisplayPosition(24, 0));
    // The count of 100 is cut at the row's end: from column 2 of 80, 78 cells are blanked. Erasing
    // leaves blanks in place, so the row keeps its full width of 2 + 78 characters.
    screen->eraseUTF8Characters(100, TTVT100DefaultAttributes, {5, 2});
    EXPECT_EQ(row(*screen, 5), "he" + std::string(78, ' ') + "\n");
}

// Text that wraps at the bottom of a region scrolling in place (the alternate screen, a region
// below the top row) moves every row of the region: all of them are redrawn.
TEST(TTLogicalScreen, TextWrappingAtTheBottomOfARegionMarksTheRegionDirty) {
    struct Case {
        bool alternate;
        TTRange region;
    };
    // The first case scrolls the whole alternate screen, the second only rows 1 to 3 of the main
    // screen, leaving row 0 outside the region.
    for (const Case& c : {Case{true, {0, 4}}, Case{false, {1, 3}}}) {
        auto screen = makeScreen(20, 4);
        if (c.alternate) screen->activateAlternateScreen(true, false);
        screen->setScrollRange(c.region);
        for (uint64_t r = 0; r < 4; ++r) {
            screen->setCursorPosition({r, 0});
            type(*screen, "r" + std::to_string(r));
        }
        // Typing the labels has marked rows already; without this the checks below would pass on
        // those old marks.
        screen->clearDirtyLines();
        // Written from column 2 of a 20-column row, 18 of the 25 characters fill the bottom row
        // and 7 wrap. The wrap scrolls the region by one, so the row that began with "r3" ends up
        // at row 2, without a newline because its line goes on.
        const std::string text(25, 'z');
        screen->overwriteUTF8Characters(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                                        TTVT100DefaultAttributes, {3, 2});
        SCOPED_TRACE(c.alternate ? "alternate" : "region");
        EXPECT_EQ(row(*screen, 2), "r3" + std::string(18, 'z'));
        const uint64_t base = screen->scrollbackLineCount();
        for (uint64_t r = c.region.location; r < 4; ++r)
            EXPECT_TRUE(screen->dirtyLines().containsIndex(base + r)) << r;
        // Row 0 must be dirty only when the region includes it. For the region starting at row 1
        // this checks that the redraw does not spread above it.
        EXPECT_EQ(screen->dirtyLines().containsIndex(base), c.region.location == 0);
    }
}

TEST(TTLogicalScreen, DeletingIntoContinuationRowsMarksThemDirty) {
    auto screen = makeScreen(20, 4);
    type(*screen, std::string(50, 'd'));  // rows 0 to 2 of one line
    screen->clearDirtyLines();
    // The 50 characters lie as 20, 20 and 10. Deleting 30 from column 15 takes 5 from row 0, all
    // 20 of row 1 and 5 of row 2. The text is not joined up again: row 1 stays as an empty
    // continuation without a newline, and row 2 keeps the last 5.
    screen->deleteAndReverseWrapUTF8Characters(30, {0, 15});
    EXPECT_EQ(row(*screen, 1), "");
    EXPECT_EQ(row(*screen, 2), std::string(5, 'd') + "\n");
    for (uint64_t r = 0; r < 3; ++r) EXPECT_TRUE(screen->dirtyLines().containsIndex(r)) << r;
    EXPECT_FALSE(screen->dirtyLines().containsIndex(3));
}

TEST(TTLogicalScreen, LogicalLinesMarksAndWidths) {
    auto screen = makeScreen(20, 5);
    // Wraps into a row of 20 and a row of 10, with "b" on row 2. Either row of the first logical
    // line gives the range starting at 0 with length 2.
    type(*screen, std::string(30, 'a') + "\nb");
    EXPECT_EQ(screen->lineRangeForLine(1), TTMakeRange(0, 2));
    EXPECT_EQ(screen->lineRangeForLine(0), TTMakeRange(0, 2));
    EXPECT_EQ(screen->lineRangeForLine(2), TTMakeRange(2, 1));
    // Counts only the cells of this row, 30 - 20 = 10, not the width of the whole logical line.
    EXPECT_EQ(screen->logicalWidthForRow(1), 10u);
    EXPECT_TRUE(screen->isRowWrapped(1));

    screen->setCursorPosition({1, 3});
    // The cursor is on the second row of its logical line, but the mark is stored on the line's
    // first row, so row 0 reports it and row 1 does not.
    screen->setCursorLineMark(TTLineMarkBookmark);
    EXPECT_EQ(screen->markForLine(0), TTLineMarkBookmark);
    EXPECT_EQ(screen->markForLine(1), TTLineMarkNone);
    // A line past the end reads as no mark instead of failing.
    EXPECT_EQ(screen->markForLine(99), 0u);
}

TEST(TTLogicalScreen, CharacterWidthsFollowTheAmbiguousSwitch) {
    auto profile = TTProfile::create();
    auto screen = makeScreen(80, 24, profile);
    struct Case {
        char32_t character;
        std::string utf8;
        int narrow;
        int wide;
    };
    // Only U+00A7 changes with the switch, from 1 cell to 2. The combining mark and U+1160 take no
    // cell, the ideograph and the emoji take 2, and the control character counts as 1.
    const std::vector<Case> cases = {{0x00A7, "\u00A7", 1, 2}, {0x0301, "\u0301", 0, 0},
                                     {0x1160, "\u1160", 0, 0}, {0x4E00, "\u4E00", 2, 2},
                                     {0x0007, "\a", 1, 1},     {0x1F600, "\U0001F600", 2, 2}};
    for (const Case& c : cases) {
        // The rows measure text by the same rule (three of it: decoded away from the end too).
        const std::string text = c.utf8 + c.utf8 + c.utf8;
        const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
        // The switch is changed on the profile after the screen was made, so the new value has to
        // reach both the per-character widths and the measuring done by the rows. Three U+00A7
        // then go from 3 cells to 6.
        profile->setValueForKey(false, "EastAsianAmbiguousWide");
        EXPECT_EQ(screen->displayWidthForCharacter(c.character), c.narrow)
            << std::hex << static_cast<uint32_t>(c.character);
        EXPECT_EQ(screen->activeStorage()->widthOfString(bytes, text.size()), 3u * c.narrow) << c.utf8;
        profile->setValueForKey(true, "EastAsianAmbiguousWide");
        EXPECT_EQ(screen->logicalWidthForCharacter(c.character), c.wide)
            << std::hex << static_cast<uint32_t>(c.character);
        EXPECT_EQ(screen->activeStorage()->widthOfString(bytes, text.size()), 3u * c.wide) << c.utf8;
    }
}

// The rows' measuring takes whole cells while they fit, as a walk cell by cell does, on any bytes:
// three-byte characters of uniform and mixed blocks, the leads E0 and ED, two- and four-byte forms,
// ill-formed and cut sequences, marks, controls and both switch settings.
TEST(TTLogicalScreen, TruncationMatchesACellWalkOnAnyBytes) {
    // Pieces are joined at random, so fragments also meet and form new sequences: "\xE4\xB8"
    // followed by "\x80" is a complete U+4E00, while the same two bytes before "a" are a cut
    // character.
    const std::string pieces[] = {
        "a", "hello", "\x01", "\x7F", "\u4E00", "\u4DC0", "\uAC00", "\uD7A3", "\u00A7", "\u2488", "\u0301",
        "\u1160", "\uFE0F", "\u0905", "\xE0\x80\x80", "\xED\x9F\xBF", "\xED\xA0\x80", "\xEF\xBF\xBD",
        "\xE4\xB8", "\x80", "\U0001F600", "\xF0\x9F", "\xE4\xB8\x41", "\xE4\x41\x80", "\u2460", "\u3042",
        "\u1DC0", "\xC3\xA9", "a\x80\x80", "\x80\x80",
        // Two- and four-byte forms: overlong, past U+10FFFF, with a trail missing, and code
        // points of every width, in the table and beyond it.
        "\xC0\x80", "\xC1\xBF", "\xC2\x80", "\xF0\x8F\xBF\xBF", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80",
        "\xF0\x9F\x98\x41", "\xF0\x9F\x41\x80", "\xF0\x41\x80\x80", "\xF1\x41\x80\x80", "\xC3", "\U00010000",
        "\U0001F1E6", "\U0001D400", "\U00020000", "\U000E0100", "\U00100000", "\U0001F3FB"};
    auto profile = TTProfile::create();
    auto screen = makeScreen(80, 24, profile);
    // Every page of plane 0 looked up first, so that every block of one width answers.
    for (char32_t c = 0; c < 0x10000; ++c) screen->logicalWidthForCharacter(c);
    // A fixed seed gives the same byte strings on each run, so a reported mismatch can be
    // reproduced.
    std::mt19937 random(11);
    for (bool wide : {false, true}) {
        profile->setValueForKey(wide, "EastAsianAmbiguousWide");
        auto widthOf = [&](char32_t c) { return screen->logicalWidthForCharacter(c); };
        for (int round = 0; round < 3000; ++round) {
            std::string text;
            for (unsigned n = 1 + random() % 12; n > 0; --n) text += pieces[random() % std::size(pieces)];
            const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
            // Limits run from 0 to 25 columns, so a text may fit whole, be cut in the middle, or
            // have no room for a single visible cell.
            const uint64_t columns = random() % 26;
            // The reference result: add one cell at a time until the next would pass the limit.
            // Two U+4E00 in 3 columns end at byte 3 with width 2, since the second would make 4. A
            // cell of width 0 still fits when the columns are already full, so it belongs to the
            // text kept.
            uint64_t expectedEnd = 0;
            uint64_t expectedWidth = 0;
            while (expectedEnd < text.size()) {
                const TTTextCell cell = TTUnicodeNextCellUTF8(bytes, text.size(), expectedEnd, widthOf);
                if (expectedWidth + static_cast<uint64_t>(cell.width) > columns) break;
                expectedWidth += static_cast<uint64_t>(cell.width);
                expectedEnd = cell.end;
            }
            // The call returns the byte length kept and writes its width here. Both are compared,
            // because a right cut with a wrong width would misplace whatever is drawn or written
            // next.
            uint64_t width = 0;
            ASSERT_EQ(screen->activeStorage()->truncateLength(text.size(), bytes, columns, &width),
                      expectedEnd)
                << testing::PrintToString(text) << " in " << columns << (wide ? " wide" : " narrow");
            ASSERT_EQ(width, expectedWidth) << testing::PrintToString(text) << " in " << columns;
        }
    }
}

TEST(TTLogicalScreen, AmbiguousSwitchRecomputesTheWidthsOfBothScreens) {
    auto profile = TTProfile::create();
    auto screen = makeScreen(80, 24, profile);
    type(*screen, "\u00A7\u00A7");
    screen->activateAlternateScreen(true, false);
    type(*screen, "\u00A7");
    screen->activateAlternateScreen(false, false);  // the alternate rows are kept
    // Changed while the alternate rows are parked, so the screen has to update the storage that is
    // not showing as well: two characters give 4 cells on the main screen, one gives 2 in the
    // saved storage.
    profile->setValueForKey(true, "EastAsianAmbiguousWide");
    EXPECT_EQ(screen->activeStorage()->attributedStringForLine(0)->width(), 4u);
    EXPECT_EQ(screen->savedActiveStorage()->attributedStringForLine(0)->width(), 2u);
}

TEST(TTLogicalScreen, URLTextsParseIntoFileURLsOnly) {
    auto screen = makeScreen();
    Counter urls(screen.get(), "representedURL");
    screen->setRepresentedURLString("/tmp/project/");
    ASSERT_NE(screen->representedURL(), nullptr);
    EXPECT_EQ(screen->representedURL()->absoluteString(), "file:///tmp/project/");
    EXPECT_TRUE(screen->representedURL()->hasDirectoryPath());

    // The text is remembered even when it does not give a file URL, but the parsed URL stays at
    // the last good one and no notice is sent. The relative path behaves the same way.
    screen->setRepresentedURLString("https://example.com/a");
    EXPECT_EQ(screen->representedURLString(), "https://example.com/a");
    EXPECT_EQ(screen->representedURL()->absoluteString(), "file:///tmp/project/");
    screen->setRepresentedURLString("relative/path");
    EXPECT_EQ(screen->representedURL()->absoluteString(), "file:///tmp/project/");

    screen->setRepresentedURLString("file://host.example/etc/motd");
    EXPECT_EQ(screen->representedURL()->host(), "host.example");
    screen->setRepresentedURLString("");
    EXPECT_EQ(screen->representedURL(), nullptr);
    // Three changes were announced: the plain path, the URL with a host, and the return to no URL.
    // The two refused texts added none.
    EXPECT_EQ(urls.count, 3);

    // A working directory is given a closing slash when the text has none, for a plain path as for
    // a URL. The path() below is percent-decoded, so %20 reads as a space.
    screen->setWorkingDirectoryURLString("/home/user");
    EXPECT_EQ(screen->workingDirectoryURL()->absoluteString(), "file:///home/user/");
    screen->setWorkingDirectoryURLString("file:///srv/a%20b");
    EXPECT_EQ(screen->workingDirectoryURL()->path(), "/srv/a b/");
}

TEST(TTLogicalScreen, ProfileSizeKeysResizeTheScreen) {
    auto profile = TTProfile::create();
    auto screen = makeScreen(80, 24, profile);
    profile->setValueForKey(30, "rowCount");
    profile->setValueForKey(100, "columnCount");
    EXPECT_EQ(screen->rowCount(), 30u);
    EXPECT_EQ(screen->columnCount(), 100u);
    profile->setValueForKey(false, "Linewrap");
    EXPECT_FALSE(screen->autoWrap());

    // While a resize runs, the profile's counts are not followed (the resize may be what sets them).
    TTKeyValueObservation duringResize(screen.get(), "contentSize", TTKeyValueObservingOptionPrior,
                                       [&](TTObject*, const TTKeyValueChange& change) {
                                           if (change.isPrior) profile->setValueForKey(12, "rowCount");
                                       });
    screen->setRowCount(40, 90);
    EXPECT_EQ(screen->rowCount(), 40u);
    duringResize.invalidate();

    auto other = TTProfile::create();
    // Changing profiles also ends the watch on the old one: setting its rowCount to 10 does not
    // reach the screen. Attaching the new profile leaves the 40 rows alone too.
    screen->setProfile(other);
    profile->setValueForKey(10, "rowCount");
    EXPECT_EQ(screen->rowCount(), 40u);
}

TEST(TTLogicalScreen, SampleTextForThePreview) {
    auto screen = makeScreen(80, 24);
    screen->insertSampleText();
    // A glibc global with the running program's name, read here so that the expected prompt holds
    // whatever the test binary is called.
    std::string name = program_invocation_short_name;
    EXPECT_EQ(row(*screen, 0), name + "#\n");
    EXPECT_EQ(row(*screen, 1), "COMMAND        %CPU  RPRVT\n");
    EXPECT_EQ(row(*screen, 3), "Brume         1.4%     78M\n");
    EXPECT_EQ(row(*screen, 6), "\n");
    EXPECT_EQ(row(*screen, 7), name + " #\n");
    // The tab runs read as one tab each.
    EXPECT_EQ(screen->stringForUnicharRange(screen->unicharRangeForLine(1)), u"COMMAND\t%CPU\tRPRVT\n");
}

// --- Alternate screen ---------------------------------------------------------------------------

TEST(TTLogicalScreen, AlternateScreenParksTheMainRowsAndKeepsItsOwnUntilCleared) {
    auto screen = makeScreen(20, 3);
    Counter active(screen.get(), "alternateScreenActive");
    Counter title(screen.get(), "windowTitle");
    type(*screen, "one\ntwo");
    screen->setWindowTitle("shell");

    screen->activateAlternateScreen(true, false);
    EXPECT_TRUE(screen->isAlternateScreenActive());
    EXPECT_EQ(screen->scrollbackLineCount(), 3u);
    EXPECT_EQ(line(*screen, 0), "one\n");
    EXPECT_EQ(row(*screen, 0), "\n");
    EXPECT_EQ(screen->cursorPosition(), TTMakeDisplayPosition(0, 0));
    // The alternate screen starts with the main screen's title and gets its own only once one is
    // set. The represented URL set below likewise stays out of the main screen's copy.
    EXPECT_EQ(screen->windowTitle(), "shell");
    screen->setWindowTitle("editor");
    screen->setRepresentedURLString("/tmp/edited.txt");
    EXPECT_EQ(screen->mainScreenRepresentedURLString(), "");
    EXPECT_EQ(screen->mainScreenRepresentedURL(), nullptr);
    EXPECT_EQ(screen->representedURL()->path(), "/tmp/edited.txt");
    screen->setCursorPosition({2, 4});
    type(*screen, "alt");
    screen->activateAlternateScreen(true, false);  // already active: nothing
    EXPECT_EQ(active.count, 1);

    screen->activateAlternateScreen(false, false);
    EXPECT_EQ(screen->scrollbackLineCount(), 0u);
    EXPECT_EQ(row(*screen, 0), "one\n");
    EXPECT_EQ(row(*screen, 1), "two\n");
    // Back where typing "two" had left it, with the title and URL of the main screen restored as
    // well.
    EXPECT_EQ(screen->cursorPosition(), TTMakeDisplayPosition(1, 3));
    EXPECT_EQ(screen->windowTitle(), "shell");
    EXPECT_EQ(screen->mainScreenWindowTitle(), "shell");
    EXPECT_EQ(screen->representedURL(), nullptr);

    screen->activateAlternateScreen(true, false);
    EXPECT_EQ(screen->representedURLString(), "/tmp/edited.txt");
    EXPECT_EQ(row(*screen, 2), "    alt\n");
    EXPECT_EQ(screen->cursorPosition(), TTMakeDisplayPosition(2, 7));
    EXPECT_EQ(screen->windowTitle(), "editor");
    EXPECT_EQ(screen->mainScreenWindowTitle(), "shell");

    // The second argument drops what the alternate screen had kept. On the next entry its rows are
    // empty, its cursor is at the origin and its title is taken from the main screen again.
    screen->activateAlternateScreen(false, true);
    screen->activateAlternateScreen(true, false);
    EXPECT_EQ(row(*screen, 2), "\n");
    EXPECT_EQ(screen->windowTitle(), "shell");
    EXPECT_EQ(screen->cursorPosition(), TTMakeDisplayPosition(0, 0));
    // Three entries and two exits; the repeated activation adds nothing.
    EXPECT_EQ(active.count, 5);
    // Setting "shell" and "editor" gives 2 notices, leaving gives the third, coming back to
    // "editor" the fourth, leaving again the fifth. The first and last entries show "shell" before
    // and after, so they are silent.
    EXPECT_EQ(title.count, 5);
}

TEST(TTLogicalScreen, ScrollbackLimitNeverTakesTheParkedMainRows) {
    auto screen = makeScreen(20, 3);
    type(*screen, "a\nb\nc\nd\ne");
    screen->activateAlternateScreen(true, true);
    // Five lines stand above the active area here: "a" and "b" from the history, then the parked
    // "c", "d" and "e". A limit of 0 takes only the first two.
    screen->truncateScrollbackFromBeginningToLineLength(0);
    screen->clearScrollbackStorage();
    EXPECT_EQ(screen->scrollbackLineCount(), 3u);
    screen->activateAlternateScreen(false, true);
    EXPECT_EQ(row(*screen, 0), "c\n");
    EXPECT_EQ(row(*screen, 2), "e\n");
    // On the main screen the limit applies in full.
    screen->truncateScrollbackFromBeginningToLineLength(0);
    EXPECT_EQ(screen->scrollbackLineCount(), 0u);
}

// Rows taken away while a full-screen program runs do not shrink what clearing the history (or
// its limit) leaves of the parked main rows: a prompt above empty rows stays.
TEST(TTLogicalScreen, ScrollbackLimitKeepsTheParkedMainRowsAfterTheScreenShrank) {
    auto screen = makeScreen(20, 5);
    type(*screen, "$ ");
    screen->activateAlternateScreen(true, false);
    // Five main rows are parked but the screen now has 3. Clearing has to spare the 5 parked ones:
    // keeping just the last 3 would lose the prompt, which is on the first of them.
    screen->setRowCount(3);
    screen->clearScrollbackStorage();
    screen->activateAlternateScreen(false, false);
    EXPECT_EQ(row(*screen, 0), "$ \n");
    EXPECT_EQ(screen->cursorPosition(), TTMakeDisplayPosition(0, 2));
    EXPECT_EQ(screen->scrollbackLineCount(), 0u);
}

TEST(TTLogicalScreen, ResizeOnTheAlternateScreenReachesTheMainScreenOnLeaving) {
    auto screen = makeScreen(40, 4);
    type(*screen, std::string(30, 'x') + "\n$ ");
    screen->activateAlternateScreen(true, false);
    type(*screen, std::string(30, 'y'));
    screen->setColumnCount(20);
    EXPECT_EQ(row(*screen, 0), std::string(30, 'y') + "\n");  // rows stay as they were
    screen->setRowCount(5);
    // The parked rows take on the new size here, not at the time of each resize: the 30
    // characters, one row at 40 columns, become rows of 20 and 10, and the prompt moves from row 1
    // to row 2.
    screen->activateAlternateScreen(false, false);
    EXPECT_EQ(screen->rowCount(), 5u);
    EXPECT_EQ(screen->activeStorage()->rowCount(), 5u);
    EXPECT_EQ(row(*screen, 0), std::string(20, 'x'));
    EXPECT_EQ(row(*screen, 1), std::string(10, 'x') + "\n");
    EXPECT_EQ(row(*screen, 2), "$ \n");
}

// A window resized while a full-screen program runs: on leaving, the main screen is as if it had
// been resized itself, the cursor on the character it was on.
TEST(TTLogicalScreen, LeavingTheAlternateScreenAfterAResizeKeepsTheCursorOnItsCharacter) {
    struct Case {
        uint64_t columns, rows;
        std::string output;
        uint64_t newColumns, newRows;
    };
    std::string history;
    for (int i = 0; i < 10; ++i) history += "h" + std::to_string(i) + "\n";
    // The cursor's expected path in some cases: narrowing to 20 splits the 30 characters and moves
    // the prompt from row 1 to 2; with 11 lines, going from 4 rows to 8 leaves 3 in the scrollback
    // instead of 7; the 45 characters go from rows of 20, 20 and 5 to rows of 30 and 15, so the
    // cursor goes from {3, 5} to {2, 15}.
    const Case cases[] = {
        {40, 4, std::string(30, 'x') + "\n$ ", 20, 5},  // narrower: the line above takes a row more
        {40, 4, history + "$ ", 40, 8},                 // taller: history comes back above
        {40, 4, history + "$ ", 40, 2},                 // shorter
        {20, 6, "a\n" + std::string(45, 'w'), 30, 6},   // the cursor's own line reflowed
        {40, 24, "$ ", 40, 10},                         // a prompt alone: it stays on top
    };
    for (const Case& c : cases) {
        auto resized = makeScreen(c.columns, c.rows);
        auto parked = makeScreen(c.columns, c.rows);
        for (auto* screen : {resized.get(), parked.get()}) type(*screen, c.output);
        // One screen is resized directly and serves as the expected result for the other, which
        // gets the same size while its main rows are parked. No numbers need to be kept in step
        // when the reflow rules change.
        resized->setRowCount(c.newRows, c.newColumns);
        parked->activateAlternateScreen(true, false);
        // Text of the alternate screen must not turn up in the main rows or move their cursor.
        type(*parked, "full-screen");
        parked->setRowCount(c.newRows, c.newColumns);
        parked->activateAlternateScreen(false, false);
        SCOPED_TRACE(c.output);
        EXPECT_EQ(text(*parked), text(*resized));
        EXPECT_EQ(parked->scrollbackLineCount(), resized->scrollbackLineCount());
        EXPECT_EQ(parked->cursorPosition(), resized->cursorPosition());
    }
}

// --- Clearing -----------------------------------------------------------------------------------

TEST(TTLogicalScreen, ClearScrollbackKeepsTheCursorLineAtTheTop) {
    auto screen = makeScreen(20, 5);
    type(*screen, "1\n2\n3\n4\n5\n6\nout\nput\n$ ");
    ASSERT_EQ(screen->scrollbackLineCount(), 4u);
    // Of the 9 lines, 4 are in the scrollback and 5 in view. The visible lines above the cursor's
    // ("5" to "put") go as well, not just the history, and the prompt moves to row 0.
    screen->clearScrollback();
    EXPECT_EQ(screen->scrollbackLineCount(), 0u);
    EXPECT_EQ(row(*screen, 0), "$ \n");
    EXPECT_EQ(row(*screen, 1), "\n");
    EXPECT_EQ(screen->cursorPosition(), TTMakeDisplayPosition(0, 2));
}

TEST(TTLogicalScreen, ClearScrollbackKeepsTheHeadOfALineThatBeganInTheScrollback) {
    auto screen = makeScreen(20, 3);
    type(*screen, "old\n" + std::string(70, 'w'));  // 4 rows of one line: its head in the scrollback
    ASSERT_EQ(screen->scrollbackLineCount(), 2u);
    TTDisplayPosition cursor = screen->cursorPosition();
    // The lines are "old", then 20, 20, 20 and 10 characters, with the first two above the view.
    // Only "old" can go: the first 20 characters belong to the cursor's logical line, so they stay
    // in the scrollback and the cursor does not move.
    screen->clearScrollback();
    EXPECT_EQ(screen->scrollbackLineCount(), 1u);
    EXPECT_EQ(line(*screen, 0), std::string(20, 'w'));
    EXPECT_EQ(row(*screen, 2), std::string(10, 'w') + "\n");
    EXPECT_EQ(screen->cursorPosition(), cursor);
}

TEST(TTLogicalScreen, ClearToLineRemovesUpToTheCursorLine) {
    auto screen = makeScreen(20, 6);
    type(*screen, "a\nb\nc\nd\ne\nf\ng\n$ ");
    ASSERT_EQ(screen->scrollbackLineCount(), 2u);
    std::string before = text(*screen);
    screen->clearToLine(screen->lineCount() - 1);  // the cursor's own line: nothing
    screen->clearToLine(screen->lineCount() + 5);
    EXPECT_EQ(text(*screen), before);

    auto rows = [&screen] {
        std::string all;
        for (uint64_t r = 0; r < screen->rowCount(); ++r) all += row(*screen, r);
        return all;
    };
    // Starting in the active area: the rows from "e" to the cursor's line go, history stays.
    screen->clearToLine(4);
    EXPECT_EQ(screen->scrollbackLineCount(), 2u);
    EXPECT_EQ(rows(), "c\nd\n$ \n\n\n\n");
    EXPECT_EQ(screen->cursorPosition(), TTMakeDisplayPosition(2, 2));

    // Starting in the scrollback: the rest of the history goes and lines come back on top.
    screen->clearToLine(1);
    EXPECT_EQ(screen->scrollbackLineCount(), 0u);
    EXPECT_EQ(rows(), "a\n$ \n\n\n\n\n");
    EXPECT_EQ(screen->cursorPosition(), TTMakeDisplayPosition(1, 2));
}

TEST(TTLogicalScreen, ClearToLineNeverCutsTheHeadOfTheCursorLine) {
    auto screen = makeScreen(20, 3);
    type(*screen, "x\ny\n" + std::string(50, 'w'));  // rows: w w w(10); x, y in the scrollback
    ASSERT_EQ(screen->scrollbackLineCount(), 2u);
    screen->clearToLine(1);  // removes "y" only
    EXPECT_EQ(text(*screen), "x\n" + std::string(50, 'w') + "\n");
    EXPECT_EQ(row(*screen, 2), std::string(10, 'w') + "\n");
    EXPECT_EQ(screen->cursorPosition(), TTMakeDisplayPosition(2, 10));
}

TEST(TTLogicalScreen, ShiftLinesFromScrollbackFillsTheTopRows) {
    auto screen = makeScreen(20, 3);
    type(*screen, std::string(30, 'a') + "\nb\nc\nd");
    ASSERT_EQ(screen->scrollbackLineCount(), 2u);  // a20 (continued), a10
    // Empties the three visible rows, so that lines coming from the scrollback do not mix with
    // "b", "c" and "d".
    screen->deleteUTF8CharactersInLineRange(TTMakeRange(0, 3));
    EXPECT_EQ(screen->shiftLinesFromScrollback(0), 0u);
    EXPECT_EQ(screen->shiftLinesFromScrollback(1), 1u);
    EXPECT_EQ(screen->scrollbackLineCount(), 1u);
    EXPECT_EQ(row(*screen, 0), std::string(10, 'a') + "\n");
    EXPECT_TRUE(screen->isRowWrapped(0));  // it goes on from the scrollback's last line
    // Asking for more than there is moves what is left and returns that number, here 1. With the
    // head of the line back in view at row 0, row 1 is now the continuation.
    EXPECT_EQ(screen->shiftLinesFromScrollback(9), 1u);
    EXPECT_EQ(row(*screen, 0), std::string(20, 'a'));
    EXPECT_FALSE(screen->isRowWrapped(0));
    EXPECT_TRUE(screen->isRowWrapped(1));
}

// --- Resizing -----------------------------------------------------------------------------------

TEST(TTLogicalScreen, NarrowingAndWideningReflowsAndKeepsTheCursorOnItsCharacter) {
    auto screen = makeScreen(80, 24);
    type(*screen, std::string(100, 'x') + "\n$ ");
    Counter size(screen.get(), "contentSize");
    screen->setColumnCount(50);
    EXPECT_EQ(size.count, 1);
    EXPECT_EQ(row(*screen, 0), std::string(50, 'x'));
    EXPECT_EQ(row(*screen, 1), std::string(50, 'x') + "\n");
    EXPECT_EQ(row(*screen, 2), "$ \n");
    EXPECT_EQ(screen->cursorPosition(), TTMakeDisplayPosition(2, 2));
    EXPECT_EQ(screen->scrollbackLineCount(), 0u);

    screen->setColumnCount(80);
    EXPECT_EQ(row(*screen, 0), std::string(80, 'x'));
    EXPECT_EQ(row(*screen, 1), std::string(20, 'x') + "\n");
    EXPECT_EQ(screen->cursorPosition(), TTMakeDisplayPosition(2, 2));

    // At 80 columns, offset 60 of the line is on row 0. At 30 columns rows 0 and 1 hold 60
    // characters, so the same character opens row 2.
    screen->setCursorPosition({0, 60});
    screen->setColumnCount(30);
    EXPECT_EQ(screen->cursorPosition(), TTMakeDisplayPosition(2, 0));  // the 61st x
}

TEST(TTLogicalScreen, ShrinkingRowsDropsEmptyRowsBelowTheCursorFirst) {
    // A new screen with only a prompt.
    auto fresh = makeScreen(80, 24);
    type(*fresh, "$ ");
    fresh->setRowCount(10);
    EXPECT_EQ(fresh->scrollbackLineCount(), 0u);
    EXPECT_EQ(row(*fresh, 0), "$ \n");
    EXPECT_EQ(fresh->cursorPosition(), TTMakeDisplayPosition(0, 2));

    // After `clear` with history: the prompt must stay in view.
    auto cleared = makeScreen(80, 24);
    // The 53 newlines make 54 lines, of which 24 are in view and empty. All 30 texts are in the
    // scrollback, and the prompt is then written on the top row, as after clearing the screen.
    for (int i = 0; i < 30; ++i) type(*cleared, "line " + std::to_string(i) + "\n");
    for (int i = 0; i < 23; ++i) type(*cleared, "\n");
    cleared->setCursorPosition({0, 0});
    type(*cleared, "$ ");
    uint64_t history = cleared->scrollbackLineCount();
    // The 14 rows given up are empty ones below the prompt, so the history count must not change.
    // Pushing rows out at the top instead would carry the prompt into the scrollback.
    cleared->setRowCount(10);
    EXPECT_EQ(cleared->scrollbackLineCount(), history);
    EXPECT_EQ(row(*cleared, 0), "$ \n");
    EXPECT_EQ(cleared->cursorPosition(), TTMakeDisplayPosition(0, 2));

    // A full screen with the cursor at the bottom: the top rows go to the scrollback.
    auto full = makeScreen(80, 24);
    for (int i = 0; i < 23; ++i) type(*full, "r" + std::to_string(i) + "\n");
    type(*full, "r23");
    // With the cursor on the bottom row there is nothing empty below it to drop, so 24 - 10 = 14
    // rows go up and "r14" becomes the top row.
    full->setRowCount(10);
    EXPECT_EQ(full->scrollbackLineCount(), 14u);
    EXPECT_EQ(row(*full, 0), "r14\n");
    EXPECT_EQ(full->cursorPosition(), TTMakeDisplayPosition(9, 3));

    // Growing brings history back into the new top rows.
    full->setRowCount(12);
    EXPECT_EQ(full->scrollbackLineCount(), 12u);
    EXPECT_EQ(row(*full, 0), "r12\n");
    EXPECT_EQ(full->cursorPosition(), TTMakeDisplayPosition(11, 3));
}

TEST(TTLogicalScreen, MarksAndSizesFollowTheirTextThroughAReflow) {
    auto screen = makeScreen(20, 3);
    type(*screen, std::string(30, 'a') + "\nmark\n" + std::string(30, 'b') + "\nc\nd");
    // Lines: a20 a10 mark b20 | b10 c d (rows).
    ASSERT_EQ(screen->scrollbackLineCount(), 4u);
    // Marks are set by whole-screen line: 2 is "mark", and 1 is the second row of the 30
    // characters "a", which disappears as a row of its own when the screen widens to 40.
    screen->setMark(TTLineMarkBookmark, 2);
    screen->setMark(TTLineMarkPrompt, 1);
    screen->setSize(TTLineSizeDoubleWide, 3);
    screen->setMark(TTLineMarkPrompt, 5);  // row "c"
    screen->setColumnCount(40);
    // Looks for a line by its full text, newline included, so a text still split over two rows is
    // not found.
    auto find = [&](const std::string& text) {
        for (uint64_t n = 0; n < screen->lineCount(); ++n)
            if (line(*screen, n) == text) return n;
        return TTNotFound;
    };
    uint64_t a = find(std::string(30, 'a') + "\n"), mark = find("mark\n"),
             b = find(std::string(30, 'b') + "\n"), c = find("c\n");
    ASSERT_NE(a, TTNotFound);
    ASSERT_NE(b, TTNotFound);
    EXPECT_EQ(screen->markForLine(a), TTLineMarkPrompt);  // from its second row
    EXPECT_EQ(screen->markForLine(mark), TTLineMarkBookmark);
    EXPECT_EQ(screen->sizeForLine(b), TTLineSizeDoubleWide);
    EXPECT_EQ(screen->markForLine(c), TTLineMarkPrompt);
    // Counts the marks over all lines: the three set above, with none lost, doubled or left behind
    // on a line that only took over an old index. The double-wide size is not a mark and is not
    // counted.
    uint64_t marked = 0;
    for (uint64_t n = 0; n < screen->lineCount(); ++n) marked += screen->markForLine(n) != 0;
    EXPECT_EQ(marked, 3u);
}

TEST(TTLogicalScreen, ResizeLimitsAndNotices) {
    auto screen = makeScreen(80, 24);
    Counter size(screen.get(), "contentSize");
    // Both counts are held to at most 2048, and rows to at least 1. The three calls change the
    // size and each sends one notice.
    screen->setColumnCount(5000);
    EXPECT_EQ(screen->columnCount(), 2048u);
    screen->setRowCount(0);
    EXPECT_EQ(screen->rowCount(), 1u);
    screen->setRowCount(3000);
    EXPECT_EQ(screen->rowCount(), 2048u);
    EXPECT_EQ(size.count, 3);

    auto narrow = makeScreen(20, 5);
    Counter narrowSize(narrow.get(), "contentSize");
    narrow->setColumnCount(10);  // not equal before clamping: a full reflow at 20 columns
    EXPECT_EQ(narrow->columnCount(), 20u);
    EXPECT_EQ(narrowSize.count, 1);
    narrow->setRowCount(5, 20);  // both equal: nothing
    // Rows and columns change in a single call and give a single notice.
    narrow->setRowCount(7, 30);
    EXPECT_EQ(narrowSize.count, 2);
    EXPECT_FALSE(narrow->isResizing());
}

TEST(TTLogicalScreen, ReverseOffsetsRaiseForLinesPastTheEnd) {
    auto screen = makeScreen(20, 2);
    type(*screen, "ab");
    // Counts from the end of the text: the screen holds "ab\n" and "\n", 4 units, and one of them
    // lies before column 1.
    EXPECT_EQ(screen->reverseUnicharOffsetForDisplayPosition({0, 1}), 3u);  // "b\n" then "\n"
    EXPECT_EQ(screen->displayPositionForReverseUnicharOffset(3), TTMakeDisplayPosition(0, 1));
    // A count larger than the whole text is held to the start of the screen.
    EXPECT_EQ(screen->displayPositionForReverseUnicharOffset(99), TTMakeDisplayPosition(0, 0));
    try {
        screen->reverseUnicharOffsetForDisplayPosition({2, 7});
        FAIL();
    } catch (const TTRangeException& e) {
        EXPECT_EQ(
            e.reason(),
            "-[TTLogicalScreen reverseUnicharOffsetForDisplayPosition:]: Position {x:7, y:2} out of bounds");
    }
}

// Random operations of every family keep the screen consistent: the cursor inside the area, the
// offset cache agreeing with the text, the string view agreeing with both.
TEST(TTLogicalScreen, RandomOperationsKeepTheScreenConsistent) {
    auto profile = TTProfile::create();
    auto screen = makeScreen(24, 6, profile);
    uint32_t seed = 12345;
    // A small linear congruential generator; the multiplication wraps modulo 2^32 by design of
    // unsigned arithmetic. The low 8 bits are dropped because they repeat after few steps in such
    // a generator.
    auto next = [&seed](uint32_t bound) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % bound;
    };
    const std::vector<std::string> texts = {
        "abc",          "\u4E00\u4E8C", "e\u0301", "\U0001F600x", std::string(30, 'w'),
        "\u00A7\u00A7", "tail\n",       "\n\n"};
    // Taken once, before any change. It has to go on showing the current text through every resize
    // and switch of screens, which the comparison below checks.
    auto string = screen->string();
    for (int step = 0; step < 3000; ++step) {
        switch (next(15)) {
            case 14:
                // Ranges can reach past the current rows, for instance location 2 with length 6 on
                // a screen of 3. The cursor positions and shift ranges below can lie outside the
                // area in the same way.
                screen->setScrollRange(TTMakeRange(next(3), 1 + next(6)));
                break;
            case 0:
            case 1:
            case 2:
                type(*screen, texts[next(static_cast<uint32_t>(texts.size()))]);
                break;
            case 3:
                screen->setCursorPosition({next(8), next(30)});
                break;
            case 4:
                screen->shiftLineRange(TTMakeRange(next(6), next(7)),
                                       next(2) ? TTShiftDirection::Up : TTShiftDirection::Down, next(4));
                break;
            case 5:
                screen->setColumnCount(20 + next(20));
                break;
            case 6:
                screen->setRowCount(1 + next(8));
                break;
            case 7:
                screen->activateAlternateScreen(next(2) == 0, next(2) == 0);
                break;
            case 8:
                screen->clearToLine(next(static_cast<uint32_t>(screen->lineCount() + 2)));
                break;
            case 9:
                // Runs on about one step in 60, which leaves time for history to build up between
                // clearings.
                if (next(4) == 0) screen->clearScrollback();
                break;
            case 10:
                screen->truncateScrollbackFromBeginningToLineLength(next(20));
                break;
            case 11:
                screen->setMark(1 + next(2), next(static_cast<uint32_t>(screen->lineCount())));
                break;
            case 12:
                screen->deleteUTF8Characters(next(5), {next(6), next(24)});
                break;
            case 13:
                if (next(8) == 0) profile->setValueForKey(next(2) == 0, "EastAsianAmbiguousWide");
                break;
        }
        ASSERT_LT(screen->cursorLine(), screen->rowCount()) << step;
        ASSERT_LT(screen->cursorColumn(), screen->columnCount()) << step;
        // Holds on both screens, since the parked main rows are part of the scrollback count.
        ASSERT_EQ(screen->lineCount(), screen->scrollbackLineCount() + screen->rowCount());
        // Reading the whole text is slow, so the deep checks run on 60 of the 3000 steps, while
        // the cheap ones above run on each.
        if (step % 50 == 0) {
            screen->scrollbackStorage()->checkInvariants();
            std::u16string whole = TTUnicodeUTF16FromUTF8(text(*screen));
            uint64_t length = screen->unicharLength();
            // The length comes from the screen's own offsets and is compared with text converted
            // from scratch. Lengths are in UTF-16 units, so U+1F600 counts as 2.
            ASSERT_EQ(length, whole.size()) << step;
            std::u16string viewed(length, u'\0');
            string->getCharacters(viewed.data(), {0, length});
            ASSERT_EQ(viewed, whole) << step;
            TTDisplayPosition p = screen->displayPositionForUnicharOffset(length / 2);
            // One cell can hold several units, such as a letter with its combining mark or a
            // surrogate pair. An offset inside a cell gives that cell's position, whose own offset
            // may be smaller but not larger.
            ASSERT_LE(screen->unicharOffsetForDisplayPosition(p), length / 2) << step;
        }
    }
}

// Whatever the sizes, the cursor comes back on the character it was on: the text from the cursor
// to the end stays the same, apart from the empty rows below it.
TEST(TTLogicalScreen, RandomResizesKeepTheCursorOnItsCharacter) {
    uint32_t seed = 777;
    auto next = [&seed](uint32_t bound) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % bound;
    };
    auto tail = [](TTLogicalScreen& screen) {
        TTDisplayPosition cursor = screen.cursorPosition();
        // The cursor counts from the top of the active area and the offsets from the first
        // scrollback line, so the scrollback count is added.
        uint64_t at = screen.unicharOffsetForDisplayPosition(
            {screen.scrollbackLineCount() + cursor.line, cursor.column});
        std::u16string text = screen.stringForUnicharRange({at, screen.unicharLength() - at});
        // Trailing newlines are left out because a resize may add or drop empty rows at the
        // bottom. For text of newlines alone the search gives npos, and adding 1 wraps to 0, which
        // yields an empty string.
        return text.substr(0, text.find_last_not_of(u'\n') + 1);
    };
    for (int round = 0; round < 20; ++round) {
        auto screen = makeScreen(20 + next(60), 2 + next(30));
        // Line lengths from 0 to 119 give empty lines, lines of one row and lines that wrap
        // several times. Neighbouring lines use different letters.
        for (int i = 0; i < 30; ++i)
            type(*screen, std::string(next(120), static_cast<char>('a' + i % 26)) + "\n");
        type(*screen, "$ " + std::string(next(90), 'z') + "\u4E00\u00E9q");
        // Away from a row's edge, 1 step back is on "q", 2 on the accented letter, and 3 on the
        // second cell of the wide character.
        uint64_t back = 1 + next(3);
        // Columns are unsigned, so the subtraction is made only when it stays above 0.
        screen->setCursorColumn(screen->cursorColumn() > back ? screen->cursorColumn() - back : 0);
        std::u16string expected = tail(*screen);
        ASSERT_FALSE(expected.empty());
        // The sizes follow one another on the same screen and are compared with the text from
        // before the first one, so a small drift of the cursor in one step cannot be taken for the
        // new starting point.
        for (int step = 0; step < 15; ++step) {
            if (next(2)) {
                screen->setColumnCount(20 + next(100));
            } else {
                screen->setRowCount(1 + next(40));
            }
            ASSERT_EQ(tail(*screen), expected) << "round " << round << " step " << step;
        }
    }
}
