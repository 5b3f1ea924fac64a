#include "meter/pulselevels.h"

#include "app/cleanexit.h"
#include "app/platformrules.h"
#include "meter/monitorlisting.h"

#include <QDebug>
#include <QHash>
#include <QSignalBlocker>
#include <QtGlobal>

#include <utility>

#include <unistd.h>

namespace {

constexpr int reapAfterKillMs = 1000;   // a SIGKILLed child is gone long before this

const QString listingProgram = QStringLiteral("pactl");
const QString captureProgram = QStringLiteral("parec");

// A child process that cannot outlive the meter's process, even when no
// destructor of ours runs: the whole story of the program's end is in
// app/cleanexit.h.
class TiedProcess : public QProcess
{
public:
    explicit TiedProcess(QObject *parent) : QProcess(parent), parentPid(::getpid()) {}

protected:
    // Runs in the child, between fork and exec.
    void setupChildProcess() override { dieWithParent(parentPid); }

private:
    const pid_t parentPid;
};

const auto processFinished = static_cast<void (QProcess::*)(int, QProcess::ExitStatus)>(&QProcess::finished);

// Ends a child at once and reaps it, so that neither a zombie nor Qt's
// "destroyed while still running" complaint is left behind.
void killAndReap(QProcess *proc)
{
    if (proc->state() == QProcess::NotRunning)
        return;
    proc->kill();
    proc->waitForFinished(reapAfterKillMs);
}

} // namespace

// ---- the meter ----------------------------------------------------------------

PulseLevels::PulseLevels(QObject *parent) : PulseLevels(Timing(), parent)
{
}

PulseLevels::PulseLevels(const Timing &clocks, QObject *parent) : QObject(parent), timing(clocks)
{
    BandAnalysis::designFilters(lowFilter, midFilter, highFilter);
    updateClock.start();
    dataClock.start();
    connect(&idleTimer, &QTimer::timeout, this, &PulseLevels::onIdleTick);
    idleTimer.setInterval(timing.idleTickMs);
    start();
}

PulseLevels::~PulseLevels()
{
    stop();
    // A listing may still run: end it here rather than in QProcess's destructor.
    if (pollProc) {
        pollProc->disconnect(this);
        killAndReap(pollProc);
    }
}

void PulseLevels::setActive(bool value)
{
    if (value != active) {
        active = value;
        emit activeChanged();
    }
}

void PulseLevels::start()
{
    if (!pollProc) {
        pollProc = new TiedProcess(this);
        pollProc->setStandardErrorFile(QProcess::nullDevice());
        connect(pollProc, processFinished, this, &PulseLevels::onPollFinished);
        connect(&pollTimer, &QTimer::timeout, this, &PulseLevels::refreshMonitors);
        pollTimer.setInterval(timing.listingIntervalMs);
    }
    if (!pollTimer.isActive())
        pollTimer.start();
    if (!idleTimer.isActive())
        idleTimer.start();
    refreshMonitors();
}

void PulseLevels::stop()
{
    // Every clock of the meter rests with it: a stopped meter (nobody sees
    // the bars) is to cost no wake-up at all. The levels stay where they
    // were and die away once it starts again.
    pollTimer.stop();
    idleTimer.stop();
    while (!procs.isEmpty())
        endCapture(procs.first());
    setActive(false);
}

void PulseLevels::endCapture(QProcess *proc)
{
    // Either it is ended here or this is the clean-up after its end: no
    // further output or end of it is wanted.
    proc->disconnect(this);
    killAndReap(proc);
    proc->deleteLater();
    procs.removeAll(proc);
    buffers.remove(proc);   // a partial frame goes with it
    sourceNames.remove(proc);
    sourceIndices.remove(proc);
}

void PulseLevels::refreshMonitors()
{
    if (!pollProc)
        return;
    // A listing still under way is neither interrupted nor duplicated, unless
    // it is wedged: then it is ended unheard, since half a listing tells
    // nothing, and a new one goes ahead. A missing pactl fails to start and
    // simply gets another try next time.
    if (pollProc->state() != QProcess::NotRunning) {
        if (listingClock.elapsed() < timing.listingTimeoutMs)
            return;
        const QSignalBlocker unheard(pollProc);
        killAndReap(pollProc);
        pollProc->readAllStandardOutput();
        if (pollProc->state() != QProcess::NotRunning)
            return;
    }
    listingClock.start();
    pollProc->start(listingProgram, {QStringLiteral("list"), QStringLiteral("sources"), QStringLiteral("short")});
}

void PulseLevels::onPollFinished(int code, QProcess::ExitStatus status)
{
    if (!pollProc)
        return;
    const QByteArray listing = pollProc->readAllStandardOutput();
    // A listing that was already under way when the meter stopped must not
    // start capture behind its back.
    if (!pollTimer.isActive())
        return;

    QHash<QString, QProcess *> captureOf;
    for (QProcess *proc : std::as_const(procs))
        captureOf.insert(sourceNames.value(proc), proc);

    // PulseAudio does not end a recording whose source goes away: it moves it
    // to another source, the default one, which on a phone is the microphone.
    // A source is therefore known by its index as well as its name: a sink
    // that went away and came back between two listings has its old name but
    // a new index, and the capture of the old one records something else.
    QHash<QString, QString> listed;   // name -> index
    for (const QByteArray &line : listing.split('\n')) {
        const MonitorListing::Source source = MonitorListing::parseLine(line);
        // A name is judged once per listing, by its first line, and tried
        // once, whether or not its capture starts.
        if (!PlatformRules::isCapturedMonitor(source.name) || listed.contains(source.name))
            continue;
        listed.insert(source.name, source.index);
        QProcess *current = captureOf.value(source.name);
        if (current && sourceIndices.value(current) == source.index)
            continue;
        if (current)
            endCapture(current);
        spawnParec(source.name, source.index);
    }

    // A capture whose source a good listing no longer names is ended too.
    if (status == QProcess::NormalExit && code == 0) {
        const QList<QProcess *> running = procs;
        for (QProcess *proc : running) {
            if (!listed.contains(sourceNames.value(proc)))
                endCapture(proc);
        }
    }
    if (procs.isEmpty())
        setActive(false);
}

void PulseLevels::spawnParec(const QString &source, const QString &index)
{
    QProcess *proc = new TiedProcess(this);
    connect(proc, &QProcess::readyReadStandardOutput, this, &PulseLevels::onReadyRead);
    connect(proc, processFinished, this, &PulseLevels::onProcFinished);
    // Nobody reads parec's complaints; left in a pipe they would pile up.
    proc->setStandardErrorFile(QProcess::nullDevice());
    proc->start(captureProgram, {QStringLiteral("-d"), source, QStringLiteral("--format=s16le"),
                                 QStringLiteral("--rate=%1").arg(BandAnalysis::sampleRateHz),
                                 QStringLiteral("--channels=%1").arg(BandAnalysis::channelCount)});
    if (!proc->waitForStarted(timing.captureStartTimeoutMs)) {
        qWarning() << "parec failed for" << source << proc->errorString();
        proc->disconnect(this);
        killAndReap(proc);
        proc->deleteLater();
        return;
    }
    procs.append(proc);
    buffers.insert(proc, QByteArray());
    sourceNames.insert(proc, source);
    sourceIndices.insert(proc, index);
    setActive(true);
}

void PulseLevels::onProcFinished(int, QProcess::ExitStatus)
{
    QProcess *proc = qobject_cast<QProcess *>(sender());
    if (!proc || proc == pollProc)
        return;
    endCapture(proc);
    if (procs.isEmpty())
        setActive(false);
}

void PulseLevels::onReadyRead()
{
    QProcess *proc = qobject_cast<QProcess *>(sender());
    if (!proc || !buffers.contains(proc))
        return;
    analyseCaptured(buffers[proc], proc->readAllStandardOutput());
}

void PulseLevels::analyseCaptured(QByteArray &pending, const QByteArray &chunk)
{
    pending += chunk;
    if (pending.size() < BandAnalysis::bytesPerFrame)
        return;

    const int frames = pending.size() / BandAnalysis::bytesPerFrame;
    BandAnalysis::BandValues envelopes{lowEnv, midEnv, highEnv};
    BandAnalysis::analyseFrames(pending.constData(), frames, lowFilter, midFilter, highFilter, envelopes);
    lowEnv = envelopes.low;
    midEnv = envelopes.mid;
    highEnv = envelopes.high;
    // The 0 to 3 bytes of a frame split across chunks wait for the next one.
    pending.remove(0, frames * BandAnalysis::bytesPerFrame);
    dataClock.restart();

    if (updateClock.elapsed() < timing.levelIntervalMs)
        return;
    updateClock.restart();
    BandAnalysis::BandValues references{lowPeak, midPeak, highPeak};
    const BandAnalysis::BandValues levels = BandAnalysis::levelsFor(envelopes, references);
    lowPeak = references.low;
    midPeak = references.mid;
    highPeak = references.high;
    if (!BandAnalysis::levelsDiffer(levels, {lowLevel_, midLevel_, highLevel_}))
        return;
    lowLevel_ = levels.low;
    midLevel_ = levels.mid;
    highLevel_ = levels.high;
    emit levelsChanged();
}

void PulseLevels::onIdleTick()
{
    // While sound flows, or once everything has died away, a tick costs a clock read.
    if (dataClock.elapsed() < timing.silenceMs)
        return;
    using namespace BandAnalysis;
    if (lowLevel_ <= idleRestLevel && midLevel_ <= idleRestLevel && highLevel_ <= idleRestLevel)
        return;
    lowEnv *= idleEnvelopeFall;
    midEnv *= idleEnvelopeFall;
    highEnv *= idleEnvelopeFall;
    lowLevel_ *= idleLevelFall;
    midLevel_ *= idleLevelFall;
    highLevel_ *= idleLevelFall;
    lowPeak *= idleReferenceFall;
    midPeak *= idleReferenceFall;
    highPeak *= idleReferenceFall;
    emit levelsChanged();
}
