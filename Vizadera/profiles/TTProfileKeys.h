#pragma once
// The settings vocabulary: every profile key with the kind of its value.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class TTProfileKeyKind {
    Boolean,
    Integer,  // signed 64-bit
    Int32,
    UInt32,
    Float,
    Double,
    Color,
    Font,
    Data,
    String,
    Array,
    Dictionary,
};

struct TTProfileKeyInfo {
    const char* key;
    TTProfileKeyKind kind;
};

namespace TTProfileKeys {

// The 89 profile keys with their kinds, in the order of the key table.
const std::vector<TTProfileKeyInfo>& table();
// The kind of a profile key; none for any other name.
std::optional<TTProfileKeyKind> kindOfKey(std::string_view key);
// Whether the name is one of the 89 profile keys.
bool isProfileKey(std::string_view key);
// The observable keys: every profile key but TerminalType, then "name" and
// "fontAllowsDisableAntialias" (90 names, in their fixed order).
const std::vector<std::string>& observableKeys();
bool isObservableKey(std::string_view key);
// The keys whose values are stored as keyed archives in property lists (23, in order).
const std::vector<std::string>& archivedKeys();

}  // namespace TTProfileKeys
