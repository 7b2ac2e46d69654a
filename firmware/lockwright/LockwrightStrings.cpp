/*
 * Looks up a text by key and converts it from UTF-8.
 */
#include "firmware/lockwright/LockwrightStrings.h"

#include "host/foundation/TTStringTable.h"

QString LKWLocalizedString(const char* key) { return QString::fromStdString(TTLocalizedString(key)); }
