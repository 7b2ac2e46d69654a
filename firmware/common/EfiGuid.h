#pragma once
// Firmware GUIDs: a u32, two u16 and eight bytes, little-endian in memory.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct EfiGuid {
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    std::array<uint8_t, 8> data4{};

    static constexpr std::size_t kSize = 16;
    std::array<uint8_t, kSize> bytes() const;
    static EfiGuid fromBytes(const uint8_t* bytes);
};

inline constexpr std::size_t kGuidTextLength = 36;

// Writes the 36-character lower-case text and a NUL; nothing when size is below 37.
void FormatGuidString(const EfiGuid& guid, char* buffer, std::size_t size);
std::string FormatGuidString(const EfiGuid& guid);
// The text form, in either letter case.
std::optional<EfiGuid> ParseGuidString(std::string_view text);
// Compares the four 32-bit words without an early exit.
bool GuidsAreEqual(const EfiGuid& a, const EfiGuid& b);

// Fixed identifiers of this system.
extern const EfiGuid kPlainVariableNamespace;   // security-*, boot-device, prev-lang:kbd
extern const EfiGuid kTrbMarkerNamespace;
extern const EfiGuid kTrbPasswordListNamespace;
extern const EfiGuid kTrbCommandNamespace;
extern const EfiGuid kTrbUserIdentifier;
