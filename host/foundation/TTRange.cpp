#include "host/foundation/TTRange.h"

std::string TTRange::description() const {
    return "{" + std::to_string(location) + ", " + std::to_string(length) + "}";
}
