#include "fakepulse.h"
#include "meter/pulselevels.h"

#include <QPointer>
#include <QRegularExpression>
#include <QtTest>

#include <csignal>

// Capture processes that fail to start or end by themselves: each is retried
// by the next 3 s listing, and not before.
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

    PulseLevels meter;
    QTRY_COMPARE(messages.messages().size(), 1);
    const QRegularExpression warning(QStringLiteral("^parec failed for \"sink\\.a\\.monitor\" \"[^\"]+\"$"));
    QVERIFY2(warning.match(messages.messages().first()).hasMatch(), qPrintable(messages.messages().first()));
    QVERIFY(!meter.isActive());
    // The failed process is released; only the listing process remains.
    QTRY_COMPARE(meter.findChildren<QProcess *>().size(), 1);

    QTRY_COMPARE_WITH_TIMEOUT(messages.messages().size(), 2, 4000);
    QCOMPARE(fake.listingRuns(), 2);
    QCOMPARE(messages.messages().last(), messages.messages().first());
    QVERIFY(!meter.isActive());
}

void TestMeterRecovery::endedCaptureRestartsAtNextListing()
{
    FakePulse fake;
    fake.setListing("1\tsink.a.monitor\n");
    PulseLevels meter;
    QTRY_COMPARE(fake.capturePids().size(), 1);
    QPointer<QProcess> first = captureProcesses(&meter).value(0);
    QVERIFY(first);
    int listingsAtRestart = 0;
    connect(&meter, &PulseLevels::activeChanged, this, [&] {
        if (meter.isActive())
            listingsAtRestart = fake.listingRuns();
    });

    // Just after the first listing, so the next one is about 3 s away.
    QCOMPARE(::kill(pid_t(fake.capturePids().first()), SIGTERM), 0);
    QTRY_VERIFY(!meter.isActive());
    const int listingsAtExit = fake.listingRuns();
    QTRY_VERIFY(first.isNull());
    QVERIFY(captureProcesses(&meter).isEmpty());

    QTRY_VERIFY_WITH_TIMEOUT(meter.isActive(), 4000);
    QCOMPARE(listingsAtRestart, listingsAtExit + 1);
    QCOMPARE(capturedSources(&meter), QStringList{"sink.a.monitor"});
    QTRY_COMPARE(fake.capturePids().size(), 2);   // a new process, not the old one back
}

void TestMeterRecovery::wedgedListingGivesWay()
{
    FakePulse fake;
    fake.setListing("1\tsink.a.monitor\n");
    fake.setListingDelay(-1);   // a sound server that no longer answers
    QElapsedTimer clock;
    clock.start();
    PulseLevels meter;
    QTRY_COMPARE(fake.listingPids().size(), 1);
    const qint64 wedged = fake.listingPids().first();
    // Once it sleeps for good, the next listing may be told otherwise.
    QTRY_VERIFY(childProcessIds(QCoreApplication::applicationPid(), QStringLiteral("sleep")).contains(wedged));

    // The next listing is slow but alive: it spans a 3 s tick and is heard.
    fake.setListingDelay(3.5);
    // The wedged one is ended at the first tick 10 s or more after it began
    // (the fourth, at 12 s), and the next one starts at that tick.
    QTRY_COMPARE_WITH_TIMEOUT(fake.listingRuns(), 2, 14000);
    QVERIFY2(clock.elapsed() >= 10000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!meter.isActive());
    // Killed and reaped before the next one began: not even a zombie is left.
    QVERIFY(!QFileInfo::exists(QStringLiteral("/proc/%1").arg(wedged)));

    QTRY_VERIFY_WITH_TIMEOUT(meter.isActive(), 5000);
    QCOMPARE(fake.listingRuns(), 2);
    QCOMPARE(capturedSources(&meter), QStringList{"sink.a.monitor"});
}

QTEST_GUILESS_MAIN(TestMeterRecovery)
#include "tst_meterrecovery.moc"
