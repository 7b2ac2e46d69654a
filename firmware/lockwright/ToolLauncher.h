#pragma once
// Running fwguardctl; tests replace the launcher.

#include <QByteArray>
#include <QString>
#include <QStringList>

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

// Runs a program with arguments, input and output; shared by the launchers.
ToolRunResult RunProcess(const QString& program, const QStringList& arguments, const QByteArray* input,
                         QByteArray* output);
