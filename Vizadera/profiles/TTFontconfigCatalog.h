#pragma once
// The font catalogue of the installed fonts, as fontconfig sees them.

#include "Vizadera/profiles/TTFontCatalog.h"

typedef struct _FcConfig FcConfig;

// Holds a configuration of its own, released with the catalogue, so that fontconfig's state
// does not outlive its user.
class TTFontconfigCatalog final : public TTFontCatalog {
public:
    TTFontconfigCatalog();
    ~TTFontconfigCatalog() override;
    TTFontconfigCatalog(const TTFontconfigCatalog&) = delete;
    TTFontconfigCatalog& operator=(const TTFontconfigCatalog&) = delete;

    std::optional<TTFontFace> faceNamed(const std::string& name) const override;
    TTFontFace systemFixedPitchFace() const override;
    bool antialiasesFace(const TTFontFace& face, double pointSize) const override;

private:
    FcConfig* config_;
};
