/*
 * Reads, compares and prints a variant that holds one of eleven alternatives. kind() maps the
 * active alternative to a public kind, and count(), description() and operator== branch on that
 * kind before calling the matching reader. The readers test the stored alternative themselves and
 * fall back to zero, null or an empty static, so at() can be chained through nested collections
 * without a check at each step. A weak reference is resolved through its lifeline on every read,
 * so one value can turn from object to null between two calls.
 */
#include "host/foundation/TTValue.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "host/foundation/TTObject.h"

namespace {

// stringValue() returns a reference, so its fallback has to be an object that outlives the call.
const std::string& emptyString() {
    static const std::string empty;
    return empty;
}

void appendQuoted(std::string& out, const std::string& text) {
    out += '"';
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
}

}  // namespace

// The lifeline is taken while the object is alive and kept beside the raw pointer, which alone
// cannot tell whether its target still exists. A null object leaves the default null value.
TTValue TTValue::weakObject(TTObject* object) {
    TTValue value;
    if (object) value.storage_ = Weak{object->lifeline(), object};
    return value;
}

// Copies the bytes, so the caller may free the buffer afterwards. A null pointer is acceptable
// only with length 0, and the result is then empty data, not a null value.
TTValue TTValue::data(const void* bytes, size_t length) {
    const auto* begin = static_cast<const uint8_t*>(bytes);
    return TTValue(Data(begin, begin + length));
}

// 2^63 - 1 stays an integer, while 2^63 becomes a real. A double has 53 significant bits, so 2^64
// - 1 is stored rounded, as 18446744073709551616.0.
TTValue TTValue::unsignedInteger(uint64_t value) {
    if (value <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return TTValue(static_cast<int64_t>(value));
    return TTValue(static_cast<double>(value));
}

TTValue::Kind TTValue::kind() const {
    // The case numbers are positions in the storage_ variant: reordering or inserting an
    // alternative there means renumbering here.
    switch (storage_.index()) {
        case 0: return Kind::Null;
        case 1: return Kind::String;
        case 2: return Kind::Integer;
        case 3: return Kind::Real;
        case 4: return Kind::Boolean;
        case 5: return Kind::Date;
        case 6: return Kind::Data;
        case 7: return Kind::Array;
        case 8: return Kind::Dictionary;
        case 9: return Kind::Object;
        default: {
            const Weak& weak = std::get<Weak>(storage_);
            return weak.lifeline && weak.lifeline->alive ? Kind::Object : Kind::Null;
        }
    }
}

const std::string& TTValue::stringValue() const {
    if (const auto* s = std::get_if<std::string>(&storage_)) return *s;
    return emptyString();
}

int64_t TTValue::integerValue() const {
    if (const auto* i = std::get_if<int64_t>(&storage_)) return *i;
    if (const auto* b = std::get_if<bool>(&storage_)) return *b ? 1 : 0;
    if (const auto* d = std::get_if<double>(&storage_)) {
        // Tested first because NaN fails both range checks below, and casting it to an integer is
        // undefined.
        if (std::isnan(*d)) return 0;
        // The literal rounds to 2^63, the first double past the int64_t range, so >= stops every
        // positive value the cast could not represent.
        if (*d >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
        if (*d <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
        return static_cast<int64_t>(*d);
    }
    return 0;
}

double TTValue::realValue() const {
    if (const auto* d = std::get_if<double>(&storage_)) return *d;
    if (const auto* i = std::get_if<int64_t>(&storage_)) return static_cast<double>(*i);
    if (const auto* b = std::get_if<bool>(&storage_)) return *b ? 1.0 : 0.0;
    return 0.0;
}

bool TTValue::boolValue() const {
    if (const auto* b = std::get_if<bool>(&storage_)) return *b;
    if (const auto* i = std::get_if<int64_t>(&storage_)) return *i != 0;
    // NaN is unequal to zero and so reads as true, although integerValue() answers 0 for it.
    if (const auto* d = std::get_if<double>(&storage_)) return *d != 0.0;
    return false;
}

TTDate TTValue::dateValue() const {
    if (const auto* d = std::get_if<TTDate>(&storage_)) return *d;
    return TTDate{};
}

const TTValue::Data& TTValue::dataValue() const {
    static const Data empty;
    // The reference points into the shared payload, so it is valid only while some value still
    // holds that payload.
    if (const auto* p = std::get_if<std::shared_ptr<const Data>>(&storage_)) return **p;
    return empty;
}

const TTValue::Array& TTValue::arrayValue() const {
    static const Array empty;
    if (const auto* p = std::get_if<std::shared_ptr<const Array>>(&storage_)) return **p;
    return empty;
}

const TTValue::Dictionary& TTValue::dictionaryValue() const {
    static const Dictionary empty;
    if (const auto* p = std::get_if<std::shared_ptr<const Dictionary>>(&storage_)) return **p;
    return empty;
}

TTObject* TTValue::objectValue() const {
    if (const auto* p = std::get_if<std::shared_ptr<TTObject>>(&storage_)) return p->get();
    if (const auto* w = std::get_if<Weak>(&storage_)) return w->lifeline && w->lifeline->alive ? w->object : nullptr;
    return nullptr;
}

std::shared_ptr<TTObject> TTValue::sharedObjectValue() const {
    if (const auto* p = std::get_if<std::shared_ptr<TTObject>>(&storage_)) return *p;
    // Reached with an object only for a live weak reference, since objectValue() answers null for
    // a dead one.
    if (TTObject* object = objectValue()) return object->sharedFromThis();
    return nullptr;
}

size_t TTValue::count() const {
    switch (kind()) {
        // Counts bytes, not characters: a two-byte UTF-8 letter counts as 2.
        case Kind::String: return stringValue().size();
        case Kind::Data: return dataValue().size();
        case Kind::Array: return arrayValue().size();
        case Kind::Dictionary: return dictionaryValue().size();
        default: return 0;
    }
}

const TTValue& TTValue::at(std::string_view key) const {
    const Dictionary& dictionary = dictionaryValue();
    // The map's transparent comparator lets find() take the string_view without building a
    // std::string.
    auto found = dictionary.find(key);
    return found == dictionary.end() ? null() : found->second;
}

const TTValue& TTValue::at(size_t index) const {
    const Array& array = arrayValue();
    return index < array.size() ? array[index] : null();
}

const TTValue& TTValue::null() {
    static const TTValue value;
    return value;
}

std::string TTValue::description() const {
    std::string out;
    switch (kind()) {
        case Kind::Null: return "(null)";
        case Kind::String: appendQuoted(out, stringValue()); return out;
        case Kind::Integer: return std::to_string(integerValue());
        case Kind::Real: {
            char text[40];
            // 17 significant digits are enough to read the same double back; 0.1 prints as
            // 0.10000000000000001.
            std::snprintf(text, sizeof text, "%.17g", realValue());
            return text;
        }
        case Kind::Boolean: return boolValue() ? "true" : "false";
        case Kind::Date: {
            char text[48];
            std::snprintf(text, sizeof text, "<date %.3f>", dateValue().secondsSince1970);
            return text;
        }
        case Kind::Data: {
            static const char digits[] = "0123456789abcdef";
            out = "<";
            for (uint8_t byte : dataValue()) {
                out += digits[byte >> 4];
                out += digits[byte & 15];
            }
            return out + ">";
        }
        case Kind::Array: {
            out = "(";
            bool first = true;
            for (const TTValue& element : arrayValue()) {
                if (!first) out += ", ";
                first = false;
                out += element.description();
            }
            return out + ")";
        }
        case Kind::Dictionary: {
            out = "{";
            for (const auto& [key, element] : dictionaryValue()) {
                appendQuoted(out, key);
                // Each entry ends with the separator, the last one too: {"a" = 1; }.
                out += " = " + element.description() + "; ";
            }
            return out + "}";
        }
        case Kind::Object: return objectValue()->description();
    }
    return out;
}

bool operator==(const TTValue& a, const TTValue& b) {
    // Comparing resolved kinds makes a weak reference to a destroyed object equal to a plain null,
    // and lets a weak and an owning reference to one object be equal.
    TTValue::Kind kind = a.kind();
    if (kind != b.kind()) return false;
    switch (kind) {
        case TTValue::Kind::Null: return true;
        case TTValue::Kind::String: return a.stringValue() == b.stringValue();
        case TTValue::Kind::Integer: return a.integerValue() == b.integerValue();
        case TTValue::Kind::Real: {
            double x = a.realValue(), y = b.realValue();
            return x == y || (std::isnan(x) && std::isnan(y));
        }
        case TTValue::Kind::Boolean: return a.boolValue() == b.boolValue();
        case TTValue::Kind::Date: return a.dateValue() == b.dateValue();
        case TTValue::Kind::Data: return a.dataValue() == b.dataValue();
        case TTValue::Kind::Array: return a.arrayValue() == b.arrayValue();
        case TTValue::Kind::Dictionary: return a.dictionaryValue() == b.dictionaryValue();
        case TTValue::Kind::Object: {
            TTObject* x = a.objectValue();
            TTObject* y = b.objectValue();
            return x == y || x->isEqual(*y);
        }
    }
    return false;
}
