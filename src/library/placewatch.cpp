#include "library/placewatch.h"

#include "library/songlist.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSet>
#include <QSocketNotifier>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool statPath(const QString &path, struct stat *info)
{
    return ::stat(QFile::encodeName(path).constData(), info) == 0;
}

// A folder whose device differs from that of the folder above it is the top
// of a mount. ".." is taken by the kernel from where the path leads, so a
// link to a card's top counts as its top.
bool isMountTop(const QString &path, const struct stat &folder)
{
    struct stat above;
    if (!statPath(path + QStringLiteral("/.."), &above))
        return false;
    return above.st_dev != folder.st_dev || above.st_ino == folder.st_ino;   // "/" is its own parent
}

} // namespace

PlaceWatch::PlaceWatch(QObject *parent)
    : PlaceWatch(checkIntervalMs, parent)
{
}

PlaceWatch::PlaceWatch(int intervalMs, QObject *parent)
    : QObject(parent)
    , m_checkIntervalMs(intervalMs)
{
    m_checkLater.setSingleShot(true);
    connect(&m_checkLater, &QTimer::timeout, this, &PlaceWatch::check);
    m_fallback.setInterval(m_checkIntervalMs);
    connect(&m_fallback, &QTimer::timeout, this, &PlaceWatch::requestCheck);
    m_announce.setSingleShot(true);
    m_announce.setInterval(0);
    connect(&m_announce, &QTimer::timeout, this, &PlaceWatch::placesChanged);
}

void PlaceWatch::setCheckInterval(int intervalMs)
{
    m_checkIntervalMs = intervalMs;
    m_fallback.setInterval(intervalMs);
}

PlaceWatch::~PlaceWatch()
{
    if (m_mountInfo >= 0)
        ::close(m_mountInfo);
    if (m_folderEvents >= 0)
        ::close(m_folderEvents);
}

void PlaceWatch::componentComplete()
{
    const QQmlContext *context = QQmlEngine::contextForObject(this);
    QStringList paths;
    for (const QVariant &song : SongList::songsIn(context))
        paths << song.toMap().value(QStringLiteral("path")).toString();
    setLibrary(SongList::placesIn(context), paths);
}

void PlaceWatch::setLibrary(const QStringList &places, const QStringList &songPaths)
{
    m_places.clear();
    for (const QString &path : places) {
        Place place;
        place.path = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
        place.name = SongList::shownPath(place.path);
        place.target = QFileInfo(place.path).canonicalFilePath();
        struct stat folder;
        place.wasMountTop = statPath(place.path, &folder) && isMountTop(place.path, folder);
        m_places.append(place);
        m_places.last().there = lookAtPlace(m_places.last());
    }
    m_songPaths = songPaths;
    m_songPlace.fill(-1, songPaths.size());
    // A song lies where its folder leads: an album reached through a link
    // in the Music folder to a card lies on the card, and goes with it.
    // Folders are followed once each, not songs.
    QHash<QString, int> folderPlace;
    for (int i = 0; i < songPaths.size(); ++i) {
        const QString folder = songPaths.at(i).left(songPaths.at(i).lastIndexOf(QLatin1Char('/')));
        auto known = folderPlace.constFind(folder);
        if (known == folderPlace.constEnd())
            known = folderPlace.insert(folder, placeOfFolder(folder));
        m_songPlace[i] = known.value();
    }

    if (!m_places.isEmpty() && m_mountInfo < 0) {
        m_mountInfo = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
        if (m_mountInfo >= 0) {
            // The kernel marks the file with POLLERR | POLLPRI when the
            // mount table has changed since the last poll; the poll itself
            // takes the mark off, so nothing needs to be read.
            m_mountNotifier = new QSocketNotifier(m_mountInfo, QSocketNotifier::Exception, this);
            connect(m_mountNotifier, &QSocketNotifier::activated, this, &PlaceWatch::requestCheck);
        }
    }
    if (!m_places.isEmpty() && m_folderEvents < 0) {
        // Not QFileSystemWatcher: it does not tell when the watched folder
        // itself is renamed, and it wakes for every change inside it.
        m_folderEvents = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_folderEvents >= 0) {
            m_folderNotifier = new QSocketNotifier(m_folderEvents, QSocketNotifier::Read, this);
            connect(m_folderNotifier, &QSocketNotifier::activated, this, &PlaceWatch::readFolderEvents);
        }
    }
    rewatch();
    updateFallback();
}

int PlaceWatch::placeOfFolder(const QString &folder) const
{
    // By where the folder and the places lead, links followed; by their
    // paths only where a folder cannot be followed.
    const QString target = QFileInfo(folder).canonicalFilePath();
    const QString &seen = target.isEmpty() ? folder : target;
    const auto topOf = [this, &target](int p) -> const QString & {
        const Place &place = m_places.at(p);
        return target.isEmpty() || place.target.isEmpty() ? place.path : place.target;
    };
    // The deepest place that holds it: a card may be mounted inside the
    // Music folder, or the Music folder be a link to a card.
    int best = -1;
    for (int p = 0; p < m_places.size(); ++p) {
        const QString &top = topOf(p);
        const bool holds = seen == top || top == QLatin1String("/") || seen.startsWith(top + QLatin1Char('/'));
        if (holds && (best < 0 || top.size() > topOf(best).size()))
            best = p;
    }
    return best;
}

bool PlaceWatch::lookAtPlace(const Place &place) const
{
    struct stat folder;
    if (!statPath(place.path, &folder) || !S_ISDIR(folder.st_mode))
        return false;
    if (::access(QFile::encodeName(place.path).constData(), R_OK | X_OK) != 0)
        return false;
    return !place.wasMountTop || isMountTop(place.path, folder);
}

bool PlaceWatch::isPlaceThere(int index) const
{
    const int place = index >= 0 && index < m_songPlace.size() ? m_songPlace.at(index) : -1;
    return place < 0 || m_places.at(place).there;
}

bool PlaceWatch::anyPlaceThere() const
{
    for (const Place &place : m_places) {
        if (place.there)
            return true;
    }
    return m_places.isEmpty();
}

QString PlaceWatch::placeNameOf(int index) const
{
    const int place = index >= 0 && index < m_songPlace.size() ? m_songPlace.at(index) : -1;
    return place < 0 ? QString() : m_places.at(place).name;
}

QString PlaceWatch::goneNameFor(int index) const
{
    if (!isPlaceThere(index))
        return placeNameOf(index);
    for (const Place &place : m_places) {
        if (!place.there)
            return place.name;
    }
    return QString();
}

QString PlaceWatch::pathOf(int index) const
{
    return index >= 0 && index < m_songPaths.size() ? m_songPaths.at(index) : QString();
}

PlaceWatch::Standing PlaceWatch::lookAt(int index)
{
    if (index < 0 || index >= m_songPaths.size())
        return There;
    struct stat file;
    if (statPath(m_songPaths.at(index), &file))
        return There;
    const int place = m_songPlace.at(index);
    if (place < 0)
        return Missing;
    const bool there = lookAtPlace(m_places.at(place));
    setThere(place, there);
    return there ? Missing : PlaceGone;
}

void PlaceWatch::setThere(int place, bool there)
{
    if (m_places.at(place).there == there)
        return;
    m_places[place].there = there;
    // One line each way, however many songs the place holds.
    const QString line = there ? QStringLiteral("Taolune: %1 is back")
                               : QStringLiteral("Taolune: %1 is gone; its songs are passed over until it is back");
    qDebug().noquote() << line.arg(m_places.at(place).path);
    m_announce.start();
    updateFallback();
}

void PlaceWatch::requestCheck()
{
    if (m_checkLater.isActive())
        return;
    const qint64 since = m_lastCheck.isValid() ? m_lastCheck.elapsed() : m_checkIntervalMs;
    if (since >= m_checkIntervalMs)
        check();
    else
        m_checkLater.start(int(m_checkIntervalMs - since));
}

void PlaceWatch::check()
{
    m_lastCheck.start();
    for (int p = 0; p < m_places.size(); ++p)
        setThere(p, lookAtPlace(m_places.at(p)));
    // A folder that has come (or gone) changes what can be watched.
    rewatch();
}

void PlaceWatch::rewatch()
{
    if (m_folderEvents < 0)
        return;
    QSet<QString> wanted;
    for (const Place &place : m_places) {
        if (QFileInfo(place.path).isDir())
            wanted.insert(place.path);
        const QString target = QFileInfo(place.path).canonicalFilePath();
        if (!target.isEmpty() && target != place.path)
            wanted.insert(target);
    }
    // A watch is dropped by the kernel when its folder is removed or its
    // file system unmounted; it is made again (a no-op where it stands) for
    // every folder wanted, since a folder made anew at the same path is
    // another one.
    for (auto watch = m_folderWatches.begin(); watch != m_folderWatches.end();) {
        if (!wanted.contains(watch.key())) {
            ::inotify_rm_watch(m_folderEvents, watch.value());
            watch = m_folderWatches.erase(watch);
        } else {
            ++watch;
        }
    }
    const uint32_t folderItself = IN_MOVE_SELF | IN_DELETE_SELF | IN_ATTRIB | IN_ONLYDIR;
    for (const QString &dir : wanted) {
        const int wd = ::inotify_add_watch(m_folderEvents, QFile::encodeName(dir).constData(), folderItself);
        if (wd >= 0)
            m_folderWatches.insert(dir, wd);
    }
}

void PlaceWatch::readFolderEvents()
{
    // What happened is looked at, not read from the events: drain them.
    char events[4096];
    while (::read(m_folderEvents, events, sizeof events) > 0) {
    }
    requestCheck();
}

void PlaceWatch::updateFallback()
{
    bool anyGone = false;
    for (const Place &place : m_places)
        anyGone = anyGone || !place.there;
    if (anyGone && !m_fallback.isActive())
        m_fallback.start();
    else if (!anyGone)
        m_fallback.stop();
}
