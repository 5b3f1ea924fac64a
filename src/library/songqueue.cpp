/*
 * Looks up the `songs` property in the engine's root context on each call and caches nothing, so
 * count() and at() follow whatever list is set there.
 */
#include "library/songqueue.h"

#include <QQmlContext>

SongQueue::SongQueue(QQmlEngine *engine, QObject *parent)
    : QObject(parent)
    , engine(engine)
{
}

QVariantList SongQueue::songsIn(const QQmlContext *context)
{
    // The list is shared, not copied.
    return context ? context->contextProperty(QStringLiteral("songs")).toList() : QVariantList();
}

QVariantList SongQueue::songs() const
{
    return songsIn(engine ? engine->rootContext() : nullptr);
}

int SongQueue::count() const
{
    return songs().size();
}

QVariantMap SongQueue::at(int index) const
{
    const QVariantList list = songs();
    // With 3 songs, 0 to 2 give an entry, -1 and 3 an empty map.
    return index >= 0 && index < list.size() ? list.at(index).toMap() : QVariantMap();
}
