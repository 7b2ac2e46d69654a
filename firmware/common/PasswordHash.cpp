/*
 * Turns a password into its 16-bit form, runs the salted HMAC chain over it and compares the
 * result with a stored entry. The interface version affects both the hashed length and the key
 * layout, so the same version must be used when a hash is made and when it is checked.
 * VerifyPassword chains PasswordToUTF16 and ComputePasswordHash with the entry's salt and count.
 * Separately, the calibration part times PBKDF2 to suggest an iteration count, or asks an
 * installed replacement.
 */
#include "firmware/common/PasswordHash.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>

#include "firmware/common/FirmwareStatus.h"
#include "firmware/common/TrbRecords.h"

namespace {

void putU32(SecureBytes& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// One HMAC-SHA256 context, re-keyed for each link of the chain.
class Hmac {
public:
    // Each step depends on the one before, and a failure leaves ready_ false. The destructor still
    // works then, since OpenSSL's free functions accept null. Callers must test ready() before
    // compute().
    Hmac() {
        mac_ = EVP_MAC_fetch(nullptr, OSSL_MAC_NAME_HMAC, nullptr);
        if (mac_) context_ = EVP_MAC_CTX_new(mac_);
        if (context_) {
            char digest[] = "SHA256";
            OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                   OSSL_PARAM_construct_end()};
            ready_ = EVP_MAC_CTX_set_params(context_, params) == 1;
        }
    }
    ~Hmac() {
        EVP_MAC_CTX_free(context_);
        EVP_MAC_free(mac_);
    }
    Hmac(const Hmac&) = delete;
    Hmac& operator=(const Hmac&) = delete;

    bool ready() const { return ready_; }
    bool compute(const uint8_t* key, std::size_t keyLength, const uint8_t* message, std::size_t messageLength,
                 uint8_t out[kPasswordHashSize]) {
        std::size_t written = 0;
        // Passing a key to EVP_MAC_init restarts the context under that key, while the digest
        // chosen in the constructor stays in force.
        return EVP_MAC_init(context_, key, keyLength, nullptr) == 1 &&
               EVP_MAC_update(context_, message, messageLength) == 1 &&
               EVP_MAC_final(context_, out, &written, kPasswordHashSize) == 1 && written == kPasswordHashSize;
    }

private:
    EVP_MAC* mac_ = nullptr;
    EVP_MAC_CTX* context_ = nullptr;
    bool ready_ = false;
};

IterationCalibration& installedCalibration() {
    static IterationCalibration calibration;
    return calibration;
}

}  // namespace

// For "ab" the form is 61 00 62 00 00 00; version 1 returns 5 and the others 6. The form holds the
// full 2n + 2 bytes either way, so callers must hash the returned length, not form.size(). An
// empty password still returns 1 or 2, which keeps 0 free to signal a null password or failed
// allocation.
std::size_t PasswordToUTF16(const char* password, SecureBytes& form, TrbVersion version) {
    SecureClear(form);
    if (!password) return 0;
    std::size_t n = std::strlen(password);
    try {
        // Reserving the full size here means the later push_back calls, which stand outside the
        // try block, need no further allocation.
        form.reserve(2 * n + 2);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    for (std::size_t i = 0; i < n; ++i) {
        // The int8_t step forces sign extension even where plain char is unsigned: byte 0xE9
        // becomes unit 0xFFE9, stored as E9 FF. ASCII bytes get a zero high byte.
        uint16_t unit = static_cast<uint16_t>(static_cast<int16_t>(static_cast<int8_t>(password[i])));
        form.push_back(static_cast<uint8_t>(unit & 0xFF));
        form.push_back(static_cast<uint8_t>(unit >> 8));
    }
    form.push_back(0);
    form.push_back(0);
    return version.primary == 1 ? 2 * n + 1 : 2 * n + 2;
}

int32_t ComputePasswordHash(TrbVersion version, const EfiGuid& user, const uint8_t* form, std::size_t length,
                            uint64_t salt, uint32_t count, uint8_t out[kPasswordHashSize]) {
    if (!form || !out || length == 0) return kFirmwareBadArgument;
    SecureBytes key;
    try {
        // Version 1 keys the first HMAC with the bare form. Otherwise the key is a length-prefixed
        // user identifier followed by a length-prefixed form: 4 + 16 + 4 + length bytes, so 30 for
        // the 6-byte form of "ab".
        if (version.primary == 1) {
            key.assign(form, form + length);
        } else {
            key.reserve(length + 24);
            putU32(key, 16);
            auto id = user.bytes();
            key.insert(key.end(), id.begin(), id.end());
            putU32(key, static_cast<uint32_t>(length));
            key.insert(key.end(), form, form + length);
        }
    } catch (const std::bad_alloc&) {
        return kFirmwareNoMemory;
    }
    uint8_t saltBytes[8];
    for (int i = 0; i < 8; ++i) saltBytes[i] = static_cast<uint8_t>(salt >> (8 * i));

    Hmac hmac;
    if (!hmac.ready()) return kFirmwareNoMemory;
    uint8_t digest[kPasswordHashSize], next[kPasswordHashSize];
    bool ok = hmac.compute(key.data(), key.size(), saltBytes, 8, digest);
    // The count is compared as count + 1 >= 2 in 32 bits, so 0xFFFFFFFF runs no further link.
    if (ok && static_cast<uint32_t>(count + 1) > 2) {
        // Each digest becomes the key of the next link while the salt stays the message. A count
        // of 3 runs i = 1 and 2, three HMACs in all. The separate next buffer keeps the output
        // from overlapping the key being read.
        for (uint32_t i = 1; ok && i < count; ++i) {
            ok = hmac.compute(digest, sizeof digest, saltBytes, 8, next);
            std::memcpy(digest, next, sizeof digest);
        }
    }
    // The caller's buffer is written only on success. Failures inside OpenSSL are reported with
    // the out-of-memory status too.
    if (ok) std::memcpy(out, digest, kPasswordHashSize);
    OPENSSL_cleanse(digest, sizeof digest);
    OPENSSL_cleanse(next, sizeof next);
    return ok ? kFirmwareSuccess : kFirmwareNoMemory;
}

// A wrong password and a null one both return 4, so callers cannot tell them apart by status. The
// user identifier is the fixed constant, not something taken from the entry.
int32_t VerifyPassword(TrbVersion version, const char* password, const TrbEfiUserPwListEntry& entry) {
    SecureBytes form;
    std::size_t length = PasswordToUTF16(password, form, version);
    if (length == 0) return kFirmwareBadArgument;
    uint8_t digest[kPasswordHashSize];
    int32_t status = ComputePasswordHash(version, kTrbUserIdentifier, form.data(), length, entry.salt,
                                         entry.hashIterations, digest);
    if (status == kFirmwareSuccess)
        status = CRYPTO_memcmp(digest, entry.hash.data(), kPasswordHashSize) == 0 ? kFirmwareSuccess
                                                                                 : kFirmwareBadArgument;
    OPENSSL_cleanse(digest, sizeof digest);
    SecureClear(form);
    return status;
}

// Doubles the rounds until one run lasts at least 20 ms, then scales linearly to the budget. If
// 65536 rounds took 25 ms and the budget is 100 ms, the answer is 65536 * 4 = 262144. A failing
// PBKDF2 call gives 1.
uint32_t MeasurePbkdf2Iterations(std::size_t formLength, double budgetMilliseconds) {
    // A dummy password of the form's length: only the cost is measured.
    std::vector<char> password(formLength ? formLength : 1, 'x');
    const unsigned char salt[8] = {};
    unsigned char key[32];
    int rounds = 1024;
    for (;;) {
        auto start = std::chrono::steady_clock::now();
        if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt, sizeof salt, rounds,
                              EVP_sha224(), sizeof key, key) != 1)
            return 1;
        double elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        // The cap on rounds ends the loop on very fast hardware and keeps the doubling within int.
        // The 0.001 floor below prevents division by zero.
        if (elapsed >= 20.0 || rounds >= (1 << 28)) {
            double scaled = rounds * (budgetMilliseconds / std::max(elapsed, 0.001));
            // 2b must still fit the entry's 32-bit iteration field.
            return static_cast<uint32_t>(std::clamp(scaled, 1.0, double(0x7FFFFFFF)));
        }
        rounds *= 2;
    }
}

// An installed calibration replaces the measurement entirely, and its result is returned without
// the clamping done above.
uint32_t CalibrateIterations(std::size_t formLength) {
    if (auto& calibration = installedCalibration()) return calibration(formLength);
    return MeasurePbkdf2Iterations(formLength, 100.0);
}

void SetIterationCalibration(IterationCalibration calibration) { installedCalibration() = std::move(calibration); }
