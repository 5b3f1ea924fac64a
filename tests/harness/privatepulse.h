#ifndef ORBILOOP_PRIVATEPULSE_H
#define ORBILOOP_PRIVATEPULSE_H

// A PulseAudio daemon of a suite's own (harness/private-pulse.sh), for the
// suites that stop, hang or restart it, or judge what its monitor hears,
// while other suites play on the shared one.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>

namespace PrivatePulse {

// Runs private-pulse.sh `command` (start, start-prompt, check, stop) on the
// daemon of `dir`.
inline bool run(const QString &command, const QString &dir)
{
    QProcess script;
    script.setProcessChannelMode(QProcess::ForwardedChannels);
    script.start(QString::fromLocal8Bit(qgetenv("ORBILOOP_HARNESS")) + QStringLiteral("/private-pulse.sh"),
                 { command, dir });
    return script.waitForFinished(20000) && script.exitStatus() == QProcess::NormalExit && script.exitCode() == 0;
}

// Points this process's PulseAudio clients (and the programs it starts:
// pactl, parec) at the daemon of `dir`.
inline void use(const QString &dir)
{
    const QByteArray encoded = QFile::encodeName(dir);
    qputenv("PULSE_SERVER", "unix:" + encoded + "/native");
    qputenv("PULSE_CLIENTCONFIG", encoded + "/client.conf");
}

} // namespace PrivatePulse

#endif
