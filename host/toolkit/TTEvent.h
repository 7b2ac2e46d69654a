#pragma once
// A host input event as the engine and the view read it: keys, mouse buttons, motion and the
// wheel. Plain C++ so that the engine needs no GUI library; the view's toolkit adapter fills it.

#include <cstdint>
#include <string>

enum class TTEventType : uint32_t {
    LeftMouseDown = 1,
    LeftMouseUp = 2,
    RightMouseDown = 3,
    RightMouseUp = 4,
    MouseMoved = 5,
    LeftMouseDragged = 6,
    RightMouseDragged = 7,
    MouseEntered = 8,
    MouseExited = 9,
    KeyDown = 10,
    KeyUp = 11,
    FlagsChanged = 12,
    ScrollWheel = 22,
    OtherMouseDown = 25,
    OtherMouseUp = 26,
    OtherMouseDragged = 27,
};

// Modifier flags. Option is the Alt key; Command is the Super key; the numeric-keypad flag is
// also set for the arrow keys; Function is the Fn modifier (whatever key the adapter maps to it).
inline constexpr uint64_t TTEventModifierShift = 0x20000;
inline constexpr uint64_t TTEventModifierControl = 0x40000;
inline constexpr uint64_t TTEventModifierOption = 0x80000;
inline constexpr uint64_t TTEventModifierCommand = 0x100000;
inline constexpr uint64_t TTEventModifierNumericPad = 0x200000;
inline constexpr uint64_t TTEventModifierFunction = 0x800000;

// Character codes of the keys that give no text, in the private-use area.
inline constexpr char16_t TTUpArrowFunctionKey = 0xF700;
inline constexpr char16_t TTDownArrowFunctionKey = 0xF701;
inline constexpr char16_t TTLeftArrowFunctionKey = 0xF702;
inline constexpr char16_t TTRightArrowFunctionKey = 0xF703;
inline constexpr char16_t TTF1FunctionKey = 0xF704;  // F2 to F35 follow in order
inline constexpr char16_t TTInsertFunctionKey = 0xF727;
inline constexpr char16_t TTDeleteFunctionKey = 0xF728;  // forward delete
inline constexpr char16_t TTHomeFunctionKey = 0xF729;
inline constexpr char16_t TTBeginFunctionKey = 0xF72A;
inline constexpr char16_t TTEndFunctionKey = 0xF72B;
inline constexpr char16_t TTPageUpFunctionKey = 0xF72C;
inline constexpr char16_t TTPageDownFunctionKey = 0xF72D;
inline constexpr char16_t TTClearLineFunctionKey = 0xF739;

// Key codes are XKB keycodes (the kernel's input code + 8), what the layout translation takes.
inline constexpr uint16_t TTKeyCodeTab = 23;
inline constexpr uint16_t TTKeyCodeKeypadEqual = 125;

// Mouse button numbers.
inline constexpr int64_t TTMouseButtonLeft = 0;
inline constexpr int64_t TTMouseButtonRight = 1;
inline constexpr int64_t TTMouseButtonMiddle = 2;

// Wheel momentum phases (the view's alternate-screen arrows read them).
inline constexpr uint32_t TTMomentumPhaseNone = 0;
inline constexpr uint32_t TTMomentumPhaseBegan = 1;
inline constexpr uint32_t TTMomentumPhaseChanged = 4;
inline constexpr uint32_t TTMomentumPhaseEnded = 8;

struct TTEvent {
    TTEventType type = TTEventType::KeyDown;
    uint64_t modifierFlags = 0;
    double timestamp = 0;        // seconds
    int64_t windowNumber = 0;
    double locationX = 0;        // in the window, points, growing right and up
    double locationY = 0;

    // Keys. The text the key gave with its modifiers, and the text it gives with none of them
    // but Shift (the host's convention: Shift-a gives "A" both ways, Control-a gives U+0001 and
    // "a"). Keys without text carry their function-key code above; Return is U+000D, keypad
    // Enter U+0003, the Delete (backspace) key U+007F, Shift-Tab U+0019. A dead key gives none.
    std::u16string characters;
    std::u16string charactersIgnoringModifiers;
    uint16_t keyCode = 0;
    uint32_t keyboardLayoutIndex = 0;  // the XKB layout (group) the key was typed in
    bool isARepeat = false;

    // Mouse.
    int64_t buttonNumber = 0;
    int64_t clickCount = 0;
    // Wheel movement in lines (one notch of a wheel is one line; see TTScrollWheel.h), positive
    // upwards. The scrolling deltas keep what the device reported (pixels when precise).
    double deltaX = 0;
    double deltaY = 0;
    double scrollingDeltaX = 0;
    double scrollingDeltaY = 0;
    bool hasPreciseScrollingDeltas = false;
    uint32_t momentumPhase = TTMomentumPhaseNone;

    bool hasModifier(uint64_t flag) const { return (modifierFlags & flag) != 0; }

    // A key-down with the same text both ways unless `ignoringModifiers` is given.
    static TTEvent keyDown(std::u16string characters, uint64_t modifierFlags = 0, uint16_t keyCode = 0);
    static TTEvent keyDown(std::u16string characters, std::u16string ignoringModifiers, uint64_t modifierFlags,
                           uint16_t keyCode = 0);
    static TTEvent mouse(TTEventType type, int64_t buttonNumber, uint64_t modifierFlags = 0);
    // A wheel movement of `lines` lines, reported by the device as that many lines (not precise).
    static TTEvent wheel(double lines, uint64_t modifierFlags = 0);
};
