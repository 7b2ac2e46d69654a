// VT52 mode beyond what the screen cases show: the screen's auto-wrap saved on entry and given
// back on leaving (by ESC < or a reset), the keypad sequence and entering twice. The sequences
// themselves are in emulator-cases/vt52.txt.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TestEmulatorScreen.h"
#include "Vizadera/engine/TTStandInTabController.h"
#include "Vizadera/engine/TTVT100Emulator.h"
#include "Vizadera/profiles/TTBuiltinProfile.h"

namespace {

class VT52Test : public ::testing::Test {
protected:
    VT52Test()
        : screen(std::make_shared<TestEmulatorScreen>(5, 20)),
          emulator(std::make_unique<TTVT100Emulator>(&controller, screen,
                                                     TTBuiltinProfile::sharedBuiltinProfile())) {}

    void feed(const std::string& bytes) {
        std::vector<uint8_t> chunk(bytes.begin(), bytes.end());
        emulator->decodeData(std::span<uint8_t>(chunk));
    }
    // Whether the emulator answers ESC Z as a VT52.
    bool inVT52Mode() {
        controller.clearReplies();
        feed("\033Z");
        return std::string(controller.replies().begin(), controller.replies().end()) == "\033/Z";
    }

    TTStandInTabController controller;
    std::shared_ptr<TestEmulatorScreen> screen;
    std::unique_ptr<TTVT100Emulator> emulator;
};

TEST_F(VT52Test, AutoWrapIsOffInTheModeAndAsBeforeAfterIt) {
    ASSERT_TRUE(screen->autoWrap());
    feed("\033[?2l");
    EXPECT_FALSE(screen->autoWrap());
    feed("\033<");
    EXPECT_TRUE(screen->autoWrap());
    EXPECT_FALSE(inVT52Mode());

    feed("\033[?7l\033[?2l");
    EXPECT_FALSE(screen->autoWrap());
    feed("\033<");
    EXPECT_FALSE(screen->autoWrap());
}

TEST_F(VT52Test, EnteringTwiceKeepsTheFirstSavedState) {
    emulator->vt52EmulationMode(true);
    emulator->vt52EmulationMode(true);
    emulator->vt52EmulationMode(false);
    EXPECT_TRUE(screen->autoWrap());
}

TEST_F(VT52Test, ResetsLeaveTheMode) {
    feed("\033[?2l");
    emulator->softReset();
    EXPECT_TRUE(screen->autoWrap());
    EXPECT_FALSE(inVT52Mode());

    feed("\033[?2t");
    ASSERT_TRUE(inVT52Mode());
    emulator->hardReset();
    EXPECT_TRUE(screen->autoWrap());
    EXPECT_FALSE(inVT52Mode());

    // RIS reached through ESC #, whose ESC is that of VT100 mode.
    feed("\033[?2l\033#\033c");
    EXPECT_FALSE(inVT52Mode());
}

TEST_F(VT52Test, KeypadModeIsSetByEscEqualsOnly) {
    feed("\033[?2l\033=");
    EXPECT_TRUE(emulator->applicationKeypadMode());
    feed("\033>");
    EXPECT_TRUE(emulator->applicationKeypadMode());
    EXPECT_TRUE(inVT52Mode());
}

TEST_F(VT52Test, SequencesSplitAcrossChunksAndInvariantsHold) {
    feed("\033[?2l\033");
    feed("Y");
    feed("\x22");
    feed("\x23");
    EXPECT_EQ(screen->cursorPosition().line, 2u);
    EXPECT_EQ(screen->cursorPosition().column, 3u);
    // Every byte value in every VT52 state: no state reads past its table.
    for (int b = 0; b < 256; ++b) {
        for (const char* prefix : {"", "\033", "\033Y", "\033Y "}) {
            feed("\033H" + std::string(prefix) + std::string(1, static_cast<char>(b)) + "\033<\033[?2l");
            std::string failure;
            ASSERT_TRUE(emulator->checkInvariants(&failure)) << failure << " after byte " << b;
        }
    }
}

}  // namespace
