#pragma once
// An element of noWarnProcesses: {"ProcessName": name}. Entries are compared as whole
// dictionaries with a process's entry, so an entry with anything more never matches.

#include <optional>
#include <string>

#include "host/foundation/TTValue.h"

namespace TTNoWarnProcessEntry {

TTValue entryWithProcessName(const std::string& processName);
// The process name of an entry; none for a value that is no entry.
std::optional<std::string> processName(const TTValue& entry);

}  // namespace TTNoWarnProcessEntry
