#pragma once
// The modes the decoder sets and the event encoder follows, as the encoder reads them from its
// emulator at each event.

#include <cstdint>

inline constexpr int32_t TTMouseFormatX10 = 0;      // default
inline constexpr int32_t TTMouseFormatUTF8 = 1;     // mode 1005
inline constexpr int32_t TTMouseFormatSGR = 2;      // mode 1006
inline constexpr int32_t TTMouseFormatDecimal = 3;  // mode 1015

struct TTVT100EncoderModes {
    bool linefeedNewline = false;    // LNM (SM 20): Return sends CR LF
    bool keyboardAction = false;     // KAM (SM 2): keyboard locked, every event swallowed
    bool autoRepeat = true;          // DECARM (mode 8)
    bool applicationKeypad = false;  // DECKPAM (ESC =)
    bool applicationCursor = false;  // DECCKM (mode 1)
    bool trackMouse = false;         // 1000: presses and releases
    bool trackMouseDragged = false;  // 1002: also motion with a button down
    bool trackMouseMoved = false;    // 1003: also motion without a button
    int32_t trackMouseFormat = TTMouseFormatX10;
    bool trackFocusInOut = false;    // 1004
};
