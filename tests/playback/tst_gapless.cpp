// One song flowing into the next, heard: a continuous tone cut into three
// songs at points off its zero crossings, in each format whose encoder delay
// and padding GStreamer trims, played through as the window plays a queue
// and recorded from the monitor of a PulseAudio daemon of the suite's own.
// No join may hold a silence of 1 ms or more; in the lossless formats no
// sample may step further from the last than the tone itself ever does.

#include "playback/mpvcontroller.h"
#include "playback/stallwatch.h"
#include "testtools.h"

#include "desktopplatform.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int rate = 44100;              // the null sink's own: nothing is resampled
constexpr double toneHz = 210.0;         // a period of 210 samples, zero crossings every 105
// The three songs' lengths in samples: every cut lies 17-43 samples past a
// zero crossing, where the wave is far from zero and steep.
const int pieceSamples[] = { 52937, 54611, 50329 };
constexpr int pieces = 3;
constexpr int quietLevel = 300;          // of 32767; the tone peaks near 16000
constexpr double longestQuietMs = 1.0;
constexpr int playTimeoutMs = 20000;

bool run(const QString &program, const QStringList &args)
{
    QProcess tool;
    tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tool.start(program, args);
    return tool.waitForFinished(60000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

// The monitor of the suite's own sink, every sample kept.
class Recording
{
public:
    bool start()
    {
        m_parec.start(QStringLiteral("parec"),
                      { QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                        QStringLiteral("--rate=%1").arg(rate), QStringLiteral("--channels=1"),
                        QStringLiteral("--latency-msec=10"), QStringLiteral("--device=@DEFAULT_MONITOR@") });
        return m_parec.waitForStarted();
    }
    QVector<qint16> stop()
    {
        QByteArray pcm = m_parec.readAllStandardOutput();
        m_parec.kill();
        m_parec.waitForFinished();
        pcm += m_parec.readAllStandardOutput();
        QVector<qint16> samples(pcm.size() / 2);
        std::memcpy(samples.data(), pcm.constData(), size_t(samples.size()) * 2);
        return samples;
    }

private:
    QProcess m_parec;
};

} // namespace

class TestGapless : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void songsJoinWithoutAGap_data();
    void songsJoinWithoutAGap();
    void aroundAJoin_data();
    void aroundAJoin();

private:
    bool harness(const QString &command);
    QString piece(const QString &format, int index) const;

    QTemporaryDir m_scratch;
};

bool TestGapless::harness(const QString &command)
{
    return privatePulse(command, tempPath(m_scratch, QStringLiteral("pulse")));
}

QString TestGapless::piece(const QString &format, int index) const
{
    // Opus in Ogg is named as the library finds it: an .ogg file.
    const QString suffix = format == QLatin1String("opus") ? QStringLiteral("ogg") : format;
    return tempPath(m_scratch, QStringLiteral("%1-%2.%3").arg(format).arg(index).arg(suffix));
}

void TestGapless::initTestCase()
{
    QVERIFY(m_scratch.isValid());
    // A daemon of the suite's own: nobody else's sound reaches its monitor.
    QVERIFY(harness(QStringLiteral("start")));
    const QByteArray dir = QFile::encodeName(tempPath(m_scratch, QStringLiteral("pulse")));
    qputenv("PULSE_SERVER", "unix:" + dir + "/native");
    qputenv("PULSE_CLIENTCONFIG", dir + "/client.conf");
    DesktopPlatform::keepSoundOnPulseAudio();

    // One tone, cut by the sample; each piece then through each encoder.
    const QString tone = tempPath(m_scratch, QStringLiteral("tone.wav"));
    QVERIFY(run(QStringLiteral("sox"), { QStringLiteral("-q"), QStringLiteral("-n"), QStringLiteral("-r"),
                                         QString::number(rate), QStringLiteral("-c"), QStringLiteral("1"),
                                         QStringLiteral("-b"), QStringLiteral("16"), tone,
                                         QStringLiteral("synth"), QStringLiteral("4"), QStringLiteral("sine"),
                                         QString::number(toneHz), QStringLiteral("gain"), QStringLiteral("-6") }));
    const QList<QPair<QString, QStringList>> encoders {
        { QStringLiteral("flac"), { QStringLiteral("-c:a"), QStringLiteral("flac") } },
        { QStringLiteral("ogg"), { QStringLiteral("-c:a"), QStringLiteral("libvorbis"), QStringLiteral("-q:a"), QStringLiteral("5") } },
        { QStringLiteral("opus"), { QStringLiteral("-c:a"), QStringLiteral("libopus"), QStringLiteral("-b:a"), QStringLiteral("96k") } },
        { QStringLiteral("m4a"), { QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("160k") } },
    };
    int start = 0;
    for (int i = 0; i < pieces; ++i) {
        const QString wav = piece(QStringLiteral("wav"), i);
        QVERIFY(run(QStringLiteral("sox"), { tone, wav, QStringLiteral("trim"), QStringLiteral("%1s").arg(start),
                                             QStringLiteral("%1s").arg(pieceSamples[i]) }));
        start += pieceSamples[i];
        // LAME itself: ffmpeg's MP3s name their encoder "Lavc" in LAME's
        // header, and GStreamer reads the delay and padding only from
        // LAME's own.
        QVERIFY(run(QStringLiteral("lame"), { QStringLiteral("--quiet"), QStringLiteral("-b"), QStringLiteral("192"),
                                              wav, piece(QStringLiteral("mp3"), i) }));
        for (const auto &encoder : encoders) {
            QVERIFY(run(QStringLiteral("ffmpeg"), QStringList { QStringLiteral("-loglevel"), QStringLiteral("error"),
                                                                QStringLiteral("-y"), QStringLiteral("-i"), wav }
                                                      + encoder.second + QStringList { piece(encoder.first, i) }));
        }
    }
}

void TestGapless::cleanupTestCase()
{
    harness(QStringLiteral("stop"));
}

void TestGapless::songsJoinWithoutAGap_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("lossless");
    // The longest quiet stretch allowed between the first and the last sound.
    QTest::addColumn<double>("quietAllowedMs");
    QTest::newRow("WAV") << QStringLiteral("wav") << true << longestQuietMs;
    QTest::newRow("FLAC") << QStringLiteral("flac") << true << longestQuietMs;
    QTest::newRow("Ogg Vorbis") << QStringLiteral("ogg") << false << longestQuietMs;
    QTest::newRow("Opus in Ogg") << QStringLiteral("opus") << false << longestQuietMs;
    QTest::newRow("MP3 with LAME's header") << QStringLiteral("mp3") << false << longestQuietMs;
    // GStreamer 1.22 trims the encoder's delay at the start (the edit list)
    // but loses the last 700 samples or so of every song (qtdemux with
    // avdec_aac, 16 ms): no better than that, and no worse than two
    // streams one after the other (about 20 ms).
    QTest::newRow("AAC in M4A") << QStringLiteral("m4a") << false << 20.0;
}

// The songs as the window plays a queue: each is told the one that follows
// it, and each end report loads the next.
void TestGapless::songsJoinWithoutAGap()
{
    QFETCH(QString, format);
    QFETCH(bool, lossless);
    QFETCH(double, quietAllowedMs);
    QStringList songs;
    for (int i = 0; i < pieces; ++i)
        songs << piece(format, i);

    Recording monitor;
    QVERIFY(monitor.start());
    MpvController c;
    int current = 0;
    int ends = 0;
    // What the screen was shown of each song: its length and how far it got.
    QVector<double> lengths(pieces, 0.0), reached(pieces, 0.0);
    QStringList states;
    connect(&c, &MpvController::positionChanged, this, [&] {
        reached[current] = std::max(reached[current], c.position());
    });
    connect(&c, &MpvController::durationChanged, this, [&] { lengths[current] = c.duration(); });
    connect(&c, &MpvController::stateChanged, this, [&] {
        if (states.isEmpty() || states.last() != c.state())
            states << c.state();
    });
    const auto load = [&](int index) {
        current = index;
        c.setFollowing(songs.at(index), index + 1 < pieces ? songs.at(index + 1) : QString());
        c.loadFile(songs.at(index));
    };
    connect(&c, &MpvController::endOfFile, this, [&] {
        if (++ends < pieces)
            load(ends);
    });
    QStringList errors;
    connect(&c, &MpvController::mpvError, this, [&](const QString &message) { errors << message; });
    load(0);
    QTRY_COMPARE_WITH_TIMEOUT(ends, pieces, playTimeoutMs);
    QTest::qWait(300);      // the last samples reach the monitor
    const QVector<qint16> sound = monitor.stop();
    QCOMPARE(errors, QStringList());

    int first = -1, last = -1;
    for (int i = 0; i < sound.size(); ++i) {
        if (std::abs(int(sound.at(i))) > quietLevel) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    QVERIFY2(first >= 0, "nothing was heard");
    int longestQuiet = 0, quiet = 0, peak = 0, largestStep = 0;
    for (int i = first; i <= last; ++i) {
        const int sample = sound.at(i);
        quiet = std::abs(sample) <= quietLevel ? quiet + 1 : 0;
        longestQuiet = std::max(longestQuiet, quiet);
        peak = std::max(peak, std::abs(sample));
        if (i > first)
            largestStep = std::max(largestStep, std::abs(sample - int(sound.at(i - 1))));
    }
    int total = 0;
    for (int samples : pieceSamples)
        total += samples;
    // The steepest the tone itself gets at the level heard, with a little
    // for rounding (and a dither of a step or two).
    const double toneStep = 2.0 * M_PI * toneHz / rate * peak;
    const double quietMs = longestQuiet * 1000.0 / rate;
    qInfo("%s: heard %.3f s of %.3f s, longest quiet %.2f ms, largest step %d against the tone's %.0f",
          qPrintable(format), double(last - first + 1) / rate, double(total) / rate, quietMs, largestStep, toneStep);
    QVERIFY2(quietMs < quietAllowedMs, qPrintable(QStringLiteral("a silence of %1 ms").arg(quietMs)));
    if (lossless)
        QVERIFY2(largestStep <= toneStep * 1.1 + 3, qPrintable(QStringLiteral("a step of %1").arg(largestStep)));
    // Not a sample more than the songs hold (no padding, no overlap); a
    // stream that has just opened may drop a few milliseconds of its start.
    const int heard = last - first + 1;
    QVERIFY2(heard <= total + (lossless ? 2 : rate / 200) && heard >= total - rate / 20,
             qPrintable(QStringLiteral("%1 samples heard of %2").arg(heard).arg(total)));

    // Each song was shown with its own length, and played to its end.
    for (int i = 0; i < pieces; ++i) {
        const double length = double(pieceSamples[i]) / rate;
        QVERIFY2(std::fabs(lengths.at(i) - length) < 0.1,
                 qPrintable(QStringLiteral("song %1 shown %2 s long, not %3").arg(i).arg(lengths.at(i)).arg(length)));
        QVERIFY2(reached.at(i) > length - 0.4,
                 qPrintable(QStringLiteral("song %1 shown only as far as %2 s of %3").arg(i).arg(reached.at(i)).arg(length)));
    }
    // Playing from the first song's start to the last one's end.
    QCOMPARE(states, QStringList({ QStringLiteral("loading"), QStringLiteral("playing"), QStringLiteral("idle") }));
}

void TestGapless::aroundAJoin_data()
{
    QTest::addColumn<int>("song");          // the song (of the three WAVs) it happens in
    QTest::addColumn<double>("at");         // seconds into it (negative: before its end)
    // "seek" to 0.3 s, "pause" for 0.6 s, "hold" the sink (suspended) for
    // 4 s, "broken": the second song cannot play
    QTest::addColumn<QString>("what");
    QTest::newRow("seek just before a join") << 0 << -0.4 << QStringLiteral("seek");
    QTest::newRow("seek just after a join") << 1 << 0.1 << QStringLiteral("seek");
    QTest::newRow("pause just before a join") << 0 << -0.4 << QStringLiteral("pause");
    QTest::newRow("pause just after a join") << 1 << 0.1 << QStringLiteral("pause");
    QTest::newRow("sink held just before a join") << 0 << -0.4 << QStringLiteral("hold");
    QTest::newRow("sink held just after a join") << 1 << 0.1 << QStringLiteral("hold");
    QTest::newRow("the next song cannot play") << 0 << 0.0 << QStringLiteral("broken");
    // Deleted (or its card pulled) once this one plays, and this one sought
    // to its last second: loaded again there, it must not be handed the
    // song that is gone.
    QTest::newRow("the next song gone, a seek to the end") << 0 << 0.0 << QStringLiteral("gone");
}

// What the user does around a join, and a next song that cannot play: the
// queue goes on as the window's does, every song that can play is shown
// with its own length and plays to its end.
void TestGapless::aroundAJoin()
{
    QFETCH(int, song);
    QFETCH(double, at);
    QFETCH(QString, what);
    QStringList songs;
    for (int i = 0; i < pieces; ++i)
        songs << piece(QStringLiteral("wav"), i);
    const bool fails = what == QLatin1String("broken") || what == QLatin1String("gone");
    if (what == QLatin1String("gone")) {
        songs[1] = tempPath(m_scratch, QStringLiteral("gone.wav"));
        QFile::remove(songs[1]);
        QVERIFY(QFile::copy(piece(QStringLiteral("wav"), 1), songs[1]));
    }
    if (what == QLatin1String("broken")) {
        songs[1] = tempPath(m_scratch, QStringLiteral("broken.wav"));
        QFile broken(songs[1]);
        QVERIFY(broken.open(QIODevice::WriteOnly));
        // Not text (which Qt 5.6 would take for a playlist) and no sound.
        QByteArray noise(20000, '\0');
        for (int i = 0; i < noise.size(); ++i)
            noise[i] = char((i * 7919 + 13) % 251 + 3);
        broken.write(noise);
    }

    MpvController c;
    int current = 0;
    bool done = false;
    QVector<double> lengths(pieces, 0.0), reached(pieces, 0.0);
    QStringList errors;
    const auto load = [&](int index) {
        current = index;
        c.setFollowing(songs.at(index), index + 1 < pieces ? songs.at(index + 1) : QString());
        c.loadFile(songs.at(index));
    };
    // As the queue: on at an end, and on past a song that fails.
    const auto goOn = [&] {
        if (current + 1 < pieces)
            load(current + 1);
        else
            done = true;
    };
    connect(&c, &MpvController::endOfFile, this, goOn);
    connect(&c, &MpvController::mpvError, this, [&](const QString &message) {
        errors << QString::number(current) + QStringLiteral(": ") + message;
        QTimer::singleShot(0, this, goOn);
    });
    bool acted = false;
    double pausedAt = -1;
    connect(&c, &MpvController::positionChanged, this, [&] {
        reached[current] = std::max(reached[current], c.position());
        const double length = double(pieceSamples[current]) / rate;
        if (acted || current != song || what == QLatin1String("broken")
                || c.position() < (at < 0 ? length + at : at))
            return;
        acted = true;
        if (what == QLatin1String("seek")) {
            c.seek(0.3);
            reached[current] = 0.3;
        } else if (what == QLatin1String("gone")) {
            QVERIFY(QFile::remove(songs.at(1)));
            c.seek(length - 0.5);
        } else if (what == QLatin1String("hold")) {
            // Long enough for the stall watch to find the song standing.
            const QString sink = QStringLiteral("sink.primary_output");
            QProcess::execute(QStringLiteral("pactl"), { QStringLiteral("suspend-sink"), sink, QStringLiteral("1") });
            QTimer::singleShot(StallWatch::defaultStandStillMs + 1500, this, [sink] {
                QProcess::execute(QStringLiteral("pactl"), { QStringLiteral("suspend-sink"), sink, QStringLiteral("0") });
            });
        } else {
            c.doPause();
            pausedAt = c.position();
            QTimer::singleShot(600, this, [&] {
                // It stood where it was paused.
                QVERIFY2(std::fabs(c.position() - pausedAt) < 0.1,
                         qPrintable(QStringLiteral("paused at %1, shown at %2").arg(pausedAt).arg(c.position())));
                c.play();
            });
        }
    });
    connect(&c, &MpvController::durationChanged, this, [&] { lengths[current] = c.duration(); });
    load(0);
    QTRY_VERIFY_WITH_TIMEOUT(done, playTimeoutMs + 10000);
    QCOMPARE(acted, what != QLatin1String("broken"));
    // Only the song that cannot play is said to fail, as it is loaded.
    QCOMPARE(errors.size(), fails ? 1 : 0);
    if (fails)
        QVERIFY2(errors.first().startsWith(QStringLiteral("1: ")), qPrintable(errors.first()));
    for (int i = 0; i < pieces; ++i) {
        if (fails && i == 1)
            continue;
        // Closer than the songs' lengths are to each other: a song loaded
        // again is the right one.
        const double length = double(pieceSamples[i]) / rate;
        QVERIFY2(std::fabs(lengths.at(i) - length) < 0.015,
                 qPrintable(QStringLiteral("song %1 shown %2 s long, not %3").arg(i).arg(lengths.at(i)).arg(length)));
        QVERIFY2(reached.at(i) > length - 0.4,
                 qPrintable(QStringLiteral("song %1 shown only as far as %2 s of %3").arg(i).arg(reached.at(i)).arg(length)));
    }
}

QTEST_MAIN(TestGapless)
#include "tst_gapless.moc"
