#ifndef ORBILOOP_PLACEWATCH_H
#define ORBILOOP_PLACEWATCH_H

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QQmlParserStatus>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <QVector>

class QSocketNotifier;

// Whether the places the songs were read from are still there: the Music
// folder, a memory card. A card pulled or a folder unmounted takes all of
// its songs at once, and no song of it can be loaded until it is back; a
// song whose file alone is gone (deleted, its album folder renamed) lies in
// a place that is still there.
//
// A place is there while its folder can be read and, if it was the top of a
// mount when the library was read, it is one again (a card unmounted leaves
// its empty mount point behind). Whether it is there is kept, not asked of
// the disk at every turn: the queue decides from it which songs to pass
// over without trying to load them.
//
// How a change is seen, within `checkIntervalMs`:
// - /proc/self/mountinfo, which the kernel flags (POLLPRI) whenever a mount
//   comes or goes in this mount namespace: a card, a USB disk, a network
//   folder; the event costs nothing until it comes;
// - an inotify watch on each place itself, and on what it links to, for
//   that folder alone (renamed, removed, its rights changed), never for what
//   happens inside or beside it: the folder above a place is often the home
//   folder or /tmp, whose every new file would wake a paused player;
// - while a place is gone, a look every `checkIntervalMs`, for what neither
//   of them tells (a FUSE or network folder coming back, a watched folder
//   replaced). Nothing is polled while every place is there.
// However many events come, the places are looked at (a stat or two each)
// at most once every `checkIntervalMs`.
class PlaceWatch : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)

public:
    explicit PlaceWatch(QObject *parent = nullptr);
    // Looks every `intervalMs` rather than every `checkIntervalMs`: the
    // suites watch with a short interval, so that a step need not wait out
    // the player's seconds.
    explicit PlaceWatch(int intervalMs, QObject *parent = nullptr);
    // The same for a watch the QML made (the suites of the whole window),
    // from its next look on.
    void setCheckInterval(int intervalMs);
    ~PlaceWatch() override;

    static constexpr int checkIntervalMs = 2000;

    // What became of a song when it is about to be loaded.
    enum Standing { There, Missing, PlaceGone };
    Q_ENUM(Standing)

    // The folders the songs were read from, and the songs' paths in queue
    // order. A song lies in the place whose folder holds its path; a song in
    // none of them has no place, and only its file counts. Replaces any
    // earlier library and starts watching.
    void setLibrary(const QStringList &places, const QStringList &songPaths);

    int placeCount() const { return m_places.size(); }
    // Whether the place of song `index` was there when last looked at; true
    // for a song without a place. No disk access.
    bool isPlaceThere(int index) const;
    // Whether any song's place is there.
    bool anyPlaceThere() const;
    // The song's place as the user is shown it ("~/Music"); empty without one.
    QString placeNameOf(int index) const;
    // The place of song `index` if it is gone, else the first place that
    // is gone; empty while every place is there.
    QString goneNameFor(int index) const;
    QString pathOf(int index) const;

    // Looks at the disk now: the song's file and, where it is not there, its
    // place (which may just have gone: the change is then announced too).
    Standing lookAt(int index);

    // QQmlParserStatus: created in QML, the watch takes the library that
    // start-up published in its context.
    void classBegin() override {}
    void componentComplete() override;

signals:
    // A place went or came back. Always sent from the event loop, never from
    // inside a call on the watch.
    void placesChanged();

private:
    struct Place {
        QString path;
        // Where the path leads, links followed.
        QString target;
        QString name;
        bool wasMountTop = false;
        bool there = true;
    };

    bool lookAtPlace(const Place &place) const;
    // The place that holds a folder of songs, by its path or by where it
    // leads; -1 for none.
    int placeOfFolder(const QString &folder) const;
    // Sets a place's presence; announces a change from the event loop.
    void setThere(int place, bool there);
    // Looks at the places now, or as soon as the last look is
    // `checkIntervalMs` old.
    void requestCheck();
    void check();
    // Watches each place that is there now, and where it leads.
    void rewatch();
    void readFolderEvents();
    void updateFallback();

    QVector<Place> m_places;
    QStringList m_songPaths;
    // The place of each song, by index; -1 for none.
    QVector<int> m_songPlace;
    int m_folderEvents = -1;                 // inotify
    QSocketNotifier *m_folderNotifier = nullptr;
    QHash<QString, int> m_folderWatches;     // path -> watch descriptor
    int m_mountInfo = -1;
    QSocketNotifier *m_mountNotifier = nullptr;
    int m_checkIntervalMs;
    QElapsedTimer m_lastCheck;
    QTimer m_checkLater;
    QTimer m_fallback;
    QTimer m_announce;
};

#endif
