#ifndef ORBILOOP_SONGSCAN_H
#define ORBILOOP_SONGSCAN_H

#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

class QFileInfo;

namespace SongScan {
// The accepted extensions, lower case, in their canonical order.
const QStringList &extensions();
// The pinned song's two spellings: traditional first, then simplified.
QString pinnedTraditional();
QString pinnedSimplified();
QString systemAudioDir();
// Where the system mounts the user's memory cards, a folder per card:
// "/run/media/<user>" (Sailfish OS, udisks) and then "/media/<user>" (Debian
// desktops), user being the account's name.
QStringList cardMountRoots();
// The mount points, from the process's mount table, that lie directly in one
// of the roots: root by root, and in a root by path. A point mounted more than
// once is named once.
QStringList cardsMountedIn(const QStringList &roots);

bool hasAcceptedExtension(const QString &fileName);
// Absolute, with "." / ".." and doubled separators folded; links stay unresolved.
QString cleanAbsolutePath(const QFileInfo &info);
// One queue entry for a file: {title, path, url}.
QVariantMap songEntry(const QFileInfo &info);
}

// The play queue and where it was looked for.
struct SongLibrary {
    // {title, path, url} maps in the order they play.
    QVariantList songs;
    // The directory scanned, or the one file named by ORBILOOP_AUDIO; where
    // no audio directory exists, the Music folder, where a user would put
    // songs. Said on the screen when nothing was found.
    QString lookedIn;
    // The folders the songs were read from; every song lies below one of
    // them. Where one is gone (a card pulled), so are its songs.
    QStringList places;
};

// Scans the audio directory (or the one file named by ORBILOOP_AUDIO) into the
// play queue, pinned song first. The audio directory is the first that exists
// of ORBILOOP_AUDIO_DIR, the system directory, "audio" beside the executable
// and the user's Music folder; the log says which one was scanned. The first
// three are read as they are, the files directly in them; the Music folder is
// read with its subfolders, as music copied or synced there is kept in
// artist and album folders, and after it every memory card mounted directly
// under one of `cardRoots` (in their order, each root's cards by their mount
// points' paths), by the same walk and within the same limits.
SongLibrary scanLibrary(const QStringList &cardRoots);
// The same with the real card roots.
QVariantList findSongs();

namespace SongScan {
// Bounds of the Music folder's walk, so that start-up stays bounded whatever
// lies there: folders below this many levels are left out, and the walk
// stops at this many songs. Either cut is logged in one line.
constexpr int maxFolderDepth = 12;
constexpr int maxTreeSongs = 30000;
}

#endif
