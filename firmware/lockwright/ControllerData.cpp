// Reading the firmware's password settings and saving new ones.

#include <QMainWindow>

#include <cerrno>
#include <cstring>

#include "firmware/common/FirmwareStatus.h"
#include "firmware/lockwright/Controller.h"
#include "host/foundation/TTLog.h"

namespace {

// The tool's exit byte back to its status; pkexec's own codes to the authorization statuses.
int32_t statusFromExitCode(int code) {
    // The tool exits with the low byte of its status, so -1 arrives as 255 and -3 as 253. Codes
    // without a case of their own are returned unchanged.
    switch (code) {
    case 126: return kAuthorizationCanceled;
    case 127: return kAuthorizationDenied;
    case 255: return -1;
    case 254: return -2;
    case 253: return -3;
    default: return code;
    }
}

// Makes an ASCII copy of at most 128 characters. Each UTF-16 unit from 0x80 up becomes '?', so a
// character outside the basic plane gives two.
SecureString asciiCopy(const QString& text) {
    SecureString out;
    // Reserving the full size first keeps push_back() from reallocating and leaving parts of the
    // password in freed blocks.
    out.reserve(kPasswordBufferSize);
    for (qsizetype i = 0; i < text.size() && out.size() < kPasswordBufferSize - 1; ++i) {
        char16_t unit = text.at(i).unicode();
        out.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
    }
    return out;
}

void wipe(QByteArray& bytes) {
    // data() detaches a shared QByteArray, so the array must have no other holder here, or only a
    // fresh copy would be overwritten.
    if (!bytes.isEmpty()) OPENSSL_cleanse(bytes.data(), static_cast<std::size_t>(bytes.size()));
    bytes.clear();
}

}  // namespace

int32_t Controller::buildFullTRBVariableWithName(const char* name, int variableNameSpace,
                                                 std::string& fullName) const {
    // Plain names are used as they are, while the other two namespaces are combined with the name.
    // An unknown namespace fails and leaves fullName unchanged.
    const EfiGuid* space = nullptr;
    switch (variableNameSpace) {
    case kPlainNamespace:
        fullName = name;
        return 0;
    case kCommandNamespace: space = &kTrbCommandNamespace; break;
    case kPasswordListNamespace: space = &kTrbPasswordListNamespace; break;
    default: return kFirmwareBadArgument;
    }
    char buffer[kFullVariableNameSize];
    if (int32_t status = BuildFullVariableName(*space, name, buffer, sizeof buffer)) return status;
    fullName = buffer;
    return 0;
}

int32_t Controller::invokeToolWithArguments(const QStringList& arguments, QByteArray* data, int sendDataDirection) {
    // At most one direction is active. With null data nothing is passed either way, which is how
    // the delete call uses it.
    ToolRunResult result = services_.launcher->run(arguments, sendDataDirection == 1 ? data : nullptr,
                                                   sendDataDirection == 0 ? data : nullptr);
    mWindow->raise();
    mWindow->activateWindow();
    // A tool that never started has no exit code, so it is reported as a missing file.
    if (!result.started) return FirmwareHostStatus(ENOENT);
    return statusFromExitCode(result.exitCode);
}

int32_t Controller::getPrivilegedVariable(const char* name, int variableNameSpace, SecureBytes& data) {
    std::string fullName;
    if (int32_t status = buildFullTRBVariableWithName(name, variableNameSpace, fullName)) return status;
    // Root reads the variable in this process; everyone else goes through the tool's -g option.
    if (isRoot()) return AppendDataFromNvram(&fullName, &data);
    QByteArray output;
    int32_t status = invokeToolWithArguments({"-g", QString::fromStdString(fullName)}, &output, 0);
    // The bytes are appended, so callers pass an empty buffer, and a failed run adds nothing.
    if (status == 0) data.insert(data.end(), output.begin(), output.end());
    wipe(output);
    return status;
}

int32_t Controller::setPrivilegedVariable(const char* name, int variableNameSpace, const SecureBytes& data) {
    std::string fullName;
    if (int32_t status = buildFullTRBVariableWithName(name, variableNameSpace, fullName)) return status;
    if (isRoot()) return SaveDataToNvram(fullName, data);
    // This is a second copy of the data, so it is wiped after the run whatever the result.
    QByteArray input(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
    int32_t status = invokeToolWithArguments({"-s", QString::fromStdString(fullName)}, &input, 1);
    wipe(input);
    return status;
}

// Reads version, nonce and password list in that order, because the version decides the nonce's
// name. A failure in the first two ends the launch, except when authorization was dismissed.
int32_t Controller::getTrbData() {
    if (!mHasTRB) return kFirmwareBadArgument;
    auto unsupported = [this](int32_t status, const char* logLine) {
        // A dismissed authorization is the user's choice, not unsupported firmware.
        if (status == kAuthorizationCanceled) return status;
        TTLog(TTLogLevel::Error, "%s (%x)", logLine, static_cast<uint32_t>(status));
        showAlert("FirmwareUnsupportedTitle", "FirmwareUnsupportedExplanation", "QuitString");
        quit();
        return status;
    };
    SecureBytes version;
    int32_t status = getPrivilegedVariable(kTrbVersionName, kPasswordListNamespace, version);
    if (status != 0) return unsupported(status, "could not read the firmware's interface version");
    uint8_t raw[8] = {};
    // A short value is padded with zeros. The bytes 01 00 02 00 give primary 1 and secondary 2; a
    // lone 01 gives 1 and 0.
    if (!version.empty()) std::memcpy(raw, version.data(), version.size() < 4 ? version.size() : 4);
    mTrbVersion.primary = static_cast<uint16_t>(raw[0] | raw[1] << 8);
    mTrbVersion.secondary = static_cast<uint16_t>(raw[2] | raw[3] << 8);

    SecureBytes nonce;
    const char* nonceName = mTrbVersion.primary == 1 ? kTrbNonceVersion1Name : kTrbNonceName;
    status = getPrivilegedVariable(nonceName, kPasswordListNamespace, nonce);
    if (status != 0) return unsupported(status, "could not read the firmware's nonce");
    std::memset(raw, 0, sizeof raw);
    if (!nonce.empty()) std::memcpy(raw, nonce.data(), nonce.size() < 8 ? nonce.size() : 8);
    mTrbNonce = 0;
    // Goes from the last byte to the first, since the value is little-endian: 05 01 followed by
    // zeros gives 0x0105, or 261.
    for (int i = 7; i >= 0; --i) mTrbNonce = mTrbNonce << 8 | raw[i];

    SecureBytes list;
    status = getPrivilegedVariable(kTrbPasswordListName, kPasswordListNamespace, list);
    // A list that cannot be read raises no alert here; it simply leaves no entry, which
    // hasPasswordSet() reports as no password.
    mTrbEfiUserPwListEntry = status == 0 ? FindUserPasswordEntryInList(list.data(), list.size()) : std::nullopt;
    return status;
}

int32_t Controller::getSecurityMode(uint32_t& mode) {
    if (mHasTRB) {
        // Without an entry the caller's mode is left as it was.
        if (mTrbEfiUserPwListEntry) mode = mTrbEfiUserPwListEntry->securityMode();
        return 0;
    }
    std::string text;
    int32_t status = GetStringProperty(kSecurityModeName, text);
    // A missing mode variable means that no mode is set, not an error.
    if (status == kFirmwareNotFound) {
        mode = 0;
        return 0;
    }
    if (status != 0) return status;
    if (text.size() > 49) text.resize(49);
    if (auto zero = text.find('\0'); zero != std::string::npos) text.resize(zero);
    mode = text == "full" ? 2 : text == "command" ? 1 : 0;
    return 0;
}

int32_t Controller::getExistingPassword(SecureString& buffer, std::size_t maxLength) {
    SecureClear(buffer);
    // The newer firmware's path reads no password back, so the buffer stays empty.
    if (mHasTRB) return 0;
    SecureBytes value;
    int32_t status = getPrivilegedVariable(kSecurityPasswordName, kPlainNamespace, value);
    if (status != 0 || value.empty()) return status == kFirmwareNotFound ? 0 : status;
    std::size_t length = value.size() < maxLength ? value.size() : maxLength;
    buffer.assign(reinterpret_cast<const char*>(value.data()), length);
    // The end is found in the bytes as stored, before MaskBytes() changes them in place;
    // afterwards a zero byte would no longer reliably mark it.
    buffer.resize(std::strlen(buffer.c_str()));
    MaskBytes(buffer.size(), buffer.data());
    return 0;
}

int32_t Controller::initData() {
    if (mHasTRB) {
        int32_t status = getTrbData();
        if (quitting_ || status == kAuthorizationCanceled) return status;
    }
    int32_t status = getSecurityMode(mSecurityMode);
    if (status != 0) return status;
    // Kept apart because setSecurityMode() can change mSecurityMode later, while hasPasswordSet()
    // must judge by what the firmware held.
    mOriginalSecurityMode = mSecurityMode;
    return getExistingPassword(mOldPassword, kPasswordBufferSize - 1);
}

bool Controller::hasPasswordSet() const {
    if (mHasTRB) return mTrbEfiUserPwListEntry.has_value();
    return !mOldPassword.empty() && mOriginalSecurityMode != 0;
}

// Mode 0 means delete; any other mode sets or changes. The newer firmware gets a record in its
// command variable, the older one a run of the tool.
int32_t Controller::saveSettingsWithOldPassword(const QString& oldText, const QString& newText) {
    SecureString oldPassword = asciiCopy(oldText);
    SecureString newPassword = asciiCopy(newText);
    int32_t status;
    if (mHasTRB) {
        SecureBytes record;
        const TrbEfiUserPwListEntry* entry = trbEfiUserPwListEntry();
        int32_t mode = static_cast<int32_t>(mSecurityMode);
        if (mSecurityMode != 0) {
            // With an entry, mChangingPassword chooses between a new password and a mode change
            // alone, both proved by the old password. Without an entry there is no old password to
            // give.
            if (entry && mChangingPassword)
                status = BuildChangePasswordRecord(mTrbNonce, mTrbVersion, entry, oldPassword.c_str(),
                                                   newPassword.c_str(), mode, record);
            else if (entry)
                status = BuildModeRecord(mTrbNonce, mTrbVersion, entry, oldPassword.c_str(), mode, 0, record);
            else
                status = BuildNewPasswordRecord(mTrbNonce, mTrbVersion, newPassword.c_str(), mode, record);
        } else {
            status = BuildDeletePasswordRecord(mTrbNonce, mTrbVersion, entry, oldPassword.c_str(), record);
        }
        // Whichever record was built goes to the same variable, and one that failed to build is
        // not sent.
        if (status == 0) status = setPrivilegedVariable(kTrbCommandName, kCommandNamespace, record);
    } else if (mSecurityMode != 0) {
        // The new password goes through standard input, never on a command line.
        QByteArray input(newPassword.data(), static_cast<qsizetype>(newPassword.size()));
        // The tool's -P option reads one line, so the newline marks the password's end.
        input.append('\n');
        status = invokeToolWithArguments({"-m", mSecurityMode == 2 ? "full" : "command", "-P"}, &input, 1);
        wipe(input);
    } else {
        status = invokeToolWithArguments({"-d"}, nullptr, 1);
    }
    // Both copies are cleared before the status is looked at, so success and failure alike pass
    // through here.
    SecureClear(oldPassword);
    SecureClear(newPassword);
    // Running out of memory and a dismissed authorization return without an alert, so the caller
    // has only the status to tell them by.
    if (status == 0 || status == kFirmwareNoMemory || status == kAuthorizationCanceled) return status;
    TTLog(TTLogLevel::Error, "storing the password settings failed (%x)", static_cast<uint32_t>(status));
    showAlert("ErrorStoringPasswordSettingsError", "ErrorStoringPasswordSettingsExplanation", "OKString");
    return status;
}
