#pragma once
// An immutable font value: a face of the font catalogue at a point size.

#include <optional>
#include <string>

#include "Vizadera/profiles/TTFontCatalog.h"
#include "host/foundation/TTObject.h"
#include "host/foundation/TTValue.h"

class TTFont : public TTObject {
public:
    // The face with this name at this size, when the catalogue has one and the size is
    // finite and positive.
    static std::optional<TTFont> fontWithName(const std::string& name, double pointSize);
    // The system fixed-pitch font, at the size given (a size that is not finite and positive
    // gives the default 11 points).
    static TTFont userFixedPitchFontOfSize(double pointSize);
    // A face as a settings file recorded it, whether or not the catalogue has it now, so that
    // a font that is not installed here survives a round trip; none for an invalid size or an
    // empty name.
    static std::optional<TTFont> fontWithFace(TTFontFace face, double pointSize);
    // The same face at another size; none for a size that is not finite and positive.
    std::optional<TTFont> fontWithSize(double pointSize) const;

    // Finite, positive and not absurdly large.
    static bool isValidPointSize(double pointSize);
    // A size from a file or a script brought within bounds: too large becomes the largest;
    // not finite or not positive becomes the default 11 points.
    static double clampPointSize(double pointSize);

    const std::string& fontName() const { return face_.name; }
    const std::string& familyName() const { return face_.family; }
    bool isFixedPitch() const { return face_.fixedPitch; }
    double pointSize() const { return pointSize_; }
    const TTFontFace& face() const { return face_; }

    // Whether the text engine anti-aliases this font by itself.
    bool antialiasedByTextEngine() const;

    // "TTFont BrisdenMono-Regular 11"
    std::string description() const override;
    bool isEqual(const TTObject& other) const override;

    // The font as a value profiles store, and back: none for a value holding no font.
    TTValue value() const;
    static const TTFont* fromValue(const TTValue& value) { return value.objectValueAs<TTFont>(); }

    friend bool operator==(const TTFont& a, const TTFont& b) {
        return a.face_.name == b.face_.name && a.face_.family == b.face_.family &&
               a.pointSize_ == b.pointSize_;
    }

private:
    TTFont(TTFontFace face, double pointSize) : face_(std::move(face)), pointSize_(pointSize) {}

    TTFontFace face_;
    double pointSize_;
};
