#pragma once
// The keyed archives that carry colours, fonts, bookmark data and (in old profiles) text inside
// a profile's property list: a small self-describing archive of our own, a binary property
// list whose root dictionary names its class:
//
//     {"$archiver": "TTProfileArchive", "$version": 1, "$class": "TTColor",
//      "space": "CalibratedRGB", "components": (0.1, 0.2, 0.3, 1.0)}
//
// Components and sizes are stored as doubles, so they come back exactly. Decoding accepts only
// the classes below, only the binary form, and refuses archives that are large or nested,
// before the property-list library sees them.

#include <optional>
#include <string>

#include "host/foundation/TTValue.h"

namespace TTProfileArchive {

// The archive of a colour, a font, data or a string; none for any other value.
std::optional<TTValue::Data> archivedDataWithRootObject(const TTValue& value);

// The archived value (a TTColor or TTFont object, data or a string); none when the bytes are
// not such an archive. A font whose face is not installed is kept as recorded; sizes and
// components are brought within bounds.
std::optional<TTValue> unarchiveObjectWithData(const TTValue::Data& data);

// A whole profile: its values (colours and fonts inside as tagged dictionaries) and name.
// Values no archive can hold are left out.
std::optional<TTValue::Data> archivedDataWithProfile(const TTValue::Dictionary& values, const std::string& name);
struct TTArchivedProfile {
    TTValue::Dictionary values;
    std::optional<std::string> name;
};
// None when the bytes are no profile archive; entries of unknown classes are dropped.
std::optional<TTArchivedProfile> unarchiveProfileWithData(const TTValue::Data& data);

// Far more than any archive of ours needs.
inline constexpr size_t kMaximumArchiveLength = 64 * 1024;
inline constexpr size_t kMaximumProfileArchiveLength = 4 * 1024 * 1024;

}  // namespace TTProfileArchive
