#pragma once
// The TERM a session's child gets: the profile's terminal type when the terminfo database
// knows it, else the first known fallback, else "unknown".

#include <array>
#include <functional>
#include <string>
#include <string_view>

namespace TTTerminalType {

inline constexpr std::array<const char*, 6> kFallbacks = {"xterm-256color", "xterm-16color", "xterm",
                                                          "ansi",           "vt100",         "dumb"};

// Whether ncurses finds an entry for the name (tgetent above 0) in the database as the
// environment names it now (TERMINFO, TERMINFO_DIRS, ~/.terminfo, the system directories).
// Every call reads the database afresh. Not thread-safe, like ncurses: main thread only.
bool hasTerminfoEntry(const std::string& name);

// The TERM value for a profile's TerminalType, with the fallbacks and their log lines.
std::string terminalTypeForProfile(std::string_view terminalType, std::string_view profileName,
                                   const std::function<bool(const std::string&)>& hasEntry = hasTerminfoEntry);

}  // namespace TTTerminalType
