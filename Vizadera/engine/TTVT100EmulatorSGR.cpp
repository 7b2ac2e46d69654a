// Character attributes (SGR).

#include "Vizadera/engine/TTVT100Emulator.h"

// Parameters act in order on the current attributes, so a 0 in the middle wipes what came before
// it: 1;0;4 leaves only underline. An absent parameter counts as 0 and resets too.
void TTVT100Emulator::selectGraphicRendition() {
    TTVT100Attributes& a = _currentAttributes;
    for (uint32_t i = 0; i < _numParams; ++i) {
        if (_params[i] < 0) _params[i] = 0;
        const int32_t value = _params[i];
        switch (value) {
        case 0: a = TTVT100DefaultAttributes; break;
        case 1: a.bold = 1; break;
        case 2: a.dim = 1; break;
        case 3: a.italic = 1; break;
        case 4: a.underline = 1; break;
        case 5: a.blink = 1; break;
        case 7: a.inverted = 1; break;
        case 8: a.invisible = 1; break;
        case 22: a.bold = 0; a.dim = 0; break;
        case 23: a.italic = 0; break;
        case 24: a.underline = 0; break;
        case 25: a.blink = 0; break;
        case 27: a.inverted = 0; break;
        case 28: a.invisible = 0; break;
        case 39: a.ansiForegroundColor = 0; break;
        case 49: a.ansiBackgroundColor = 0; break;
        case 38:
        case 48:
            // 38;5;n and 48;5;n; the index is used as stored (markers included), so an absent
            // one gives 999 and an overflowed one 998.
            if (i + 2 < _numParams && _params[i + 1] == 5) {
                // The sum is made in signed arithmetic because a marker is negative. Index 196 is
                // stored as 1196.
                const uint64_t code = static_cast<uint64_t>(static_cast<int64_t>(TTANSIColorExtendedBase) + _params[i + 2]);
                (value == 38 ? a.ansiForegroundColor : a.ansiBackgroundColor) = code;
                // Steps over the 5 and the index; otherwise 38;5;1 would also turn on blink and
                // bold.
                i += 2;
            }
            break;
        default:
            if (value >= 30 && value <= 37) {
                // Colour 0 means the default, so the basic eight are stored as 1 to 8: 31 gives 2.
                a.ansiForegroundColor = static_cast<uint64_t>(value - 29);
            } else if (value >= 40 && value <= 47) {
                a.ansiBackgroundColor = static_cast<uint64_t>(value - 39);
            } else if (value >= 90 && value <= 97) {
                // The bright eight follow as 9 to 16: 91 gives 10.
                a.ansiForegroundColor = static_cast<uint64_t>(value - 81);
            } else if (value >= 100 && value <= 107) {
                a.ansiBackgroundColor = static_cast<uint64_t>(value - 91);
            }
            break;
        }
    }
}
