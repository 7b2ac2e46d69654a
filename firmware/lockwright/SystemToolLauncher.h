#pragma once

#include "firmware/lockwright/ToolLauncher.h"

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

inline constexpr const char* kLockwrightToolPath = LOCKWRIGHT_TOOL_PATH;
inline constexpr const char* kPkexecPath = "/usr/bin/pkexec";
