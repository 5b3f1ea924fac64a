// The watch for a song whose end never comes: when it speaks, once, and what
// keeps it quiet. Positions are fed at a steady pace, as the player reports.

#include "songendwatch.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

namespace {

constexpr int graceMs = 300;
constexpr int reportEveryMs = 100;
constexpr int reportCount = 15;     // 1.5 s of reports: far more than a grace

} // namespace

class TestSongEndWatch : public QObject
{
    Q_OBJECT

private slots:
    void overdue_data();
    void overdue();
    void saidAgainAfterARewind();
};

void TestSongEndWatch::overdue_data()
{
    QTest::addColumn<qint64>("durationMs");
    QTest::addColumn<qint64>("firstMs");    // the position playback starts at
    QTest::addColumn<qint64>("stepMs");     // how far each report moves on
    QTest::addColumn<qint64>("lastMs");     // where the position stops moving
    QTest::addColumn<bool>("halted");       // paused after the first report
    QTest::addColumn<int>("dueMs");         // from the start; -1: never

    // The end is due a grace after the position reaches the length...
    QTest::newRow("stands still at the end") << 1000LL << 800LL << 100LL << 1000LL << false
                                             << 200 + graceMs;
    // ...but a song still moving past a length that was only estimated plays.
    QTest::newRow("plays past its length") << 1000LL << 900LL << 100LL << qint64(1LL << 40) << false
                                           << -1;
    // Stuck mid-song: due when the song would have ended, and a grace more.
    QTest::newRow("stands still mid-song") << 1000LL << 400LL << 0LL << 400LL << false
                                           << 600 + graceMs;
    QTest::newRow("plays on") << 60000LL << 0LL << 100LL << qint64(1LL << 40) << false << -1;
    QTest::newRow("no length known") << 0LL << 400LL << 0LL << 400LL << false << -1;
    QTest::newRow("paused") << 1000LL << 900LL << 0LL << 900LL << true << -1;
}

void TestSongEndWatch::overdue()
{
    QFETCH(qint64, durationMs);
    QFETCH(qint64, firstMs);
    QFETCH(qint64, stepMs);
    QFETCH(qint64, lastMs);
    QFETCH(bool, halted);
    QFETCH(int, dueMs);

    SongEndWatch watch(graceMs);
    QElapsedTimer clock;
    qint64 firedAtMs = -1;
    connect(&watch, &SongEndWatch::overdue, this, [&] {
        if (firedAtMs < 0)
            firedAtMs = clock.elapsed();
    });
    QSignalSpy spy(&watch, &SongEndWatch::overdue);

    clock.start();
    watch.start(firstMs, durationMs);
    if (halted)
        watch.halt();
    qint64 position = firstMs;
    for (int i = 1; i <= reportCount; ++i) {
        QTest::qWait(reportEveryMs);
        if (halted)
            continue;
        position = std::min(position + stepMs, lastMs);
        watch.report(position, durationMs);
    }

    if (dueMs < 0) {
        // Not while the reports came (after them, a song stands still).
        QCOMPARE(spy.count(), 0);
        return;
    }
    // Said during the reports, never early, and once, however long the
    // position then stands still.
    QVERIFY2(firedAtMs >= dueMs, qPrintable(QString::number(firedAtMs)));
    QVERIFY2(firedAtMs < reportEveryMs * reportCount, qPrintable(QString::number(firedAtMs)));
    QTest::qWait(graceMs * 2);
    QCOMPARE(spy.count(), 1);
}

// A single song is rewound at its end; if that play-through sticks too, it is
// overdue again.
void TestSongEndWatch::saidAgainAfterARewind()
{
    SongEndWatch watch(graceMs);
    QSignalSpy spy(&watch, &SongEndWatch::overdue);
    watch.start(900, 1000);
    watch.report(1000, 1000);
    QTRY_COMPARE(spy.count(), 1);
    watch.report(0, 1000);
    watch.report(1000, 1000);
    QTRY_COMPARE(spy.count(), 2);
}

QTEST_GUILESS_MAIN(TestSongEndWatch)
#include "tst_songendwatch.moc"
