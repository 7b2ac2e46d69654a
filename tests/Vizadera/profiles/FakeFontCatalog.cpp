#include "tests/Vizadera/profiles/FakeFontCatalog.h"

#include <gtest/gtest.h>

std::shared_ptr<FakeFontCatalog> FakeFontCatalog::standard() {
    auto catalog = std::make_shared<FakeFontCatalog>();
    catalog->addFace({"BrisdenMono-Regular", "Brisden Mono", true});
    catalog->addFace({"Quorrin-Regular", "Quorrin", true});
    catalog->addFace({"Tarnholm", "Tarnholm", true});
    // A bitmap face the text engine draws without anti-aliasing.
    catalog->addFace({"Pixelgrid-Regular", "Pixelgrid", true}, false);
    return catalog;
}

void FakeFontCatalog::addFace(TTFontFace face, bool antialiased) {
    antialiased_[face.name] = antialiased;
    faces_[face.name] = face;
    // A family's name also finds its face, as with the real catalogue.
    if (faces_.find(face.family) == faces_.end()) faces_[face.family] = face;
}

std::optional<TTFontFace> FakeFontCatalog::faceNamed(const std::string& name) const {
    if (name == system_.name) return system_;
    auto found = faces_.find(name);
    if (found == faces_.end()) return std::nullopt;
    return found->second;
}

bool FakeFontCatalog::antialiasesFace(const TTFontFace& face, double) const {
    auto found = antialiased_.find(face.name);
    return found == antialiased_.end() || found->second;
}

namespace {

// Every test of this binary sees the same fonts, from before the built-in profile is made.
class FakeFontEnvironment : public ::testing::Environment {
public:
    void SetUp() override { TTFontCatalog::setShared(FakeFontCatalog::standard()); }
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new FakeFontEnvironment);

}  // namespace
