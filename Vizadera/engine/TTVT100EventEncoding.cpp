#include "Vizadera/engine/TTVT100EventEncoding.h"

#include "host/foundation/TTUnicode.h"

namespace {

bool isMousePress(TTEventType type) {
    return type == TTEventType::LeftMouseDown || type == TTEventType::RightMouseDown ||
           type == TTEventType::ScrollWheel || type == TTEventType::OtherMouseDown;
}

bool isMouseRelease(TTEventType type) {
    return type == TTEventType::LeftMouseUp || type == TTEventType::RightMouseUp ||
           type == TTEventType::OtherMouseUp;
}

bool isMouseReleaseOrDrag(TTEventType type) {
    switch (type) {
    case TTEventType::LeftMouseUp:
    case TTEventType::RightMouseUp:
    case TTEventType::LeftMouseDragged:
    case TTEventType::RightMouseDragged:
    case TTEventType::OtherMouseUp:
    case TTEventType::OtherMouseDragged:
        return true;
    default:
        return false;
    }
}

}  // namespace

const TTEvent* TTVT100EventEncoding::encodeEvent(const TTEvent& event, TTDisplayPosition location,
                                                 bool* didIgnoreEvent) {
    if (didIgnoreEvent) *didIgnoreEvent = false;
    const TTVT100EncoderModes modes = encoderModes();
    const bool function = event.hasModifier(TTEventModifierFunction);
    bool isMouse = true;

    if (isMousePress(event.type)) {
        if (function || !modes.trackMouse) {
            // Fn keeps the mouse for the view (selecting) while a program tracks it.
            if (didIgnoreEvent && function && modes.trackMouse) *didIgnoreEvent = true;
            return &event;
        }
        if (event.type == TTEventType::OtherMouseDown && event.buttonNumber != TTMouseButtonMiddle) return &event;
        // A wheel movement is no press awaiting a release: were it one, the drags and the release
        // of a later Fn-click (a selection) would be reported to the program.
        if (event.type != TTEventType::ScrollWheel) didTrackMouseDown_ = true;
        resetPreviousTrackedCell();
    } else if (isMouseReleaseOrDrag(event.type)) {
        // Of the other buttons only the middle one's press is reported; the rest are the view's,
        // and a side button's release must not end a left or right press still held.
        const bool otherButton =
            event.type == TTEventType::OtherMouseUp || event.type == TTEventType::OtherMouseDragged;
        if (otherButton && event.buttonNumber != TTMouseButtonMiddle) return &event;
        if (!modes.trackMouse || !didTrackMouseDown_) {
            // A release the program can no longer be told of still ends the press: left armed,
            // the drags and release of a later Fn-click would be reported.
            if (isMouseRelease(event.type)) didTrackMouseDown_ = false;
            return &event;
        }
    } else if (event.type == TTEventType::MouseMoved) {
        if (!modes.trackMouseMoved || !modes.trackMouse) return &event;
    } else if (event.type == TTEventType::KeyDown) {
        isMouse = false;
    } else {
        return &event;
    }

    if (modes.keyboardAction) return nullptr;  // the keyboard is locked: swallowed
    if (!isMouse) return encodeKeyDownEvent(event);
    encodeMouseEvent(event, location);
    return nullptr;
}

void TTVT100EventEncoding::didBecomeKey() {
    if (encoderModes().trackFocusInOut) send("\033[I");
}

void TTVT100EventEncoding::didResignKey() {
    if (encoderModes().trackFocusInOut) send("\033[O");
}

void TTVT100EventEncoding::send(std::string_view bytes) {
    writeEncodedBytes({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
}

void TTVT100EventEncoding::sendUTF16(std::u16string_view characters) {
    send(TTUnicodeUTF8FromUTF16(characters));
}
