#pragma once
// A look at a property list before the library parses it, for the few inputs that the library
// cannot survive: nesting deep enough to exhaust its recursion (both forms), and in binary
// files a dictionary key holding NUL (it aborts the process) and objects shared so often that
// the tree it expands them into would not fit in memory (a few hundred bytes can name 2^40
// elements). Everything else about the file is left to the library to judge.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

class TTPropertyListCheck {
public:
    // The reason to refuse the bytes, or none when the library may parse them.
    static std::optional<std::string> binaryProblem(const uint8_t* bytes, size_t length, size_t maximumDepth,
                                                    uint64_t maximumElements);
    // Counts container tags only, so tags inside comments count too: that can only refuse a
    // file nested close to the limit, never let a deeper one through.
    static std::optional<std::string> xmlProblem(const char* text, size_t length, size_t maximumDepth);
};
