#pragma once
// The firmware-variable store on Linux: an efivarfs directory (one file "NAME-guid" per
// variable, holding a 4-byte attribute word and the value), or a directory in the same form
// named by FWGUARD_EFIVARS_DIR for tests and recovery systems.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "firmware/common/SecureBytes.h"

inline constexpr const char* kDefaultEfiVariablesDirectory = "/sys/firmware/efi/efivars";
inline constexpr const char* kDefaultFirmwareVendorFile = "/sys/firmware/efi/fw_vendor";
inline constexpr const char* kVariableStoreEnvironment = "FWGUARD_EFIVARS_DIR";
inline constexpr const char* kVariableStoreMarkerFile = ".fwguard-variable-store";

class VariableStore {
public:
    ~VariableStore();
    VariableStore(const VariableStore&) = delete;
    VariableStore& operator=(const VariableStore&) = delete;

    // Opens the store the environment selects. The override is honoured only when the process
    // was not started through pkexec or sudo, and the directory is root's, not writable by group
    // or others, and holds the marker file; otherwise a set override is refused. A missing store
    // is the host code for ENODEV. `problem` receives a sentence for the user on failure.
    static std::unique_ptr<VariableStore> openFromEnvironment(int32_t& status, std::string& problem);
    // Opens a directory in efivarfs form, without the override checks (the vendor file is
    // looked up beside the variables when `vendorFile` is empty).
    static std::unique_ptr<VariableStore> openDirectory(const std::string& path, const std::string& vendorFile,
                                                        int32_t& status);

    // The file of a variable: "GUID:name" names a variable of that namespace, any other text a
    // plain variable. -1 for names that cannot name a file ("/", NUL, ".", "..", empty).
    static int32_t fileNameForVariable(std::string_view variableName, std::string& fileName);

    // 0 with the value (attribute word removed), -2 when absent, else a host code.
    int32_t read(std::string_view variableName, SecureBytes& value) const;
    // Stores the whole value; an empty value deletes the variable, as efivarfs does.
    int32_t write(std::string_view variableName, const uint8_t* data, std::size_t length) const;
    // Deleting an absent variable succeeds.
    int32_t remove(std::string_view variableName) const;
    // The firmware vendor as UTF-8 (the file holds UTF-16LE text).
    int32_t firmwareVendor(std::string& vendor) const;

    const std::string& path() const { return path_; }
    bool isEfivarfs() const { return efivarfs_; }

private:
    VariableStore(int directory, std::string path, std::string vendorFile, bool efivarfs);
    int32_t clearImmutable(const std::string& fileName) const;

    int directory_;
    std::string path_;
    std::string vendorFile_;  // empty: "fw_vendor" inside the directory
    bool efivarfs_;
};

// The store the library's variable routines use: opened from the environment on first use.
// Tests and Lockwright may install their own.
VariableStore* CurrentVariableStore(int32_t& status);
void SetCurrentVariableStore(std::unique_ptr<VariableStore> store);
