#include "Vizadera/engine/TTTerminalType.h"

#include "host/foundation/TTLog.h"

#include <term.h>
#include <termcap.h>

namespace TTTerminalType {

bool hasTerminfoEntry(const std::string& name) {
    if (name.empty() || name.find('\0') != std::string::npos) return false;
    // ncurses reuses the current entry when the name matches it, without reading the database
    // again; clearing it makes every answer fresh. tgetent keeps the entries it made in its own
    // small cache and frees them itself, so the cleared one must not be deleted here.
    set_curterm(nullptr);
    return tgetent(nullptr, name.c_str()) > 0;
}

std::string terminalTypeForProfile(std::string_view terminalType, std::string_view profileName,
                                   const std::function<bool(const std::string&)>& hasEntry) {
    const std::string t(terminalType);
    const std::string n(profileName);
    if (!t.empty()) {
        if (hasEntry(t)) return t;
        TTLog(TTLogLevel::Warning, "Profile \"%s\": No terminfo entry for terminal type \"%s\"...", n.c_str(), t.c_str());
    } else {
        TTLog(TTLogLevel::Warning, "Profile \"%s\": No terminal type provided...", n.c_str());
    }
    for (std::size_t i = (t == kFallbacks[0]) ? 1 : 0; i < kFallbacks.size(); ++i) {
        if (hasEntry(kFallbacks[i])) {
            TTLog(TTLogLevel::Warning, "Profile \"%s\": ...using default terminal type \"%s\".", n.c_str(), kFallbacks[i]);
            return kFallbacks[i];
        }
        TTLog(TTLogLevel::Warning, "Profile \"%s\": ...no terminfo entry for default terminal type \"%s\".", n.c_str(),
              kFallbacks[i]);
    }
    TTLog(TTLogLevel::Warning, "Profile \"%s\": ...no default terminfo entries found. Using \"unknown\".", n.c_str());
    return "unknown";
}

}  // namespace TTTerminalType
