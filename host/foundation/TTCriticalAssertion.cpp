/*
 * Turns a broken invariant or a failed allocation into one formatted message, which is logged with
 * its place in the source and then thrown as TTCriticalAssertion.
 */
#include "host/foundation/TTCriticalAssertion.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "host/foundation/TTLog.h"

namespace {

std::string formatMessage(const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    // A first pass without a buffer only measures. It consumes its argument list, hence the copy;
    // args stays fresh for the second pass.
    int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (needed <= 0) return {};
    // One extra byte for the terminator, which the returned string leaves out.
    std::vector<char> buffer(static_cast<size_t>(needed) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    return std::string(buffer.data(), static_cast<size_t>(needed));
}

[[noreturn]] void fail(const std::string& message, const char* function, const char* file, int line) {
    TTLog(TTLogLevel::Error, "%s\n[%s (%s:%d)]", message.c_str(), function, file, line);
    throw TTCriticalAssertion(message);
}

}  // namespace

void TTCriticalAssertionFailure(const char* function, const char* file, int line, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string message = formatMessage(format, args);
    va_end(args);
    fail(message, function, file, line);
}

void TTAllocationFailure(const char* function, const char* file, int line, const char* what) {
    fail(std::string("Allocation Failure : could not allocate ") + what, function, file, line);
}
