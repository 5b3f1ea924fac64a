// The watch for playback that stands still: when it speaks, where it says
// the song stood, how it backs off, and what keeps it quiet. Positions are
// fed at the player's pace, on a clock the suite moves on by hand.

#include "manualclock.h"
#include "playback/stallwatch.h"

#include <QtTest>

namespace {

constexpr int standStillMs = 200;
constexpr int reportEveryMs = 50;
constexpr int slackMs = 20;         // what a wait may be off by

// What the watch said, and when (ms from the start).
struct Said
{
    QString what;       // "stalled@<ms>" or "ended"
    qint64 atMs;
};

} // namespace

Q_DECLARE_METATYPE(QList<qint64>)

class TestStallWatch : public QObject
{
    Q_OBJECT

private slots:
    void speaks_data();
    void speaks();
    void backsOffUntilItPlaysAgain();
    void reloadThatStandsIsTriedAgain();
    void lostOutputIsTriedAgainWhileStopped();
    void quickPressesDoNotHideAStandStill();
    void resumeThatFallsBackIsAStallAtOnce();
    void creepAfterAReloadIsNoPlay();
};

void TestStallWatch::speaks_data()
{
    QTest::addColumn<qint64>("durationMs");
    QTest::addColumn<qint64>("beginMs");        // where playback is asked to start
    QTest::addColumn<QList<qint64>>("reports"); // one every 50 ms; the last repeats
    QTest::addColumn<bool>("playerPlaying");    // what the player says throughout
    QTest::addColumn<QString>("first");         // what it says first; empty: nothing
    QTest::addColumn<int>("firstAtMs");         // when, at the earliest

    const QList<qint64> playsOn { 1050, 1100, 1150, 1200, 1250, 1300, 1350, 1400, 1450, 1500, 1550,
                                  1600, 1650, 1700, 1750, 1800, 1850, 1900, 1950, 2000 };
    QTest::newRow("plays on") << 60000LL << 1000LL << playsOn << true << QString() << 0;
    // Four reports move, then the position stands at 1200.
    QTest::newRow("stands still mid-song") << 60000LL << 1000LL << QList<qint64>{ 1050, 1100, 1150, 1200 }
                                           << true << QStringLiteral("stalled@1200") << 200 + standStillMs;
    QTest::newRow("stands still where it began") << 60000LL << 1000LL << QList<qint64>{ 1000 }
                                                 << true << QStringLiteral("stalled@1000") << standStillMs;
    // After a resume the backend may report 0 and stay there: the song
    // stood where the resume began, not at 0.
    QTest::newRow("falls to 0 after a resume") << 60000LL << 30000LL << QList<qint64>{ 0 }
                                               << true << QStringLiteral("stalled@30000") << standStillMs;
    QTest::newRow("leaps ahead unasked, then stands") << 60000LL << 1000LL << QList<qint64>{ 1050, 9000 }
                                                      << true << QStringLiteral("stalled@1050") << 50 + standStillMs;
    QTest::newRow("no length known") << 0LL << 1000LL << QList<qint64>{ 1000 }
                                     << true << QStringLiteral("stalled@1000") << standStillMs;
    // Within a second of the length, standing still is the song's end.
    QTest::newRow("stands 1 ms inside the end slack") << 5000LL << 3900LL << QList<qint64>{ 3950, 4000 }
                                                      << true << QStringLiteral("ended") << 100 + standStillMs;
    QTest::newRow("stands 1 ms before the end slack") << 5000LL << 3900LL << QList<qint64>{ 3950, 3999 }
                                                      << true << QStringLiteral("stalled@3999") << 100 + standStillMs;
    QTest::newRow("plays past its length") << 1000LL << 900LL << playsOn.mid(0, 1) + QList<qint64>{ 1100, 1150,
            1200, 1250, 1300, 1350, 1400, 1450, 1500, 1550, 1600, 1650, 1700, 1750, 1800, 1850, 1900 }
                                           << true << QString() << 0;
    // Held by someone else (a call): the player says paused, no stall.
    QTest::newRow("player not playing") << 60000LL << 1000LL << QList<qint64>{ 1000 }
                                        << false << QString() << 0;
}

void TestStallWatch::speaks()
{
    QFETCH(qint64, durationMs);
    QFETCH(qint64, beginMs);
    QFETCH(QList<qint64>, reports);
    QFETCH(bool, playerPlaying);
    QFETCH(QString, first);
    QFETCH(int, firstAtMs);

    ManualClock clock;
    StallWatch watch(standStillMs, &clock);
    QList<Said> said;
    connect(&watch, &StallWatch::stalled, this, [&](qint64 at) {
        said << Said { QStringLiteral("stalled@%1").arg(at), clock.nowMs() };
    });
    connect(&watch, &StallWatch::endedUnreported, this, [&] {
        said << Said { QStringLiteral("ended"), clock.nowMs() };
    });

    watch.setDuration(durationMs);
    watch.setPlayerPlaying(playerPlaying);
    watch.begin(beginMs);
    // One second of reports, the last one repeated as a stalled player does.
    for (int i = 0; i < 1000 / reportEveryMs; ++i) {
        clock.advance(reportEveryMs);
        watch.report(reports.at(std::min(i, reports.size() - 1)));
    }

    if (first.isEmpty()) {
        QCOMPARE(said.size(), 0);
        return;
    }
    QVERIFY(!said.isEmpty());
    QCOMPARE(said.first().what, first);
    QVERIFY2(said.first().atMs >= firstAtMs, qPrintable(QString::number(said.first().atMs)));
    QVERIFY2(said.first().atMs < firstAtMs + standStillMs, qPrintable(QString::number(said.first().atMs)));
    // The end is said once; it is the controller's to end the song.
    if (first == QLatin1String("ended"))
        QCOMPARE(said.size(), 1);
}

// A song that stays still is tried again after 2, 4, 8 ... times the stand-
// still time, never giving up; a reload that creeps a frame on does not count
// as playing again, but a second of real play starts the back-off afresh.
void TestStallWatch::backsOffUntilItPlaysAgain()
{
    ManualClock clock;
    StallWatch watch(standStillMs, &clock);
    QList<qint64> times;
    QList<qint64> places;
    connect(&watch, &StallWatch::stalled, this, [&](qint64 at) {
        times << clock.nowMs();
        places << at;
        // What the controller's reload looks like to the watch.
        watch.setPlayerPlaying(false);
        watch.report(0);
        watch.report(at);
        watch.setPlayerPlaying(true);
        watch.report(at + 20);
    });
    watch.setDuration(600000);
    watch.setPlayerPlaying(true);
    watch.begin(5000);
    QVERIFY(clock.advanceUntil([&] { return times.size() >= 4; }, 10000));
    QCOMPARE(times.size(), 4);
    // Waits of 200, 400, 800 and 1600 ms: each at least the one before it.
    const QList<qint64> waits { times[0], times[1] - times[0], times[2] - times[1], times[3] - times[2] };
    for (int i = 0; i < waits.size(); ++i) {
        const qint64 expected = qint64(standStillMs) << i;
        QVERIFY2(waits[i] >= expected - 20 && waits[i] < expected + slackMs,
                 qPrintable(QStringLiteral("wait %1: %2 ms").arg(i).arg(waits[i])));
    }
    QCOMPARE(places.first(), 5000LL);
    QCOMPARE(places.last(), 5060LL);   // three creeps of 20 ms: still where it stood, near enough

    // It plays again: the next stall is noticed after the first wait again.
    QCOMPARE(watch.currentWaitMs(), standStillMs * 16);
    disconnect(&watch, nullptr, this, nullptr);
    for (qint64 at = 5100; at <= 6400; at += 100)
        watch.report(at);
    QCOMPARE(watch.currentWaitMs(), standStillMs);
    QCOMPARE(watch.standingAtMs(), 6400LL);
}

// A reload that stands like the song before it, with no word of the
// player's state between (a backend that keeps saying "playing" through the
// new load): the watch speaks again, after the longer wait, by itself.
void TestStallWatch::reloadThatStandsIsTriedAgain()
{
    ManualClock clock;
    StallWatch watch(standStillMs, &clock);
    QList<qint64> times;
    connect(&watch, &StallWatch::stalled, this, [&](qint64 at) {
        times << clock.nowMs();
        watch.reloaded(at);
        watch.report(at + 20);      // a creep, then nothing
    });
    watch.setDuration(600000);
    watch.setPlayerPlaying(true);
    watch.begin(5000);
    QVERIFY(clock.advanceUntil([&] { return times.size() >= 2; }, 3 * standStillMs + slackMs));
    QCOMPARE(times.size(), 2);
    QVERIFY2(times[1] - times[0] >= 2 * standStillMs - 20, qPrintable(QString::number(times[1] - times[0])));
}

void TestStallWatch::lostOutputIsTriedAgainWhileStopped()
{
    ManualClock clock;
    StallWatch watch(standStillMs, &clock);
    QList<qint64> places;
    connect(&watch, &StallWatch::stalled, this, [&](qint64 at) { places << at; });
    watch.setDuration(60000);
    watch.setPlayerPlaying(true);
    watch.begin(2000);
    watch.report(2150);
    // The sound server goes away: the backend stops and reports an error.
    watch.setPlayerPlaying(false);
    watch.report(0);
    watch.outputLost();
    QVERIFY(clock.advanceUntil([&] { return !places.isEmpty(); }, 5000));
    QCOMPARE(places, QList<qint64> { 2150 });
    // Still gone: asked again, later, at the same place.
    QVERIFY(clock.advanceUntil([&] { return places.size() >= 2; }, 2000));
    QCOMPARE(places, (QList<qint64> { 2150, 2150 }));

    // A pause by the user ends it all.
    watch.halt();
    clock.advance(standStillMs * 5);
    QCOMPARE(places.size(), 2);
}

// Pause and play pressed again and again, quicker than the stand-still
// time, over a song that never moves: the time it is said to play adds up.
void TestStallWatch::quickPressesDoNotHideAStandStill()
{
    ManualClock clock;
    StallWatch watch(standStillMs, &clock);
    QList<qint64> places;
    connect(&watch, &StallWatch::stalled, this, [&](qint64 at) { places << at; });
    watch.setDuration(60000);
    watch.setPlayerPlaying(true);
    watch.begin(3000);
    watch.report(3151);
    const qint64 pressedFrom = clock.nowMs();
    // Playing 80 ms, paused 40 ms, ten times: 800 ms said to play, never
    // more than 80 ms at a time.
    for (int i = 0; i < 10 && places.isEmpty(); ++i) {
        clock.advance(80);
        watch.report(3151);
        watch.halt();
        watch.setPlayerPlaying(false);
        clock.advance(40);
        watch.setPlayerPlaying(true);
        watch.resume(3151);
    }
    QVERIFY(clock.advanceUntil([&] { return !places.isEmpty(); }, standStillMs + slackMs));
    QCOMPARE(places, QList<qint64> { 3151 });
    QVERIFY2(clock.nowMs() - pressedFrom < 3 * standStillMs + 2 * slackMs,
             qPrintable(QString::number(clock.nowMs() - pressedFrom)));

    // A song that moved since is timed afresh from the resume.
    places.clear();
    watch.halt();
    watch.resume(9000);
    clock.advance(standStillMs / 2);
    QCOMPARE(places, QList<qint64>());
}

// After a resume the position reads below where it began while the sound
// plays on: the song is loaded again at once, where the sound has got to.
void TestStallWatch::resumeThatFallsBackIsAStallAtOnce()
{
    ManualClock clock;
    StallWatch watch(standStillMs * 10, &clock);
    QList<qint64> places;
    qint64 saidAfterMs = -1;
    connect(&watch, &StallWatch::stalled, this, [&](qint64 at) {
        places << at;
        saidAfterMs = clock.nowMs();
    });
    watch.setDuration(60000);
    watch.setPlayerPlaying(true);
    watch.begin(4000);
    watch.report(4150);
    watch.halt();
    watch.resume(5000);
    watch.report(5000 - StallWatch::fellBackMs);       // rounding: no fall
    clock.advance(100);
    QCOMPARE(places, QList<qint64>());
    const qint64 reportedAtMs = clock.nowMs();
    watch.report(500);      // the last seek target, read off the broken clock
    QCOMPARE(places.size(), 1);
    QVERIFY2(saidAfterMs - reportedAtMs < 20, qPrintable(QString::number(saidAfterMs - reportedAtMs)));
    QVERIFY2(places.first() >= 5000 + reportedAtMs && places.first() <= 5000 + saidAfterMs + 5,
             qPrintable(QString::number(places.first())));
}

// A song loaded again into a held output creeps on a little and stands:
// it still stands where it was loaded.
void TestStallWatch::creepAfterAReloadIsNoPlay()
{
    ManualClock clock;
    StallWatch watch(standStillMs, &clock);
    QList<qint64> places;
    connect(&watch, &StallWatch::stalled, this, [&](qint64 at) { places << at; });
    watch.setDuration(60000);
    watch.setPlayerPlaying(true);
    watch.begin(2000);
    watch.reloaded(2000);
    watch.report(2006);
    watch.report(2120);
    QVERIFY(clock.advanceUntil([&] { return !places.isEmpty(); }, standStillMs + slackMs));
    QCOMPARE(places, QList<qint64> { 2000 });
    // Play beyond the creep is play.
    watch.reloaded(2000);
    watch.report(2150);
    watch.report(2300);
    watch.report(2450);
    QCOMPARE(watch.standingAtMs(), 2450LL);
}

QTEST_GUILESS_MAIN(TestStallWatch)
#include "tst_stallwatch.moc"
