// Key-down events of the encoder: the key tables and the order in which they apply.

#include "Vizadera/engine/TTMenuEvent.h"
#include "Vizadera/engine/TTVT100EventEncoding.h"

#include "host/foundation/TTUnicode.h"

#include <algorithm>
#include <array>
#include <string>

namespace {

// One key with both of its sequences; the new-line and keypad modes have no bearing on these, only
// applicationCursor picks between the two.
struct CursorKey {
    char16_t key;
    const char* application;  // applicationCursor on
    const char* normal;
};

constexpr std::array<CursorKey, 6> kCursorKeys{{
    {TTUpArrowFunctionKey, "\033OA", "\033[A"},
    {TTDownArrowFunctionKey, "\033OB", "\033[B"},
    {TTLeftArrowFunctionKey, "\033OD", "\033[D"},
    {TTRightArrowFunctionKey, "\033OC", "\033[C"},
    {TTHomeFunctionKey, "\033OH", "\033[H"},
    {TTEndFunctionKey, "\033OF", "\033[F"},
}};

struct KeypadKey {
    char16_t key;
    const char* bytes;
};

// Sorted by key, searched by bisection.
constexpr std::array<KeypadKey, 13> kStrictKeypad{{
    {u'+', "\033Ol"}, {u'-', "\033Om"}, {u'.', "\033On"}, {u'0', "\033Op"}, {u'1', "\033Oq"},
    {u'2', "\033Or"}, {u'3', "\033Os"}, {u'4', "\033Ot"}, {u'5', "\033Ou"}, {u'6', "\033Ov"},
    {u'7', "\033Ow"}, {u'8', "\033Ox"}, {u'9', "\033Oy"},
}};

constexpr char16_t kYenSign = 0xA5;
// Control-Y yields the same 0x19, so each use of this code also checks that the key pressed was
// Tab.
constexpr char16_t kBackTab = 0x19;
constexpr char16_t kFirstFunctionKey = 0xF700;  // the function keys' private-use codes
constexpr char16_t kLastFunctionKey = 0xF8FF;

// The range test relies on the four arrow codes being consecutive, with Up first and Right last.
bool isArrow(char16_t k) { return k >= TTUpArrowFunctionKey && k <= TTRightArrowFunctionKey; }

const CursorKey* cursorKey(char16_t k) {
    const auto found = std::find_if(kCursorKeys.begin(), kCursorKeys.end(), [k](const CursorKey& c) { return c.key == k; });
    return found == kCursorKeys.end() ? nullptr : &*found;
}

const KeypadKey* strictKeypadKey(char16_t k) {
    // The bisection gives the first entry not below k, which may be a different key: a comma
    // (0x2C) lands on the minus sign (0x2D). The equality test turns such a near miss into null.
    const auto found = std::lower_bound(kStrictKeypad.begin(), kStrictKeypad.end(), k,
                                        [](const KeypadKey& entry, char16_t key) { return entry.key < key; });
    return found != kStrictKeypad.end() && found->key == k ? &*found : nullptr;
}

bool isASCIILetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

}  // namespace

// The rules run in order and the first match ends the search, so moving a step changes which one
// wins. Null means the event is used up; returning the event leaves it to the caller.
const TTEvent* TTVT100EventEncoding::encodeKeyDownEvent(const TTEvent& event) {
    const TTVT100EncoderModes modes = encoderModes();
    if (event.isARepeat && !modes.autoRepeat) return nullptr;

    // Without characters k becomes 0xFFFF, which enters the branch for high codes, matches nothing
    // and lets the event go back. A zero here would count as a control character further down and
    // be swallowed.
    const char16_t k = event.characters.empty() ? char16_t{0xFFFF} : event.characters.front();
    const char16_t unmodified = event.charactersIgnoringModifiers.empty() ? char16_t{0} : event.charactersIgnoringModifiers.front();
    const uint64_t flags = event.modifierFlags;

    // Tested before the Option block, so Option-Return gets no ESC in this mode. With the mode
    // off, Return passes on to the control-character step and is sent as it came.
    if (k == u'\r' && modes.linefeedNewline) {
        send("\r\n");
        return nullptr;
    }

    if ((flags & TTEventModifierOption) && useOptionAsMetaKey()) {
        // An arrow does not return here: Option-Up writes ESC, then runs on to the cursor-key
        // table, which writes ESC [ A or ESC O A.
        if (isArrow(k)) {
            send("\033");  // the arrow's own sequence follows
        } else if (k == kBackTab && event.keyCode == TTKeyCodeTab) {
            send("\033\033[Z");
            return nullptr;
        } else {
            // ESC and the whole character the key gives without Option, in UTF-8: a Cyrillic key
            // must not turn into ESC and a Latin letter. No character (a failed lookup, a
            // function key's private code): the event goes back.
            const char16_t c = TTMenuEvent::characterCodeWithModifierFlags(event, flags & ~TTEventModifierOption);
            // Only one UTF-16 unit is at hand, and half of a surrogate pair has no UTF-8 form of
            // its own.
            if (c == 0 || (c >= 0xD800 && c <= 0xDFFF) || (c >= kFirstFunctionKey && c <= kLastFunctionKey))
                return &event;
            // A key giving "b" sends 1B 62; a Cyrillic U+0436 sends 1B D0 B6.
            std::string bytes = "\033";
            bytes += TTUnicodeUTF8FromUTF16(std::u16string_view(&c, 1));
            send(bytes);
            return nullptr;
        }
    }

    // Once k is this high, none of the else branches is tried. Other characters of the range, such
    // as U+00E9, drop out of the chain and go back as ordinary text.
    if (k >= kYenSign) {
        if (const CursorKey* entry = cursorKey(k)) {
            send(modes.applicationCursor ? entry->application : entry->normal);
            return nullptr;
        }
        if (k == TTPageUpFunctionKey) {
            send("\033[5~");
            return nullptr;
        }
        if (k == TTPageDownFunctionKey) {
            send("\033[6~");
            return nullptr;
        }
        if (k == kYenSign) {
            send("\\");
            return nullptr;
        }
    } else if (const KeypadKey* entry = strictKeypadKey(k)) {
        // The table also matches the digits of the main row, so the NumericPad flag is needed to
        // tell them apart. If one of the three conditions fails, the digit falls through to the
        // end and is returned as text.
        if ((flags & TTEventModifierNumericPad) && modes.applicationKeypad && strictVTKeypad()) {
            send(entry->bytes);
            return nullptr;
        }
    } else if (k == 0x03 && unmodified == 0x03) {
        // Keypad Enter (Control-C has "c" ignoring modifiers).
        if (modes.applicationKeypad && strictVTKeypad()) send("\033OM");
        else send(modes.linefeedNewline ? "\r\n" : "\r");
        return nullptr;
    } else if (k == kBackTab && event.keyCode == TTKeyCodeTab) {
        send("\033[Z");
        return nullptr;
    } else if (k == u'|' && unmodified == kYenSign && (flags & TTEventModifierControl)) {
        // Octal 034 is 0x1C, the control code of the backslash (0x5C & 0x1F), in line with the yen
        // key itself sending a backslash.
        send("\034");
        return nullptr;
    } else if (k == 0x7F) {
        send(deleteSendsBackspace() ? "\b" : "\177");
        return nullptr;
    }

    // Control-Shift-A has k = 0x01 and an unmodified "A", and 0x41 & 0x1F is 0x01, so the event
    // goes back. Control-A without Shift is sent as 0x01, and Shift-Return is sent too because its
    // character is no letter.
    if (k < 0x20 || k == 0x7F) {
        // Control-Shift with a letter goes to the text-input system, which decides what it sends.
        if ((flags & TTEventModifierShift) && event.charactersIgnoringModifiers.size() == 1 &&
            isASCIILetter(unmodified) && (unmodified & 0x1F) == k)
            return &event;
        sendUTF16(event.characters);
        return nullptr;
    }
    return &event;
}
