/*
 * Converts wheel reports to lines and reads the user's multiplier, which the conversion does not
 * apply.
 */
#include "host/toolkit/TTScrollWheel.h"

#include "host/foundation/TTUserDefaults.h"

double TTScrollWheelMultiplier() {
    static const double multiplier = [] {
        const double value = TTUserDefaults::standardUserDefaults().doubleForKey("ScrollWheelMultiplier");
        return value > 0 ? value : 1.0;
    }();
    return multiplier;
}

double TTScrollWheelLines(double angleDelta, double pixelDelta, double pixelsPerLine) {
    // The angle wins when both are given: 240 is 2 lines, -60 is -0.5.
    if (angleDelta != 0) return angleDelta / 120.0;
    if (pixelDelta != 0 && pixelsPerLine > 0) return pixelDelta / pixelsPerLine;
    return 0;
}
