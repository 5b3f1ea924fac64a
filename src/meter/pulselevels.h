#ifndef ORBILOOP_PULSELEVELS_H
#define ORBILOOP_PULSELEVELS_H

#include "meter/bandanalysis.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QTimer>

// Live low/middle/high band levels of whatever PulseAudio plays: one parec per
// sink monitor source, found by listing the sources with pactl every 3 s.
class PulseLevels : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double lowLevel READ lowLevel NOTIFY levelsChanged)
    Q_PROPERTY(double midLevel READ midLevel NOTIFY levelsChanged)
    Q_PROPERTY(double highLevel READ highLevel NOTIFY levelsChanged)
    Q_PROPERTY(bool active READ isActive NOTIFY activeChanged)

public:
    // The band filter record; its arithmetic is the band analysis's.
    using Biquad = BandAnalysis::Biquad;

    // The meter's clocks. The program runs on these values; a test that
    // would otherwise sit through seconds of them gives shorter ones.
    struct Timing {
        int listingIntervalMs = 3000;
        // A listing still running after this long has a sound server that no
        // longer answers; waiting for it would stop every later listing.
        int listingTimeoutMs = 10000;
        int captureStartTimeoutMs = 1500;
        int levelIntervalMs = 66;     // at most one recomputation per interval
        int idleTickMs = 120;
        int silenceMs = 400;          // no data for this long lets the levels decay
    };

    explicit PulseLevels(QObject *parent = nullptr);
    explicit PulseLevels(const Timing &clocks, QObject *parent = nullptr);
    ~PulseLevels() override;

    double lowLevel() const { return lowLevel_; }
    double midLevel() const { return midLevel_; }
    double highLevel() const { return highLevel_; }
    bool isActive() const { return active; }

    void setActive(bool value);
    // Starts recording the monitor source `source`; `index` is the number the
    // listing gave it, which tells a source that came back under the same
    // name from the one that is recorded.
    void spawnParec(const QString &source, const QString &index = QString());

    // One chunk of a capture's output: appended to that capture's pending
    // bytes, whole frames analysed, a split frame kept for the next chunk, and
    // the levels recomputed when the last recomputation is old enough.
    void analyseCaptured(QByteArray &pending, const QByteArray &chunk);

signals:
    void levelsChanged();
    void activeChanged();

public slots:
    void start();
    void stop();

private slots:
    void refreshMonitors();
    void onPollFinished(int code, QProcess::ExitStatus status);
    void onReadyRead();
    void onProcFinished(int code, QProcess::ExitStatus status);
    void onIdleTick();

private:
    // The meter's fuzzer (fuzz/meterprobe.h) reads the analysis state and
    // chooses which chunks recompute the levels, so that it can hold the meter
    // to the same analysis of the same bytes in one piece.
    friend struct PulseLevelsProbe;

    // Ends one capture at once and forgets it; what is still in its pipe is
    // not analysed.
    void endCapture(QProcess *proc);

    const Timing timing;
    Biquad lowFilter, midFilter, highFilter;
    double lowEnv = 0, midEnv = 0, highEnv = 0;
    double lowPeak = 0.2, midPeak = 0.2, highPeak = 0.2;
    double lowLevel_ = 0, midLevel_ = 0, highLevel_ = 0;
    bool active = false;
    QList<QProcess *> procs;
    QMap<QProcess *, QByteArray> buffers;
    QMap<QProcess *, QString> sourceNames;
    QMap<QProcess *, QString> sourceIndices;
    QProcess *pollProc = nullptr;
    QTimer pollTimer;
    QElapsedTimer listingClock;   // since the listing under way was started
    QElapsedTimer updateClock;
    QTimer idleTimer;
    QElapsedTimer dataClock;
};

#endif
