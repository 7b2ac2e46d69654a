#pragma once
// An immutable colour value with its colour space, as profiles store it (as an object of a
// TTValue, which compares colours by space and components).

#include <array>
#include <string>

#include "host/foundation/TTObject.h"
#include "host/foundation/TTValue.h"

enum class TTColorSpace {
    DeviceRGB,        // red, green, blue, alpha
    CalibratedRGB,    // red, green, blue, alpha
    CalibratedWhite,  // white, alpha
    DeviceWhite,      // white, alpha
};

class TTColor : public TTObject {
public:
    // Opaque black in device RGB.
    TTColor() = default;

    static TTColor deviceRGB(double red, double green, double blue, double alpha = 1.0);
    static TTColor calibratedRGB(double red, double green, double blue, double alpha = 1.0);
    static TTColor calibratedWhite(double white, double alpha = 1.0);
    static TTColor deviceWhite(double white, double alpha = 1.0);

    // The host's standard colours; the catalogue colours of the platform are fixed here.
    static TTColor textColor();             // black
    static TTColor textBackgroundColor();   // white
    static TTColor selectedControlColor();  // a light blue

    TTColorSpace colorSpace() const { return space_; }
    bool isRGB() const { return space_ == TTColorSpace::DeviceRGB || space_ == TTColorSpace::CalibratedRGB; }
    int numberOfComponents() const { return isRGB() ? 4 : 2; }
    // Components in the colour's own space, alpha last.
    double component(int index) const { return components_.at(index); }

    // Red, green and blue whatever the space (a grey gives equal components).
    double redComponent() const;
    double greenComponent() const;
    double blueComponent() const;
    // The white of a grey; the luminance-free mean for an RGB colour.
    double whiteComponent() const;
    double alphaComponent() const { return isRGB() ? components_[3] : components_[1]; }

    // The same colour in another space (grey to RGB copies the white; RGB to grey averages).
    TTColor colorUsingColorSpace(TTColorSpace space) const;
    TTColor colorWithAlphaComponent(double alpha) const;
    // A mix of this colour and another, by the given fraction of the other, in RGB.
    TTColor blendedColor(double fraction, const TTColor& other) const;

    // "TTColor DeviceRGB 0.8 0 0 1"
    std::string description() const override;
    bool isEqual(const TTObject& other) const override;

    // The colour as a value profiles store, and back: none for a value holding no colour.
    TTValue value() const;
    static const TTColor* fromValue(const TTValue& value) { return value.objectValueAs<TTColor>(); }

    friend bool operator==(const TTColor& a, const TTColor& b) {
        return a.space_ == b.space_ && a.components_ == b.components_;
    }

private:
    TTColor(TTColorSpace space, std::array<double, 4> components) : space_(space), components_(components) {}

    TTColorSpace space_ = TTColorSpace::DeviceRGB;
    std::array<double, 4> components_{0.0, 0.0, 0.0, 1.0};
};
