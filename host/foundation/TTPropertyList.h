#pragma once
// Property lists: TTValue trees read from XML or binary form and written in either.
//
// Binary is the form we store: XML 1.0 cannot carry most control characters (ESC, which key
// mappings hold), so an XML file could not give them back. XML is for export and for reading
// files made elsewhere.
//
// Kinds map one to one: string, integer, real, boolean, date, data, array, dictionary. Integer,
// real and boolean stay apart through a round trip. Dates are kept to the nearest second (XML
// dates carry no fraction, and the library cannot give back binary ones exactly). A
// keyed-archive UID is read as the dictionary {"$uid" = n}, and a dictionary holding exactly
// that integer (of 32 bits) is written back as a UID, so archives survive a round trip in
// binary form (the library reads the XML form of a UID back as a plain dictionary).
//
// Writing refuses what a property list cannot hold, rather than storing something else: null,
// object references, strings that hold NUL or are not UTF-8 (in XML also other control
// characters but tab and line feed), and dates outside the stored range (about 1933 to 2069). Strings read that are not UTF-8 get U+FFFD for the bad bytes. Malformed
// input is an error, never a crash.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "host/foundation/TTValue.h"

enum class TTPropertyListFormat { XML, Binary };

class TTPropertyList {
public:
    // Reads either form (told apart by the binary header). On failure answers none and, when
    // asked, describes the fault.
    static std::optional<TTValue> read(const void* bytes, size_t length, std::string* error = nullptr,
                                       TTPropertyListFormat* format = nullptr);
    static std::optional<TTValue> read(const TTValue::Data& bytes, std::string* error = nullptr,
                                       TTPropertyListFormat* format = nullptr) {
        return read(bytes.data(), bytes.size(), error, format);
    }
    static std::optional<TTValue> readFile(const std::filesystem::path& file, std::string* error = nullptr,
                                           TTPropertyListFormat* format = nullptr);

    static std::optional<TTValue::Data> write(const TTValue& value,
                                              TTPropertyListFormat format = TTPropertyListFormat::Binary,
                                              std::string* error = nullptr);

    // Nesting deeper than this is refused both ways, so a hostile file cannot exhaust the stack.
    static constexpr int kMaximumDepth = 512;
    // A binary file whose shared objects expand to more elements than this is refused, so a
    // small hostile file cannot exhaust memory.
    static constexpr uint64_t kMaximumElements = uint64_t(1) << 20;
};
