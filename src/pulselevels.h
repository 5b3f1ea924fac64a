/*
 * Declares a level meter that offers three band levels and an active flag as read-only properties.
 * State is held once per band for the filters, envelopes, peaks and levels, and once per process
 * in maps keyed by the QProcess pointer.
 */
#ifndef ORBILOOP_PULSELEVELS_H
#define ORBILOOP_PULSELEVELS_H

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QObject>
#include <QProcess>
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
    // Two identical second-order band-pass sections in cascade (direct form I).
    struct Biquad {
        double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        double u1 = 0, u2 = 0, z1 = 0, z2 = 0;

        void bandpass(double f0, double q, double fs);
        double step(double x);
    };

    explicit PulseLevels(QObject *parent = nullptr);
    ~PulseLevels() override;

    double lowLevel() const { return lowLevel_; }
    double midLevel() const { return midLevel_; }
    double highLevel() const { return highLevel_; }
    bool isActive() const { return active; }

    // The active property has no WRITE accessor, so QML can read the flag but not assign it; C++
    // code changes it through this method.
    void setActive(bool value);
    void spawnParec(const QString &source);

signals:
    // One signal serves all three levels, so each emission re-evaluates the bindings to every one
    // of them.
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
    Biquad lowFilter, midFilter, highFilter;
    double lowEnv = 0, midEnv = 0, highEnv = 0;
    double lowPeak = 0.2, midPeak = 0.2, highPeak = 0.2;
    double lowLevel_ = 0, midLevel_ = 0, highLevel_ = 0;
    bool active = false;
    QList<QProcess *> procs;
    // The keys are bare pointers and own nothing: an entry has to leave both maps and procs before
    // its process is deleted, or it dangles.
    QMap<QProcess *, QByteArray> buffers;
    QMap<QProcess *, QString> sourceNames;
    QProcess *pollProc = nullptr;
    QTimer pollTimer;
    QElapsedTimer updateClock;
    QTimer idleTimer;
    QElapsedTimer dataClock;
};

#endif
