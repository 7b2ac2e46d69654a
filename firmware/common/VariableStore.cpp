#include "firmware/common/VariableStore.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "firmware/common/EfiGuid.h"
#include "firmware/common/FirmwareStatus.h"

namespace {

constexpr long kEfivarfsMagic = 0xde5e81e4;
constexpr uint8_t kNewVariableAttributes[4] = {0x07, 0x00, 0x00, 0x00};

// Closes a descriptor on every path out of a function.
struct FileDescriptor {
    int fd = -1;
    explicit FileDescriptor(int value) : fd(value) {}
    ~FileDescriptor() {
        if (fd >= 0) ::close(fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
};

int32_t readAll(int fd, SecureBytes& out) {
    uint8_t chunk[4096];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int error = errno;
            OPENSSL_cleanse(chunk, sizeof chunk);
            return FirmwareHostStatus(error);
        }
        if (n == 0) break;
        out.insert(out.end(), chunk, chunk + n);
    }
    OPENSSL_cleanse(chunk, sizeof chunk);
    return kFirmwareSuccess;
}

bool environmentSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

}  // namespace

VariableStore::VariableStore(int directory, std::string path, std::string vendorFile, bool efivarfs)
    : directory_(directory), path_(std::move(path)), vendorFile_(std::move(vendorFile)), efivarfs_(efivarfs) {}

VariableStore::~VariableStore() {
    if (directory_ >= 0) ::close(directory_);
}

std::unique_ptr<VariableStore> VariableStore::openDirectory(const std::string& path, const std::string& vendorFile,
                                                            int32_t& status) {
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        // No directory there: this machine (or system) offers no firmware variables.
        status = (errno == ENOENT || errno == ENOTDIR) ? FirmwareHostStatus(ENODEV) : FirmwareHostStatus(errno);
        return nullptr;
    }
    struct statfs fs {};
    bool efivarfs = ::fstatfs(fd, &fs) == 0 && static_cast<long>(fs.f_type) == kEfivarfsMagic;
    status = kFirmwareSuccess;
    return std::unique_ptr<VariableStore>(new VariableStore(fd, path, vendorFile, efivarfs));
}

std::unique_ptr<VariableStore> VariableStore::openFromEnvironment(int32_t& status, std::string& problem) {
    const char* overridePath = std::getenv(kVariableStoreEnvironment);
    // Started with borrowed rights, the caller's environment must not choose where root writes.
    bool borrowedRights = environmentSet("PKEXEC_UID") || environmentSet("SUDO_UID");
    if (!overridePath || !*overridePath || borrowedRights) {
        auto store = openDirectory(kDefaultEfiVariablesDirectory, kDefaultFirmwareVendorFile, status);
        if (!store) problem = std::string("no firmware variable store at ") + kDefaultEfiVariablesDirectory;
        return store;
    }

    auto refuse = [&](const char* why) -> std::unique_ptr<VariableStore> {
        status = FirmwareHostStatus(EPERM);
        problem = std::string(kVariableStoreEnvironment) + " (" + overridePath + ") " + why;
        return nullptr;
    };
    int fd = ::open(overridePath, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        status = FirmwareHostStatus(errno == ENOENT || errno == ENOTDIR ? ENODEV : errno);
        problem = std::string(kVariableStoreEnvironment) + " (" + overridePath + ") is not a directory";
        return nullptr;
    }
    FileDescriptor directory(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_uid != 0) return refuse("does not belong to root");
    if (info.st_mode & (S_IWGRP | S_IWOTH)) return refuse("is writable by group or others");
    struct stat marker {};
    if (::fstatat(fd, kVariableStoreMarkerFile, &marker, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(marker.st_mode))
        return refuse("holds no .fwguard-variable-store marker");

    struct statfs fs {};
    bool efivarfs = ::fstatfs(fd, &fs) == 0 && static_cast<long>(fs.f_type) == kEfivarfsMagic;
    directory.fd = -1;
    status = kFirmwareSuccess;
    return std::unique_ptr<VariableStore>(new VariableStore(fd, overridePath, std::string(), efivarfs));
}

int32_t VariableStore::fileNameForVariable(std::string_view variableName, std::string& fileName) {
    EfiGuid space = kPlainVariableNamespace;
    std::string_view name = variableName;
    if (variableName.size() > kGuidTextLength && variableName[kGuidTextLength] == ':') {
        if (auto parsed = ParseGuidString(variableName.substr(0, kGuidTextLength))) {
            space = *parsed;
            name = variableName.substr(kGuidTextLength + 1);
        }
    }
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos)
        return kFirmwareNotConvertible;
    fileName.assign(name);
    fileName += '-';
    fileName += FormatGuidString(space);
    return kFirmwareSuccess;
}

int32_t VariableStore::read(std::string_view variableName, SecureBytes& value) const {
    std::string file;
    if (int32_t status = fileNameForVariable(variableName, file)) return status;
    int fd = ::openat(directory_, file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? kFirmwareNotFound : FirmwareHostStatus(errno);
    FileDescriptor guard(fd);
    SecureBytes contents;
    if (int32_t status = readAll(fd, contents)) return status;
    // A file without its attribute word holds no variable.
    if (contents.size() < 4) return kFirmwareNotFound;
    value.assign(contents.begin() + 4, contents.end());
    return kFirmwareSuccess;
}

int32_t VariableStore::clearImmutable(const std::string& file) const {
    int fd = ::openat(directory_, file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return errno == ENOENT ? kFirmwareSuccess : FirmwareHostStatus(errno);
    FileDescriptor guard(fd);
    int flags = 0;
    // File systems without the flag (ext4 has it, tmpfs may not) are fine as they are.
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) return kFirmwareSuccess;
    if (!(flags & FS_IMMUTABLE_FL)) return kFirmwareSuccess;
    flags &= ~FS_IMMUTABLE_FL;
    if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0) return FirmwareHostStatus(errno);
    return kFirmwareSuccess;
}

int32_t VariableStore::write(std::string_view variableName, const uint8_t* data, std::size_t length) const {
    if (length == 0) return remove(variableName);
    std::string file;
    if (int32_t status = fileNameForVariable(variableName, file)) return status;
    if (int32_t status = clearImmutable(file)) return status;

    // An existing variable keeps its attributes; efivarfs refuses a write that changes them.
    uint8_t attributes[4];
    std::memcpy(attributes, kNewVariableAttributes, 4);
    int existing = ::openat(directory_, file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (existing >= 0) {
        FileDescriptor guard(existing);
        uint8_t word[4];
        if (::read(existing, word, 4) == 4) std::memcpy(attributes, word, 4);
    } else if (errno != ENOENT) {
        return FirmwareHostStatus(errno);
    }

    // efivarfs replaces the value on each write; a plain directory needs the truncation.
    int openFlags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (efivarfs_ ? 0 : O_TRUNC);
    int fd = ::openat(directory_, file.c_str(), openFlags, 0644);
    if (fd < 0) return FirmwareHostStatus(errno);
    FileDescriptor guard(fd);
    if (!efivarfs_) ::fchmod(fd, 0644);

    // Attributes and value go in one write: efivarfs takes each write as one whole variable.
    SecureBytes whole(attributes, attributes + 4);
    whole.insert(whole.end(), data, data + length);
    ssize_t written;
    do {
        written = ::write(fd, whole.data(), whole.size());
    } while (written < 0 && errno == EINTR);
    if (written < 0) return FirmwareHostStatus(errno);
    if (static_cast<std::size_t>(written) != whole.size()) return FirmwareHostStatus(EIO);
    return kFirmwareSuccess;
}

int32_t VariableStore::remove(std::string_view variableName) const {
    std::string file;
    if (int32_t status = fileNameForVariable(variableName, file)) return status;
    if (int32_t status = clearImmutable(file)) return status;
    if (::unlinkat(directory_, file.c_str(), 0) != 0 && errno != ENOENT) return FirmwareHostStatus(errno);
    return kFirmwareSuccess;
}

int32_t VariableStore::firmwareVendor(std::string& vendor) const {
    int fd = vendorFile_.empty() ? ::openat(directory_, "fw_vendor", O_RDONLY | O_NOFOLLOW | O_CLOEXEC)
                                 : ::open(vendorFile_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? kFirmwareNotFound : FirmwareHostStatus(errno);
    FileDescriptor guard(fd);
    SecureBytes raw;
    if (int32_t status = readAll(fd, raw)) return status;
    // UTF-16LE up to the first zero unit; the vendor names are plain text.
    std::u16string units;
    for (std::size_t i = 0; i + 1 < raw.size(); i += 2) {
        char16_t unit = static_cast<char16_t>(raw[i] | raw[i + 1] << 8);
        if (unit == 0) break;
        units.push_back(unit);
    }
    vendor.clear();
    for (std::size_t i = 0; i < units.size(); ++i) {
        uint32_t c = units[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            vendor += static_cast<char>(c);
        } else if (c < 0x800) {
            vendor += static_cast<char>(0xC0 | c >> 6);
            vendor += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            vendor += static_cast<char>(0xE0 | c >> 12);
            vendor += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            vendor += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            vendor += static_cast<char>(0xF0 | c >> 18);
            vendor += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            vendor += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            vendor += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return kFirmwareSuccess;
}

namespace {
std::unique_ptr<VariableStore>& currentStore() {
    static std::unique_ptr<VariableStore> store;
    return store;
}
}  // namespace

VariableStore* CurrentVariableStore(int32_t& status) {
    auto& store = currentStore();
    if (!store) {
        std::string problem;
        store = VariableStore::openFromEnvironment(status, problem);
        return store.get();
    }
    status = kFirmwareSuccess;
    return store.get();
}

void SetCurrentVariableStore(std::unique_ptr<VariableStore> store) { currentStore() = std::move(store); }
