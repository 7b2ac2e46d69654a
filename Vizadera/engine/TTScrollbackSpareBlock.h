#pragma once
// The next block of a growing history, made on the background queue with its memory already
// touched: a session whose output scrolls fast would otherwise wait for every fresh page of
// every block it fills (microseconds each on first touch).
//
// The block belongs to the queue's function while it is made and then to whoever takes it, so
// no block is ever used by two threads. A block that nobody takes goes with the last owner.

#include <cstdint>
#include <memory>
#include <mutex>

#include "Vizadera/engine/TTMultiLineBuffer.h"

class TTScrollbackSpareBlock {
public:
    TTScrollbackSpareBlock();
    TTScrollbackSpareBlock(const TTScrollbackSpareBlock&) = delete;
    TTScrollbackSpareBlock& operator=(const TTScrollbackSpareBlock&) = delete;

    // Starts making a block with room for about as many line starts and runs, unless one is
    // being made or waits to be taken.
    void prepare(uint64_t columnCount, uint64_t lineStarts, uint64_t runs);
    // The block once it is ready, else null (the caller makes its own).
    std::unique_ptr<TTMultiLineBuffer> take();

private:
    struct Slot {
        std::mutex lock;
        std::unique_ptr<TTMultiLineBuffer> block;  // ready to take
        bool making = false;
    };
    std::shared_ptr<Slot> slot_;
};
