#ifndef ORBILOOP_MPVCONTROLLER_H
#define ORBILOOP_MPVCONTROLLER_H

#include "playback/keptseek.h"
#include "playback/playbackpolicy.h"

#include <QMediaPlayer>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>

class OutputProbe;
class PlayerPair;
class SongJoin;
class ReloadLanding;
class StallWatch;

// The one playback engine: a QMediaPlayer republished in the units the
// screen uses (seconds, a 0..150 volume, a state word and an end signal).
// Songs are loaded into two players in turn (PlayerPair), so that the one
// that has just ended can hold its sound stream until the next song sounds;
// only the current song's player is heard from.
//
// What the user asked for holds whatever the sound output does: a song that
// is to play waits while the output is away or held and goes on where it
// stood once it is back; a paused song stays paused. While the player is
// loaded again for that, the state shown (and `playerState`) is the one
// asked for, and the position is where the song stands.
//
// What to do on each request and report is decided by PlaybackPolicy, one
// state and one transition function (docs/playback-states.md); this class
// turns the player's reports into the policy's and carries out its calls.
class MpvController : public QObject
{
    Q_OBJECT
    // Of the socket-driven names below.
    Q_PROPERTY(bool connected READ connected NOTIFY connectedChanged)
    Q_PROPERTY(double position READ position NOTIFY positionChanged)
    Q_PROPERTY(double duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(int volume READ volume WRITE setVolume NOTIFY volumeChanged)
    Q_PROPERTY(bool isPaused READ isPaused NOTIFY pauseChanged)
    Q_PROPERTY(QString state READ state NOTIFY stateChanged)
    Q_PROPERTY(int playerState READ playerState NOTIFY playerStateChanged)

public:
    // Everything from 100 to 150 plays at the player's full volume.
    static constexpr int maxVolume = 150;
    static constexpr int playerFullVolume = 100;
    static constexpr int positionReportMs = 150;
    // How often while it plays muted on its way to where it is to be heard.
    static constexpr int mutedReportMs = 20;
    // The last song's player keeps its (silent) sound stream until the next
    // song sounds, or this long at the most (a load can take seconds on a
    // busy machine).
    static constexpr int previousSongHoldMs = 10000;
    // An error this soon after the output was lost, or came back, is the
    // output's too: with the server gone, or its sink not yet there,
    // decoders and pads fail in ways of their own.
    static constexpr int outputLossMomentMs = 3000;
    // After the output's return, errors are its own until the song has
    // played a second again, or this long at the most: the first stream on
    // a server just back may stand while its sink starts (two seconds on a
    // null sink), and one loaded again then fails as the outage did. A song
    // that is truly broken is passed over once this is past.
    static constexpr int outputReturnMomentMs = 10000;
    // Qt 5.6's backend takes the pipeline of a song that has ended to NULL,
    // closing its sound stream; a third player then holds a silent stream
    // from this long before the end until the next song sounds.
    static constexpr bool endedSongKeepsItsStream = QT_VERSION >= QT_VERSION_CHECK(5, 7, 0);
    static constexpr qint64 endHoldLeadMs = 1500;

    // The times the controller waits for, and what it asks the sound
    // server through: given by tests that stand in for them.
    struct Timing
    {
        int standStillMs;
        int previousSongHoldMs = MpvController::previousSongHoldMs;
        int outputMomentMs = outputLossMomentMs;
        int outputReturnMomentMs = MpvController::outputReturnMomentMs;
        // Milliseconds on a monotonic clock; empty: the system's.
        std::function<qint64()> now;
        Timing();
    };

    explicit MpvController(QObject *parent = nullptr);
    // `probe` (which the controller does not own) may be null: it then
    // watches the server itself (SoundServerWatch).
    MpvController(const Timing &timing, OutputProbe *probe, QObject *parent = nullptr);
    ~MpvController() override;

    double position() const { return m_position; }
    double duration() const { return m_duration; }
    int volume() const { return m_volume; }
    bool isPaused() const { return m_paused; }
    QString state() const { return PlaybackPolicy::word(m_state); }
    // The player's own state, except while the song waits for the output
    // or is being loaded again: then playing or paused, as asked.
    int playerState() const;
    PlaybackPolicy::State playbackState() const { return m_state; }

    Q_INVOKABLE void loadFile(const QString &url);
    Q_INVOKABLE void play();
    Q_INVOKABLE void doPause();
    Q_INVOKABLE void togglePause();
    Q_INVOKABLE void seek(double seconds);
    Q_INVOKABLE void doStop();

    // ---- kept for QML written against a socket-driven player (mpv) ----
    // There is no socket and no property to ask: both are accepted and do
    // nothing; `connected` says whether a song is loaded, and
    // `connectedChanged` and `propertyChanged` are never sent.
    bool connected() const;
    Q_INVOKABLE void connectToMpv(const QString &socketPath = QString());
    Q_INVOKABLE void getProperty(const QString &name);
signals:
    void connectedChanged();
    void propertyChanged(const QString &name, const QVariant &value);
public:
    // ---- end of the socket-driven names ----

    // Whether a song whose player reports this may be standing still where
    // it should play: only a loaded song said to play. StalledMedia while
    // playing is the phone's audio policy holding the song back until it
    // grants the audio (or a stream that buffers): a wait, not a stall.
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
    // The song at `nextUrl` follows the one at `url` in the same sound
    // stream, without a gap, when that one plays to its end (SongJoin);
    // empty: nothing follows. Call before loadFile(url).
    Q_INVOKABLE void setFollowing(const QString &url, const QString &nextUrl);

    // The current song's player.
    QMediaPlayer *player() const;
    // How many players have been made so far, the first two included.
    int playersMade() const;

public slots:
    void setVolume(int vol);
    void setPaused(bool p);

signals:
    void positionChanged();
    void durationChanged();
    void volumeChanged();
    void pauseChanged();
    void stateChanged();
    void playerStateChanged();
    void endOfFile();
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
    void onOutputChanged();
    void onMediaChanged(const QMediaContent &media);
    void onJoinStarted();
    void onJoinedLength(qint64 lengthMs);

private:
    // Takes the report through the policy and makes its calls.
    void handle(PlaybackPolicy::Report report, const PlaybackPolicy::Facts &facts = PlaybackPolicy::Facts());
    void run(PlaybackPolicy::State from, const PlaybackPolicy::Step &step);
    void logNote(PlaybackPolicy::Note note) const;
    void startSong();
    // The url as the backend is given it: a relative path is the file
    // relative to the working directory.
    static QUrl songUrl(const QString &url);
    // The song that joined the last one in its stream is the loaded one now.
    void takeJoinedSong(const QString &url);
    // Whether a resume goes by a new stream (where libpulse's clock may
    // break on a resume) for the current song.
    bool resumesWithFreshStream() const;
    // Lets the stall watch count while a loaded song is said to play.
    void updateStallWatch();
    // Loads the current song again and plays it (or holds it paused, as
    // asked) from positionMs, into `media` or the song it holds.
    void reloadAt(qint64 positionMs);
    void reloadAt(qint64 positionMs, const QMediaContent &media);
    // Where the broken clock can strike, a resume loads the song into the
    // other player at the paused place: a new stream, as a song change.
    void resumeWithFreshStream();
    void applyVolume();
    // A seek kept for a song that could not seek yet: sent once it can
    // (from the event loop when `soon`), or let go.
    void sendKeptSeek();
    void sendKeptSeekSoon();
    void endKeptSeek();
    // The song cannot play, and the player has said nothing: it is passed
    // over as if the player had given the reason.
    void nothingLoaded(const QString &reason);
    // Near the end, where the ended song keeps no stream: the end holder
    // takes it.
    void holdEndNear(qint64 positionMs);
    // The duration of the current song goes out: the known length where
    // there is one, else what the player reported.
    void publishDuration(qint64 reportedMs);
    // Shows the state: the word, the paused flag, and the three signals.
    void publishState();
    qint64 nowMs() const;
    // Within the moment after the output's loss, or after its return.
    bool withinOutputLoss() const;
    bool withinOutputReturn() const;
    bool withinOutputMoment() const;
    SoundServer::Output output() const;

    Timing m_timing;
    OutputProbe *m_probe = nullptr;
    StallWatch *m_stallWatch;
    // The current song's player, and the one the song before it played in.
    PlayerPair *m_players = nullptr;
    // Brings a song loaded again back to where it stood.
    std::unique_ptr<ReloadLanding> m_landing;
    PlaybackPolicy::State m_state = PlaybackPolicy::State::Idle;
    // Where the song stood for the reload or resume being made, and the
    // error being passed on.
    qint64 m_standingMs = 0;
    QString m_errorText;
    QMediaPlayer::Error m_error = QMediaPlayer::NoError;
    // What the server said when last asked after a stall.
    SoundServer::Output m_lastOutput = SoundServer::Output::Working;
    // When the reload after a lost output began, and when the output was
    // last lost or came back (-1: never).
    qint64 m_reloadStartedMs = -1;
    qint64 m_outputLostAtMs = -1;
    qint64 m_outputBackAtMs = -1;
    // The song has played a second since the output came back.
    bool m_outputProven = true;
    // The reload recovers a stall or a lost output (not a resume), and the
    // screen keeps its place until the position moves past the creep.
    bool m_recovering = false;
    qint64 m_creepUntilMs = -1;
    // Where the current stream first stood; the last song's (or the paused)
    // player is let go once the position moves past it.
    qint64 m_landedAtMs = 0;
    const bool m_freshStreamResume;
    bool m_seekableOnLoad = false;
    // Our own output answers a song's length for a parser that cannot tell
    // it yet, so every song it has played can seek as it loads again.
    bool m_outputKnowsLengths = false;
    // The current song, as the backend hands it to its pipeline.
    QByteArray m_songUri;
    QUrl m_song;
    // The current song, as a player is given it: after a join, the current
    // player's own media is still the song before it.
    QMediaContent m_songMedia;
    SongJoin *m_join;
    // The song standing still for its place, and where.
    qint64 m_heldAtMs = 0;
    // The song loadFile was last given, and its length known from the file
    // (-1: none).
    QString m_loadedUrl;
    qint64 m_knownLengthMs = -1;
    QMediaContent m_heldMedia;
    bool m_loadSeen = false;
    // The player has reported an error since the song was loaded.
    bool m_errorSinceLoad = false;
    // A seek asked before the song could seek; the song is muted while it
    // plays from its start, waiting to be able to.
    KeptSeek m_keptSeek;
    bool m_keptSeekMuted = false;
    double m_position = 0.0;
    double m_duration = 0.0;
    int m_volume = 80;
    bool m_paused = false;
};

#endif
