#include "fakepulse.h"
#include "meter/pulselevels.h"

#include <QtTest>

// The meter's QML-facing interface; which monitor sources it captures, and
// how it runs the listing, against a fake pactl and parec.
class TestMeterListing : public QObject
{
    Q_OBJECT

private slots:
    void interface();
    void listing_data();
    void listing();
    void captureOfVanishedSourceEnds();
    void replacedSourceIsCapturedAnew_data();
    void replacedSourceIsCapturedAnew();
    void secondStartMakesNoSecondListing();
    void listingFinishingAfterStopIsIgnored();
    void missingPactlIsRetriedSilently();
};

namespace {

// Ends every listing, so that once its parec runs the whole listing was judged.
const QByteArray sentinelLine = "99\tsink.sentinel.monitor\tmodule-null-sink.c\ts16le 2ch 48000Hz\tIDLE\n";

// A literal with NUL bytes inside, all of it but the terminator.
template <int N>
QByteArray withNul(const char (&text)[N])
{
    return QByteArray(text, N - 1);
}

} // namespace

void TestMeterListing::interface()
{
    const QMetaObject &meta = PulseLevels::staticMetaObject;
    QStringList methods;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod m = meta.method(i);
        methods << QString::fromLatin1(m.methodSignature())
                       + (m.access() == QMetaMethod::Public ? QStringLiteral(" public") : QStringLiteral(" private"));
    }
    QCOMPARE(methods, (QStringList{"levelsChanged() public", "activeChanged() public", "start() public",
                                   "stop() public", "refreshMonitors() private",
                                   "onPollFinished(int,QProcess::ExitStatus) private", "onReadyRead() private",
                                   "onProcFinished(int,QProcess::ExitStatus) private", "onIdleTick() private"}));

    QStringList properties;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty p = meta.property(i);
        QVERIFY(!p.isWritable());
        properties << QStringLiteral("%1 %2 %3").arg(p.typeName(), p.name(), QString::fromLatin1(p.notifySignal().name()));
    }
    QCOMPARE(properties, (QStringList{"double lowLevel levelsChanged", "double midLevel levelsChanged",
                                      "double highLevel levelsChanged", "bool active activeChanged"}));
}

void TestMeterListing::listing_data()
{
    QTest::addColumn<QByteArray>("listing");
    QTest::addColumn<QStringList>("captured");

    QTest::newRow("a real pactl line")
        << QByteArray("0\tsink.primary_output.monitor\tmodule-null-sink.c\ts16le 2ch 48000Hz\tRUNNING\n")
        << QStringList{"sink.primary_output.monitor"};
    QTest::newRow("one field only") << QByteArray("sink.a.monitor\n") << QStringList();
    QTest::newRow("second field judged alone")
        << QByteArray("sink.a.monitor\tsource.x\n7\tsink.b.monitor\tsink.c.monitor\n")
        << QStringList{"sink.b.monitor"};
    QTest::newRow("two fields are enough") << QByteArray("x\tsink.a.monitor\n") << QStringList{"sink.a.monitor"};
    QTest::newRow("trimmed before judging and passing on")
        << QByteArray("1\t  sink.a.monitor \t\n2\t\tsink.b.monitor\n3\tsink.c.monitor\r\n")
        << QStringList{"sink.a.monitor", "sink.c.monitor"};
    QTest::newRow("case of the suffix")
        << QByteArray("1\tsink.a.monitor\n2\tsink.b.Monitor\n3\tSINK.C.MONITOR\n") << QStringList{"sink.a.monitor"};
    QTest::newRow("not a monitor")
        << QByteArray("1\talsa_input.mic\n2\tsink.a\n3\tsink.a.monitor.x\n4\tmonitor\n") << QStringList();
    // This build is the desktop flavour: its server names sinks after the device.
    QTest::newRow("a desktop's sink monitors")
        << QByteArray("0\talsa_output.pci-0000_00_1f.3.analog-stereo.monitor\tmodule-alsa-card.c\ts16le 2ch 44100Hz\t"
                      "SUSPENDED\n1\talsa_input.pci-0000_00_1f.3.analog-stereo\tmodule-alsa-card.c\ts16le 2ch 44100Hz\t"
                      "SUSPENDED\n2\tbluez_output.00_11_22_33_44_55.1.monitor\tmodule-bluez5-device.c\n")
        << QStringList{"alsa_output.pci-0000_00_1f.3.analog-stereo.monitor", "bluez_output.00_11_22_33_44_55.1.monitor"};
    QTest::newRow("null sink") << QByteArray("1\tsink.null.monitor\n2\t sink.null.monitor \n") << QStringList();
    QTest::newRow("listed twice, captured once")
        << QByteArray("1\tsink.a.monitor\n2\tsink.b.monitor\n3\t sink.a.monitor\n")
        << QStringList{"sink.a.monitor", "sink.b.monitor"};
    QTest::newRow("NUL ends the name")
        << withNul("1\tsink.a.monitor\0trailing junk\tx\n2\tsink.b\0.monitor\n")
        << QStringList{"sink.a.monitor"};
    QTest::newRow("UTF-8 name")
        << QByteArray("1\tsink.k\xc3\xbc" "che.monitor\n") << QStringList{QString::fromUtf8("sink.k\xc3\xbc" "che.monitor")};
    QTest::newRow("nothing usable") << QByteArray("\n\n\t\n\xff\xfe\n") << QStringList();
}

void TestMeterListing::listing()
{
    QFETCH(QByteArray, listing);
    QFETCH(QStringList, captured);
    FakePulse fake;
    QVERIFY(fake.isValid());
    fake.setListing(listing + sentinelLine);

    PulseLevels meter;
    QTRY_VERIFY(meter.isActive());
    captured << QStringLiteral("sink.sentinel.monitor");
    QCOMPARE(capturedSources(&meter), captured);
    for (QProcess *proc : captureProcesses(&meter)) {
        QCOMPARE(proc->program(), QStringLiteral("parec"));
        QCOMPARE(proc->arguments(), (QStringList{"-d", proc->arguments().value(1), "--format=s16le",
                                                 "--rate=48000", "--channels=2"}));
    }
}

void TestMeterListing::captureOfVanishedSourceEnds()
{
    FakePulse fake;
    fake.setListing("1\tsink.a.monitor\n2\tsink.b.monitor\n");
    PulseLevels meter;
    QTRY_COMPARE(capturedSources(&meter), (QStringList{"sink.a.monitor", "sink.b.monitor"}));
    QProcess *listing = listingProcess(&meter);

    // A listing that fails tells nothing about the sources: nothing ends.
    fake.setListing("");
    fake.setListingExitCode(1);
    meter.start();   // lists at once
    QTRY_COMPARE(fake.listingRuns(), 2);
    QTRY_COMPARE(listing->state(), QProcess::NotRunning);
    QTest::qWait(100);
    QCOMPARE(capturedSources(&meter), (QStringList{"sink.a.monitor", "sink.b.monitor"}));

    // A source that a good listing no longer names loses its capture.
    fake.setListing("2\tsink.b.monitor\n");
    fake.setListingExitCode(0);
    meter.start();
    QTRY_COMPARE(capturedSources(&meter), QStringList{"sink.b.monitor"});
    QVERIFY(meter.isActive());
}

void TestMeterListing::replacedSourceIsCapturedAnew_data()
{
    QTest::addColumn<int>("exitCode");
    QTest::newRow("good listing") << 0;
    // A failing listing tells nothing about what it leaves out, but what it
    // names is still news.
    QTest::newRow("failing listing") << 1;
}

void TestMeterListing::replacedSourceIsCapturedAnew()
{
    QFETCH(int, exitCode);
    FakePulse fake;
    fake.setListing("1\tsink.a.monitor\n2\tsink.b.monitor\n");
    PulseLevels meter;
    QTRY_COMPARE(capturedSources(&meter), (QStringList{"sink.a.monitor", "sink.b.monitor"}));
    const qint64 oldA = captureProcesses(&meter).at(0)->processId();
    const qint64 b = captureProcesses(&meter).at(1)->processId();
    QSignalSpy activeSpy(&meter, &PulseLevels::activeChanged);
    QProcess *listing = listingProcess(&meter);

    // sink.a went away and came back under its old name, as a new source;
    // the old recording would now hear whatever PulseAudio moved it to.
    fake.setListing("2\tsink.b.monitor\n7\tsink.a.monitor\n");
    fake.setListingExitCode(exitCode);
    meter.start();   // lists at once
    QTRY_COMPARE(fake.listingRuns(), 2);
    QTRY_COMPARE(listing->state(), QProcess::NotRunning);
    // Within that one listing: the old capture is ended, a new one records.
    QCOMPARE(capturedSources(&meter), (QStringList{"sink.b.monitor", "sink.a.monitor"}));
    QVERIFY(!processAlive(oldA));
    QCOMPARE(captureProcesses(&meter).at(0)->processId(), b);
    QVERIFY(captureProcesses(&meter).at(1)->processId() != oldA);
    QVERIFY(meter.isActive());
    QCOMPARE(activeSpy.count(), 0);

    // Listed again under the same index, it is the same source: kept.
    const qint64 newA = captureProcesses(&meter).at(1)->processId();
    meter.start();
    QTRY_COMPARE(fake.listingRuns(), 3);
    QTRY_COMPARE(listing->state(), QProcess::NotRunning);
    QCOMPARE(captureProcesses(&meter).at(1)->processId(), newA);
    QCOMPARE(fake.capturePids().size(), 3);
}

void TestMeterListing::secondStartMakesNoSecondListing()
{
    FakePulse fake;
    fake.setListing("1\tsink.a.monitor\n");
    fake.setListingDelay(0.4);

    PulseLevels meter;
    QProcess *listing = listingProcess(&meter);
    QVERIFY(listing);
    meter.start();
    meter.start();
    QTRY_VERIFY(meter.isActive());
    QCOMPARE(fake.listingRuns(), 1);
    QCOMPARE(capturedSources(&meter), QStringList{"sink.a.monitor"});

    // A start() between listings lists at once, reusing the one process; a
    // listing that names only captured sources starts nothing.
    meter.start();
    QTRY_COMPARE(fake.listingRuns(), 2);
    QTRY_COMPARE(listing->state(), QProcess::NotRunning);
    QCOMPARE(listingProcess(&meter), listing);
    QCOMPARE(meter.findChildren<QProcess *>().size(), 2);
    QCOMPARE(captureProcesses(&meter).size(), 1);
}

void TestMeterListing::listingFinishingAfterStopIsIgnored()
{
    FakePulse fake;
    fake.setListing("1\tsink.a.monitor\n");
    fake.setListingDelay(0.3);

    PulseLevels meter;
    QSignalSpy activeSpy(&meter, &PulseLevels::activeChanged);
    meter.stop();
    QProcess *listing = listingProcess(&meter);
    QVERIFY(listing);
    QTRY_COMPARE(listing->state(), QProcess::NotRunning);
    QCOMPARE(fake.listingRuns(), 1);
    QVERIFY(captureProcesses(&meter).isEmpty());
    QVERIFY(!meter.isActive());
    QCOMPARE(activeSpy.count(), 0);

    // start() brings back listing and capture at once.
    meter.start();
    QTRY_VERIFY(meter.isActive());
    QCOMPARE(capturedSources(&meter), QStringList{"sink.a.monitor"});
}

void TestMeterListing::missingPactlIsRetriedSilently()
{
    FakePulse fake(FakePulse::NoTools);
    fake.setListing("1\tsink.a.monitor\n");
    MessageCapture messages;

    // The listing clock is the quick one: what counts is its next tick.
    const PulseLevels::Timing timing = quickListing();
    PulseLevels meter(timing);
    QProcess *listing = listingProcess(&meter);
    QVERIFY(listing);
    QTRY_COMPARE(listing->state(), QProcess::NotRunning);
    QVERIFY(!meter.isActive());

    // Once the tools turn up, the next tick of the listing timer finds the source.
    fake.installListing();
    fake.installCapture();
    QTRY_VERIFY_WITH_TIMEOUT(meter.isActive(), timing.listingIntervalMs + 1000);
    QCOMPARE(fake.listingRuns(), 1);
    QCOMPARE(messages.messages(), QStringList());
}

QTEST_GUILESS_MAIN(TestMeterListing)
#include "tst_meterlisting.moc"
