/*
 * Checks which terminal flags a new session sets, which it clears and which it takes over from the
 * previous modes, by starting once from all bits set and once from zero.
 */
#include "Vizadera/engine/TTShellTerminalModes.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(TTShellTerminalModes, SetsTheSessionModesAndKeepsSpeedsAndControlCharacters) {
    termios previous;
    // With every bit set, a flag missing from the result must have been cleared on purpose.
    std::memset(&previous, 0xFF, sizeof previous);
    cfsetispeed(&previous, B38400);
    cfsetospeed(&previous, B38400);
    previous.c_cc[VINTR] = 3;
    previous.c_line = 0;

    const termios modes = TTShellTerminalModes(previous, true);
    EXPECT_EQ(modes.c_iflag, tcflag_t(BRKINT | ICRNL | IXON | IXANY | IMAXBEL | IUTF8));
    EXPECT_EQ(modes.c_oflag, tcflag_t(OPOST | ONLCR));
    EXPECT_EQ(modes.c_cflag & ~tcflag_t(CBAUD | CBAUDEX | CIBAUD), tcflag_t(CS8 | CREAD | HUPCL));
    // The last four flags are carried over from the previous modes; starting from zero below, they
    // are absent.
    EXPECT_EQ(modes.c_lflag, tcflag_t(ECHOKE | ECHOE | ECHO | ECHOCTL | ISIG | ICANON | IEXTEN | ECHOK | ECHOPRT |
                                      TOSTOP | NOFLSH));
    EXPECT_EQ(cfgetospeed(&modes), speed_t(B38400));
    EXPECT_EQ(cfgetispeed(&modes), speed_t(B38400));
    EXPECT_EQ(modes.c_cc[VINTR], 3);

    termios zero{};
    const termios fromZero = TTShellTerminalModes(zero, false);
    EXPECT_EQ(fromZero.c_iflag & IUTF8, 0u);
    EXPECT_EQ(fromZero.c_lflag, tcflag_t(ECHOKE | ECHOE | ECHO | ECHOCTL | ISIG | ICANON | IEXTEN));
}
