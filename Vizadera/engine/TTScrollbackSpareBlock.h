#pragma once
// The next block of a growing history, made on the background queue with its memory already
// touched: a session whose output scrolls fast would otherwise wait for every fresh page of
// every block it fills (microseconds each on first touch).
//
// A few blocks are made per request: waking a background thread costs the waker more than making
// a block costs it, so one wake serves several blocks.
//
// A block belongs to the queue's function while it is made and then to whoever takes it, so no
// block is ever used by two threads. Blocks that nobody takes go with the last owner.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "Vizadera/engine/TTMultiLineBuffer.h"

class TTScrollbackSpareBlock {
public:
    TTScrollbackSpareBlock();
    TTScrollbackSpareBlock(const TTScrollbackSpareBlock&) = delete;
    TTScrollbackSpareBlock& operator=(const TTScrollbackSpareBlock&) = delete;

    static constexpr size_t kBlocksPerRequest = 4;

    // Starts making kBlocksPerRequest blocks, each with room for about as many line starts and
    // runs, unless blocks are being made or wait to be taken.
    void prepare(uint64_t columnCount, uint64_t lineStarts, uint64_t runs);
    // A block that is ready, else null (the caller makes its own).
    std::unique_ptr<TTMultiLineBuffer> take();

private:
    struct Slot {
        std::mutex lock;
        std::vector<std::unique_ptr<TTMultiLineBuffer>> blocks;  // ready to take
        bool making = false;
    };
    std::shared_ptr<Slot> slot_;
};
