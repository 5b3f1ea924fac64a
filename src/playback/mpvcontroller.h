#ifndef ORBILOOP_MPVCONTROLLER_H
#define ORBILOOP_MPVCONTROLLER_H

#include <QElapsedTimer>
#include <QMediaPlayer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVariant>

#include "playback/keptseek.h"

class SongJoin;
class SoundServerWatch;
class StallWatch;

// The one playback engine: a QMediaPlayer republished in the units the
// screen uses (seconds, a 0..150 volume, a state word and an end signal).
// Songs are loaded into two players in turn, so that the one that has just
// ended can hold its sound stream until the next song sounds; only the
// current song's player is heard from.
//
// What the user asked for holds whatever the sound output does: a song that
// is to play waits while the output is away or held and goes on where it
// stood once it is back; a paused song stays paused. While the player is
// loaded again for that, the state shown (and `playerState`) is the one
// asked for, and the position is where the song stands.
class MpvController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool connected READ connected NOTIFY connectedChanged)
    Q_PROPERTY(double position READ position NOTIFY positionChanged)
    Q_PROPERTY(double duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(int volume READ volume WRITE setVolume NOTIFY volumeChanged)
    Q_PROPERTY(bool isPaused READ isPaused NOTIFY pauseChanged)
    Q_PROPERTY(QString state READ state NOTIFY stateChanged)
    Q_PROPERTY(int playerState READ playerState NOTIFY playerStateChanged)

public:
    explicit MpvController(QObject *parent = nullptr);

    bool connected() const;
    double position() const { return m_position; }
    double duration() const { return m_duration; }
    int volume() const { return m_volume; }
    bool isPaused() const { return m_paused; }
    QString state() const { return m_state; }
    // The player's own state, except while the song waits for the output
    // or is being loaded again: then playing or paused, as asked.
    int playerState() const;

    // Everything from 100 to 150 plays at the player's full volume.
    static constexpr int maxVolume = 150;
    static constexpr int playerFullVolume = 100;
    static constexpr int positionReportMs = 150;
    // The last song's player keeps its (silent) sound stream until the next
    // song sounds, or this long at the most (a load can take seconds on a
    // busy machine).
    static constexpr int previousSongHoldMs = 10000;
    // Qt 5.6's backend takes the pipeline of a song that has ended to NULL,
    // closing its sound stream; a third player then holds a silent stream
    // from this long before the end until the next song sounds.
    static constexpr bool endedSongKeepsItsStream = QT_VERSION >= QT_VERSION_CHECK(5, 7, 0);
    static constexpr qint64 endHoldLeadMs = 1500;
    // An error this soon after the output was lost is the output's too: with
    // the server gone, decoders and pads fail in ways of their own.
    static constexpr int outputLossMomentMs = 3000;
    // How close to where it stood a song loaded again must land, and how
    // far a format that cannot seek yet may play (muted) before it gives up
    // and plays on from where it has got to.
    static constexpr qint64 landingToleranceMs = 100;
    static constexpr qint64 seekImprecisionMs = 1000;
    static constexpr qint64 seekGiveUpMs = 4000;

    Q_INVOKABLE void loadFile(const QString &url);
    // At the end of the song `url`, `nextUrl` follows it in the same sound
    // stream, without a gap (an empty one: none does). The end report then
    // comes as the next song starts, and a loadFile of it finds it playing.
    // Each song keeps the one given for it until it is given another.
    Q_INVOKABLE void setFollowing(const QString &url, const QString &nextUrl);
    Q_INVOKABLE void play();
    Q_INVOKABLE void doPause();
    Q_INVOKABLE void togglePause();
    Q_INVOKABLE void seek(double seconds);
    Q_INVOKABLE void doStop();
    // Kept for QML written against a socket-driven player; there is no socket.
    Q_INVOKABLE void connectToMpv(const QString &socketPath = QString());
    Q_INVOKABLE void getProperty(const QString &name);

    QMediaPlayer *player() const { return m_player; }

    // Whether a song whose player reports this may be standing still where
    // it should play: only a loaded song said to play.
    static bool canStall(QMediaPlayer::State state, QMediaPlayer::MediaStatus status);
    // ---- standing still while the song's place is gone (a card pulled) ----
    // Stops where the song stands and lets go of its file; shown paused, as
    // nothing plays, at the place it stood. `playOn`: it was playing, even
    // if an error or its end has stopped the player since.
    Q_INVOKABLE void holdForPlace(bool playOn);
    // The place is back: plays on from where the song stood if it is to
    // play; else it waits there, paused, for play.
    Q_INVOKABLE void resumeHeld();
    // The length of the song at `url` (as loadFile was given it), known
    // from its file (SongDetails): from now on the song's duration, whatever
    // the player reports. The player's own is an estimate for an MP3
    // without a seek table, minutes off in a long one. Ignored for any song
    // but the current one.
    Q_INVOKABLE void setKnownLength(const QString &url, double seconds);

public slots:
    void setVolume(int vol);
    void setPaused(bool p);

signals:
    void connectedChanged();
    void positionChanged();
    void durationChanged();
    void volumeChanged();
    void pauseChanged();
    void stateChanged();
    void playerStateChanged();
    void endOfFile();
    void propertyChanged(const QString &name, const QVariant &value);
    void mpvError(const QString &message);
    // Play was asked of a song that stands still for its place (or it was
    // playing when it was held), while the place is still gone.
    void playAskedWhileHeld();

private slots:
    void onMediaStatusChanged(QMediaPlayer::MediaStatus status);
    void onStateChanged(QMediaPlayer::State state);
    void onPositionChanged(qlonglong position);
    void onDurationChanged(qlonglong duration);
    void onError(QMediaPlayer::Error error);
    void onStalled(qint64 positionMs);
    void onEndedUnreported();
    void onSeekableChanged(bool seekable);
    void onMediaChanged(const QMediaContent &media);
    void onJoinStarted();
    void onJoinedLength(qint64 lengthMs);

private:
    // The URL a song is played from: a local path becomes a file URL.
    static QUrl songUrl(const QString &url);
    // The song that joined the last one in its stream is the loaded one now.
    void takeJoinedSong(const QString &url);
    QMediaPlayer *makePlayer();
    // Whether the report being handled comes from the current song's player.
    bool isCurrent() const;
    void releasePrevious();
    // Lets the stall watch count while a loaded song is said to play.
    void updateStallWatch();
    void resume();
    void pause();
    // Where the broken clock can strike, a resume loads the song into the
    // other player at the paused place: a new stream, as a song change.
    bool resumesWithFreshStream() const;
    void resumeWithFreshStream();
    // Loads the current song again and plays it (or holds it paused, as
    // asked) from positionMs.
    void reloadAt(qint64 positionMs);
    // Stood still with the sink held: waits, paused, until it can play.
    void waitForSink();
    void reloadAt(qint64 positionMs, const QMediaContent &media);
    // A reload's report: lands it once it stands where it was headed, seeks
    // there once the format can.
    void steerReload(qint64 reportedMs);
    void endReload();
    void applyVolume();
    // Sends a seek kept for a song that could not seek, once it can.
    void sendKeptSeek();
    void sendKeptSeekSoon();
    void endKeptSeek();
    // The song cannot play, and the player has said nothing: it is passed
    // over as if the player had reported the reason.
    void failSilentLoad(const QString &reason);
    // The duration of the current song goes out: the known length where
    // there is one, else what the player reported.
    void publishDuration(qint64 reportedMs);
    // Shows the song playing, paused or stopped, whatever the player says.
    void publishState(QMediaPlayer::State shown);
    // True for the errors of the sound output (a sound server that is gone
    // or refuses the stream), as against those of the song itself.
    static bool isOutputFailure(const QString &errorText);
    // Play asked while held: plays on where it stood if the place is back.
    void playHeld();
    // An error of the output by its text, by coming while the output was
    // being lost, or because no sound server answers.
    bool isOutputError(const QString &errorText) const;

    // The current song's player, and the one the song before it played in.
    QMediaPlayer *m_player = nullptr;
    QMediaPlayer *m_previous = nullptr;
    // Holds a corked stream over a song change where the ended song keeps
    // none; null where it does.
    QMediaPlayer *m_endHolder = nullptr;
    QTimer m_releasePrevious;
    StallWatch *m_stallWatch;
    // What the sound server last said of the output; asking never waits.
    SoundServerWatch *m_soundServer;
    // The song is to sound (loaded or resumed), not paused or stopped.
    bool m_wantPlaying = false;
    // Paused by the player itself (the audio policy) while meant to play.
    bool m_pausedByPolicy = false;
    // The player is loading the song again where it stood: the stop and the
    // rewind that a new load reports are ours, not news for the screen.
    bool m_reloading = false;
    qint64 m_reloadTargetMs = 0;
    QElapsedTimer m_reloadClock;
    // The format could not seek when it loaded: it plays muted from its
    // start until it can, then seeks.
    bool m_reloadMuted = false;
    bool m_reloadSeekSent = false;
    // A seek asked before the song could seek; the song is muted while it
    // plays from its start, waiting to be able to.
    KeptSeek m_keptSeek;
    bool m_keptSeekMuted = false;
    bool m_reloadLoaded = false;
    // The reload recovers a stall or a lost output (not a resume), and the
    // screen keeps its place until the position moves past the creep.
    bool m_recovering = false;
    qint64 m_creepUntilMs = -1;
    // Where the current stream first stood; the last song's (or the paused)
    // player is let go once the position moves past it.
    qint64 m_landedAtMs = 0;
    // The output failed under the song; it waits to be loaded again.
    bool m_outputLost = false;
    // ... or it stood still in a held (suspended) sink: it waits until the
    // sink can play, not merely until the server answers.
    bool m_waitForSink = false;
    QElapsedTimer m_outputLostClock;
    const bool m_freshStreamResume;
    bool m_seekableOnLoad = false;
    // Our own output answers a song's length for a parser that cannot tell
    // it yet, so every song it has played can seek as it loads again.
    bool m_outputKnowsLengths = false;
    // The current song, as the backend hands it to its pipeline, and as a
    // player is given it: after a join, the current player's own media is
    // still the song before.
    QByteArray m_songUri;
    QMediaContent m_songMedia;
    SongJoin *m_join;
    bool m_loadSeen = false;
    // The player has reported an error since the song was loaded.
    bool m_errorSinceLoad = false;
    // The song loadFile was last given, and its length known from the file
    // (-1: none).
    QString m_loadedUrl;
    qint64 m_knownLengthMs = -1;
    double m_position = 0.0;
    double m_duration = 0.0;
    int m_volume = 80;
    bool m_paused = false;
    QString m_state = QStringLiteral("idle");
    // The song standing still for its place, and where.
    struct Held {
        bool active = false;
        bool placeBack = false;
        bool toPlay = false;
        qint64 atMs = 0;
        QMediaContent media;
    } m_held;
};

#endif
