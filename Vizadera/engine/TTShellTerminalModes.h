#pragma once
// The terminal modes a session's pseudo-terminal starts with, computed from the modes it has
// (all zero when they could not be read). Pure arithmetic on the structure, so the forked
// child may call it before exec.

#include <termios.h>

// Input BRKINT ICRNL IXON IXANY IMAXBEL (and IUTF8 for a UTF-8 session), output OPOST ONLCR,
// control CS8 CREAD HUPCL, local ECHOKE ECHOE ECHO ECHOCTL ISIG ICANON IEXTEN keeping ECHOK,
// ECHOPRT, TOSTOP and NOFLSH as they were. Control characters, the line discipline and the
// speeds stay as read; on Linux the speeds live in the control flags, so those bits are kept.
termios TTShellTerminalModes(const termios& current, bool utf8);
