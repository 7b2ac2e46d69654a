#pragma once
// Key-event helpers: key equivalents recognised whatever the keyboard layout, the character a key
// gives under chosen modifiers, and a key event with other characters.

#include "host/toolkit/TTEvent.h"

#include <cstdint>
#include <string>

namespace TTMenuEvent {

// Command with the key that gives "=" and, with Shift, "+" (zoom in).
bool isCommandEqualBelowPlusKeyDown(const TTEvent& event);
// Shift-Command with the key that gives "_" and, unshifted, "-" (zoom out).
bool isCommandUnderscoreAboveMinusKeyDown(const TTEvent& event);
// Shift-Command with the left or right arrow (the arrows carry the keypad flag).
bool isCommandShiftLeftArrowDown(const TTEvent& event);
bool isCommandShiftRightArrowDown(const TTEvent& event);

// The character the key gives with the Shift, Option, Control and Command of `modifierFlags`;
// with none of them, the first unit of the characters ignoring modifiers. 0 for none.
uint16_t characterCodeWithModifierFlags(const TTEvent& event, uint64_t modifierFlags);
// The character the key gives in the current layout with exactly these modifiers
// (TTLegacyModifier bits): one UTF-16 unit, else 0. The user's dead-key state is not touched.
uint16_t characterCodeWithOstrelModifiers(const TTEvent& event, uint32_t legacyModifiers);

// A copy of a key event with the string as both its characters and its characters ignoring
// modifiers, and the event's own or the given modifier flags.
TTEvent eventByChangingKeyEvent(const TTEvent& event, const std::u16string& characters);
TTEvent eventByChangingKeyEvent(const TTEvent& event, const std::u16string& characters, uint64_t modifierFlags);

}  // namespace TTMenuEvent
