#include "fakepulse.h"

#include <QProcess>
#include <QtTest>

// The meter's children must not outlive its process, however it ends: here
// the program around it is killed with SIGKILL, so no destructor runs.
class TestMeterHygiene : public QObject
{
    Q_OBJECT

private slots:
    void childrenDieWithKilledHost_data();
    void childrenDieWithKilledHost();
};

void TestMeterHygiene::childrenDieWithKilledHost_data()
{
    QTest::addColumn<bool>("listingHangs");
    QTest::newRow("parec waiting for sound") << false;
    QTest::newRow("pactl hanging") << true;
}

void TestMeterHygiene::childrenDieWithKilledHost()
{
    QFETCH(bool, listingHangs);
    FakePulse fake;
    fake.setListing("1\tsink.a.monitor\n2\tsink.b.monitor\n");
    if (listingHangs)
        fake.setListingDelay(-1);

    QProcess host;
    host.start(QStringLiteral(METER_HOST), QStringList());
    QVERIFY(host.waitForStarted());
    if (listingHangs)
        QTRY_COMPARE(fake.listingPids().size(), 1);
    else
        QTRY_COMPARE(fake.capturePids().size(), 2);
    const QList<qint64> children = listingHangs ? fake.listingPids() : fake.capturePids();

    host.kill();
    QVERIFY(host.waitForFinished());
    for (qint64 pid : children)
        QTRY_VERIFY_WITH_TIMEOUT(!processAlive(pid), 2000);
}

QTEST_GUILESS_MAIN(TestMeterHygiene)
#include "tst_meterhygiene.moc"
