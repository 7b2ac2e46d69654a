#pragma once
// Raised by keyed access (valueForKey, setValueForKey) for a key the object does not know.

#include <stdexcept>
#include <string>

class TTUndefinedKeyException : public std::runtime_error {
public:
    static constexpr const char* kName = "TTUndefinedKeyException";

    // `objectDescription` names the receiver in the message.
    TTUndefinedKeyException(const std::string& objectDescription, const std::string& key);
    const std::string& key() const { return key_; }
    std::string reason() const { return what(); }
    const char* name() const noexcept { return kName; }

private:
    std::string key_;
};
