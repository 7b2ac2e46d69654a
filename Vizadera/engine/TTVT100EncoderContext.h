#pragma once
// What the encoder half of the emulator reads and calls in its session. The emulator implements
// it from its shell, profile and screen; tests use a stand-in.

#include <cstdint>
#include <span>

class TTVT100EncoderContext {
public:
    virtual ~TTVT100EncoderContext() = default;

    // Bytes for the child exactly as given, untouched by the typed-text substitutions and
    // eight-bit escaping (TTShell::writeProtocolData); dropped once the shell has ended.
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
};
