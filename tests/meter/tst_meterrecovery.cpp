#include "fakepulse.h"
#include "meter/pulselevels.h"

#include <QPointer>
#include <QRegularExpression>
#include <QtTest>

#include <csignal>

// Capture processes that fail to start or end by themselves: each is retried
// by the next listing, and not before. The listing clock is the quick one
// (fakepulse.h): the checks hang on its ticks, not on their length.
class TestMeterRecovery : public QObject
{
    Q_OBJECT

private slots:
    void captureThatCannotStart_data();
    void captureThatCannotStart();
    void endedCaptureRestartsAtNextListing();
    void wedgedListingGivesWay();
};

void TestMeterRecovery::captureThatCannotStart_data()
{
    QTest::addColumn<bool>("installed");
    QTest::newRow("parec missing") << false;
    QTest::newRow("parec not executable") << true;
}

void TestMeterRecovery::captureThatCannotStart()
{
    QFETCH(bool, installed);
    FakePulse fake(FakePulse::ListingOnly);
    if (installed)
        fake.installBrokenCapture();
    fake.setListing("1\tsink.a.monitor\n");
    MessageCapture messages;

    const PulseLevels::Timing timing = quickListing();
    PulseLevels meter(timing);
    QTRY_COMPARE(messages.messages().size(), 1);
    const QRegularExpression warning(QStringLiteral("^parec failed for \"sink\\.a\\.monitor\" \"[^\"]+\"$"));
    QVERIFY2(warning.match(messages.messages().first()).hasMatch(), qPrintable(messages.messages().first()));
    QVERIFY(!meter.isActive());
    // The failed process is released; only the listing process remains.
    QTRY_COMPARE(meter.findChildren<QProcess *>().size(), 1);

    QTRY_COMPARE_WITH_TIMEOUT(messages.messages().size(), 2, timing.listingIntervalMs + 1000);
    QCOMPARE(fake.listingRuns(), 2);
    QCOMPARE(messages.messages().last(), messages.messages().first());
    QVERIFY(!meter.isActive());
}

void TestMeterRecovery::endedCaptureRestartsAtNextListing()
{
    FakePulse fake;
    fake.setListing("1\tsink.a.monitor\n");
    const PulseLevels::Timing timing = quickListing();
    PulseLevels meter(timing);
    QTRY_COMPARE(fake.capturePids().size(), 1);
    QPointer<QProcess> first = captureProcesses(&meter).value(0);
    QVERIFY(first);
    int listingsAtRestart = 0;
    connect(&meter, &PulseLevels::activeChanged, this, [&] {
        if (meter.isActive())
            listingsAtRestart = fake.listingRuns();
    });

    // Just after the first listing, so the next one is a whole tick away.
    QCOMPARE(::kill(pid_t(fake.capturePids().first()), SIGTERM), 0);
    QTRY_VERIFY(!meter.isActive());
    const int listingsAtExit = fake.listingRuns();
    QTRY_VERIFY(first.isNull());
    QVERIFY(captureProcesses(&meter).isEmpty());

    QTRY_VERIFY_WITH_TIMEOUT(meter.isActive(), timing.listingIntervalMs + 1000);
    QCOMPARE(listingsAtRestart, listingsAtExit + 1);
    QCOMPARE(capturedSources(&meter), QStringList{"sink.a.monitor"});
    QTRY_COMPARE(fake.capturePids().size(), 2);   // a new process, not the old one back
}

void TestMeterRecovery::wedgedListingGivesWay()
{
    FakePulse fake;
    fake.setListing("1\tsink.a.monitor\n");
    fake.setListingDelay(-1);   // a sound server that no longer answers
    const PulseLevels::Timing timing = quickListing();
    QElapsedTimer clock;
    clock.start();
    PulseLevels meter(timing);
    QTRY_COMPARE(fake.listingPids().size(), 1);
    const qint64 wedged = fake.listingPids().first();
    // Once it sleeps for good, the next listing may be told otherwise.
    QTRY_VERIFY(childProcessIds(QCoreApplication::applicationPid(), QStringLiteral("sleep")).contains(wedged));

    // The next listing is slow but alive: it spans a tick and is heard.
    const int slowListingMs = timing.listingIntervalMs * 7 / 6;
    QVERIFY(slowListingMs < timing.listingTimeoutMs);
    fake.setListingDelay(slowListingMs / 1000.0);
    // The wedged one is ended at the first tick that comes when it has run
    // for the listing timeout or more (the fourth), and the next one starts
    // at that tick, not a tick later.
    QTRY_COMPARE_WITH_TIMEOUT(fake.listingRuns(), 2, 5 * timing.listingIntervalMs);
    QVERIFY2(clock.elapsed() >= timing.listingTimeoutMs, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!meter.isActive());
    // Killed and reaped before the next one began: not even a zombie is left.
    QVERIFY(!QFileInfo::exists(QStringLiteral("/proc/%1").arg(wedged)));

    QTRY_VERIFY_WITH_TIMEOUT(meter.isActive(), slowListingMs + 2000);
    QCOMPARE(fake.listingRuns(), 2);
    QCOMPARE(capturedSources(&meter), QStringList{"sink.a.monitor"});
}

QTEST_GUILESS_MAIN(TestMeterRecovery)
#include "tst_meterrecovery.moc"
