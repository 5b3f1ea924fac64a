// How long counting the frames of a two-hour VBR MP3 without a seek table
// takes (the file in the page cache), against ffprobe walking the same
// frames with -count_packets, beside it as the reference.
//
//   bench_mp3length [file.mp3]
//
// Without a file, one is made: a minute of pink noise encoded by LAME at
// -V 2 without a Xing header, 120 times over (about 170 MB).

#include "library/mp3length.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int rounds = 7;

bool run(const QString &program, const QStringList &arguments, QByteArray *out = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(600000) || process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), process.readAllStandardError().constData());
        return false;
    }
    if (out)
        *out = process.readAllStandardOutput();
    return true;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QString path = app.arguments().value(1);
    if (path.isEmpty()) {
        const QString wav = dir.path() + "/minute.wav";
        const QString minute = dir.path() + "/minute.mp3";
        if (!run("sox", { "-q", "-n", "-r", "44100", "-c", "2", wav, "synth", "60", "pinknoise", "gain", "-6" })
                || !run("lame", { "--quiet", "-V", "2", "-t", wav, minute }))
            return 1;
        QFile piece(minute);
        piece.open(QIODevice::ReadOnly);
        const QByteArray bytes = piece.readAll();
        path = dir.path() + "/two hours.mp3";
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        for (int i = 0; i < 120; ++i)
            file.write(bytes);
    }
    const qint64 size = QFile(path).size();
    // Once for the page cache.
    const Mp3Length::Count count = Mp3Length::ofFile(path);
    std::vector<double> ours;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer clock;
        clock.start();
        Mp3Length::ofFile(path);
        ours.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::vector<double> reference;
    QByteArray packets;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer clock;
        clock.start();
        if (!run("ffprobe", { "-v", "error", "-count_packets", "-select_streams", "a:0", "-show_entries",
                              "stream=nb_read_packets", "-of", "csv=p=0", path }, &packets))
            return 1;
        reference.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::printf("%s: %.1f MB, %lld frames (ffprobe: %s), %lld ms\n", qPrintable(path), size / 1048576.0,
                count.frames, packets.trimmed().constData(), count.lengthMs());
    std::printf("Mp3Length::ofFile    median %8.1f ms of %d\n", median(ours), rounds);
    std::printf("ffprobe -count_packets median %8.1f ms of 3\n", median(reference));
    std::printf("ratio %.3f\n", median(ours) / median(reference));
    return 0;
}
