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

bool hasAcceptedExtension(const QString &fileName);
// Absolute, with "." / ".." and doubled separators folded; links stay unresolved.
QString cleanAbsolutePath(const QFileInfo &info);
// One queue entry for a file: {title, path, url}.
QVariantMap songEntry(const QFileInfo &info);
}

// Scans the audio directory (or the one file named by ORBILOOP_AUDIO) into the
// play queue: a list of {title, path, url} maps, pinned song first. The audio
// directory is the first that exists of ORBILOOP_AUDIO_DIR, the system
// directory, "audio" beside the executable and the user's Music folder; the
// log says which one was scanned.
QVariantList findSongs();

#endif
