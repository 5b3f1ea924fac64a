#ifndef METER_FAKEPULSE_H
#define METER_FAKEPULSE_H

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVector>
#include <QtGlobal>

#include "meter/pulselevels.h"

class QObject;
class QProcess;

// Stand-ins for pactl and parec. While an instance lives, PATH is its
// directory alone, so a tool that is not installed there is missing; child
// processes (a host program too) inherit the same PATH.
//   pactl: counts its runs, records its pid, optionally waits, prints the
//          chosen listing.
//   parec: records its pid and arguments, writes the chosen chunks, then
//          waits to be killed without writing anything more.
class FakePulse
{
public:
    enum Tools { BothTools, ListingOnly, NoTools };
    explicit FakePulse(Tools tools = BothTools);
    ~FakePulse();

    bool isValid() const { return dir.isValid(); }

    void installListing();
    void installCapture();
    // A parec that exists but cannot be executed (its interpreter is missing).
    void installBrokenCapture();
    void setListing(const QByteArray &listing);
    void setListingDelay(double seconds);   // below 0: pactl never returns
    void setListingExitCode(int code);
    // What parec writes: each chunk in one write, after a pause. A source
    // given here gets its own chunks; the others share the default ones.
    struct TimedChunk {
        double pauseBefore;
        QByteArray bytes;
    };
    void setChunks(const QList<QByteArray> &chunks, double pauseSeconds, const QString &source = QString());
    void setChunks(const QList<TimedChunk> &chunks, const QString &source = QString());

    int listingRuns() const;
    QList<qint64> capturePids() const;
    QList<qint64> listingPids() const;

private:
    QTemporaryDir dir;
    QByteArray savedPath;
};

// The meter's clocks made short, for checks that would otherwise sit through
// seconds of them; each keeps the shipped clocks' proportions. Listing: a
// tick every 500 ms, and a listing that runs for 1700 ms is wedged, so that
// it is ended at the fourth tick after its start, as 10 s are at the fourth
// of 3 s. Idle decay: a tick every 60 ms once 200 ms passed without data.
PulseLevels::Timing quickListing();
PulseLevels::Timing quickIdle();

// The capture processes the meter started, in creation order, and their
// source arguments.
QList<QProcess *> captureProcesses(const QObject *meter);
QStringList capturedSources(const QObject *meter);
QProcess *listingProcess(const QObject *meter);

// True while the process runs (a zombie counts as gone).
bool processAlive(qint64 pid);
// The running children of a process that run the named program.
QList<qint64> childProcessIds(qint64 parent, const QString &program);

// Interleaved s16le stereo frames. sineFrames sums one sine per frequency,
// each of the given amplitude (1 = full scale), the same on both channels.
QByteArray stereoFrame(qint16 left, qint16 right);
QByteArray sineFrames(const QVector<double> &frequenciesHz, double amplitude, int frames, int startFrame = 0);

// What the meter should publish, worked out with its own arithmetic: levels
// after each chunk that completes a frame, when chunks come far enough apart
// for every one of them to recompute.
struct LevelModel {
    PulseLevels::Biquad low, mid, high;
    BandAnalysis::BandValues envelopes;
    BandAnalysis::BandValues references{0.2, 0.2, 0.2};
    BandAnalysis::BandValues levels;
    QList<BandAnalysis::BandValues> emitted;
    QByteArray pending;

    LevelModel() { BandAnalysis::designFilters(low, mid, high); }
    // Whole frames in, one recomputation out.
    BandAnalysis::BandValues feed(const QByteArray &pcm);
    void arrive(const QByteArray &chunk);
};

// Collects the messages sent through the Qt message functions while it lives.
class MessageCapture
{
public:
    MessageCapture();
    ~MessageCapture();
    QStringList messages() const;
};

#endif
