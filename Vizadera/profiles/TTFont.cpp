/*
 * Builds font values from a catalogue face and a checked point size. The factories that can fail
 * return nothing for a bad size, so a TTFont made here has a finite size above 0 and up to 4096.
 */
#include "Vizadera/profiles/TTFont.h"

#include <cmath>
#include <cstdio>

namespace {
constexpr double kDefaultPointSize = 11.0;
// Far beyond any usable size; keeps metrics finite downstream.
constexpr double kLargestPointSize = 4096.0;
}  // namespace

bool TTFont::isValidPointSize(double pointSize) {
    return std::isfinite(pointSize) && pointSize > 0.0 && pointSize <= kLargestPointSize;
}

double TTFont::clampPointSize(double pointSize) {
    if (!std::isfinite(pointSize) || pointSize <= 0.0) return kDefaultPointSize;
    // 5000 becomes 4096, while -1, NaN and infinity have already become 11.
    return pointSize > kLargestPointSize ? kLargestPointSize : pointSize;
}

std::optional<TTFont> TTFont::fontWithName(const std::string& name, double pointSize) {
    if (!isValidPointSize(pointSize)) return std::nullopt;
    auto face = TTFontCatalog::shared().faceNamed(name);
    if (!face) return std::nullopt;
    return TTFont(std::move(*face), pointSize);
}

TTFont TTFont::userFixedPitchFontOfSize(double pointSize) {
    // An oversized request also falls back here: 5000 gives 11, not the 4096 that clampPointSize
    // would give.
    if (!isValidPointSize(pointSize)) pointSize = kDefaultPointSize;
    return TTFont(TTFontCatalog::shared().systemFixedPitchFace(), pointSize);
}

std::optional<TTFont> TTFont::fontWithFace(TTFontFace face, double pointSize) {
    if (!isValidPointSize(pointSize) || face.name.empty()) return std::nullopt;
    return TTFont(std::move(face), pointSize);
}

std::optional<TTFont> TTFont::fontWithSize(double pointSize) const {
    if (!isValidPointSize(pointSize)) return std::nullopt;
    return TTFont(face_, pointSize);
}

bool TTFont::antialiasedByTextEngine() const {
    return TTFontCatalog::shared().antialiasesFace(face_, pointSize_);
}

bool TTFont::isEqual(const TTObject& other) const {
    const auto* font = dynamic_cast<const TTFont*>(&other);
    // Compares name, family and size; the fixedPitch flag takes no part.
    return font && *this == *font;
}

TTValue TTFont::value() const { return TTValue(std::make_shared<TTFont>(*this)); }

std::string TTFont::description() const {
    char size[32];
    // %g drops trailing zeros, so 11.0 prints as 11 and 10.5 as 10.5, with at most six significant
    // digits.
    std::snprintf(size, sizeof size, "%g", pointSize_);
    return "TTFont " + face_.name + " " + size;
}
