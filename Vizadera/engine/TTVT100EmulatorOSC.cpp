// Operating-system commands: titles, the document URL and the working directory.

#include <algorithm>

#include "Vizadera/engine/TTVT100Emulator.h"
#include "Vizadera/engine/TTEncodingConverter.h"

// Until startOperatingSystemCommandText raises the flag, collected bytes are discarded and
// performOperatingSystemCommand does nothing.
void TTVT100Emulator::beginOperatingSystemCommand() {
    clearParameters();
    _operatingSystemCommand.clear();
    _hasOperatingSystemCommand = false;
    setStateTable(TTVT100State::OSCParameter);
}

void TTVT100Emulator::startOperatingSystemCommandText() {
    _operatingSystemCommand.clear();
    _hasOperatingSystemCommand = true;
    setStateTable(TTVT100State::OSCString);
}

// Returns how many bytes from i on were consumed. Dropped text counts too, so the caller moves
// past it rather than meeting it again.
size_t TTVT100Emulator::collectOperatingSystemCommand(const uint8_t* bytes, size_t i, size_t length) {
    const TTVT100ActionTable& table = *_stateTable;
    size_t j = i;
    while (j < length && TTVT100Action(table, bytes[j]) == TTActionOSCText) ++j;
    // Whole characters only: a lead byte takes its continuation bytes along.
    const std::span<const uint8_t> run(bytes + i, j - i);
    if (!_hasOperatingSystemCommand) return j - i;
    // Text past the cap is dropped: a title never needs it, and the child must not grow our
    // memory without bound.
    const size_t room = kMaxOperatingSystemCommandLength - std::min(kMaxOperatingSystemCommandLength, _operatingSystemCommand.size());
    if (room == 0) return j - i;
    std::vector<uint8_t> valid = TTEncodingConverter::validateUTF8Data(run, nullptr);
    // If validation altered anything, the whole run is dropped, not just its bad bytes.
    if (valid.size() != run.size() || !std::equal(valid.begin(), valid.end(), run.begin())) return j - i;
    // With room for 5 bytes and a run of three 2-byte characters, take starts at 5, finds a
    // continuation byte there and steps back to 4, keeping two whole characters.
    size_t take = std::min(room, run.size());
    // Cut on a character boundary.
    while (take < run.size() && take > 0 && (run[take] & 0xC0) == 0x80) --take;
    _operatingSystemCommand.append(reinterpret_cast<const char*>(run.data()), take);
    return j - i;
}

void TTVT100Emulator::performOperatingSystemCommand() {
    if (!_hasOperatingSystemCommand) return;
    int32_t which = parameter(0);
    // An absent number counts as 0.
    if (which < 0) which = _params[0] = 0;
    const std::string& text = _operatingSystemCommand;
    auto orNone = [](const std::string& t) { return t.empty() ? std::nullopt : std::optional<std::string>(t); };
    switch (which) {
    case 0:
        // Command 0 clears the tab's own title, then falls through to set the window title as
        // command 2 does.
        _screen->setTabTitle(std::nullopt);
        [[fallthrough]];
    case 2:
        if (!text.empty()) {
            _screen->setWindowTitle(text);
        } else if (_profile) {
            // Empty text brings back the profile's title, or none if that value is not a string.
            const TTValue title = _profile->valueForKey("WindowTitle");
            _screen->setWindowTitle(title.isString() ? std::optional<std::string>(title.stringValue()) : std::nullopt);
        } else {
            _screen->setWindowTitle(std::nullopt);
        }
        break;
    // Empty text is passed on as an empty title here, whereas 6 and 7 turn it into no value.
    case 1: _screen->setTabTitle(text); break;
    case 6: _screen->setRepresentedURLString(orNone(text)); break;
    case 7: _screen->setWorkingDirectoryURLString(orNone(text)); break;
    default: break;
    }
    _operatingSystemCommand.clear();
    _hasOperatingSystemCommand = false;
}
