// ANSI modes (SM, RM) and DEC private modes (DECSET, DECRST and their toggle).

#include "Vizadera/engine/TTVT100Emulator.h"

// A negative parameter ends the walk, while an unknown number is passed over and the rest of the
// list still applies.
void TTVT100Emulator::setANSIModes(bool set) {
    for (uint32_t i = 0; i < _numParams; ++i) {
        const int32_t mode = _params[i];
        if (mode < 0) break;
        switch (mode) {
        case 2: _modes.keyboardAction = set; break;
        case 4: _modes.insertMode = set; break;
        // Held inverted: setting mode 12 turns local echo off and resetting it turns echo on.
        case 12: _modes.localEcho = !set; break;
        case 20: _modes.linefeedNewline = set; break;
        default: break;
        }
    }
}

// A how of 1 sets, 2 toggles, and any other value resets. Every mode in the list gets the same
// treatment, in order.
void TTVT100Emulator::setDECModes(int how) {
    for (uint32_t i = 0; i < _numParams; ++i) {
        const int32_t mode = _params[i];
        if (mode < 0) break;
        setDECMode(mode, how);
    }
}

// The scope object lives until the function returns, so the three flags change inside one
// announced change. Callers pass all three values, so the latest mouse mode replaces the earlier
// one.
void TTVT100Emulator::setMouseTracking(bool track, bool dragged, bool moved) {
    ChangeScope change(this, "encodingMouseEvents");
    _trackMouse = track;
    _trackMouseDragged = dragged;
    _trackMouseMoved = moved;
}

void TTVT100Emulator::setDECMode(int32_t mode, int how) {
    const bool set = how == 1;
    const bool toggle = how == 2;
    auto apply = [&](bool current) { return toggle ? !current : set; };
    switch (mode) {
    case 1: _modes.applicationCursor = apply(_modes.applicationCursor); break;
    case 2:
        // Resetting or toggling enters VT52 mode and setting does nothing. A toggle can't leave
        // it, since vt52EmulationMode(true) returns at once when the mode is already on.
        if (how != 1) vt52EmulationMode(true);
        break;
    case 3:
        // Ignored until mode 40 has allowed it. A toggle goes to 80 only from exactly 132; from
        // 80, or from a width such as 100, it goes to 132.
        if (_modes.allowDECCOLM) setColumnCount(toggle ? (_columnCount == 132 ? 80 : 132) : set ? 132 : 80);
        break;
    case 5: _screen->setInverted(apply(_screen->isInverted())); break;
    case 6:
        _modes.scrollRegionOrigin = apply(_modes.scrollRegionOrigin);
        // Only an explicit set homes the cursor, not a toggle that happens to turn the mode on.
        // The flag is stored first, so the homing already runs in origin mode.
        if (set) {
            setCursorRow(1);
            setCursorColumn(1);
        }
        break;
    case 7:
        _modes.autoWrap = apply(_modes.autoWrap);
        // The screen keeps its own copy of the wrap setting, so both must change together.
        _screen->setAutoWrap(_modes.autoWrap);
        break;
    case 8: _modes.autoRepeat = apply(_modes.autoRepeat); break;
    case 25: _screen->setCursorVisible(apply(_screen->isCursorVisible())); break;
    case 40: _modes.allowDECCOLM = apply(_modes.allowDECCOLM); break;
    case 47:
        if (toggle) {
            // The direction is read before the switch. The cursor is homed only on the way in.
            const bool toAlternate = !_screen->isAlternateScreenActive();
            _screen->activateAlternateScreen(toAlternate, false);
            if (toAlternate) _screen->setCursorPosition({0, 0});
        } else if (set) {
            _screen->activateAlternateScreen(true, false);
            _screen->setCursorPosition({0, 0});
        } else {
            _screen->activateAlternateScreen(false, false);
        }
        // A pending wrap belongs to the position before the switch; kept, it would act on the next
        // text printed on the other screen.
        _isCursorInMargin = false;
        break;
    case 1000:
        if (!toggle) setMouseTracking(set, false, false);
        break;
    case 1002:
        if (!toggle) setMouseTracking(set, set, false);
        break;
    case 1003:
        if (!toggle) {
            setMouseTracking(set, set, set);
            if (set) resetPreviousTrackedCell();
        }
        break;
    case 1004:
        if (!toggle) _trackFocusInOut = set;
        break;
    case 1005:
        // The three format modes share one field: setting one replaces another, and resetting any
        // of them returns to format 0.
        if (!toggle) _trackMouseFormat = set ? 1 : 0;
        break;
    case 1006:
        if (!toggle) _trackMouseFormat = set ? 2 : 0;
        break;
    case 1015:
        if (!toggle) _trackMouseFormat = set ? 3 : 0;
        break;
    case 1049:
        if (toggle) break;
        if (set) {
            // Saved before the switch, while the cursor is still the one to come back to.
            saveCursorState();
            _screen->activateAlternateScreen(true, true);
            const uint64_t rows = _screen->rowCount();
            _screen->shiftLineRange({0, rows}, 0, rows, _currentAttributes.ansiBackgroundColor);
            _screen->setCursorPosition({0, 0});
        } else {
            // Leaving, the main screen puts its cursor back on its text, through any resize made
            // meanwhile; the saved row and column may no longer point there.
            const bool leaving = _screen->isAlternateScreenActive();
            _screen->activateAlternateScreen(false, false);
            // Read after the switch and before restoreCursorState, which would overwrite it. If
            // the main screen was already showing, the restored position stands instead.
            const TTDisplayPosition kept = _screen->cursorPosition();
            restoreCursorState();
            if (leaving) _screen->setCursorPosition(kept);
        }
        _isCursorInMargin = false;
        break;
    case 2004:
        if (!toggle) _screen->setBracketedPasteMode(set);
        break;
    default:
        break;
    }
}
