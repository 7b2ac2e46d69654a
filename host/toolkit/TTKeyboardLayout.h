#pragma once
// The keyboard-layout translation: the text a key gives under chosen modifiers, worked out on a
// state of its own, so that the user's typing (a pending dead key, a compose sequence, latched
// or locked modifiers) is neither used nor changed. TTXkbKeyboardLayout is the real one.

#include <cstdint>
#include <memory>
#include <string>

// Modifier bits of the translation.
inline constexpr uint32_t TTLegacyModifierCommand = 0x0100;
inline constexpr uint32_t TTLegacyModifierShift = 0x0200;
inline constexpr uint32_t TTLegacyModifierOption = 0x0800;
inline constexpr uint32_t TTLegacyModifierControl = 0x1000;

class TTKeyboardLayout {
public:
    virtual ~TTKeyboardLayout() = default;

    // The text of the key (an XKB keycode) in the given layout index with exactly the given
    // modifiers; empty for a dead key, a key without text or a key the layout does not have.
    virtual std::u16string textForKey(uint16_t keyCode, uint32_t layoutIndex, uint32_t legacyModifiers) const = 0;

    // The layout the key-event helpers use: the system's layout until one is set. May be none
    // when no layout could be loaded. Main thread.
    static std::shared_ptr<const TTKeyboardLayout> current();
    // Installs a layout; none goes back to the system's.
    static void setCurrent(std::shared_ptr<const TTKeyboardLayout> layout);
};
