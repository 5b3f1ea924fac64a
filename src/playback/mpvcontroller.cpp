#include "playback/mpvcontroller.h"

#include "playback/accurateseeksink.h"
#include "playback/outputprobe.h"
#include "playback/playerpair.h"
#include "playback/reloadlanding.h"
#include "playback/songjoin.h"
#include "playback/soundserver.h"
#include "playback/soundserverwatch.h"
#include "playback/stallwatch.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMediaPlaylist>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>

using PlaybackPolicy::Report;
using PlaybackPolicy::State;

MpvController::Timing::Timing()
    : standStillMs(StallWatch::defaultStandStillMs)
{
}

MpvController::MpvController(QObject *parent)
    : MpvController(Timing(), nullptr, parent)
{
}

MpvController::MpvController(const Timing &timing, OutputProbe *probe, QObject *parent)
    : QObject(parent)
    , m_timing(timing)
    , m_probe(probe ? probe : new SoundServerWatch(this))
    , m_stallWatch(new StallWatch(timing.standStillMs, this))
    , m_landing(new ReloadLanding([this](qint64 ms) { player()->setPosition(ms); },
                                  [this](bool) { applyVolume(); }))
    , m_freshStreamResume(SoundServer::clockMayBreakOnResume())
    , m_join(new SongJoin(this))
{
    if (!m_timing.now) {
        auto clock = std::make_shared<QElapsedTimer>();
        clock->start();
        m_timing.now = [clock] { return clock->elapsed(); };
    }
    // Before the first player: its backend picks its sound output as it is made.
    m_outputKnowsLengths = AccurateSeekSink::registerElement();
    m_players = new PlayerPair([this](QMediaPlayer *player) {
        // Straight to the player: the initial volume is not a user change.
        player->setVolume(qMin(m_volume, playerFullVolume));
        player->setNotifyInterval(positionReportMs);
    }, !endedSongKeepsItsStream, this);
    connect(m_players, &PlayerPair::mediaStatusChanged, this, &MpvController::onMediaStatusChanged);
    connect(m_players, &PlayerPair::stateChanged, this, &MpvController::onStateChanged);
    connect(m_players, &PlayerPair::positionChanged, this, &MpvController::onPositionChanged);
    connect(m_players, &PlayerPair::durationChanged, this, &MpvController::onDurationChanged);
    connect(m_players, &PlayerPair::seekableChanged, this, &MpvController::onSeekableChanged);
    connect(m_players, &PlayerPair::mediaChanged, this, &MpvController::onMediaChanged);
    connect(m_players, SIGNAL(error(QMediaPlayer::Error)), this, SLOT(onError(QMediaPlayer::Error)));
    connect(m_stallWatch, &StallWatch::stalled, this, &MpvController::onStalled);
    connect(m_stallWatch, &StallWatch::endedUnreported, this, &MpvController::onEndedUnreported);
    connect(m_probe, &OutputProbe::outputChanged, this, &MpvController::onOutputChanged);
    connect(m_join, &SongJoin::started, this, &MpvController::onJoinStarted);
    connect(m_join, &SongJoin::startedLengthKnown, this, &MpvController::onJoinedLength);
}

MpvController::~MpvController() = default;

QMediaPlayer *MpvController::player() const
{
    return m_players->current();
}

int MpvController::playersMade() const
{
    return m_players->madeCount();
}

qint64 MpvController::nowMs() const
{
    return m_timing.now();
}

bool MpvController::withinOutputLoss() const
{
    return m_outputLostAtMs >= 0 && nowMs() - m_outputLostAtMs < m_timing.outputMomentMs;
}

bool MpvController::withinOutputReturn() const
{
    return m_outputBackAtMs >= 0 && !m_outputProven && nowMs() - m_outputBackAtMs < m_timing.outputReturnMomentMs;
}

bool MpvController::withinOutputMoment() const
{
    return withinOutputLoss() || withinOutputReturn();
}

SoundServer::Output MpvController::output() const
{
    return m_probe->output();
}

bool MpvController::connected() const
{
    return player()->mediaStatus() != QMediaPlayer::NoMedia;
}

int MpvController::playerState() const
{
    if (!PlaybackPolicy::followsPlayer(m_state))
        return int(PlaybackPolicy::wantsPlaying(m_state) ? QMediaPlayer::PlayingState : QMediaPlayer::PausedState);
    return int(player()->state());
}

// ---- the policy's reports and calls ----------------------------------------------

void MpvController::handle(Report report, const PlaybackPolicy::Facts &facts)
{
    const State from = m_state;
    const PlaybackPolicy::Step step = PlaybackPolicy::next(from, report, facts);
    logNote(step.note);
    // Set before the calls: the player may report from inside them, and
    // its report belongs to the new state.
    m_state = step.next;
    run(from, step);
}

void MpvController::logNote(PlaybackPolicy::Note note) const
{
    const double at = double(m_standingMs) / 1000.0;
    switch (note) {
    case PlaybackPolicy::Note::None:
        break;
    case PlaybackPolicy::Note::StoodStill:
        qWarning() << "MpvController: playback stood still at" << at << "s; loaded again";
        break;
    case PlaybackPolicy::Note::StoodStillHeld:
        qWarning() << "MpvController: playback stood still at" << at << "s while the output is held; it waits for the output";
        break;
    case PlaybackPolicy::Note::WaitedForOutput:
        qWarning() << "MpvController: playback waited for the sound output at" << at << "s; loaded again";
        break;
    case PlaybackPolicy::Note::OutputFailed:
        // The backend's words only where they are the output's own: with
        // the server gone it blames decoders and plug-ins ("No decoder
        // available", "missing a plug-in") for songs that play well.
        if (PlaybackPolicy::isOutputFailureText(m_errorText))
            qWarning() << "MpvController: the sound output failed; the song waits:" << m_error << m_errorText;
        else
            qWarning() << "MpvController: the sound output failed; the song waits";
        break;
    case PlaybackPolicy::Note::StoodStillAway:
        qWarning() << "MpvController: playback stood still at" << at
                   << "s while the sound server does not answer; it waits for the output";
        break;
    case PlaybackPolicy::Note::TakenAsEnd:
        qWarning() << "MpvController: playback stood still at" << at << "s, at its end, and no end came; taken as its end";
        break;
    case PlaybackPolicy::Note::EndHeld:
        qWarning() << "MpvController: playback stood still at" << at << "s, near its end, while the output is held; it waits for the output";
        break;
    }
}

void MpvController::run(State from, const PlaybackPolicy::Step &step)
{
    using namespace PlaybackPolicy;
    const Actions a = step.actions;
    if (a & EndReload) {
        m_landing->end();
        endKeptSeek();
    }
    if (a & WearCurrent)
        m_players->wear(player());
    if (a & WearBoth)
        m_players->wearBoth();
    // The moments are not drawn out by the attempts within them.
    if ((a & OutputMoment) && (a & Reload) && !withinOutputReturn()) {
        m_outputBackAtMs = nowMs();
        m_outputProven = false;
    } else if ((a & OutputMoment) && !(a & Reload) && !withinOutputLoss()) {
        m_outputLostAtMs = nowMs();
    }
    if (a & KeepWatching)
        m_stallWatch->keepWatching();
    if (a & HaltWatch)
        m_stallWatch->halt();
    if (a & ResumeWatch) {
        // Where the song stands: where it waits, where its reload is
        // headed, or (taken from the last report, not the player: a position
        // query right after play() is what reads the broken clock,
        // docs/playback-stalls.md) where it was paused.
        if (heldForPlace(from))
            m_standingMs = m_heldAtMs;
        else if (!followsPlayer(from) && (from == State::Reloading || from == State::ReloadingPaused))
            m_standingMs = m_landing->targetMs();
        else if (!followsPlayer(from))
            m_standingMs = m_stallWatch->standingAtMs();
        else
            m_standingMs = qint64(m_position * 1000.0);
        m_stallWatch->resume(m_standingMs);
    }
    if (a & HoldForPlace) {
        m_join->dropHandover();
        // Both players let go of the file, which may be all that keeps a
        // card that is gone from being let go. The one that played it
        // becomes the other player, whose late reports are not heard.
        m_players->releasePrevious();
        m_players->swap(0);
        m_position = double(m_heldAtMs) / 1000.0;
        emit positionChanged();
    }
    if (a & ReloadHeld) {
        reloadAt(m_heldAtMs, m_heldMedia);
        m_heldMedia = QMediaContent();
    }
    if (a & LoadSong)
        startSong();
    if (a & Reload) {
        // A reload of its own after a lost output is tried once a moment.
        const bool afterLoss = step.next == State::Returning || step.next == State::ReturningPaused;
        reloadAt(m_standingMs);
        m_reloadStartedMs = afterLoss ? nowMs() : -1;
        m_recovering = step.note == Note::StoodStill
                       || (step.note == Note::WaitedForOutput && m_lastOutput != SoundServer::Output::Working);
    }
    if (a & ReloadFresh)
        resumeWithFreshStream();
    if (a & CloseStream) {
        // Loaded into a held sink, a song would move on by what the sink
        // takes into its buffer, and skip that much once it is let go. It
        // waits instead, and is loaded again where it stood once the sink
        // can play. Its stream goes now: paused, what it had sent the sink
        // would still play when the sink is let go.
        m_join->dropHandover();
        player()->setMedia(m_songMedia);
    }
    if (a & WatchOutputLost)
        m_stallWatch->outputLost();
    if (a & PlayerPlay)
        player()->play();
    if (a & PlayerPause)
        player()->pause();
    if (a & PlayerStop) {
        m_join->dropHandover();
        player()->stop();
    }
    if (a & ReleasePrevious)
        m_players->releasePrevious();
    if (a & ClearTimes) {
        m_position = 0.0;
        m_duration = 0.0;
        emit positionChanged();
        emit durationChanged();
        emit stateChanged();
    }
    if (a & Publish)
        publishState();
    if (a & EmitEnd)
        emit endOfFile();
    if (a & EmitError)
        // No log line here: whoever passes the song over writes the one
        // line, which names the file as well as the reason.
        emit mpvError(m_errorText);
    if (a & EmitPlayAskedWhileHeld)
        emit playAskedWhileHeld();
}

void MpvController::publishState()
{
    m_paused = !PlaybackPolicy::wantsPlaying(m_state) && m_state != State::Idle;
    qDebug() << "MpvController::onStateChanged ->" << state();
    emit pauseChanged();
    emit stateChanged();
    emit playerStateChanged();
}

// ---- requests -------------------------------------------------------------------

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
    m_song = song;
    m_loadedUrl = url;
    m_knownLengthMs = -1;
    PlaybackPolicy::Facts facts;
    // Asked only while a song waits for the output: the next one waits too
    // while the server is away.
    if (!PlaybackPolicy::followsPlayer(m_state))
        facts.output = output();
    handle(Report::Load, facts);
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

void MpvController::startSong()
{
    m_join->dropHandover();
    m_heldMedia = QMediaContent();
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
    const bool ended = player()->mediaStatus() == QMediaPlayer::EndOfMedia;
    m_players->swap(ended ? m_timing.previousSongHoldMs : 0);
    applyVolume();
    m_songUri = m_song.toEncoded();
    m_songMedia = QMediaContent(m_song);
    // setMedia() may report a stop, which is no news for a song that loads.
    const State asked = m_state;
    player()->setMedia(m_songMedia);
    // "loading" goes out before the play request: the GStreamer backend
    // reports the playing state from inside play() and never again until the
    // song ends, so a word written afterwards would hide that report.
    m_state = asked;
    emit stateChanged();
    m_stallWatch->begin(0);
    player()->play();
}

void MpvController::play()
{
    PlaybackPolicy::Facts facts;
    facts.hasMedia = !player()->media().isNull();
    facts.playerPlaying = player()->state() == QMediaPlayer::PlayingState;
    // A format that cannot seek before it plays (ADTS AAC, MP3 without a
    // seek table) can once the output knows its length; without that it
    // would be heard only once it has played a while muted from its start:
    // that one's paused stream goes on instead, and the stall watch answers
    // a clock that breaks.
    facts.freshStreamResume = resumesWithFreshStream() && player()->state() == QMediaPlayer::PausedState;
    if (PlaybackPolicy::waitsForOutput(m_state))
        facts.output = output();
    handle(Report::Play, facts);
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

void MpvController::doPause()
{
    handle(Report::Pause);
}

void MpvController::togglePause()
{
    // What was asked last decides, not the player: a player that lost its
    // output is stopped while its song is still to play.
    const bool playing = PlaybackPolicy::followsPlayer(m_state) ? player()->state() == QMediaPlayer::PlayingState
                                                                : PlaybackPolicy::wantsPlaying(m_state);
    if (playing)
        doPause();
    else
        play();
}

void MpvController::setPaused(bool p)
{
    if (p)
        doPause();
    else
        play();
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
    if (PlaybackPolicy::heldForPlace(m_state)) {
        // Standing still for its place: it goes on from there.
        m_heldAtMs = std::max<qint64>(0, ms);
        m_position = double(m_heldAtMs) / 1000.0;
        emit positionChanged();
        return;
    }
    m_creepUntilMs = -1;
    if (m_join->isHandedOver() && !m_landing->active() && PlaybackPolicy::followsPlayer(m_state)) {
        // The next song is on its way down this pipeline already: where a
        // seek lands is then playbin's to choose between the two songs. The
        // song is loaded again at the asked place instead, and the next one
        // handed over once more at its end.
        endKeptSeek();
        m_stallWatch->seekTo(ms);
        m_standingMs = std::max<qint64>(0, ms);
        handle(Report::SeekByReload);
        m_position = double(m_standingMs) / 1000.0;
        emit positionChanged();
        return;
    }
    if (!m_landing->active() && PlaybackPolicy::followsPlayer(m_state) && !player()->media().isNull()) {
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
    m_stallWatch->seekTo(ms);
    if (m_landing->active()) {
        // On its way back: it goes where the user now wants it instead.
        m_landing->retarget(ms);
        m_position = double(m_landing->targetMs()) / 1000.0;
        emit positionChanged();
    } else if (m_state == State::SinkHeld || m_state == State::SinkHeldPaused) {
        // Waiting for a held sink: it goes on from there once the sink plays.
        m_position = double(std::max<qint64>(0, ms)) / 1000.0;
        emit positionChanged();
    }
    player()->setPosition(ms);
}

void MpvController::sendKeptSeek()
{
    if (!m_keptSeek.sendNow(player()->isSeekable(), player()->duration()))
        return;
    const qint64 targetMs = m_keptSeek.targetMs();
    m_stallWatch->seekTo(targetMs);
    // Where the stream clock can break (libpulse 16), a seek in a stream
    // that has only just started stood still at the asked place now and
    // then (1 in 6 MP3s without a seek table, 0.4 s in); loaded again, now
    // that its length is known, the song seeks before it plays, in a new
    // stream.
    if (m_freshStreamResume && m_keptSeekMuted) {
        m_standingMs = targetMs;
        handle(Report::SeekByReload);
        if (m_landing->active())
            return;
    }
    player()->setPosition(targetMs);
}

void MpvController::sendKeptSeekSoon()
{
    // Not from inside the report: the backend tells the length and that the
    // song can seek while its pipeline is on its way to playing, and a seek
    // sent from there stopped the song (Qt 5.15, an MP3 without a seek table).
    QTimer::singleShot(0, this, [this] {
        if (!m_landing->active())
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
    handle(Report::Stop);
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

// ---- standing still while the song's place is gone --------------------------

void MpvController::holdForPlace(bool playOn)
{
    if (PlaybackPolicy::heldForPlace(m_state))
        return;
    // Where it is shown to stand; a song that failed before the watch saw
    // it play stands at its start, whatever the song before it last said.
    m_heldAtMs = m_stallWatch->standingAtMs() > 0 ? qint64(m_position * 1000.0) : 0;
    m_heldMedia = m_songMedia;
    PlaybackPolicy::Facts facts;
    facts.playOn = playOn;
    handle(Report::PlaceLost, facts);
}

void MpvController::resumeHeld()
{
    handle(Report::PlaceReturned);
}

// ---- the players' reports -------------------------------------------------------

void MpvController::updateStallWatch()
{
    // The backend says "playing" from the moment play() is asked, while the
    // song may still be loading (a slow disk, a busy machine): only a loaded
    // song that stands still has stalled. A song that fails to load reports
    // an error of its own.
    m_stallWatch->setPlayerPlaying(canStall(player()->state(), player()->mediaStatus()));
}

bool MpvController::canStall(QMediaPlayer::State state, QMediaPlayer::MediaStatus status)
{
    const bool loaded = status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia
                        || status == QMediaPlayer::BufferingMedia;
    return state == QMediaPlayer::PlayingState && loaded;
}

void MpvController::onMediaStatusChanged(QMediaPlayer::MediaStatus status)
{
    updateStallWatch();
    qDebug() << "MediaStatus changed:" << status;
    if (status == QMediaPlayer::EndOfMedia) {
        m_join->dropHandover();
        // The end holder lets go of the ended song if no next song comes.
        if (m_players->holdsEnd())
            m_players->releasePreviousIn(m_timing.previousSongHoldMs);
        handle(Report::EndOfMedia);
        return;
    }
    // A load that ends with no media and no error (Qt 5.6 drops a song it
    // took for a playlist with nothing in it) leaves nothing to play.
    if (status == QMediaPlayer::NoMedia && !m_songUri.isEmpty()) {
        nothingLoaded(QStringLiteral("nothing came of loading it"));
        return;
    }
    if (!m_landing->active() && m_keptSeek.isWaiting())
        sendKeptSeekSoon();
    const bool loaded = status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia;
    // Whether the song, loaded afresh, can seek before it plays.
    if (!m_landing->active() && !m_loadSeen && loaded) {
        m_loadSeen = true;
        m_seekableOnLoad = player()->isSeekable();
    }
    // The player's status changes only once setMedia() is done, so the
    // reports it makes inside setMedia() still carry the old one.
    if (loaded || status == QMediaPlayer::BufferingMedia)
        m_landing->loaded(player()->isSeekable());
}

void MpvController::onStateChanged(QMediaPlayer::State state)
{
    updateStallWatch();
    PlaybackPolicy::Facts facts;
    // A report from the player (not a direct call) of the stop of a song
    // that failed to load.
    facts.failedLoad = sender() && player()->mediaStatus() == QMediaPlayer::InvalidMedia;
    facts.freshStreamResume = state == QMediaPlayer::PlayingState && resumesWithFreshStream();
    switch (state) {
    case QMediaPlayer::StoppedState:
        handle(Report::PlayerStopped, facts);
        break;
    case QMediaPlayer::PlayingState:
        handle(Report::PlayerPlaying, facts);
        break;
    case QMediaPlayer::PausedState:
        handle(Report::PlayerPaused, facts);
        break;
    default:
        handle(Report::PlayerOtherState, facts);
        break;
    }
}

void MpvController::onPositionChanged(qlonglong position)
{
    // The next song's stream has reached the output: its place is not the
    // last song's, and waits until it is taken for the loaded song.
    if (m_join->hasStarted())
        return;
    // Waiting for a held sink, the song is loaded but not played: it stands
    // where it stood, not at the start the player reports.
    if (m_state == State::SinkHeld || m_state == State::SinkHeldPaused)
        return;
    // A reload reports the start of the song and the place it seeks to;
    // the screen keeps showing where the song stands until it lands there.
    if (m_landing->active()) {
        const qint64 targetMs = m_landing->targetMs();
        switch (m_landing->position(position, player()->isSeekable())) {
        case ReloadLanding::Outcome::OnItsWay:
            return;
        case ReloadLanding::Outcome::Landed:
            m_landedAtMs = position;
            m_stallWatch->reloaded(targetMs);
            if (m_recovering)
                m_creepUntilMs = targetMs + StallWatch::reloadCreepMs;
            break;
        case ReloadLanding::Outcome::GaveUp:
            qWarning() << "MpvController: the song cannot seek; it goes on from" << double(position) / 1000.0 << "s";
            m_stallWatch->begin(position);
            m_landedAtMs = position;
            break;
        }
        handle(Report::Landed);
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
    if (position > m_landedAtMs && m_players->holdsPrevious() && player()->state() == QMediaPlayer::PlayingState)
        m_players->releasePrevious();
    m_stallWatch->report(position);
    holdEndNear(position);
    if (!shown)
        return;
    if (!m_outputProven && position > m_landedAtMs + StallWatch::playedAgainMs
            && player()->state() == QMediaPlayer::PlayingState)
        m_outputProven = true;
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
    // Asked once the next song is on its way (a short song is read to its
    // end as it loads), the pipeline may tell the next one's length: the
    // current song keeps the one it has.
    if (m_join->hasStarted() || (m_join->isHandedOver() && m_duration > 0))
        return;
    const bool sameSong = m_landing->active() || m_state == State::SinkHeld || m_state == State::SinkHeldPaused;
    if (sameSong && duration <= 0)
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
    if (!m_landing->active() && m_keptSeek.isWaiting())
        sendKeptSeekSoon();
}

void MpvController::onSeekableChanged(bool seekable)
{
    if (!m_landing->active() && m_keptSeek.isWaiting())
        sendKeptSeekSoon();
    m_landing->seekableChanged(seekable);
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
    handle(Report::JoinStarted);
    // Nobody loaded anything: it plays on all the same, and is the song.
    if (!m_join->startedUri().isEmpty())
        takeJoinedSong(QString::fromUtf8(m_join->startedUri()));
}

void MpvController::takeJoinedSong(const QString &url)
{
    const QUrl song = songUrl(url);
    m_join->take();
    m_loadedUrl = url;
    m_knownLengthMs = -1;
    m_heldMedia = QMediaContent();
    m_landedAtMs = 0;
    m_seekableOnLoad = player()->isSeekable();
    m_loadSeen = true;
    m_errorSinceLoad = false;
    m_creepUntilMs = -1;
    m_song = song;
    m_songUri = song.toEncoded();
    m_songMedia = QMediaContent(song);
    // The end holder (Qt 5.6) is not needed: the stream went on.
    m_players->releasePrevious();
    m_stallWatch->begin(0);
    updateStallWatch();
    m_position = 0.0;
    emit positionChanged();
    publishDuration(std::max<qint64>(0, m_join->startedLengthMs()));
    PlaybackPolicy::Facts facts;
    facts.playerPlaying = player()->state() == QMediaPlayer::PlayingState;
    handle(Report::JoinTaken, facts);
}

void MpvController::onJoinedLength(qint64 lengthMs)
{
    if (!m_landing->active() && m_knownLengthMs <= 0 && lengthMs > 0)
        publishDuration(lengthMs);
}

void MpvController::holdEndNear(qint64 positionMs)
{
    // A sink left with no stream may wait for its whole buffer (2 s on a
    // null sink) before it mixes in the next song's; a paused, corked one
    // holds it ready. Only a plain file is opened again for it: a pipe whose
    // writer has gone would block the open (on this thread), a stream would
    // be fetched anew.
    if (!m_players->hasEndHolder() || m_players->holdsEnd() || m_duration <= 0
            || positionMs < qint64(m_duration * 1000.0) - endHoldLeadMs
            || player()->state() != QMediaPlayer::PlayingState || m_state != State::Playing
            || !QFileInfo(m_song.toLocalFile()).isFile())
        return;
    m_players->holdEnd(m_songMedia);
}

void MpvController::onMediaChanged(const QMediaContent &media)
{
    // Qt 5.6 takes a file that reads as text (every byte of its start
    // printable) for a playlist, and would play whatever its lines name in
    // its place, or nothing, without an error. A song is never a playlist.
    if (!media.playlist())
        return;
    nothingLoaded(QStringLiteral("taken for a playlist"));
    // Not from inside the player's own report: it goes on to set up the
    // playlist's first item once this returns.
    QPointer<QMediaPlayer> taken = player();
    QTimer::singleShot(0, this, [taken] {
        if (taken && taken->media().playlist())
            taken->setMedia(QMediaContent());
    });
}

void MpvController::nothingLoaded(const QString &reason)
{
    PlaybackPolicy::Facts facts;
    facts.errorSinceLoad = m_errorSinceLoad;
    m_errorSinceLoad = true;
    m_errorText = reason;
    handle(Report::NothingLoaded, facts);
}

void MpvController::onError(QMediaPlayer::Error error)
{
    m_error = error;
    m_errorText = player()->errorString();
    m_errorSinceLoad = true;
    PlaybackPolicy::Facts facts;
    facts.playerStopped = player()->state() == QMediaPlayer::StoppedState;
    bool outputs = false;
    if (!player()->media().isNull()) {
        // The server is asked only when neither the moment nor the text tells.
        const bool told = withinOutputMoment() || PlaybackPolicy::isOutputFailureText(m_errorText);
        outputs = told || PlaybackPolicy::errorIsOutputs(m_errorText, false, output());
    }
    if (!outputs && m_join->isHandedOver() && PlaybackPolicy::followsPlayer(m_state) && m_state != State::Idle) {
        // The song handed over to follow this one cannot play, and its
        // error has stopped the stream under this one, which may still have
        // had seconds to play (a short song is read to its end as it
        // loads). This one is loaded again where it stood and plays out on
        // its own; at its end the queue goes on as it always does (the next
        // song, loaded afresh, fails again and is passed over).
        qWarning() << "MpvController: the song to follow cannot play:" << m_errorText << "; this one plays out on its own";
        m_join->setFollowing(m_songUri, QByteArray());
        m_standingMs = qint64(m_position * 1000.0);
        handle(Report::FollowingFailed);
        return;
    }
    handle(outputs ? Report::OutputError : Report::SongError, facts);
}

// ---- the stall watch's reports --------------------------------------------------

void MpvController::onStalled(qint64 positionMs)
{
    PlaybackPolicy::Facts facts;
    facts.attemptUnderway = m_reloadStartedMs >= 0 && nowMs() - m_reloadStartedMs < m_timing.outputMomentMs;
    const bool waiting = !PlaybackPolicy::followsPlayer(m_state) && m_state != State::Reloading
                         && m_state != State::ReloadingPaused;
    // Nothing to ask the server while a paused song waits or a reload after
    // a lost output is under way (the policy would do nothing either).
    if (waiting && (!PlaybackPolicy::wantsPlaying(m_state) || (m_state == State::Returning && facts.attemptUnderway)))
        return;
    m_lastOutput = output();
    facts.output = m_lastOutput;
    m_standingMs = positionMs;
    handle(Report::Stalled, facts);
}

void MpvController::onEndedUnreported()
{
    PlaybackPolicy::Facts facts;
    facts.output = output();
    m_standingMs = m_stallWatch->standingAtMs();
    handle(Report::EndedUnreported, facts);
}

void MpvController::onOutputChanged()
{
    // A watch that follows the server says at once when it is back: no need
    // to wait for the next look. Except for a held sink let go: a stream
    // loaded the moment it was let go was heard 0.1 s past where the song
    // stood (one hold in four, on both Qts); loaded at the stall watch's
    // next look, within 0.1 s, it goes on where it stood.
    if (PlaybackPolicy::waitsForOutput(m_state) && PlaybackPolicy::wantsPlaying(m_state)
            && m_state != State::SinkHeld)
        onStalled(m_stallWatch->standingAtMs());
}

// ---- loads ----------------------------------------------------------------------

void MpvController::reloadAt(qint64 positionMs)
{
    reloadAt(positionMs, m_songMedia);
}

void MpvController::reloadAt(qint64 positionMs, const QMediaContent &media)
{
    m_recovering = false;
    m_creepUntilMs = -1;
    endKeptSeek();
    // A new pipeline: whatever was handed to the last one goes with it.
    m_join->dropHandover();
    // A wedged pipeline does not come back by itself, and a rewind or a seek
    // goes to the same pipeline; a new load builds a new one. A player that
    // went through a lost output is made afresh first.
    m_players->ready();
    applyVolume();
    m_landing->begin(positionMs);
    player()->setMedia(media);
    // Where the format can seek before it plays, the backend goes there
    // first; where it cannot, the landing seeks once it can.
    player()->setPosition(m_landing->targetMs());
    if (PlaybackPolicy::wantsPlaying(m_state))
        player()->play();
    else
        player()->pause();
}

void MpvController::resumeWithFreshStream()
{
    // The backend reported the place when it paused.
    const qint64 at = qint64(m_position * 1000.0);
    const QMediaContent media = m_songMedia;
    // The paused player keeps its (corked) stream until the new one sounds,
    // so the sink stays ready to mix it in at once, as at a song change.
    m_players->swap(m_timing.previousSongHoldMs);
    // Resumed by the audio policy, it plays: it holds its stream paused.
    if (m_players->previous()->state() == QMediaPlayer::PlayingState)
        m_players->previous()->pause();
    reloadAt(at, media);
}

void MpvController::applyVolume()
{
    const int volume = qMin(m_volume, playerFullVolume);
    const bool muted = m_landing->muted() || m_keptSeekMuted;
    player()->setVolume(muted ? 0 : volume);
    // Playing muted towards a place, any report may be the one that says it
    // is there, and the sound comes back only then: reported often, it is
    // heard as it lands, not up to a whole interval past the place.
    player()->setNotifyInterval(muted ? mutedReportMs : positionReportMs);
    m_players->previous()->setVolume(volume);
}
