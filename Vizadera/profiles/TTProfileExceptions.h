#pragma once
// Errors raised by profiles for programming mistakes (a write to the built-in profile, a
// parent that would make a profile its own ancestor).

#include <stdexcept>
#include <string>

class TTInternalInconsistencyException : public std::logic_error {
public:
    static constexpr const char* kName = "TTInternalInconsistencyException";
    explicit TTInternalInconsistencyException(const std::string& reason) : std::logic_error(reason) {}
    std::string reason() const { return what(); }
    const char* name() const noexcept { return kName; }
};

class TTInvalidArgumentException : public std::invalid_argument {
public:
    static constexpr const char* kName = "TTInvalidArgumentException";
    explicit TTInvalidArgumentException(const std::string& reason) : std::invalid_argument(reason) {}
    std::string reason() const { return what(); }
    const char* name() const noexcept { return kName; }
};
