/*
 * Gives access to firmware variables through the store that CurrentVariableStore supplies, and
 * decodes the few variables that describe the newer firmware. Reads pass through readVariable and
 * report failure only by status, while writes obtain the store from storeForWriting, which also
 * prints the reason. Full names are built in fixed buffers as GUID text, a colon and the name. For
 * the nonce, the version has to be read first, because it decides which variable holds it.
 */
#include "firmware/common/FirmwareVariables.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "firmware/common/FirmwareStatus.h"
#include "firmware/common/VariableStore.h"

// XOR undoes itself, so the same call masks and unmasks: 0x61 becomes 0xC4, and a second pass
// gives 0x61 again.
void MaskBytes(std::size_t length, uint8_t* bytes) {
    for (std::size_t i = 0; i < length; ++i) bytes[i] ^= kPasswordMask;
}

void MaskBytes(std::size_t length, char* bytes) { MaskBytes(length, reinterpret_cast<uint8_t*>(bytes)); }

int32_t BuildFullVariableName(const EfiGuid& space, const char* name, char* buffer, std::size_t size) {
    if (!name || !buffer) return kFirmwareBadArgument;
    std::size_t nameLength = std::strlen(name);
    // The 2 covers the colon and the NUL. "TrbNonce" needs 8 + 36 + 2 = 46 bytes, and a 128-byte
    // buffer takes names of up to 90 characters.
    if (size < nameLength + kGuidTextLength + 2) return kFirmwareBadArgument;
    FormatGuidString(space, buffer, size);
    // Replaces the NUL that FormatGuidString put at index 36, so the colon must be written after
    // that call. The copy that follows brings the name's own NUL.
    buffer[kGuidTextLength] = ':';
    std::memcpy(buffer + kGuidTextLength + 1, name, nameLength + 1);
    return kFirmwareSuccess;
}

std::string FullVariableName(const EfiGuid& space, const char* name) {
    char buffer[kFullVariableNameSize];
    if (BuildFullVariableName(space, name, buffer, sizeof buffer) != kFirmwareSuccess) return {};
    return buffer;
}

static int32_t readVariable(const char* name, SecureBytes& value) {
    if (!name) return kFirmwareBadArgument;
    int32_t status;
    VariableStore* store = CurrentVariableStore(status);
    if (!store) return status;
    return store->read(name, value);
}

int32_t GetStringProperty(const char* name, std::string& text) {
    SecureBytes value;
    if (int32_t status = readVariable(name, value)) return status;
    text.assign(value.begin(), value.end());
    return kFirmwareSuccess;
}

// Reads into a local first, so the caller's data is replaced only on success and stays as it was
// on failure.
int32_t GetDataProperty(const char* name, SecureBytes& data) {
    SecureBytes value;
    if (int32_t status = readVariable(name, value)) return status;
    data = std::move(value);
    return kFirmwareSuccess;
}

int32_t AppendDataFromNvram(const std::string* name, SecureBytes* data) {
    if (!name || !data) return kFirmwareBadArgument;
    SecureBytes value;
    if (int32_t status = GetDataProperty(name->c_str(), value)) return status;
    data->insert(data->end(), value.begin(), value.end());
    return kFirmwareSuccess;
}

// Values shorter than 8 bytes leave the rest of the slot untouched, so a caller that reads the
// whole slot must zero it beforehand, as DetectTRB does.
int32_t GetPropertyValue(const char* name, uint8_t slot[8]) {
    if (!slot) return kFirmwareBadArgument;
    SecureBytes value;
    if (int32_t status = readVariable(name, value)) return status;
    if (!value.empty()) std::memcpy(slot, value.data(), value.size() < 8 ? value.size() : 8);
    return kFirmwareSuccess;
}

// The store for a writing routine, or the failure line and status.
static VariableStore* storeForWriting(const char* routine, const char* connectionWording, int32_t& status) {
    VariableStore* store = CurrentVariableStore(status);
    if (store) return store;
    // A missing device gets its own wording, "returned 0", but the caller still receives the
    // nonzero status.
    if (status == FirmwareHostStatus(ENODEV))
        std::fprintf(stderr, "ERROR | %s | opening the firmware variable store returned 0\n", routine);
    else
        std::fprintf(stderr, "ERROR | %s | opening the firmware variable store%s%d\n", routine, connectionWording,
                     status);
    return nullptr;
}

// The store is opened before the arguments are checked, so a store failure is reported ahead of a
// bad name or value. In a delete request the value is the name of the variable to remove, and it
// must pass the same name conversion that an ordinary name does.
int32_t SaveStringProperty(const char* name, const char* value) {
    int32_t status;
    VariableStore* store = storeForWriting("SaveStringProperty", " returned error: ", status);
    if (!store) return status;
    std::string file;
    // The request word itself skips the conversion check, since it can never be a variable name.
    // The converted file name is not used further; only the status of the conversion matters here.
    bool deleting = name && std::strcmp(name, kDeleteVariableRequest) == 0;
    if (!name || (!deleting && VariableStore::fileNameForVariable(name, file) != kFirmwareSuccess)) {
        std::fprintf(stderr, "ERROR | SaveStringProperty | propertyNameStringRef from propertyName returned nil\n");
        return kFirmwareNotConvertible;
    }
    if (!value || (deleting && VariableStore::fileNameForVariable(value, file) != kFirmwareSuccess)) {
        std::fprintf(stderr, "ERROR | SaveStringProperty | propertyValueRef from value returned nil\n");
        return kFirmwareNotConvertible;
    }
    if (deleting) return store->remove(value);
    // The length comes from strlen, so the terminating NUL is not stored. Values with embedded
    // NULs need SaveDataToNvram.
    return store->write(name, reinterpret_cast<const uint8_t*>(value), std::strlen(value));
}

int32_t SaveDataToNvram(const std::string& name, const uint8_t* data, std::size_t length) {
    int32_t status;
    VariableStore* store = storeForWriting("SaveDataToNvram", " returned: ", status);
    if (!store) return status;
    return store->write(name, data, length);
}

int32_t DeleteVariable(const char* name) { return SaveStringProperty(kDeleteVariableRequest, name); }

bool DetectTRB() {
    char first[kFullVariableNameSize], second[kFullVariableNameSize];
    if (BuildFullVariableName(kTrbMarkerNamespace, kTrbFirstMarkerName, first, sizeof first) ||
        BuildFullVariableName(kTrbMarkerNamespace, kTrbSecondMarkerName, second, sizeof second))
        return false;
    // The zeroed slots make a short marker count as unset: bit 16 lies in the third byte, so a
    // value of one or two bytes gives false.
    uint8_t firstSlot[8] = {}, secondSlot[8] = {};
    if (GetPropertyValue(first, firstSlot) || GetPropertyValue(second, secondSlot)) return false;
    auto low32 = [](const uint8_t* s) {
        return uint32_t(s[0]) | uint32_t(s[1]) << 8 | uint32_t(s[2]) << 16 | uint32_t(s[3]) << 24;
    };
    return (low32(firstSlot) & 0x10000u) && (low32(secondSlot) & 0x10000u);
}

int32_t GetTrbVersion(TrbVersion* version) {
    if (!version) return kFirmwareBadArgument;
    std::string name = FullVariableName(kTrbPasswordListNamespace, kTrbVersionName);
    SecureBytes data;
    if (int32_t status = AppendDataFromNvram(&name, &data)) return status;
    // Missing bytes count as zero. The bytes 01 00 02 00 give primary 1 and secondary 2; a lone 01
    // gives primary 1 and secondary 0.
    uint8_t raw[4] = {};
    if (!data.empty()) std::memcpy(raw, data.data(), data.size() < 4 ? data.size() : 4);
    version->primary = static_cast<uint16_t>(raw[0] | raw[1] << 8);
    version->secondary = static_cast<uint16_t>(raw[2] | raw[3] << 8);
    return kFirmwareSuccess;
}

int32_t GetTrbNonce(const TrbVersion* version, uint64_t* nonce) {
    if (!version || !nonce) return kFirmwareBadArgument;
    std::string name =
        FullVariableName(kTrbPasswordListNamespace, version->primary == 1 ? kTrbNonceVersion1Name : kTrbNonceName);
    SecureBytes data;
    if (int32_t status = AppendDataFromNvram(&name, &data)) return status;
    uint8_t raw[8] = {};
    if (!data.empty()) std::memcpy(raw, data.data(), data.size() < 8 ? data.size() : 8);
    uint64_t value = 0;
    // Going from the last byte down makes raw[0] the lowest byte: 01 02 followed by zeros yields
    // 0x0201. A value under 8 bytes is zero-extended, and bytes after the eighth are ignored.
    for (int i = 7; i >= 0; --i) value = value << 8 | raw[i];
    *nonce = value;
    return kFirmwareSuccess;
}
