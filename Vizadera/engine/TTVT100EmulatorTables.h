#pragma once
// The decoder's constant action tables: one per state, an action number per byte (entries
// 0x00-0x7F, and entry 128 for every byte from 0x80 up).

#include <array>
#include <cstddef>
#include <cstdint>

using TTVT100ActionTable = std::array<uint8_t, 129>;

enum class TTVT100State : uint8_t {
    Ground,
    Escape,
    Control,
    Private,
    Secondary,
    Designate,
    DesignatePercent,
    ControlSpace,
    EscapeHash,
    ControlBang,
    OSCParameter,
    OSCString,
    OSCEscape,
    VT52Ground,
    VT52Escape,
    VT52Row,
    VT52Column,
    Count
};

extern const TTVT100ActionTable TTVT100StateTables[static_cast<size_t>(TTVT100State::Count)];

inline const TTVT100ActionTable& TTVT100StateTable(TTVT100State state) {
    return TTVT100StateTables[static_cast<size_t>(state)];
}

// The action of a byte in a table.
inline uint8_t TTVT100Action(const TTVT100ActionTable& table, uint8_t byte) {
    return table[byte < 0x80 ? byte : 128];
}

// Action numbers the dispatch names.
enum TTVT100ActionNumber : uint8_t {
    TTActionPrint = 0,
    TTActionPrintTranslated = 1,
    TTActionCancel = 2,
    TTActionOSCText = 93,
    TTActionLast = 101,
};
