#ifndef ORBILOOP_SONGLIST_H
#define ORBILOOP_SONGLIST_H

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

class QQmlContext;
struct SongLibrary;

// The scanned song list as the screen reads it: its length and one entry at
// a time. Reading the `songs` context property from JavaScript converts the
// whole list into JavaScript objects at every access, which with 10,000
// songs takes longer than the rest of the screen's creation; this reads the
// same list where it lies, in the engine's root context.
class SongList : public QObject
{
    Q_OBJECT
public:
    explicit SongList(QQmlEngine *engine, QObject *parent = nullptr);

    // Sets the context properties this reads: `songs`, the list,
    // `songsLookedIn`, where it was looked for, and `songPlaces`, the
    // folders its songs lie in.
    static void publish(QQmlContext *context, const SongLibrary &library);
    // The published list as the context (or the root context above it)
    // holds it; empty without a context.
    static QVariantList songsIn(const QQmlContext *context);
    static QStringList placesIn(const QQmlContext *context);
    // A path as the user is shown it: below the home directory written
    // from "~".
    static QString shownPath(const QString &path);

    Q_INVOKABLE int count() const;
    // The entry at index; an empty map outside the list.
    Q_INVOKABLE QVariantMap at(int index) const;
    // The directory (or the one file) the songs were looked for in, as the
    // user is shown it: below the home directory written from "~"; empty
    // when nothing was published.
    Q_INVOKABLE QString lookedIn() const;

private:
    QVariantList songs() const;

    QPointer<QQmlEngine> engine;
};

#endif
