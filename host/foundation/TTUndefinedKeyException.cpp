/*
 * Builds the message from the receiver's description and the key, and keeps the key.
 */
#include "host/foundation/TTUndefinedKeyException.h"

TTUndefinedKeyException::TTUndefinedKeyException(const std::string& objectDescription, const std::string& key)
    : std::runtime_error(objectDescription + " has no value for the undefined key \"" + key + "\""), key_(key) {}
