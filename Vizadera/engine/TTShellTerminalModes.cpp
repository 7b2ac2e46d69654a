#include "Vizadera/engine/TTShellTerminalModes.h"

termios TTShellTerminalModes(const termios& current, bool utf8) {
    termios modes = current;
    modes.c_iflag = BRKINT | ICRNL | IXON | IXANY | IMAXBEL | (utf8 ? IUTF8 : 0);
    modes.c_oflag = OPOST | ONLCR;
    tcflag_t speedBits = CBAUD;
#ifdef CBAUDEX
    speedBits |= CBAUDEX;
#endif
#ifdef CIBAUD
    speedBits |= CIBAUD;
#endif
    modes.c_cflag = CS8 | CREAD | HUPCL | (current.c_cflag & speedBits);
    // There is no ALTWERASE here; the other kept flags have their own Linux values.
    modes.c_lflag = ECHOKE | ECHOE | ECHO | ECHOCTL | ISIG | ICANON | IEXTEN |
                    (current.c_lflag & (ECHOK | ECHOPRT | TOSTOP | NOFLSH));
    return modes;
}
