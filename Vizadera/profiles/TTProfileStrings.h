#pragma once
// Localized texts of the profiles, from the program's string tables.

#include <string>

std::string TTLocalizedProfileString(const std::string& key);
