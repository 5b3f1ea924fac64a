// The queue's rules, without a window or a player: which song each step
// chooses, the way a song that cannot play is passed over (once tried, never
// again), the end of a song, and when the queue gives up. A fake player
// stands in for the window and the controller: it reports an error for a
// broken song from inside the load, as a backend may, and nothing for the
// others. Songs that are not there (a file deleted, a folder renamed, a
// place gone) lie in real folders, watched by the real watch.

#include "library/placewatch.h"
#include "playback/playqueue.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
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

// Stands in for the window and the controller where songs can be missing:
// it keeps to the controller's side of standing still for a place (it says
// when it was to play, and plays on or stays paused when the place is back)
// and tells what it was asked, in order.
class HoldingPlayer : public QObject
{
public:
    explicit HoldingPlayer(PlayQueue *queue)
        : m_queue(queue)
    {
        connect(queue, &PlayQueue::chosen, this, [this](int index) {
            held = false;
            playing = true;
            trail << QStringLiteral("load %1").arg(index);
        });
        connect(queue, &PlayQueue::missed, this, [this](int index) { trail << QStringLiteral("missed %1").arg(index); });
        connect(queue, &PlayQueue::holdAsked, this, [this](bool playOn) {
            held = true;
            placeBack = false;
            toPlay = playOn || playing;
            playing = false;
            trail << QStringLiteral("hold");
            if (toPlay)
                m_queue->playAskedWhileHeld();
        });
        connect(queue, &PlayQueue::resumeAsked, this, [this] {
            placeBack = true;
            if (toPlay)
                playHeld();
            else
                trail << QStringLiteral("back and paused");
        });
    }

    void play()
    {
        if (!held) {
            playing = true;
        } else if (placeBack) {
            playHeld();
        } else {
            toPlay = true;
            m_queue->playAskedWhileHeld();
        }
    }
    void pause()
    {
        playing = false;
        toPlay = false;
    }

    QStringList trail;

private:
    void playHeld()
    {
        held = false;
        playing = true;
        trail << QStringLiteral("plays on");
    }

    PlayQueue *m_queue;
    bool playing = false;
    bool held = false;
    bool placeBack = false;
    bool toPlay = false;
};

// Empty song files below base, their folders made as needed.
bool makeSongFiles(const QString &base, const QStringList &songs)
{
    for (const QString &song : songs) {
        const QString path = base + QLatin1Char('/') + song;
        QFile file(path);
        if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !file.open(QIODevice::WriteOnly))
            return false;
    }
    return true;
}

// The watch here looks at the places every 300 ms, not at the player's
// interval, so that a step does not wait out seconds; a place gone or back
// must be seen within as much of it as in the player (its interval and a
// second there: half again).
constexpr int watchIntervalMs = 300;
constexpr int seenWithinMs = watchIntervalMs * (PlaceWatch::checkIntervalMs + 1000) / PlaceWatch::checkIntervalMs;

// The queue over songs below base, in a Music folder and on a card there,
// watched by the real watch, and the player that stands in for the window.
struct QueueOnPlaces {
    QueueOnPlaces(const QString &base, const QStringList &paths)
        : places(watchIntervalMs)
        , player(&queue)
    {
        places.setLibrary(QStringList{ base + "/music", base + "/card" }, paths);
        queue.setCount(paths.size());
        queue.setPlaces(&places);
    }
    PlaceWatch places;
    PlayQueue queue;
    HoldingPlayer player;
};

} // namespace

class TestPlayQueue : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void steps_data();
    void steps();
    void songsNotThere_data();
    void songsNotThere();
    void cardLinkedIntoTheMusicFolderGoesWithTheCard();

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
        // What the queue says follows the loaded song is what its end then
        // chooses first (the controller joins that song on in its stream).
        const int following = queue.following();
        const int loadedBefore = player.loaded.size();
        for (const QString &action : parts.at(0).split(QStringLiteral(" + ")))
            act(queue, action);
        for (const QString &index : parts.at(1).split(QLatin1Char(' '))) {
            if (!index.isEmpty())
                expected.append(index.toInt());
        }
        QTRY_COMPARE(player.loaded, expected);
        flush();
        QCOMPARE(player.loaded, expected);
        if (parts.at(0) == QLatin1String("end") && count > 1 && player.loaded.size() > loadedBefore)
            QCOMPARE(following, player.loaded.at(loadedBefore));
        else if (parts.at(0) == QLatin1String("end"))
            QCOMPARE(following, -1);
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

// Two places: a Music folder of two albums and a card of one.
//   0 music/A/1.wav   1 music/A/2.wav   2 music/B/3.wav
//   3 card/C/4.wav    4 card/C/5.wav
void TestPlayQueue::songsNotThere_data()
{
    // "actions => what the player was asked, in order". Actions joined by
    // " + " are taken together. "pull <place>" moves it away (gone, as a
    // card pulled), "put back <place>" brings it back; "delete <song>" and
    // "restore <song>" do so to one file, "rename <album>" and "rename back
    // <album>" to a folder; "error" is the player failing on the song it
    // plays; "waits for <place>" / "waits for nothing" check what the
    // screen is told.
    QTest::addColumn<QStringList>("steps");

    QTest::newRow("a deleted song: passed over this time, played next round")
        << QStringList{ "load 0 => load 0", "delete 1", "end => missed 1, load 2", "restore 1",
                        "end => load 3", "load 0 => load 0", "end => load 1" };
    QTest::newRow("a song deleted under the player: not marked, played once it is back")
        << QStringList{ "load 1 => load 1", "delete 1 + error => missed 1, load 2", "restore 1",
                        "previous => load 1" };
    QTest::newRow("a renamed folder: its songs passed over until it is back")
        << QStringList{ "load 4 => load 4", "rename A", "end => missed 0, missed 1, load 2", "previous => missed 1, missed 0, load 4",
                        "rename back A", "end => load 0", "end => load 1" };
    QTest::newRow("card pulled while its song plays: the rest plays on, the card's songs passed over")
        << QStringList{ "load 3 => load 3", "pull card => hold, load 0", "waits for nothing", "end => load 1",
                        "end => load 2", "end => load 0", "load 4 => load 0", "put back card", "load 4 => load 4" };
    QTest::newRow("card pulled while its song is paused: stays paused, still paused when back")
        << QStringList{ "load 3 => load 3", "pause", "pull card => hold", "waits for card", "next => load 0" };
    QTest::newRow("card pulled while paused and put back: paused where it stood")
        << QStringList{ "load 3 => load 3", "pause", "pull card => hold", "put back card => back and paused",
                        "waits for nothing", "play => plays on", "end => load 4" };
    QTest::newRow("card pulled while paused, then play: the rest plays on")
        << QStringList{ "load 4 => load 4", "pause", "pull card => hold", "play => load 0", "waits for nothing" };
    QTest::newRow("every place gone: stands still, plays on where it stood when back")
        << QStringList{ "load 1 => load 1", "pull music + pull card => hold", "waits for music", "next => ",
                        "load 3 => ", "put back music => plays on", "waits for nothing", "end => load 2",
                        "end => load 0" };
    QTest::newRow("every place gone: the other place back first, the queue goes on there")
        << QStringList{ "load 1 => load 1", "pull music + pull card => hold", "put back card => load 3",
                        "end => load 4", "end => load 3" };
    QTest::newRow("the card gone under the player before the watch saw it: no song marked")
        << QStringList{ "load 3 => load 3", "pull card + error => hold, load 0", "put back card",
                        "load 3 => load 3" };
    QTest::newRow("songs left only on a card that is gone: the end waits for it")
        << QStringList{ "load 1 => load 1", "pull music + pull card => hold", "put back music => plays on",
                        "delete 0 + delete 2", "end => missed 2, missed 0, load 1", "delete 1 + error => missed 1, missed 2, missed 0, hold",
                        "waits for card", "put back card => missed 2, load 3" };
}

void TestPlayQueue::songsNotThere()
{
    QFETCH(QStringList, steps);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString base = root.path();
    const QStringList songs{ "music/A/1.wav", "music/A/2.wav", "music/B/3.wav", "card/C/4.wav", "card/C/5.wav" };
    QVERIFY(makeSongFiles(base, songs));
    QStringList paths;
    for (const QString &song : songs)
        paths << base + QLatin1Char('/') + song;
    QueueOnPlaces on(base, paths);
    PlaceWatch &places = on.places;
    PlayQueue &queue = on.queue;
    HoldingPlayer &player = on.player;
    QSignalSpy passedOver(&queue, &PlayQueue::passedOver);

    const auto move = [](const QString &from, const QString &to) {
        QVERIFY2(QDir().rename(from, to), qPrintable(from));
    };
    // A song of each place, to see when the watch has seen it go or come.
    const auto songIn = [](const QString &place) { return place == QLatin1String("music") ? 0 : 3; };
    int pulls = 0;
    QStringList expected;
    for (const QString &step : steps) {
        const QStringList parts = step.split(QStringLiteral(" => "));
        QMap<int, bool> placesSeen;
        for (const QString &action : parts.at(0).split(QStringLiteral(" + "))) {
            const QString what = action.section(QLatin1Char(' '), -1);
            if (action.startsWith(QLatin1String("pull "))) {
                move(base + "/" + what, base + "/" + what + ".away");
                placesSeen[songIn(what)] = false;
                ++pulls;
            } else if (action.startsWith(QLatin1String("put back "))) {
                move(base + "/" + what + ".away", base + "/" + what);
                placesSeen[songIn(what)] = true;
            } else if (action.startsWith(QLatin1String("delete "))) {
                move(paths.at(what.toInt()), paths.at(what.toInt()) + ".away");
            } else if (action.startsWith(QLatin1String("restore "))) {
                move(paths.at(what.toInt()) + ".away", paths.at(what.toInt()));
            } else if (action.startsWith(QLatin1String("rename back "))) {
                move(base + "/music/" + what + ".new", base + "/music/" + what);
            } else if (action.startsWith(QLatin1String("rename "))) {
                move(base + "/music/" + what, base + "/music/" + what + ".new");
            } else if (action == QLatin1String("error")) {
                queue.songFailed(QStringLiteral("Resource not found."));
            } else if (action == QLatin1String("pause")) {
                player.pause();
            } else if (action == QLatin1String("play")) {
                player.play();
            } else if (action.startsWith(QLatin1String("waits for "))) {
                QCOMPARE(queue.waitingFor(), what == QLatin1String("nothing") ? QString() : base + "/" + what);
            } else {
                act(queue, action);
            }
        }
        if (parts.size() > 1 && !parts.at(1).isEmpty())
            expected += parts.at(1).split(QStringLiteral(", "));
        // The watch sees a place go or come back within its interval.
        for (auto seen = placesSeen.constBegin(); seen != placesSeen.constEnd(); ++seen)
            QTRY_COMPARE_WITH_TIMEOUT(places.isPlaceThere(seen.key()), seen.value(), seenWithinMs);
        QTRY_COMPARE_WITH_TIMEOUT(player.trail.join(", "), expected.join(", "), seenWithinMs);
        flush();
        QCOMPARE(player.trail.join(", "), expected.join(", "));
    }

    // Nothing that was not there is marked as broken, and each place that
    // went is said once, not once a song.
    QCOMPARE(passedOver.count(), 0);
    QCOMPARE(m_log.filter(QStringLiteral(" is gone; its songs are passed over until it is back")).size(), pulls);
    QCOMPARE(m_log.filter(QStringLiteral("cannot play")), QStringList());
}

// Its songs are listed under the Music folder's name, but lie on the card:
// with the card out they are passed over without a try or a line each.
void TestPlayQueue::cardLinkedIntoTheMusicFolderGoesWithTheCard()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString base = root.path();
    QVERIFY(makeSongFiles(base, { "music/A/1.wav", "card/C/2.wav", "card/C/3.wav" }));
    QVERIFY(QFile::link(base + "/card", base + "/music/Card"));
    QueueOnPlaces on(base, { base + "/music/A/1.wav", base + "/music/Card/C/2.wav", base + "/music/Card/C/3.wav" });
    PlaceWatch &places = on.places;
    PlayQueue &queue = on.queue;

    queue.load(0);
    QVERIFY(QDir().rename(base + "/card", base + "/card.away"));
    QTRY_VERIFY_WITH_TIMEOUT(!places.isPlaceThere(1) && !places.isPlaceThere(2), seenWithinMs);
    QVERIFY(places.isPlaceThere(0));
    queue.next();
    flush();
    QCOMPARE(on.player.trail, (QStringList{ "load 0", "load 0" }));
    QCOMPARE(m_log.filter(QStringLiteral("is gone")).size(), 1);
}

QTEST_GUILESS_MAIN(TestPlayQueue)
#include "tst_playqueue.moc"
