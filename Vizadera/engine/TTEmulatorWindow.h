#pragma once
// What the emulator's window operations need of the window that shows its tab: the window
// controller's window implements it; a session without a window has none.

#include "host/foundation/TTGeometry.h"

// A rectangle in the window system's points; y grows upwards, so top = y + height.
struct TTRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double top() const { return y + height; }
    friend bool operator==(const TTRect&, const TTRect&) = default;
};

class TTEmulatorWindow {
public:
    virtual ~TTEmulatorWindow() = default;

    virtual void deminiaturize() = 0;
    virtual void miniaturize() = 0;
    // Moves the window so that its top-left corner is at (x, top).
    virtual void setFrameTopLeftPoint(double x, double top) = 0;
    virtual void orderFront() = 0;
    virtual void orderBack() = 0;
    // Toggles the zoomed state.
    virtual void zoom() = 0;

    virtual TTRect frame() const = 0;
    virtual bool isZoomed() const = 0;
    virtual bool isVisible() const = 0;
    // The visible frame of the window's default screen; a zero rectangle when there is none.
    virtual TTRect defaultScreenVisibleFrame() const = 0;
};
