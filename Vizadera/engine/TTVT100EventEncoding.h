#pragma once
// The encoder half of the VT100 emulator: keys by the cursor-key, keypad, new-line, auto-repeat
// and keyboard-lock modes and the profile's Option, keypad and Delete settings; mouse reports in
// the X10, UTF-8, SGR and decimal formats under the tracking modes; focus reports. The emulator
// derives from it and answers the hooks below from its modes, profile, screen and shell; the
// mouse state of the reports (a press awaiting its release, the last cell) is kept here.
// Main thread only.

#include "Vizadera/engine/TTEventEncoder.h"
#include "Vizadera/engine/TTVT100EncoderModes.h"

#include <cstdint>
#include <span>
#include <string_view>

class TTVT100EventEncoding : public TTEventEncoder {
public:
    using TTEventEncoder::encodeEvent;
    const TTEvent* encodeEvent(const TTEvent& event, TTDisplayPosition location, bool* didIgnoreEvent) override;
    void didBecomeKey() override;
    void didResignKey() override;
    bool applicationKeypadMode() const override { return encoderModes().applicationKeypad; }
    bool applicationCursorKeyMode() const override { return encoderModes().applicationCursor; }
    bool isEncodingMouseEvents() const override { return encoderModes().trackMouse; }

    // A key-down under the current modes: none when bytes were written or the repeat dropped,
    // else the event, given back unchanged.
    const TTEvent* encodeKeyDownEvent(const TTEvent& event);
    // A mouse event of a tracked button or motion at `location` (see encodeEvent).
    void encodeMouseEvent(const TTEvent& event, TTDisplayPosition location);

    // Mode 1003 makes the next motion report whatever the cell.
    void resetPreviousTrackedCell() { previousTrackedCx_ = previousTrackedCy_ = 0; }
    bool didTrackMouseDown() const { return didTrackMouseDown_; }

protected:
    // The modes as the decoder last set them.
    virtual TTVT100EncoderModes encoderModes() const = 0;
    // Bytes for the child exactly as given, untouched by the typed-text substitutions and
    // eight-bit escaping (the shell's protocol write path); dropped once the shell has ended.
    virtual void writeEncodedBytes(std::span<const uint8_t> bytes) = 0;
    // Profile keys, read at each key event.
    virtual bool useOptionAsMetaKey() const = 0;    // useOptionAsMetaKey
    virtual bool strictVTKeypad() const = 0;        // StrictVTKeypad
    virtual bool deleteSendsBackspace() const = 0;  // deleteSendsBackspace
    // The screen's line count (scrollback and active rows) and row count.
    virtual uint64_t screenLineCount() const = 0;
    virtual uint64_t screenRowCount() const = 0;
    // The host's alert beep.
    virtual void alertBeep() = 0;

private:
    void send(std::string_view bytes);
    void sendUTF16(std::u16string_view characters);
    void writeMouseReport(const TTVT100EncoderModes& modes, uint64_t button, bool release, uint64_t cx, uint64_t cy);
    void encodeScrollWheel(const TTVT100EncoderModes& modes, const TTEvent& event, uint64_t modifiers, uint64_t cx,
                           uint64_t cy);

    bool didTrackMouseDown_ = false;  // a reported press awaits its release
    uint64_t previousTrackedCx_ = 0;  // cell of the last mouse event handled, 1-based
    uint64_t previousTrackedCy_ = 0;
};
