#ifndef ORBILOOP_SONGENDWATCH_H
#define ORBILOOP_SONGENDWATCH_H

#include <QObject>
#include <QTimer>

// Notices a song whose end never comes. Under load, GStreamer's PulseAudio
// sink can play a song out after a rewind and then never post its
// end-of-stream, which leaves the player "playing" in silence for good. The
// watch is given the position while the song plays and says `overdue` once
// the position has stood still for the rest of the song's length and a grace
// period more.
//
// A position that moves pushes the deadline along with it, even past the
// length; one that stands still does not. (When the sink stalls like that,
// its clock stands still, and so does the position.)
class SongEndWatch : public QObject
{
    Q_OBJECT
public:
    // How long the end may lag behind the song's length before it is overdue:
    // well above the sink's latency and a late position report.
    static constexpr int defaultGraceMs = 2000;

    explicit SongEndWatch(int graceMs = defaultGraceMs, QObject *parent = nullptr);

    // Playback (re)starts at this position; the deadline is counted afresh.
    void start(qint64 positionMs, qint64 durationMs);
    // A position report while playing.
    void report(qint64 positionMs, qint64 durationMs);
    // Paused, stopped, ended or replaced: nothing is due.
    void halt();

signals:
    void overdue();

private:
    void armFor(qint64 positionMs, qint64 durationMs);

    QTimer m_deadline;
    int m_graceMs;
    qint64 m_lastPositionMs = -1;
    bool m_spent = false;   // said overdue; quiet until the position moves
};

#endif
