#pragma once
// Lockwright's user-visible texts by key, from its string table; a missing text shows its key.

#include <QString>

QString LKWLocalizedString(const char* key);
