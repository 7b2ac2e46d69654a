#pragma once
// The encoder half of the VT100 emulator: keys by the cursor-key, keypad, new-line, auto-repeat
// and keyboard-lock modes and the profile's Option, keypad and Delete settings; mouse reports in
// the X10, UTF-8, SGR and decimal formats under the tracking modes; focus reports. The emulator
// holds or inherits it, passes its session as the context and lets its decoder set modes().
// Main thread only.

#include "Vizadera/engine/TTEventEncoder.h"
#include "Vizadera/engine/TTVT100EncoderContext.h"
#include "Vizadera/engine/TTVT100EncoderModes.h"

#include <cstdint>
#include <string_view>

class TTVT100EventEncoding : public TTEventEncoder {
public:
    // The context is not retained and must outlive the encoder.
    explicit TTVT100EventEncoding(TTVT100EncoderContext& context) : context_(context) {}

    TTVT100EncoderModes& modes() { return modes_; }
    const TTVT100EncoderModes& modes() const { return modes_; }

    using TTEventEncoder::encodeEvent;
    const TTEvent* encodeEvent(const TTEvent& event, TTDisplayPosition location, bool* didIgnoreEvent) override;
    void didBecomeKey() override;
    void didResignKey() override;
    bool applicationKeypadMode() const override { return modes_.applicationKeypad; }
    bool applicationCursorKeyMode() const override { return modes_.applicationCursor; }
    bool isEncodingMouseEvents() const override { return modes_.trackMouse; }

    // A key-down under the current modes: none when bytes were written or the repeat dropped,
    // else the event, given back unchanged.
    const TTEvent* encodeKeyDownEvent(const TTEvent& event);
    // A mouse event of a tracked button or motion at `location` (see encodeEvent).
    void encodeMouseEvent(const TTEvent& event, TTDisplayPosition location);

    // Mode 1003 makes the next motion report whatever the cell.
    void resetPreviousTrackedCell() { previousTrackedCx_ = previousTrackedCy_ = 0; }
    bool didTrackMouseDown() const { return didTrackMouseDown_; }

private:
    void send(std::string_view bytes);
    void sendUTF16(std::u16string_view characters);
    void writeMouseReport(uint64_t button, bool release, uint64_t cx, uint64_t cy);
    void encodeScrollWheel(const TTEvent& event, uint64_t modifiers, uint64_t cx, uint64_t cy);

    TTVT100EncoderContext& context_;
    TTVT100EncoderModes modes_;
    bool didTrackMouseDown_ = false;  // a reported press awaits its release
    uint64_t previousTrackedCx_ = 0;  // cell of the last mouse event handled, 1-based
    uint64_t previousTrackedCy_ = 0;
};
