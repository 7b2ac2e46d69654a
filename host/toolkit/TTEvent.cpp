/*
 * Builds key, mouse and wheel events from a default TTEvent, so the fields a builder leaves alone
 * keep the header's defaults, such as a zero timestamp and location.
 */
#include "host/toolkit/TTEvent.h"

#include <utility>

TTEvent TTEvent::keyDown(std::u16string characters, uint64_t modifierFlags, uint16_t keyCode) {
    // Copied in a statement of its own, before the move below empties the original.
    std::u16string ignoring = characters;
    return keyDown(std::move(characters), std::move(ignoring), modifierFlags, keyCode);
}

TTEvent TTEvent::keyDown(std::u16string characters, std::u16string ignoringModifiers, uint64_t modifierFlags,
                         uint16_t keyCode) {
    TTEvent event;
    event.type = TTEventType::KeyDown;
    event.characters = std::move(characters);
    event.charactersIgnoringModifiers = std::move(ignoringModifiers);
    event.modifierFlags = modifierFlags;
    event.keyCode = keyCode;
    return event;
}

TTEvent TTEvent::mouse(TTEventType type, int64_t buttonNumber, uint64_t modifierFlags) {
    TTEvent event;
    event.type = type;
    event.buttonNumber = buttonNumber;
    event.modifierFlags = modifierFlags;
    event.clickCount = 1;
    return event;
}

TTEvent TTEvent::wheel(double lines, uint64_t modifierFlags) {
    TTEvent event;
    event.type = TTEventType::ScrollWheel;
    event.modifierFlags = modifierFlags;
    // Both deltas take the same value because the event stays marked as not precise.
    event.deltaY = lines;
    event.scrollingDeltaY = lines;
    return event;
}
