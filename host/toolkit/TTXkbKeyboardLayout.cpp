/*
 * Compiles a keymap with libxkbcommon, from rule names, keymap text or the system's configuration,
 * and answers what text a key gives under chosen modifiers. The factories make a context first,
 * then a keymap in it, and hand both to the object, which releases them at its end. A translation
 * builds its own state from the shared keymap, so nothing carries over from one call to the next.
 */
#include "host/toolkit/TTXkbKeyboardLayout.h"

#include "host/foundation/TTLog.h"
#include "host/foundation/TTUnicode.h"

#include <xkbcommon/xkbcommon.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// The keymap compiler's diagnostics go to our log, not to standard error.
void logToSystemLog(xkb_context*, xkb_log_level, const char* format, va_list args) {
    // A longer message is cut to 511 bytes and its terminator.
    char message[512];
    std::vsnprintf(message, sizeof message, format, args);
    std::string text = message;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    TTLog(TTLogLevel::Warning, "xkbcommon: %s", text.c_str());
}

xkb_context* newContext() {
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!context) return nullptr;
    // Level and log function are set before the context is returned, so they already apply while a
    // keymap compiles.
    xkb_context_set_log_level(context, XKB_LOG_LEVEL_ERROR);
    xkb_context_set_log_fn(context, logToSystemLog);
    return context;
}

// Null makes libxkbcommon fall back to its default. The pointer borrows from the string, which
// must outlive its use.
const char* orNull(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

// Trailing blanks go first so that a closing quote is the last character: "us" in quotes followed
// by a space gives us.
std::string unquoted(std::string value) {
    while (!value.empty() && (value.back() == '\r' || value.back() == ' ' || value.back() == '\t')) value.pop_back();
    // The size test keeps a lone quote from being matched with itself.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return value;
}

}  // namespace

// Takes over the caller's reference to both; the destructor gives them back.
TTXkbKeyboardLayout::TTXkbKeyboardLayout(xkb_context* context, xkb_keymap* keymap)
    : context_(context), keymap_(keymap) {}

TTXkbKeyboardLayout::~TTXkbKeyboardLayout() {
    xkb_keymap_unref(keymap_);
    xkb_context_unref(context_);
}

std::shared_ptr<TTXkbKeyboardLayout> TTXkbKeyboardLayout::createFromNames(const Names& names) {
    xkb_context* context = newContext();
    if (!context) return nullptr;
    const xkb_rule_names rules{orNull(names.rules), orNull(names.model), orNull(names.layout), orNull(names.variant),
                               orNull(names.options)};
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &rules, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap) {
        TTLog(TTLogLevel::Error, "Keyboard layout \"%s\" could not be loaded", names.layout.c_str());
        // No object owns the context yet, so it is released by hand.
        xkb_context_unref(context);
        return nullptr;
    }
    return std::shared_ptr<TTXkbKeyboardLayout>(new TTXkbKeyboardLayout(context, keymap));
}

std::shared_ptr<TTXkbKeyboardLayout> TTXkbKeyboardLayout::createFromKeymapString(const std::string& text) {
    xkb_context* context = newContext();
    if (!context) return nullptr;
    // The length is passed along, so the text needs no terminator.
    xkb_keymap* keymap = xkb_keymap_new_from_buffer(context, text.data(), text.size(), XKB_KEYMAP_FORMAT_TEXT_V1,
                                                    XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap) {
        xkb_context_unref(context);
        return nullptr;
    }
    return std::shared_ptr<TTXkbKeyboardLayout>(new TTXkbKeyboardLayout(context, keymap));
}

TTXkbKeyboardLayout::Names TTXkbKeyboardLayout::namesFromKeyboardConfiguration(const std::string& path) {
    Names names;
    std::ifstream file(path);
    std::string line;
    // A file that cannot be opened yields no lines, and the names stay empty. If a key is
    // repeated, the last value wins.
    while (std::getline(file, line)) {
        const auto equals = line.find('=');
        if (equals == std::string::npos || line.starts_with('#')) continue;
        const std::string key = line.substr(0, equals);
        const std::string value = unquoted(line.substr(equals + 1));
        if (key == "XKBMODEL") names.model = value;
        else if (key == "XKBLAYOUT") names.layout = value;
        else if (key == "XKBVARIANT") names.variant = value;
        else if (key == "XKBOPTIONS") names.options = value;
    }
    return names;
}

std::shared_ptr<TTXkbKeyboardLayout> TTXkbKeyboardLayout::createSystemLayout() {
    // libxkbcommon itself takes the XKB_DEFAULT_* variables for fields left empty.
    Names names;
    // Names from the file would override the environment, so the file is read just when no layout
    // variable is set.
    if (!std::getenv("XKB_DEFAULT_LAYOUT")) names = namesFromKeyboardConfiguration("/etc/default/keyboard");
    // A configured layout that does not compile falls through to a second try with empty names,
    // which can also give none.
    if (auto layout = createFromNames(names)) return layout;
    return createFromNames({});
}

uint32_t TTXkbKeyboardLayout::layoutCount() const { return xkb_keymap_num_layouts(keymap_); }

std::u16string TTXkbKeyboardLayout::textForKey(uint16_t keyCode, uint32_t layoutIndex,
                                               uint32_t legacyModifiers) const {
    // A key inside the range but unknown to the keymap gets past this and ends up with no text
    // below.
    if (keyCode < xkb_keymap_min_keycode(keymap_) || keyCode > xkb_keymap_max_keycode(keymap_)) return {};
    struct StateDeleter {
        void operator()(xkb_state* state) const { xkb_state_unref(state); }
    };
    const std::unique_ptr<xkb_state, StateDeleter> state(xkb_state_new(keymap_));
    if (!state) return {};

    static constexpr struct {
        uint32_t legacy;
        const char* name;
    } kModifiers[] = {
        {TTLegacyModifierShift, XKB_MOD_NAME_SHIFT},
        {TTLegacyModifierControl, XKB_MOD_NAME_CTRL},
        {TTLegacyModifierCommand, XKB_MOD_NAME_LOGO},
        {TTLegacyModifierOption, "Mod5"},
    };
    xkb_mod_mask_t depressed = 0;
    for (const auto& modifier : kModifiers) {
        if (!(legacyModifiers & modifier.legacy)) continue;
        const xkb_mod_index_t index = xkb_keymap_mod_get_index(keymap_, modifier.name);
        // A modifier the keymap lacks is left out, as if it were not held. Shift at index 0 and
        // Mod4 at index 6 give the mask 0x41.
        if (index != XKB_MOD_INVALID) depressed |= xkb_mod_mask_t{1} << index;
    }
    // An index past the end falls back to the first layout: 2 in a keymap of two becomes 0.
    const uint32_t layout = layoutIndex < xkb_keymap_num_layouts(keymap_) ? layoutIndex : 0;
    // The zeros are the latched and locked modifiers and the depressed and latched layouts, so
    // Caps Lock or a latch cannot affect the result.
    xkb_state_update_mask(state.get(), depressed, 0, 0, 0, 0, layout);

    // The Delete (backspace) key is U+007F in key events; keep the translation consistent with them.
    if (xkb_state_key_get_one_sym(state.get(), keyCode) == XKB_KEY_BackSpace) return u"\x7f";
    // The first call just measures, without the terminator. Control is already applied here:
    // Control-a gives U+0001. A dead key measures 0.
    const int length = xkb_state_key_get_utf8(state.get(), keyCode, nullptr, 0);
    if (length <= 0) return {};
    // The second call also writes a terminator, hence the extra byte: a two-byte é needs 3, and
    // the resize then trims it to 2.
    std::string utf8(static_cast<size_t>(length) + 1, '\0');
    xkb_state_key_get_utf8(state.get(), keyCode, utf8.data(), utf8.size());
    utf8.resize(static_cast<size_t>(length));
    return TTUnicodeUTF16FromUTF8(utf8);
}
