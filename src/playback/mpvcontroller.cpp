#include "playback/mpvcontroller.h"

#include "playback/accurateseeksink.h"
#include "playback/stallwatch.h"

#include <QDebug>
#include <QFileInfo>
#include <QUrl>

#include <cmath>
#include <utility>

MpvController::MpvController(QObject *parent)
    : QObject(parent)
    , m_stallWatch(new StallWatch(StallWatch::defaultStandStillMs, this))
{
    // Before the first player: its backend picks its sound output as it is made.
    AccurateSeekSink::registerElement();
    // Made here, not above: they take the volume, which is set up after them.
    m_player = makePlayer();
    m_previous = makePlayer();
    m_releasePrevious.setSingleShot(true);
    m_releasePrevious.setInterval(previousSongHoldMs);
    connect(&m_releasePrevious, &QTimer::timeout, this, &MpvController::releasePrevious);
    connect(m_stallWatch, &StallWatch::stalled, this, &MpvController::onStalled);
    connect(m_stallWatch, &StallWatch::endedUnreported, this, &MpvController::onEndedUnreported);
}

QMediaPlayer *MpvController::makePlayer()
{
    auto *player = new QMediaPlayer(this);
    // Straight to the player: the initial volume is not a user change.
    player->setVolume(m_volume);
    player->setNotifyInterval(positionReportMs);

    // Both players report here; only the current one's reports count.
    connect(player, &QMediaPlayer::mediaStatusChanged, this, &MpvController::onMediaStatusChanged);
    connect(player, &QMediaPlayer::stateChanged, this, &MpvController::onStateChanged);
    connect(player, &QMediaPlayer::positionChanged, this, &MpvController::onPositionChanged);
    connect(player, &QMediaPlayer::durationChanged, this, &MpvController::onDurationChanged);
    // error() is overloaded with the getter, so this one goes by signature.
    connect(player, SIGNAL(error(QMediaPlayer::Error)), this, SLOT(onError(QMediaPlayer::Error)));
    return player;
}

bool MpvController::isCurrent() const
{
    // Direct calls (tests, the controller itself) have no sender.
    return !sender() || sender() == m_player;
}

void MpvController::releasePrevious()
{
    m_releasePrevious.stop();
    if (!m_previous->media().isNull())
        m_previous->setMedia(QMediaContent());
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
    m_reloading = false;
    m_outputFailed = false;
    static const char *const urlPrefixes[] = { "file://", "qrc:", "http://", "https://" };
    bool isUrl = false;
    for (const char *prefix : urlPrefixes) {
        if (url.startsWith(QLatin1String(prefix))) {
            isUrl = true;
            break;
        }
    }
    // The next song goes to the other player. One that has just played to
    // its end keeps its sound stream (silent: the backend pauses at the end)
    // until the new song sounds: a sound server whose sink is left with no
    // stream at all may take up to its whole buffer (two seconds on a null
    // sink) to start the next one. A song left in the middle stops at once;
    // pausing it and loading that player again moments later (a song that
    // fails at once, and is passed over) lets the backend's late reports of
    // the pause stop the new song.
    std::swap(m_player, m_previous);
    if (m_previous->mediaStatus() == QMediaPlayer::EndOfMedia)
        m_releasePrevious.start();
    else
        releasePrevious();
    // A relative path would become a relative file URL, which no backend
    // opens; it means the file relative to the working directory.
    m_player->setMedia(isUrl ? QUrl(url, QUrl::TolerantMode)
                             : QUrl::fromLocalFile(QFileInfo(url).absoluteFilePath()));
    // "loading" goes out before the play request: the GStreamer backend
    // reports the playing state from inside play() and never again until the
    // song ends, so a word written afterwards would hide that report.
    m_state = QStringLiteral("loading");
    emit stateChanged();
    m_stallWatch->begin(0);
    m_player->play();
}

void MpvController::play()
{
    resume();
}

void MpvController::doPause()
{
    pause();
}

void MpvController::togglePause()
{
    if (m_player->state() == QMediaPlayer::PlayingState)
        pause();
    else
        resume();
}

void MpvController::setPaused(bool p)
{
    if (p)
        pause();
    else
        resume();
}

void MpvController::updateStallWatch()
{
    // The backend says "playing" from the moment play() is asked, while the
    // song may still be loading (a slow disk, a busy machine): only a loaded
    // song that stands still has stalled. A song that fails to load reports
    // an error of its own.
    const QMediaPlayer::MediaStatus status = m_player->mediaStatus();
    const bool loaded = status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia
                        || status == QMediaPlayer::BufferingMedia;
    m_stallWatch->setPlayerPlaying(m_player->state() == QMediaPlayer::PlayingState && loaded);
}

void MpvController::resume()
{
    // Taken before the request: the backend may report 0 for a while after
    // a resume, and a stall is to go back to where the user left the song.
    const qint64 fromMs = m_outputFailed ? m_stallWatch->standingAtMs() : qint64(m_position * 1000.0);
    m_stallWatch->begin(fromMs);
    // An output that failed left the player stopped; the song starts again
    // where it stood rather than from its beginning.
    if (m_outputFailed)
        reloadAt(fromMs);
    else
        m_player->play();
}

void MpvController::pause()
{
    m_reloading = false;
    m_stallWatch->halt();
    m_player->pause();
}

void MpvController::reloadAt(qint64 positionMs)
{
    // A wedged pipeline does not come back by itself, and a rewind or a seek
    // goes to the same pipeline; a new load builds a new one.
    const QMediaContent media = m_player->media();
    m_reloading = true;
    m_player->setMedia(media);
    m_player->setPosition(positionMs);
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
    m_stallWatch->seekTo(qint64(milliseconds));
    m_player->setPosition(qint64(milliseconds));
}

void MpvController::doStop()
{
    m_reloading = false;
    m_outputFailed = false;
    m_stallWatch->halt();
    releasePrevious();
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
    m_previous->setVolume(qMin(m_volume, playerFullVolume));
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
    if (!isCurrent())
        return;
    updateStallWatch();
    qDebug() << "MediaStatus changed:" << status;
    if (status == QMediaPlayer::EndOfMedia) {
        m_stallWatch->halt();
        emit endOfFile();
    }
}

void MpvController::onStateChanged(QMediaPlayer::State state)
{
    if (!isCurrent())
        return;
    updateStallWatch();
    if (state == QMediaPlayer::PlayingState) {
        m_reloading = false;
        m_outputFailed = false;
    } else if (m_reloading) {
        return;     // the stop of our own reload: the song goes on
    }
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
    qDebug() << "MpvController::onStateChanged ->" << m_state;
    emit pauseChanged();
    emit stateChanged();
    emit playerStateChanged();
}

void MpvController::onPositionChanged(qlonglong position)
{
    if (!isCurrent())
        return;
    // The new song sounds: the last one's stream has done its job.
    if (position > 0 && m_releasePrevious.isActive()
            && m_player->state() == QMediaPlayer::PlayingState)
        releasePrevious();
    m_stallWatch->report(position);
    // A reload reports the start of the song and the place it seeks to;
    // the screen keeps showing where the song stands until it plays.
    if (m_reloading)
        return;
    m_position = double(position) / 1000.0;
    emit positionChanged();
}

void MpvController::onDurationChanged(qlonglong duration)
{
    if (!isCurrent())
        return;
    if (m_reloading && duration <= 0)
        return;     // the same song, loaded again: its length is known
    m_stallWatch->setDuration(duration);
    m_duration = double(duration) / 1000.0;
    emit durationChanged();
}

void MpvController::onStalled(qint64 positionMs)
{
    qWarning() << "MpvController: playback stood still at" << double(positionMs) / 1000.0
               << "s; loaded again";
    reloadAt(positionMs);
}

void MpvController::onEndedUnreported()
{
    qWarning() << "MpvController: playback stood still at" << double(m_stallWatch->standingAtMs()) / 1000.0
               << "s, at its end, and no end came; taken as its end";
    emit endOfFile();
}

void MpvController::onError(QMediaPlayer::Error error)
{
    if (!isCurrent())
        return;
    const QString text = m_player ? m_player->errorString() : QString();
    qWarning() << "MpvController error:" << error << text;
    m_reloading = false;
    if (isOutputFailure(text)) {
        // Not the song's fault: the sound server went away or refused the
        // stream. The song waits and goes on where it stood once the output
        // takes it again; passing it over would lose it, and every song
        // after it, while the server is away.
        m_outputFailed = true;
        m_stallWatch->outputLost();
        return;
    }
    emit mpvError(text);
}

bool MpvController::isOutputFailure(const QString &errorText)
{
    // What GStreamer's PulseAudio sink says when it cannot reach the server,
    // loses it, or has its stream refused. The backend reports every error
    // alike, so its text is all there is to tell them by.
    static const char *const outputFailures[] = {
        "Failed to connect", "Disconnected:", "Failed to create context", "Failed to create stream",
        "failed to start the ringbuffer", "uncork failed", "pa_stream_", "pa_context_",
    };
    for (const char *failure : outputFailures) {
        if (errorText.contains(QLatin1String(failure)))
            return true;
    }
    return false;
}
