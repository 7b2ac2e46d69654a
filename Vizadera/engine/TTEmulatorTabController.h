#pragma once
// What the emulator needs of the tab controller that owns it: where replies go (the tab's
// shell), the window that shows the tab, and the view geometry of its panes. The tab
// controller implements it; TTStandInTabController serves tools and tests until then.

#include <cstdint>
#include <span>

#include "Vizadera/engine/TTEmulatorWindow.h"

class TTObject;

class TTEmulatorTabController {
public:
    virtual ~TTEmulatorTabController() = default;

    // Writes a reply, or the bytes of an encoded key, mouse or focus event, to the tab's shell
    // unchanged (TTShell::writeProtocolData: no typed-text substitutions, no eight-bit escaping);
    // dropped when the tab has none or it has ended.
    virtual void writeData(std::span<const uint8_t> bytes) = 0;

    // The window showing the tab's split view, or none (not owned).
    virtual TTEmulatorWindow* window() = 0;

    // The logical content size of the active pane's view, in points; zero without a view.
    virtual TTSize activePaneLogicalContentSize() const = 0;

    // The columns (width) and rows (height), not rounded, that a view of the given pixel
    // rectangle holds with the profile's cell size.
    virtual TTSize logicalContentSizeForRect(const TTRect& rect, const TTObject* profile) const = 0;
};
