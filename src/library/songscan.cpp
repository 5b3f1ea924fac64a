#include "library/songscan.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>
#include <QVariantMap>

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

// The audio directories in the order they are tried. The user's Music folder
// comes last: started from the phone's launcher the program has no
// ORBILOOP_AUDIO_DIR, nobody but root can fill the system directory, and
// "beside the executable" is the launcher's own directory.
QStringList audioDirCandidates()
{
    QStringList dirs;
    const QString fromEnv = QString::fromLocal8Bit(qgetenv("ORBILOOP_AUDIO_DIR"));
    if (!fromEnv.isEmpty())
        dirs << fromEnv;
    dirs << SongScan::systemAudioDir() << QCoreApplication::applicationDirPath() + QStringLiteral("/audio");
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    if (!music.isEmpty())
        dirs << music;
    return dirs;
}

QString firstExistingDir(const QStringList &dirs)
{
    for (const QString &dir : dirs) {
        if (QFileInfo(dir).isDir())
            return dir;
    }
    return QString();
}

} // namespace

QVariantList findSongs()
{
    const QString singleFile = QString::fromLocal8Bit(qgetenv("ORBILOOP_AUDIO"));
    // Which directory was used is logged, so that an empty queue can be told apart
    // from a missing directory.
    const QStringList candidates = audioDirCandidates();
    const QString dir = firstExistingDir(candidates);
    if (dir.isEmpty()) {
        qDebug() << "No audio directory among" << candidates;
        return QVariantList();
    }

    if (!singleFile.isEmpty()) {
        const QFileInfo single(singleFile);
        if (single.exists()) {
            qDebug() << "Playing the one file" << singleFile;
            QVariantList result;
            if (isPlayableFile(single))
                result.append(SongScan::songEntry(single));
            return result;
        }
    }

    qDebug() << "Scanning" << dir;
    const QFileInfoList entries = QDir(dir).entryInfoList(QStringList(), QDir::Files, QDir::Name);

    QString pinned;
    for (const QString &name : { SongScan::pinnedTraditional(), SongScan::pinnedSimplified() }) {
        const QString candidate = dir + QLatin1Char('/') + name;
        if (QFileInfo::exists(candidate)) {
            pinned = candidate;
            break;
        }
    }

    QVariantList songs;
    QString pinnedAbsolute;
    bool pinnedIsTraditional = false;
    if (!pinned.isEmpty()) {
        const QFileInfo pinnedInfo(pinned);
        pinnedAbsolute = SongScan::cleanAbsolutePath(pinnedInfo);
        pinnedIsTraditional = pinnedInfo.fileName() == SongScan::pinnedTraditional();
        if (isPlayableFile(pinnedInfo))
            songs.append(SongScan::songEntry(pinnedInfo));
    }

    songs.reserve(songs.size() + entries.size());
    for (const QFileInfo &entry : entries) {
        if (!pinned.isEmpty() && SongScan::cleanAbsolutePath(entry) == pinnedAbsolute)
            continue;
        // With both spellings present only the traditional one is offered.
        if (pinnedIsTraditional && entry.fileName() == SongScan::pinnedSimplified())
            continue;
        if (isPlayableFile(entry))
            songs.append(SongScan::songEntry(entry));
    }
    return songs;
}
