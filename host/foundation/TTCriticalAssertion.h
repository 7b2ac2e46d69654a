#pragma once
// Broken invariants. A failed critical assertion logs "message\n[function (file:line)]" and
// throws; the main queue ends the process when one reaches it.

#include <stdexcept>
#include <string>

class TTCriticalAssertion : public std::runtime_error {
public:
    static constexpr const char* kName = "Vizadera.app Failed Critical Assertion Exception";

    explicit TTCriticalAssertion(const std::string& message) : std::runtime_error(message) {}
    const char* name() const noexcept { return kName; }
};

[[noreturn]] void TTCriticalAssertionFailure(const char* function, const char* file, int line,
                                             const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// "Allocation Failure : could not allocate <what>", as a critical assertion.
[[noreturn]] void TTAllocationFailure(const char* function, const char* file, int line, const char* what);

#define TTCriticalAssert(condition, ...)                                              \
    do {                                                                              \
        if (!(condition)) TTCriticalAssertionFailure(__func__, __FILE__, __LINE__, __VA_ARGS__); \
    } while (0)

#define TTCriticalAllocationFailure(what) TTAllocationFailure(__func__, __FILE__, __LINE__, what)
