#ifndef ORBILOOP_SIDECARLYRICS_H
#define ORBILOOP_SIDECARLYRICS_H

#include <QObject>
#include <QString>
#include <QVariantList>

// The lyrics that lie beside a song as an .lrc file with the song's complete
// base name ("a.b.flac" -> "a.b.lrc", the extension in any case). Looked up
// when a song loads, never in advance: a song without one costs a few stat
// calls and no directory listing.
class SidecarLyrics : public QObject
{
    Q_OBJECT
public:
    explicit SidecarLyrics(QObject *parent = nullptr);

    // The readable lyric file beside the song, or an empty string.
    static QString sidecarPath(const QString &songPath);

    // The song's sidecar as a timeline of {time, text} in ascending time;
    // empty when there is no readable file or it holds no timed line.
    Q_INVOKABLE QVariantList timelineFor(const QString &songPath) const;
};

#endif
