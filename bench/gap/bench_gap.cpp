// Silence between songs, as heard on the sound server's monitor.
//
//   bench_gap controller SONG...        the controller plays the songs in turn
//                                       as the window does: each is told the
//                                       one that follows (and joins it in one
//                                       stream), each end report loads the next
//   bench_gap apart SONG...             the same, told nothing of what follows:
//                                       each song in a stream of its own
//   bench_gap command PROGRAM ARGS...   a program of its own plays them (the
//                                       reference: a bare GStreamer player)
//
// Either way the default sink's monitor is recorded from before the first
// song until the last one ends, and every quiet stretch between the first
// and the last sound is printed, in milliseconds, one line each:
//   gap <ms>
// The songs should sound from their first sample to their last (tones made
// with sox do), so that only the player's silence is measured.

#include "playback/mpvcontroller.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace {

constexpr int sampleRate = 48000;
constexpr int channels = 2;
constexpr int quietLevel = 200;            // of 32767: well under any tone, over dither
constexpr double shortestGapMs = 0.5;      // shorter quiet runs are a low tone's zero crossings

class Monitor : public QObject
{
public:
    bool start()
    {
        m_parec.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        connect(&m_parec, &QProcess::readyReadStandardOutput, this, [this] { consume(); });
        m_parec.start(QStringLiteral("parec"),
                      { QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                        QStringLiteral("--rate=48000"), QStringLiteral("--channels=2"),
                        QStringLiteral("--latency-msec=") + QString::fromLatin1(qgetenv("BENCH_GAP_LATENCY_MS").isEmpty() ? QByteArray("10") : qgetenv("BENCH_GAP_LATENCY_MS")),
                        QStringLiteral("--device=@DEFAULT_MONITOR@") });
        return m_parec.waitForStarted();
    }
    void stop()
    {
        consume();
        m_parec.kill();
        m_parec.waitForFinished();
    }
    // Quiet stretches between the first and the last sound, in ms.
    std::vector<double> gaps() const
    {
        std::vector<double> result;
        long firstLoud = -1, lastLoud = -1;
        for (size_t i = 0; i < m_loud.size(); ++i) {
            if (!m_loud[i])
                continue;
            if (firstLoud >= 0 && long(i) - lastLoud > 1) {
                const double ms = double(long(i) - lastLoud - 1) * 1000.0 / sampleRate;
                if (ms >= shortestGapMs)
                    result.push_back(ms);
            }
            if (firstLoud < 0)
                firstLoud = long(i);
            lastLoud = long(i);
        }
        return result;
    }

private:
    void consume()
    {
        m_pending += m_parec.readAllStandardOutput();
        const int frameBytes = 2 * channels;
        const int frames = m_pending.size() / frameBytes;
        for (int f = 0; f < frames; ++f) {
            bool loud = false;
            for (int c = 0; c < channels; ++c) {
                qint16 sample;
                std::memcpy(&sample, m_pending.constData() + f * frameBytes + 2 * c, 2);
                loud = loud || std::abs(int(sample)) > quietLevel;
            }
            m_loud.push_back(loud);
        }
        m_pending.remove(0, frames * frameBytes);
    }

    QProcess m_parec;
    QByteArray m_pending;
    std::vector<bool> m_loud;
};

void report(Monitor &monitor)
{
    monitor.stop();
    for (double ms : monitor.gaps())
        std::printf("gap %.1f\n", ms);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const QStringList modes { QStringLiteral("controller"), QStringLiteral("apart"), QStringLiteral("command") };
    if (args.size() < 2 || !modes.contains(args.first())) {
        std::fprintf(stderr, "usage: bench_gap controller|apart SONG... | command PROGRAM ARGS...\n");
        return 2;
    }
    const QString mode = args.takeFirst();
    Monitor monitor;
    if (!monitor.start()) {
        std::fprintf(stderr, "bench_gap: parec did not start\n");
        return 1;
    }

    if (mode == QLatin1String("command")) {
        QProcess player;
        player.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        player.setStandardOutputFile(QProcess::nullDevice());
        QObject::connect(&player, static_cast<void (QProcess::*)(int, QProcess::ExitStatus)>(&QProcess::finished),
                         &app, [&] { QTimer::singleShot(300, &app, [&] { report(monitor); app.quit(); }); });
        // Let the recording settle before the first sound.
        QTimer::singleShot(300, &app, [&] { player.start(args.first(), args.mid(1)); });
        return app.exec();
    }

    MpvController controller;
    const bool joined = mode == QLatin1String("controller");
    QStringList songs;
    for (const QString &song : std::as_const(args))
        songs << QUrl::fromLocalFile(QFileInfo(song).absoluteFilePath()).toString();
    int next = 0;
    const auto playNext = [&] {
        if (next >= songs.size()) {
            QTimer::singleShot(300, &app, [&] { report(monitor); app.quit(); });
            return;
        }
        if (joined)
            controller.setFollowing(songs.at(next), songs.value(next + 1));
        controller.loadFile(songs.at(next++));
    };
    QObject::connect(&controller, &MpvController::endOfFile, &app, playNext);
    QObject::connect(&controller, &MpvController::mpvError, &app, [&](const QString &text) {
        std::fprintf(stderr, "bench_gap: %s\n", qPrintable(text));
        app.exit(1);
    });
    QTimer::singleShot(300, &app, playNext);
    return app.exec();
}
