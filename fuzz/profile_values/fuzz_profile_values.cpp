// Whatever a settings file stores under whatever key, a profile keeps it and every typed read
// still answers a value of the right kind within its bounds.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "Vizadera/profiles/TTFontCatalog.h"
#include "Vizadera/profiles/TTProfile.h"
#include "Vizadera/profiles/TTProfileKeys.h"
#include "host/foundation/TTPropertyList.h"

namespace {

// One face for every name, so runs do not depend on the machine's fonts.
class OneFaceCatalog final : public TTFontCatalog {
public:
    std::optional<TTFontFace> faceNamed(const std::string& name) const override {
        if (name.empty()) return std::nullopt;
        return TTFontFace{name, name, true};
    }
    TTFontFace systemFixedPitchFace() const override { return {"Mono", "Mono", true}; }
    bool antialiasesFace(const TTFontFace&, double) const override { return true; }
};

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t length) {
    static const bool installed = (TTFontCatalog::setShared(std::make_shared<OneFaceCatalog>()), true);
    (void)installed;
    std::optional<TTValue> list = TTPropertyList::read(bytes, length);
    if (!list || !list->isDictionary()) return 0;

    auto parent = TTProfile::create();
    auto profile = TTProfile::create();
    profile->setParentProfile(parent);
    for (const auto& [key, value] : list->dictionaryValue()) {
        // Half of the entries go to the parent, so that inherited values are read too. Names of
        // the profile's own properties (name, parentProfile, script names) go to their setters.
        auto& target = key.size() % 2 ? parent : profile;
        target->setValueForKey(value, key);
        if (!target->keyTable().find(key)) check(target->scopeValueForKey(key) == value);
    }
    for (const auto& info : TTProfileKeys::table()) {
        const std::string key = info.key;
        profile->boolForKey(key);
        profile->integerForKey(key);
        profile->int32ForKey(key);
        profile->unsignedIntForKey(key);
        check(std::isfinite(profile->doubleForKey(key)));
        profile->stringForKey(key);
        profile->colorForKey(key);
        TTFont font = profile->fontForKey(key);
        check(std::isfinite(font.pointSize()) && font.pointSize() > 0);
        profile->dataForKey(key);
        profile->arrayForKey(key);
        profile->dictionaryForKey(key);
    }
    check(profile->rowCount() >= 1 && profile->rowCount() <= 2048);
    check(profile->columnCount() >= 20 && profile->columnCount() <= 2048);
    profile->scriptCleanCommands();
    profile->scriptFontSize();
    profile->scriptTitleDisplaysCustomTitle();
    profile->fontAllowsDisableAntialias();
    profile->validate();
    auto restored = TTProfile::initWithCoder(profile->encodeWithCoder());
    check(restored && restored->rowCount() >= 1 && restored->columnCount() >= 20);
    return 0;
}
