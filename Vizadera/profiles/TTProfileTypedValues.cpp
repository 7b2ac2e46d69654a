// Typed reads of profile keys. Files and scripts may store a value of any kind under any key;
// a reader gets the effective value when it has the right kind, else the built-in default.

#include <algorithm>
#include <cmath>
#include <limits>

#include "Vizadera/profiles/TTProfile.h"

namespace {

// These bounds serve both the validation of new counts and the reads of stored ones, so the two
// cannot drift apart.
constexpr int64_t kMinimumRows = 1;
constexpr int64_t kMaximumRows = 2048;
constexpr int64_t kMinimumColumns = 20;
constexpr int64_t kMaximumColumns = 2048;

// A number that can be read as an integer: an integer, a boolean or a finite real.
bool isIntegral(const TTValue& value) {
    return value.isInteger() || value.isBoolean() || (value.isReal() && std::isfinite(value.realValue()));
}

bool isFiniteNumber(const TTValue& value) { return isIntegral(value); }

// The comparison is made in double, which holds every 32-bit integer exactly, so the limits are
// sharp: 2147483647 passes and 2147483648 does not.
bool isInt32(const TTValue& value) {
    if (!isIntegral(value)) return false;
    double number = value.isReal() ? value.realValue() : static_cast<double>(value.integerValue());
    return number >= std::numeric_limits<int32_t>::min() && number <= std::numeric_limits<int32_t>::max();
}

// A negative number fails here, so -1 leads to the built-in default instead of wrapping round to
// 4294967295.
bool isUInt32(const TTValue& value) {
    if (!isIntegral(value)) return false;
    double number = value.isReal() ? value.realValue() : static_cast<double>(value.integerValue());
    return number >= 0 && number <= std::numeric_limits<uint32_t>::max();
}

bool isColor(const TTValue& value) { return TTColor::fromValue(value) != nullptr; }

// The null test must come first, as fromValue() gives null for a value that holds no font. A font
// with an empty name or a size out of bounds is refused like a value of the wrong kind.
bool isFont(const TTValue& value) {
    const TTFont* font = TTFont::fromValue(value);
    return font && TTFont::isValidPointSize(font->pointSize()) && !font->fontName().empty();
}

}  // namespace

// The built-in value has to pass the same test as the effective one; when both fail the result is
// a null value, which each reader turns into its own type. The template is defined in this source
// file, so the readers that use it belong here too.
template <typename Test>
TTValue TTProfile::checkedValue(const std::string& key, Test test) const {
    TTValue value = effectiveValueForKey(key);
    if (test(value)) return value;
    TTValue fallback = builtinValueForKey(key);
    if (test(fallback)) return fallback;
    return TTValue();
}

bool TTProfile::boolForKey(const std::string& key) const {
    return checkedValue(key, [](const TTValue& v) { return v.isBoolean() || isIntegral(v); }).boolValue();
}

int64_t TTProfile::integerForKey(const std::string& key) const {
    return checkedValue(key, isIntegral).integerValue();
}

// The range test comes before the narrowing cast: a stored 3000000000 is rejected and the built-in
// default is tried, rather than being cut to 32 bits.
int32_t TTProfile::int32ForKey(const std::string& key) const {
    return static_cast<int32_t>(checkedValue(key, isInt32).integerValue());
}

uint32_t TTProfile::unsignedIntForKey(const std::string& key) const {
    return static_cast<uint32_t>(checkedValue(key, isUInt32).integerValue());
}

double TTProfile::doubleForKey(const std::string& key) const {
    return checkedValue(key, isFiniteNumber).realValue();
}

std::string TTProfile::stringForKey(const std::string& key) const {
    return checkedValue(key, [](const TTValue& v) { return v.isString(); }).stringValue();
}

// The local value must outlive the pointer taken from it, so the color is copied out before
// returning. When neither the stored nor the built-in value is a color, a default-constructed one
// is returned.
TTColor TTProfile::colorForKey(const std::string& key) const {
    TTValue value = checkedValue(key, isColor);
    const TTColor* color = TTColor::fromValue(value);
    return color ? *color : TTColor();
}

// Falls back in three steps: the checked value of the key, then the built-in "Font" whatever key
// was asked for, then the user's fixed-pitch font at 11 points. Callers therefore need no test for
// a missing font.
TTFont TTProfile::fontForKey(const std::string& key) const {
    TTValue value = checkedValue(key, isFont);
    if (const TTFont* font = TTFont::fromValue(value)) return *font;
    if (TTValue font = builtinValueForKey("Font"); isFont(font)) return *TTFont::fromValue(font);
    return TTFont::userFixedPitchFontOfSize(11.0);
}

TTValue::Data TTProfile::dataForKey(const std::string& key) const {
    return checkedValue(key, [](const TTValue& v) { return v.isData(); }).dataValue();
}

TTValue::Array TTProfile::arrayForKey(const std::string& key) const {
    return checkedValue(key, [](const TTValue& v) { return v.isArray(); }).arrayValue();
}

TTValue::Dictionary TTProfile::dictionaryForKey(const std::string& key) const {
    return checkedValue(key, [](const TTValue& v) { return v.isDictionary(); }).dictionaryValue();
}

// Shared by rowCount() and validateRowCount(); 0 becomes 1 and 5000 becomes 2048.
int64_t TTProfile::clampRowCount(int64_t rows) { return std::clamp(rows, kMinimumRows, kMaximumRows); }

// The least width is 20, so a count of 10 becomes 20.
int64_t TTProfile::clampColumnCount(int64_t columns) {
    return std::clamp(columns, kMinimumColumns, kMaximumColumns);
}

// Clamps on every read, since a file or script may have stored any integer; the stored value is
// not changed.
int64_t TTProfile::rowCount() const { return clampRowCount(integerForKey("rowCount")); }

int64_t TTProfile::columnCount() const { return clampColumnCount(integerForKey("columnCount")); }
