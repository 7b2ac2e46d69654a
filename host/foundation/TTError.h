#pragma once
// An error the user can act on: a domain, a code within it, and localized texts that say what
// went wrong and what to try.

#include <cstdint>
#include <string>

#include "host/foundation/TTValue.h"

struct TTError {
    std::string domain;
    int64_t code = 0;
    std::string localizedDescription;
    std::string localizedRecoverySuggestion;
    // Anything else the domain defines.
    TTValue::Dictionary userInfo;
};
