#include "mpvcontroller.h"

#include "songendwatch.h"

#include <QDebug>
#include <QFileInfo>
#include <QUrl>

#include <cmath>

MpvController::MpvController(QObject *parent)
    : QObject(parent)
    , m_player(new QMediaPlayer(this))
    , m_endWatch(new SongEndWatch(SongEndWatch::defaultGraceMs, this))
{
    // Straight to the player: the initial volume is not a user change.
    m_player->setVolume(m_volume);
    m_player->setNotifyInterval(positionReportMs);

    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, &MpvController::onMediaStatusChanged);
    connect(m_player, &QMediaPlayer::stateChanged, this, &MpvController::onStateChanged);
    connect(m_player, &QMediaPlayer::positionChanged, this, &MpvController::onPositionChanged);
    connect(m_player, &QMediaPlayer::durationChanged, this, &MpvController::onDurationChanged);
    // error() is overloaded with the getter, so this one goes by signature.
    connect(m_player, SIGNAL(error(QMediaPlayer::Error)), this, SLOT(onError(QMediaPlayer::Error)));
    connect(m_endWatch, &SongEndWatch::overdue, this, &MpvController::onEndOverdue);
}

bool MpvController::connected() const
{
    return m_player->mediaStatus() != QMediaPlayer::NoMedia;
}

int MpvController::playerState() const
{
    return int(m_player->state());
}

void MpvController::loadFile(const QString &url)
{
    qDebug() << "MpvController::loadFile" << url;
    m_endWatch->halt();
    static const char *const urlPrefixes[] = { "file://", "qrc:", "http://", "https://" };
    bool isUrl = false;
    for (const char *prefix : urlPrefixes) {
        if (url.startsWith(QLatin1String(prefix))) {
            isUrl = true;
            break;
        }
    }
    // A relative path would become a relative file URL, which no backend
    // opens; it means the file relative to the working directory.
    m_player->setMedia(isUrl ? QUrl(url, QUrl::TolerantMode)
                             : QUrl::fromLocalFile(QFileInfo(url).absoluteFilePath()));
    // "loading" goes out before the play request: the GStreamer backend
    // reports the playing state from inside play() and never again until the
    // song ends, so a word written afterwards would hide that report.
    m_state = QStringLiteral("loading");
    emit stateChanged();
    m_player->play();
}

void MpvController::play()
{
    m_player->play();
}

void MpvController::doPause()
{
    m_player->pause();
}

void MpvController::togglePause()
{
    if (m_player->state() == QMediaPlayer::PlayingState)
        m_player->pause();
    else
        m_player->play();
}

void MpvController::setPaused(bool p)
{
    if (p)
        m_player->pause();
    else
        m_player->play();
}

void MpvController::seek(double seconds)
{
    // NaN, an infinity or a time beyond any 64-bit millisecond count names no
    // position, and converting one to an integer is undefined: nothing to do.
    // Everything else goes on as it is, truncated toward zero.
    constexpr double millisecondsLimit = 9223372036854775808.0;   // 2^63
    const double milliseconds = seconds * 1000;
    if (!(std::fabs(milliseconds) < millisecondsLimit))
        return;
    m_player->setPosition(qint64(milliseconds));
}

void MpvController::doStop()
{
    m_player->stop();
    m_position = 0.0;
    m_duration = 0.0;
    m_state = QStringLiteral("idle");
    emit positionChanged();
    emit durationChanged();
    emit stateChanged();
}

void MpvController::setVolume(int vol)
{
    m_volume = qBound(0, vol, maxVolume);
    m_player->setVolume(qMin(m_volume, playerFullVolume));
    emit volumeChanged();
}

void MpvController::connectToMpv(const QString &)
{
}

void MpvController::getProperty(const QString &)
{
}

void MpvController::onMediaStatusChanged(QMediaPlayer::MediaStatus status)
{
    qDebug() << "MediaStatus changed:" << status;
    if (status == QMediaPlayer::EndOfMedia) {
        m_endWatch->halt();
        emit endOfFile();
    }
}

void MpvController::onStateChanged(QMediaPlayer::State state)
{
    switch (state) {
    case QMediaPlayer::StoppedState:
        m_paused = false;
        m_state = QStringLiteral("idle");
        break;
    case QMediaPlayer::PlayingState:
        m_paused = false;
        m_state = QStringLiteral("playing");
        break;
    case QMediaPlayer::PausedState:
        m_paused = true;
        m_state = QStringLiteral("paused");
        break;
    }
    if (state == QMediaPlayer::PlayingState)
        m_endWatch->start(m_player->position(), m_player->duration());
    else
        m_endWatch->halt();
    qDebug() << "MpvController::onStateChanged ->" << m_state;
    emit pauseChanged();
    emit stateChanged();
    emit playerStateChanged();
}

void MpvController::onPositionChanged(qlonglong position)
{
    m_position = double(position) / 1000.0;
    if (m_player->state() == QMediaPlayer::PlayingState)
        m_endWatch->report(position, m_player->duration());
    emit positionChanged();
}

void MpvController::onDurationChanged(qlonglong duration)
{
    m_duration = double(duration) / 1000.0;
    emit durationChanged();
}

void MpvController::onEndOverdue()
{
    // The song stopped moving and its end was never reported: end it here,
    // or the queue would stand still in silence.
    qWarning() << "MpvController: the position stood still at" << m_player->position()
               << "ms of" << m_player->duration() << "and no end came; taken as its end";
    const QMediaContent stalled = m_player->media();
    emit endOfFile();
    // The end rule loads the next song or rewinds this one. A rewind would go
    // to the pipeline that has just stalled, so the song is loaded afresh.
    if (m_player->media() == stalled) {
        qDebug() << "MpvController: loading the stalled song afresh";
        m_player->setMedia(stalled);
        m_player->play();
    }
}

void MpvController::onError(QMediaPlayer::Error error)
{
    const QString text = m_player ? m_player->errorString() : QString();
    qWarning() << "MpvController error:" << error << text;
    emit mpvError(text);
}
