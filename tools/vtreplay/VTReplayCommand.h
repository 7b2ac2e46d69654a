#pragma once
// vtreplay --command: the command runs in a real session (a pseudo-terminal, the I/O thread,
// the byte-stream decoder, the emulator and a logical screen with the built-in profile); once
// both its ends have been seen, the screen is printed as in file mode.

#include <cstdint>
#include <string>

// `command` is words separated by single spaces, as a profile's command (U+001E inside a word
// stands for a space of the argument). Answers the tool's exit status: 0 once the session has
// ended, 1 when it could not start (the screen, with the reason on it, is printed all the same).
int VTReplayRunCommand(const std::string& command, uint64_t rows, uint64_t columns, bool scrollback);
