#pragma once
// The built-in default of every profile key, and the resources they come from.

#include <filesystem>

#include "host/foundation/TTValue.h"

namespace TTProfileDefaults {

// Every default of the key table (88 values: all keys but BackgroundImageBookmark), with the
// given key mappings as keyMapBoundKeys.
TTValue::Dictionary builtinDefaults(const TTValue::Dictionary& keyMappings);

// The built-in Font: the first existing of "BrisdenMono-Regular" 11 and "Quorrin-Regular" 11,
// else the system fixed-pitch font at 11.
TTValue defaultFont();

// Reads a key-mapping property list. Without the key strip the four strip entries ("#F704" to
// "#F707") are dropped. An unreadable or malformed file gives an empty dictionary (logged).
TTValue::Dictionary loadKeyMappings(const std::filesystem::path& file, bool keyStripAvailable);

// Where the key-mapping resource is: $HALVEX_RESOURCES/vizadera, else share/halvex/vizadera
// beside the executable, else the source tree of a development build.
std::filesystem::path keyMappingsResourcePath();

// Whether the host has a touch-sensitive key strip (never on Linux).
bool keyStripAvailable();

}  // namespace TTProfileDefaults
