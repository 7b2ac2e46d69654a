/*
 * Hands out the terminal palette as references to function-local statics. Each colour is built on
 * its function's first call, which C++ makes thread-safe, and later calls return the same object,
 * so callers may keep the reference. The four black and white entries come from calibratedWhite,
 * while the hues use 0.8 for a lit component in the dim half and 1.0 in the bright half.
 */
#include "Vizadera/profiles/TTColorAdditions.h"

// The host's standard named colours are calibrated; the dimmed ones are device RGB.
namespace TTColorAdditions {

const TTColor& vtBlackColor() {
    static const TTColor color = TTColor::calibratedWhite(0.0, 1.0);
    return color;
}
const TTColor& vtRedColor() {
    static const TTColor color = TTColor::deviceRGB(0.8, 0.0, 0.0);
    return color;
}
const TTColor& vtGreenColor() {
    static const TTColor color = TTColor::deviceRGB(0.0, 0.8, 0.0);
    return color;
}
const TTColor& vtYellowColor() {
    static const TTColor color = TTColor::deviceRGB(0.8, 0.8, 0.0);
    return color;
}
const TTColor& vtBlueColor() {
    static const TTColor color = TTColor::deviceRGB(0.0, 0.0, 0.8);
    return color;
}
const TTColor& vtMagentaColor() {
    static const TTColor color = TTColor::deviceRGB(0.8, 0.0, 0.8);
    return color;
}
const TTColor& vtCyanColor() {
    static const TTColor color = TTColor::deviceRGB(0.0, 0.8, 0.8);
    return color;
}
const TTColor& vtWhiteColor() {
    // At 0.95 this stays just below vtBrightWhiteColor, whose level is 1.0, so the two can be told
    // apart.
    static const TTColor color = TTColor::calibratedWhite(0.95, 1.0);
    return color;
}
const TTColor& vtBrightBlackColor() {
    // The floating-point division gives about 0.333; 1 / 3 would be an integer division yielding
    // 0, the same level as vtBlackColor.
    static const TTColor color = TTColor::calibratedWhite(1.0 / 3.0, 1.0);
    return color;
}
const TTColor& vtBrightRedColor() {
    static const TTColor color = TTColor::calibratedRGB(1.0, 0.0, 0.0);
    return color;
}
const TTColor& vtBrightGreenColor() {
    static const TTColor color = TTColor::calibratedRGB(0.0, 1.0, 0.0);
    return color;
}
const TTColor& vtBrightYellowColor() {
    static const TTColor color = TTColor::calibratedRGB(1.0, 1.0, 0.0);
    return color;
}
const TTColor& vtBrightBlueColor() {
    static const TTColor color = TTColor::calibratedRGB(0.0, 0.0, 1.0);
    return color;
}
const TTColor& vtBrightMagentaColor() {
    static const TTColor color = TTColor::calibratedRGB(1.0, 0.0, 1.0);
    return color;
}
const TTColor& vtBrightCyanColor() {
    static const TTColor color = TTColor::calibratedRGB(0.0, 1.0, 1.0);
    return color;
}
const TTColor& vtBrightWhiteColor() {
    static const TTColor color = TTColor::calibratedWhite(1.0, 1.0);
    return color;
}

}  // namespace TTColorAdditions
