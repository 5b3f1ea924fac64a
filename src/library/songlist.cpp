/*
 * Passes the scan's result to its readers through three context properties and keeps no copy of
 * its own. publish() sets them; the member functions look them up again in the engine's root
 * context at each call, so they find only what was published there.
 */
#include "library/songlist.h"

#include "library/songscan.h"

#include <QDir>
#include <QQmlContext>

namespace {
const QString songsName = QStringLiteral("songs");
const QString lookedInName = QStringLiteral("songsLookedIn");
const QString placesName = QStringLiteral("songPlaces");
}

SongList::SongList(QQmlEngine *engine, QObject *parent)
    : QObject(parent)
    , engine(engine)
{
}

void SongList::publish(QQmlContext *context, const SongLibrary &library)
{
    context->setContextProperty(songsName, QVariant(library.songs));
    context->setContextProperty(lookedInName, library.lookedIn);
    context->setContextProperty(placesName, library.places);
}

QStringList SongList::placesIn(const QQmlContext *context)
{
    return context ? context->contextProperty(placesName).toStringList() : QStringList();
}

QVariantList SongList::songsIn(const QQmlContext *context)
{
    // The list is shared, not copied.
    return context ? context->contextProperty(songsName).toList() : QVariantList();
}

QVariantList SongList::songs() const
{
    // The QPointer turns null once the engine is destroyed; the list then reads as empty.
    return songsIn(engine ? engine->rootContext() : nullptr);
}

int SongList::count() const
{
    return songs().size();
}

QVariantMap SongList::at(int index) const
{
    const QVariantList list = songs();
    return index >= 0 && index < list.size() ? list.at(index).toMap() : QVariantMap();
}

QString SongList::lookedIn() const
{
    // With nothing published the string is empty, and shownPath() returns it unchanged.
    return shownPath(engine ? engine->rootContext()->contextProperty(lookedInName).toString() : QString());
}

QString SongList::shownPath(const QString &path)
{
    const QString home = QDir::homePath();
    // With "/" as home, the root itself would be shown as "~".
    if (home.isEmpty() || home == QLatin1String("/"))
        return path;
    if (path == home)
        return QStringLiteral("~");
    // The added slash keeps "/home/user2/a" from matching the home "/home/user";
    // "/home/user/Music" loses its first 10 characters and becomes "~/Music".
    if (path.startsWith(home + QLatin1Char('/')))
        return QLatin1Char('~') + path.mid(home.size());
    return path;
}
