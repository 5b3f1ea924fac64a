#include "library/songscan.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPair>
#include <QSet>
#include <QStandardPaths>
#include <QUrl>
#include <QVector>
#include <QVariantMap>

#include <algorithm>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace SongScan {
const QStringList &extensions()
{
    static const QStringList list = {
        QStringLiteral("mp3"), QStringLiteral("m4a"), QStringLiteral("aac"), QStringLiteral("ogg"),
        QStringLiteral("oga"), QStringLiteral("wav"), QStringLiteral("flac"), QStringLiteral("wma")
    };
    return list;
}

QString pinnedTraditional() { return QStringLiteral("各個國家有各個國家個國歌.mp3"); }
QString pinnedSimplified() { return QStringLiteral("各个国家有各个国家的国歌.mp3"); }
QString systemAudioDir() { return QStringLiteral("/usr/share/orbiloop/audio"); }

QStringList cardMountRoots()
{
    // (getpwuid_r: the scan runs beside the main thread.)
    struct passwd account;
    struct passwd *found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::geteuid(), &account, buffer.data(), buffer.size(), &found) != 0 || !found
        || !found->pw_name || !*found->pw_name)
        return QStringList();
    const QString user = QFile::decodeName(found->pw_name);
    return { QStringLiteral("/run/media/") + user, QStringLiteral("/media/") + user };
}

namespace {
// A path of the mount table, where the kernel writes a space, a tab, a line
// feed and a backslash as "\040", "\011", "\012" and "\134" (a card named
// by its label often has a space).
QByteArray unescapedMountPath(const QByteArray &field)
{
    const auto isOctal = [](char c) { return c >= '0' && c <= '7'; };
    QByteArray path;
    path.reserve(field.size());
    for (int i = 0; i < field.size(); ++i) {
        if (field.at(i) == '\\' && i + 3 < field.size() && isOctal(field.at(i + 1)) && isOctal(field.at(i + 2))
            && isOctal(field.at(i + 3))) {
            path += char((field.at(i + 1) - '0') << 6 | (field.at(i + 2) - '0') << 3 | (field.at(i + 3) - '0'));
            i += 3;
        } else {
            path += field.at(i);
        }
    }
    return path;
}
}

QStringList cardsMountedIn(const QStringList &roots)
{
    // A card is known by being mounted there, not by its name: a folder left
    // behind in /run/media by a card pulled without unmounting is not read.
    // The roots as the mount table writes paths, without links.
    QStringList canonicalRoots;
    for (const QString &root : roots)
        canonicalRoots << QFileInfo(root).canonicalFilePath();
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly))
        return QStringList();
    // Each line: id, parent id, device, root, mount point, ...
    QVector<QStringList> inRoot(roots.size());
    QSet<QString> seen;
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 5)
            continue;
        const QString point = QFile::decodeName(unescapedMountPath(fields.at(4)));
        const int slash = point.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0 || slash == point.size() - 1)
            continue;
        const int root = canonicalRoots.indexOf(point.left(slash));
        if (root < 0 || canonicalRoots.at(root).isEmpty() || seen.contains(point))
            continue;
        seen.insert(point);
        inRoot[root] << point;
    }
    // The table lists cards in the order they were put in; by path, the
    // queue is the same at every start whatever order that was.
    QStringList cards;
    for (QStringList &points : inRoot) {
        std::sort(points.begin(), points.end());
        cards += points;
    }
    return cards;
}

QString cleanAbsolutePath(const QFileInfo &info)
{
    return QDir::cleanPath(info.absoluteFilePath());
}

QVariantMap songEntry(const QFileInfo &info)
{
    const QString path = cleanAbsolutePath(info);
    QVariantMap entry;
    entry.insert(QStringLiteral("title"), info.completeBaseName());
    entry.insert(QStringLiteral("path"), path);
    entry.insert(QStringLiteral("url"), QUrl::fromLocalFile(path).toString());
    return entry;
}

bool hasAcceptedExtension(const QString &fileName)
{
    // Only the last suffix counts, in any case: "a.txt.mp3" yes, "a.mp3.txt" no.
    return extensions().contains(QFileInfo(fileName).suffix().toLower());
}
}

namespace {

bool isPlayableFile(const QFileInfo &info)
{
    return info.isFile() && SongScan::hasAcceptedExtension(info.fileName());
}

struct AudioDir {
    QString path;
    // Read with its subfolders: only the Music folder, which nobody named.
    bool withSubfolders;
};

// The audio directories in the order they are tried. The user's Music folder
// comes last: started from the phone's launcher the program has no
// ORBILOOP_AUDIO_DIR, nobody but root can fill the system directory, and
// "beside the executable" is the launcher's own directory.
QList<AudioDir> audioDirCandidates()
{
    QList<AudioDir> dirs;
    const QString fromEnv = QString::fromLocal8Bit(qgetenv("ORBILOOP_AUDIO_DIR"));
    if (!fromEnv.isEmpty())
        dirs.append({ fromEnv, false });
    dirs.append({ SongScan::systemAudioDir(), false });
    dirs.append({ QCoreApplication::applicationDirPath() + QStringLiteral("/audio"), false });
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    if (!music.isEmpty())
        dirs.append({ music, true });
    return dirs;
}

// The pinned song in dir, traditional spelling first; empty if neither is there.
QString pinnedSongIn(const QString &dir)
{
    for (const QString &name : { SongScan::pinnedTraditional(), SongScan::pinnedSimplified() }) {
        const QString candidate = dir + QLatin1Char('/') + name;
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    return QString();
}

// The pinned song of the audio directory (never of a subfolder): it goes
// first, is not listed again in its place, and with both spellings present
// only the traditional one is offered.
class PinnedSong
{
public:
    explicit PinnedSong(const QString &dir)
        : m_path(pinnedSongIn(dir))
    {
        if (m_path.isEmpty())
            return;
        const QFileInfo info(m_path);
        m_absolute = SongScan::cleanAbsolutePath(info);
        m_traditional = info.fileName() == SongScan::pinnedTraditional();
        m_playable = isPlayableFile(info);
    }

    void addTo(QVariantList &songs) const
    {
        if (m_playable)
            songs.append(SongScan::songEntry(QFileInfo(m_path)));
    }

    bool leavesOut(const QFileInfo &entry) const
    {
        if (m_path.isEmpty())
            return false;
        return SongScan::cleanAbsolutePath(entry) == m_absolute
               || (m_traditional && entry.fileName() == SongScan::pinnedSimplified());
    }

private:
    QString m_path;
    QString m_absolute;
    bool m_traditional = false;
    bool m_playable = false;
};

// The Music folder and the memory cards, each with its subfolders, one after
// the other, in the order of the songs' paths below each, compared as the
// flat scan compares names (code unit by code unit). A folder's entries are
// walked in the order of their names with a "/" after each folder's, which is
// that very order: "Album (Live)/…" comes before "Album/…" as ' ' comes
// before '/'.
using FolderId = QPair<quint64, quint64>;

class FolderTree
{
public:
    explicit FolderTree(QVariantList &songs)
        : m_songs(songs)
    {
    }

    // Walks one root, the pinned song's folder or none; the depth limit counts
    // from each root, the song limit for all of them together. A root already
    // read (a card that the Music folder links to) is passed over unsaid.
    void walk(const QString &root, const PinnedSong *pinned)
    {
        if (m_stoppedAtLimit || !enter(root))
            return;
        qDebug() << "Scanning" << root << "with its subfolders";
        m_pinned = pinned;
        m_deeperLeftOut = 0;
        list(root, 0);
        if (m_deeperLeftOut == 0 && !m_stoppedAtLimit)
            return;
        // One line, whichever limits cut.
        QStringList cuts;
        if (m_deeperLeftOut > 0)
            cuts << QStringLiteral("folders more than %1 levels down left out (%2)")
                        .arg(SongScan::maxFolderDepth).arg(m_deeperLeftOut);
        if (m_stoppedAtLimit)
            cuts << QStringLiteral("stopped at %1 songs").arg(SongScan::maxTreeSongs);
        qDebug() << "Scan of" << root << "cut short:" << qPrintable(cuts.join(QStringLiteral("; ")));
    }

private:
    struct Entry {
        QString key;
        QFileInfo info;
        bool isDir;
    };

    // Whether dir is a folder not read before. A folder reached again,
    // through a link, a link loop or a second mount of the same card, lists
    // nothing twice and ends the loop. One that cannot be read lists nothing
    // and is passed over.
    // A folder is known by its device and inode together (the root folders
    // of two cards have the same inode): one stat, where its canonical path
    // would take a readlink for every part of the path.
    bool enter(const QString &dir)
    {
        struct stat folder;
        if (::stat(QFile::encodeName(dir).constData(), &folder) != 0 || !S_ISDIR(folder.st_mode))
            return false;
        const FolderId id { quint64(folder.st_dev), quint64(folder.st_ino) };
        if (m_visited.contains(id))
            return false;
        m_visited.insert(id);
        return true;
    }

    void list(const QString &dir, int depth)
    {
        // Hidden entries, broken links and special files are left out as in
        // the flat scan; links to folders and files are followed.
        const QFileInfoList listed = QDir(dir).entryInfoList(
            QStringList(), QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort);
        std::vector<Entry> entries;
        entries.reserve(size_t(listed.size()));
        for (const QFileInfo &info : listed) {
            const bool isDir = info.isDir();
            if (!isDir && (!SongScan::hasAcceptedExtension(info.fileName())
                           || (depth == 0 && m_pinned && m_pinned->leavesOut(info))))
                continue;
            entries.push_back({ isDir ? info.fileName() + QLatin1Char('/') : info.fileName(), info, isDir });
        }
        std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.key < b.key; });

        for (const Entry &entry : entries) {
            if (m_stoppedAtLimit)
                return;
            if (entry.isDir) {
                if (depth + 1 > SongScan::maxFolderDepth)
                    ++m_deeperLeftOut;
                else if (enter(entry.info.filePath()))
                    list(entry.info.filePath(), depth + 1);
            } else if (m_songs.size() >= SongScan::maxTreeSongs) {
                m_stoppedAtLimit = true;
            } else {
                m_songs.append(SongScan::songEntry(entry.info));
            }
        }
    }

    QVariantList &m_songs;
    const PinnedSong *m_pinned = nullptr;
    QSet<FolderId> m_visited;
    int m_deeperLeftOut = 0;
    bool m_stoppedAtLimit = false;
};

QVariantList scanFlat(const QString &dir)
{
    const QFileInfoList entries = QDir(dir).entryInfoList(QStringList(), QDir::Files, QDir::Name);
    const PinnedSong pinned(dir);
    QVariantList songs;
    pinned.addTo(songs);
    songs.reserve(songs.size() + entries.size());
    for (const QFileInfo &entry : entries) {
        if (!pinned.leavesOut(entry) && isPlayableFile(entry))
            songs.append(SongScan::songEntry(entry));
    }
    return songs;
}

// The Music folder (where it exists) with its pinned song, then the cards.
QVariantList scanTree(const QString &music, const QStringList &cards)
{
    QVariantList songs;
    FolderTree tree(songs);
    if (!music.isEmpty()) {
        const PinnedSong pinned(music);
        pinned.addTo(songs);
        tree.walk(music, &pinned);
    }
    for (const QString &card : cards)
        tree.walk(card, nullptr);
    return songs;
}

} // namespace

SongLibrary scanLibrary(const QStringList &cardRoots)
{
    const QString singleFile = QString::fromLocal8Bit(qgetenv("ORBILOOP_AUDIO"));
    // Which directory was used is logged, so that an empty queue can be told apart
    // from a missing directory.
    const QList<AudioDir> candidates = audioDirCandidates();
    const auto chosen = std::find_if(candidates.begin(), candidates.end(),
                                     [](const AudioDir &dir) { return QFileInfo(dir.path).isDir(); });
    // Where nobody named a directory, the library is the user's: the Music
    // folder and the memory cards, which count even without a Music folder.
    const bool usersOwn = chosen == candidates.end() || chosen->withSubfolders;
    const QStringList cards = usersOwn ? SongScan::cardsMountedIn(cardRoots) : QStringList();
    SongLibrary library;
    if (chosen == candidates.end() && cards.isEmpty()) {
        QStringList paths;
        for (const AudioDir &dir : candidates)
            paths << dir.path;
        qDebug() << "No audio directory among" << paths;
        library.lookedIn = candidates.last().path;
        return library;
    }

    if (!singleFile.isEmpty()) {
        const QFileInfo single(singleFile);
        if (single.exists()) {
            qDebug() << "Playing the one file" << singleFile;
            library.lookedIn = singleFile;
            library.places << single.absolutePath();
            if (isPlayableFile(single))
                library.songs.append(SongScan::songEntry(single));
            return library;
        }
    }

    if (!usersOwn) {
        library.lookedIn = chosen->path;
        library.places << chosen->path;
        qDebug() << "Scanning" << chosen->path;
        library.songs = scanFlat(chosen->path);
        return library;
    }
    library.lookedIn = candidates.last().path;
    if (chosen != candidates.end())
        library.places << chosen->path;
    library.places += cards;
    library.songs = scanTree(chosen == candidates.end() ? QString() : chosen->path, cards);
    return library;
}

QVariantList findSongs()
{
    return scanLibrary(SongScan::cardMountRoots()).songs;
}
