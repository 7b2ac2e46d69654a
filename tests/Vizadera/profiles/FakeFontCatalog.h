#pragma once
// A font catalogue with only the faces a test names, so results do not depend on the machine.

#include <map>
#include <memory>

#include "Vizadera/profiles/TTFontCatalog.h"

class FakeFontCatalog final : public TTFontCatalog {
public:
    // The faces the profiles name, plus a fixed-pitch system font.
    static std::shared_ptr<FakeFontCatalog> standard();

    void addFace(TTFontFace face, bool antialiased = true);

    std::optional<TTFontFace> faceNamed(const std::string& name) const override;
    TTFontFace systemFixedPitchFace() const override { return system_; }
    bool antialiasesFace(const TTFontFace& face, double pointSize) const override;

private:
    std::map<std::string, TTFontFace> faces_;
    std::map<std::string, bool> antialiased_;
    TTFontFace system_{"SystemMono-Regular", "System Mono", true};
};

// Installs a catalogue for the life of the object.
class ScopedFontCatalog {
public:
    explicit ScopedFontCatalog(std::shared_ptr<const TTFontCatalog> catalog)
        : previous_(TTFontCatalog::setShared(std::move(catalog))) {}
    ~ScopedFontCatalog() { TTFontCatalog::setShared(previous_); }
    ScopedFontCatalog(const ScopedFontCatalog&) = delete;
    ScopedFontCatalog& operator=(const ScopedFontCatalog&) = delete;

private:
    std::shared_ptr<const TTFontCatalog> previous_;
};
