/*
 * Matches key events against a few menu shortcuts, works out which character a key gives under
 * other modifiers, and makes altered copies of events. The zoom tests look at the event's own
 * character and then ask the current keyboard layout for the key's other level, so they depend on
 * a pair of characters and not on a key code. Lookups that find nothing give 0, which matches no
 * shortcut character.
 */
#include "Vizadera/engine/TTMenuEvent.h"

#include "host/toolkit/TTKeyboardLayout.h"

namespace {

// Only these five flags are compared, and exactly: an extra Option fails a match, while flags
// outside the mask are ignored.
constexpr uint64_t kEquivalentFlags = TTEventModifierShift | TTEventModifierControl | TTEventModifierOption |
                                      TTEventModifierCommand | TTEventModifierNumericPad;

bool isKeyDownWithFlags(const TTEvent& event, uint64_t flags) {
    return event.type == TTEventType::KeyDown && (event.modifierFlags & kEquivalentFlags) == flags;
}

bool isKeyEvent(const TTEvent& event) {
    return event.type == TTEventType::KeyDown || event.type == TTEventType::KeyUp ||
           event.type == TTEventType::FlagsChanged;
}

}  // namespace

namespace TTMenuEvent {

bool isCommandEqualBelowPlusKeyDown(const TTEvent& event) {
    // Both characters must sit on one key: "=" as typed, and "+" when the layout is asked for
    // Shift.
    return isKeyDownWithFlags(event, TTEventModifierCommand) && event.charactersIgnoringModifiers == u"=" &&
           characterCodeWithOstrelModifiers(event, TTLegacyModifierShift) == u'+';
}

bool isCommandUnderscoreAboveMinusKeyDown(const TTEvent& event) {
    return isKeyDownWithFlags(event, TTEventModifierShift | TTEventModifierCommand) &&
           event.charactersIgnoringModifiers == u"_" && characterCodeWithOstrelModifiers(event, 0) == u'-';
}

bool isCommandShiftLeftArrowDown(const TTEvent& event) {
    return isKeyDownWithFlags(event, TTEventModifierShift | TTEventModifierCommand | TTEventModifierNumericPad) &&
           !event.charactersIgnoringModifiers.empty() &&
           event.charactersIgnoringModifiers.front() == TTLeftArrowFunctionKey;
}

bool isCommandShiftRightArrowDown(const TTEvent& event) {
    return isKeyDownWithFlags(event, TTEventModifierShift | TTEventModifierCommand | TTEventModifierNumericPad) &&
           event.charactersIgnoringModifiers == std::u16string(1, TTRightArrowFunctionKey);
}

uint16_t characterCodeWithModifierFlags(const TTEvent& event, uint64_t modifierFlags) {
    uint32_t legacy = 0;
    if (modifierFlags & TTEventModifierShift) legacy |= TTLegacyModifierShift;
    if (modifierFlags & TTEventModifierOption) legacy |= TTLegacyModifierOption;
    if (modifierFlags & TTEventModifierControl) legacy |= TTLegacyModifierControl;
    if (modifierFlags & TTEventModifierCommand) legacy |= TTLegacyModifierCommand;
    if (legacy != 0) return characterCodeWithOstrelModifiers(event, legacy);
    // This takes the event's own text, whereas characterCodeWithOstrelModifiers with 0 asks the
    // layout for the unmodified key.
    return event.charactersIgnoringModifiers.empty() ? 0 : event.charactersIgnoringModifiers.front();
}

uint16_t characterCodeWithOstrelModifiers(const TTEvent& event, uint32_t legacyModifiers) {
    if (!isKeyEvent(event)) return 0;
    const auto layout = TTKeyboardLayout::current();
    if (!layout) return 0;
    // The layout translates on a state of its own: the user's pending dead key stays pending.
    const std::u16string text = layout->textForKey(event.keyCode, event.keyboardLayoutIndex, legacyModifiers);
    // Empty text and text of two units, such as a surrogate pair, give 0 because the result holds
    // one unit.
    return text.size() == 1 ? text.front() : 0;
}

TTEvent eventByChangingKeyEvent(const TTEvent& event, const std::u16string& characters) {
    return eventByChangingKeyEvent(event, characters, event.modifierFlags);
}

TTEvent eventByChangingKeyEvent(const TTEvent& event, const std::u16string& characters, uint64_t modifierFlags) {
    // The copy keeps the key code, so a later layout lookup on it still goes by the original key
    // and not by the new characters.
    TTEvent changed = event;
    changed.modifierFlags = modifierFlags;
    changed.characters = characters;
    changed.charactersIgnoringModifiers = characters;
    return changed;
}

}  // namespace TTMenuEvent
