#pragma once
// A tab controller for tools and tests: it keeps every reply, has an optional window and
// computes view geometry from a fixed cell size.

#include <cstdint>
#include <vector>

#include "Vizadera/engine/TTEmulatorTabController.h"

class TTStandInTabController final : public TTEmulatorTabController {
public:
    void writeData(std::span<const uint8_t> bytes) override { replies_.insert(replies_.end(), bytes.begin(), bytes.end()); }
    TTEmulatorWindow* window() override { return window_; }
    TTSize activePaneLogicalContentSize() const override { return contentSize_; }
    TTSize logicalContentSizeForRect(const TTRect& rect, const TTObject* profile) const override;

    const std::vector<uint8_t>& replies() const { return replies_; }
    void clearReplies() { replies_.clear(); }

    void setWindow(TTEmulatorWindow* window) { window_ = window; }
    void setActivePaneLogicalContentSize(TTSize size) { contentSize_ = size; }
    // Points per cell; 0 makes every rectangle hold nothing.
    void setCellSize(TTSize size) { cellSize_ = size; }

private:
    std::vector<uint8_t> replies_;
    TTEmulatorWindow* window_ = nullptr;
    TTSize contentSize_;
    TTSize cellSize_{7, 14};
};
