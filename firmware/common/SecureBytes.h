#pragma once
// A byte buffer that is overwritten before its memory is released: passwords, their forms,
// hashes and records derived from them live only in these.

#include <openssl/crypto.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

template <class T>
struct SecureAllocator {
    using value_type = T;
    SecureAllocator() = default;
    template <class U>
    SecureAllocator(const SecureAllocator<U>&) {}
    T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
    void deallocate(T* p, std::size_t n) {
        OPENSSL_cleanse(p, n * sizeof(T));
        std::allocator<T>().deallocate(p, n);
    }
    template <class U>
    bool operator==(const SecureAllocator<U>&) const { return true; }
};

using SecureBytes = std::vector<uint8_t, SecureAllocator<uint8_t>>;
using SecureString = std::basic_string<char, std::char_traits<char>, SecureAllocator<char>>;

// Clears the live contents as well (a vector only cleanses its capacity on release).
inline void SecureClear(SecureBytes& bytes) {
    OPENSSL_cleanse(bytes.data(), bytes.size());
    bytes.clear();
}
inline void SecureClear(SecureString& text) {
    OPENSSL_cleanse(text.data(), text.size());
    text.clear();
}
