/*
 * Puts a player on the session bus through two D-Bus adaptors that keep no playback state of their
 * own. Method calls and property reads go in to MprisService, while its signals come out again as
 * Seeked and PropertiesChanged. Both adaptors are children of the service, so they are destroyed
 * with it and the pointer they hold stays valid.
 */
#include "remote/mprisadaptors.h"

#include "remote/mprisservice.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QMetaClassInfo>

// ---- org.mpris.MediaPlayer2 -------------------------------------------------

MprisRootAdaptor::MprisRootAdaptor(MprisService *service)
    : QDBusAbstractAdaptor(service)
{
}

QString MprisRootAdaptor::identity() const
{
    return QStringLiteral("orbiloop");
}

QString MprisRootAdaptor::desktopEntry() const
{
    return QStringLiteral("orbiloop");
}

QStringList MprisRootAdaptor::supportedUriSchemes() const
{
    return MprisService::supportedUriSchemes();
}

QStringList MprisRootAdaptor::supportedMimeTypes() const
{
    return MprisService::supportedMimeTypes();
}

// ---- org.mpris.MediaPlayer2.Player ------------------------------------------

MprisPlayerAdaptor::MprisPlayerAdaptor(MprisService *service)
    : QDBusAbstractAdaptor(service)
    , m_service(service)
{
    connect(service, &MprisService::seeked, this, &MprisPlayerAdaptor::Seeked);
    // QtDBus does not send PropertiesChanged for an adaptor's properties by itself, so the
    // service's changes are passed on by hand.
    connect(service, &MprisService::playerPropertiesChanged, this, &MprisPlayerAdaptor::sendPropertiesChanged);
}

QString MprisPlayerAdaptor::playbackStatus() const
{
    return m_service->playbackStatus();
}

void MprisPlayerAdaptor::setRate(double rate)
{
    // A rate of 0 is taken as a pause; any other value is dropped without an error.
    if (rate == 0.0)
        m_service->pause();
}

QVariantMap MprisPlayerAdaptor::metadata() const
{
    return m_service->metadata();
}

double MprisPlayerAdaptor::volume() const
{
    return m_service->volume();
}

void MprisPlayerAdaptor::setVolume(double volume)
{
    m_service->setVolume(volume);
}

qlonglong MprisPlayerAdaptor::position() const
{
    return m_service->positionUs();
}

bool MprisPlayerAdaptor::hasSongs() const
{
    return m_service->hasSongs();
}

bool MprisPlayerAdaptor::canPause() const
{
    // Pausing needs a song that is loaded, not just a queue with songs in it, which is what
    // hasSongs() tells.
    return m_service->hasCurrentSong();
}

bool MprisPlayerAdaptor::canSeek() const
{
    return m_service->canSeek();
}

void MprisPlayerAdaptor::Next()
{
    m_service->next();
}

void MprisPlayerAdaptor::Previous()
{
    m_service->previous();
}

void MprisPlayerAdaptor::Pause()
{
    m_service->pause();
}

void MprisPlayerAdaptor::PlayPause()
{
    m_service->playPause();
}

void MprisPlayerAdaptor::Stop()
{
    m_service->stop();
}

void MprisPlayerAdaptor::Play()
{
    m_service->play();
}

void MprisPlayerAdaptor::Seek(qlonglong Offset)
{
    m_service->seekBy(Offset);
}

void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath &TrackId, qlonglong Position)
{
    // The track id is handed over as its plain path, and nothing is checked here: matching it to
    // the current song is up to the service.
    m_service->setPosition(TrackId.path(), Position);
}

void MprisPlayerAdaptor::OpenUri(const QString &Uri, const QDBusMessage &message)
{
    if (m_service->openUri(Uri))
        return;
    // A URI outside the queue cannot be played: say so, rather than answer
    // as if it were.
    message.setDelayedReply(true);
    // Marked as delayed, the call gets no automatic reply from QtDBus, so this error is the single
    // answer the caller receives. On success the early return leaves the normal empty reply to
    // QtDBus.
    QDBusConnection::sessionBus().send(
        message.createErrorReply(QDBusError::NotSupported, QStringLiteral("Only songs of the queue can be opened")));
}

void MprisPlayerAdaptor::sendPropertiesChanged(const QVariantMap &changed) const
{
    const QMetaObject *meta = metaObject();
    // The name is read from the same class info QtDBus uses to export the adaptor, so the signal
    // cannot name a different interface.
    const QString interface = QString::fromLatin1(meta->classInfo(meta->indexOfClassInfo("D-Bus Interface")).value());
    QDBusMessage signal = QDBusMessage::createSignal(MprisService::objectPath,
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
    // The argument order is fixed by the D-Bus properties interface: interface name, changed
    // values, then names of properties whose value must be fetched anew. The last list is empty
    // because the new values travel in the map.
    signal << interface << changed << QStringList();
    QDBusConnection::sessionBus().send(signal);
}
