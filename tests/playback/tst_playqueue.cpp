// The queue's rules, without a window or a player: which song each step
// chooses, the way a song that cannot play is passed over (once tried, never
// again), the end of a song, and when the queue gives up. A fake player
// stands in for the window and the controller: it reports an error for a
// broken song from inside the load, as a backend may, and nothing for the
// others.

#include "playback/playqueue.h"

#include <QtTest>

namespace {

QStringList *capturedLog = nullptr;
QtMessageHandler previousHandler = nullptr;

void capture(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (capturedLog && message.startsWith(QLatin1String("Taolune")))
        capturedLog->append(message);
    previousHandler(type, context, message);
}

class FakePlayer : public QObject
{
public:
    FakePlayer(PlayQueue *queue, const QList<int> &broken)
        : m_queue(queue)
        , m_broken(broken)
    {
        connect(queue, &PlayQueue::chosen, this, &FakePlayer::load);
    }

    QList<int> loaded;
    // The queue chose a song while the player was still loading another.
    bool nested = false;

private:
    void load(int index)
    {
        nested = nested || m_loading;
        m_loading = true;
        loaded.append(index);
        if (m_broken.contains(index)) {
            // Backends report one failure more than once.
            m_queue->songFailed(QStringLiteral("broken"));
            m_queue->songFailed(QStringLiteral("broken again"));
        }
        m_loading = false;
    }

    PlayQueue *m_queue;
    QList<int> m_broken;
    bool m_loading = false;
};

// A song of some length, for the end of a song.
constexpr double songSeconds = 3.0;

} // namespace

class TestPlayQueue : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void steps_data();
    void steps();

private:
    void act(PlayQueue &queue, const QString &action);
    // Returns once every step the queue has put off has been taken.
    void flush();

    QStringList m_log;
};

void TestPlayQueue::init()
{
    m_log.clear();
    capturedLog = &m_log;
    previousHandler = qInstallMessageHandler(capture);
}

void TestPlayQueue::cleanup()
{
    qInstallMessageHandler(previousHandler);
    capturedLog = nullptr;
}

void TestPlayQueue::act(PlayQueue &queue, const QString &action)
{
    const QStringList words = action.split(QLatin1Char(' '));
    if (words.at(0) == QLatin1String("load"))
        queue.load(words.at(1).toDouble());
    else if (action == QLatin1String("next"))
        queue.next();
    else if (action == QLatin1String("previous"))
        queue.previous();
    else if (action == QLatin1String("end"))
        queue.songEnded(songSeconds);
    else if (action == QLatin1String("end of a song without length"))
        queue.songEnded(0.0);
    else
        QFAIL(qPrintable("no such action: " + action));
}

void TestPlayQueue::flush()
{
    // Timers of the same time run in the order they were started; two rounds
    // let a step put off by a step put off run too.
    for (int round = 0; round < 2; ++round) {
        bool ran = false;
        QTimer::singleShot(0, this, [&ran]() { ran = true; });
        QTRY_VERIFY(ran);
    }
}

void TestPlayQueue::steps_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("broken");
    // "actions => the songs chosen, in order". Actions joined by " + " are
    // taken together, without returning to the event loop in between.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("givesUp");

    const QList<int> none;
    QTest::newRow("next in the middle") << 3 << none << QStringList{ "load 1 => 1", "next => 2" } << false;
    QTest::newRow("next on the last wraps to the first")
        << 3 << none << QStringList{ "load 2 => 2", "next => 0" } << false;
    QTest::newRow("previous in the middle") << 3 << none << QStringList{ "load 1 => 1", "previous => 0" } << false;
    QTest::newRow("previous on the first wraps to the last")
        << 3 << none << QStringList{ "load 0 => 0", "previous => 2" } << false;
    QTest::newRow("one song: every way on loads it again")
        << 1 << none << QStringList{ "load 0 => 0", "next => 0", "previous => 0", "end => 0", "load 0 => 0" }
        << false;
    QTest::newRow("two songs: the end of each plays the other")
        << 2 << none << QStringList{ "load 0 => 0", "end => 1", "end => 0" } << false;
    QTest::newRow("one song without length stops at its end")
        << 1 << none << QStringList{ "load 0 => 0", "end of a song without length => " } << false;
    QTest::newRow("two songs without length still move on")
        << 2 << none << QStringList{ "load 0 => 0", "end of a song without length => 1" } << false;
    QTest::newRow("no songs: nothing to choose")
        << 0 << none << QStringList{ "next => ", "previous => ", "end => ", "load 0 => " } << false;
    QTest::newRow("an index outside the list is ignored")
        << 3 << none << QStringList{ "load 1 => 1", "load 3 => ", "load -1 => ", "load 1.5 => ", "next => 2" }
        << false;

    // The way travelled decides where a broken song is passed over to.
    const QList<int> middle{ 1 };
    QTest::newRow("broken song after next: on past it")
        << 3 << middle << QStringList{ "load 0 => 0", "next => 1 2" } << false;
    QTest::newRow("broken song after previous: back past it")
        << 3 << middle << QStringList{ "load 2 => 2", "previous => 1 0" } << false;
    // Once failed, a song is not tried again, whichever way the queue comes to it.
    QTest::newRow("broken song at the end of the one before: on past it")
        << 3 << middle << QStringList{ "load 2 => 2", "previous => 1 0", "end => 2" } << false;
    QTest::newRow("broken song picked again: the one after it instead")
        << 3 << middle << QStringList{ "load 2 => 2", "previous => 1 0", "load 1 => 2" } << false;
    QTest::newRow("broken song left out of every round after the first")
        << 3 << middle << QStringList{ "load 0 => 0", "end => 1 2", "end => 0", "end => 2", "end => 0" } << false;
    QTest::newRow("broken song left out going back")
        << 3 << middle << QStringList{ "load 2 => 2", "previous => 1 0", "previous => 2", "previous => 0" } << false;
    QTest::newRow("broken first song, going back: wraps to the last")
        << 3 << QList<int>{ 0 } << QStringList{ "load 1 => 1", "previous => 0 2" } << false;
    QTest::newRow("a song chosen at once wins over passing over the broken one")
        << 4 << middle << QStringList{ "load 0 => 0", "load 1 + next => 1 2" } << false;

    // When every song has failed in a row, the queue stops moving on.
    QTest::newRow("every song broken: one round, then it gives up")
        << 3 << QList<int>{ 0, 1, 2 } << QStringList{ "load 0 => 0 1 2" } << true;
    QTest::newRow("every song broken, going back: one round back")
        << 3 << QList<int>{ 0, 1, 2 } << QStringList{ "load 1 + previous => 1 0 2" } << true;
    QTest::newRow("after giving up, no step tries a song again")
        << 3 << QList<int>{ 0, 1, 2 } << QStringList{ "load 0 => 0 1 2", "next => ", "load 1 => ", "end => " }
        << true;
    QTest::newRow("one broken song: given up at once")
        << 1 << QList<int>{ 0 } << QStringList{ "load 0 => 0" } << true;
    QTest::newRow("the one good song left plays on by itself")
        << 3 << QList<int>{ 0, 2 } << QStringList{ "load 0 => 0 1", "next => 2 1", "end => 1", "previous => 1" }
        << false;
}

void TestPlayQueue::steps()
{
    QFETCH(int, count);
    QFETCH(QList<int>, broken);
    QFETCH(QStringList, steps);
    QFETCH(bool, givesUp);

    PlayQueue queue;
    queue.setCount(count);
    QCOMPARE(queue.currentIndex(), -1);
    FakePlayer player(&queue, broken);
    QSignalSpy indexChanges(&queue, &PlayQueue::currentIndexChanged);
    QSignalSpy passedOver(&queue, &PlayQueue::passedOver);

    QList<int> expected;
    for (const QString &step : steps) {
        const QStringList parts = step.split(QStringLiteral(" => "));
        for (const QString &action : parts.at(0).split(QStringLiteral(" + ")))
            act(queue, action);
        for (const QString &index : parts.at(1).split(QLatin1Char(' '))) {
            if (!index.isEmpty())
                expected.append(index.toInt());
        }
        QTRY_COMPARE(player.loaded, expected);
        flush();
        QCOMPARE(player.loaded, expected);
        QVERIFY2(!player.nested, "a song was chosen from inside the load of another");
    }

    QCOMPARE(queue.currentIndex(), expected.isEmpty() ? -1 : expected.last());
    int changes = 0;
    for (int i = 0; i < expected.size(); ++i)
        changes += (i == 0 ? expected.at(i) != -1 : expected.at(i) != expected.at(i - 1)) ? 1 : 0;
    QCOMPARE(indexChanges.count(), changes);

    // Each broken song is tried once at most, and said once, with the first
    // reason the player gave.
    QList<QVariantList> expectedPassedOver;
    for (int index : expected) {
        if (broken.contains(index))
            expectedPassedOver.append(QVariantList{ index, QStringLiteral("broken") });
    }
    for (int index : broken)
        QVERIFY2(expected.count(index) <= 1, qPrintable(QStringLiteral("song %1 tried again").arg(index)));
    QCOMPARE(QList<QVariantList>(passedOver), expectedPassedOver);

    const QStringList stopped{ QStringLiteral("Taolune: none of the %1 songs could be played; stopped").arg(count) };
    QCOMPARE(m_log, givesUp ? stopped : QStringList());
}

QTEST_GUILESS_MAIN(TestPlayQueue)
#include "tst_playqueue.moc"
