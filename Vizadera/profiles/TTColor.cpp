/*
 * Creates, converts, mixes and compares colours held as a colour space and four doubles. RGB
 * colours fill the slots with red, green, blue and alpha; greys use white and alpha and leave the
 * other two at zero, so equality can compare the whole array. The factories clamp what they are
 * given. Conversions read through the component accessors, which show a grey as equal red, green
 * and blue, and then build the result with a factory.
 */
#include "Vizadera/profiles/TTColor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Components are kept within 0..1; a NaN becomes 0 so that equality stays reflexive.
double clampComponent(double value) {
    // std::clamp would let a NaN through, since every comparison with it is false. Infinities need
    // no such test and end up at 0 or 1.
    if (std::isnan(value)) return 0.0;
    return std::clamp(value, 0.0, 1.0);
}

const char* spaceName(TTColorSpace space) {
    switch (space) {
        case TTColorSpace::DeviceRGB:
            return "DeviceRGB";
        case TTColorSpace::CalibratedRGB:
            return "CalibratedRGB";
        case TTColorSpace::CalibratedWhite:
            return "CalibratedWhite";
        case TTColorSpace::DeviceWhite:
            return "DeviceWhite";
    }
    // Reached only by a value outside the enumeration.
    return "?";
}

}  // namespace

TTColor TTColor::deviceRGB(double red, double green, double blue, double alpha) {
    return TTColor(TTColorSpace::DeviceRGB,
                   {clampComponent(red), clampComponent(green), clampComponent(blue), clampComponent(alpha)});
}

TTColor TTColor::calibratedRGB(double red, double green, double blue, double alpha) {
    return TTColor(TTColorSpace::CalibratedRGB,
                   {clampComponent(red), clampComponent(green), clampComponent(blue), clampComponent(alpha)});
}

TTColor TTColor::calibratedWhite(double white, double alpha) {
    return TTColor(TTColorSpace::CalibratedWhite, {clampComponent(white), clampComponent(alpha), 0.0, 0.0});
}

TTColor TTColor::deviceWhite(double white, double alpha) {
    return TTColor(TTColorSpace::DeviceWhite, {clampComponent(white), clampComponent(alpha), 0.0, 0.0});
}

TTColor TTColor::textColor() { return calibratedWhite(0.0); }
TTColor TTColor::textBackgroundColor() { return calibratedWhite(1.0); }
TTColor TTColor::selectedControlColor() { return calibratedRGB(0.70, 0.84, 1.0); }

double TTColor::redComponent() const { return components_[0]; }
// In a grey, slot 1 holds alpha, so green and blue must come from slot 0.
double TTColor::greenComponent() const { return isRGB() ? components_[1] : components_[0]; }
double TTColor::blueComponent() const { return isRGB() ? components_[2] : components_[0]; }

double TTColor::whiteComponent() const {
    if (!isRGB()) return components_[0];
    // An unweighted mean: 0.70, 0.84 and 1.0 give about 0.847.
    return (components_[0] + components_[1] + components_[2]) / 3.0;
}

// Moving between device and calibrated spaces keeps the numbers and changes only the tag. Going
// from RGB to grey loses the hue for good: pure red becomes white 0.333, and converting back gives
// three equal components.
TTColor TTColor::colorUsingColorSpace(TTColorSpace space) const {
    if (space == space_) return *this;
    switch (space) {
        case TTColorSpace::DeviceRGB:
            return deviceRGB(redComponent(), greenComponent(), blueComponent(), alphaComponent());
        case TTColorSpace::CalibratedRGB:
            return calibratedRGB(redComponent(), greenComponent(), blueComponent(), alphaComponent());
        case TTColorSpace::CalibratedWhite:
            return calibratedWhite(whiteComponent(), alphaComponent());
        case TTColorSpace::DeviceWhite:
            return deviceWhite(whiteComponent(), alphaComponent());
    }
    return *this;
}

TTColor TTColor::colorWithAlphaComponent(double alpha) const {
    TTColor copy = *this;
    // Alpha sits in slot 3 for RGB and slot 1 for a grey; the wrong index would change a colour
    // component or an unused slot that equality compares.
    copy.components_[isRGB() ? 3 : 1] = clampComponent(alpha);
    return copy;
}

// A fraction of 0 gives this colour's components and 1 the other's; values beyond are clamped.
// Black mixed with white at 0.25 gives 0.25 in each colour component, and alpha is mixed the same
// way.
TTColor TTColor::blendedColor(double fraction, const TTColor& other) const {
    fraction = clampComponent(fraction);
    auto mix = [fraction](double a, double b) { return a * (1.0 - fraction) + b * fraction; };
    // The result is RGB even for two greys, and this colour alone decides between device and
    // calibrated; the other's space has no say.
    TTColorSpace space = space_ == TTColorSpace::DeviceRGB || space_ == TTColorSpace::DeviceWhite
                             ? TTColorSpace::DeviceRGB
                             : TTColorSpace::CalibratedRGB;
    return TTColor(
        space, {mix(redComponent(), other.redComponent()), mix(greenComponent(), other.greenComponent()),
                mix(blueComponent(), other.blueComponent()), mix(alphaComponent(), other.alphaComponent())});
}

// Colours that look alike but differ in space are unequal, as is an object that is no TTColor.
bool TTColor::isEqual(const TTObject& other) const {
    const auto* color = dynamic_cast<const TTColor*>(&other);
    return color && *this == *color;
}

// The value holds its own heap copy, so it may outlive this colour.
TTValue TTColor::value() const { return TTValue(std::make_shared<TTColor>(*this)); }

std::string TTColor::description() const {
    char text[128];
    if (isRGB()) {
        // %g keeps six significant digits and drops trailing zeros, so the text can be shorter
        // than the stored number: a third prints as 0.333333.
        std::snprintf(text, sizeof text, "TTColor %s %g %g %g %g", spaceName(space_), components_[0],
                      components_[1], components_[2], components_[3]);
    } else {
        std::snprintf(text, sizeof text, "TTColor %s %g %g", spaceName(space_), components_[0],
                      components_[1]);
    }
    return text;
}
