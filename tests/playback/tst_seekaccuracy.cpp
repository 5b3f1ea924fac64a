#include "playback/mpvcontroller.h"
#include "testtools.h"

#include "monitorrecording.h"
#include "privatepulse.h"
#include "sweepsong.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>

// Seeks in long MP3s land where they were asked, judged by ear: the songs
// hold a tone whose pitch rises steadily with time, so the pitch recorded
// from the private PulseAudio daemon's monitor tells the position heard.
// One MP3 of each kind a parser seeks differently in: constant bitrate with
// LAME's "Info" header, variable bitrate with its "Xing" table, and variable
// bitrate without any header (where only the average bitrate says where a
// time lies). It plays through a PulseAudio daemon of its own, so that the
// monitor holds this suite's sound alone while other suites play beside it.
class TestSeekAccuracy : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // The short songs first: the long ones are encoded meanwhile.
    void seekAskedAsTheSongLoads_data();
    void seekAskedAsTheSongLoads();
    void seeksLandOnTheAskedTime_data();
    void seeksLandOnTheAskedTime();

private:
    // The pitch of the song at `seconds`, and back.
    static double pitchAt(double seconds) { return lowHz + slopeHzPerSecond() * seconds; }
    static double positionOf(double hz) { return (hz - lowHz) / slopeHzPerSecond(); }
    static double slopeHzPerSecond() { return (highHz - lowHz) / lengthSeconds; }
    // The mean pitch of `count` samples of the recording from `first`; 0 for
    // silence.
    double pitch(qint64 first, qint64 count) const;
    double steadyPitch(qint64 first, qint64 count) const;
    qint64 recordedSamples();
    QString pulseDir() const { return tempPath(m_scratch, QStringLiteral("pulse")); }
    // Starts encoding the long song `name` unless it exists, in the
    // background and at the lowest priority, so that it takes nothing from
    // the sound being judged meanwhile.
    void beginSong(const QString &name);
    // The long song `name`, once its encoding has ended; empty on failure.
    QString finishSong(const QString &name);

    // 21 minutes from 200 to 4000 Hz: 3 Hz a second, so that 0.5 s is
    // 1.5 Hz, far above what half a second of tone measures to.
    static constexpr double lengthSeconds = 1260;
    static constexpr double lowHz = 200;
    static constexpr double highHz = 4000;
    static constexpr int rate = 44100;
    static constexpr double toleranceSeconds = 0.5;

    // A long song being made: sox's tone piped into LAME.
    struct Encoding {
        QString path;
        std::unique_ptr<QProcess> tone;
        std::unique_ptr<QProcess> encoder;
    };

    QTemporaryDir m_scratch;
    QString m_songsDir;
    QList<std::shared_ptr<Encoding>> m_encodings;
    QProcess m_recorder;
    QByteArray m_recording;
};

void TestSeekAccuracy::initTestCase()
{
    for (const char *tool : { "sox", "ffmpeg", "parec" })
        QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(),
                 qPrintable(QStringLiteral("%1 is missing (Debian: sox, ffmpeg, pulseaudio-utils)").arg(tool)));
    // The phone's backend asks for autoaudiosink, which must pick the
    // controller's own output by its rank.
    qunsetenv("QT_GSTREAMER_PLAYBIN_AUDIOSINK");
    // Made once a build tree: two encodes of 21 minutes take a while, and
    // begin at once, while the short songs are heard, unless this run is
    // told to hear only those (ctest runs the two kinds side by side).
    m_songsDir = envValue("ORBILOOP_BINARY_DIR") + QStringLiteral("/test-fixtures/sweep");
    QVERIFY(QDir().mkpath(m_songsDir));
    QStringList named;
    for (const QString &argument : QCoreApplication::arguments().mid(1)) {
        if (!argument.startsWith(QLatin1Char('-')))
            named << argument;
    }
    if (named.isEmpty() || !named.filter(QStringLiteral("seeksLandOnTheAskedTime")).isEmpty()) {
        beginSong(QStringLiteral("cbr.mp3"));
        beginSong(QStringLiteral("vbr.mp3"));
    }

    QVERIFY(m_scratch.isValid());
    // Its first seek comes at once: the sink must not be working in 2 s blocks.
    QVERIFY2(PrivatePulse::run(QStringLiteral("start-prompt"), pulseDir()), "no PulseAudio daemon of the suite's own");
    PrivatePulse::use(pulseDir());
}

void TestSeekAccuracy::cleanupTestCase()
{
    if (m_recorder.state() != QProcess::NotRunning) {
        m_recorder.kill();
        m_recorder.waitForFinished();
    }
    // A run cut short leaves no encoder behind, and no half-made song.
    for (const auto &encoding : std::as_const(m_encodings)) {
        for (QProcess *process : { encoding->tone.get(), encoding->encoder.get() }) {
            process->kill();
            process->waitForFinished();
        }
        QFile::remove(encoding->path + QStringLiteral(".part.mp3"));
    }
    m_encodings.clear();
    PrivatePulse::run(QStringLiteral("stop"), pulseDir());
}

void TestSeekAccuracy::beginSong(const QString &name)
{
    const QString path = m_songsDir + QLatin1Char('/') + name;
    if (QFile::exists(path))
        return;
    const QStringList encoderOptions = name == QLatin1String("cbr.mp3")
                                           ? QStringList { QStringLiteral("-b:a"), QStringLiteral("128k") }
                                           : QStringList { QStringLiteral("-q:a"), QStringLiteral("4") };
    // sox draws the rising tone (a linear sweep), LAME (in ffmpeg) encodes it.
    auto encoding = std::make_shared<Encoding>();
    encoding->path = path;
    encoding->tone.reset(new QProcess);
    encoding->encoder.reset(new QProcess);
    encoding->tone->setStandardOutputProcess(encoding->encoder.get());
    const QStringList lowest { QStringLiteral("-n"), QStringLiteral("19") };
    encoding->tone->start(QStringLiteral("nice"), lowest + QStringList {
                              QStringLiteral("sox"), QStringLiteral("-q"), QStringLiteral("-n"), QStringLiteral("-r"), QString::number(rate),
                              QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"),
                              QStringLiteral("-t"), QStringLiteral("wav"), QStringLiteral("-"),
                              QStringLiteral("synth"), QString::number(lengthSeconds), QStringLiteral("sine"),
                              QStringLiteral("%1:%2").arg(lowHz).arg(highHz), QStringLiteral("gain"), QStringLiteral("-6") });
    encoding->encoder->start(QStringLiteral("nice"), lowest + QStringList {
                                 QStringLiteral("ffmpeg"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                                 QStringLiteral("-i"), QStringLiteral("-"), QStringLiteral("-c:a"), QStringLiteral("libmp3lame") }
                                 + encoderOptions + QStringList { path + QStringLiteral(".part.mp3") });
    m_encodings << encoding;
}

QString TestSeekAccuracy::finishSong(const QString &name)
{
    const QString path = m_songsDir + QLatin1Char('/') + name;
    if (QFile::exists(path))
        return path;
    if (name == QLatin1String("vbr-noheader.mp3")) {
        // The variable bitrate song's own frames without its Xing table (the
        // frame before the first sound): a copy, no encoding again.
        const QString vbr = finishSong(QStringLiteral("vbr.mp3"));
        if (vbr.isEmpty())
            return QString();
        const QString partial = path + QStringLiteral(".part.mp3");
        if (QProcess::execute(QStringLiteral("ffmpeg"),
                              { QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-i"), vbr,
                                QStringLiteral("-c:a"), QStringLiteral("copy"), QStringLiteral("-write_xing"), QStringLiteral("0"),
                                partial }) != 0)
            return QString();
        return QFile::rename(partial, path) ? path : QString();
    }
    const auto begun = [&] {
        return std::find_if(m_encodings.begin(), m_encodings.end(),
                            [&](const std::shared_ptr<Encoding> &e) { return e->path == path; });
    };
    if (begun() == m_encodings.end())
        beginSong(name);
    const auto encoding = begun();
    const std::shared_ptr<Encoding> made = *encoding;
    m_encodings.erase(encoding);
    const int encodeMs = 600000;
    const QString partial = path + QStringLiteral(".part.mp3");
    // Ended already, maybe, while the event loop ran.
    const auto finished = [encodeMs](QProcess &process) {
        return (process.state() == QProcess::NotRunning || process.waitForFinished(encodeMs))
               && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    };
    if (!finished(*made->tone) || !finished(*made->encoder)) {
        qWarning() << "making" << name << "failed:" << made->encoder->readAllStandardError();
        QFile::remove(partial);
        return QString();
    }
    return QFile::rename(partial, path) ? path : QString();
}

qint64 TestSeekAccuracy::recordedSamples()
{
    m_recording += m_recorder.readAllStandardOutput();
    return m_recording.size() / 2;
}

double TestSeekAccuracy::pitch(qint64 first, qint64 count) const
{
    const qint64 from = qMax<qint64>(first, 0);
    const qint64 end = qMin<qint64>(first + count, m_recording.size() / 2);
    return from < end ? pitchHz(reinterpret_cast<const qint16 *>(m_recording.constData()) + from, end - from, rate) : 0;
}

// The tone's pitch over a stretch, as the median of its 50 ms pieces. On a
// starved machine the output may fall silent for a moment (an underrun);
// the piece that holds the gap reads low, and must not pull the whole
// stretch down with it (20 ms of silence in half a second would read as a
// seek 15 s early). On the rising tone the median of evenly spaced pieces
// is the pitch at the stretch's middle.
double TestSeekAccuracy::steadyPitch(qint64 first, qint64 count) const
{
    const qint64 piece = rate / 20;
    QList<double> pitches;
    for (qint64 at = first; at + piece <= first + count; at += piece) {
        const double hz = pitch(at, piece);
        if (hz > 0)
            pitches << hz;
    }
    if (pitches.isEmpty())
        return 0;
    std::sort(pitches.begin(), pitches.end());
    const int middle = pitches.size() / 2;
    return pitches.size() % 2 ? pitches.at(middle) : (pitches.at(middle - 1) + pitches.at(middle)) / 2;
}

void TestSeekAccuracy::seeksLandOnTheAskedTime_data()
{
    QTest::addColumn<QString>("song");

    // By LAME: -b:a 128k; -q:a 4; the second's frames without its table.
    QTest::newRow("constant bitrate, Info header") << "cbr.mp3";
    QTest::newRow("variable bitrate, Xing table") << "vbr.mp3";
    QTest::newRow("variable bitrate, no header") << "vbr-noheader.mp3";
}

void TestSeekAccuracy::seeksLandOnTheAskedTime()
{
    QFETCH(QString, song);

    const QString path = finishSong(song);
    QVERIFY2(!path.isEmpty(), "the song could not be made");

    m_recording.clear();
    m_recorder.start(QStringLiteral("parec"), { QStringLiteral("-d"), QStringLiteral("@DEFAULT_MONITOR@"),
                                                QStringLiteral("--format=s16le"), QStringLiteral("--rate=%1").arg(rate),
                                                QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=20"),
                                                QStringLiteral("--raw") });
    QVERIFY(m_recorder.waitForStarted());

    MpvController controller;
    controller.loadFile(QUrl::fromLocalFile(path).toString());
    QTRY_VERIFY_WITH_TIMEOUT(controller.duration() > 0 && controller.position() > 0.5, 20000);

    // Far apart and out of order, so that each seek's tone lies hundreds of
    // hertz from the last; the last lies 5 s before the end.
    const double targets[] = { 720, 300, 1140, 1255 };
    QString failures;
    for (double target : targets) {
        const qint64 asked = recordedSamples();
        controller.seek(target);
        // The screen shows the target at once; the sound follows.
        QTRY_VERIFY2_WITH_TIMEOUT(controller.position() >= target + 1.0 && controller.position() < target + 60,
                                  qPrintable(QStringLiteral("after a seek to %1 s the position reads %2 s")
                                             .arg(target).arg(controller.position())), 20000);

        // The sound of the seek begins with the first stretch of 20 ms
        // after the request whose tone is not the one that played before it
        // (the seeks lie minutes apart: hundreds of hertz).
        const qint64 block = rate / 50;
        const double before = pitch(asked - block, block);
        // Half a second of tone from 0.2 s on, past any fade in.
        const qint64 skip = rate / 5;
        const qint64 window = rate / 2;
        qint64 start = -1;
        qint64 scanned = asked;
        const auto heardEnough = [&]() {
            const qint64 recorded = recordedSamples();
            for (; start < 0 && scanned + block <= recorded; scanned += block) {
                const double hz = pitch(scanned, block);
                if (hz > 0 && qAbs(hz - before) > 20 * slopeHzPerSecond())
                    start = scanned;
            }
            return start >= 0 && start + skip + window <= recorded;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(heardEnough(), qPrintable(QStringLiteral("no new tone heard after the seek to %1 s").arg(target)), 10000);
        const double sinceStart = double(skip + window / 2) / rate;
        const double offset = positionOf(steadyPitch(start + skip, window)) - (target + sinceStart);
        // The figures, also when all is well: they are what docs/ quotes.
        qInfo().noquote() << song << QStringLiteral("length %1 s, asked %2 s, heard minus asked %3%4 s, new tone %5 s after the request")
                                         .arg(controller.duration()).arg(target).arg(offset >= 0 ? "+" : "")
                                         .arg(offset, 0, 'f', 3).arg(double(start - asked) / rate, 0, 'f', 2);
        if (qAbs(offset) > toleranceSeconds)
            failures += QStringLiteral(" %1 s heard %2 s away;").arg(target).arg(offset, 0, 'f', 2);
    }
    controller.doStop();
    m_recorder.kill();
    m_recorder.waitForFinished();
    QVERIFY2(failures.isEmpty(), qPrintable(QStringLiteral("seeks off by more than %1 s:%2").arg(toleranceSeconds).arg(failures)));
}

void TestSeekAccuracy::seekAskedAsTheSongLoads_data()
{
    QTest::addColumn<QString>("song");
    QTest::addColumn<int>("askedAfterMs");

    // Every accepted format; the MP3 without a seek table and ADTS AAC tell
    // their length only once they have played a while. The moments lie
    // before the song has loaded, as it starts to sound, and well into it.
    const char *const songs[] = { "sweep.wav", "sweep.mp3", "sweep-xing.mp3", "sweep.m4a", "sweep.aac",
                                  "sweep.ogg", "sweep.flac", "sweep.wma" };
    for (const char *song : songs) {
        for (int afterMs : { 100, 500, 2000 })
            QTest::newRow(qPrintable(QStringLiteral("%1, %2 s after the load").arg(QLatin1String(song)).arg(afterMs / 1000.0)))
                << QString::fromLatin1(song) << afterMs;
    }
}

// A seek asked at any moment after the load lands on the asked time, by ear,
// and the screen shows the asked time until the sound is there, then follows
// the sound.
void TestSeekAccuracy::seekAskedAsTheSongLoads()
{
    QFETCH(QString, song);
    QFETCH(int, askedAfterMs);
    const QString path = SweepSong::make(m_songsDir, song);
    QVERIFY2(!path.isEmpty(), "the song could not be made (sox, ffmpeg)");
    const double target = 4.0;      // of 6 s: 200 Hz a second above what plays before
    // How close the sound must land, and the screen stay to it.
    const double landingSeconds = 0.1;

    MonitorRecording monitor;
    QVERIFY2(monitor.start(), "parec did not start");
    MpvController c;
    QList<QPair<qint64, double>> shown;     // on the recording's clock
    connect(&c, &MpvController::positionChanged, &c, [&] { shown << qMakePair(monitor.now(), c.position()); });
    monitor.keepSound();
    c.loadFile(path);
    // The moment itself is the point here, not a condition to wait for.
    QTest::qWait(askedAfterMs);
    const int askedBlock = monitor.keptBlocks();
    const qint64 askedAt = monitor.now();
    c.seek(target);
    QCOMPARE(c.position(), target);
    QTRY_VERIFY_WITH_TIMEOUT(c.position() > target + 0.8, 8000);
    // Heard up to that report, and on for the two windows that tell a
    // steady tone (where the sound only got there by then).
    const qint64 lastShownAt = monitor.now();
    const qint64 twoWindowsMs = 2 * SweepSong::windowBlocks * MonitorRecording::blockMs;
    QTRY_VERIFY(monitor.keptBlocks() > 0 && monitor.blockTimes().last() > lastShownAt + twoWindowsMs);
    c.doStop();
    monitor.stop();

    // The sound of the seek: the first tone within 0.3 s of the target in the
    // two seconds after the request (a song that played on from where it was
    // would take longer to get there) that plays on steadily: a window that
    // holds the tone before the seek as well as the one after reads as
    // somewhere in between, and the one a window later then does not follow.
    const int kept = monitor.keptBlocks();
    const auto heardAt = [&](int block) { return SweepSong::heardFrom(monitor, block); };
    const double windowSeconds = SweepSong::windowBlocks * MonitorRecording::blockMs / 1000.0;
    int landing = -1;
    for (int block = askedBlock; landing < 0 && block < std::min(kept - 2 * SweepSong::windowBlocks, askedBlock + 200); ++block) {
        const double at = heardAt(block);
        if (monitor.blockPeak(block) >= 1000 && qAbs(at - target) < 0.3
                && qAbs(heardAt(block + SweepSong::windowBlocks) - at - windowSeconds) < 0.03)
            landing = block;
    }
    if (landing < 0) {
        QString heard;
        for (int block = askedBlock; block + 2 * SweepSong::windowBlocks < kept && block < askedBlock + 300; block += 25)
            heard += QStringLiteral(" %1").arg(heardAt(block), 0, 'f', 2);
        QFAIL(qPrintable(QStringLiteral("nothing heard near %1 s within 2 s of the seek; heard every 0.25 s from the request:%2")
                         .arg(target).arg(heard)));
    }
    const double landedAt = heardAt(landing);
    const qint64 landingTime = monitor.blockTimes().at(landing);

    // Shown until then: the asked time. Shown after: where the sound is
    // (the reports whose tone window lies wholly in the song).
    const QList<qint64> blockTimes = monitor.blockTimes();
    QString shownBefore;
    QList<qint64> offsetsMs;
    for (const auto &report : std::as_const(shown)) {
        if (report.first < askedAt)
            continue;
        if (report.first < landingTime) {
            if (qAbs(report.second - target) > landingSeconds)
                shownBefore += QStringLiteral(" %1").arg(report.second);
            continue;
        }
        const int block = int(std::upper_bound(blockTimes.begin(), blockTimes.end(), report.first) - blockTimes.begin()) - 1;
        if (block <= landing + SweepSong::windowBlocks || report.second > SweepSong::lengthSeconds - 0.2)
            continue;
        const double heard = SweepSong::heardUpTo(monitor, block);
        if (heard >= 0)
            offsetsMs << qRound64((report.second - heard) * 1000);
    }
    std::sort(offsetsMs.begin(), offsetsMs.end());
    const qint64 medianOffsetMs = offsetsMs.isEmpty() ? 0 : offsetsMs.at(offsetsMs.size() / 2);
    qInfo().noquote() << QStringLiteral("%1, asked %2 s after the load: landed at %3 s (asked %4 s), heard %5 s after the request; shown minus heard %6 ms (median of %7)")
                             .arg(song).arg(askedAfterMs / 1000.0).arg(landedAt, 0, 'f', 3).arg(target)
                             .arg((landingTime - askedAt) / 1000.0, 0, 'f', 2).arg(medianOffsetMs).arg(offsetsMs.size());
    QVERIFY2(qAbs(landedAt - target) < landingSeconds,
             qPrintable(QStringLiteral("asked %1 s, heard %2 s").arg(target).arg(landedAt)));
    QVERIFY2(shownBefore.isEmpty(), qPrintable(QStringLiteral("shown before the sound got there:") + shownBefore));
    QVERIFY2(offsetsMs.size() >= 3, "too few position reports after the landing");
    QVERIFY2(qAbs(medianOffsetMs) < landingSeconds * 1000,
             qPrintable(QStringLiteral("the screen is %1 ms off the sound").arg(medianOffsetMs)));
}

QTEST_MAIN(TestSeekAccuracy)
#include "tst_seekaccuracy.moc"
