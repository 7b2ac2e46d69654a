#pragma once
// A firmware-variable store in efivarfs form in a temporary directory, as the tools see it
// through FWGUARD_EFIVARS_DIR: one file "NAME-guid" per variable, attribute word first.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace halvex::test {

using Bytes = std::vector<uint8_t>;
Bytes bytesOf(const std::string& text);

class DirectoryStore {
public:
    DirectoryStore();  // root's, mode 0700, with the marker and the vendor "Velmora"
    const std::filesystem::path& path() const { return directory_.path(); }

    std::filesystem::path fileFor(const std::string& variableName) const;
    void put(const std::string& variableName, const Bytes& value, uint32_t attributes = 7);
    void putText(const std::string& variableName, const std::string& text) { put(variableName, bytesOf(text)); }
    // The whole file (attribute word and value), or none.
    std::optional<Bytes> file(const std::string& variableName) const;
    std::optional<Bytes> value(const std::string& variableName) const;
    bool exists(const std::string& variableName) const { return file(variableName).has_value(); }
    // Makes writes to the variable fail: a directory stands where its file would be.
    void block(const std::string& variableName);
    // Append-only files stay readable but refuse to be rewritten, even by root. False when the
    // file system has no such flag.
    bool setAppendOnly(const std::string& variableName, bool on);
    // Removes every variable file.
    void clear();
    void setVendor(const std::u16string& vendor);
    // Every file name but the marker and the vendor file, sorted.
    std::vector<std::string> variableFiles() const;

private:
    TemporaryDirectory directory_;
};

}  // namespace halvex::test
