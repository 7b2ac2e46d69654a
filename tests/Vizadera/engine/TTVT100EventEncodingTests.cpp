// The encoder half of the emulator: key tables, Option as Meta, the keyboard lock and auto-repeat,
// the four mouse report formats under the tracking modes, the wheel and focus reports.

#include "Vizadera/engine/TTVT100EventEncoding.h"

#include "FakeKeyboardLayout.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The encoder with a session of its own: settable modes, profile keys and screen size, and a
// record of the bytes written and the beeps.
class TestEncoder : public TTVT100EventEncoding {
public:
    // Modes are handed out by value on request, so a test can change a field between two events
    // and the next event is encoded under the new setting.
    TTVT100EncoderModes encoderModes() const override { return modes; }
    // Bytes pile up over successive calls. A check of one event's output therefore has to start
    // from an empty string, which key() and mouse() see to.
    void writeEncodedBytes(std::span<const uint8_t> bytes) override { written.append(bytes.begin(), bytes.end()); }
    bool useOptionAsMetaKey() const override { return optionAsMeta; }
    bool strictVTKeypad() const override { return strictKeypad; }
    bool deleteSendsBackspace() const override { return deleteBackspace; }
    uint64_t screenLineCount() const override { return lineCount; }
    uint64_t screenRowCount() const override { return rowCount; }
    void alertBeep() override { ++beeps; }

    std::string written;
    bool optionAsMeta = false;
    bool strictKeypad = false;
    bool deleteBackspace = false;
    uint64_t lineCount = 24;
    uint64_t rowCount = 24;
    int beeps = 0;
    TTVT100EncoderModes modes;
};

constexpr uint64_t kShift = TTEventModifierShift;
constexpr uint64_t kControl = TTEventModifierControl;
constexpr uint64_t kOption = TTEventModifierOption;
constexpr uint64_t kCommand = TTEventModifierCommand;
constexpr uint64_t kPad = TTEventModifierNumericPad;
constexpr uint64_t kFn = TTEventModifierFunction;

// Stands for "the encoder returned the event". It is kept apart from the empty string, which means
// the event was consumed without writing anything.
const std::string kGivenBack = "<given back>";

class EventEncodingTest : public ::testing::Test {
protected:
    // The bytes the key produced, or kGivenBack when the event came back unchanged.
    std::string key(const TTEvent& event) {
        context.written.clear();
        // A null result means the encoder consumed the event. Otherwise it must return the very
        // event it was passed, which the pointer comparison below checks.
        const TTEvent* result = encoder.encodeEvent(event);
        if (result) {
            EXPECT_EQ(result, &event);
            EXPECT_EQ(context.written, "") << "a key given back writes nothing";
            return kGivenBack;
        }
        return context.written;
    }
    // Line and column count from 0, and the line includes scrollback. The reports count from 1, so
    // {4, 9} without scrollback shows up as column 10, row 5.
    std::string mouse(const TTEvent& event, uint64_t line, uint64_t column, bool* ignored = nullptr) {
        context.written.clear();
        const TTEvent* result = encoder.encodeEvent(event, {line, column}, ignored);
        if (result) {
            EXPECT_EQ(context.written, "");
            return kGivenBack;
        }
        return context.written;
    }
    std::string click(TTEventType down, TTEventType up, int64_t button, uint64_t flags, uint64_t line,
                      uint64_t column) {
        // The press has to be encoded in its own statement before the release, because a release
        // is given back unless a press was reported first.
        std::string both = mouse(TTEvent::mouse(down, button, flags), line, column);
        both += " | " + mouse(TTEvent::mouse(up, button, flags), line, column);
        return both;
    }

    TestEncoder encoder;
    // Both references lead into the one encoder object: context reaches its settings and its
    // record of output, and modes its mode flags. Assigning to modes as a whole therefore resets
    // the encoder's modes. They must stay below encoder, since members are initialised in order of
    // declaration.
    TestEncoder& context = encoder;
    TTVT100EncoderModes& modes = encoder.modes;
};

// Wraps the function-key code in a one-character string and always adds the keypad flag, so these
// events also show that the flag alone does not turn a key into a keypad key.
TTEvent functionKey(char16_t code, uint64_t flags = 0) { return TTEvent::keyDown(std::u16string(1, code), flags | kPad); }

TEST_F(EventEncodingTest, CursorKeysFollowTheCursorKeyMode) {
    const struct {
        char16_t key;
        const char* application;
        const char* normal;
    } cases[] = {
        {TTUpArrowFunctionKey, "\033OA", "\033[A"},    {TTDownArrowFunctionKey, "\033OB", "\033[B"},
        {TTLeftArrowFunctionKey, "\033OD", "\033[D"},  {TTRightArrowFunctionKey, "\033OC", "\033[C"},
        {TTHomeFunctionKey, "\033OH", "\033[H"},       {TTEndFunctionKey, "\033OF", "\033[F"},
    };
    // Each key is tried in both modes, so one that ignored the mode would fail one of the two
    // checks. Application mode puts O after ESC where normal mode puts [.
    for (const auto& c : cases) {
        modes.applicationCursor = true;
        EXPECT_EQ(key(functionKey(c.key)), c.application) << std::hex << int(c.key);
        EXPECT_TRUE(encoder.applicationCursorKeyMode());
        modes.applicationCursor = false;
        EXPECT_EQ(key(functionKey(c.key)), c.normal) << std::hex << int(c.key);
    }
}

TEST_F(EventEncodingTest, KeyTable) {
    // Several rows share a character and differ only in flags or key code. Character 0x03 is Enter
    // with the keypad flag but Control-C with Control; 0x19 is Shift-Tab with the Tab key code but
    // Control-Y with another. The NUL row builds its string by length, because a plain literal
    // would end at the NUL and compare as empty. Control with the yen bar gives octal 034, the
    // control code of backslash (0x5c & 0x1f = 0x1c), in line with the yen sign being sent as a
    // backslash.
    const struct {
        const char* name;
        TTEvent event;
        std::string bytes;
    } cases[] = {
        {"Page Up", functionKey(TTPageUpFunctionKey), "\033[5~"},
        {"Page Down", functionKey(TTPageDownFunctionKey), "\033[6~"},
        {"yen sign", TTEvent::keyDown(u"\u00a5"), "\\"},
        {"Begin", functionKey(TTBeginFunctionKey), kGivenBack},
        {"forward delete", functionKey(TTDeleteFunctionKey), kGivenBack},
        {"F1", functionKey(TTF1FunctionKey), kGivenBack},
        {"Return", TTEvent::keyDown(u"\r"), "\r"},
        {"keypad Enter", TTEvent::keyDown(u"\x03", kPad), "\r"},
        {"Control-C", TTEvent::keyDown(u"\x03", u"c", kControl), "\x03"},
        {"Control-A", TTEvent::keyDown(u"\x01", u"a", kControl), "\x01"},
        {"Control-Shift-A", TTEvent::keyDown(u"\x01", u"A", kControl | kShift), kGivenBack},
        {"Control-Shift-2 (no letter)", TTEvent::keyDown(std::u16string(1, u'\0'), u"@", kControl | kShift),
         std::string(1, '\0')},
        {"Escape", TTEvent::keyDown(u"\x1b"), "\x1b"},
        {"Tab", TTEvent::keyDown(u"\t", 0, TTKeyCodeTab), "\t"},
        {"Shift-Tab", TTEvent::keyDown(u"\x19", kShift, TTKeyCodeTab), "\033[Z"},
        {"Control-Y", TTEvent::keyDown(u"\x19", u"y", kControl, 29), "\x19"},
        {"Control-yen bar", TTEvent::keyDown(u"|", u"\u00a5", kControl), "\034"},
        {"yen bar", TTEvent::keyDown(u"|", u"\u00a5", 0), kGivenBack},
        {"Delete", TTEvent::keyDown(u"\x7f"), "\177"},
        {"letter", TTEvent::keyDown(u"a"), kGivenBack},
        {"accented letter", TTEvent::keyDown(u"\u00e9"), kGivenBack},
        {"keypad 5 in numeric mode", TTEvent::keyDown(u"5", kPad), kGivenBack},
        {"dead key (no characters)", TTEvent::keyDown(u"", u"", 0), kGivenBack},
    };
    // The table runs under the default modes, with Option as Meta and the strict keypad off. The
    // case name is printed on failure, since control bytes are hard to tell apart in the output.
    for (const auto& c : cases) EXPECT_EQ(key(c.event), c.bytes) << c.name;
}

TEST_F(EventEncodingTest, ReturnAndEnterWithNewLineMode) {
    // In this mode both keys send carriage return and line feed, although they arrive as different
    // characters, 0x0d and 0x03.
    modes.linefeedNewline = true;
    EXPECT_EQ(key(TTEvent::keyDown(u"\r")), "\r\n");
    EXPECT_EQ(key(TTEvent::keyDown(u"\x03", kPad)), "\r\n");
}

TEST_F(EventEncodingTest, DeleteSendsBackspaceWhenTheProfileSaysSo) {
    context.deleteBackspace = true;
    EXPECT_EQ(key(TTEvent::keyDown(u"\x7f")), "\b");
}

TEST_F(EventEncodingTest, StrictKeypadNeedsApplicationModeTheProfileAndTheKeypadFlag) {
    // The two strings are matched by index. For example 5 is at index 8, where the finals hold u,
    // so keypad 5 must send ESC O u. Changing one string means changing the other at the same
    // place.
    const std::u16string keys = u"+-.0123456789";
    const char* finals = "lmnpqrstuvwxy";
    modes.applicationKeypad = true;
    context.strictKeypad = true;
    for (size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(key(TTEvent::keyDown(keys.substr(i, 1), kPad)), std::string("\033O") + finals[i]) << i;
    EXPECT_EQ(key(TTEvent::keyDown(u"\x03", kPad)), "\033OM");
    EXPECT_EQ(key(TTEvent::keyDown(u"5")), kGivenBack) << "the 5 of the main keyboard";

    // From here one condition is taken away at a time, first the profile setting and then the
    // application mode. The digit is given back in both cases, while Enter still sends a plain
    // carriage return.
    context.strictKeypad = false;
    EXPECT_EQ(key(TTEvent::keyDown(u"5", kPad)), kGivenBack);
    EXPECT_EQ(key(TTEvent::keyDown(u"\x03", kPad)), "\r");
    context.strictKeypad = true;
    modes.applicationKeypad = false;
    EXPECT_EQ(key(TTEvent::keyDown(u"5", kPad)), kGivenBack);
}

TEST_F(EventEncodingTest, OptionAsMeta) {
    // The fake layout has to be in place before any Option key is encoded, because the character
    // after ESC is looked up there by key code and modifier. The accented character in the event
    // itself is not what gets sent.
    ScopedFakeLayout layout;
    // No layout entry is added for kKeyF1, nor for kKeyF with Shift. The cases that expect a key
    // with no character depend on these gaps.
    constexpr uint16_t kKeyB = 56, kKeyF = 41, kKeyF1 = 67;
    layout->add(kKeyB, 0, u"b");
    layout->add(kKeyB, TTLegacyModifierShift, u"B");
    layout->add(kKeyF, 0, u"\u0444");  // Cyrillic ef on the F key
    context.optionAsMeta = true;

    // The sequence of a cursor key is kept whole and gets one more ESC in front, so Option-Left
    // sends ESC ESC [ D.
    EXPECT_EQ(key(functionKey(TTLeftArrowFunctionKey, kOption)), "\033\033[D");
    modes.applicationCursor = true;
    EXPECT_EQ(key(functionKey(TTUpArrowFunctionKey, kOption)), "\033\033OA");
    EXPECT_EQ(key(TTEvent::keyDown(u"\x19", kOption | kShift, TTKeyCodeTab)), "\033\033[Z");
    EXPECT_EQ(key(TTEvent::keyDown(u"\u222b", u"b", kOption, kKeyB)), "\033b");
    // Shift takes part in the layout lookup while Option does not, which is why this sends a
    // capital B and the case above a small one.
    EXPECT_EQ(key(TTEvent::keyDown(u"\u0131", u"B", kOption | kShift, kKeyB)), "\033B");
    // The whole character in UTF-8, not its low byte (0x44, "D": Meta-D deletes a word).
    EXPECT_EQ(key(TTEvent::keyDown(u"\u0444", u"\u0444", kOption, kKeyF)), "\033\xd1\x84");
    // A key that gives no character is given back rather than sending ESC NUL, and so is a
    // function key (ESC and its private-use code would be garbage to the program).
    EXPECT_EQ(key(TTEvent::keyDown(u"\u00cf", u"F", kOption | kShift, kKeyF)), kGivenBack);
    EXPECT_EQ(key(TTEvent::keyDown(std::u16string(1, TTF1FunctionKey), kOption | kPad, kKeyF1)), kGivenBack);

    context.optionAsMeta = false;
    EXPECT_EQ(key(TTEvent::keyDown(u"\u222b", u"b", kOption, kKeyB)), kGivenBack);
    // Application cursor mode is still on from earlier in this test, so the arrow sends ESC O D.
    // With the Meta setting off, Option adds no ESC to it.
    EXPECT_EQ(key(functionKey(TTLeftArrowFunctionKey, kOption)), "\033OD");
}

TEST_F(EventEncodingTest, RepeatsAreDroppedWhileAutoRepeatIsOff) {
    // A control key is used because it is normally encoded. A plain letter is normally given back,
    // so an empty result for it further down can only come from the repeat check.
    TTEvent held = TTEvent::keyDown(u"\x01", u"a", kControl);
    held.isARepeat = true;
    EXPECT_EQ(key(held), "\x01");
    modes.autoRepeat = false;
    // The first press of a key still goes through with auto-repeat off; only events marked as
    // repeats are dropped.
    EXPECT_EQ(key(TTEvent::keyDown(u"\x01", u"a", kControl)), "\x01");
    EXPECT_EQ(key(held), "") << "dropped, not given back";
    held.characters = held.charactersIgnoringModifiers = u"a";
    EXPECT_EQ(key(held), "") << "a repeated letter is dropped too";
}

TEST_F(EventEncodingTest, TheKeyboardLockSwallowsKeysAndMouseEvents) {
    // Tracking is on so that these mouse events would be reported if the keyboard were not locked.
    // With tracking off they would be given back, and the test could not show that the lock
    // swallows them.
    modes.trackMouse = true;
    modes.keyboardAction = true;
    EXPECT_EQ(key(TTEvent::keyDown(u"a")), "");
    EXPECT_EQ(key(functionKey(TTUpArrowFunctionKey)), "");
    EXPECT_EQ(mouse(TTEvent::mouse(TTEventType::LeftMouseDown, 0), 0, 0), "");
    EXPECT_EQ(mouse(TTEvent::wheel(1), 0, 0), "");
    EXPECT_EQ(mouse(TTEvent::mouse(TTEventType::LeftMouseDown, 0, kFn), 0, 0), kGivenBack)
        << "Fn keeps the mouse for the view even while locked";
    // Keys pressed during the lock are lost and not queued: after unlocking, only the new key's
    // byte appears.
    modes.keyboardAction = false;
    EXPECT_EQ(key(TTEvent::keyDown(u"\x01", u"a", kControl)), "\x01");
}

// X10 sends three bytes, each 32 plus its value: button, column, row. A left press in the first
// cell is 32, 33, 33, or space, !, !. Buttons are 0 left, 1 middle, 2 right and 3 for a release;
// Shift adds 4, Option 8 and Control 16. Right with Option is thus 2 + 8 + 32 = 42, or *, and its
// release 3 + 8 + 32 = 43, or +.
TEST_F(EventEncodingTest, MouseReportsInTheFourFormats) {
    modes.trackMouse = true;
    using T = TTEventType;
    // Coordinates are clamped to what each format can carry. X10 stops at 223, since 223 + 32 =
    // 255 fills a byte. UTF-8 stops at 2015, since 2015 + 32 = 2047 is the last two-byte code;
    // column 301 gives 333, or 0x14d, encoded as c5 8d. SGR writes plain numbers without the 32,
    // up to 100000 here, and marks a release with a small m, so it can keep the button. The
    // decimal format keeps the 32 on the button only.
    const struct {
        const char* name;
        int32_t format;
        T down, up;
        int64_t button;
        // The table gives line before column, while every report puts the column first.
        uint64_t flags, line, column;
        std::string bytes;
    } cases[] = {
        {"X10 left at 1,1", TTMouseFormatX10, T::LeftMouseDown, T::LeftMouseUp, 0, 0, 0, 0, "\033[M !! | \033[M#!!"},
        {"X10 right with Option", TTMouseFormatX10, T::RightMouseDown, T::RightMouseUp, 1, kOption, 2, 3,
         "\033[M*$# | \033[M+$#"},
        {"X10 middle with Control", TTMouseFormatX10, T::OtherMouseDown, T::OtherMouseUp, 2, kControl, 0, 0,
         "\033[M1!! | \033[M3!!"},
        {"X10 beyond column 223", TTMouseFormatX10, T::LeftMouseDown, T::LeftMouseUp, 0, 0, 0, 400,
         "\033[M \xff! | \033[M#\xff!"},
        {"UTF-8 at column 301", TTMouseFormatUTF8, T::LeftMouseDown, T::LeftMouseUp, 0, 0, 0, 300,
         "\033[M \xc5\x8d! | \033[M#\xc5\x8d!"},
        {"UTF-8 beyond column 2015", TTMouseFormatUTF8, T::LeftMouseDown, T::LeftMouseUp, 0, 0, 0, 9000,
         "\033[M \xdf\xbf! | \033[M#\xdf\xbf!"},
        {"SGR right at 10,5 with Shift", TTMouseFormatSGR, T::RightMouseDown, T::RightMouseUp, 1, kShift, 4, 9,
         "\033[<6;10;5M | \033[<6;10;5m"},
        {"SGR middle release keeps its button", TTMouseFormatSGR, T::OtherMouseDown, T::OtherMouseUp, 2, 0, 0, 0,
         "\033[<1;1;1M | \033[<1;1;1m"},
        {"SGR far column", TTMouseFormatSGR, T::LeftMouseDown, T::LeftMouseUp, 0, 0, 0, 4999,
         "\033[<0;5000;1M | \033[<0;5000;1m"},
        {"SGR column limit", TTMouseFormatSGR, T::LeftMouseDown, T::LeftMouseUp, 0, 0, 0, 200000,
         "\033[<0;100000;1M | \033[<0;100000;1m"},
        {"decimal left at 5,3", TTMouseFormatDecimal, T::LeftMouseDown, T::LeftMouseUp, 0, 0, 2, 4,
         "\033[32;5;3M | \033[35;5;3M"},
        {"Command-right is the middle button", TTMouseFormatSGR, T::RightMouseDown, T::RightMouseUp, 1, kCommand, 0,
         0, "\033[<1;1;1M | \033[<1;1;1m"},
        {"Command-right in X10", TTMouseFormatX10, T::RightMouseDown, T::RightMouseUp, 1, kCommand, 0, 0,
         "\033[M!!! | \033[M#!!"},
    };
    for (const auto& c : cases) {
        modes.trackMouseFormat = c.format;
        EXPECT_EQ(click(c.down, c.up, c.button, c.flags, c.line, c.column), c.bytes) << c.name;
        // After a full click no press may remain outstanding, or the next case would start with
        // state left over from this one.
        EXPECT_FALSE(encoder.didTrackMouseDown()) << c.name;
    }
}

TEST_F(EventEncodingTest, RowsCountFromTheFirstActiveRowAndTheScrollbackIsRowOne) {
    modes.trackMouse = true;
    modes.trackMouseFormat = TTMouseFormatSGR;
    context.lineCount = 100;  // 76 scrollback lines above 24 rows
    const TTEvent press = TTEvent::mouse(TTEventType::LeftMouseDown, 0);
    EXPECT_EQ(mouse(press, 76, 0), "\033[<0;1;1M");
    EXPECT_EQ(mouse(press, 80, 0), "\033[<0;1;5M");
    EXPECT_EQ(mouse(press, 10, 0), "\033[<0;1;1M");
}

TEST_F(EventEncodingTest, WhatIsGivenBackUnderTheTrackingModes) {
    using T = TTEventType;
    // Starts as true so that the first check proves the encoder writes false, and does not merely
    // leave the variable alone.
    bool ignored = true;
    EXPECT_EQ(mouse(TTEvent::mouse(T::LeftMouseDown, 0), 0, 0, &ignored), kGivenBack) << "tracking off";
    EXPECT_FALSE(ignored);
    EXPECT_FALSE(encoder.isEncodingMouseEvents());

    modes.trackMouse = true;
    EXPECT_TRUE(encoder.isEncodingMouseEvents());
    // The flag tells the caller that the event would have been reported had Fn not been held. For
    // events given back for another reason, such as the fourth button below, it is false.
    EXPECT_EQ(mouse(TTEvent::mouse(T::LeftMouseDown, 0, kFn), 0, 0, &ignored), kGivenBack);
    EXPECT_TRUE(ignored) << "given back for Fn only";
    EXPECT_EQ(mouse(TTEvent::wheel(1, kFn), 0, 0, &ignored), kGivenBack);
    EXPECT_TRUE(ignored);
    EXPECT_EQ(mouse(TTEvent::mouse(T::OtherMouseDown, 3), 0, 0, &ignored), kGivenBack) << "a fourth button";
    EXPECT_FALSE(ignored);
    // Releases and drags count only after a reported press. The Fn press and the fourth-button
    // press above were given back, so neither of them lets this release through.
    EXPECT_EQ(mouse(TTEvent::mouse(T::LeftMouseUp, 0), 0, 0), kGivenBack) << "no press was reported";
    EXPECT_EQ(mouse(TTEvent::mouse(T::LeftMouseDragged, 0), 0, 0), kGivenBack);
    EXPECT_EQ(mouse(TTEvent::mouse(T::MouseMoved, 0), 0, 0), kGivenBack) << "motion needs mode 1003";
    EXPECT_EQ(mouse(TTEvent::mouse(T::MouseEntered, 0), 0, 0), kGivenBack);
    EXPECT_EQ(mouse(TTEvent::mouse(T::KeyUp, 0), 0, 0), kGivenBack);

    // A press is reported; its drags are consumed but only reported with mode 1002.
    EXPECT_EQ(mouse(TTEvent::mouse(T::LeftMouseDown, 0), 0, 0), "\033[M !!");
    EXPECT_EQ(mouse(TTEvent::mouse(T::LeftMouseDragged, 0), 0, 5), "");
    modes.trackMouseDragged = true;
    // Motion adds 32 to the button, so a left drag is 0 + 32 + 32 = 64, or @. Column 7 becomes 8 +
    // 32 = 40, which is an opening bracket.
    EXPECT_EQ(mouse(TTEvent::mouse(T::LeftMouseDragged, 0), 0, 7), "\033[M@(!");
    EXPECT_EQ(mouse(TTEvent::mouse(T::LeftMouseDragged, 0), 0, 7), "") << "same cell";
    EXPECT_EQ(mouse(TTEvent::mouse(T::LeftMouseDragged, 0), 1, 7), "\033[M@(\"");
    // A release is reported even though the pointer has not left the last reported cell; the
    // same-cell check applies to motion only.
    EXPECT_EQ(mouse(TTEvent::mouse(T::LeftMouseUp, 0), 1, 7), "\033[M#(\"");
    EXPECT_EQ(mouse(TTEvent::mouse(T::LeftMouseDragged, 0), 1, 8), kGivenBack) << "released";
}

TEST_F(EventEncodingTest, DragsOfEachButton) {
    using T = TTEventType;
    modes.trackMouse = modes.trackMouseDragged = true;
    modes.trackMouseFormat = TTMouseFormatSGR;
    // In SGR the motion bit is plain 32: left 32, middle 33, right 34. Command with the right
    // button counts as middle, so that drag gives 33 too. Control and Shift on a left drag give 32
    // + 16 + 4 = 52.
    const struct {
        T down, drag;
        int64_t button;
        uint64_t flags;
        const char* report;
    } cases[] = {
        {T::LeftMouseDown, T::LeftMouseDragged, 0, 0, "\033[<32;2;1M"},
        {T::RightMouseDown, T::RightMouseDragged, 1, 0, "\033[<34;2;1M"},
        {T::OtherMouseDown, T::OtherMouseDragged, 2, 0, "\033[<33;2;1M"},
        {T::RightMouseDown, T::RightMouseDragged, 1, kCommand, "\033[<33;2;1M"},
        {T::LeftMouseDown, T::LeftMouseDragged, 0, kControl | kShift, "\033[<52;2;1M"},
    };
    for (const auto& c : cases) {
        // An ASSERT is used because without an accepted press the drag would be given back and its
        // comparison would say nothing. Each case drags to the same cell, and the report still
        // comes because a new press at column 0 lies in between.
        ASSERT_NE(mouse(TTEvent::mouse(c.down, c.button, c.flags), 0, 0), kGivenBack);
        EXPECT_EQ(mouse(TTEvent::mouse(c.drag, c.button, c.flags), 0, 1), c.report);
    }
}

TEST_F(EventEncodingTest, MotionIsReportedOnlyWhenTheCellChanges) {
    modes.trackMouse = modes.trackMouseDragged = modes.trackMouseMoved = true;
    modes.trackMouseFormat = TTMouseFormatSGR;
    const TTEvent moved = TTEvent::mouse(TTEventType::MouseMoved, 0);
    // Motion without a button uses button value 3 plus the motion bit: 3 + 32 = 35.
    EXPECT_EQ(mouse(moved, 0, 299), "\033[<35;300;1M");
    EXPECT_EQ(mouse(moved, 0, 299), "");
    EXPECT_EQ(mouse(moved, 0, 300), "\033[<35;301;1M");
    // Forgetting the last cell makes the next motion count as new, so the same position is
    // reported a second time.
    encoder.resetPreviousTrackedCell();  // what mode 1003 does
    EXPECT_EQ(mouse(moved, 0, 300), "\033[<35;301;1M");
    modes.trackMouseFormat = TTMouseFormatX10;
    // The button byte is 35 + 32 = 67, or C. The event position is the same as before, but column
    // 301 now becomes 223, and that differs from the last value reported.
    EXPECT_EQ(mouse(moved, 0, 300), "\033[MC\xff!") << "clamped to 223, a new cell value";
}

TEST_F(EventEncodingTest, AnUnexpectedMouseEventTypeBeeps) {
    // Calls encodeMouseEvent directly, because encodeEvent gives a MouseEntered event back and
    // this branch would not be reached through it.
    encoder.encodeMouseEvent(TTEvent::mouse(TTEventType::MouseEntered, 0), {0, 0});
    EXPECT_EQ(context.beeps, 1);
    EXPECT_EQ(context.written, "");
}

TEST_F(EventEncodingTest, WheelReports) {
    modes.trackMouse = true;
    // The movement is rounded up to whole lines with one report for each, so 2.4 gives three.
    // Wheel up is 64, and 64 + 32 = 96 is the backquote. Wheel down with Shift is 65 + 4 + 32 =
    // 101, or e.
    EXPECT_EQ(mouse(TTEvent::wheel(2.4), 0, 0), "\033[M`!!\033[M`!!\033[M`!!");
    EXPECT_EQ(mouse(TTEvent::wheel(-1, kShift), 0, 0), "\033[Me!!");
    modes.trackMouseFormat = TTMouseFormatSGR;
    EXPECT_EQ(mouse(TTEvent::wheel(0.1), 1, 2), "\033[<64;3;2M") << "any movement is one line";
    EXPECT_EQ(mouse(TTEvent::wheel(0), 0, 0), "") << "consumed, nothing written";
}

TEST_F(EventEncodingTest, WheelRepeatsAreCappedAtTheRowCount) {
    modes.trackMouse = true;
    modes.trackMouseFormat = TTMouseFormatSGR;
    context.rowCount = 5;
    context.lineCount = 5;
    std::string five;
    for (int i = 0; i < 5; ++i) five += "\033[<65;1;1M";
    EXPECT_EQ(mouse(TTEvent::wheel(-1e9), 0, 0), five);
    // Converting an infinite double to an integer is undefined in C++, so the limit has to be
    // applied while the value is still a floating-point number.
    EXPECT_EQ(mouse(TTEvent::wheel(-std::numeric_limits<double>::infinity()), 0, 0), five);
}

TEST_F(EventEncodingTest, AWheelMovementDoesNotArmReleaseReports) {
    using T = TTEventType;
    // Drag reporting is on so that a wheel event which counted as a press would show up as a drag
    // report further down.
    modes.trackMouse = modes.trackMouseDragged = true;
    ASSERT_NE(mouse(TTEvent::wheel(1), 0, 0), kGivenBack);
    EXPECT_FALSE(encoder.didTrackMouseDown());
    // Fn-click selects in the view; its drag and release must not reach the program.
    EXPECT_EQ(mouse(TTEvent::mouse(T::LeftMouseDown, 0, kFn), 0, 0), kGivenBack);
    EXPECT_EQ(mouse(TTEvent::mouse(T::LeftMouseDragged, 0), 0, 4), kGivenBack);
    EXPECT_EQ(mouse(TTEvent::mouse(T::LeftMouseUp, 0), 0, 4), kGivenBack);
}

TEST_F(EventEncodingTest, AReleaseWhileTrackingIsOffEndsTheReportedPress) {
    using T = TTEventType;
    modes.trackMouse = modes.trackMouseDragged = true;
    ASSERT_EQ(mouse(TTEvent::mouse(T::LeftMouseDown, 0), 0, 0), "\033[M !!");
    // Writes through the reference and so turns tracking off in the encoder itself. The press
    // reported before it is still outstanding at this point.
    modes = {};  // the program quits while the button is held
    // The release is given back since nobody is tracking, but it must still end the press. If the
    // press stayed recorded, the drag after the Fn-click would be reported to a program that never
    // saw a button go down.
    EXPECT_EQ(mouse(TTEvent::mouse(T::LeftMouseUp, 0), 0, 0), kGivenBack);
    EXPECT_FALSE(encoder.didTrackMouseDown());

    // The next program's mouse is tracked; an Fn-click selects in the view, unreported.
    modes.trackMouse = modes.trackMouseDragged = true;
    EXPECT_EQ(mouse(TTEvent::mouse(T::LeftMouseDown, 0, kFn), 0, 0), kGivenBack);
    EXPECT_EQ(mouse(TTEvent::mouse(T::LeftMouseDragged, 0), 0, 4), kGivenBack);
    EXPECT_EQ(mouse(TTEvent::mouse(T::LeftMouseUp, 0), 0, 4), kGivenBack);
}

TEST_F(EventEncodingTest, ButtonsBeyondTheMiddleAreNeverReported) {
    using T = TTEventType;
    modes.trackMouse = modes.trackMouseDragged = true;
    modes.trackMouseFormat = TTMouseFormatSGR;
    ASSERT_EQ(mouse(TTEvent::mouse(T::LeftMouseDown, 0), 0, 0), "\033[<0;1;1M");
    // A side button pressed and released during the left drag: its press went back to the view,
    // so its drag and release go back too, and the left press still awaits its release.
    EXPECT_EQ(mouse(TTEvent::mouse(T::OtherMouseDown, 3), 0, 0), kGivenBack);
    // The button number decides here, not the event type: OtherMouseDragged with button 2 is
    // reported as middle, with button 3 it is given back even while another press is outstanding.
    EXPECT_EQ(mouse(TTEvent::mouse(T::OtherMouseDragged, 3), 0, 2), kGivenBack);
    EXPECT_EQ(mouse(TTEvent::mouse(T::OtherMouseUp, 3), 0, 2), kGivenBack);
    EXPECT_EQ(mouse(TTEvent::mouse(T::LeftMouseDragged, 0), 0, 3), "\033[<32;4;1M");
    // The left release still reports button 0 at column 4, which shows that the side button's
    // release did not end the left press.
    EXPECT_EQ(mouse(TTEvent::mouse(T::LeftMouseUp, 0), 0, 3), "\033[<0;4;1m");
}

TEST_F(EventEncodingTest, FocusReports) {
    // Focus reports are off by default, so neither call may write anything until trackFocusInOut
    // is set.
    encoder.didBecomeKey();
    encoder.didResignKey();
    EXPECT_EQ(context.written, "");
    modes.trackFocusInOut = true;
    encoder.didBecomeKey();
    EXPECT_EQ(context.written, "\033[I");
    context.written.clear();
    encoder.didResignKey();
    EXPECT_EQ(context.written, "\033[O");
}

}  // namespace
