#pragma once
// What Lockwright asks of the system, each replaceable so that tests can drive every path:
// system facts and identity, alerts, and running fwguardctl.

#include <sys/types.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>

class QWidget;

struct SystemVersion {
    int majorVersion = 0;
    int minorVersion = 0;
};

class SystemInformation {
public:
    virtual ~SystemInformation() = default;
    // On Linux the suite is its own system: its release, a build setting.
    virtual SystemVersion systemVersion() const;
    // As fwguardctl reads it: fw_vendor of the variable store the environment selects.
    virtual int32_t firmwareVendor(std::string& vendor) const;
    // statvfs of "/".
    virtual bool rootVolumeIsReadOnly() const;
    virtual uid_t realUserId() const;
    virtual gid_t realGroupId() const;
};

class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;
    // An alert whose title, text and only button are string-table keys.
    virtual void showAlert(QWidget* window, const char* titleKey, const char* textKey, const char* buttonKey);
};

struct ToolRunResult {
    bool started = false;
    int exitCode = -1;  // the exit status of the tool (or of pkexec)
};

class ToolLauncher {
public:
    virtual ~ToolLauncher() = default;
    // Runs fwguardctl with the arguments, writing `input` (when given) to its standard input and
    // collecting its standard output into `output` (when given); waits for it to end.
    virtual ToolRunResult run(const QStringList& arguments, const QByteArray* input, QByteArray* output) = 0;
};

// fwguardctl at its fixed install path: through pkexec when not root, as a plain child as root.
// Before each run the tool must be a regular file of root's that nobody else may write.
class SystemToolLauncher : public ToolLauncher {
public:
    SystemToolLauncher(QString toolPath, bool throughPkexec);
    ToolRunResult run(const QStringList& arguments, const QByteArray* input, QByteArray* output) override;
    static bool toolIsTrustworthy(const QString& path);

private:
    QString toolPath_;
    bool throughPkexec_;
};

// Runs a program with arguments, input and output; shared by the launchers.
ToolRunResult RunProcess(const QString& program, const QStringList& arguments, const QByteArray* input,
                         QByteArray* output);

inline constexpr const char* kLockwrightToolPath = LOCKWRIGHT_TOOL_PATH;
inline constexpr const char* kPkexecPath = "/usr/bin/pkexec";
