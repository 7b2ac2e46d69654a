#include "Vizadera/engine/TTScrollbackSpareBlock.h"

#include <system_error>

#include "host/foundation/TTDispatchQueue.h"

TTScrollbackSpareBlock::TTScrollbackSpareBlock() : slot_(std::make_shared<Slot>()) {}

void TTScrollbackSpareBlock::prepare(uint64_t columnCount, uint64_t lineStarts, uint64_t runs) {
    {
        std::lock_guard guard(slot_->lock);
        if (slot_->making || !slot_->blocks.empty()) return;
        slot_->making = true;
    }
    // Blocks in a row differ a little in how many lines and runs they hold: a margin keeps the
    // next one from growing into untouched memory.
    lineStarts += lineStarts / 4;
    runs += runs / 4;
    auto make = [slot = slot_, columnCount, lineStarts, runs] {
        // Each block can be taken as soon as it is made. Once the storage has gone (the slot is
        // this function's alone), no more are made.
        for (size_t i = 0; i < kBlocksPerRequest; ++i) {
            std::unique_ptr<TTMultiLineBuffer> block = TTMultiLineBuffer::create(columnCount);
            const bool made = block != nullptr;
            if (made) {
                block->reserve(lineStarts, runs);
                block->touchReservedRoom();
            }
            std::lock_guard guard(slot->lock);
            if (made) slot->blocks.push_back(std::move(block));
            if (!made || i + 1 == kBlocksPerRequest || slot.use_count() == 1) {
                slot->making = false;
                return;
            }
        }
    };
    try {
        TTDispatchQueue::global().async(std::move(make));
    } catch (const std::system_error&) {
        // No thread could be started: blocks are made as they are needed.
        std::lock_guard guard(slot_->lock);
        slot_->making = false;
    }
}

std::unique_ptr<TTMultiLineBuffer> TTScrollbackSpareBlock::take() {
    std::lock_guard guard(slot_->lock);
    if (slot_->blocks.empty()) return nullptr;
    std::unique_ptr<TTMultiLineBuffer> block = std::move(slot_->blocks.back());
    slot_->blocks.pop_back();
    return block;
}
