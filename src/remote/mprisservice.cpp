#include "remote/mprisservice.h"

#include "remote/mprisadaptors.h"
#include "playback/mpvcontroller.h"
#include "playback/playqueue.h"
#include "library/songdetails.h"
#include "library/songlist.h"
#include "library/songscan.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QQmlContext>
#include <QQmlEngine>
#include <QUrl>
#include <QtMath>

const QString MprisService::serviceName = QStringLiteral("org.mpris.MediaPlayer2.orbiloop");
const QString MprisService::objectPath = QStringLiteral("/org/mpris/MediaPlayer2");

namespace {
const QString noTrackId = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");
const QString trackIdPrefix = QStringLiteral("/org/orbiloop/track/");
constexpr double usPerSecond = 1e6;
constexpr qlonglong usPerMs = 1000;
// The controller's 0..150 volume is MPRIS's 0..1.5.
constexpr double controllerVolumePerUnit = 100.0;
constexpr double maxVolume = MpvController::maxVolume / controllerVolumePerUnit;
}

MprisService *MprisService::attach(QObject *window, QObject *parent)
{
    MpvController *controller = window ? window->findChild<MpvController *>() : nullptr;
    if (!controller) {
        qWarning("MPRIS remote control off: the window has no MpvController");
        return nullptr;
    }
    PlayQueue *queue = window->findChild<PlayQueue *>();
    if (!queue) {
        qWarning("MPRIS remote control off: the window has no PlayQueue");
        return nullptr;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qWarning("MPRIS remote control off: no session bus");
        return nullptr;
    }
    MprisService *service = new MprisService(window, controller, queue, parent);
    new MprisRootAdaptor(service);
    new MprisPlayerAdaptor(service);
    // The object goes up before the name, so that whoever sees the name
    // appear finds the player behind it.
    if (!bus.registerObject(objectPath, service, QDBusConnection::ExportAdaptors)) {
        qWarning("MPRIS remote control off: %s is taken on the session bus", qPrintable(objectPath));
        delete service;
        return nullptr;
    }
    // A second player (another instance running) takes a name of its own,
    // as MPRIS has it: the usual one with ".instance<pid>" added.
    const QString instanceName = serviceName + QStringLiteral(".instance")
                                 + QString::number(QCoreApplication::applicationPid());
    QString name = serviceName;
    if (!bus.registerService(name)) {
        name = instanceName;
        if (!bus.registerService(name)) {
            qWarning("MPRIS remote control off: neither %s nor %s can be had on the session bus",
                     qPrintable(serviceName), qPrintable(instanceName));
            bus.unregisterObject(objectPath);
            delete service;
            return nullptr;
        }
    }
    qDebug("MPRIS remote control on as %s", qPrintable(name));
    return service;
}

MprisService::MprisService(QObject *window, MpvController *controller, PlayQueue *queue, QObject *parent)
    : QObject(parent)
    , m_window(window)
    , m_controller(controller)
    , m_queue(queue)
    , m_details(window->findChild<SongDetails *>())
{
    m_clock.start();
    m_publishTimer.setSingleShot(true);
    m_publishTimer.setInterval(0);
    connect(&m_publishTimer, &QTimer::timeout, this, &MprisService::publishChanges);

    // A song already loading or playing keeps its length.
    m_loadedIndex = currentIndex();
    takeLength();
    m_seekWatch.restart(reportedPositionMs(), m_clock.elapsed(), isAdvancing());

    connect(controller, &MpvController::playerStateChanged, this, &MprisService::onPlayerStateChanged);
    connect(controller, &MpvController::volumeChanged, this, &MprisService::schedulePublish);
    connect(controller, &MpvController::durationChanged, this, [this]() {
        takeLength();
        schedulePublish();
    });
    connect(controller, &MpvController::stateChanged, this, &MprisService::onControllerStateChanged);
    connect(controller, &MpvController::positionChanged, this, &MprisService::onPositionReported);
    // The title and url come from the list by index, so the index says it all.
    connect(queue, &PlayQueue::currentIndexChanged, this, &MprisService::onSongChosen);
    if (m_details)
        connect(m_details.data(), &SongDetails::tagsChanged, this, &MprisService::schedulePublish);

    m_publishedTrack = currentTrack();
    m_published = simpleProperties();
}

// ---- what is reported -------------------------------------------------------

QVariantList MprisService::songs() const
{
    return SongList::songsIn(m_window ? QQmlEngine::contextForObject(m_window) : nullptr);
}

int MprisService::currentIndex() const
{
    // A queue that is gone also gives -1, so callers need one test only for "no current song".
    return m_queue ? m_queue->currentIndex() : -1;
}

bool MprisService::hasSongs() const
{
    return !songs().isEmpty();
}

bool MprisService::hasCurrentSong() const
{
    const int index = currentIndex();
    // The index and the list come from different objects, so both ends are checked: with three
    // songs 0 to 2 pass, -1 and 3 do not.
    return index >= 0 && index < songs().size();
}

QString MprisService::trackIdFor(int index)
{
    // The id names a place in the list, not a file: index 3 gives /org/orbiloop/track/3.
    // setPosition() compares these strings to recognise a request meant for another song.
    return index < 0 ? noTrackId : trackIdPrefix + QString::number(index);
}

MprisService::Track MprisService::currentTrack() const
{
    Track track;
    const QVariantList list = songs();
    const int index = currentIndex();
    if (index < 0 || index >= list.size())
        return track;
    // Title and url come from the same entry as the index, so no listener
    // ever sees the new song under the old title.
    const QVariantMap song = list.at(index).toMap();
    track.index = index;
    track.title = song.value(QStringLiteral("title")).toString();
    const QString songUrl = song.value(QStringLiteral("url")).toString();
    // Listeners expect a proper URI: spaces and non-ASCII letters encoded.
    track.url = QUrl(songUrl).toString(QUrl::FullyEncoded);
    track.lengthUs = durationUs();
    track.tagged = taggedMetadata(songUrl);
    return track;
}

QVariantMap MprisService::taggedMetadata(const QString &songUrl) const
{
    QVariantMap map;
    if (!m_details || m_details->url() != songUrl)
        return map;
    // Only what the tags say: a key with nothing in it tells a listener
    // nothing, and some show it as an empty line.
    const SongTags &tags = m_details->tags();
    if (!tags.title.isEmpty())
        map.insert(QStringLiteral("xesam:title"), tags.title);
    if (!tags.artists.isEmpty())
        map.insert(QStringLiteral("xesam:artist"), tags.artists);
    if (!tags.albumArtists.isEmpty())
        map.insert(QStringLiteral("xesam:albumArtist"), tags.albumArtists);
    if (!tags.album.isEmpty())
        map.insert(QStringLiteral("xesam:album"), tags.album);
    if (tags.trackNumber > 0)
        map.insert(QStringLiteral("xesam:trackNumber"), tags.trackNumber);
    if (!m_details->artUrl().isEmpty())
        map.insert(QStringLiteral("mpris:artUrl"), m_details->artUrl());
    return map;
}

QVariantMap MprisService::metadata() const
{
    const Track track = currentTrack();
    QVariantMap map;
    map.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(trackIdFor(track.index))));
    if (track.index < 0)
        return map;
    map.insert(QStringLiteral("xesam:title"), track.title);
    map.insert(QStringLiteral("xesam:url"), track.url);
    if (track.lengthUs > 0)
        map.insert(QStringLiteral("mpris:length"), track.lengthUs);
    // The tags' title over the file name's, where they have one.
    for (auto it = track.tagged.constBegin(); it != track.tagged.constEnd(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

QString MprisService::playbackStatus() const
{
    // Without a controller the 0 equals QMediaPlayer::StoppedState and falls through to the
    // default.
    switch (m_controller ? m_controller->playerState() : 0) {
    case QMediaPlayer::PlayingState:
        return QStringLiteral("Playing");
    case QMediaPlayer::PausedState:
        return QStringLiteral("Paused");
    default:
        return QStringLiteral("Stopped");
    }
}

bool MprisService::isAdvancing() const
{
    return m_controller && m_controller->playerState() == QMediaPlayer::PlayingState;
}

qint64 MprisService::reportedPositionMs() const
{
    return m_controller ? qMax<qint64>(0, qRound64(m_controller->position() * 1000.0)) : 0;
}

qlonglong MprisService::positionUs() const
{
    // The controller's last report (at most 150 ms old while playing), never
    // a query of the pipeline: clients read the position right after a
    // change of PlaybackStatus, i.e. right after play(), and a query there
    // is what can trip the sound server's clock (docs/playback-stalls.md).
    return reportedPositionMs() * usPerMs;
}

void MprisService::takeLength()
{
    // A stop reports a length of 0; the song keeps its length, so that it
    // stays seekable when it is played again. A new song starts unknown
    // (onControllerStateChanged) until its own length is reported.
    const qlonglong lengthMs = m_controller ? qRound64(m_controller->duration() * 1000.0) : 0;
    if (lengthMs <= 0)
        return;
    const qlonglong lengthUs = lengthMs * usPerMs;
    // The same song's length, estimated afresh: told again only once it
    // has moved by a second (an estimate wanders by milliseconds).
    if (m_durationIndex == currentIndex() && m_durationIndex >= 0 && qAbs(lengthUs - m_lengthUs) < lengthStepUs)
        return;
    m_lengthUs = lengthUs;
    m_durationIndex = currentIndex();
}

qlonglong MprisService::durationUs() const
{
    return m_durationIndex >= 0 && m_durationIndex == currentIndex() ? m_lengthUs : 0;
}

double MprisService::volume() const
{
    return m_controller ? m_controller->volume() / controllerVolumePerUnit : 0.0;
}

bool MprisService::canSeek() const
{
    // A length of 0 means it is not known. seekBy() and setPosition() need the end of the song as
    // their limit, so both give up then.
    return durationUs() > 0;
}

QStringList MprisService::supportedUriSchemes()
{
    return QStringList(QStringLiteral("file"));
}

QStringList MprisService::supportedMimeTypes()
{
    // One or more MIME types per accepted extension, in the scan's order.
    static const QHash<QString, QStringList> byExtension = {
        { QStringLiteral("mp3"), { QStringLiteral("audio/mpeg") } },
        { QStringLiteral("m4a"), { QStringLiteral("audio/mp4"), QStringLiteral("audio/x-m4a") } },
        { QStringLiteral("aac"), { QStringLiteral("audio/aac") } },
        { QStringLiteral("ogg"), { QStringLiteral("audio/ogg"), QStringLiteral("audio/x-vorbis+ogg") } },
        { QStringLiteral("oga"), { QStringLiteral("audio/ogg") } },
        { QStringLiteral("wav"), { QStringLiteral("audio/x-wav"), QStringLiteral("audio/wav") } },
        { QStringLiteral("flac"), { QStringLiteral("audio/flac"), QStringLiteral("audio/x-flac") } },
        { QStringLiteral("wma"), { QStringLiteral("audio/x-ms-wma") } },
    };
    QStringList types;
    for (const QString &extension : SongScan::extensions()) {
        // An extension without an entry in the table yields an empty list and adds no type.
        for (const QString &type : byExtension.value(extension)) {
            // Extensions can share a type: ogg and oga both lead to audio/ogg, which is listed
            // once.
            if (!types.contains(type))
                types.append(type);
        }
    }
    return types;
}

// ---- change signals ---------------------------------------------------------

QVariantMap MprisService::simpleProperties() const
{
    // The keys must equal the property names of the player adaptor, since publishChanges() hands
    // them on unaltered.
    QVariantMap properties;
    properties.insert(QStringLiteral("PlaybackStatus"), playbackStatus());
    properties.insert(QStringLiteral("Volume"), volume());
    properties.insert(QStringLiteral("CanGoNext"), hasSongs());
    properties.insert(QStringLiteral("CanGoPrevious"), hasSongs());
    properties.insert(QStringLiteral("CanPlay"), hasSongs());
    properties.insert(QStringLiteral("CanPause"), hasCurrentSong());
    properties.insert(QStringLiteral("CanSeek"), canSeek());
    return properties;
}

void MprisService::schedulePublish()
{
    // A publication already due takes this change too: it reads the state
    // as it is then.
    if (m_publishTimer.isActive())
        return;
    const qint64 sinceMs = m_clock.elapsed() - m_publishedAtMs;
    m_publishTimer.start(int(qMax<qint64>(0, m_publishGapMs - sinceMs)));
}

void MprisService::publishChanges()
{
    const QVariantMap now = simpleProperties();

    QVariantMap changed;
    for (auto it = now.constBegin(); it != now.constEnd(); ++it) {
        if (m_published.value(it.key()) != it.value())
            changed.insert(it.key(), it.value());
    }
    const Track track = currentTrack();
    if (!(track == m_publishedTrack))
        changed.insert(QStringLiteral("Metadata"), metadata());
    if (changed.isEmpty())
        return;
    m_published = now;
    m_publishedTrack = track;
    m_publishedAtMs = m_clock.elapsed();
    emit playerPropertiesChanged(changed);
}

void MprisService::onControllerStateChanged()
{
    // "loading" is only ever set by loadFile: a song starts at 0. Another
    // song is news of its own (its Metadata), and listeners take its
    // position to start at 0 without being told. The same song started over
    // (a single song repeating, or loaded again) is a jump back within it,
    // unless it stood at 0 already.
    if (m_controller && m_controller->state() == QLatin1String("loading")) {
        const int index = currentIndex();
        const bool sameSong = index == m_loadedIndex;
        m_loadedIndex = index;
        m_durationIndex = -1;
        const bool atStart = m_seekWatch.positionMs() == 0;
        m_seekWatch.restart(0, m_clock.elapsed(), true);
        if (sameSong && !atStart)
            emit seeked(0);
    }
    schedulePublish();
}

void MprisService::onSongChosen()
{
    // Another song starts at 0, and its player may report that while it
    // takes the new media, before "loading": not a jump within a song.
    m_seekWatch.restart(0, m_clock.elapsed(), isAdvancing());
    schedulePublish();
}

void MprisService::onPlayerStateChanged()
{
    // Time paused is time the song stood still; the watch would otherwise
    // judge the first report after a pause or a resume by the old state.
    m_seekWatch.setAdvancing(isAdvancing(), m_clock.elapsed());
    schedulePublish();
}

void MprisService::onPositionReported()
{
    if (!m_controller)
        return;
    const qint64 positionMs = reportedPositionMs();
    if (m_seekWatch.report(positionMs, m_clock.elapsed(), isAdvancing()))
        emit seeked(positionMs * usPerMs);
}

// ---- what is asked for ------------------------------------------------------

void MprisService::next()
{
    if (m_queue)
        m_queue->next();
}

void MprisService::previous()
{
    if (m_queue)
        m_queue->previous();
}

void MprisService::playPause()
{
    // Without a current song there is nothing to toggle, so play() picks one.
    if (!hasCurrentSong())
        play();
    else if (m_controller)
        m_controller->togglePause();
}

void MprisService::play()
{
    // With songs but no current one, the queue loads the first. An empty list leaves nothing to
    // do.
    if (!hasCurrentSong()) {
        if (hasSongs() && m_queue)
            m_queue->load(0);
    } else if (m_controller) {
        m_controller->play();
    }
}

void MprisService::pause()
{
    // isAdvancing() is true only while the controller exists, so the pointer needs no test of its
    // own. A pause request while paused or stopped changes nothing.
    if (isAdvancing())
        m_controller->doPause();
}

void MprisService::stop()
{
    if (m_controller)
        m_controller->doStop();
}

void MprisService::seekTo(qlonglong positionUs)
{
    // The watch first: the backend may report the new position from inside
    // the seek, and that report is this jump, not another one.
    m_seekWatch.restart(positionUs / usPerMs, m_clock.elapsed(), isAdvancing());
    m_controller->seek(positionUs / usPerSecond);
    emit seeked(positionUs);
}

void MprisService::seekBy(qlonglong offsetUs)
{
    if (!canSeek())
        return;
    // Compared as the distance left, never as a sum that could overflow: any
    // offset reaching the end (up to INT64_MAX) is the next song, and any
    // going back past the start (down to INT64_MIN) is the start. The
    // position is at least 0, so position + offset below the length fits.
    const qlonglong fromUs = positionUs();
    const qlonglong leftUs = durationUs() - fromUs;
    if (offsetUs >= leftUs)
        next();
    else
        seekTo(qMax<qlonglong>(0, fromUs + offsetUs));
}

void MprisService::setPosition(const QString &trackId, qlonglong positionUs)
{
    if (!hasCurrentSong() || trackId != trackIdFor(currentIndex()) || !canSeek())
        return;
    // Both ends count as inside the song. Unlike in seekBy(), a position outside is dropped, not
    // limited or turned into a song change.
    if (positionUs < 0 || positionUs > durationUs())
        return;
    seekTo(positionUs);
}

bool MprisService::openUri(const QString &uri)
{
    const QUrl wanted(uri, QUrl::TolerantMode);
    const QVariantList list = songs();
    for (int i = 0; i < list.size(); ++i) {
        const QUrl song(list.at(i).toMap().value(QStringLiteral("url")).toString(), QUrl::TolerantMode);
        // Only songs already in the list can be opened, and the first match wins. Both sides are
        // parsed tolerantly and their path segments normalised, so /music/./a.mp3 finds
        // /music/a.mp3. An invalid URI matches nothing.
        if (wanted.isValid() && song.matches(wanted, QUrl::NormalizePathSegments)) {
            if (m_queue)
                m_queue->load(i);
            return true;
        }
    }
    return false;
}

void MprisService::setVolume(double volume)
{
    // NaN lies nowhere in the range, so it leaves the volume as it was.
    if (!m_controller || qIsNaN(volume))
        return;
    // Values outside the range are limited, not refused: -0.2 becomes 0, and 1.8 becomes 1.5,
    // which reaches the controller as 150.
    const double limited = qBound(0.0, volume, maxVolume);
    m_controller->setVolume(qRound(limited * controllerVolumePerUnit));
}
