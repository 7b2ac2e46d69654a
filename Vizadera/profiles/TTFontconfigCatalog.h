#pragma once
// The font catalogue of the installed fonts, as fontconfig sees them.

#include "Vizadera/profiles/TTFontCatalog.h"

class TTFontconfigCatalog final : public TTFontCatalog {
public:
    std::optional<TTFontFace> faceNamed(const std::string& name) const override;
    TTFontFace systemFixedPitchFace() const override;
    bool antialiasesFace(const TTFontFace& face, double pointSize) const override;
};
