/*
 * Reads the system clock as fractional seconds since the epoch.
 */
#include "host/foundation/TTDate.h"

#include <chrono>

TTDate TTDate::now() {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    return TTDate{std::chrono::duration<double>(since).count()};
}
