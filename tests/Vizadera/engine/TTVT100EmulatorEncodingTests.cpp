// The emulator as event encoder: the modes its decoder sets from the child's output decide the
// bytes of keys, mouse and focus events, which go back to the child on the reply path.

#include "Vizadera/engine/TTStandInTabController.h"
#include "Vizadera/engine/TTVT100Emulator.h"
#include "Vizadera/profiles/TTBuiltinProfile.h"

#include "TestEmulatorScreen.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// The emulator is built from the controller's address and the screen, so both are declared before
// it and are ready when it is made.
struct EncodingSession {
    EncodingSession()
        : screen(std::make_shared<TestEmulatorScreen>(5, 20)),
          emulator(&controller, screen, TTBuiltinProfile::sharedBuiltinProfile()) {}

    // Plays the child's output. The replies are cleared afterwards, so that an answer to that
    // output is not taken for the bytes of an event.
    void feed(const std::string& bytes) {
        std::vector<uint8_t> chunk(bytes.begin(), bytes.end());
        emulator.decodeData(std::span<uint8_t>(chunk));
        controller.clearReplies();
    }
    // The bytes an event produced, or "<given back>".
    std::string encode(const TTEvent& event, TTDisplayPosition at = {0, 0}) {
        // Two results look alike but are not: true from encodeEvent means the event was given back
        // and the caller may handle it otherwise, while an empty string means it was taken and
        // nothing was sent.
        controller.clearReplies();
        TTEventEncoder& encoder = emulator;
        if (encoder.encodeEvent(event, at)) return "<given back>";
        return std::string(controller.replies().begin(), controller.replies().end());
    }

    TTStandInTabController controller;
    std::shared_ptr<TestEmulatorScreen> screen;
    TTVT100Emulator emulator;
};

TTEvent arrowUp() { return TTEvent::keyDown(std::u16string(1, TTUpArrowFunctionKey), TTEventModifierNumericPad); }
TTEvent leftDown() { return TTEvent::mouse(TTEventType::LeftMouseDown, 0); }
TTEvent leftUp() { return TTEvent::mouse(TTEventType::LeftMouseUp, 0); }
TTEvent moved() { return TTEvent::mouse(TTEventType::MouseMoved, 0); }

TEST(TTVT100EmulatorEncoding, ModesSetByTheDecoder) {
    // In the plain mouse form each value is one byte with 32 added, and positions count from 1:
    // button 0 is a space, column 0 and row 0 are both 0 + 1 + 32 = 33, "!". The 1015 form writes
    // the same button value in decimal, 32, and the 1006 form leaves out the 32, giving 0. Motion
    // with no button is 32 + 3 = 35.
    const struct {
        const char* output;  // what the child wrote before the event
        TTEvent event;
        // Under a locked keyboard (2h) events are taken and send nothing, mouse events included; a
        // reset with ESC c lifts the lock and also ends mouse reporting.
        std::string bytes;
    } cases[] = {
        {"", arrowUp(), "\033[A"},
        {"\033[?1h", arrowUp(), "\033OA"},
        {"\033[?1h\033[?1l", arrowUp(), "\033[A"},
        {"\033=", TTEvent::keyDown(u"5", TTEventModifierNumericPad), "\033Ou"},
        {"\033=\033>", TTEvent::keyDown(u"5", TTEventModifierNumericPad), "<given back>"},
        {"\033=", TTEvent::keyDown(u"\x03", TTEventModifierNumericPad), "\033OM"},
        {"\033[20h", TTEvent::keyDown(u"\r"), "\r\n"},
        {"", TTEvent::keyDown(u"\x7f"), "\177"},
        {"\033[2h", TTEvent::keyDown(u"\x01", u"a", TTEventModifierControl), ""},
        {"\033[2h\033[2l", TTEvent::keyDown(u"\x01", u"a", TTEventModifierControl), "\x01"},
        {"\033[2h\033c", TTEvent::keyDown(u"\x01", u"a", TTEventModifierControl), "\x01"},
        {"", leftDown(), "<given back>"},
        {"\033[?1000h", leftDown(), "\033[M !!"},
        {"\033[?1000h\033[?1006h", leftDown(), "\033[<0;1;1M"},
        {"\033[?1000h\033[?1015h", leftDown(), "\033[32;1;1M"},
        {"\033[?1000h\033[?1005h", leftDown(), "\033[M !!"},
        {"\033[?1000h\033[2h", leftDown(), ""},
        {"\033[?1000h\033[?1000l", leftDown(), "<given back>"},
        {"\033[?1000h\033c", leftDown(), "<given back>"},
        {"\033[?1000h", moved(), "<given back>"},
        {"\033[?1003h\033[?1006h", moved(), "\033[<35;1;1M"},
    };
    // Each case has a session of its own, since the modes would otherwise add up.
    for (const auto& c : cases) {
        EncodingSession session;
        session.feed(c.output);
        EXPECT_EQ(session.encode(c.event), c.bytes) << "after \"" << c.output << "\"";
    }
}

TEST(TTVT100EmulatorEncoding, AutoRepeatOffDropsRepeats) {
    EncodingSession session;
    session.feed("\033[?8l");
    TTEvent repeat = TTEvent::keyDown(u"\x01", u"a", TTEventModifierControl);
    EXPECT_EQ(session.encode(repeat), "\x01");
    repeat.isARepeat = true;
    // A repeat is swallowed, not given back, so nobody else gets to type it.
    EXPECT_EQ(session.encode(repeat), "");
    session.feed("\033[?8h");
    EXPECT_EQ(session.encode(repeat), "\x01");
}

TEST(TTVT100EmulatorEncoding, ClickAndMotionReports) {
    EncodingSession session;
    session.feed("\033[?1003h");
    TTEventEncoder& encoder = session.emulator;
    EXPECT_TRUE(encoder.isEncodingMouseEvents());
    EXPECT_EQ(session.encode(leftDown(), {2, 4}), "\033[M %#");
    EXPECT_EQ(session.encode(leftUp(), {2, 4}), "\033[M#%#");
    // Motion is reported once per cell, and the clicks have already reported this one.
    EXPECT_EQ(session.encode(moved(), {2, 4}), "") << "the same cell";
    session.feed("\033[?1003h");  // the previous cell is forgotten
    // No button and the motion flag: 3 + 32 + 32 = 67, "C".
    EXPECT_EQ(session.encode(moved(), {2, 4}), "\033[MC%#");
}

TEST(TTVT100EmulatorEncoding, FocusReports) {
    EncodingSession session;
    TTEventEncoder& encoder = session.emulator;
    encoder.didBecomeKey();
    EXPECT_TRUE(session.controller.replies().empty());
    session.feed("\033[?1004h");
    encoder.didBecomeKey();
    encoder.didResignKey();
    EXPECT_EQ(std::string(session.controller.replies().begin(), session.controller.replies().end()), "\033[I\033[O");
    session.feed("\033[?1004l");
    encoder.didBecomeKey();
    EXPECT_TRUE(session.controller.replies().empty());
}

}  // namespace
