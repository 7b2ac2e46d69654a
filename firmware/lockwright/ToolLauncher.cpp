#include "firmware/lockwright/ToolLauncher.h"

#include <QEventLoop>
#include <QProcess>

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
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) loop.quit();
    });
    process.start(QIODevice::ReadWrite);
    if (!process.waitForStarted(-1)) return result;
    result.started = true;
    if (input) process.write(*input);
    process.closeWriteChannel();
    if (process.state() != QProcess::NotRunning) loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (output) output->append(process.readAllStandardOutput());
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}
