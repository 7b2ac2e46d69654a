// The emulator as its encoder half sees it: the modes its decoder keeps, its profile's key
// settings, its screen's size, and the tab's shell for the bytes.

#include "Vizadera/engine/TTVT100Emulator.h"

#include "host/toolkit/TTAlertBeep.h"

TTVT100EncoderModes TTVT100Emulator::encoderModes() const {
    TTVT100EncoderModes modes;
    modes.linefeedNewline = _modes.linefeedNewline;
    modes.keyboardAction = _modes.keyboardAction;
    modes.autoRepeat = _modes.autoRepeat;
    modes.applicationKeypad = _modes.applicationKeypad;
    modes.applicationCursor = _modes.applicationCursor;
    modes.trackMouse = _trackMouse;
    modes.trackMouseDragged = _trackMouseDragged;
    modes.trackMouseMoved = _trackMouseMoved;
    modes.trackMouseFormat = _trackMouseFormat;
    modes.trackFocusInOut = _trackFocusInOut;
    return modes;
}

void TTVT100Emulator::writeEncodedBytes(std::span<const uint8_t> bytes) {
    // The same path as the decoder's replies: to the shell unchanged.
    if (_controller) _controller->writeData(bytes);
}

bool TTVT100Emulator::useOptionAsMetaKey() const {
    return _profile && _profile->valueForKey("useOptionAsMetaKey").boolValue();
}

bool TTVT100Emulator::strictVTKeypad() const { return _profile && _profile->valueForKey("StrictVTKeypad").boolValue(); }

bool TTVT100Emulator::deleteSendsBackspace() const {
    return _profile && _profile->valueForKey("deleteSendsBackspace").boolValue();
}

uint64_t TTVT100Emulator::screenLineCount() const { return _screen ? _screen->lineCount() : 0; }

uint64_t TTVT100Emulator::screenRowCount() const { return _screen ? _screen->rowCount() : 0; }

void TTVT100Emulator::alertBeep() { TTAlertBeep(); }
