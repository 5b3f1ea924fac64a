#ifndef ORBILOOP_STALLWATCH_H
#define ORBILOOP_STALLWATCH_H

#include <QObject>

// The time a StallWatch goes by: a monotonic clock and one single-shot
// timer on it. The watch's own is the event loop's; a suite gives it one that
// it moves on by hand, so that minutes of standing still take no time.
class WatchClock : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    virtual qint64 nowMs() const = 0;
    // Starts the timer afresh: `timeout` in `ms`, once.
    virtual void start(int ms) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

signals:
    void timeout();
};

// Notices playback that stands still while the player says it plays.
//
// The sound stack can wedge: right after a resume, libpulse 16 may hand
// GStreamer's PulseAudio sink one wrapped-around stream time, which its
// clock then keeps for the life of the stream, and the player reports
// "playing" for good while the position stands (docs/playback-stalls.md). The output can also be held for
// a while (a suspended sink, a call holding the media stream, a sound server
// that restarts), which looks the same from here. Either way the song is to
// go on from where it stood, never to be skipped: when the position has not
// moved for `standStillMs` while the player plays, the watch says `stalled`
// with that place, and the controller loads the song there again. If the
// song still stands, the watch asks again after twice as long each time, up
// to once a minute, so a held output is not hammered; the first movement
// ends the back-off.
//
// Where it stood is the last position that moved forward at a playing pace.
// A position that falls back (the backend may report 0 after a resume) or
// leaps ahead without being asked to is not taken for it: playback is asked
// to go on from where the user left it.
//
// Standing still within `endSlackMs` of the length may be the song's end
// that was never reported: the watch says `endedUnreported` instead, once;
// the controller tells a held output from an end (`keepWatching`).
//
// Quick pauses and resumes do not hide a song that stands: the time it has
// been said to play without moving adds up over them, and a resume that
// falls below where it began (the broken clock's sure sign) is a stall at
// once, at the place the sound has reached since.
class StallWatch : public QObject
{
    Q_OBJECT
public:
    // Well above the player's 150 ms position reports and a sink's latency.
    static constexpr int defaultStandStillMs = 2500;
    // The longest wait between two attempts on a song that stays still.
    static constexpr int longestWaitMs = 60000;
    // A stall this close to the length is the song's end.
    static constexpr qint64 endSlackMs = 1000;
    // A forward step larger than this between two reports is a jump, not
    // play: reports come every 150 ms, a late one a second or so later.
    static constexpr qint64 largestPlayingStepMs = 2000;
    // How far a song must play past where it last stood still before the
    // back-off starts afresh: a reload may creep a frame or two on its own.
    static constexpr qint64 playedAgainMs = 1000;
    // While the output is known to be lost, ask this often whether it is
    // back: a check costs a few milliseconds, and the song is to sound
    // again within a second of the sound server's return.
    static constexpr int outputRetryMs = 100;
    // A resume whose position reads this much below where it began has had
    // its stream clock broken; less is the rounding of the reports.
    static constexpr qint64 fellBackMs = 100;
    // More than a sink's buffer: pulsesink writes 200 ms ahead.
    static constexpr qint64 reloadCreepMs = 400;

    explicit StallWatch(int standStillMs = defaultStandStillMs, QObject *parent = nullptr);
    // Goes by `clock` (not owned; it must outlive the watch).
    StallWatch(int standStillMs, WatchClock *clock, QObject *parent = nullptr);

    // Playback is asked to start from here (a new song, a reload that
    // starts over): where it stands is this place, and the back-off starts
    // afresh.
    void begin(qint64 positionMs);
    // Playback is asked to go on from here after a pause. A song still at
    // the place where it last stood keeps the time it has stood there.
    void resume(qint64 positionMs);
    // A reload has landed where the song stood. What a held output takes
    // into its buffer before it stands moves the position on a little; that
    // is no play, and the song still stands where the reload went.
    void reloaded(qint64 positionMs);
    // The user moved the position: that is where the song stands now.
    void seekTo(qint64 positionMs);
    // A position report from the player.
    void report(qint64 positionMs);
    void setDuration(qint64 durationMs) { m_durationMs = durationMs; }
    // Whether the player says it plays; the watch counts only then.
    void setPlayerPlaying(bool playing);
    // The output failed under a playing song (a sound server that went
    // away): the song is to be tried again as if it stood still, although
    // the player has stopped.
    void outputLost();
    // Paused, stopped, ended or replaced by the user: nothing to watch.
    void halt();
    // An end said that was not one (the output was held): watch on, and
    // ask again after the next, longer wait.
    void keepWatching();

    qint64 standingAtMs() const { return m_standingAtMs; }
    // How long the watch now waits before it next speaks.
    int currentWaitMs() const;

signals:
    void stalled(qint64 positionMs);
    void endedUnreported();

private:
    void onStoodStill();
    void rearm();
    void start(qint64 positionMs);

    WatchClock *m_clock;
    const int m_standStillMs;
    bool m_watching = false;
    bool m_playerPlaying = false;
    bool m_outputLost = false;
    int m_attempts = 0;             // said stalled since playback last went on
    qint64 m_standingAtMs = 0;
    qint64 m_stalledAtMs = 0;       // where it last said stalled
    qint64 m_lastReportMs = -1;
    qint64 m_durationMs = 0;
    // Time said to be playing without a forward step, up to when the timer
    // was last started (m_runFromMs, on the clock).
    qint64 m_stillMs = 0;
    qint64 m_runFromMs = 0;
    // Where the last resume began, and since when; -1: no resume to check.
    qint64 m_resumedAtMs = -1;
    // Up to here a report after a reload is creep, not play; -1: none.
    qint64 m_creepUntilMs = -1;
    qint64 m_resumedFromMs = 0;     // when, on the clock
};

#endif
