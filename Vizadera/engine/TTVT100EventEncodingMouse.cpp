// Mouse events of the encoder: the cell, the button value with its modifier bits, the four report
// formats and the wheel.

#include "Vizadera/engine/TTVT100EventEncoding.h"

#include "host/foundation/TTUnicode.h"
#include "host/toolkit/TTScrollWheel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr uint64_t kButtonLeft = 0;
constexpr uint64_t kButtonMiddle = 1;
constexpr uint64_t kButtonRight = 2;
// Formats other than SGR cannot name the button in a release, so this value stands for any of
// them. Motion without a button uses it as well.
constexpr uint64_t kButtonRelease = 3;
// Added to a button value: a left drag is 32, and motion with no button is 32 + 3 = 35.
constexpr uint64_t kMotion = 32;
constexpr uint64_t kWheelUp = 64;
constexpr uint64_t kWheelDown = 65;

// The limits follow from the offset of 32 added to coordinates: 223 + 32 = 255 is the largest
// single byte, and 2015 + 32 = 2047 the largest code that UTF-8 writes in two bytes. SGR and
// decimal reports spell the numbers out, so they have room for far more.
uint64_t coordinateLimit(int32_t format) {
    switch (format) {
    case TTMouseFormatX10:
        return 223;
    case TTMouseFormatUTF8:
        return 2015;
    default:
        return 100000;
    }
}

void appendUTF8(std::string& text, char32_t c) {
    char16_t unit = static_cast<char16_t>(c);  // at most 32 + 2015 + 93: one unit
    text += TTUnicodeUTF8FromUTF16(std::u16string_view(&unit, 1));
}

}  // namespace

// Only the SGR format looks at `release`; for the others the caller must already have put the
// release value into `button`. Coordinates are expected 1-based and clamped to the format's limit.
void TTVT100EventEncoding::writeMouseReport(const TTVT100EncoderModes& modes, uint64_t button, bool release, uint64_t cx, uint64_t cy) {
    std::string report;
    switch (modes.trackMouseFormat) {
    case TTMouseFormatUTF8:
        report = "\033[M";
        appendUTF8(report, static_cast<char32_t>(32 + button));
        appendUTF8(report, static_cast<char32_t>(32 + cx));
        appendUTF8(report, static_cast<char32_t>(32 + cy));
        break;
    case TTMouseFormatSGR: {
        // Three 64-bit numbers of up to 20 digits, six fixed characters and the terminating null
        // need 67 bytes at most.
        char text[80];
        // Shift with the left button at column 5, row 3 gives ESC [<4;5;3M for the press and ESC
        // [<4;5;3m for the release.
        std::snprintf(text, sizeof text, "\033[<%llu;%llu;%llu%c", static_cast<unsigned long long>(button),
                      static_cast<unsigned long long>(cx), static_cast<unsigned long long>(cy), release ? 'm' : 'M');
        report = text;
        break;
    }
    case TTMouseFormatDecimal: {
        char text[80];
        // The button carries the offset of 32 but the coordinates do not: the same Shift press
        // becomes ESC [36;5;3M.
        std::snprintf(text, sizeof text, "\033[%llu;%llu;%lluM", static_cast<unsigned long long>(32 + button),
                      static_cast<unsigned long long>(cx), static_cast<unsigned long long>(cy));
        report = text;
        break;
    }
    default:
        // One Latin-1 byte each; the limit of 223 keeps them below 256.
        report = "\033[M";
        report += static_cast<char>(32 + button);
        report += static_cast<char>(32 + cx);
        report += static_cast<char>(32 + cy);
        break;
    }
    send(report);
}

// Expects encodeEvent to have filtered out events the program does not track. What remains to be
// decided here is whether a drag or motion is wanted and has reached a new cell.
void TTVT100EventEncoding::encodeMouseEvent(const TTEvent& event, TTDisplayPosition location) {
    const TTVT100EncoderModes modes = encoderModes();
    const uint64_t limit = coordinateLimit(modes.trackMouseFormat);
    // Column 0 reports as 1; column 300 is held at 223 in the X10 format.
    const uint64_t cx = std::clamp<uint64_t>(location.column + 1, 1, limit);
    const uint64_t lineCount = screenLineCount();
    const uint64_t rowCount = screenRowCount();
    const uint64_t firstActiveLine = lineCount > rowCount ? lineCount - rowCount : 0;
    // Lines in the scrollback report row 1.
    const uint64_t cy = std::clamp<uint64_t>(std::max(location.line, firstActiveLine) - firstActiveLine + 1, 1, limit);

    // Each modifier has its own bit, clear of the button and motion values, so plain addition
    // combines them: Shift with Control is 20.
    uint64_t modifiers = 0;
    if (event.hasModifier(TTEventModifierShift)) modifiers += 4;
    if (event.hasModifier(TTEventModifierOption)) modifiers += 8;
    if (event.hasModifier(TTEventModifierControl)) modifiers += 16;

    // The remapping works on a local copy of the type; the event keeps its own.
    TTEventType type = event.type;
    if (event.hasModifier(TTEventModifierCommand)) {
        // Command makes the right button the middle one.
        if (type == TTEventType::RightMouseDown) type = TTEventType::OtherMouseDown;
        else if (type == TTEventType::RightMouseUp) type = TTEventType::OtherMouseUp;
        else if (type == TTEventType::RightMouseDragged) type = TTEventType::OtherMouseDragged;
    }
    // The reset position 0,0 can never equal a clamped cell, which starts at 1, so motion right
    // after a reset counts as a change.
    const bool cellChanged = cx != previousTrackedCx_ || cy != previousTrackedCy_;
    const bool sgr = modes.trackMouseFormat == TTMouseFormatSGR;

    switch (type) {
    case TTEventType::LeftMouseDown:
        writeMouseReport(modes, kButtonLeft + modifiers, false, cx, cy);
        break;
    case TTEventType::RightMouseDown:
        writeMouseReport(modes, kButtonRight + modifiers, false, cx, cy);
        break;
    case TTEventType::OtherMouseDown:
        writeMouseReport(modes, kButtonMiddle + modifiers, false, cx, cy);
        break;
    case TTEventType::LeftMouseUp:
        // SGR keeps the real button because its final letter marks the release. A Shift release of
        // the left button is thus 4 in SGR and 7 in the other formats.
        writeMouseReport(modes, (sgr ? kButtonLeft : kButtonRelease) + modifiers, true, cx, cy);
        // From here on encodeEvent hands drags and releases back to the view until another press
        // is reported.
        didTrackMouseDown_ = false;
        break;
    case TTEventType::RightMouseUp:
        writeMouseReport(modes, (sgr ? kButtonRight : kButtonRelease) + modifiers, true, cx, cy);
        didTrackMouseDown_ = false;
        break;
    case TTEventType::OtherMouseUp:
        writeMouseReport(modes, (sgr ? kButtonMiddle : kButtonRelease) + modifiers, true, cx, cy);
        didTrackMouseDown_ = false;
        break;
    case TTEventType::MouseMoved:
        if (modes.trackMouseMoved && cellChanged) writeMouseReport(modes, kMotion + kButtonRelease + modifiers, false, cx, cy);
        break;
    case TTEventType::LeftMouseDragged:
        if (modes.trackMouseDragged && cellChanged) writeMouseReport(modes, kMotion + kButtonLeft + modifiers, false, cx, cy);
        break;
    case TTEventType::RightMouseDragged:
        if (modes.trackMouseDragged && cellChanged) writeMouseReport(modes, kMotion + kButtonRight + modifiers, false, cx, cy);
        break;
    case TTEventType::OtherMouseDragged:
        if (modes.trackMouseDragged && cellChanged) writeMouseReport(modes, kMotion + kButtonMiddle + modifiers, false, cx, cy);
        break;
    case TTEventType::ScrollWheel:
        encodeScrollWheel(modes, event, modifiers, cx, cy);
        break;
    default:
        // encodeEvent passes on no type that ends up here; a direct call with some other event
        // would.
        alertBeep();
        break;
    }
    // Stored for unreported events too, and after the comparison above. A drag that stays in the
    // cell of its press therefore sends nothing.
    previousTrackedCx_ = cx;
    previousTrackedCy_ = cy;
}

// The sign of scrollingDeltaY gives the direction, while deltaY times the multiplier gives the
// number of reports.
void TTVT100EventEncoding::encodeScrollWheel(const TTVT100EncoderModes& modes, const TTEvent& event, uint64_t modifiers, uint64_t cx, uint64_t cy) {
    if (event.scrollingDeltaY == 0) return;
    const uint64_t button = (event.scrollingDeltaY > 0 ? kWheelUp : kWheelDown) + modifiers;
    const double lines = std::fabs(event.deltaY * TTScrollWheelMultiplier());
    // One report per line, but never more than a screenful: a fast flick or a device reporting
    // pixels would otherwise flood the program with thousands of reports.
    const double cap = static_cast<double>(std::max<uint64_t>(screenRowCount(), 1));
    // Rounding up makes 0.2 lines one report; 500 lines on a 24-row screen make 24. The NaN test
    // and the cap come before the conversion, which is undefined for values an integer cannot
    // hold.
    const uint64_t count = std::isnan(lines) ? 0 : static_cast<uint64_t>(std::ceil(std::min(lines, cap)));
    for (uint64_t i = 0; i < count; ++i) writeMouseReport(modes, button, false, cx, cy);
}
