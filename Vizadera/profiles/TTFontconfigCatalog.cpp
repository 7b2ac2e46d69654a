/*
 * Answers font questions by building fontconfig patterns and either listing installed fonts or
 * asking for the best match. Name lookups use listing, so an unknown name gives nothing, whereas
 * the system font and anti-aliasing queries use matching, which substitutes a near font. Both
 * paths run against config_, and the results are copied into TTFontFace before the fontconfig
 * objects are released.
 */
#include "Vizadera/profiles/TTFontconfigCatalog.h"

#include <fontconfig/fontconfig.h>

#include <memory>

namespace {

// These deleters let the early returns below release fontconfig objects; unique_ptr does not call
// them for null.
struct PatternDeleter {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
struct FontSetDeleter {
    void operator()(FcFontSet* set) const { FcFontSetDestroy(set); }
};
struct ObjectSetDeleter {
    void operator()(FcObjectSet* set) const { FcObjectSetDestroy(set); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;
using FontSet = std::unique_ptr<FcFontSet, FontSetDeleter>;
using ObjectSet = std::unique_ptr<FcObjectSet, ObjectSetDeleter>;

std::string stringOf(FcPattern* pattern, const char* object) {
    FcChar8* value = nullptr;
    if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch || !value) return {};
    // The text belongs to the pattern, so it is copied into the returned string before the pattern
    // can be destroyed.
    return reinterpret_cast<const char*>(value);
}

TTFontFace faceOf(FcPattern* pattern) {
    TTFontFace face;
    face.name = stringOf(pattern, FC_POSTSCRIPT_NAME);
    face.family = stringOf(pattern, FC_FAMILY);
    // Faces without a PostScript name are known by their family, so that the name is empty only
    // when both are missing.
    if (face.name.empty()) face.name = face.family;
    // Stays proportional when the pattern has no spacing entry, which leaves fixedPitch false.
    int spacing = FC_PROPORTIONAL;
    if (FcPatternGetInteger(pattern, FC_SPACING, 0, &spacing) == FcResultMatch) {
        face.fixedPitch = spacing == FC_MONO || spacing == FC_DUAL || spacing == FC_CHARCELL;
    }
    return face;
}

// The first installed face whose given property is the name (fontconfig compares names
// ignoring case and blanks, as users write them).
std::optional<TTFontFace> listFirst(FcConfig* config, const char* object, const std::string& name,
                                    bool regularOnly) {
    Pattern pattern(FcPatternCreate());
    if (!pattern) return std::nullopt;
    FcPatternAddString(pattern.get(), object, reinterpret_cast<const FcChar8*>(name.c_str()));
    if (regularOnly) {
        // Weight and slant narrow a family search to its upright regular face; without them the
        // first listed face might be bold or italic.
        FcPatternAddInteger(pattern.get(), FC_WEIGHT, FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pattern.get(), FC_SLANT, FC_SLANT_ROMAN);
    }
    // The listed patterns carry only the properties named here, so anything new that faceOf reads
    // must be added to this set.
    ObjectSet objects(FcObjectSetBuild(FC_POSTSCRIPT_NAME, FC_FAMILY, FC_SPACING, nullptr));
    if (!objects) return std::nullopt;
    FontSet fonts(FcFontList(config, pattern.get(), objects.get()));
    if (!fonts || fonts->nfont == 0) return std::nullopt;
    return faceOf(fonts->fonts[0]);
}

}  // namespace

// If loading fails config_ is null, which the fontconfig calls below take to mean the current
// default configuration.
TTFontconfigCatalog::TTFontconfigCatalog() : config_(FcInitLoadConfigAndFonts()) {}

TTFontconfigCatalog::~TTFontconfigCatalog() {
    if (config_) FcConfigDestroy(config_);
}

std::optional<TTFontFace> TTFontconfigCatalog::faceNamed(const std::string& name) const {
    if (name.empty()) return std::nullopt;
    // Goes from the most exact meaning of a name to the loosest. A family name is tried with
    // regular weight and slant first, and the last search accepts any face of a family that has no
    // regular one.
    if (auto face = listFirst(config_, FC_POSTSCRIPT_NAME, name, false)) return face;
    if (auto face = listFirst(config_, FC_FULLNAME, name, false)) return face;
    if (auto face = listFirst(config_, FC_FAMILY, name, true)) return face;
    return listFirst(config_, FC_FAMILY, name, false);
}

TTFontFace TTFontconfigCatalog::systemFixedPitchFace() const {
    Pattern pattern(FcNameParse(reinterpret_cast<const FcChar8*>("monospace")));
    if (pattern) {
        // Fontconfig expects the configuration's rules first, then the defaults for whatever is
        // still unset, and only then the match.
        FcConfigSubstitute(config_, pattern.get(), FcMatchPattern);
        FcDefaultSubstitute(pattern.get());
        FcResult result = FcResultNoMatch;
        Pattern match(FcFontMatch(config_, pattern.get(), &result));
        if (match) {
            TTFontFace face = faceOf(match.get());
            // Set regardless of the reported spacing, since the request itself was for a
            // monospaced font.
            face.fixedPitch = true;
            if (!face.name.empty()) return face;
        }
    }
    // A machine without a single font still gets a font value; drawing falls back on its own.
    return TTFontFace{"monospace", "monospace", true};
}

bool TTFontconfigCatalog::antialiasesFace(const TTFontFace& face, double pointSize) const {
    Pattern pattern(FcPatternCreate());
    // Anti-aliasing is the assumed answer whenever fontconfig cannot give one, here and after a
    // failed match.
    if (!pattern) return true;
    FcPatternAddString(pattern.get(), FC_POSTSCRIPT_NAME,
                       reinterpret_cast<const FcChar8*>(face.name.c_str()));
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(face.family.c_str()));
    // The size is part of the query because configuration rules can switch anti-aliasing by size.
    FcPatternAddDouble(pattern.get(), FC_SIZE, pointSize);
    FcConfigSubstitute(config_, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    Pattern match(FcFontMatch(config_, pattern.get(), &result));
    if (!match) return true;
    FcBool antialias = FcTrue;
    if (FcPatternGetBool(match.get(), FC_ANTIALIAS, 0, &antialias) != FcResultMatch) return true;
    // Bitmap faces are drawn as they are, whatever the setting says.
    FcBool outline = FcTrue;
    if (FcPatternGetBool(match.get(), FC_OUTLINE, 0, &outline) == FcResultMatch && !outline) return false;
    return antialias != FcFalse;
}
