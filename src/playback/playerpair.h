#ifndef ORBILOOP_PLAYERPAIR_H
#define ORBILOOP_PLAYERPAIR_H

#include <QList>
#include <QMediaPlayer>
#include <QMetaObject>
#include <QObject>
#include <QTimer>

#include <functional>

// The controller's two players: the current song's, and the one the song
// before it played in, which holds its (silent) sound stream until the new
// song sounds, so that the sink mixes the new stream in at once.
//
// Only the current player is heard from: its reports come out of the pair's
// own signals, and swapping disconnects the other, so a late report of the
// last song's player never reaches the controller.
//
// A player that has failed (an error of its own, or the sound output lost
// under it) may keep something of it in its pipeline: with the server gone
// GStreamer's decoders and pads fail in ways of their own, and such a player
// was seen to fail every song it was given from then on. It is made afresh
// before it is given a song again.
//
// Where the backend closes the stream of a song that has ended (Qt 5.6 takes
// its pipeline to NULL), a third player, the end holder, holds the ending
// song paused (a corked stream) from shortly before its end until the next
// song sounds: a sink left with no stream may wait for its whole buffer
// (two seconds on a null sink) before it mixes in a new one. It is never
// heard from and never sounds; it lets go with the last song's player.
class PlayerPair : public QObject
{
    Q_OBJECT
public:
    // `setUp` readies each player as it is made (volume, report interval).
    // `keepEnd`: a third player holds an ending song's stream (see above).
    PlayerPair(std::function<void(QMediaPlayer *)> setUp, bool keepEnd, QObject *parent = nullptr);

    QMediaPlayer *current() const { return m_current; }
    QMediaPlayer *previous() const { return m_previous; }

    // The other player becomes the current one, and the one that was
    // current keeps its stream for at most `holdPreviousMs` (0: lets it go
    // at once). A worn player comes back fresh.
    void swap(int holdPreviousMs);
    // The current player, made afresh if it is worn, ready for a song.
    QMediaPlayer *ready();
    // The last song's player lets its stream go now.
    void releasePrevious();
    bool holdsPrevious() const { return m_releasePrevious.isActive(); }
    // The last song's player (and the end holder) let go in `ms` at the
    // latest, unless the next song's sound lets them go sooner.
    void releasePreviousIn(int ms);

    // Whether the end holder is there (where an ended song keeps no stream).
    bool hasEndHolder() const { return m_keepsEnd; }
    bool holdsEnd() const { return m_endHolder && !m_endHolder->media().isNull(); }
    // The end holder holds `media` paused until the last song's player lets go.
    void holdEnd(const QMediaContent &media);

    // The player may carry what it went through to its next song.
    void wear(QMediaPlayer *player);
    void wearBoth();
    bool isWorn(QMediaPlayer *player) const { return m_worn.contains(player); }
    // How many players have been made, the first two included.
    int madeCount() const { return m_made; }

signals:
    void mediaStatusChanged(QMediaPlayer::MediaStatus status);
    void stateChanged(QMediaPlayer::State state);
    void positionChanged(qint64 positionMs);
    void durationChanged(qint64 durationMs);
    void seekableChanged(bool seekable);
    void mediaChanged(const QMediaContent &media);
    void error(QMediaPlayer::Error error);

private:
    QMediaPlayer *make();
    // Replaces `player` (current or previous) by a fresh one.
    QMediaPlayer *renew(QMediaPlayer *player);
    void listenTo(QMediaPlayer *player);

    std::function<void(QMediaPlayer *)> m_setUp;
    QMediaPlayer *m_current = nullptr;
    QMediaPlayer *m_previous = nullptr;
    const bool m_keepsEnd;
    QMediaPlayer *m_endHolder = nullptr;
    QList<QMediaPlayer *> m_worn;
    QList<QMetaObject::Connection> m_listening;
    QTimer m_releasePrevious;
    int m_made = 0;
};

#endif
