#include "fakepulse.h"
#include "meter/pulselevels.h"
#include "testtools.h"

#include <QProcess>
#include <QScopedPointer>
#include <QTemporaryDir>
#include <QtTest>

// The meter with the real pactl and parec against a private PulseAudio daemon
// whose null sink sink.primary_output plays the test tones. The daemon is this
// test's own instance of the harness's daemon: the meter hears every sink, and
// other suites play into the shared one, which would colour the bands here.
class TestMeterPulse : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void newSinkGetsItsOwnCapture();
    void destroyingEndsRealCapture();
    void realCaptureDiesWithKilledHost();
    void bandsFollowTheTonesPlayed();

private:
    QString pactlOutput(const QStringList &arguments);
    QString pulseScript() const;

    QTemporaryDir pulseDir;
    // Silence played with a short buffer all along: an idle null sink renders
    // in 2 s blocks, and a player arriving then waits up to 2 s for sound.
    QProcess keepAwake;
};

namespace {

const QString primaryMonitor = QStringLiteral("sink.primary_output.monitor");

// Plays a fixture into the primary sink. Its buffer is ample, so that a busy
// machine cannot make it run dry: a gap would click, and a click reaches
// every band. (The silent stream keeps the sink rendering short blocks.)
class TonePlayer
{
public:
    explicit TonePlayer(const QString &fixture)
    {
        process.start(QStringLiteral("paplay"),
                      {QStringLiteral("--latency-msec=300"), QStringLiteral("--device=sink.primary_output"),
                       QString::fromLocal8Bit(qgetenv("ORBILOOP_TEST_AUDIO")) + QLatin1Char('/') + fixture});
    }
    ~TonePlayer()
    {
        process.kill();
        process.waitForFinished();
    }
    bool started() { return process.waitForStarted(); }

private:
    QProcess process;
};

// The highest level of each band over a stretch of time.
struct BandPeaks {
    double low = 0, mid = 0, high = 0;
    void watch(PulseLevels *meter, int ms)
    {
        QMetaObject::Connection c = QObject::connect(meter, &PulseLevels::levelsChanged, [this, meter] {
            low = qMax(low, meter->lowLevel());
            mid = qMax(mid, meter->midLevel());
            high = qMax(high, meter->highLevel());
        });
        QTest::qWait(ms);
        QObject::disconnect(c);
    }
};

// Plays a fixture and watches the levels for one second from the moment its
// sound (seen in the given band) reaches the meter.
bool playAndWatch(PulseLevels *meter, const QString &fixture, double (PulseLevels::*band)() const, BandPeaks *peaks)
{
    TonePlayer player(fixture);
    if (!player.started())
        return false;
    // Sound reaches the monitor once the null sink renders short blocks.
    if (!waitFor([&] { return (meter->*band)() > 0; }, 4000))
        return false;
    peaks->watch(meter, 1000);
    return true;
}

} // namespace

QString TestMeterPulse::pulseScript() const
{
    return QString::fromLocal8Bit(qgetenv("ORBILOOP_HARNESS")) + QStringLiteral("/private-pulse.sh");
}

void TestMeterPulse::initTestCase()
{
    QVERIFY2(!qgetenv("ORBILOOP_TEST_AUDIO").isEmpty(), "needs the audio fixtures");
    QVERIFY(pulseDir.isValid());
    QCOMPARE(QProcess::execute(pulseScript(), {QStringLiteral("start"), pulseDir.path()}), 0);
    qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(tempPath(pulseDir, QStringLiteral("native"))));
    qputenv("PULSE_CLIENTCONFIG", QFile::encodeName(tempPath(pulseDir, QStringLiteral("client.conf"))));
    keepAwake.setStandardInputFile(QStringLiteral("/dev/zero"));
    keepAwake.start(QStringLiteral("pacat"), {QStringLiteral("--latency-msec=20"),
                                              QStringLiteral("--device=sink.primary_output")});
    QVERIFY(keepAwake.waitForStarted());
}

void TestMeterPulse::cleanupTestCase()
{
    keepAwake.kill();
    keepAwake.waitForFinished();
    QProcess::execute(pulseScript(), {QStringLiteral("stop"), pulseDir.path()});
}

QString TestMeterPulse::pactlOutput(const QStringList &arguments)
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), arguments);
    if (!pactl.waitForFinished(5000) || pactl.exitCode() != 0)
        return QString();
    return QString::fromUtf8(pactl.readAllStandardOutput()).trimmed();
}

void TestMeterPulse::bandsFollowTheTonesPlayed()
{
    PulseLevels meter;
    QTRY_VERIFY(meter.isActive());
    QCOMPARE(capturedSources(&meter).count(primaryMonitor), 1);

    BandPeaks bass;
    QVERIFY(playAndWatch(&meter, QStringLiteral("low.wav"), &PulseLevels::lowLevel, &bass));   // 160 Hz
    QVERIFY2(bass.low >= 0.9, qPrintable(QString::number(bass.low)));
    QCOMPARE(bass.high, 0.0);

    BandPeaks treble;
    QVERIFY(playAndWatch(&meter, QStringLiteral("high.wav"), &PulseLevels::highLevel, &treble));   // 3500 Hz
    QVERIFY2(treble.high >= 0.9, qPrintable(QString::number(treble.high)));
    QCOMPARE(capturedSources(&meter).count(primaryMonitor), 1);
}

void TestMeterPulse::newSinkGetsItsOwnCapture()
{
    PulseLevels meter;
    QTRY_VERIFY(meter.isActive());
    const QString module = pactlOutput({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                                        QStringLiteral("sink_name=sink.meter_second")});
    QVERIFY(!module.isEmpty());
    struct Unload {
        TestMeterPulse *test;
        QString module;
        ~Unload() { test->pactlOutput({QStringLiteral("unload-module"), module}); }
    } unload{this, module};

    // The 3 s timer would find it; start() lists at once.
    meter.start();
    QTRY_VERIFY(capturedSources(&meter).contains(QStringLiteral("sink.meter_second.monitor")));
    QCOMPARE(capturedSources(&meter).count(primaryMonitor), 1);
    QCOMPARE(capturedSources(&meter).count(QStringLiteral("sink.meter_second.monitor")), 1);

    // When the sink goes, PulseAudio would move its recording elsewhere; the
    // next listing ends it instead. The other capture stays.
    pactlOutput({QStringLiteral("unload-module"), module});
    meter.start();
    QTRY_VERIFY(!capturedSources(&meter).contains(QStringLiteral("sink.meter_second.monitor")));
    QVERIFY(meter.isActive());
    QCOMPARE(capturedSources(&meter).count(primaryMonitor), 1);
}

void TestMeterPulse::destroyingEndsRealCapture()
{
    QScopedPointer<PulseLevels> meter(new PulseLevels);
    QTRY_VERIFY(meter->isActive());
    QList<qint64> pids;
    for (QProcess *proc : captureProcesses(meter.data()))
        pids << proc->processId();
    QVERIFY(!pids.isEmpty());
    meter.reset();
    for (qint64 pid : pids)
        QVERIFY(!processAlive(pid));
}

void TestMeterPulse::realCaptureDiesWithKilledHost()
{
    QProcess host;
    host.start(QStringLiteral(METER_HOST), QStringList());
    QVERIFY(host.waitForStarted());
    QList<qint64> parecs;
    QTRY_VERIFY((parecs = childProcessIds(host.processId(), QStringLiteral("parec"))).size() == 1);
    host.kill();
    QVERIFY(host.waitForFinished());
    QTRY_VERIFY_WITH_TIMEOUT(!processAlive(parecs.first()), 2000);
}

QTEST_GUILESS_MAIN(TestMeterPulse)
#include "tst_meterpulse.moc"
