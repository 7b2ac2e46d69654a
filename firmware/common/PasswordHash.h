#pragma once
// The password form and the iterated HMAC-SHA256 chain of the newer firmware.

#include <cstddef>
#include <cstdint>
#include <functional>

#include "firmware/common/EfiGuid.h"
#include "firmware/common/FirmwareVariables.h"
#include "firmware/common/SecureBytes.h"

inline constexpr std::size_t kPasswordHashSize = 32;

struct TrbEfiUserPwListEntry;

// Each byte sign-extended to a little-endian 16-bit unit, then a zero unit. Returns the length
// that is hashed: 2n + 1 on interface version 1, 2n + 2 otherwise; 0 when out of memory.
std::size_t PasswordToUTF16(const char* password, SecureBytes& form, TrbVersion version);

// D = HMAC(key, salt), then count - 1 times D = HMAC(D, salt); counts 0, 1 and 0xFFFFFFFF give
// the first HMAC alone.
int32_t ComputePasswordHash(TrbVersion version, const EfiGuid& user, const uint8_t* form, std::size_t length,
                            uint64_t salt, uint32_t count, uint8_t out[kPasswordHashSize]);

// 0 when the password's chain matches the entry's hash (compared in constant time), else 4.
int32_t VerifyPassword(TrbVersion version, const char* password, const TrbEfiUserPwListEntry& entry);

// The iteration base b of a new hash: PBKDF2-HMAC-SHA224 calibrated to 100 ms for a form of the
// given length, an 8-byte salt and a 32-byte key. Tests install a cheaper calibration.
using IterationCalibration = std::function<uint32_t(std::size_t formLength)>;
uint32_t CalibrateIterations(std::size_t formLength);
void SetIterationCalibration(IterationCalibration calibration);  // empty restores the measurement
uint32_t MeasurePbkdf2Iterations(std::size_t formLength, double budgetMilliseconds);
