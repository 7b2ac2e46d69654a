#pragma once
// Status codes of the firmware library and tools (signed 32-bit).

#include <cstdint>

inline constexpr int32_t kFirmwareSuccess = 0;
inline constexpr int32_t kFirmwareBadArgument = 4;       // missing argument, small buffer, mismatch
inline constexpr int32_t kFirmwareNoMemory = 10;
inline constexpr int32_t kFirmwareNotConvertible = -1;   // a name or value that cannot be converted
inline constexpr int32_t kFirmwareNotFound = -2;         // an absent variable
inline constexpr int32_t kFirmwareInvalidPassword = -3;

// Host failures carry errno in bits 8-15 of a fixed pattern, so their exit byte is always 192
// and never collides with the small codes above.
inline constexpr int32_t FirmwareHostStatus(int error) {
    return static_cast<int32_t>(0xE00000C0u | (static_cast<uint32_t>(error & 0xFF) << 8));
}
