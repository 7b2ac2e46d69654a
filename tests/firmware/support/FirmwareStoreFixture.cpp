/*
 * Builds and inspects the directory that stands in for the firmware variables. Variable access
 * goes through fileFor, which turns a variable name into a path, and put and file then write or
 * read the attribute word and value as one file. The marker and the vendor file lie in the same
 * directory but are kept out of listing and clearing, so a cleared store is still recognisable as
 * a store.
 */
#include "tests/firmware/support/FirmwareStoreFixture.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "firmware/common/VariableStore.h"

namespace halvex::test {

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

DirectoryStore::DirectoryStore() {
    ::chmod(path().c_str(), 0700);
    // Opening the stream is what creates the marker, as an empty file.
    std::ofstream(path() / kVariableStoreMarkerFile).flush();
    setVendor(u"Velmora");
}

std::filesystem::path DirectoryStore::fileFor(const std::string& variableName) const {
    std::string file;
    // A malformed name throws, so a typing error in a test cannot pass for an absent variable.
    if (VariableStore::fileNameForVariable(variableName, file) != 0)
        throw std::invalid_argument("not a variable name: " + variableName);
    return path() / file;
}

void DirectoryStore::put(const std::string& variableName, const Bytes& value, uint32_t attributes) {
    std::ofstream out(fileFor(variableName), std::ios::binary | std::ios::trunc);
    // The attribute word goes out low byte first: the default 7 becomes 07 00 00 00.
    for (int i = 0; i < 4; ++i) out.put(static_cast<char>(attributes >> (8 * i)));
    out.write(reinterpret_cast<const char*>(value.data()), static_cast<std::streamsize>(value.size()));
}

std::optional<Bytes> DirectoryStore::file(const std::string& variableName) const {
    std::ifstream in(fileFor(variableName), std::ios::binary);
    if (!in) return std::nullopt;
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::optional<Bytes> DirectoryStore::value(const std::string& variableName) const {
    auto whole = file(variableName);
    // A file of exactly 4 bytes has an empty value; a shorter one lacks a whole attribute word and
    // counts as no value.
    if (!whole || whole->size() < 4) return std::nullopt;
    return Bytes(whole->begin() + 4, whole->end());
}

void DirectoryStore::block(const std::string& variableName) { std::filesystem::create_directory(fileFor(variableName)); }

bool DirectoryStore::setAppendOnly(const std::string& variableName, bool on) {
    int fd = ::open(fileFor(variableName).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    // Only the append bit changes and the other flags are written back as read. If reading them
    // failed, ok is already false and nothing is set.
    flags = on ? (flags | FS_APPEND_FL) : (flags & ~FS_APPEND_FL);
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return ok;
}

void DirectoryStore::clear() {
    // remove_all also takes away the directories made by block. A file still marked append-only
    // cannot be deleted, so setAppendOnly must be turned off first.
    for (const auto& name : variableFiles()) std::filesystem::remove_all(path() / name);
}

void DirectoryStore::setVendor(const std::u16string& vendor) {
    std::ofstream out(path() / "fw_vendor", std::ios::binary | std::ios::trunc);
    // Each unit is written low byte first and no terminator follows: "V" becomes 56 00.
    for (char16_t unit : vendor) {
        out.put(static_cast<char>(unit & 0xFF));
        out.put(static_cast<char>(unit >> 8));
    }
}

std::vector<std::string> DirectoryStore::variableFiles() const {
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(path())) {
        std::string name = item.path().filename().string();
        if (name != kVariableStoreMarkerFile && name != "fw_vendor") names.push_back(name);
    }
    // Directory iteration has no defined order, so sorting makes the result comparable.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace halvex::test
