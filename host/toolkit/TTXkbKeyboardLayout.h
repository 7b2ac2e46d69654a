#pragma once
// The keyboard layout through libxkbcommon: a compiled keymap, and a fresh state of its own for
// every translation, so that the user's modifiers, dead keys and compose sequences (which live in
// the input method, never here) stay as they are.

#include "host/toolkit/TTKeyboardLayout.h"

#include <memory>
#include <string>

struct xkb_context;
struct xkb_keymap;

class TTXkbKeyboardLayout : public TTKeyboardLayout {
public:
    // Rule names as the keyboard configuration gives them; empty fields take libxkbcommon's
    // defaults (or its XKB_DEFAULT_* environment variables).
    struct Names {
        std::string rules;
        std::string model;
        std::string layout;
        std::string variant;
        std::string options;
    };

    // None when the keymap cannot be compiled (no keyboard data, unknown layout).
    static std::shared_ptr<TTXkbKeyboardLayout> createFromNames(const Names& names);
    // From a whole keymap in text form, as a display server hands it out.
    static std::shared_ptr<TTXkbKeyboardLayout> createFromKeymapString(const std::string& keymap);
    // The system's layout: the XKB_DEFAULT_* environment variables, else the console keyboard
    // configuration (/etc/default/keyboard), else libxkbcommon's defaults.
    static std::shared_ptr<TTXkbKeyboardLayout> createSystemLayout();
    // Reads XKBMODEL, XKBLAYOUT, XKBVARIANT and XKBOPTIONS from a keyboard configuration file.
    static Names namesFromKeyboardConfiguration(const std::string& path);

    ~TTXkbKeyboardLayout() override;
    TTXkbKeyboardLayout(const TTXkbKeyboardLayout&) = delete;
    TTXkbKeyboardLayout& operator=(const TTXkbKeyboardLayout&) = delete;

    // Shift is Shift, Control is Control, Command is the Super modifier (Mod4), Option is the
    // third level (Mod5, AltGr in the standard layouts): the layout's Option characters.
    std::u16string textForKey(uint16_t keyCode, uint32_t layoutIndex, uint32_t legacyModifiers) const override;

    uint32_t layoutCount() const;

private:
    TTXkbKeyboardLayout(xkb_context* context, xkb_keymap* keymap);
    xkb_context* context_;
    xkb_keymap* keymap_;
};
