// The emulator's notifications, attributes, observations, resets, window operations and the
// limits that keep a child's output from growing memory or pushing text where it does not
// belong. Screen contents are mostly tested by the readable cases.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TestEmulatorScreen.h"
#include "Vizadera/engine/TTBuffer.h"
#include "Vizadera/engine/TTLogicalScreen.h"
#include "Vizadera/engine/TTLogicalScreenEmulatorScreen.h"
#include "Vizadera/engine/TTStandInTabController.h"
#include "Vizadera/engine/TTVT100Emulator.h"
#include "Vizadera/profiles/TTBuiltinProfile.h"
#include "Vizadera/profiles/TTProfile.h"
#include "host/foundation/TTNotificationCenter.h"
#include "host/foundation/TTUserDefaults.h"

namespace {

// Stands in for the session's window. Each call is written down as text, so that a test compares
// what was asked for and in which order; the frames and flags are plain fields that a test may set
// to decide what the window answers.
class RecordingWindow final : public TTEmulatorWindow {
public:
    void deminiaturize() override { calls.push_back("deminiaturize"); }
    void miniaturize() override { calls.push_back("miniaturize"); }
    void setFrameTopLeftPoint(double x, double top) override {
        calls.push_back("move " + std::to_string(static_cast<int>(x)) + " " +
                        std::to_string(static_cast<int>(top)));
    }
    void orderFront() override { calls.push_back("front"); }
    void orderBack() override { calls.push_back("back"); }
    void zoom() override {
        // The state really flips, so the emulator can see that the window is already zoomed and
        // leave it alone.
        zoomed = !zoomed;
        calls.push_back("zoom");
    }
    TTRect frame() const override { return windowFrame; }
    bool isZoomed() const override { return zoomed; }
    bool isVisible() const override { return visible; }
    TTRect defaultScreenVisibleFrame() const override { return visibleFrame; }

    std::vector<std::string> calls;
    TTRect windowFrame{110, 300, 500, 400};
    TTRect visibleFrame{0, 0, 1400, 900};
    bool zoomed = false;
    bool visible = true;
};

class EmulatorTest : public ::testing::Test {
protected:
    EmulatorTest() { makeEmulator(5, 20); }

    // Starts over with a screen of another size. The old emulator goes first, before its screen is
    // replaced and before a new one is put on the same controller and profile, both of which live
    // on: replies already collected are still there.
    void makeEmulator(uint64_t rows, uint64_t columns) {
        emulator.reset();
        screen = std::make_shared<TestEmulatorScreen>(rows, columns);
        emulator = std::make_unique<TTVT100Emulator>(&controller, screen, profile);
    }
    void feed(const std::string& bytes) {
        std::vector<uint8_t> chunk(bytes.begin(), bytes.end());
        emulator->decodeData(std::span<uint8_t>(chunk));
    }
    std::string replies() const {
        return std::string(controller.replies().begin(), controller.replies().end());
    }

    // A profile of the fixture's own and not the shared built-in one, because a test changes its
    // keys.
    std::shared_ptr<TTProfile> profile = TTProfile::create();
    TTStandInTabController controller;
    std::shared_ptr<TestEmulatorScreen> screen;
    std::unique_ptr<TTVT100Emulator> emulator;
};

TEST(EmulatorCreation, TakesScreenAndProfileFromTheController) {
    TTStandInTabController empty;
    // A controller with no screen and no profile to offer gives no emulator.
    EXPECT_EQ(TTVT100Emulator::createWithController(empty), nullptr);
    auto screen = std::make_shared<TestEmulatorScreen>(3, 10);
    TTStandInTabController controller(screen, TTProfile::create());
    auto emulator = TTVT100Emulator::createWithController(controller);
    ASSERT_NE(emulator, nullptr);
    EXPECT_EQ(emulator->profile(), controller.profile());
    // ESC [5n asks for the status and is answered with ESC [0n through the controller, while "hi"
    // goes to the screen: both ends are connected.
    std::vector<uint8_t> bytes{'\033', '[', '5', 'n', 'h', 'i'};
    emulator->decodeData(std::span<uint8_t>(bytes));
    EXPECT_EQ(screen->rowText(0), "hi");
    EXPECT_EQ(std::string(controller.replies().begin(), controller.replies().end()), "\033[0n");
}

TEST_F(EmulatorTest, PostsWillAndDidOncePerChunkAndOneBeepPerBel) {
    std::vector<std::string> heard;
    auto& center = TTNotificationCenter::defaultCenter();
    auto record = [&heard](const TTNotification& n) { heard.push_back(n.name); };
    // Observing this emulator as the sender keeps notifications from others out of the list.
    auto will = center.addObserver(TTEmulatorWillDecodeData, emulator.get(), record);
    auto did = center.addObserver(TTEmulatorDidDecodeData, emulator.get(), record);
    auto beep = center.addObserver(TTEmulatorDidBeep, emulator.get(), record);

    // An empty chunk posts neither the will nor the did notification.
    feed("");
    EXPECT_TRUE(heard.empty());
    feed("a\ab\a");
    EXPECT_EQ(heard, (std::vector<std::string>{TTEmulatorWillDecodeData, TTEmulatorDidBeep, TTEmulatorDidBeep,
                                               TTEmulatorDidDecodeData}));
    heard.clear();
    feed("\033]2;title\a\033]1;t\033\\");
    EXPECT_EQ(heard, (std::vector<std::string>{TTEmulatorWillDecodeData, TTEmulatorDidDecodeData}));
}

TEST_F(EmulatorTest, PrintableTextIsOneScreenCallPerRun) {
    const uint64_t before = screen->writeCalls();
    // 15 + 1 + 3 = 19 characters fit in the 20 columns, so no wrap splits the run, and the
    // two-byte character in the middle must not split it either.
    feed(std::string(15, 'x') + "\xc3\xa9" + std::string(3, 'y'));
    EXPECT_EQ(screen->writeCalls() - before, 1u);
}

struct SGRCase {
    const char* parameters;
    TTVT100Attributes expected;
};

// Gives the default attributes with one change applied. It takes a plain function pointer, so the
// lambdas passed to it cannot capture anything.
TTVT100Attributes with(void (*change)(TTVT100Attributes&)) {
    TTVT100Attributes a;
    change(a);
    return a;
}

TEST_F(EmulatorTest, SelectGraphicRendition) {
    // Colours are stored one higher than their number, with 0 for the default: 31 is red, 1 + 1 =
    // 2, and 97 is bright white, 15 + 1 = 16. An indexed colour is 1000 plus its index, so 196
    // gives 1196; an index that is absent gives 999, and one too large to hold gives 998. An
    // absent or too large parameter outside a colour resets everything, as in "1;".
    const SGRCase cases[] = {
        {"1;2;3;4;5;7;8", with([](TTVT100Attributes& a) {
             a.bold = a.dim = a.italic = a.underline = a.blink = a.inverted = a.invisible = 1;
         })},
        {"1;2;3;4;5;7;8;22;23;24;25;27;28", {}},
        {"6", {}},
        {"31;42", with([](TTVT100Attributes& a) { a.ansiForegroundColor = 2, a.ansiBackgroundColor = 3; })},
        {"97;107",
         with([](TTVT100Attributes& a) { a.ansiForegroundColor = 16, a.ansiBackgroundColor = 16; })},
        {"31;42;39;49", {}},
        {"38;5;196", with([](TTVT100Attributes& a) { a.ansiForegroundColor = 1196; })},
        {"48;5;17", with([](TTVT100Attributes& a) { a.ansiBackgroundColor = 1017; })},
        {"38;5;", with([](TTVT100Attributes& a) { a.ansiForegroundColor = 999; })},
        {"38;5;99999999999", with([](TTVT100Attributes& a) { a.ansiForegroundColor = 998; })},
        // 38;2 is not taken: 2 sets dim, 255 is ignored and the zeros reset.
        {"38;2;255;0;0", {}},
        {"38;2;255", with([](TTVT100Attributes& a) { a.dim = 1; })},
        {"1;", {}},
        {"4;99999999999", {}},
    };
    for (const SGRCase& c : cases) {
        // The reset first makes each case start from the default attributes.
        feed("\033[0m\033[" + std::string(c.parameters) + "m");
        EXPECT_EQ(emulator->currentAttributes(), c.expected) << c.parameters;
    }
}

TEST_F(EmulatorTest, OperatingSystemCommandTextIsCapped) {
    const std::string title(100 * 1024, 'x');
    // The title comes in two chunks, so the limit has to count all the text gathered so far and
    // not each chunk by itself.
    feed("\033]2;" + title.substr(0, 30000));
    feed(title.substr(30000) + "\a");
    ASSERT_TRUE(screen->windowTitle().has_value());
    EXPECT_EQ(screen->windowTitle()->size(), TTVT100Emulator::kMaxOperatingSystemCommandLength);
    // A multi-byte character that would straddle the cap is left out whole.
    feed("\033]2;" + std::string(TTVT100Emulator::kMaxOperatingSystemCommandLength - 1, 'y') + "\xc3\xa9\a");
    // One byte was free and the character needs two, so the title ends one byte below the limit
    // and not in half a character.
    EXPECT_EQ(screen->windowTitle()->size(), TTVT100Emulator::kMaxOperatingSystemCommandLength - 1);
}

// The emulator reads both keys when it is made and follows later changes at once, with no output
// in between.
TEST_F(EmulatorTest, FollowsTheProfilesWrapKeys) {
    EXPECT_TRUE(emulator->autoWrapMode());
    EXPECT_TRUE(emulator->reverseLineWrapMode());
    profile->setValueForKey(false, "Linewrap");
    profile->setValueForKey(false, "ReverseLinewrap");
    EXPECT_FALSE(emulator->autoWrapMode());
    EXPECT_FALSE(emulator->reverseLineWrapMode());
    profile->setValueForKey(true, "Linewrap");
    EXPECT_TRUE(emulator->autoWrapMode());
}

TEST_F(EmulatorTest, TabStopsFollowTheWidthUntilSetByHand) {
    screen->setColumnCount(30);
    // Default stops are 8 columns apart and count from 1: 20 columns have 9 and 17, and growing to
    // 30 adds 25, which makes three.
    EXPECT_TRUE(emulator->tabStops().containsIndex(25));
    EXPECT_EQ(emulator->tabStops().count(), 3u);
    feed("\033[g");  // any TBC, even at a column without a stop, ends the defaults
    screen->setColumnCount(60);
    // With the defaults still in force 60 columns would have seven stops, 9 to 57.
    EXPECT_EQ(emulator->tabStops().count(), 3u);
}

TEST_F(EmulatorTest, ScrollRegionFollowsTheRowsUnlessSet) {
    screen->setRowCountColumnCount(8, 20);
    // The range is a first row, counted from 1, and a number of rows: rows 2 to 6 are {2, 5}.
    EXPECT_EQ(emulator->scrollRange(), (TTRange{1, 8}));
    feed("\033[2;6r");
    screen->setRowCountColumnCount(10, 20);
    // Rows 2 to 6 still fit in 10, so a region set by hand does not grow with the screen.
    EXPECT_EQ(emulator->scrollRange(), (TTRange{2, 5}));
    // A region the screen no longer holds goes back to the whole screen, so that output at the
    // bottom still scrolls.
    screen->setRowCountColumnCount(4, 20);
    EXPECT_EQ(emulator->scrollRange(), (TTRange{1, 4}));
    EXPECT_FALSE(emulator->isScrollRangeActive());
    // The line feed in the last row moves "a" up by one and keeps the column, so "b" is printed
    // one column in.
    feed("\033[4;1Ha\nb");
    EXPECT_EQ(screen->rowText(2), "a");
    EXPECT_EQ(screen->rowText(3), " b");
}

TEST_F(EmulatorTest, ColumnCountIsRefreshedAfterEveryColumnChangeInAChunk) {
    // The resize in pixels below is divided by this size, so it has to be set beforehand.
    controller.setCellSize({10, 20});
    // Column 99 is held to the last column. That is 30 only if the new width is known within the
    // same chunk; with the old one x would be printed at column 20.
    feed("\033[8;5;30t\033[1;99Hx");
    EXPECT_EQ(screen->columnCount(), 30u);
    EXPECT_EQ(screen->rowText(0), std::string(29, ' ') + "x");
    feed("\033[4;100;100t\033[1;99Hy");  // 100 pixels square: 10 columns of 10, 5 rows of 20
    EXPECT_EQ(screen->columnCount(), 10u);
    EXPECT_EQ(screen->rowCount(), 5u);
    EXPECT_EQ(screen->rowText(0), std::string(9, ' ') + "y");
}

TEST_F(EmulatorTest, WindowOperationsAndReports) {
    RecordingWindow window;
    controller.setWindow(&window);
    // The sizes are fractions on purpose: the report cuts them to whole pixels, and gives the
    // height first, 384;640.
    controller.setActivePaneLogicalContentSize({640.7, 384.2});
    feed("\033[2t\033[1t\033[5t\033[6t\033[3;10;20t\033[9;1t\033[9;1t\033[9;0t");
    // The sequence counts down from the top of the screen and the window's points count up, so 20
    // becomes 900 - 20 = 880. The second request to maximise finds the window zoomed already and
    // does nothing; the zoom at the end is the one that restores it.
    EXPECT_EQ(window.calls, (std::vector<std::string>{"miniaturize", "deminiaturize", "front", "back",
                                                      "move 10 880", "zoom", "zoom"}));
    feed("\033[11t\033[13t\033[14t\033[18t");
    // The position is turned round the same way: the window's top is at 300 + 400 = 700, and 900 -
    // 700 = 200 from the top of the screen.
    EXPECT_EQ(replies(), "\033[1t\033[3;110;200t\033[4;384;640t\033[8;5;20t");
    controller.clearReplies();
    // A window that is not visible is reported as an icon, 2 in place of 1.
    window.visible = false;
    feed("\033[11t");
    EXPECT_EQ(replies(), "\033[2t");
}

TEST_F(EmulatorTest, MouseModesAreAnnouncedAsEncodingMouseEvents) {
    // Counts how often the key is announced as changed. Only turning mouse reporting on or off may
    // do it, not the format or the focus reports.
    struct Watcher : TTKeyValueObserver {
        int told = 0;
        void observeValueForKeyPath(const std::string&, TTObject*, const TTKeyValueChange&, void*) override {
            ++told;
        }
    } watcher;
    emulator->addObserver(&watcher, "encodingMouseEvents");
    feed("\033[?1002h");
    EXPECT_TRUE(emulator->isEncodingMouseEvents());
    EXPECT_TRUE(emulator->tracksMouseDragged());
    feed("\033[?1006h\033[?1004h");
    EXPECT_EQ(emulator->mouseFormat(), 2);
    EXPECT_TRUE(emulator->tracksFocusInOut());
    feed("\033[?1000t");  // the toggle leaves mouse modes alone
    EXPECT_TRUE(emulator->isEncodingMouseEvents());
    feed("\033[?1002l");
    EXPECT_FALSE(emulator->isEncodingMouseEvents());
    // One for 1002 on and one for 1002 off; what came between them told nothing.
    EXPECT_EQ(watcher.told, 2);
    feed("\033[?1003h\033[!p");
    EXPECT_FALSE(emulator->isEncodingMouseEvents());
    EXPECT_EQ(emulator->mouseFormat(), 0);
    // Two more: 1003 on, and the soft reset that turns it off.
    EXPECT_EQ(watcher.told, 4);
    // The watcher is a local and the emulator outlives it, so it has to be taken off before the
    // test ends.
    emulator->removeObserver(&watcher, "encodingMouseEvents");
}

TEST_F(EmulatorTest, ModesSetResetAndToggle) {
    // Mode 12 works the other way round from the rest: while it is set there is no local echo.
    feed("\033[?1h\033[4h\033[20h\033[2h\033=\033[?8l\033[12h");
    EXPECT_TRUE(emulator->applicationCursorKeyMode());
    EXPECT_TRUE(emulator->insertMode());
    EXPECT_TRUE(emulator->linefeedNewlineMode());
    EXPECT_TRUE(emulator->keyboardLocked());
    EXPECT_TRUE(emulator->applicationKeypadMode());
    EXPECT_FALSE(emulator->autoRepeatMode());
    EXPECT_FALSE(emulator->localEchoMode());
    // A final t toggles a private mode: 1 was on and goes off, 5 was off and goes on, 25 hides the
    // cursor and 7 ends wrapping, which has to reach the screen as well as the emulator.
    feed("\033[?1t\033[?5t\033[?25t\033[?2004h\033[?7t");
    EXPECT_FALSE(emulator->applicationCursorKeyMode());
    EXPECT_TRUE(screen->isInverted());
    EXPECT_FALSE(screen->isCursorVisible());
    EXPECT_TRUE(screen->bracketedPasteMode());
    EXPECT_FALSE(emulator->autoWrapMode());
    EXPECT_FALSE(screen->autoWrap());
    // The first absent parameter ends the list.
    feed("\033[?5;;25h");
    EXPECT_TRUE(screen->isInverted());
    // 25 comes after the gap and is not applied, so the cursor stays hidden.
    EXPECT_FALSE(screen->isCursorVisible());

    feed("\033[!p");  // soft reset
    EXPECT_FALSE(emulator->insertMode());
    EXPECT_FALSE(emulator->keyboardLocked());
    EXPECT_TRUE(emulator->autoRepeatMode());
    EXPECT_TRUE(emulator->autoWrapMode());
    EXPECT_FALSE(screen->isInverted());
    EXPECT_TRUE(screen->isCursorVisible());
    EXPECT_FALSE(screen->bracketedPasteMode());
}

TEST_F(EmulatorTest, ColumnModeNeedsModeForty) {
    // Without mode 40 the request for 132 columns is ignored.
    feed("abc\033[?3h");
    EXPECT_EQ(screen->columnCount(), 20u);
    // The cursor is moved away from home first, so that the check below shows the change of width
    // bringing it back and clearing the text.
    feed("\033[?40h\033[2;2H\033[?3h");
    EXPECT_EQ(screen->columnCount(), 132u);
    EXPECT_EQ(screen->rowText(0), "");
    EXPECT_EQ(screen->cursorPosition(), (TTDisplayPosition{0, 0}));
    // Leaving the mode gives 80 columns, not the 20 the screen had before.
    feed("\033[?3t");
    EXPECT_EQ(screen->columnCount(), 80u);
}

TEST_F(EmulatorTest, SavedCursorKeepsItsDistanceFromTheBottom) {
    makeEmulator(24, 80);
    // Row 20 of 24 is 4 rows above the bottom. On 30 rows that is 30 - 4 = 26, while the column
    // stays as saved.
    feed("\033[20;5H\0337");
    screen->setRowCountColumnCount(30, 80);
    feed("\0338");
    EXPECT_EQ(emulator->cursorRow(), 26u);
    EXPECT_EQ(emulator->cursorColumn(), 5u);
}

TEST(EmulatorOnTheSessionScreen, LeavingTheAlternateScreenAfterAResizeKeepsTheCursorOnItsText) {
    // The main rows are reflowed to the new size when the alternate screen is left; the cursor
    // must stay after the prompt it followed, not on an older line.
    for (const uint64_t rows : {6u, 14u}) {
        SCOPED_TRACE(rows);
        auto profile = TTBuiltinProfile::sharedBuiltinProfile();
        auto logical = TTLogicalScreen::create(profile, 20, 10);
        auto screen = std::make_shared<TTLogicalScreenEmulatorScreen>(logical);
        TTStandInTabController controller;
        TTVT100Emulator emulator(&controller, screen, profile);
        auto feed = [&emulator](const std::string& bytes) {
            std::vector<uint8_t> chunk(bytes.begin(), bytes.end());
            emulator.decodeData(std::span<uint8_t>(chunk));
        };
        auto row = [&logical](uint64_t r) {
            TTBufferPtr chars(TTBufferCreate(1));
            logical->getLineCollapsingTabs(logical->scrollbackLineCount() + r, chars.get());
            std::string text(reinterpret_cast<const char*>(chars->bytes), chars->count);
            while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
            return text;
        };
        feed("one\r\ntwo\r\n$ \033[?1049hfull screen");
        // The size changes while the alternate screen is shown, once to fewer rows than the 10 it
        // had and once to more.
        screen->setRowCountColumnCount(rows, 20);
        feed("\033[?1049lx");
        EXPECT_EQ(row(0), "one");
        EXPECT_EQ(row(1), "two");
        EXPECT_EQ(row(2), "$ x");
        // "$ " takes columns 0 and 1 and the x column 2, so the cursor is left at column 3 of the
        // same row.
        EXPECT_EQ(logical->cursorPosition(), (TTDisplayPosition{2, 3}));
    }
}

TEST_F(EmulatorTest, ErasingUpToTheCursorLeavesPlainBlanksOfTheBackground) {
    // As every other erase: no underline, inverse, bold or foreground of the current attributes.
    for (const char* erase : {"1K", "1J"}) {
        // Each round starts from reset attributes and a cleared screen. The erase includes the
        // cursor's own cell, so with the cursor on "c" columns 0 to 2 are all blanked; colour 41
        // is stored as 2, the value expected below.
        feed(std::string("\033[0m\033[2J\033[1;1Habc\033[4;7;1;32;41m\033[1;3H\033[") + erase);
        for (uint64_t column = 0; column < 3; ++column) {
            EXPECT_EQ(screen->row(0).cells[column].attributes, TTVT100EraseAttributes(2))
                << erase << " column " << column;
        }
    }
}

TEST_F(EmulatorTest, EraseAtHomeSavesToTheScrollbackWhenTheDefaultSaysSo) {
    feed("one\r\ntwo\033[H\033[J");
    EXPECT_TRUE(screen->scrollback().empty());
    TTUserDefaults::standardUserDefaults().registerDefaults(
        {{"EraseInDisplayAtHomeSavesToScrollback", true}});
    // The default is read when the erase comes, so the same emulator now behaves differently from
    // above.
    feed("one\r\ntwo\033[H\033[J");
    // Defaults are shared by the whole process. This is put back before the checks, because a
    // failing ASSERT leaves the test at once and later tests would then run with it on.
    TTUserDefaults::standardUserDefaults().registerDefaults(
        {{"EraseInDisplayAtHomeSavesToScrollback", false}});
    ASSERT_GE(screen->scrollback().size(), 2u);
    EXPECT_EQ(screen->scrollback()[0], "one");
    EXPECT_EQ(screen->scrollback()[1], "two");
    EXPECT_EQ(screen->rowText(0), "");
}

TEST_F(EmulatorTest, HardResetClearsScreenTitlesAndURLs) {
    // Sets each thing the reset has to undo: both URLs, the alternate screen with text on the main
    // one, and a colour.
    feed("text\033]7;file:///tmp/\a\033]6;file:///tmp/a\a\033[?1049h\033[31m");
    // Makes sure there was a URL to clear; without this the check after the reset could pass for
    // nothing.
    ASSERT_TRUE(screen->workingDirectoryURLString().has_value());
    feed("\033c");
    EXPECT_FALSE(screen->isAlternateScreenActive());
    EXPECT_FALSE(screen->workingDirectoryURLString().has_value());
    EXPECT_FALSE(screen->representedURLString().has_value());
    EXPECT_EQ(screen->rowText(0), "");
    EXPECT_EQ(screen->cursorPosition(), (TTDisplayPosition{0, 0}));
    EXPECT_EQ(emulator->currentAttributes(), TTVT100DefaultAttributes);
}

// The view's reset commands call the resets between chunks: a combining mark that comes next has
// no character of its own to join, and must not write over the last column.
TEST_F(EmulatorTest, ResetsForgetTheCharacterAtTheMargin) {
    for (const bool hard : {false, true}) {
        makeEmulator(2, 5);
        feed("abcde");
        hard ? emulator->hardReset() : emulator->softReset();
        // The combining mark must leave no trace in either case. After the hard reset x starts an
        // empty screen; after the soft one the text is still there with the cursor past its full
        // row, so x wraps to the next.
        feed("\xcc\x81x");
        EXPECT_EQ(screen->rowText(0), hard ? "x" : "abcde") << (hard ? "hard" : "soft");
        EXPECT_EQ(screen->rowText(1), hard ? "" : "x") << (hard ? "hard" : "soft");
    }
}

// After the window's width changed between two chunks, the last column is no longer where the
// character printed at the margin is.
TEST_F(EmulatorTest, AWidthChangeForgetsTheCharacterAtTheMargin) {
    for (const uint64_t columns : {10u, 3u}) {
        makeEmulator(2, 5);
        feed("abcde");
        screen->setColumnCount(columns);
        feed("\xcc\x81");
        // Ten columns still show all of "abcde" and three show "abc", in both cases without the
        // mark.
        EXPECT_EQ(screen->rowText(0), std::string("abcde").substr(0, columns)) << columns;
    }
}

TEST_F(EmulatorTest, CursorStyle) {
    feed("\033[4 q");
    EXPECT_EQ(screen->cursorStyle(), 4u);
    feed("\033[9 q");
    // A style out of range is ignored and the last one stays, whereas no number at all means 0.
    EXPECT_EQ(screen->cursorStyle(), 4u);
    feed("\033[ q");
    EXPECT_EQ(screen->cursorStyle(), 0u);
}

TEST_F(EmulatorTest, RepeatIsBoundedByTheScreenAndHugeCountsStayCheap) {
    // Repeat, insert characters, insert lines, scroll up, cursor left and tab forward, each with
    // the largest signed 32-bit count. The work has to be limited by the 5 by 20 screen and not by
    // the count, or the test would hardly end.
    feed("a\033[2147483647b\033[2147483647@\033[2147483647L\033[2147483647S\033[2147483647D\033[2147483647I");
    std::string failure;
    EXPECT_TRUE(emulator->checkInvariants(&failure)) << failure;
    // REP fills the screen once (one row more for the character before it); the scroll up moves
    // the five rows out once.
    EXPECT_LE(screen->scrollback().size(), 11u);
}

}  // namespace
