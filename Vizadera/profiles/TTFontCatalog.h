#pragma once
// The installed fonts, behind a small interface so that tests can name the fonts they need.

#include <memory>
#include <optional>
#include <string>

struct TTFontFace {
    std::string name;    // the name fonts are looked up by (PostScript name)
    std::string family;  // family name
    bool fixedPitch = false;
};

class TTFontCatalog {
public:
    virtual ~TTFontCatalog() = default;

    // The face a name stands for: a PostScript name, a full name, or a family's regular face.
    virtual std::optional<TTFontFace> faceNamed(const std::string& name) const = 0;
    // The user's fixed-pitch font, which stands in for the system font.
    virtual TTFontFace systemFixedPitchFace() const = 0;
    // Whether the text engine would anti-alias this face at this size by itself.
    virtual bool antialiasesFace(const TTFontFace& face, double pointSize) const = 0;

    // The catalogue fonts are made from: fontconfig unless one was installed.
    static const TTFontCatalog& shared();
    // Installs another catalogue (tests); none restores fontconfig. Answers the previous one.
    static std::shared_ptr<const TTFontCatalog> setShared(std::shared_ptr<const TTFontCatalog> catalog);
};
