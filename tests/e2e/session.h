#ifndef ORBILOOP_E2E_SESSION_H
#define ORBILOOP_E2E_SESSION_H

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

// What the whole program needs around it: an X server of its own and a
// PulseAudio daemon of its own, both started by the harness scripts and
// stopped again however the test ends.
class Surroundings
{
public:
    ~Surroundings() { stop(); }

    // `dir` holds the state; the X server picks a free display.
    bool start(const QString &dir, QString *error);
    // Whether the servers started here still run (a case may stop the sound
    // server on purpose; then it is not asked after).
    bool stillRunning(QString *error) const;
    void stop();

    // The sink is named as on the phone unless `sinkName` says otherwise.
    bool startPulse(const QString &sinkName = QString());
    void stopPulse();

    QString display() const { return displayName; }
    QString pulseDir() const { return stateDir + QStringLiteral("/pulse"); }
    QString pulseServer() const { return QStringLiteral("unix:") + pulseDir() + QStringLiteral("/native"); }
    // Where the program run here writes its log (no other run's).
    QString logPath() const { return stateDir + QStringLiteral("/orbiloop.log"); }
    QByteArray readLog() const;

    // Gives the program's mapped top-level windows the whole screen, as the
    // phone's compositor does with a full-screen window (a bare X server has
    // no window manager to honour the full-screen request).
    bool fillScreenWith(const QByteArray &windowClass) const;

    // The whole X screen, as the user sees it.
    QImage screenshot() const;

private:
    QString displayName;
    QString stateDir;
    bool xRunning = false;
    bool pulseRunning = false;
};

// A child that cannot outlive the test driver, even if the driver crashes.
class TiedProcess : public QProcess
{
protected:
    void setupChildProcess() override;
};

// One run of the real orbiloop executable (as the suites build it: its log
// goes to the surroundings' logPath). Standard error is collected as it
// comes; the process is ended (and its children with it) in the destructor.
class Player
{
public:
    explicit Player(const Surroundings &around);
    ~Player();

    QProcessEnvironment &environment() { return env; }
    // Without an audio directory, as the launcher starts it: no
    // ORBILOOP_AUDIO_DIR at all.
    bool start(const QString &audioDir);

    qint64 pid() const { return process.processId(); }
    bool isRunning() const { return process.state() == QProcess::Running; }
    QProcess &handle() { return process; }

    QByteArray stderrText();
    // The paths of the "Taolune loading:" lines on standard error, in order.
    QStringList loadedPaths();
    // The lines that tell of a song that could not play or of the sound
    // output failing: none in a run where everything plays.
    QStringList failureLines();
    // How many songs played to their end: each end the player reported, and
    // each song that followed the one before in the same stream (its load
    // found it playing, so no loading of it was ever reported).
    int songsEnded();

    // Ends the program with SIGTERM; true when it exited normally with 0.
    bool terminate(int timeoutMs = 5000);
    // How it ended, with the last lines it wrote, for failure messages.
    QByteArray endReport();

private:
    TiedProcess process;
    QProcessEnvironment env;
    QByteArray err;
};

// A running process seen through /proc.
struct ChildProcess {
    qint64 pid = 0;
    QStringList arguments;   // argv[0] included
};

QList<ChildProcess> childrenOf(qint64 parentPid, const QString &program);
bool processGone(qint64 pid);   // gone or only a zombie left

#endif
