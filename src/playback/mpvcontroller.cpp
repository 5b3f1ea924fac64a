#include "playback/mpvcontroller.h"

#include "playback/accurateseeksink.h"
#include "playback/songjoin.h"
#include "playback/soundserver.h"
#include "playback/soundserverwatch.h"
#include "playback/stallwatch.h"

#include <QDebug>
#include <QFileInfo>
#include <QMediaPlaylist>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <utility>

MpvController::MpvController(QObject *parent)
    : QObject(parent)
    , m_stallWatch(new StallWatch(StallWatch::defaultStandStillMs, this))
    , m_soundServer(new SoundServerWatch(this))
    , m_freshStreamResume(SoundServer::clockMayBreakOnResume())
    , m_join(new SongJoin(this))
{
    // Before the first player: its backend picks its sound output as it is made.
    m_outputKnowsLengths = AccurateSeekSink::registerElement();
    // Made here, not above: they take the volume, which is set up after them.
    m_player = makePlayer();
    m_previous = makePlayer();
    if (!endedSongKeepsItsStream) {
        // Not connected: its reports are nobody's news. It never sounds.
        m_endHolder = new QMediaPlayer(this);
        m_endHolder->setVolume(0);
    }
    m_releasePrevious.setSingleShot(true);
    m_releasePrevious.setInterval(previousSongHoldMs);
    connect(&m_releasePrevious, &QTimer::timeout, this, &MpvController::releasePrevious);
    connect(m_stallWatch, &StallWatch::stalled, this, &MpvController::onStalled);
    connect(m_stallWatch, &StallWatch::endedUnreported, this, &MpvController::onEndedUnreported);
    connect(m_join, &SongJoin::started, this, &MpvController::onJoinStarted);
    connect(m_join, &SongJoin::startedLengthKnown, this, &MpvController::onJoinedLength);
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
    connect(player, &QMediaPlayer::seekableChanged, this, &MpvController::onSeekableChanged);
    connect(player, &QMediaPlayer::mediaChanged, this, &MpvController::onMediaChanged);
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
    if (m_endHolder && !m_endHolder->media().isNull())
        m_endHolder->setMedia(QMediaContent());
}

bool MpvController::connected() const
{
    return m_player->mediaStatus() != QMediaPlayer::NoMedia;
}

int MpvController::playerState() const
{
    if (m_held.active)
        return int(QMediaPlayer::PausedState);
    if (m_outputLost || m_reloading)
        return int(m_wantPlaying ? QMediaPlayer::PlayingState : QMediaPlayer::PausedState);
    return int(m_player->state());
}

QUrl MpvController::songUrl(const QString &url)
{
    static const char *const urlPrefixes[] = { "file://", "qrc:", "http://", "https://" };
    for (const char *prefix : urlPrefixes) {
        if (url.startsWith(QLatin1String(prefix)))
            return QUrl(url, QUrl::TolerantMode);
    }
    // A relative path would become a relative file URL, which no backend
    // opens; it means the file relative to the working directory.
    return QUrl::fromLocalFile(QFileInfo(url).absoluteFilePath());
}

void MpvController::loadFile(const QString &url)
{
    qDebug() << "MpvController::loadFile" << url;
    // An empty url names no song (Qt 5.6 would make it the working directory,
    // QFileInfo("").absoluteFilePath()): nothing is loaded and whatever plays
    // goes on, in the state it reports.
    if (url.isEmpty()) {
        qWarning() << "MpvController: an empty url names no song; nothing is loaded";
        return;
    }
    const QUrl song = songUrl(url);
    // The end report of a join: the song asked for plays already.
    if (!m_join->startedUri().isEmpty() && m_join->startedUri() == song.toEncoded()) {
        takeJoinedSong(url);
        return;
    }
    m_join->dropHandover();
    m_held = Held();
    m_loadedUrl = url;
    m_knownLengthMs = -1;
    endReload();
    endKeptSeek();
    // A song asked for while the server is away waits for it like the one
    // before; its state stays the asked one rather than flickering to stopped.
    m_outputLost = m_outputLost && m_soundServer->output() == SoundServer::Output::Away;
    m_waitForSink = false;
    m_wantPlaying = true;
    m_pausedByPolicy = false;
    m_landedAtMs = 0;
    m_seekableOnLoad = false;
    m_loadSeen = false;
    m_errorSinceLoad = false;
    m_creepUntilMs = -1;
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
    m_songUri = song.toEncoded();
    m_songMedia = QMediaContent(song);
    m_player->setMedia(m_songMedia);
    // "loading" goes out before the play request: the GStreamer backend
    // reports the playing state from inside play() and never again until the
    // song ends, so a word written afterwards would hide that report.
    m_state = QStringLiteral("loading");
    emit stateChanged();
    m_stallWatch->begin(0);
    m_player->play();
}

// ---- one song into the next in the same stream ------------------------------

void MpvController::setFollowing(const QString &url, const QString &nextUrl)
{
    if (url.isEmpty())
        return;
    m_join->setFollowing(songUrl(url).toEncoded(), nextUrl.isEmpty() ? QByteArray() : songUrl(nextUrl).toEncoded());
}

void MpvController::onJoinStarted()
{
    if (m_join->startedUri().isEmpty())
        return;
    // The song before has played its last sample into the stream: for the
    // queue it has ended, and the window loads the one that follows, which
    // is found playing (takeJoinedSong). One that loads another song leaves
    // this one, as at any change.
    endReload();
    endKeptSeek();
    m_wantPlaying = false;
    m_stallWatch->halt();
    emit endOfFile();
    // Nobody loaded anything: it plays on all the same, and is the song.
    if (!m_join->startedUri().isEmpty())
        takeJoinedSong(QString::fromUtf8(m_join->startedUri()));
}

void MpvController::takeJoinedSong(const QString &url)
{
    const QUrl song = songUrl(url);
    m_join->take();
    m_held = Held();
    m_loadedUrl = url;
    m_knownLengthMs = -1;
    endReload();
    endKeptSeek();
    m_outputLost = false;
    m_waitForSink = false;
    m_wantPlaying = m_player->state() == QMediaPlayer::PlayingState;
    m_landedAtMs = 0;
    m_seekableOnLoad = m_player->isSeekable();
    m_loadSeen = true;
    m_errorSinceLoad = false;
    m_creepUntilMs = -1;
    m_songUri = song.toEncoded();
    m_songMedia = QMediaContent(song);
    // The end holder (Qt 5.6) is not needed: the stream went on.
    releasePrevious();
    m_stallWatch->begin(0);
    updateStallWatch();
    m_position = 0.0;
    emit positionChanged();
    publishDuration(std::max<qint64>(0, m_join->startedLengthMs()));
    publishState(m_player->state());
}

void MpvController::onJoinedLength(qint64 lengthMs)
{
    if (!m_reloading && m_knownLengthMs <= 0 && lengthMs > 0)
        publishDuration(lengthMs);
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
    if (m_held.active) {
        playHeld();   // shown paused
        return;
    }
    // What was asked last decides, not the player: a player that lost its
    // output is stopped while its song is still to play.
    const bool playing = m_outputLost || m_reloading ? m_wantPlaying
                                                     : m_player->state() == QMediaPlayer::PlayingState;
    if (playing)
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
    m_stallWatch->setPlayerPlaying(canStall(m_player->state(), m_player->mediaStatus()));
}

bool MpvController::canStall(QMediaPlayer::State state, QMediaPlayer::MediaStatus status)
{
    // StalledMedia while playing is the phone's audio policy holding the
    // song back until it grants the audio (or a stream that buffers): a
    // wait, not a stall. Loading: not loaded yet.
    const bool loaded = status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia
                        || status == QMediaPlayer::BufferingMedia;
    return state == QMediaPlayer::PlayingState && loaded;
}

void MpvController::resume()
{
    if (m_held.active) {
        playHeld();
        return;
    }
    if (m_player->media().isNull()) {
        m_player->play();
        return;
    }
    const bool asked = m_wantPlaying;
    m_wantPlaying = true;
    m_pausedByPolicy = false;
    if (m_outputLost) {
        // The output failed under the song: it goes on where it stood once
        // the output takes it; until then it waits, shown playing.
        const qint64 at = m_stallWatch->standingAtMs();
        m_stallWatch->resume(at);
        publishState(QMediaPlayer::PlayingState);
        if (m_reloading) {
            m_player->play();
        } else {
            const SoundServer::Output output = m_soundServer->output();
            if (output == SoundServer::Output::Away || (m_waitForSink && output == SoundServer::Output::Held)) {
                m_stallWatch->outputLost();
            } else {
                m_waitForSink = false;
                reloadAt(at);
            }
        }
        return;
    }
    if (m_reloading) {
        // Paused on its way back to where it stood: it goes on there.
        m_stallWatch->resume(m_reloadTargetMs);
        if (!asked)
            publishState(QMediaPlayer::PlayingState);
        m_player->play();
        return;
    }
    if (asked && m_player->state() == QMediaPlayer::PlayingState)
        return;
    if (resumesWithFreshStream() && m_player->state() == QMediaPlayer::PausedState) {
        resumeWithFreshStream();
        return;
    }
    // Taken from the last report, not the player: a position query right
    // after play() is what reads the broken clock (docs/playback-stalls.md).
    m_stallWatch->resume(qint64(m_position * 1000.0));
    m_player->play();
}

bool MpvController::resumesWithFreshStream() const
{
    // A format that cannot seek before it plays (ADTS AAC, MP3 without a
    // seek table) can once the output knows its length; without that it
    // would be heard only once it has played a while muted from its start:
    // that one's paused stream goes on instead, and the stall watch answers
    // a clock that breaks.
    return m_freshStreamResume && (m_seekableOnLoad || (m_outputKnowsLengths && m_duration > 0));
}

void MpvController::resumeWithFreshStream()
{
    // The backend reported the place when it paused.
    const qint64 at = qint64(m_position * 1000.0);
    const QMediaContent media = m_songMedia;
    // The paused player keeps its (corked) stream until the new one sounds,
    // so the sink stays ready to mix it in at once, as at a song change.
    std::swap(m_player, m_previous);
    m_releasePrevious.start();
    m_stallWatch->resume(at);
    reloadAt(at, media);
    publishState(QMediaPlayer::PlayingState);
}

void MpvController::pause()
{
    if (m_held.active) {
        m_held.toPlay = false;   // it stays where it stood once the place is back
        return;
    }
    m_wantPlaying = false;
    m_pausedByPolicy = false;
    m_stallWatch->halt();
    if (m_outputLost && !m_reloading) {
        // The player is stopped already; the song waits where it stood.
        publishState(QMediaPlayer::PausedState);
        return;
    }
    if (m_reloading)
        publishState(QMediaPlayer::PausedState);
    m_player->pause();
}

void MpvController::reloadAt(qint64 positionMs)
{
    reloadAt(positionMs, m_songMedia);
}

void MpvController::reloadAt(qint64 positionMs, const QMediaContent &media)
{
    m_recovering = false;
    m_creepUntilMs = -1;
    endKeptSeek();
    // A wedged pipeline does not come back by itself, and a rewind or a seek
    // goes to the same pipeline; a new load builds a new one.
    m_reloading = true;
    m_reloadTargetMs = std::max<qint64>(0, positionMs);
    m_reloadSeekSent = false;
    m_reloadLoaded = false;
    m_reloadClock.start();
    // A new pipeline: whatever was handed to the last one goes with it.
    m_join->dropHandover();
    if (m_reloadMuted) {
        m_reloadMuted = false;
        applyVolume();
    }
    m_player->setMedia(media);
    // Where the format can seek before it plays, the backend goes there
    // first; where it cannot, steerReload() seeks once it can.
    m_player->setPosition(m_reloadTargetMs);
    if (m_wantPlaying)
        m_player->play();
    else
        m_player->pause();
}

void MpvController::steerReload(qint64 reportedMs)
{
    if (!m_reloadLoaded)
        return;     // still loading: a report of the place it is asked to go to
    // A seek of our own lands where the format can; before that, only the
    // place itself (reached by the backend's own seek, or by playing there
    // from the start) will do.
    const qint64 below = m_reloadSeekSent ? seekImprecisionMs : landingToleranceMs;
    const qint64 above = m_reloadMuted && !m_reloadSeekSent ? landingToleranceMs : seekImprecisionMs;
    if (reportedMs >= m_reloadTargetMs - below && reportedMs <= m_reloadTargetMs + above) {
        endReload();
        m_landedAtMs = reportedMs;
        m_stallWatch->reloaded(m_reloadTargetMs);
        if (m_recovering)
            m_creepUntilMs = m_reloadTargetMs + StallWatch::reloadCreepMs;
        return;
    }
    if (m_player->isSeekable()) {
        if (!m_reloadSeekSent) {
            m_reloadSeekSent = true;
            m_player->setPosition(m_reloadTargetMs);
        }
        return;
    }
    if (!m_reloadMuted) {
        // The backend dropped the seek: the format could not seek yet.
        m_reloadMuted = true;
        applyVolume();
    } else if (reportedMs > seekGiveUpMs) {
        // It played this far (muted) from its start and never could seek:
        // better the song from here than none.
        qWarning() << "MpvController: the song cannot seek; it goes on from" << double(reportedMs) / 1000.0 << "s";
        endReload();
        m_stallWatch->begin(reportedMs);
        m_landedAtMs = reportedMs;
    }
}

void MpvController::endReload()
{
    m_reloading = false;
    m_reloadSeekSent = false;
    if (m_reloadMuted) {
        m_reloadMuted = false;
        applyVolume();
    }
}

void MpvController::applyVolume()
{
    const int volume = qMin(m_volume, playerFullVolume);
    m_player->setVolume(m_reloadMuted || m_keptSeekMuted ? 0 : volume);
    m_previous->setVolume(volume);
}

void MpvController::publishState(QMediaPlayer::State shown)
{
    switch (shown) {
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

void MpvController::seek(double seconds)
{
    // NaN, an infinity or a time beyond any 64-bit millisecond count names no
    // position, and converting one to an integer is undefined: nothing to do.
    // Everything else goes on as it is, truncated toward zero.
    constexpr double millisecondsLimit = 9223372036854775808.0;   // 2^63
    const double milliseconds = seconds * 1000;
    if (!(std::fabs(milliseconds) < millisecondsLimit))
        return;
    const qint64 ms = qint64(milliseconds);
    if (m_held.active) {
        // Standing still for its place: it goes on from there.
        m_held.atMs = std::max<qint64>(0, ms);
        m_position = double(m_held.atMs) / 1000.0;
        emit positionChanged();
        return;
    }
    m_creepUntilMs = -1;
    if (m_join->isHandedOver() && !m_reloading && !m_waitForSink && !m_outputLost) {
        // The next song is on its way down this pipeline already: where a
        // seek lands is then playbin's to choose between the two songs. The
        // song is loaded again at the asked place instead, and the next one
        // handed over once more at its end.
        endKeptSeek();
        m_stallWatch->seekTo(ms);
        reloadAt(ms);
        m_position = double(std::max<qint64>(0, ms)) / 1000.0;
        emit positionChanged();
        return;
    }
    if (!m_reloading && !m_waitForSink && !m_outputLost && !m_player->media().isNull()) {
        // Shown at once; sent once the song can seek (at once when it can).
        m_keptSeek.ask(ms);
        m_position = double(m_keptSeek.targetMs()) / 1000.0;
        emit positionChanged();
        sendKeptSeek();
        if (m_keptSeek.isWaiting() && !m_keptSeekMuted) {
            // What it plays meanwhile is not where the user wants to be.
            m_keptSeekMuted = true;
            applyVolume();
        }
        return;
    }
    endKeptSeek();
    m_stallWatch->seekTo(ms);
    if (m_reloading) {
        // On its way back: it goes where the user now wants it instead.
        m_reloadTargetMs = std::max<qint64>(0, ms);
        m_reloadSeekSent = false;
        m_position = double(m_reloadTargetMs) / 1000.0;
        emit positionChanged();
    } else if (m_waitForSink) {
        // Waiting for a held sink: it goes on from there once the sink plays.
        m_position = double(std::max<qint64>(0, ms)) / 1000.0;
        emit positionChanged();
    }
    m_player->setPosition(ms);
}

void MpvController::sendKeptSeek()
{
    if (!m_keptSeek.sendNow(m_player->isSeekable(), m_player->duration()))
        return;
    const qint64 targetMs = m_keptSeek.targetMs();
    m_stallWatch->seekTo(targetMs);
    // Where the stream clock can break (libpulse 16), a seek in a stream
    // that has only just started stood still at the asked place now and
    // then (1 in 6 MP3s without a seek table, 0.4 s in); loaded again, now
    // that its length is known, the song seeks before it plays, in a new
    // stream.
    if (m_freshStreamResume && m_keptSeekMuted) {
        reloadAt(targetMs);
        return;
    }
    m_player->setPosition(targetMs);
}

void MpvController::sendKeptSeekSoon()
{
    // Not from inside the report: the backend tells the length and that the
    // song can seek while its pipeline is on its way to playing, and a seek
    // sent from there stopped the song (Qt 5.15, an MP3 without a seek table).
    QTimer::singleShot(0, this, [this] {
        if (!m_reloading)
            sendKeptSeek();
    });
}

void MpvController::endKeptSeek()
{
    m_keptSeek.clear();
    if (m_keptSeekMuted) {
        m_keptSeekMuted = false;
        applyVolume();
    }
}

void MpvController::doStop()
{
    m_join->dropHandover();
    m_held = Held();
    m_wantPlaying = false;
    m_pausedByPolicy = false;
    endReload();
    endKeptSeek();
    m_outputLost = false;
    m_waitForSink = false;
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
    applyVolume();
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
        m_join->dropHandover();
        endReload();
        endKeptSeek();
        // Let go of the held stream if no next song comes.
        if (m_endHolder)
            m_releasePrevious.start();
        m_outputLost = false;
        m_wantPlaying = false;
        m_pausedByPolicy = false;
        m_stallWatch->halt();
        emit endOfFile();
        return;
    }
    // A load that ends with no media and no error (Qt 5.6 drops a song it
    // took for a playlist with nothing in it) leaves nothing to play.
    if (status == QMediaPlayer::NoMedia && !m_songUri.isEmpty() && !m_errorSinceLoad) {
        failSilentLoad(QStringLiteral("nothing came of loading it"));
        return;
    }
    if (!m_reloading && m_keptSeek.isWaiting())
        sendKeptSeekSoon();
    // Whether the song, loaded afresh, can seek before it plays.
    if (!m_reloading && !m_loadSeen && (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia)) {
        m_loadSeen = true;
        m_seekableOnLoad = m_player->isSeekable();
    }
    // The player's status changes only once setMedia() is done, so the
    // reports it makes inside setMedia() still carry the old one.
    if (m_reloading && (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia
                        || status == QMediaPlayer::BufferingMedia))
        m_reloadLoaded = true;
    // Loaded again where the format could not seek before it plays: the
    // backend has dropped the seek, and the song starts muted until it can.
    if (m_reloading && m_reloadLoaded && m_reloadTargetMs > landingToleranceMs && !m_player->isSeekable()
            && !m_reloadMuted) {
        m_reloadMuted = true;
        applyVolume();
    }
}

void MpvController::onStateChanged(QMediaPlayer::State state)
{
    if (!isCurrent())
        return;
    updateStallWatch();
    // Loaded again, or waiting for the output: the song is shown as asked.
    if (m_reloading || m_outputLost)
        return;
    // The backend stops a song that failed before it says why; the error
    // report that follows decides what the stop means.
    if (state == QMediaPlayer::StoppedState && m_wantPlaying && sender()
            && m_player->mediaStatus() == QMediaPlayer::InvalidMedia)
        return;
    // The phone's audio policy pauses the player for a call and plays it
    // again after, behind our back. Where libpulse's clock may break on a
    // resume, that resume goes by a fresh stream too, as one of ours does;
    // the resumed player, no longer current, holds its stream meanwhile.
    if (state == QMediaPlayer::PausedState && m_wantPlaying) {
        m_pausedByPolicy = true;
    } else if (state == QMediaPlayer::PlayingState && m_pausedByPolicy) {
        m_pausedByPolicy = false;
        if (resumesWithFreshStream()) {
            QMediaPlayer *resumed = m_player;
            resumeWithFreshStream();
            resumed->pause();
            return;
        }
    }
    publishState(state);
}

void MpvController::onPositionChanged(qlonglong position)
{
    if (!isCurrent())
        return;
    // The next song's stream has reached the output: its place is not the
    // last song's, and waits until it is taken for the loaded song.
    if (m_join->hasStarted())
        return;
    // Waiting for a held sink, the song is loaded but not played: it stands
    // where it stood, not at the start the player reports.
    if (m_waitForSink && !m_reloading)
        return;
    // A reload reports the start of the song and the place it seeks to;
    // the screen keeps showing where the song stands until it lands there.
    if (m_reloading) {
        steerReload(position);
        if (m_reloading)
            return;
        m_outputLost = false;
        publishState(m_wantPlaying ? QMediaPlayer::PlayingState : QMediaPlayer::PausedState);
    }
    // A kept seek: sent once the song can seek; the place it leaves is not
    // shown, the asked one stays on the screen until the sound is there.
    bool shown = true;
    if (m_keptSeek.isKept()) {
        sendKeptSeek();
        shown = m_keptSeek.show(position);
        if (shown)
            endKeptSeek();
    }
    // The new stream sounds: the last one's has done its job.
    if (position > m_landedAtMs && m_releasePrevious.isActive()
            && m_player->state() == QMediaPlayer::PlayingState)
        releasePrevious();
    m_stallWatch->report(position);
    // Near the end, where the ended song will keep no stream: a sink left
    // with none may wait for its whole buffer (2 s on a null sink) before
    // it mixes in the next song's. A paused, corked one holds it ready.
    // Only a plain file is opened again for it: a pipe whose writer has gone
    // would block the open (on this thread), a stream would be fetched anew.
    if (m_endHolder && m_duration > 0 && position >= qint64(m_duration * 1000.0) - endHoldLeadMs
            && m_endHolder->media().isNull() && m_player->state() == QMediaPlayer::PlayingState
            && QFileInfo(QUrl::fromEncoded(m_songUri).toLocalFile()).isFile()) {
        m_endHolder->setMedia(m_songMedia);
        m_endHolder->pause();
    }
    if (!shown)
        return;
    // A held output takes a little of a song loaded again into its buffer
    // and stands: the song has not got there, and the screen does not say so.
    if (m_creepUntilMs >= 0) {
        if (position >= m_landedAtMs && position <= m_creepUntilMs)
            return;
        m_creepUntilMs = -1;
    }
    m_position = double(position) / 1000.0;
    emit positionChanged();
}

void MpvController::onDurationChanged(qlonglong duration)
{
    if (!isCurrent())
        return;
    // Asked once the next song is on its way (a short song is read to its
    // end as it loads), the pipeline may tell the next one's length: the
    // current song keeps the one it has.
    if (m_join->hasStarted() || (m_join->isHandedOver() && m_duration > 0))
        return;
    if ((m_reloading || m_waitForSink) && duration <= 0)
        return;     // the same song, loaded again: its length is known
    publishDuration(duration);
}

void MpvController::setKnownLength(const QString &url, double seconds)
{
    // Not a number, or beyond any song: no length.
    constexpr double maxSeconds = 1e9;
    if (url != m_loadedUrl || !(seconds > 0.0 && seconds < maxSeconds))
        return;
    const qint64 ms = qint64(seconds * 1000.0);
    m_knownLengthMs = ms;
    publishDuration(ms);
}

void MpvController::publishDuration(qint64 reportedMs)
{
    const qint64 ms = m_knownLengthMs > 0 ? m_knownLengthMs : reportedMs;
    m_stallWatch->setDuration(ms);
    // A song loaded again (or resumed in the other player) then seeks as it
    // loads, whatever its format.
    AccurateSeekSink::rememberLength(m_songUri, ms);
    m_duration = double(ms) / 1000.0;
    emit durationChanged();
    if (!m_reloading && m_keptSeek.isWaiting())
        sendKeptSeekSoon();
}

void MpvController::onSeekableChanged(bool seekable)
{
    if (isCurrent() && !m_reloading && m_keptSeek.isWaiting())
        sendKeptSeekSoon();
    if (!isCurrent() || !m_reloading || !seekable || m_reloadSeekSent || !m_reloadMuted)
        return;
    m_reloadSeekSent = true;
    m_player->setPosition(m_reloadTargetMs);
}

void MpvController::onStalled(qint64 positionMs)
{
    if (m_outputLost) {
        if (!m_wantPlaying)
            return;
        // One attempt at a time: a load takes a moment.
        if (m_reloading && m_reloadClock.elapsed() < outputLossMomentMs)
            return;
        const SoundServer::Output output = m_soundServer->output();
        if (output == SoundServer::Output::Away || (m_waitForSink && output == SoundServer::Output::Held))
            return;
        qWarning() << "MpvController: playback waited for the sound output at" << double(positionMs) / 1000.0
                   << "s; loaded again";
        m_waitForSink = false;
        reloadAt(positionMs);
        m_recovering = output != SoundServer::Output::Working;
        return;
    }
    const SoundServer::Output output = m_soundServer->output();
    if (output == SoundServer::Output::Held) {
        qWarning() << "MpvController: playback stood still at" << double(positionMs) / 1000.0
                   << "s while the output is held; it waits for the output";
        waitForSink();
        return;
    }
    if (output == SoundServer::Output::Away) {
        // Gone or hung: a server that does not answer would hold up this
        // thread in the player's next change of state (a load, a pause), so
        // the player is left as it is and the song waits as for a lost
        // output, loaded again once the server answers.
        qWarning() << "MpvController: playback stood still at" << double(positionMs) / 1000.0
                   << "s while the sound server does not answer; it waits for the output";
        m_outputLost = true;
        m_stallWatch->outputLost();
        return;
    }
    qWarning() << "MpvController: playback stood still at" << double(positionMs) / 1000.0
               << "s; loaded again";
    reloadAt(positionMs);
    m_recovering = true;
}

void MpvController::waitForSink()
{
    // Loaded into a held sink, a song would move on by what the sink takes
    // into its buffer, and skip that much once it is let go. It waits
    // instead, asked after as a lost output is, and is loaded again where it
    // stood once the sink can play. Its stream goes now: paused, what it had
    // sent the sink would still play when the sink is let go.
    endReload();
    m_outputLost = true;
    m_waitForSink = true;
    m_join->dropHandover();
    m_player->setMedia(m_songMedia);
    m_stallWatch->outputLost();
}

void MpvController::onEndedUnreported()
{
    const double at = double(m_stallWatch->standingAtMs()) / 1000.0;
    // Only a working output that stands still has truly come to the end; a
    // held one (a suspended sink) is to play the rest once it is let go.
    if (m_soundServer->output() == SoundServer::Output::Working) {
        qWarning() << "MpvController: playback stood still at" << at << "s, at its end, and no end came; taken as its end";
        m_wantPlaying = false;
        m_pausedByPolicy = false;
        emit endOfFile();
        return;
    }
    qWarning() << "MpvController: playback stood still at" << at << "s, near its end, while the output is held; it waits for the output";
    m_stallWatch->keepWatching();
    waitForSink();
}

void MpvController::onError(QMediaPlayer::Error error)
{
    if (!isCurrent())
        return;
    const QString text = m_player ? m_player->errorString() : QString();
    m_errorSinceLoad = true;
    endReload();
    // Only an output known to fail starts the moment in which the errors
    // that follow are taken for its own: a song that fails once the server
    // answers again is passed over all the same.
    const bool withinMoment = m_outputLostClock.isValid() && m_outputLostClock.elapsed() < outputLossMomentMs;
    if (!m_player->media().isNull() && isOutputError(text)) {
        // Not the song's fault: the sound server went away or refused the
        // stream. The song waits and goes on where it stood once the output
        // takes it again; passing it over would lose it, and every song
        // after it, while the server is away.
        // The backend's words only where they are the output's own: with
        // the server gone it blames decoders and plug-ins ("No decoder
        // available", "missing a plug-in") for songs that play well.
        if (isOutputFailure(text))
            qWarning() << "MpvController: the sound output failed; the song waits:" << error << text;
        else
            qWarning() << "MpvController: the sound output failed; the song waits";
        m_outputLost = true;
        m_waitForSink = false;
        if (!withinMoment)
            m_outputLostClock.start();
        if (m_wantPlaying)
            m_stallWatch->outputLost();
        publishState(m_wantPlaying ? QMediaPlayer::PlayingState : QMediaPlayer::PausedState);
        return;
    }
    if (m_join->isHandedOver()) {
        // The song handed over to follow this one cannot play, and its
        // error has stopped the stream under this one, which may still have
        // had seconds to play (a short song is read to its end as it
        // loads). This one is loaded again where it stood and plays out on
        // its own; at its end the queue goes on as it always does (the next
        // song, loaded afresh, fails again and is passed over).
        qWarning() << "MpvController: the song to follow cannot play:" << text << "; this one plays out on its own";
        m_join->setFollowing(m_songUri, QByteArray());
        reloadAt(qint64(m_position * 1000.0));
        return;
    }
    m_outputLost = false;
    m_wantPlaying = false;
    m_pausedByPolicy = false;
    if (m_state != QLatin1String("idle") && m_player->state() == QMediaPlayer::StoppedState)
        publishState(QMediaPlayer::StoppedState);
    // No log line here: whoever passes the song over writes the one line,
    // which names the file as well as the reason.
    emit mpvError(text);
}

void MpvController::onMediaChanged(const QMediaContent &media)
{
    // Qt 5.6 takes a file that reads as text (every byte of its start
    // printable) for a playlist, and would play whatever its lines name in
    // its place, or nothing, without an error. A song is never a playlist.
    if (!isCurrent() || !media.playlist() || m_errorSinceLoad)
        return;
    failSilentLoad(QStringLiteral("taken for a playlist"));
    // Not from inside the player's own report: it goes on to set up the
    // playlist's first item once this returns.
    QPointer<QMediaPlayer> player = m_player;
    QTimer::singleShot(0, this, [player] {
        if (player && player->media().playlist())
            player->setMedia(QMediaContent());
    });
}

void MpvController::failSilentLoad(const QString &reason)
{
    m_errorSinceLoad = true;
    endReload();
    m_outputLost = false;
    m_wantPlaying = false;
    m_pausedByPolicy = false;
    m_stallWatch->halt();
    if (m_state != QLatin1String("idle"))
        publishState(QMediaPlayer::StoppedState);
    emit mpvError(reason);
}

bool MpvController::isOutputError(const QString &errorText) const
{
    if (m_outputLostClock.isValid() && m_outputLostClock.elapsed() < outputLossMomentMs)
        return true;
    return isOutputFailure(errorText) || m_soundServer->output() == SoundServer::Output::Away;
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

// ---- standing still while the song's place is gone --------------------------

void MpvController::holdForPlace(bool playOn)
{
    if (m_held.active)
        return;
    m_held.active = true;
    m_held.placeBack = false;
    m_held.toPlay = playOn || m_wantPlaying;
    // Where it is shown to stand; a song that failed before the watch saw
    // it play stands at its start, whatever the song before it last said.
    m_held.atMs = m_stallWatch->standingAtMs() > 0 ? qint64(m_position * 1000.0) : 0;
    m_held.media = m_songMedia;
    m_join->dropHandover();
    endReload();
    m_outputLost = false;
    m_waitForSink = false;
    m_wantPlaying = false;
    m_pausedByPolicy = false;
    m_stallWatch->halt();
    // Both players let go of the file, which may be all that keeps a card
    // that is gone from being let go. The one that played it becomes the
    // other player, whose late reports of the stop are not heard.
    releasePrevious();
    std::swap(m_player, m_previous);
    releasePrevious();
    m_position = double(m_held.atMs) / 1000.0;
    emit positionChanged();
    publishState(QMediaPlayer::PausedState);
    if (m_held.toPlay)
        emit playAskedWhileHeld();
}

void MpvController::resumeHeld()
{
    if (!m_held.active)
        return;
    m_held.placeBack = true;
    if (m_held.toPlay)
        playHeld();
}

void MpvController::playHeld()
{
    if (!m_held.placeBack) {
        m_held.toPlay = true;
        emit playAskedWhileHeld();
        return;
    }
    const Held held = m_held;
    m_held = Held();
    m_wantPlaying = true;
    m_pausedByPolicy = false;
    m_stallWatch->resume(held.atMs);
    reloadAt(held.atMs, held.media);
    publishState(QMediaPlayer::PlayingState);
}
