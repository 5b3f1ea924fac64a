#ifndef ORBILOOP_SWEEPSONG_H
#define ORBILOOP_SWEEPSONG_H

// A song whose moment can be told by ear: a tone whose pitch rises steadily
// from start to end, so the pitch heard on the sink's monitor says where in
// the song the sound is. Made by sox, encoded by real encoders.

#include "monitorrecording.h"

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace SweepSong {

constexpr double lengthSeconds = 6;
constexpr double lowHz = 300;
constexpr double highHz = 1500;
// 200 Hz a second: 0.1 s is 20 Hz, far above what 0.1 s of tone measures to.
constexpr double hzPerSecond = (highHz - lowHz) / lengthSeconds;
// The span the pitch is measured over.
constexpr int windowBlocks = 10;

inline double positionOf(double hz)
{
    return (hz - lowHz) / hzPerSecond;
}

// The song in `dir` as "sweep.wav", "sweep.aac" (ADTS, by ffmpeg),
// "sweep.mp3" (by sox: no seek table), "sweep-xing.mp3" (LAME's variable
// bitrate with its Xing table, by ffmpeg), "sweep.m4a", "sweep.ogg" (Vorbis),
// "sweep.flac" or "sweep.wma", made on first use; empty on failure.
inline QString make(const QString &dir, const QString &name)
{
    const QString wav = dir + QStringLiteral("/sweep.wav");
    const QString path = dir + QLatin1Char('/') + name;
    if (!QFile::exists(wav)
            && QProcess::execute(QStringLiteral("sox"),
                                 { QStringLiteral("-q"), QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                                   QStringLiteral("-c"), QStringLiteral("2"), wav, QStringLiteral("synth"),
                                   QString::number(lengthSeconds), QStringLiteral("sine"),
                                   QStringLiteral("%1:%2").arg(lowHz).arg(highHz), QStringLiteral("gain"),
                                   QStringLiteral("-6") }) != 0)
        return QString();
    if (QFile::exists(path))
        return path;
    int status = -1;
    const auto ffmpeg = [&](const QStringList &options) {
        return QProcess::execute(QStringLiteral("ffmpeg"),
                                 QStringList { QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                                               QStringLiteral("-i"), wav } + options + QStringList { path });
    };
    if (name.endsWith(QLatin1String(".aac")))
        status = ffmpeg({ QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("96k"),
                          QStringLiteral("-f"), QStringLiteral("adts") });
    else if (name.endsWith(QLatin1String("-xing.mp3")))
        status = ffmpeg({ QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-q:a"), QStringLiteral("4") });
    else if (name.endsWith(QLatin1String(".m4a")))
        status = ffmpeg({ QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("96k") });
    else if (name.endsWith(QLatin1String(".ogg")))
        status = ffmpeg({ QStringLiteral("-c:a"), QStringLiteral("libvorbis") });
    else if (name.endsWith(QLatin1String(".wma")))
        status = ffmpeg({ QStringLiteral("-c:a"), QStringLiteral("wmav2"), QStringLiteral("-b:a"), QStringLiteral("96k") });
    else if (name.endsWith(QLatin1String(".flac")))
        status = QProcess::execute(QStringLiteral("sox"), { QStringLiteral("-q"), wav, path });
    else if (name.endsWith(QLatin1String(".mp3")))
        status = QProcess::execute(QStringLiteral("sox"),
                                   { QStringLiteral("-q"), wav, QStringLiteral("-C"), QStringLiteral("128"), path });
    return status == 0 ? path : QString();
}

// Where in the song the sound stood at the end of the kept block `last`
// (the pitch of the blocks up to it); -1 where there was no tone.
inline double heardUpTo(const MonitorRecording &monitor, int last)
{
    const qint64 first = qint64(last + 1 - windowBlocks) * MonitorRecording::blockSamples;
    const double hz = monitor.pitchHz(first, qint64(windowBlocks) * MonitorRecording::blockSamples);
    return hz > 0 ? positionOf(hz) + windowBlocks * MonitorRecording::blockMs / 2000.0 : -1;
}

// Where in the song the sound stood at the start of the kept block `first`.
inline double heardFrom(const MonitorRecording &monitor, int first)
{
    const double hz = monitor.pitchHz(qint64(first) * MonitorRecording::blockSamples,
                                      qint64(windowBlocks) * MonitorRecording::blockSamples);
    return hz > 0 ? positionOf(hz) - windowBlocks * MonitorRecording::blockMs / 2000.0 : -1;
}

} // namespace SweepSong

#endif
