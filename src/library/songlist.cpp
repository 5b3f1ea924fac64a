#include "library/songlist.h"

#include <QQmlContext>

SongList::SongList(QQmlEngine *engine, QObject *parent)
    : QObject(parent)
    , engine(engine)
{
}

QVariantList SongList::songsIn(const QQmlContext *context)
{
    // The list is shared, not copied.
    return context ? context->contextProperty(QStringLiteral("songs")).toList() : QVariantList();
}

QVariantList SongList::songs() const
{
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
