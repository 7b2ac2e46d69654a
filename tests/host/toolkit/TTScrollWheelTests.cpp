// Wheel movements in lines, whatever the device reports.

#include "host/toolkit/TTScrollWheel.h"

#include <gtest/gtest.h>

namespace {

TEST(TTScrollWheel, LinesFromWheelNotchesOrPixels) {
    const struct {
        double angle, pixels, pixelsPerLine, lines;
    } cases[] = {
        {120, 0, 17, 1},     // one notch
        {-240, 0, 17, -2},   // two notches down
        {60, 300, 17, 0.5},  // the angle wins over pixels
        {0, 45, 15, 3},      // a touchpad
        {0, -7.5, 15, -0.5},
        {0, 45, 0, 0},       // no line height: nothing
        {0, 0, 15, 0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(TTScrollWheelLines(c.angle, c.pixels, c.pixelsPerLine), c.lines) << c.angle << " " << c.pixels;
    EXPECT_GT(TTScrollWheelMultiplier(), 0);
}

}  // namespace
