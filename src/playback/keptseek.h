#ifndef ORBILOOP_KEPTSEEK_H
#define ORBILOOP_KEPTSEEK_H

#include <QElapsedTimer>
#include <QtGlobal>

// A seek asked of a song that cannot seek yet, kept until it can.
//
// Qt's backend drops a seek asked before it counts the song seekable: Qt 5.6
// learns that only from a length above 0, and a format that tells its
// length only after playing a while (ADTS AAC, an MP3 without a seek table)
// cannot seek for its first moments on either Qt. Sent before the length
// is known, a seek in such a song (when it is not dropped) lands seconds
// from where it was asked. So the seek waits until the player says the song
// can seek and knows its length, and is sent then. Until the sound stands
// where it was asked, the reports of the place the song is leaving are not
// shown: the screen shows the asked place.
class KeptSeek
{
public:
    // A report this far below the asked place, or this far above it (a
    // report every 150 ms, a late one later), is from the sound there.
    static constexpr qint64 landedBelowMs = 100;
    static constexpr qint64 landedAboveMs = 1000;
    // A song that cannot seek this long after it was asked never will: it
    // plays on from where it is.
    static constexpr qint64 giveUpMs = 4000;

    // The user asked for the place: kept until it is reached.
    void ask(qint64 targetMs);
    // Nothing to keep (a new song, a stop, a reload of its own).
    void clear() { m_targetMs = -1; }
    bool isKept() const { return m_targetMs >= 0; }
    // Whether the seek is still to be sent to the player.
    bool isWaiting() const { return isKept() && !m_sent; }
    qint64 targetMs() const { return m_targetMs; }

    // True, once, when the kept seek is to be sent now: the player can seek
    // in the song and knows its length.
    bool sendNow(bool playerCanSeek, qint64 lengthMs);
    // A position report: true when it is to be shown, and the seek (if
    // any) has landed or been given up.
    bool show(qint64 positionMs);

private:
    qint64 m_targetMs = -1;
    bool m_sent = false;
    QElapsedTimer m_askedClock;
};

#endif
