#pragma once
// The printed form of a session's end state, shared by file and command mode: with scrollback
// every scrollback line and "--", then every row (trailing spaces removed, each tab run one
// tab), "cursor ROW COLUMN" (0-based) and "replies " with the bytes sent back in lower-case hex.

#include <cstdint>
#include <span>

class TTLogicalScreen;

void VTReplayPrintScreen(TTLogicalScreen& screen, bool scrollback, std::span<const uint8_t> replies);
