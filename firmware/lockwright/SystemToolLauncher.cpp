/*
 * Checks the tool file before each run, then starts it directly or through pkexec by way of
 * RunProcess.
 */
#include "firmware/lockwright/SystemToolLauncher.h"

#include <sys/stat.h>

#include "host/foundation/TTLog.h"

SystemToolLauncher::SystemToolLauncher(QString toolPath, bool throughPkexec)
    : toolPath_(std::move(toolPath)), throughPkexec_(throughPkexec) {}

bool SystemToolLauncher::toolIsTrustworthy(const QString& path) {
    struct stat info {};
    QByteArray native = path.toLocal8Bit();
    // stat follows symbolic links, so the target's type, owner and mode count: root's 0755 passes,
    // 0775 fails.
    return ::stat(native.constData(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == 0 &&
           !(info.st_mode & (S_IWGRP | S_IWOTH));
}

ToolRunResult SystemToolLauncher::run(const QStringList& arguments, const QByteArray* input, QByteArray* output) {
    // Root would run whatever sits at the path: only a tool that only root can change.
    if (!toolIsTrustworthy(toolPath_)) {
        TTLog(TTLogLevel::Error, "fwguardctl at %s is missing or not protected, not running it",
              toolPath_.toLocal8Bit().constData());
        // The default result has started false and exit code -1.
        return {};
    }
    if (!throughPkexec_) return RunProcess(toolPath_, arguments, input, output);
    // pkexec takes the program to run as its first argument, so the tool's path precedes its
    // arguments.
    return RunProcess(kPkexecPath, QStringList{toolPath_} + arguments, input, output);
}
