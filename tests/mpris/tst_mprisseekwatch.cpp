#include "remote/mprisseekwatch.h"

#include <QtTest>

// Which position reports are jumps, from a start at 10 s, 1000 ms on the clock.
class TestMprisSeekWatch : public QObject
{
    Q_OBJECT

private slots:
    void report_data();
    void report();
    void restartIsNotAJump();
    void pauseAndResume_data();
    void pauseAndResume();
};

void TestMprisSeekWatch::report_data()
{
    QTest::addColumn<bool>("playing");
    QTest::addColumn<qint64>("afterMs");
    QTest::addColumn<qint64>("positionMs");
    QTest::addColumn<bool>("jump");

    const qint64 slack = MprisSeekWatch::toleranceMs;
    // Playing: the position may move on by the time that passed, plus slack.
    QTest::newRow("steady progress") << true << qint64(150) << qint64(10150) << false;
    QTest::newRow("forward within slack") << true << qint64(150) << qint64(10150 + slack) << false;
    QTest::newRow("forward past slack") << true << qint64(150) << qint64(10150 + slack + 1) << true;
    QTest::newRow("ring seek ahead") << true << qint64(150) << qint64(25000) << true;
    QTest::newRow("stall holds position") << true << qint64(2000) << qint64(10000) << false;
    QTest::newRow("back within slack") << true << qint64(150) << qint64(10000 - slack) << false;
    QTest::newRow("back past slack") << true << qint64(150) << qint64(10000 - slack - 1) << true;
    QTest::newRow("repeat from start") << true << qint64(150) << qint64(0) << true;
    // Paused: time passing moves nothing, so any real move is a seek.
    QTest::newRow("paused, unmoved") << false << qint64(5000) << qint64(10000) << false;
    QTest::newRow("paused, within slack") << false << qint64(5000) << qint64(10000 + slack) << false;
    QTest::newRow("paused, seek ahead") << false << qint64(5000) << qint64(12000) << true;
}

void TestMprisSeekWatch::report()
{
    QFETCH(bool, playing);
    QFETCH(qint64, afterMs);
    QFETCH(qint64, positionMs);
    QFETCH(bool, jump);

    MprisSeekWatch watch;
    watch.restart(10000, 1000, playing);
    QCOMPARE(watch.report(positionMs, 1000 + afterMs, playing), jump);
}

void TestMprisSeekWatch::restartIsNotAJump()
{
    MprisSeekWatch watch;
    // The very first report has nothing to compare with.
    QCOMPARE(watch.report(30000, 0, true), false);
    // A new song: from 30 s back to 0 is expected, and the next reports
    // measure from there.
    watch.restart(0, 100, true);
    QCOMPARE(watch.report(0, 250, true), false);
    QCOMPARE(watch.report(150, 400, true), false);
    QCOMPARE(watch.report(30000, 550, true), true);
}

void TestMprisSeekWatch::pauseAndResume_data()
{
    QTest::addColumn<bool>("reportWhilePaused");
    QTest::addColumn<qint64>("afterResumeMs");
    QTest::addColumn<qint64>("positionMs");
    QTest::addColumn<bool>("jump");

    // Played from 10 s for 100 ms, paused for 5 s, then resumed: the song
    // stands at 10.1 s plus what it played since the resume.
    const qint64 slack = MprisSeekWatch::toleranceMs;
    QTest::newRow("first report after the resume") << false << qint64(150) << qint64(10250) << false;
    QTest::newRow("late first report after the resume") << false << qint64(600) << qint64(10700) << false;
    QTest::newRow("late first report, reported while paused") << true << qint64(600) << qint64(10700) << false;
    QTest::newRow("ahead by the pause's length") << false << qint64(150) << qint64(15250) << true;
    QTest::newRow("ahead past slack") << true << qint64(150) << qint64(10250 + slack + 1) << true;
    QTest::newRow("back past slack") << false << qint64(150) << qint64(10000 - slack - 1) << true;
}

void TestMprisSeekWatch::pauseAndResume()
{
    QFETCH(bool, reportWhilePaused);
    QFETCH(qint64, afterResumeMs);
    QFETCH(qint64, positionMs);
    QFETCH(bool, jump);

    MprisSeekWatch watch;
    watch.restart(10000, 1000, true);
    watch.setAdvancing(false, 1100);
    if (reportWhilePaused)
        QCOMPARE(watch.report(10100, 3000, false), false);
    watch.setAdvancing(true, 6100);
    QCOMPARE(watch.report(positionMs, 6100 + afterResumeMs, true), jump);
}

QTEST_APPLESS_MAIN(TestMprisSeekWatch)
#include "tst_mprisseekwatch.moc"
