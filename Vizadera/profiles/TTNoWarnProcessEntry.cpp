/*
 * Builds and reads the one-key dictionaries that name a process, refusing any value with extra
 * keys or a name that is not a string.
 */
#include "Vizadera/profiles/TTNoWarnProcessEntry.h"

namespace TTNoWarnProcessEntry {

TTValue entryWithProcessName(const std::string& processName) {
    return TTValue::Dictionary{{"ProcessName", processName}};
}

std::optional<std::string> processName(const TTValue& entry) {
    if (!entry.isDictionary() || entry.count() != 1 || !entry.at("ProcessName").isString()) return std::nullopt;
    return entry.at("ProcessName").stringValue();
}

}  // namespace TTNoWarnProcessEntry
