#ifndef ORBILOOP_MPVCONTROLLER_H
#define ORBILOOP_MPVCONTROLLER_H

#include <QMediaPlayer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariant>

class StallWatch;

// The one playback engine: a QMediaPlayer republished in the units the
// screen uses (seconds, a 0..150 volume, a state word and an end signal).
// Songs are loaded into two players in turn, so that the one that has just
// ended can hold its sound stream until the next song sounds; only the
// current song's player is heard from.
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
    int playerState() const;

    // Everything from 100 to 150 plays at the player's full volume.
    static constexpr int maxVolume = 150;
    static constexpr int playerFullVolume = 100;
    static constexpr int positionReportMs = 150;
    // The last song's player keeps its (silent) sound stream until the next
    // song sounds, or this long at the most (a load can take seconds on a
    // busy machine).
    static constexpr int previousSongHoldMs = 10000;

    Q_INVOKABLE void loadFile(const QString &url);
    Q_INVOKABLE void play();
    Q_INVOKABLE void doPause();
    Q_INVOKABLE void togglePause();
    Q_INVOKABLE void seek(double seconds);
    Q_INVOKABLE void doStop();
    // Kept for QML written against a socket-driven player; there is no socket.
    Q_INVOKABLE void connectToMpv(const QString &socketPath = QString());
    Q_INVOKABLE void getProperty(const QString &name);

    QMediaPlayer *player() const { return m_player; }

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

private slots:
    void onMediaStatusChanged(QMediaPlayer::MediaStatus status);
    void onStateChanged(QMediaPlayer::State state);
    void onPositionChanged(qlonglong position);
    void onDurationChanged(qlonglong duration);
    void onError(QMediaPlayer::Error error);
    void onStalled(qint64 positionMs);
    void onEndedUnreported();

private:
    QMediaPlayer *makePlayer();
    // Whether the report being handled comes from the current song's player.
    bool isCurrent() const;
    void releasePrevious();
    // Lets the stall watch count while a loaded song is said to play.
    void updateStallWatch();
    void resume();
    void pause();
    // Loads the current song again and plays it from positionMs.
    void reloadAt(qint64 positionMs);
    // True for the errors of the sound output (a sound server that is gone
    // or refuses the stream), as against those of the song itself.
    static bool isOutputFailure(const QString &errorText);

    // The current song's player, and the one the song before it played in.
    QMediaPlayer *m_player = nullptr;
    QMediaPlayer *m_previous = nullptr;
    QTimer m_releasePrevious;
    StallWatch *m_stallWatch;
    // The player is loading the song again where it stood: the stop and the
    // rewind that a new load reports are ours, not news for the screen.
    bool m_reloading = false;
    // The output failed under the song; it waits to be loaded again.
    bool m_outputFailed = false;
    double m_position = 0.0;
    double m_duration = 0.0;
    int m_volume = 80;
    bool m_paused = false;
    QString m_state = QStringLiteral("idle");
};

#endif
