#include "playback/playerpair.h"

#include <utility>

PlayerPair::PlayerPair(std::function<void(QMediaPlayer *)> setUp, bool keepEnd, QObject *parent)
    : QObject(parent)
    , m_setUp(std::move(setUp))
    , m_keepsEnd(keepEnd)
{
    m_current = make();
    m_previous = make();
    listenTo(m_current);
    m_releasePrevious.setSingleShot(true);
    connect(&m_releasePrevious, &QTimer::timeout, this, &PlayerPair::releasePrevious);
}

QMediaPlayer *PlayerPair::make()
{
    // A child of the pair's owner, as the one player of old was the
    // controller's child: it dies with it.
    auto *player = new QMediaPlayer(parent() ? parent() : this);
    ++m_made;
    if (m_setUp)
        m_setUp(player);
    return player;
}

void PlayerPair::listenTo(QMediaPlayer *player)
{
    for (const QMetaObject::Connection &connection : std::as_const(m_listening))
        disconnect(connection);
    m_listening.clear();
    m_listening << connect(player, &QMediaPlayer::mediaStatusChanged, this, &PlayerPair::mediaStatusChanged)
                << connect(player, &QMediaPlayer::stateChanged, this, &PlayerPair::stateChanged)
                << connect(player, &QMediaPlayer::positionChanged, this, &PlayerPair::positionChanged)
                << connect(player, &QMediaPlayer::durationChanged, this, &PlayerPair::durationChanged)
                << connect(player, &QMediaPlayer::seekableChanged, this, &PlayerPair::seekableChanged)
                << connect(player, &QMediaPlayer::mediaChanged, this, &PlayerPair::mediaChanged)
                // error() is overloaded with the getter, so this one goes by signature.
                << connect(player, SIGNAL(error(QMediaPlayer::Error)), this, SIGNAL(error(QMediaPlayer::Error)));
}

void PlayerPair::swap(int holdPreviousMs)
{
    std::swap(m_current, m_previous);
    listenTo(m_current);
    if (holdPreviousMs > 0 && !isWorn(m_previous))
        m_releasePrevious.start(holdPreviousMs);
    else
        releasePrevious();
    ready();
}

QMediaPlayer *PlayerPair::ready()
{
    if (isWorn(m_current))
        renew(m_current);
    return m_current;
}

void PlayerPair::releasePrevious()
{
    m_releasePrevious.stop();
    if (isWorn(m_previous))
        renew(m_previous);
    else if (!m_previous->media().isNull())
        m_previous->setMedia(QMediaContent());
    if (m_endHolder && isWorn(m_endHolder))
        renew(m_endHolder);
    else if (holdsEnd())
        m_endHolder->setMedia(QMediaContent());
}

void PlayerPair::releasePreviousIn(int ms)
{
    m_releasePrevious.start(ms);
}

void PlayerPair::holdEnd(const QMediaContent &media)
{
    if (!m_keepsEnd)
        return;
    if (!m_endHolder || isWorn(m_endHolder)) {
        if (m_endHolder)
            renew(m_endHolder);
        else
            m_endHolder = make();
        // Not heard from: its reports are nobody's news. It never sounds.
        m_endHolder->setVolume(0);
    }
    m_endHolder->setMedia(media);
    m_endHolder->pause();
}

void PlayerPair::wear(QMediaPlayer *player)
{
    if (player && !m_worn.contains(player))
        m_worn << player;
}

void PlayerPair::wearBoth()
{
    wear(m_current);
    wear(m_previous);
    wear(m_endHolder);
}

QMediaPlayer *PlayerPair::renew(QMediaPlayer *player)
{
    m_worn.removeAll(player);
    QMediaPlayer *fresh = make();
    if (player == m_current) {
        m_current = fresh;
        listenTo(fresh);
    } else if (player == m_endHolder) {
        m_endHolder = fresh;
        fresh->setVolume(0);
    } else {
        m_previous = fresh;
    }
    // Its pipeline goes now, not once the player is deleted: pulsesink
    // shares one server connection among the streams of a process, and a
    // connection to a server that is gone, kept by any stream of ours, is
    // handed to every new one, which then fails "Connection terminated".
    player->disconnect(this);
    player->setMedia(QMediaContent());
    // It may be in the middle of a report of its own; it goes once that is done.
    player->deleteLater();
    return fresh;
}
