#include "lyrics/sidecarlyrics.h"

#include "lyrics/lrcparser.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace {

// Every spelling of "lrc", the usual two first: without a listing of the
// directory, a case-insensitive match is a stat per spelling (eight at most,
// one on the case-insensitive card file systems).
const QStringList extensionSpellings{
    QStringLiteral("lrc"), QStringLiteral("LRC"),
    QStringLiteral("Lrc"), QStringLiteral("lRc"), QStringLiteral("lrC"),
    QStringLiteral("LRc"), QStringLiteral("LrC"), QStringLiteral("lRC")};

}

SidecarLyrics::SidecarLyrics(QObject *parent)
    : QObject(parent)
{
}

QString SidecarLyrics::sidecarPath(const QString &songPath)
{
    if (songPath.isEmpty())
        return QString();
    const QFileInfo song(songPath);
    const QString stem = song.path() + QLatin1Char('/') + song.completeBaseName() + QLatin1Char('.');
    for (const QString &extension : extensionSpellings) {
        const QFileInfo candidate(stem + extension);
        if (candidate.isFile() && candidate.isReadable())
            return candidate.filePath();
    }
    return QString();
}

QVariantList SidecarLyrics::timelineFor(const QString &songPath) const
{
    const QString path = sidecarPath(songPath);
    if (path.isEmpty())
        return QVariantList();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "Cannot read lyrics" << path << file.errorString();
        return QVariantList();
    }
    // One byte past the bound tells the parser that the file went on.
    const QByteArray bytes = file.read(LrcParser::maxFileBytes + 1);
    return LrcParser::toTimeline(LrcParser::parse(bytes));
}
