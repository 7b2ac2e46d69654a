/*
 * Gives profile code one entry point to the string tables.
 */
#include "Vizadera/profiles/TTProfileStrings.h"

#include "host/foundation/TTStringTable.h"

std::string TTLocalizedProfileString(const std::string& key) { return TTLocalizedString(key); }
