#pragma once
// `vtreplay --keys FILE`: key, mouse and focus events, one per line of FILE, encoded by the
// emulator after the input was decoded; each event prints one line with the bytes it produced
// in lower-case hex (empty when it produced none), or "-" when the encoder gave the event back
// to its caller (ordinary text for the text-input system, a mouse event that is not reported).
//
// FILE: one event per line; blank lines and lines starting with "#" are skipped.
//   key KEY [MODIFIER...] [code=N] [ignoring=TEXT] [repeat]
//       KEY: a name (up down left right home end begin pageup pagedown forwarddelete insert
//       f1..f35 return enter tab backtab backspace escape space) or text with the escapes
//       \e \r \n \t \b \\ \xHH \uHHHH. A one-letter KEY with "control" sends its control
//       character (key a control gives U+0001, ignoring "a"); with "shift" a letter is upper
//       case. The arrows, enter and the keypad digits with "keypad" carry the keypad flag.
//   press|release|drag BUTTON LINE COLUMN [MODIFIER...]    BUTTON: left right middle or a number
//   move LINE COLUMN [MODIFIER...]
//   wheel LINES LINE COLUMN [MODIFIER...]                  LINES > 0 scrolls up
//   focus in|out
//   MODIFIER: shift control option command fn keypad. LINE counts from the first scrollback
//   line, LINE and COLUMN from 0.

#include "Vizadera/engine/TTDisplayPosition.h"
#include "host/toolkit/TTEvent.h"

#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

class TTStandInTabController;
class TTVT100Emulator;

struct VTReplayEvent {
    enum class Kind { Event, FocusIn, FocusOut };
    Kind kind = Kind::Event;
    TTEvent event;
    TTDisplayPosition location;
};

// None, with the line number and reason in `error`, when a line cannot be read.
std::optional<std::vector<VTReplayEvent>> VTReplayParseEvents(std::istream& input, std::string& error);

// Encodes each event and prints its line. The controller collects what the emulator writes.
void VTReplayEncodeEvents(const std::vector<VTReplayEvent>& events, TTVT100Emulator& emulator,
                          TTStandInTabController& controller, std::ostream& output);
