// The controller's two players and its resume, heard through a PulseAudio
// daemon of the suite's own: what a pause or a volume set around a song
// change does to the next song, and how a song whose sound stands still
// after a resume, or under quick presses, comes back.
//
// A sound stack that wedges does so by chance; here a stall is made on
// purpose by moving the song's stream to a second sink that is suspended.
// Its sound and its clock stand there for good, as in a wedge, and only a
// new stream plays again (see StreamHolder).

#include "playback/mpvcontroller.h"
#include "testtools.h"

#include "desktopplatform.h"
#include "monitorrecording.h"
#include "sweepsong.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

namespace {

constexpr int songEndTimeoutMs = 8000;      // a one-second song, loading included
// The stall watch speaks after 2.5 s; the reload and a busy machine add more.
constexpr int recoveryTimeoutMs = 10000;
const QString heldSink = QStringLiteral("held");
const QString defaultSink = QStringLiteral("sink.primary_output");   // the harness's

// The lowest position the controller has shown since the last reset.
class LowestPosition : public QObject
{
public:
    explicit LowestPosition(MpvController *c) : m_controller(c)
    {
        connect(c, &MpvController::positionChanged, this, [this] {
            m_lowest = std::min(m_lowest, m_controller->position());
        });
    }
    void reset() { m_lowest = m_controller->position(); }
    double lowest() const { return m_lowest; }

private:
    MpvController *m_controller;
    double m_lowest = 0.0;
};

bool pactl(const QStringList &args, QByteArray *out = nullptr)
{
    QProcess tool;
    tool.start(QStringLiteral("pactl"), args);
    if (!tool.waitForFinished(10000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return false;
    if (out)
        *out = tool.readAllStandardOutput();
    return true;
}

// Stands in for a wedged sound stack: the streams playing when `hold` is
// called move to the suspended sink, where their sound and clock stand for
// good. PulseAudio's sink tells GStreamer where its stream went, and the
// pipeline then asks for that sink again, so a new stream made afterwards
// (the song loaded again) is moved back to the default sink as soon as it
// appears, as a new stream escapes a real wedge.
class StreamHolder : public QObject
{
public:
    ~StreamHolder() override
    {
        m_events.kill();
        m_events.waitForFinished();
    }

    bool hold()
    {
        QByteArray listing;
        if (!pactl({ QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs") }, &listing))
            return false;
        for (const QByteArray &line : listing.split('\n')) {
            const QByteArray index = line.split('\t').value(0);
            if (!index.isEmpty())
                m_held << index;
        }
        if (m_held.isEmpty())
            return false;
        connect(&m_events, &QProcess::readyReadStandardOutput, this, [this] { freeNewStreams(); });
        m_events.start(QStringLiteral("pactl"), { QStringLiteral("subscribe") });
        if (!m_events.waitForStarted())
            return false;
        for (const QByteArray &index : std::as_const(m_held)) {
            if (!pactl({ QStringLiteral("move-sink-input"), QString::fromLatin1(index), heldSink }))
                return false;
        }
        return true;
    }

private:
    void freeNewStreams()
    {
        static const QByteArray created = "Event 'new' on sink-input #";
        while (m_events.canReadLine()) {
            const QByteArray line = m_events.readLine().trimmed();
            if (!line.startsWith(created))
                continue;
            const QByteArray index = line.mid(created.size());
            if (!m_held.contains(index))
                pactl({ QStringLiteral("move-sink-input"), QString::fromLatin1(index), defaultSink });
        }
    }

    QProcess m_events;
    QList<QByteArray> m_held;
};

} // namespace

class TestHandover : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void pauseRightAfterTheHandoverHolds();
    void volumeSetBeforeTheEndReachesTheNextSong();
    void stallAfterAResumeIsRecovered();
    void quickPressesOverAStalledSongEndInARecovery();
    void resumeGoesOnWhereItPaused_data();
    void resumeGoesOnWhereItPaused();

private:
    QString audio(const QString &name) const { return m_audioDir + QLatin1Char('/') + name; }
    QString longSong() const { return tempPath(m_scratch, QStringLiteral("long.wav")); }
    bool harness(const QString &command);
    static void playUntil(MpvController &c, const QString &song, double seconds);

    QString m_audioDir;
    QTemporaryDir m_scratch;
    MonitorRecording m_monitor;
};

bool TestHandover::harness(const QString &command)
{
    return privatePulse(command, tempPath(m_scratch, QStringLiteral("pulse")));
}

void TestHandover::initTestCase()
{
    m_audioDir = envValue("ORBILOOP_TEST_AUDIO");
    QVERIFY2(!m_audioDir.isEmpty() && QFile::exists(audio(QStringLiteral("tone.wav"))),
             "run through ctest: the audio fixtures are needed");
    QVERIFY(m_scratch.isValid());
    // A daemon of the suite's own: the levels heard on its monitor are this
    // suite's songs only, and a second sink there disturbs nobody.
    QVERIFY(harness(QStringLiteral("start")));
    const QByteArray dir = QFile::encodeName(tempPath(m_scratch, QStringLiteral("pulse")));
    qputenv("PULSE_SERVER", "unix:" + dir + "/native");
    qputenv("PULSE_CLIENTCONFIG", dir + "/client.conf");
    QVERIFY(pactl({ QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                    QStringLiteral("sink_name=") + heldSink }));
    QVERIFY(pactl({ QStringLiteral("suspend-sink"), heldSink, QStringLiteral("1") }));
    QVERIFY2(m_monitor.start(), "parec did not start");
    // Long enough to stand, recover and play on without reaching its end.
    QCOMPARE(QProcess::execute(QStringLiteral("sox"),
                               { QStringLiteral("-q"), QStringLiteral("-n"), QStringLiteral("-r"),
                                 QStringLiteral("48000"), QStringLiteral("-c"), QStringLiteral("2"),
                                 longSong(), QStringLiteral("synth"), QStringLiteral("30"),
                                 QStringLiteral("sine"), QStringLiteral("300"), QStringLiteral("gain"),
                                 QStringLiteral("-3") }), 0);
    // As the program does: playback stays on PulseAudio.
    DesktopPlatform::keepSoundOnPulseAudio();
}

void TestHandover::cleanupTestCase()
{
    m_monitor.stop();
    harness(QStringLiteral("stop"));
}

void TestHandover::playUntil(MpvController &c, const QString &song, double seconds)
{
    c.loadFile(song);
    QTRY_VERIFY_WITH_TIMEOUT(c.position() >= seconds && c.state() == QLatin1String("playing"),
                             songEndTimeoutMs + int(seconds * 1000));
}

// The song that has just ended keeps its player (and its silent stream) for
// a while after the next one starts. A pause of the new song before that
// hold is over stays a pause when the old player lets go: what the old one
// reports then is not the new song's news.
void TestHandover::pauseRightAfterTheHandoverHolds()
{
    MpvController c;
    bool handedOver = false;
    connect(&c, &MpvController::endOfFile, this, [&] {
        if (handedOver)
            return;
        handedOver = true;
        c.loadFile(audio(QStringLiteral("low.wav")));
        c.doPause();
    });
    c.loadFile(audio(QStringLiteral("tone.wav")));
    QTRY_VERIFY_WITH_TIMEOUT(handedOver, songEndTimeoutMs);
    QTRY_COMPARE(c.state(), QStringLiteral("paused"));
    const double pausedAt = c.position();
    QVERIFY2(pausedAt < 1.0, qPrintable(QString::number(pausedAt)));

    QTest::qWait(MpvController::previousSongHoldMs + 1500);
    QCOMPARE(c.state(), QStringLiteral("paused"));
    QVERIFY(c.isPaused());
    QCOMPARE(c.playerState(), int(QMediaPlayer::PausedState));
    QVERIFY2(qAbs(c.position() - pausedAt) < 0.05, qPrintable(QString::number(c.position())));
    QCOMPARE(c.duration(), 6.0);
    const qint64 quietFrom = m_monitor.now();
    QTest::qWait(500);
    QVERIFY2(m_monitor.peakSince(quietFrom) < 100, "the paused song is heard");

    // And it plays on from there when asked.
    c.play();
    QTRY_VERIFY(c.position() > pausedAt + 0.3 && c.state() == QLatin1String("playing"));
}

// The next song plays in the other player: it gets the volume the user set
// while the last one played, heard as a quieter sound on the monitor.
void TestHandover::volumeSetBeforeTheEndReachesTheNextSong()
{
    MpvController c;
    int ends = 0;
    connect(&c, &MpvController::endOfFile, this, [&] {
        if (++ends == 1)
            c.loadFile(audio(QStringLiteral("mid.wav")));
    });
    playUntil(c, audio(QStringLiteral("mid.wav")), 0.5);
    qint64 from = m_monitor.now();
    QTest::qWait(500);
    const int loud = m_monitor.peakSince(from);
    QVERIFY2(loud > 10000, qPrintable(QString::number(loud)));    // -3 dB at 80 of 100

    c.setVolume(25);
    c.seek(5.0);
    QTRY_VERIFY_WITH_TIMEOUT(ends == 1 && c.position() > 0.5 && c.position() < 3.0, songEndTimeoutMs);
    QCOMPARE(c.volume(), 25);
    from = m_monitor.now();
    QTest::qWait(500);
    // 25 against 80 of the player's 100: about 0.31 of the level.
    const int quiet = m_monitor.peakSince(from);
    QVERIFY2(quiet > loud / 8 && quiet < loud / 2,
             qPrintable(QStringLiteral("%1 after the change, %2 before").arg(quiet).arg(loud)));
}

// The sound stands still right after a resume: the song is loaded again and
// goes on, heard, from where it stood, never from its start.
void TestHandover::stallAfterAResumeIsRecovered()
{
    MpvController c;
    LowestPosition lowest(&c);
    playUntil(c, longSong(), 1.5);
    c.doPause();
    QTRY_COMPARE(c.state(), QStringLiteral("paused"));
    const double pausedAt = c.position();
    QTest::qWait(300);

    lowest.reset();
    c.play();
    QTRY_VERIFY(c.position() > pausedAt + 0.1 && c.state() == QLatin1String("playing"));
    StreamHolder wedge;
    QVERIFY(wedge.hold());
    QTest::qWait(500);      // the sink's buffer plays out; the clock stands
    const double stoodAt = c.position();
    const qint64 stallFrom = m_monitor.now();

    QTRY_VERIFY_WITH_TIMEOUT(c.position() > stoodAt + 0.5, recoveryTimeoutMs);
    // What the sink plays reaches its monitor a few blocks later.
    QTRY_VERIFY2_WITH_TIMEOUT(m_monitor.peakSince(stallFrom) > 5000, "the song is not heard again", 2000);
    QVERIFY2(c.position() < stoodAt + 2.0, qPrintable(QString::number(c.position())));
    QVERIFY2(lowest.lowest() > pausedAt - 0.3,
             qPrintable(QStringLiteral("fell to %1 from %2").arg(lowest.lowest()).arg(pausedAt)));
    QCOMPARE(c.state(), QStringLiteral("playing"));
}

// Quick pause and play presses over a song whose sound stands still: once
// they end playing, the song comes back from where it stood, whatever the
// presses did meanwhile, and the screen never shows it elsewhere.
void TestHandover::quickPressesOverAStalledSongEndInARecovery()
{
    MpvController c;
    LowestPosition lowest(&c);
    playUntil(c, longSong(), 3.0);
    StreamHolder wedge;
    QVERIFY(wedge.hold());
    QTest::qWait(500);
    const double stoodAt = c.position();
    lowest.reset();

    // Ten presses 0.5 to 0.8 s apart, the last one a resume.
    for (int press = 0; press < 10; ++press) {
        c.togglePause();
        QTest::qWait(500 + 30 * press);
    }
    QTRY_COMPARE(c.state(), QStringLiteral("playing"));
    const qint64 pressesEnded = m_monitor.now();

    QTRY_VERIFY_WITH_TIMEOUT(c.position() > stoodAt + 0.5 && c.state() == QLatin1String("playing"),
                             recoveryTimeoutMs);
    QTRY_VERIFY2_WITH_TIMEOUT(m_monitor.peakSince(pressesEnded) > 5000, "the song is not heard again", 2000);
    QVERIFY2(lowest.lowest() > stoodAt - 0.3,
             qPrintable(QStringLiteral("fell to %1 from %2").arg(lowest.lowest()).arg(stoodAt)));
}

void TestHandover::resumeGoesOnWhereItPaused_data()
{
    QTest::addColumn<QString>("file");

    QTest::newRow("WAV") << "sweep.wav";
    // Formats that cannot seek before they play, by their parser's word.
    QTest::newRow("ADTS AAC") << "sweep.aac";
    QTest::newRow("MP3 without a seek table") << "sweep.mp3";
}

// A resume is heard at once from where the song was paused, in every
// format, by a new stream or not: the song is a tone whose pitch rises with
// time, and the screen never shows it anywhere else meanwhile.
void TestHandover::resumeGoesOnWhereItPaused()
{
    QFETCH(QString, file);
    const QString path = SweepSong::make(m_scratch.path(), file);
    QVERIFY2(!path.isEmpty(), "the song could not be made");
    MpvController c;
    LowestPosition lowest(&c);
    double highest = 0;
    connect(&c, &MpvController::positionChanged, &c, [&] { highest = std::max(highest, c.position()); });
    playUntil(c, path, 2.0);
    c.doPause();
    QTRY_COMPARE(c.state(), QStringLiteral("paused"));
    QTest::qWait(500);
    const double pausedAt = c.position();

    m_monitor.keepSound();
    lowest.reset();
    highest = pausedAt;
    const qint64 resumedAt = m_monitor.now();
    c.play();
    int first = -1;
    const auto heardEnough = [&] {
        const int kept = m_monitor.keptBlocks();
        for (int block = std::max(first, 0); first < 0 && block < kept; ++block) {
            if (m_monitor.blockPeak(block) > 5000)
                first = block;
        }
        return first >= 0 && kept > first + SweepSong::windowBlocks + 1;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(heardEnough(), "the song is not heard after the resume", 5000);
    const qint64 soundAfterMs = m_monitor.blockTimes().at(first) - resumedAt;
    // The first block may hold the tone's start anywhere in its 10 ms.
    const double wentOnAt = SweepSong::heardFrom(m_monitor, first + 1) - MonitorRecording::blockMs / 1000.0;
    const double shownBeforeSound = highest;
    QTRY_VERIFY(c.position() > pausedAt + 0.3 && c.state() == QLatin1String("playing"));
    qInfo().noquote() << QStringLiteral("%1: paused at %2 s, heard going on at %3 s, %4 ms after the resume")
                             .arg(file).arg(pausedAt, 0, 'f', 3).arg(wentOnAt, 0, 'f', 3).arg(soundAfterMs);
    QVERIFY2(qAbs(wentOnAt - pausedAt) < 0.1,
             qPrintable(QStringLiteral("paused at %1 s, heard going on at %2 s").arg(pausedAt).arg(wentOnAt)));
    // Not after playing unheard from elsewhere (the start, muted), which
    // takes most of a second.
    QVERIFY2(soundAfterMs < 700, qPrintable(QStringLiteral("sound %1 ms after the resume").arg(soundAfterMs)));
    QVERIFY2(lowest.lowest() > pausedAt - 0.05 && shownBeforeSound < pausedAt + 0.3,
             qPrintable(QStringLiteral("shown between %1 and %2 s around a resume at %3 s")
                            .arg(lowest.lowest()).arg(shownBeforeSound).arg(pausedAt)));
}

QTEST_GUILESS_MAIN(TestHandover)
#include "tst_handover.moc"
