// Key-event helpers: layout-independent key equivalents, the character a key gives under chosen
// modifiers, and changing a key event's characters.

#include "Vizadera/engine/TTMenuEvent.h"

#include "FakeKeyboardLayout.h"

#include <gtest/gtest.h>

namespace {

constexpr uint64_t kShift = TTEventModifierShift;
constexpr uint64_t kOption = TTEventModifierOption;
constexpr uint64_t kCommand = TTEventModifierCommand;
constexpr uint64_t kPad = TTEventModifierNumericPad;
constexpr uint16_t kEqualKey = 21, kMinusKey = 20, kAKey = 38;

TEST(TTMenuEvent, ZoomEquivalentsFollowTheLayoutNotTheKeyPosition) {
    ScopedFakeLayout layout;
    // Two things must hold for zoom in: the event carries "=" with Command and no Shift, and the
    // layout gives "+" for the same key with Shift.
    layout->add(kEqualKey, TTLegacyModifierShift, u"+");
    layout->add(kMinusKey, 0, u"-");

    EXPECT_TRUE(TTMenuEvent::isCommandEqualBelowPlusKeyDown(TTEvent::keyDown(u"=", kCommand, kEqualKey)));
    EXPECT_FALSE(TTMenuEvent::isCommandEqualBelowPlusKeyDown(TTEvent::keyDown(u"+", u"=", kCommand | kShift, kEqualKey)))
        << "its flags include Shift";
    TTEvent keyUp = TTEvent::keyDown(u"=", kCommand, kEqualKey);
    keyUp.type = TTEventType::KeyUp;
    EXPECT_FALSE(TTMenuEvent::isCommandEqualBelowPlusKeyDown(keyUp));
    // Zoom out is the mirror image: the event itself has Shift and "_", and the layout has to give
    // "-" for that key without modifiers.
    EXPECT_TRUE(TTMenuEvent::isCommandUnderscoreAboveMinusKeyDown(
        TTEvent::keyDown(u"_", u"_", kCommand | kShift, kMinusKey)));
    EXPECT_FALSE(TTMenuEvent::isCommandUnderscoreAboveMinusKeyDown(TTEvent::keyDown(u"_", u"_", kCommand, kMinusKey)));

    // A layout where the "=" key gives "*" with Shift: not the zoom-in key.
    layout->add(kEqualKey, TTLegacyModifierShift, u"*");
    // The event is the one accepted at the start; what differs is the layout, where the later add
    // for the same key and modifiers must win over the earlier one.
    EXPECT_FALSE(TTMenuEvent::isCommandEqualBelowPlusKeyDown(TTEvent::keyDown(u"=", kCommand, kEqualKey)));
    layout->add(kMinusKey, 0, u"\u00df");
    EXPECT_FALSE(TTMenuEvent::isCommandUnderscoreAboveMinusKeyDown(
        TTEvent::keyDown(u"_", u"_", kCommand | kShift, kMinusKey)));
}

TEST(TTMenuEvent, TabSwitchArrows) {
    // The arrows are recognised by their character, a single function-key code unit, and no key
    // code is passed here.
    const std::u16string left(1, TTLeftArrowFunctionKey), right(1, TTRightArrowFunctionKey);
    const uint64_t flags = kShift | kCommand | kPad;
    EXPECT_TRUE(TTMenuEvent::isCommandShiftLeftArrowDown(TTEvent::keyDown(left, flags)));
    EXPECT_TRUE(TTMenuEvent::isCommandShiftRightArrowDown(TTEvent::keyDown(right, flags)));
    // The flags have to fit in both directions: an added Option is refused, and so is a missing
    // keypad flag on the next line.
    EXPECT_FALSE(TTMenuEvent::isCommandShiftLeftArrowDown(TTEvent::keyDown(left, flags | kOption)));
    EXPECT_FALSE(TTMenuEvent::isCommandShiftLeftArrowDown(TTEvent::keyDown(left, kShift | kCommand)));
    EXPECT_FALSE(TTMenuEvent::isCommandShiftLeftArrowDown(TTEvent::keyDown(right, flags)));
    EXPECT_FALSE(TTMenuEvent::isCommandShiftRightArrowDown(TTEvent::keyDown(left, flags)));
    // An event with no characters has no first unit to look at and must simply not match.
    EXPECT_FALSE(TTMenuEvent::isCommandShiftLeftArrowDown(TTEvent::keyDown(u"", flags)));
}

TEST(TTMenuEvent, CharacterCodes) {
    ScopedFakeLayout layout;
    layout->add(kAKey, TTLegacyModifierOption, u"\u00e5");
    // U+1D400 lies above U+FFFF, so UTF-16 stores it as the pair D835 DC00, which a single
    // character code cannot hold.
    layout->add(kAKey, TTLegacyModifierShift | TTLegacyModifierOption, u"\U0001D400");  // two units
    const TTEvent a = TTEvent::keyDown(u"a", 0, kAKey);

    // The fake layout has no entry for the bare key, so this "a" comes from the event's own text;
    // the event with empty text further down gives 0 for the same reason.
    EXPECT_EQ(TTMenuEvent::characterCodeWithModifierFlags(a, 0), u'a');
    EXPECT_EQ(TTMenuEvent::characterCodeWithModifierFlags(a, kPad), u'a') << "the keypad flag is no modifier";
    // The event's Option flag has to be translated to the legacy Option bit before the layout is
    // asked, as the entries are stored under legacy modifiers.
    EXPECT_EQ(TTMenuEvent::characterCodeWithModifierFlags(a, kOption), 0xE5);
    EXPECT_EQ(TTMenuEvent::characterCodeWithModifierFlags(a, kOption | kShift), 0) << "two UTF-16 units";
    EXPECT_EQ(TTMenuEvent::characterCodeWithModifierFlags(a, kCommand), 0) << "nothing in the layout";
    EXPECT_EQ(TTMenuEvent::characterCodeWithModifierFlags(TTEvent::keyDown(u"", 0, kAKey), 0), 0);
    // This variant takes legacy modifier bits directly instead of event flags.
    EXPECT_EQ(TTMenuEvent::characterCodeWithOstrelModifiers(TTEvent::mouse(TTEventType::LeftMouseDown, 0),
                                                           TTLegacyModifierOption),
              0)
        << "not a key event";
}

TEST(TTMenuEvent, ChangingAKeyEventKeepsEverythingButItsTextAndFlags) {
    // The two texts differ and the other fields get distinctive values, so a field that was
    // dropped or mixed up in the copy shows up below.
    TTEvent event = TTEvent::keyDown(u"\u00e9", u"e", kOption, 26);
    event.isARepeat = true;
    event.timestamp = 12.5;
    event.windowNumber = 7;
    event.locationX = 3;
    event.keyboardLayoutIndex = 1;

    // With no flags argument the old flags stay, while the new text replaces both strings,
    // including the "e" that ignored the modifiers.
    const TTEvent same = TTMenuEvent::eventByChangingKeyEvent(event, u"\u2327");
    EXPECT_EQ(same.characters, u"\u2327");
    EXPECT_EQ(same.charactersIgnoringModifiers, u"\u2327");
    EXPECT_EQ(same.modifierFlags, kOption);
    EXPECT_EQ(same.keyCode, 26);
    EXPECT_TRUE(same.isARepeat);
    EXPECT_EQ(same.timestamp, 12.5);
    EXPECT_EQ(same.windowNumber, 7);
    EXPECT_EQ(same.locationX, 3);
    EXPECT_EQ(same.keyboardLayoutIndex, 1u);
    EXPECT_EQ(same.type, TTEventType::KeyDown);

    // Flags that are passed replace the old ones and are not added to them: Option is gone from
    // the result.
    EXPECT_EQ(TTMenuEvent::eventByChangingKeyEvent(event, u"x", kCommand).modifierFlags, kCommand);
}

}  // namespace
