#pragma once
// A range of 64-bit indexes and the exception raised for one that lies outside its container.

#include <cstdint>
#include <stdexcept>
#include <string>

struct TTRange {
    uint64_t location = 0;
    uint64_t length = 0;

    uint64_t end() const { return location + length; }
    bool contains(uint64_t index) const { return index >= location && index - location < length; }
    // True when the range lies within [0, count), computed without overflow.
    bool fitsWithin(uint64_t count) const { return location <= count && length <= count - location; }
    // The text form "{location, length}".
    std::string description() const;

    friend bool operator==(const TTRange&, const TTRange&) = default;
};

inline TTRange TTMakeRange(uint64_t location, uint64_t length) { return TTRange{location, length}; }

class TTRangeException : public std::out_of_range {
public:
    explicit TTRangeException(const std::string& reason) : std::out_of_range(reason) {}
    std::string reason() const { return what(); }
};
