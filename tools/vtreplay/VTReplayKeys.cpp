#include "tools/vtreplay/VTReplayKeys.h"

#include "Vizadera/engine/TTStandInTabController.h"
#include "Vizadera/engine/TTVT100Emulator.h"
#include "host/foundation/TTUnicode.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

namespace {

// `keypad` adds the numeric pad modifier to the event. A `keyCode` of 0 means the table has no
// code for the key.
struct NamedKey {
    char16_t character;
    bool keypad;
    uint16_t keyCode;
};

// The table is built on the first call and shared afterwards. Names match exactly, in lower case;
// a word not found here is treated as text by parseKey().
const std::map<std::string, NamedKey>& namedKeys() {
    static const std::map<std::string, NamedKey> keys = [] {
        // Backtab has a character of its own but shares the key code of tab.
        std::map<std::string, NamedKey> k{
            {"up", {TTUpArrowFunctionKey, true, 0}},       {"down", {TTDownArrowFunctionKey, true, 0}},
            {"left", {TTLeftArrowFunctionKey, true, 0}},   {"right", {TTRightArrowFunctionKey, true, 0}},
            {"home", {TTHomeFunctionKey, false, 0}},       {"end", {TTEndFunctionKey, false, 0}},
            {"begin", {TTBeginFunctionKey, false, 0}},     {"pageup", {TTPageUpFunctionKey, false, 0}},
            {"pagedown", {TTPageDownFunctionKey, false, 0}}, {"forwarddelete", {TTDeleteFunctionKey, false, 0}},
            {"insert", {TTInsertFunctionKey, false, 0}},   {"return", {u'\r', false, 0}},
            {"enter", {0x03, true, 0}},                    {"tab", {u'\t', false, TTKeyCodeTab}},
            {"backtab", {0x19, false, TTKeyCodeTab}},      {"backspace", {0x7F, false, 0}},
            {"escape", {0x1B, false, 0}},                  {"space", {u' ', false, 0}},
        };
        // The function key characters are consecutive, so f1 is the base itself and f35 is the
        // base plus 34.
        for (int i = 1; i <= 35; ++i)
            k["f" + std::to_string(i)] = {static_cast<char16_t>(TTF1FunctionKey + i - 1), false, 0};
        return k;
    }();
    return keys;
}

// Reads exactly `digits` hex digits, in either case: "1b" gives 1, then 1 * 16 + 11 = 27. The
// length is checked first, so a short escape at the end of the text fails without reading past it.
// After a failure `value` may hold a partial result.
bool hexValue(const std::string& text, size_t from, size_t digits, uint32_t& value) {
    if (from + digits > text.size()) return false;
    value = 0;
    for (size_t i = from; i < from + digits; ++i) {
        const char c = text[i];
        value <<= 4;
        if (c >= '0' && c <= '9') value |= c - '0';
        else if (c >= 'a' && c <= 'f') value |= c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') value |= c - 'A' + 10;
        else return false;
    }
    return true;
}

// Text with the escapes of the file format, as UTF-16.
std::optional<std::u16string> unescape(const std::string& text) {
    // Plain characters and the simple escapes gather here as UTF-8 and are converted a run at a
    // time, so a multi-byte character is not cut apart.
    std::string utf8;
    std::u16string out;
    auto flush = [&] {
        out += TTUnicodeUTF16FromUTF8(utf8);
        utf8.clear();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            utf8 += text[i];
            continue;
        }
        // A backslash at the very end has nothing to escape and makes the text invalid.
        if (++i == text.size()) return std::nullopt;
        uint32_t value = 0;
        switch (text[i]) {
        case 'e': utf8 += '\033'; break;
        case 'r': utf8 += '\r'; break;
        case 'n': utf8 += '\n'; break;
        case 't': utf8 += '\t'; break;
        case 'b': utf8 += '\b'; break;
        case '\\': utf8 += '\\'; break;
        case 'x':
            if (!hexValue(text, i + 1, 2, value)) return std::nullopt;
            flush();
            out += static_cast<char16_t>(value);
            // Steps onto the last digit; the loop's own increment moves past it.
            i += 2;
            break;
        case 'u':
            if (!hexValue(text, i + 1, 4, value)) return std::nullopt;
            flush();
            out += static_cast<char16_t>(value);
            i += 4;
            break;
        default: return std::nullopt;
        }
    }
    flush();
    return out;
}

// Adds the flag to those already set, so modifiers may come in any order or repeat. An unknown
// word leaves `flags` untouched, which lets parseKey() go on to try its other words.
bool modifierFlag(const std::string& word, uint64_t& flags) {
    static const std::map<std::string, uint64_t> modifiers{
        {"shift", TTEventModifierShift},     {"control", TTEventModifierControl},
        {"option", TTEventModifierOption},   {"command", TTEventModifierCommand},
        {"fn", TTEventModifierFunction},     {"keypad", TTEventModifierNumericPad},
    };
    const auto found = modifiers.find(word);
    if (found == modifiers.end()) return false;
    flags |= found->second;
    return true;
}

bool number(const std::string& word, uint64_t& value) {
    // strtoull() would accept signs, leading blanks and trailing text, so anything but digits is
    // refused beforehand. A number too large for 64 bits becomes the largest value, not an error.
    if (word.empty() || word.find_first_not_of("0123456789") != std::string::npos) return false;
    value = std::strtoull(word.c_str(), nullptr, 10);
    return true;
}

// ASCII letters only, because the caller makes them upper case by clearing bit 0x20.
bool isLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// Builds a key-down event from "key KEY ...". The words after KEY are read first, since shift and
// control decide which characters the key produces.
std::optional<TTEvent> parseKey(const std::vector<std::string>& words, std::string& error) {
    if (words.size() < 2) {
        error = "key without a key";
        return std::nullopt;
    }
    TTEvent event;
    event.type = TTEventType::KeyDown;
    // Held back until the end, so that it replaces the value derived from the key, whichever
    // branch below sets it.
    std::optional<std::u16string> ignoring;
    for (size_t i = 2; i < words.size(); ++i) {
        const std::string& word = words[i];
        uint64_t code = 0;
        if (modifierFlag(word, event.modifierFlags)) continue;
        // A `code=` above 65535 or an `ignoring=` with a bad escape fails its condition and falls
        // through to the "unknown word" error.
        if (word == "repeat") {
            event.isARepeat = true;
        } else if (word.starts_with("code=") && number(word.substr(5), code) && code <= 0xFFFF) {
            event.keyCode = static_cast<uint16_t>(code);
        } else if (word.starts_with("ignoring=") && unescape(word.substr(9))) {
            ignoring = unescape(word.substr(9));
        } else {
            error = "unknown word \"" + word + "\"";
            return std::nullopt;
        }
    }
    const auto named = namedKeys().find(words[1]);
    if (named != namedKeys().end()) {
        // Named keys keep their table character whatever the modifiers: `key space control` still
        // carries a space, with the control flag set.
        event.characters = std::u16string(1, named->second.character);
        event.charactersIgnoringModifiers = event.characters;
        if (named->second.keypad) event.modifierFlags |= TTEventModifierNumericPad;
        // A code given on the line wins over the table's. `code=0` counts as none, so tab would
        // still get its own.
        if (named->second.keyCode && !event.keyCode) event.keyCode = named->second.keyCode;
    } else {
        const auto text = unescape(words[1]);
        if (!text) {
            error = "bad escape in \"" + words[1] + "\"";
            return std::nullopt;
        }
        std::u16string characters = *text;
        // Applies to a single letter: 'a' (0x61) becomes 'A' (0x41). Longer text keeps its case,
        // and shift remains only as a flag.
        if (characters.size() == 1 && isLetter(characters[0]) && event.hasModifier(TTEventModifierShift))
            characters[0] = static_cast<char16_t>(characters[0] & ~0x20);
        // Taken after shift but before control, so `key a control shift` has "A" here and U+0001
        // as its characters.
        event.charactersIgnoringModifiers = characters;
        if (characters.size() == 1 && event.hasModifier(TTEventModifierControl)) {
            // Control keeps the low five bits: 'a' (0x61) gives 0x01 and '[' (0x5B) gives 0x1B.
            // '?' becomes 0x7F, and characters outside these ranges, such as digits, stay as they
            // are.
            const char16_t c = characters[0];
            if (c == u'?') characters[0] = 0x7F;
            else if ((c >= u'@' && c <= u'_') || (c >= u'a' && c <= u'z')) characters[0] = c & 0x1F;
        }
        event.characters = characters;
    }
    if (ignoring) event.charactersIgnoringModifiers = *ignoring;
    return event;
}

// Needs at least one word; the caller skips blank lines. On failure `error` holds the reason
// without the line number, which the caller adds.
std::optional<VTReplayEvent> parseLine(const std::vector<std::string>& words, std::string& error) {
    VTReplayEvent result;
    const std::string& verb = words[0];
    if (verb == "key") {
        auto event = parseKey(words, error);
        if (!event) return std::nullopt;
        result.event = *event;
        return result;
    }
    // A focus line with any other wording matches no later branch either and ends as an unknown
    // event.
    if (verb == "focus" && words.size() == 2 && (words[1] == "in" || words[1] == "out")) {
        result.kind = words[1] == "in" ? VTReplayEvent::Kind::FocusIn : VTReplayEvent::Kind::FocusOut;
        return result;
    }

    // Index of the first unread word. Button and wheel lines move it to 2 past their extra
    // argument, a move leaves it at 1, and the shared code below reads the line and column from
    // there.
    size_t next = 1;
    // A reference into `result`, so the wheel branch can replace the whole event by assignment.
    TTEvent& event = result.event;
    if (verb == "press" || verb == "release" || verb == "drag") {
        if (words.size() < 4) {
            error = verb + " needs a button, a line and a column";
            return std::nullopt;
        }
        const std::string& button = words[next++];
        uint64_t number_ = 0;
        if (button == "left") event.buttonNumber = TTMouseButtonLeft;
        else if (button == "right") event.buttonNumber = TTMouseButtonRight;
        else if (button == "middle") event.buttonNumber = TTMouseButtonMiddle;
        else if (number(button, number_)) event.buttonNumber = static_cast<int64_t>(number_);
        else {
            error = "unknown button \"" + button + "\"";
            return std::nullopt;
        }
        static const TTEventType kTypes[3][3] = {
            {TTEventType::LeftMouseDown, TTEventType::LeftMouseUp, TTEventType::LeftMouseDragged},
            {TTEventType::RightMouseDown, TTEventType::RightMouseUp, TTEventType::RightMouseDragged},
            {TTEventType::OtherMouseDown, TTEventType::OtherMouseUp, TTEventType::OtherMouseDragged},
        };
        // Buttons 0 and 1 have event types of their own and the rest share the third row: `press 4
        // 0 0` is an OtherMouseDown that still carries button number 4.
        const int row = event.buttonNumber == 0 ? 0 : event.buttonNumber == 1 ? 1 : 2;
        const int column = verb == "press" ? 0 : verb == "release" ? 1 : 2;
        event.type = kTypes[row][column];
        event.clickCount = verb == "drag" ? 0 : 1;
    } else if (verb == "move") {
        event.type = TTEventType::MouseMoved;
    } else if (verb == "wheel") {
        if (words.size() < 4) {
            error = "wheel needs lines, a line and a column";
            return std::nullopt;
        }
        char* end = nullptr;
        const double lines = std::strtod(words[next].c_str(), &end);
        // The first test catches a word that does not start with a number, the second one with
        // text after it, such as "2x". Fractions and negative values pass.
        if (end == words[next].c_str() || *end) {
            error = "bad wheel lines \"" + words[next] + "\"";
            return std::nullopt;
        }
        ++next;
        // Replaces the event as a whole, so it has to come before the modifiers are added below.
        event = TTEvent::wheel(lines);
    } else {
        error = "unknown event \"" + verb + "\"";
        return std::nullopt;
    }
    // The length is tested first, so the two reads stay inside the list. This is the check that
    // catches a move with too few words.
    if (words.size() < next + 2 || !number(words[next], result.location.line) ||
        !number(words[next + 1], result.location.column)) {
        error = "bad line or column";
        return std::nullopt;
    }
    for (size_t i = next + 2; i < words.size(); ++i) {
        // Mouse lines take modifiers and nothing else here: `repeat`, `code=` and `ignoring=`
        // belong to key lines and are rejected.
        if (!modifierFlag(words[i], event.modifierFlags)) {
            error = "unknown modifier \"" + words[i] + "\"";
            return std::nullopt;
        }
    }
    return result;
}

}  // namespace

std::optional<std::vector<VTReplayEvent>> VTReplayParseEvents(std::istream& input, std::string& error) {
    std::vector<VTReplayEvent> events;
    std::string line;
    // Skipped lines count too, so the reported number matches the one an editor shows.
    for (int number_ = 1; std::getline(input, line); ++number_) {
        std::istringstream stream(line);
        std::vector<std::string> words;
        // Splitting on whitespace also drops a carriage return at the end of a line. KEY text
        // therefore cannot contain a literal space; it needs `space` or \x20.
        for (std::string word; stream >> word;) words.push_back(word);
        // The blank test guards words[0]. A "#" later in a line starts no comment and is read as
        // an ordinary word.
        if (words.empty() || words[0].starts_with('#')) continue;
        std::string reason;
        auto event = parseLine(words, reason);
        if (!event) {
            error = "line " + std::to_string(number_) + ": " + reason;
            return std::nullopt;
        }
        events.push_back(*event);
    }
    return events;
}

void VTReplayEncodeEvents(const std::vector<VTReplayEvent>& events, TTVT100Emulator& emulator,
                          TTStandInTabController& controller, std::ostream& output) {
    TTEventEncoder& encoder = emulator;
    for (const VTReplayEvent& replayEvent : events) {
        // Without this the first event would also print the replies to the decoded input, and
        // later ones the bytes of their predecessors.
        controller.clearReplies();
        bool givenBack = false;
        switch (replayEvent.kind) {
        case VTReplayEvent::Kind::FocusIn: encoder.didBecomeKey(); break;
        case VTReplayEvent::Kind::FocusOut: encoder.didResignKey(); break;
        case VTReplayEvent::Kind::Event:
            // A non-null result is the event handed back, which prints "-". Null means it was
            // consumed, even if it wrote nothing, and then the line is empty. Focus changes have
            // no such result and so never print "-".
            givenBack = encoder.encodeEvent(replayEvent.event, replayEvent.location) != nullptr;
            break;
        }
        if (givenBack) {
            output << "-\n";
            continue;
        }
        for (const uint8_t byte : controller.replies()) {
            // Two digits and the terminating zero.
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02x", byte);
            output << hex;
        }
        output << '\n';
    }
    // Leaves the controller empty, so the last event's bytes do not linger for the caller.
    controller.clearReplies();
}
