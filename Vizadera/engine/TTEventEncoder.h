#pragma once
// The interface of a session's event encoder: key, mouse and focus events of the view become the
// bytes a program on the terminal expects. The emulator implements it; the tab hands it out.

#include "Vizadera/engine/TTDisplayPosition.h"
#include "host/toolkit/TTEvent.h"

class TTEventEncoder {
public:
    virtual ~TTEventEncoder() = default;

    // The event when the caller must handle it itself (ordinary text goes on to the text-input
    // system), none when the encoder consumed it (bytes written, or swallowed). `location` is the
    // mouse's cell with the line counted from the first scrollback line. `didIgnoreEvent`, when
    // given, becomes true only for a mouse event that would have been reported but for Fn.
    [[nodiscard]] virtual const TTEvent* encodeEvent(const TTEvent& event, TTDisplayPosition location,
                                                     bool* didIgnoreEvent) = 0;
    [[nodiscard]] const TTEvent* encodeEvent(const TTEvent& event, TTDisplayPosition location) {
        return encodeEvent(event, location, nullptr);
    }
    // Key events.
    [[nodiscard]] const TTEvent* encodeEvent(const TTEvent& event) { return encodeEvent(event, {0, 0}, nullptr); }

    // Focus changes of the tab's view.
    virtual void didBecomeKey() = 0;
    virtual void didResignKey() = 0;

    virtual bool applicationKeypadMode() const = 0;
    virtual bool applicationCursorKeyMode() const = 0;
    // Observable as "encodingMouseEvents"; the decoder announces its changes.
    virtual bool isEncodingMouseEvents() const = 0;
};
