/*
 * Slots connected to the player's signals turn its reports into cached fields, which most getters
 * and Qt properties read; connected() and playerState() ask the player each time. Commands go to
 * the player, and the state word follows its reports, except that loadFile() and doStop() also set
 * it themselves. The end watch runs while the player is playing and supplies the end signal if the
 * player's own does not come.
 */
#ifndef ORBILOOP_MPVCONTROLLER_H
#define ORBILOOP_MPVCONTROLLER_H

#include <QMediaPlayer>
#include <QObject>
#include <QString>
#include <QVariant>

class SongEndWatch;

// The one playback engine: a QMediaPlayer republished in the units the
// screen uses (seconds, a 0..150 volume, a state word and an end signal).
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
    // setVolume(120) keeps 120 for volume() but gives the player 100.
    static constexpr int playerFullVolume = 100;
    static constexpr int positionReportMs = 150;

    // Text without a file, qrc, http or https prefix is taken as a local path. Playing starts at
    // once.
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
    // Also sent for a stalled song; if the receivers leave the same media loaded, it is then
    // loaded and started again.
    void endOfFile();
    void propertyChanged(const QString &name, const QVariant &value);
    void mpvError(const QString &message);

private slots:
    void onMediaStatusChanged(QMediaPlayer::MediaStatus status);
    void onStateChanged(QMediaPlayer::State state);
    void onPositionChanged(qlonglong position);
    void onDurationChanged(qlonglong duration);
    void onError(QMediaPlayer::Error error);
    void onEndOverdue();

private:
    QMediaPlayer *m_player;
    SongEndWatch *m_endWatch;
    // In seconds: a report of 1500 ms becomes 1.5.
    double m_position = 0.0;
    double m_duration = 0.0;
    int m_volume = 80;
    bool m_paused = false;
    QString m_state = QStringLiteral("idle");
};

#endif
