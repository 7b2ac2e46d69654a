// Any bytes as a settings file: the property list, the archives inside it, migration and the
// old-settings conversion never crash, and what is written here reads back equal.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "Vizadera/profiles/TTFontCatalog.h"
#include "Vizadera/profiles/TTProfile.h"
#include "Vizadera/profiles/TTProfileArchive.h"
#include "Vizadera/profiles/TTTermFileConverter.h"
#include "host/foundation/TTLog.h"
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

// A property list written and read back, as a settings file goes to disk and returns.
TTValue throughFile(const TTValue::Dictionary& list) {
    auto bytes = TTPropertyList::write(TTValue(list));
    check(bytes.has_value());
    auto read = TTPropertyList::read(*bytes);
    check(read.has_value());
    return *read;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t length) {
    static const bool installed = [] {
        TTFontCatalog::setShared(std::make_shared<OneFaceCatalog>());
        TTLogSetSink([](TTLogLevel, const std::string&) {});
        return true;
    }();
    (void)installed;

    TTValue::Data data(bytes, bytes + length);
    TTProfileArchive::unarchiveObjectWithData(data);
    if (auto profile = TTProfile::initWithCoder(data)) profile->propertyListRepresentation();

    std::optional<TTValue> list = TTPropertyList::read(bytes, length);
    if (!list) return 0;

    if (auto profile = TTProfile::createWithPropertyListRepresentation(*list)) {
        profile->updateProfileIfNecessary();
        check(profile->rowCount() >= 1 && profile->columnCount() >= 20);
        // Written here, read back: the same list again.
        TTValue written = throughFile(profile->propertyListRepresentation());
        auto again = TTProfile::createWithPropertyListRepresentation(written);
        check(again != nullptr);
        check(TTValue(again->propertyListRepresentation()) == written);
        auto archived = TTProfile::initWithCoder(again->encodeWithCoder());
        check(archived != nullptr);
    }

    // The same bytes as an old settings file, one window or several.
    if (list->isDictionary()) {
        const TTValue& windows = list->at("WindowSettings");
        for (const TTValue& window : windows.arrayValue()) {
            if (auto profile = TTTermFileConverter::profileWithDefaults(window, "Fuzz")) {
                throughFile(profile->propertyListRepresentation());
            }
        }
        TTTermFileConverter::profileWithDefaults(*list, "Fuzz");
    }
    return 0;
}
