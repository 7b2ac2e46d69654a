/*
 * Answers questions about the host, shows warning boxes and runs the firmware tool.
 * SystemToolLauncher::run() checks the tool's file and then hands over to RunProcess(), directly
 * or by way of pkexec. RunProcess() feeds the input, waits in a nested event loop and collects the
 * output. A tool that is refused or does not start yields a default ToolRunResult.
 */
#include "firmware/lockwright/LockwrightServices.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QEventLoop>
#include <QMessageBox>
#include <QProcess>

#include "firmware/common/FirmwareStatus.h"
#include "firmware/common/VariableStore.h"
#include "firmware/lockwright/LockwrightStrings.h"
#include "host/foundation/TTLog.h"

SystemVersion SystemInformation::systemVersion() const {
    SystemVersion version;
    QStringList parts = QString(LOCKWRIGHT_SYSTEM_VERSION).split('.');
    // value() gives an empty string for a missing part and toInt() turns that into 0, so "12"
    // reads as 12.0 and "12.4.1" as 12.4.
    version.majorVersion = parts.value(0).toInt();
    version.minorVersion = parts.value(1).toInt();
    return version;
}

int32_t SystemInformation::firmwareVendor(std::string& vendor) const {
    int32_t status;
    std::string problem;
    auto store = VariableStore::openFromEnvironment(status, problem);
    // Without a store the status from opening it is the answer, and vendor is left untouched.
    if (!store) return status;
    return store->firmwareVendor(vendor);
}

bool SystemInformation::rootVolumeIsReadOnly() const {
    struct statvfs info {};
    // A failed statvfs() counts as not read-only.
    return ::statvfs("/", &info) == 0 && (info.f_flag & ST_RDONLY);
}

uid_t SystemInformation::realUserId() const { return ::getuid(); }
gid_t SystemInformation::realGroupId() const { return ::getgid(); }

void AlertPresenter::showAlert(QWidget* window, const char* titleKey, const char* textKey, const char* buttonKey) {
    QMessageBox box(window);
    box.setIcon(QMessageBox::Warning);
    box.setText(LKWLocalizedString(titleKey));
    box.setInformativeText(LKWLocalizedString(textKey));
    box.addButton(LKWLocalizedString(buttonKey), QMessageBox::AcceptRole);
    box.exec();
}

ToolRunResult RunProcess(const QString& program, const QStringList& arguments, const QByteArray* input,
                         QByteArray* output) {
    ToolRunResult result;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // The tool's messages are for a terminal; Lockwright shows its own alerts.
    process.setStandardErrorFile(QProcess::nullDevice());
    // The window keeps drawing while the tool (or the authentication dialog) runs, but takes no
    // input until it ends.
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    // A process that fails to start never emits finished, so this error has to end the loop too. A
    // crash does emit finished and needs nothing here.
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) loop.quit();
    });
    process.start(QIODevice::ReadWrite);
    if (!process.waitForStarted(-1)) return result;
    result.started = true;
    if (input) process.write(*input);
    // The channel closes once the pending input is written, which gives a tool that reads to the
    // end of its input that end.
    process.closeWriteChannel();
    // A short-lived tool may already have ended while its start was awaited. Its finished signal
    // is then past, and entering the loop would wait forever.
    if (process.state() != QProcess::NotRunning) loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (output) output->append(process.readAllStandardOutput());
    // A crash has no usable exit code, so it is reported as -1.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

SystemToolLauncher::SystemToolLauncher(QString toolPath, bool throughPkexec)
    : toolPath_(std::move(toolPath)), throughPkexec_(throughPkexec) {}

// stat() follows symbolic links, so the checks apply to the file that a link leads to. A
// root-owned regular file with mode 0755 passes; 0775 fails on the group write bit, and a missing
// file fails at once.
bool SystemToolLauncher::toolIsTrustworthy(const QString& path) {
    struct stat info {};
    QByteArray native = path.toLocal8Bit();
    return ::stat(native.constData(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == 0 &&
           !(info.st_mode & (S_IWGRP | S_IWOTH));
}

ToolRunResult SystemToolLauncher::run(const QStringList& arguments, const QByteArray* input, QByteArray* output) {
    // Root would run whatever sits at the path: only a tool that only root can change.
    if (!toolIsTrustworthy(toolPath_)) {
        TTLog(TTLogLevel::Error, "fwguardctl at %s is missing or not protected, not running it",
              toolPath_.toLocal8Bit().constData());
        return {};
    }
    if (!throughPkexec_) return RunProcess(toolPath_, arguments, input, output);
    // pkexec takes the program to run as its first argument and that program's own arguments after
    // it.
    return RunProcess(kPkexecPath, QStringList{toolPath_} + arguments, input, output);
}
