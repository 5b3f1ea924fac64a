#ifndef ORBILOOP_RELOADLANDING_H
#define ORBILOOP_RELOADLANDING_H

#include <QtGlobal>

#include <functional>

// Brings a song loaded again back to where it stood.
//
// Where the format can seek before it plays, the backend goes there as it
// loads. Where it cannot yet (ADTS AAC, an MP3 without a seek table whose
// length the output does not know), the backend drops that seek: the song
// then plays muted from its start until it can seek, and seeks; one that
// never can plays on, heard, from where it has got to after `giveUpMs`.
//
// The landing knows nothing of the player: it is told what the player
// reports, and asks for a seek or for silence through the two functions it
// is given.
class ReloadLanding
{
public:
    // How close to where it stood the song must land, and how far past it
    // a seek of our own may land (a seek lands where the format can).
    static constexpr qint64 toleranceMs = 100;
    static constexpr qint64 seekImprecisionMs = 1000;
    static constexpr qint64 giveUpMs = 4000;

    enum class Outcome {
        OnItsWay,   // not there yet: the screen keeps showing where it stood
        Landed,     // where it stood: the song goes on
        GaveUp,     // it never could seek: it goes on from where it got to
    };

    ReloadLanding(std::function<void(qint64)> seek, std::function<void(bool)> mute);

    // A new load, headed for `targetMs`. Ends the silence of one before.
    void begin(qint64 targetMs);
    // The user moved the position meanwhile: it goes there instead.
    void retarget(qint64 targetMs);
    // Done (landed, given up, or replaced by a new song); the sound comes back.
    void end();

    bool active() const { return m_active; }
    qint64 targetMs() const { return m_targetMs; }
    bool muted() const { return m_muted; }

    // The player's status says the new load is done; `seekable` is what
    // the backend now says of the format.
    void loaded(bool seekable);
    // The backend learnt that the format can seek.
    void seekableChanged(bool seekable);
    // A position report of the new load.
    Outcome position(qint64 reportedMs, bool seekable);

private:
    void setMuted(bool muted);

    std::function<void(qint64)> m_seek;
    std::function<void(bool)> m_mute;
    bool m_active = false;
    bool m_loaded = false;
    bool m_seekSent = false;
    bool m_muted = false;
    qint64 m_targetMs = 0;
};

#endif
