/*
 * Converts between property list bytes and TTValue trees, with libplist doing the parsing and
 * encoding. Reading runs the checks of TTPropertyListCheck on the raw bytes, lets the library
 * build its node tree, then copies that tree into values with fromNode. Writing goes the other
 * way: toNode builds a node tree, which the library encodes. The conversion helpers throw Failure
 * from whatever depth they have reached, and read and write catch it and turn it into an empty
 * result with an error text. No state is kept between calls.
 */
#include "host/foundation/TTPropertyList.h"

#include <plist/plist.h>

#include <QByteArray>
#include <QString>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <vector>

#include "host/foundation/TTPropertyListCheck.h"

namespace {

// fromNode and toNode must agree on this key, or UIDs would come back as plain dictionaries.
constexpr const char* kUIDKey = "$uid";

// plist_free releases a node with everything below it, so a Node must own a root only. A child is
// released from its Node when it is attached to a parent; otherwise it would be freed twice.
struct NodeDeleter {
    void operator()(void* node) const { plist_free(node); }
};
using Node = std::unique_ptr<void, NodeDeleter>;

// Thrown inside the conversions and caught in read and write, so it does not leave this file.
struct Failure {
    std::string reason;
};

bool setError(std::string* error, std::string reason) {
    if (error) *error = std::move(reason);
    return false;
}

bool isASCII(const std::string& text) {
    for (char c : text) {
        // The cast matters where char is signed: there the byte 0xC3 is negative and would pass
        // for ASCII.
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

// Files made elsewhere may hold bytes that are not UTF-8; they read as U+FFFD, so that what is
// read can always be written back unchanged.
std::string wellFormed(std::string text) {
    if (isASCII(text)) return text;
    // Decoding to UTF-16 puts U+FFFD in place of bad bytes, and encoding again gives valid UTF-8.
    QByteArray repaired = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toUtf8();
    return std::string(repaired.constData(), static_cast<size_t>(repaired.size()));
}

// Text counts as well formed when repair leaves it unchanged. A lone byte 0xFF would become EF BF
// BD, so it fails the comparison.
bool isWellFormed(const std::string& text) { return isASCII(text) || wellFormed(text) == text; }

TTValue fromNode(plist_t node, int depth) {
    // The root is at depth 0 and each container adds one, so an element 512 levels below the root
    // is accepted and one at 513 is refused.
    if (depth > TTPropertyList::kMaximumDepth) throw Failure{"nested too deeply"};
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            uint8_t value = 0;
            plist_get_bool_val(node, &value);
            return TTValue(value != 0);
        }
        case PLIST_UINT: {
            // The library keeps every integer in 64 bits and does not tell which it read as
            // unsigned, so those beyond the signed range (only other writers make them) read as
            // their two's-complement value.
            uint64_t value = 0;
            plist_get_uint_val(node, &value);
            // For example, 2^64 - 1 reads as -1.
            return TTValue(static_cast<int64_t>(value));
        }
        case PLIST_REAL: {
            double value = 0;
            plist_get_real_val(node, &value);
            return TTValue(value);
        }
        case PLIST_STRING: {
            uint64_t length = 0;
            const char* text = plist_get_string_ptr(node, &length);
            // The text belongs to the node, so it is copied, by its given length rather than up to
            // a NUL.
            return TTValue(text ? wellFormed(std::string(text, length)) : std::string());
        }
        case PLIST_DATE: {
            // Whole seconds: the library drops the sign of the fraction of dates before 2001 and
            // can lose a microsecond of others, and XML dates carry none.
            int32_t seconds = 0, microseconds = 0;
            plist_get_date_val(node, &seconds, &microseconds);
            return TTValue(TTDate::fromSecondsSince2001(seconds));
        }
        case PLIST_DATA: {
            uint64_t length = 0;
            const char* bytes = plist_get_data_ptr(node, &length);
            return TTValue::data(bytes, bytes ? length : 0);
        }
        case PLIST_ARRAY: {
            TTValue::Array array;
            uint32_t count = plist_array_get_size(node);
            array.reserve(count);
            for (uint32_t i = 0; i < count; ++i) {
                plist_t item = plist_array_get_item(node, i);
                if (!item) throw Failure{"missing array element"};
                array.push_back(fromNode(item, depth + 1));
            }
            return TTValue(std::move(array));
        }
        case PLIST_DICT: {
            TTValue::Dictionary dictionary;
            plist_dict_iter iterator = nullptr;
            plist_dict_new_iter(node, &iterator);
            // The library allocates the iterator with malloc. Owning it here frees it also when a
            // nested fromNode throws.
            std::unique_ptr<void, decltype(&std::free)> ownedIterator(iterator, &std::free);
            for (;;) {
                char* key = nullptr;
                plist_t item = nullptr;
                plist_dict_next_item(node, iterator, &key, &item);
                // Each key is a fresh copy that the caller must free; it is owned before the tests
                // below so that no way out of the loop leaks it.
                std::unique_ptr<char, decltype(&std::free)> ownedKey(key, &std::free);
                // A null item marks the end of the dictionary.
                if (!item) break;
                if (!key) throw Failure{"dictionary entry without a key"};
                // Repair can make two keys equal: the single bytes 0xFE and 0xFF both become
                // U+FFFD. The later entry then replaces the earlier one.
                dictionary.insert_or_assign(wellFormed(key), fromNode(item, depth + 1));
            }
            return TTValue(std::move(dictionary));
        }
        case PLIST_UID: {
            uint64_t value = 0;
            plist_get_uid_val(node, &value);
            // A UID of 7 becomes {"$uid" = 7}, the shape that toNode turns back into a UID.
            return TTValue(TTValue::Dictionary{{kUIDKey, TTValue::unsignedInteger(value)}});
        }
        case PLIST_KEY:
        case PLIST_NONE:
            break;
    }
    throw Failure{"unknown element"};
}

Node dateNode(TTDate date) {
    // Halves round away from zero: 1.5 becomes 2 and -1.5 becomes -2.
    double seconds = std::round(date.secondsSince2001());
    // The range is tested before the cast, because converting a double that does not fit in
    // int32_t is undefined. NaN needs the isfinite test, since it compares false with both limits.
    if (!std::isfinite(seconds) || seconds < std::numeric_limits<int32_t>::min() ||
        seconds > std::numeric_limits<int32_t>::max()) {
        throw Failure{"a date outside the range a property list stores"};
    }
    return Node(plist_new_date(static_cast<int32_t>(seconds), 0));
}

// XML 1.0 has no form for C0 controls but tab and line feed (a carriage return is read back as a
// line feed), and the library would write them raw, making a file other readers reject.
bool fitsXML(const std::string& text) {
    for (char c : text) {
        // Without the cast, the bytes of non-ASCII characters would be negative where char is
        // signed and would be refused as control characters.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') return false;
    }
    return true;
}

void checkText(const std::string& text, TTPropertyListFormat format, const char* what) {
    // The library receives the text as a C string, so "a\0b" would be stored as "a". The argument
    // what begins the reason, as in "a key with a NUL character".
    if (text.find('\0') != std::string::npos) throw Failure{std::string(what) + " with a NUL character"};
    if (!isWellFormed(text)) throw Failure{std::string(what) + " that is not UTF-8"};
    if (format == TTPropertyListFormat::XML && !fitsXML(text)) {
        throw Failure{std::string(what) + " with a control character that XML cannot hold"};
    }
}

// Builds the node for a value and, recursively, for its contents; the caller owns the result. When
// a nested value throws, the containers built so far are freed as their Nodes go out of scope.
Node toNode(const TTValue& value, TTPropertyListFormat format, int depth) {
    if (depth > TTPropertyList::kMaximumDepth) throw Failure{"nested too deeply"};
    switch (value.kind()) {
        case TTValue::Kind::Null: throw Failure{"null cannot be stored in a property list"};
        case TTValue::Kind::Object: throw Failure{"an object reference cannot be stored in a property list"};
        case TTValue::Kind::String: {
            const std::string& text = value.stringValue();
            checkText(text, format, "a string");
            return Node(plist_new_string(text.c_str()));
        }
        // The cast keeps the 64 bits as they are, and fromNode casts them back: -1 travels as 2^64
        // - 1.
        case TTValue::Kind::Integer: return Node(plist_new_uint(static_cast<uint64_t>(value.integerValue())));
        case TTValue::Kind::Real: return Node(plist_new_real(value.realValue()));
        case TTValue::Kind::Boolean: return Node(plist_new_bool(value.boolValue() ? 1 : 0));
        case TTValue::Kind::Date: return dateNode(value.dateValue());
        case TTValue::Kind::Data: {
            const TTValue::Data& bytes = value.dataValue();
            return Node(plist_new_data(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        }
        case TTValue::Kind::Array: {
            Node array(plist_new_array());
            // The array takes ownership of the item, hence release(). It is called after toNode
            // has succeeded, so a failure leaves nothing half attached.
            for (const TTValue& item : value.arrayValue()) plist_array_append_item(array.get(), toNode(item, format, depth + 1).release());
            return array;
        }
        case TTValue::Kind::Dictionary: {
            const TTValue::Dictionary& entries = value.dictionaryValue();
            // The library writes UIDs of 32 bits at most; larger ones stay plain dictionaries.
            if (entries.size() == 1 && entries.begin()->first == kUIDKey && entries.begin()->second.isInteger() &&
                entries.begin()->second.integerValue() >= 0 &&
                entries.begin()->second.integerValue() <= std::numeric_limits<uint32_t>::max()) {
                return Node(plist_new_uid(static_cast<uint64_t>(entries.begin()->second.integerValue())));
            }
            Node dictionary(plist_new_dict());
            for (const auto& [key, item] : entries) {
                // Must come before the key is passed on as a C string below, where a NUL would cut
                // it short and could make two keys collide.
                checkText(key, format, "a key");
                plist_dict_set_item(dictionary.get(), key.c_str(), toNode(item, format, depth + 1).release());
            }
            return dictionary;
        }
    }
    throw Failure{"unknown value kind"};
}

}  // namespace

std::optional<TTValue> TTPropertyList::read(const void* bytes, size_t length, std::string* error,
                                            TTPropertyListFormat* format) {
    if (!bytes || length == 0) {
        setError(error, "empty property list");
        return std::nullopt;
    }
    // The library takes 32-bit lengths; without this test the cast below would turn 4294967297
    // bytes into 1.
    if (length > std::numeric_limits<uint32_t>::max()) {
        setError(error, "property list too large");
        return std::nullopt;
    }
    const char* text = static_cast<const char*>(bytes);
    auto size = static_cast<uint32_t>(length);
    bool binary = plist_is_binary(text, size) != 0;
    // This has to come before parsing: the depth limit in fromNode applies only once the library
    // has built the whole tree, with shared objects already expanded.
    std::optional<std::string> refused =
        binary ? TTPropertyListCheck::binaryProblem(static_cast<const uint8_t*>(bytes), length, kMaximumDepth,
                                                    kMaximumElements)
               : TTPropertyListCheck::xmlProblem(text, length, kMaximumDepth);
    if (refused) {
        setError(error, *refused);
        return std::nullopt;
    }
    plist_t root = nullptr;
    if (binary) plist_from_bin(text, size, &root);
    else plist_from_xml(text, size, &root);
    // Owns the tree from here on, so it is freed on each return below; a null root is simply not
    // freed.
    Node owned(root);
    if (!root) {
        setError(error, binary ? "malformed binary property list" : "malformed XML property list");
        return std::nullopt;
    }
    try {
        TTValue value = fromNode(root, 0);
        // Set only after the conversion has succeeded, so on failure the caller's variable keeps
        // its value.
        if (format) *format = binary ? TTPropertyListFormat::Binary : TTPropertyListFormat::XML;
        return value;
    } catch (const Failure& failure) {
        setError(error, failure.reason);
        return std::nullopt;
    }
}

std::optional<TTValue> TTPropertyList::readFile(const std::filesystem::path& file, std::string* error,
                                                TTPropertyListFormat* format) {
    std::ifstream stream(file, std::ios::binary);
    if (!stream) {
        setError(error, std::string("cannot open: ") + std::strerror(errno));
        return std::nullopt;
    }
    // An empty file gives no bytes, which read then reports as an empty property list.
    TTValue::Data bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    if (stream.bad()) {
        setError(error, "cannot be read");
        return std::nullopt;
    }
    return read(bytes, error, format);
}

std::optional<TTValue::Data> TTPropertyList::write(const TTValue& value, TTPropertyListFormat format,
                                                   std::string* error) {
    Node root;
    try {
        // The tree is complete before any encoding starts, so a value that cannot be stored yields
        // no partial output.
        root = toNode(value, format, 0);
    } catch (const Failure& failure) {
        setError(error, "cannot write " + failure.reason);
        return std::nullopt;
    }
    char* bytes = nullptr;
    uint32_t length = 0;
    if (format == TTPropertyListFormat::Binary) plist_to_bin(root.get(), &bytes, &length);
    else plist_to_xml(root.get(), &bytes, &length);
    if (!bytes) {
        setError(error, "the property list could not be encoded");
        return std::nullopt;
    }
    // The buffer belongs to the library, so it is copied and then given back through the free
    // function that matches its encoder.
    TTValue::Data data(bytes, bytes + length);
    if (format == TTPropertyListFormat::Binary) plist_to_bin_free(bytes);
    else plist_to_xml_free(bytes);
    return data;
}
