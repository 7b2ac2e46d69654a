#pragma once
// A null-terminated array of C strings (an argument vector or an environment block), built
// entirely before a fork so that the child only hands it to exec: nothing in the child
// allocates or formats.

#include <memory>
#include <string>
#include <vector>

class TTExecVector {
public:
    TTExecVector();
    explicit TTExecVector(std::vector<std::string> strings);
    TTExecVector(TTExecVector&&) noexcept = default;
    TTExecVector& operator=(TTExecVector&&) noexcept = default;
    TTExecVector(const TTExecVector&) = delete;
    TTExecVector& operator=(const TTExecVector&) = delete;

    // The array for execve; its last entry is null. Valid while this object lives.
    // A moved-from vector is empty.
    char* const* data() const;
    const std::vector<std::string>& strings() const;

private:
    // Held behind a pointer so that moving the vector keeps every C string where it is.
    struct Storage {
        std::vector<std::string> strings;
        std::vector<char*> pointers;
    };
    std::unique_ptr<Storage> storage_;
};
