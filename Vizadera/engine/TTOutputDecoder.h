#pragma once
// The interface of a session's output stages: the byte-stream decoder (TTEncodingConverter), which
// turns the child's bytes into UTF-8, and the emulator, which decodes that UTF-8 into the screen.

#include <cstdint>
#include <span>
#include <vector>

class TTOutputDecoder {
public:
    virtual ~TTOutputDecoder() = default;

    // Decodes one chunk synchronously. The chunk stays the caller's: a decoder may rewrite its bytes
    // in place during the call but keeps no reference to it. The emulator returns nothing; the
    // byte-stream decoder returns its UTF-8 output (empty when a chunk completes no character).
    virtual std::vector<uint8_t> decodeData(std::span<uint8_t> data) = 0;

    virtual void softReset() = 0;
    virtual void hardReset() = 0;
};
