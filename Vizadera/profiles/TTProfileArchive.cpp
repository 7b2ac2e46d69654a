/*
 * Converts colours, fonts, data, strings and whole profiles to tagged dictionaries written as
 * property lists, and reads them back. Writing starts from a common header to which the encoder
 * for the value's class adds its own keys. Reading takes three steps whose order matters: the raw
 * bytes are checked against limits, then parsed and matched against the header, and then the class
 * name picks the decoder. A failure at any step travels up as an empty optional; inside a profile,
 * though, a failed value only drops out of its container. No state is kept between calls.
 */
#include "Vizadera/profiles/TTProfileArchive.h"

#include <cstring>

#include "Vizadera/profiles/TTColor.h"
#include "Vizadera/profiles/TTFont.h"
#include "host/foundation/TTPropertyList.h"
#include "host/foundation/TTPropertyListCheck.h"

namespace {

// Written into every archive and compared on reading, so changing this text would make all
// existing archives unreadable.
constexpr const char* kArchiver = "TTProfileArchive";
// The highest version readArchive accepts; lower integers pass too, so a new layout needs a higher
// number for older readers to refuse it.
constexpr int64_t kVersion = 1;
// A root dictionary with at most one array inside.
constexpr size_t kMaximumDepth = 3;
// Holds for archives of a single object; a profile is checked against larger limits passed by
// unarchiveProfileWithData.
constexpr uint64_t kMaximumElements = 64;

struct SpaceName {
    TTColorSpace space;
    const char* name;
};
// Used in both directions, and the names are stored in archives, so renaming one makes colours
// saved under it undecodable. A new space needs a row here and a case in decodeColor.
constexpr SpaceName kSpaces[] = {
    {TTColorSpace::DeviceRGB, "DeviceRGB"},
    {TTColorSpace::CalibratedRGB, "CalibratedRGB"},
    {TTColorSpace::CalibratedWhite, "CalibratedWhite"},
    {TTColorSpace::DeviceWhite, "DeviceWhite"},
};

TTValue::Dictionary header(const char* className) {
    return {{"$archiver", kArchiver}, {"$version", kVersion}, {"$class", className}};
}

// A colour whose space has no row in kSpaces is written without "space", and decodeColor then
// refuses it.
TTValue::Dictionary encodeColor(const TTColor& color) {
    TTValue::Dictionary archive = header("TTColor");
    for (const auto& entry : kSpaces) {
        if (entry.space == color.colorSpace()) archive["space"] = entry.name;
    }
    TTValue::Array components;
    for (int i = 0; i < color.numberOfComponents(); ++i) components.push_back(color.component(i));
    archive["components"] = TTValue(std::move(components));
    return archive;
}

TTValue::Dictionary encodeFont(const TTFont& font) {
    TTValue::Dictionary archive = header("TTFont");
    archive["name"] = font.fontName();
    archive["family"] = font.familyName();
    archive["fixedPitch"] = font.isFixedPitch();
    archive["size"] = font.pointSize();
    return archive;
}

std::optional<TTValue> decodeColor(const TTValue& archive) {
    const TTValue& spaceName = archive.at("space");
    const TTValue& components = archive.at("components");
    if (!spaceName.isString() || !components.isArray()) return std::nullopt;
    // Integers are accepted beside reals, so a component stored as 1 reads as 1.0. One element of
    // another kind refuses the whole colour, which lets the lambda below convert without checking.
    for (const TTValue& component : components.arrayValue()) {
        if (!component.isReal() && !component.isInteger()) return std::nullopt;
    }
    auto c = [&](size_t i) { return components.at(i).realValue(); };
    for (const auto& entry : kSpaces) {
        if (spaceName.stringValue() != entry.name) continue;
        // The count must match exactly: four for RGB, two for white. It is tested before c()
        // indexes the array, so "DeviceWhite" with four components is refused rather than cut
        // short.
        switch (entry.space) {
            case TTColorSpace::DeviceRGB:
                if (components.count() != 4) return std::nullopt;
                return TTColor::deviceRGB(c(0), c(1), c(2), c(3)).value();
            case TTColorSpace::CalibratedRGB:
                if (components.count() != 4) return std::nullopt;
                return TTColor::calibratedRGB(c(0), c(1), c(2), c(3)).value();
            case TTColorSpace::CalibratedWhite:
                if (components.count() != 2) return std::nullopt;
                return TTColor::calibratedWhite(c(0), c(1)).value();
            case TTColorSpace::DeviceWhite:
                if (components.count() != 2) return std::nullopt;
                return TTColor::deviceWhite(c(0), c(1)).value();
        }
    }
    return std::nullopt;
}

std::optional<TTValue> decodeFont(const TTValue& archive) {
    const TTValue& name = archive.at("name");
    const TTValue& family = archive.at("family");
    const TTValue& size = archive.at("size");
    if (!name.isString() || name.stringValue().empty() || !(size.isReal() || size.isInteger())) {
        return std::nullopt;
    }
    // Clamped once, up front, so that the installed face and the recorded one are both made at the
    // same size.
    double pointSize = TTFont::clampPointSize(size.realValue());
    // The installed face when there is one; else the face as recorded.
    if (auto font = TTFont::fontWithName(name.stringValue(), pointSize);
        font && (!family.isString() || font->familyName() == family.stringValue())) {
        // An installed face counts only if its family agrees with the recorded one, or if none was
        // recorded; a face of the same name from another family falls through to the recorded
        // description.
        return font->value();
    }
    // Without a recorded family the face name stands in for it.
    TTFontFace face{name.stringValue(), family.isString() ? family.stringValue() : name.stringValue(),
                    archive.at("fixedPitch").boolValue()};
    auto font = TTFont::fontWithFace(std::move(face), pointSize);
    if (!font) return std::nullopt;
    return font->value();
}

// The length tests must come before memcmp, which would otherwise read past the end of short data.
// The "- 1" drops the terminating NUL, leaving 8 bytes to compare. binaryProblem answers with a
// problem, hence the negation.
bool isArchive(const TTValue::Data& data, size_t maximumLength, size_t maximumDepth, uint64_t maximumElements) {
    static constexpr char kMagic[] = "bplist00";
    if (data.size() > maximumLength || data.size() < sizeof kMagic - 1 ||
        std::memcmp(data.data(), kMagic, sizeof kMagic - 1) != 0) {
        return false;
    }
    return !TTPropertyListCheck::binaryProblem(data.data(), data.size(), maximumDepth, maximumElements);
}

// A null className accepts any class and leaves the choice to the caller, as
// unarchiveObjectWithData does.
std::optional<TTValue> readArchive(const TTValue::Data& data, const char* className) {
    std::optional<TTValue> archive = TTPropertyList::read(data);
    if (!archive || !archive->isDictionary() || archive->at("$archiver") != TTValue(kArchiver) ||
        !archive->at("$version").isInteger() || archive->at("$version").integerValue() > kVersion) {
        return std::nullopt;
    }
    if (className && archive->at("$class") != TTValue(className)) return std::nullopt;
    return archive;
}

// Values inside a profile archive: colours and fonts become tagged dictionaries; a plain
// dictionary that holds a "$class" key of its own is wrapped so that it cannot pass for one.
std::optional<TTValue> encodeTree(const TTValue& value) {
    // Colours and fonts are picked out before the isObject test below, which turns away every
    // other object.
    if (const TTColor* color = TTColor::fromValue(value)) return TTValue(encodeColor(*color));
    if (const TTFont* font = TTFont::fromValue(value)) return TTValue(encodeFont(*font));
    if (value.isNull() || value.isObject()) return std::nullopt;
    if (value.isArray()) {
        TTValue::Array elements;
        for (const auto& element : value.arrayValue()) {
            // What cannot be encoded is skipped, so later elements move up: (1, null, 2) is stored
            // as (1, 2). A dictionary loses just that key.
            if (auto encoded = encodeTree(element)) elements.push_back(std::move(*encoded));
        }
        return TTValue(std::move(elements));
    }
    if (value.isDictionary()) {
        TTValue::Dictionary entries;
        for (const auto& [key, element] : value.dictionaryValue()) {
            if (auto encoded = encodeTree(element)) entries[key] = std::move(*encoded);
        }
        // For example {"$class": "x"} becomes {"$class": "TTDictionary", "entries": {"$class":
        // "x"}}. The test looks at the encoded entries, so a "$class" whose value was dropped
        // causes no wrapping.
        if (!entries.count("$class")) return TTValue(std::move(entries));
        return TTValue(TTValue::Dictionary{{"$class", "TTDictionary"}, {"entries", TTValue(std::move(entries))}});
    }
    return value;
}

// Reverses encodeTree. The recursion relies on the nesting limit of 32 that
// unarchiveProfileWithData has applied to the bytes beforehand.
std::optional<TTValue> decodeTree(const TTValue& value) {
    if (value.isArray()) {
        TTValue::Array elements;
        for (const auto& element : value.arrayValue()) {
            if (auto decoded = decodeTree(element)) elements.push_back(std::move(*decoded));
        }
        return TTValue(std::move(elements));
    }
    if (!value.isDictionary()) return value;
    const TTValue& className = value.at("$class");
    if (className.isNull()) {
        TTValue::Dictionary entries;
        for (const auto& [key, element] : value.dictionaryValue()) {
            if (auto decoded = decodeTree(element)) entries[key] = std::move(*decoded);
        }
        return TTValue(std::move(entries));
    }
    if (className == TTValue("TTColor")) return decodeColor(value);
    if (className == TTValue("TTFont")) return decodeFont(value);
    if (className == TTValue("TTDictionary") && value.at("entries").isDictionary()) {
        TTValue::Dictionary entries;
        // Goes through the wrapped entries directly instead of calling decodeTree on the inner
        // dictionary, whose own "$class" would otherwise be taken for a tag.
        for (const auto& [key, element] : value.at("entries").dictionaryValue()) {
            if (auto decoded = decodeTree(element)) entries[key] = std::move(*decoded);
        }
        return TTValue(std::move(entries));
    }
    // An unknown class, or a wrapper without a dictionary inside, gives none; the container above
    // then leaves the entry out and keeps its neighbours.
    return std::nullopt;
}

}  // namespace

namespace TTProfileArchive {

std::optional<TTValue::Data> archivedDataWithProfile(const TTValue::Dictionary& values, const std::string& name) {
    TTValue::Dictionary archive = header("TTProfile");
    archive["ProfileDict"] = encodeTree(TTValue(values)).value_or(TTValue(TTValue::Dictionary{}));
    archive["name"] = name;
    if (auto data = TTPropertyList::write(TTValue(archive))) return data;
    // Something no property list can hold (a string with NUL): leave out what holds it, keep
    // the rest.
    TTValue::Dictionary kept;
    // Each entry is tried in a dictionary of its own. The test is per top-level key, so one
    // unwritable string deep inside an array costs the whole array.
    for (const auto& [key, value] : archive["ProfileDict"].dictionaryValue()) {
        if (TTPropertyList::write(TTValue(TTValue::Dictionary{{key, value}}))) kept[key] = value;
    }
    archive["ProfileDict"] = TTValue(std::move(kept));
    // The name is tested apart from the values; once erased, it reads back as no name, not as an
    // empty one.
    if (!TTPropertyList::write(TTValue(name))) archive.erase("name");
    return TTPropertyList::write(TTValue(std::move(archive)));
}

// Allows 65536 elements. Only bad bytes or a wrong header give none; a "ProfileDict" that is
// absent or no dictionary still yields a profile, with empty values.
std::optional<TTArchivedProfile> unarchiveProfileWithData(const TTValue::Data& data) {
    if (!isArchive(data, kMaximumProfileArchiveLength, 32, uint64_t(1) << 16)) return std::nullopt;
    std::optional<TTValue> archive = readArchive(data, "TTProfile");
    if (!archive) return std::nullopt;
    TTArchivedProfile profile;
    if (auto values = decodeTree(archive->at("ProfileDict")); values && values->isDictionary()) {
        profile.values = values->dictionaryValue();
    }
    if (archive->at("name").isString()) profile.name = archive->at("name").stringValue();
    return profile;
}


// The class names and keys written here must stay in step with those unarchiveObjectWithData looks
// for. Numbers, booleans, arrays and plain dictionaries give none.
std::optional<TTValue::Data> archivedDataWithRootObject(const TTValue& value) {
    TTValue::Dictionary archive;
    if (const TTColor* color = TTColor::fromValue(value)) {
        archive = encodeColor(*color);
    } else if (const TTFont* font = TTFont::fromValue(value)) {
        archive = encodeFont(*font);
    } else if (value.isData()) {
        archive = header("TTData");
        archive["data"] = value;
    } else if (value.isString()) {
        archive = header("TTString");
        archive["string"] = value;
    } else {
        return std::nullopt;
    }
    // The binary form is asked for by name because isArchive accepts only bytes that begin with
    // its magic.
    return TTPropertyList::write(TTValue(std::move(archive)), TTPropertyListFormat::Binary);
}

std::optional<TTValue> unarchiveObjectWithData(const TTValue::Data& data) {
    if (!isArchive(data, kMaximumArchiveLength, kMaximumDepth, kMaximumElements)) return std::nullopt;
    std::optional<TTValue> archive = readArchive(data, nullptr);
    if (!archive) return std::nullopt;
    const TTValue& className = archive->at("$class");
    if (className == TTValue("TTColor")) return decodeColor(*archive);
    if (className == TTValue("TTFont")) return decodeFont(*archive);
    // The kind is checked as well as the class, so a "TTData" archive holding a string gives none.
    if (className == TTValue("TTData") && archive->at("data").isData()) return archive->at("data");
    if (className == TTValue("TTString") && archive->at("string").isString()) return archive->at("string");
    return std::nullopt;
}

}  // namespace TTProfileArchive
