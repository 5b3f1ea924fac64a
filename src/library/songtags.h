#ifndef ORBILOOP_SONGTAGS_H
#define ORBILOOP_SONGTAGS_H

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QStringList>

// What a song's tags say: who sings it, on which album, which track, and the
// album's picture. Read with TagLib, which knows every format the scan
// accepts (ID3v2/ID3v1/APE in MP3, MP4 atoms in M4A, Vorbis comments in
// Ogg, Opus and FLAC, ASF attributes in WMA, ID3v2 in WAV) and reads only
// the tags, never the sound.
//
// Tags are outside input: the values are text to show, nothing more.
struct SongTags
{
    // More than one where the tag names several (Vorbis comments and
    // ID3v2.4 may).
    QStringList artists;
    QStringList albumArtists;
    QString album;
    QString title;
    int trackNumber = 0;        // 0: none
    // The picture the file itself holds (the front cover where there are
    // several), and what kind of picture it is by its own first bytes
    // ("jpg", "png", ...); empty when there is none or it is no picture.
    QByteArray picture;
    QString pictureSuffix;

    bool isEmpty() const
    {
        return artists.isEmpty() && albumArtists.isEmpty() && album.isEmpty() && title.isEmpty()
               && trackNumber <= 0 && picture.isEmpty();
    }

    // A picture larger than this is left where it is: no album cover is.
    static constexpr int maxPictureBytes = 16 * 1024 * 1024;

    // Reads the file at `path`; empty for a file without tags, one TagLib
    // cannot read, or none at all.
    static SongTags read(const QString &path);
    // "jpg", "png", "gif", "bmp" or "webp" by the picture's first bytes;
    // empty for anything else.
    static QString pictureSuffixOf(const QByteArray &picture);
};

// Handed from the reader's thread to the GUI thread (SongDetails).
Q_DECLARE_METATYPE(SongTags)

#endif
