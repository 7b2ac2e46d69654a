// Replies to the child (status, attribute and parameter reports) and the window operations.
// No reply ever carries text the child can choose: titles and other settable texts are never
// echoed back.

#include <cmath>
#include <cstdio>

#include "Vizadera/engine/TTVT100Emulator.h"

namespace {

// Patterns with a single conversion ignore b. The result must stay under 64 bytes, because n is
// the length snprintf wanted rather than what it wrote; two 20-character numbers and the short
// literals used here fit.
std::string format(const char* pattern, long long a, long long b = 0) {
    char text[64];
    const int n = std::snprintf(text, sizeof text, pattern, a, b);
    return std::string(text, n > 0 ? static_cast<size_t>(n) : 0);
}

// Converting a NaN or an infinity to an integer is undefined, so those become 0. Fractions are cut
// toward zero: -3.7 gives -3.
long long truncated(double value) { return std::isfinite(value) ? static_cast<long long>(std::trunc(value)) : 0; }

}  // namespace

void TTVT100Emulator::reply(const std::string& text) {
    if (!_controller) return;
    _controller->writeData(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

void TTVT100Emulator::deviceStatusReport() {
    switch (parameter(0)) {
    case 5: reply("\033[0n"); break;
    case 6: reply(format("\033[%lld;%lldR", static_cast<long long>(cursorRow()), static_cast<long long>(cursorColumn()))); break;
    default: break;
    }
}

void TTVT100Emulator::deviceAttributes(bool fromEscape) {
    // A request with a nonzero parameter, or with more than one, gets no answer. The escape form
    // skips that check.
    if (fromEscape || (_numParams <= 1 && parameter(0) <= 0)) reply("\033[?1;2c");
}

void TTVT100Emulator::secondaryDeviceAttributes() {
    if (_numParams <= 1 && parameter(0) <= 0) reply("\033[>1;95;0c");
}

void TTVT100Emulator::requestTerminalParameters() {
    const int32_t which = parameter(0) < 0 ? 0 : parameter(0);
    // The answer's first number is the request plus 2: 0 or an absent parameter gives 2, and 1
    // gives 3. Larger requests get no answer.
    if (which <= 1) reply(format("\033[%lld;1;1;112;112;1;0x", which + 2));
}

void TTVT100Emulator::windowOperation() {
    TTEmulatorWindow* window = _controller ? _controller->window() : nullptr;
    const TTRect visible = window ? window->defaultScreenVisibleFrame() : TTRect{};
    switch (parameter(0)) {
    case 1:
        if (window) window->deminiaturize();
        break;
    case 2:
        if (window) window->miniaturize();
        break;
    case 3:
        // The child counts down from the top left of the visible frame, while window coordinates
        // grow upward: with the top at 800, a parameter of 30 puts the window's top at 770.
        if (window && _numParams >= 3) window->setFrameTopLeftPoint(visible.x + _params[1], visible.top() - _params[2]);
        break;
    case 4: {
        if (_numParams < 3 || !_controller) break;
        // Parameter 1 is the height and 2 the width; one that is zero or less takes the visible
        // frame's size. The upper bound keeps the cast within int32_t.
        if (_params[1] <= 0) _params[1] = static_cast<int32_t>(std::min(visible.height, 2147483647.0));
        if (_params[2] <= 0) _params[2] = static_cast<int32_t>(std::min(visible.width, 2147483647.0));
        const TTSize size = _controller->logicalContentSizeForRect({0, 0, double(_params[2]), double(_params[1])},
                                                                   _profile.get());
        const double rows = std::round(size.height);
        const double columns = std::round(size.width);
        // A NaN fails these comparisons as well, so only finite counts from 1 to below a million
        // reach the unsigned casts.
        if (rows >= 1 && columns >= 1 && rows < 1e6 && columns < 1e6) {
            _screen->setRowCountColumnCount(static_cast<uint64_t>(rows), static_cast<uint64_t>(columns));
            refreshColumnCount();
        }
        break;
    }
    case 5:
        if (window) window->orderFront();
        break;
    case 6:
        if (window) window->orderBack();
        break;
    case 8: {
        if (_numParams < 3 || !_controller) break;
        // Here the parameters are already rows and columns. One that is zero or less becomes the
        // number that fits the visible frame, cut to a whole cell: 50.8 rows give 50.
        if (_params[1] <= 0 || _params[2] <= 0) {
            const TTSize fits = _controller->logicalContentSizeForRect(visible, _profile.get());
            if (_params[1] <= 0) _params[1] = static_cast<int32_t>(std::clamp(fits.height, 0.0, 2147483647.0));
            if (_params[2] <= 0) _params[2] = static_cast<int32_t>(std::clamp(fits.width, 0.0, 2147483647.0));
        }
        // A frame too small for one cell leaves a 0 above, and then nothing is resized.
        if (_params[1] >= 1 && _params[2] >= 1) {
            _screen->setRowCountColumnCount(static_cast<uint64_t>(_params[1]), static_cast<uint64_t>(_params[2]));
            refreshColumnCount();
        }
        break;
    }
    case 9:
        if (!window || _numParams < 2) break;
        // zoom() serves both directions, so it is called only when the window's state differs from
        // the one asked for.
        if ((_params[1] == 1 && !window->isZoomed()) || (_params[1] == 0 && window->isZoomed())) window->zoom();
        break;
    // With no window the answer is 2, as for one that isn't visible.
    case 11: reply(format("\033[%lldt", window && window->isVisible() ? 1 : 2)); break;
    case 13: {
        const TTRect frame = window ? window->frame() : TTRect{};
        // The inverse of operation 3: a window top at 770 under a visible top at 800 reports 30.
        // With no window both offsets are 0.
        reply(format("\033[3;%lld;%lldt", truncated(frame.x - visible.x), truncated(visible.top() - frame.top())));
        break;
    }
    case 14: {
        const TTSize size = _controller ? _controller->activePaneLogicalContentSize() : TTSize{};
        reply(format("\033[4;%lld;%lldt", truncated(size.height), truncated(size.width)));
        break;
    }
    case 18:
        reply(format("\033[8;%lld;%lldt", static_cast<long long>(_screen->rowCount()),
                     static_cast<long long>(_screen->columnCount())));
        break;
    default:
        break;
    }
}
