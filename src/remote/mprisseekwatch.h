#ifndef ORBILOOP_MPRISSEEKWATCH_H
#define ORBILOOP_MPRISSEEKWATCH_H

#include <QtGlobal>

// Tells a jump of the playback position from its steady progress, so that
// remote controls hear of seeks that happened elsewhere (the progress ring,
// the repeat of a single song). Between two reports a song may move forward
// by at most the time it played in between; paused time counts for nothing.
// Stalls only hold the position back, so they never count as a jump.
class MprisSeekWatch
{
public:
    // Slack for the player's own report jitter.
    static constexpr qint64 toleranceMs = 250;

    // A new starting point that is not itself a jump (a new song, our own seek).
    void restart(qint64 positionMs, qint64 nowMs, bool advancing);

    // The player starts or stops playing (resume, pause) at `nowMs`.
    void setAdvancing(bool advancing, qint64 nowMs);

    // One position report; true when it is a jump. `advancing` says whether
    // the player plays from now on.
    bool report(qint64 positionMs, qint64 nowMs, bool advancing);

    // Where the position stood at the last report or restart.
    qint64 positionMs() const { return m_positionMs; }

private:
    bool m_started = false;
    bool m_advancing = false;
    qint64 m_positionMs = 0;
    // Time played since m_positionMs was reported, counted up to m_atMs.
    qint64 m_playedMs = 0;
    qint64 m_atMs = 0;
};

#endif
