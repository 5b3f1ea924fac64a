#ifndef ORBILOOP_TEST_RUNTOOL_H
#define ORBILOOP_TEST_RUNTOOL_H

#include <QProcess>
#include <QString>
#include <QStringList>

// Runs a tool that makes a fixture (sox, lame, ffmpeg, metaflac ...) in
// `directory` and waits for it; false, with the command and what it said in
// `failure`, when it does not end well.
inline bool runTool(const QString &directory, const QString &program, const QStringList &arguments, QString *failure,
                    int timeoutMs = 120000)
{
    QProcess process;
    process.setWorkingDirectory(directory);
    process.start(program, arguments);
    if (!process.waitForStarted() || !process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit
            || process.exitCode() != 0) {
        *failure = program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')) + QStringLiteral(": ")
                   + QString::fromLocal8Bit(process.readAllStandardError());
        return false;
    }
    return true;
}

#endif
