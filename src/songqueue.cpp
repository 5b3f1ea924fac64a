/*
 * Looks the song list up in the engine's root context on each call and keeps no copy that could go
 * stale.
 */
#include "songqueue.h"

#include <QQmlContext>

SongQueue::SongQueue(QQmlEngine *engine, QObject *parent)
    : QObject(parent)
    , engine(engine)
{
}

QVariantList SongQueue::songs() const
{
    // The list is shared, not copied.
    return engine ? engine->rootContext()->contextProperty(QStringLiteral("songs")).toList() : QVariantList();
}

int SongQueue::count() const
{
    return songs().size();
}

QVariantMap SongQueue::at(int index) const
{
    const QVariantList list = songs();
    // An index out of range gives an empty map.
    return index >= 0 && index < list.size() ? list.at(index).toMap() : QVariantMap();
}
