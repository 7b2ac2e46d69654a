#include "Vizadera/profiles/TTProfileStrings.h"

std::string TTLocalizedProfileString(const std::string& key) { return key; }
