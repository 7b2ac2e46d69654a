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

// Text that held a password. Short strings would live inside the object (where the allocator
// never sees them), so the buffer starts on the heap and is overwritten on destruction too.
class SecureString : public std::basic_string<char, std::char_traits<char>, SecureAllocator<char>> {
    using Base = std::basic_string<char, std::char_traits<char>, SecureAllocator<char>>;

public:
    static constexpr std::size_t kInitialCapacity = 160;

    SecureString() { Base::reserve(kInitialCapacity); }
    SecureString(const char* text) : SecureString() { Base::assign(text); }
    SecureString(const char* text, std::size_t length) : SecureString() { Base::assign(text, length); }
    SecureString(const SecureString& other) : SecureString() { Base::assign(other); }
    SecureString& operator=(const SecureString& other) {
        Base::assign(other);
        return *this;
    }
    SecureString& operator=(const char* text) {
        Base::assign(text);
        return *this;
    }
    ~SecureString() { OPENSSL_cleanse(Base::data(), Base::capacity()); }
};

// Clears the live contents as well (a vector only cleanses its capacity on release).
inline void SecureClear(SecureBytes& bytes) {
    OPENSSL_cleanse(bytes.data(), bytes.size());
    bytes.clear();
}
inline void SecureClear(SecureString& text) {
    OPENSSL_cleanse(text.data(), text.size());
    text.clear();
}
