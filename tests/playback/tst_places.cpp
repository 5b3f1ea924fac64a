// The library on memory cards, pulled and put back under the real window
// while it plays through the private PulseAudio daemon. The cards are real
// tmpfs mounts, made in a mount namespace of the suite's own: the suite runs
// itself again under `unshare -m --propagation private` (with a user
// namespace of its own where it is not root), so nothing of the host's is
// mounted over. As on the phone a user describes, ~/Music is a link to one
// card; a second card, mounted where cards are, holds one more song.

#include "app/startup.h"
#include "library/placewatch.h"
#include "library/songlist.h"
#include "library/songscan.h"
#include "playback/mpvcontroller.h"
#include "playback/playqueue.h"

#include "desktopplatform.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlPropertyMap>
#include <QProcess>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/mount.h>
#include <unistd.h>

namespace {

const char namespaceMark[] = "ORBILOOP_PLACES_NAMESPACE";
const char refusedMark[] = "ORBILOOP_PLACES_REFUSED";

// What the screen says while the card is gone.
const QString goneText = QStringLiteral("歌曲所在的位置不见了 · ~/Music is gone");
// Seen within the watch's interval, which the suite shortens from the
// program's seconds; the rest is the event loop on a busy machine.
constexpr int seenWithinMs = 200;
constexpr int slackMs = 500;

QStringList *capturedLog = nullptr;
QtMessageHandler previousHandler = nullptr;

void capture(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (capturedLog && message.startsWith(QLatin1String("Taolune")))
        capturedLog->append(message);
    previousHandler(type, context, message);
}

bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace

class TestPlaces : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void pulledAndPutBack_data();
    void pulledAndPutBack();
    void cardPulledTheRestPlaysOn();
    void deletedSongPassedOverThisTime();
    void renamedFolderPassedOverNotMarked();

private:
    QString card() const { return m_base + QStringLiteral("/media/card"); }
    QString music() const { return m_base + QStringLiteral("/home/Music"); }
    QString cardRoot() const { return m_base + QStringLiteral("/run/media/user"); }
    QString sd() const { return cardRoot() + QStringLiteral("/SD"); }
    // Mounts a tmpfs holding the songs at the card's place, whole at once,
    // as a card appears: filled first, then moved there.
    bool insertCard(const QString &at, const QStringList &songs);
    bool pullCard(const QString &at);
    bool insertCards();
    QObject *part(const QString &name) const;
    QString title() const { return m_window->property("currentSongTitle").toString(); }
    // The line the strip shows now.
    QString stripText() const;
    // True while the process holds a file of that name open.
    static bool holdsOpen(const QString &fileName);
    void playFromStart(int index);
    QStringList takeLog();

    QTemporaryDir m_scratch;
    QString m_base;
    QStringList m_songs;
    QStringList m_sdSongs;
    QStringList m_log;
    QQmlEngine *m_engine = nullptr;
    QObject *m_window = nullptr;
    MpvController *m_mpv = nullptr;
    PlayQueue *m_queue = nullptr;
    QStringList m_cardsIn;
};

void TestPlaces::initTestCase()
{
    const QByteArray refused = qgetenv(refusedMark);
    if (!refused.isEmpty())
        QSKIP(refused.constData());
    QVERIFY2(qgetenv(namespaceMark) == "1", "runs in a mount namespace of its own");
    const QString audio = QString::fromLocal8Bit(qgetenv("ORBILOOP_TEST_AUDIO"));
    QVERIFY2(QFileInfo(audio + QStringLiteral("/low.wav")).isFile(), "the audio fixtures are made");
    QVERIFY(m_scratch.isValid());
    m_base = m_scratch.path();
    m_songs = QStringList{ QStringLiteral("A/01 low.wav"), QStringLiteral("A/02 mid.wav"), QStringLiteral("B/03 high.wav") };
    m_sdSongs = QStringList{ QStringLiteral("C/04 mid.wav") };
    QVERIFY(QDir().mkpath(card()));
    QVERIFY(QDir().mkpath(sd()));
    QVERIFY(QDir().mkpath(m_base + QStringLiteral("/staging")));
    QVERIFY(QDir().mkpath(m_base + QStringLiteral("/home")));
    QVERIFY(QFile::link(card(), music()));
    if (::mount("tmpfs", QFile::encodeName(m_base + QStringLiteral("/staging")).constData(), "tmpfs", 0, "size=1m") != 0)
        QSKIP(qPrintable(QStringLiteral("mounting a tmpfs is not permitted here (%1): the card cannot be pulled")
                             .arg(QString::fromLocal8Bit(strerror(errno)))));
    QVERIFY(::umount2(QFile::encodeName(m_base + QStringLiteral("/staging")).constData(), 0) == 0);
    QVERIFY(insertCards());

    // The Music folder of a home of the test's own; GStreamer keeps its
    // registry where it was.
    if (qgetenv("XDG_CACHE_HOME").isEmpty())
        qputenv("XDG_CACHE_HOME", QFile::encodeName(QDir::homePath() + QStringLiteral("/.cache")));
    qputenv("HOME", QFile::encodeName(m_base + QStringLiteral("/home")));
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("ORBILOOP_AUDIO_DIR");
    qunsetenv("ORBILOOP_AUDIO");

    m_log.clear();
    capturedLog = &m_log;
    previousHandler = qInstallMessageHandler(capture);

    DesktopPlatform::preferLightDecoders();
    DesktopPlatform::keepSoundOnPulseAudio();
    DesktopPlatform::keepVideoOutputsIdle();
    registerOrbiloopTypes();
    m_engine = new QQmlEngine(this);
    DesktopPlatform::installInto(m_engine);
    // Nobody looks: the meter rests, the music plays.
    auto *presence = new QQmlPropertyMap(m_engine);
    presence->insert(QStringLiteral("seen"), false);
    m_engine->rootContext()->setContextProperty(QStringLiteral("screenPresence"), presence);
    const SongLibrary library = scanLibrary(QStringList{ cardRoot() });
    QCOMPARE(library.songs.size(), m_songs.size() + m_sdSongs.size());
    SongList::publish(m_engine->rootContext(), library);
    QQmlComponent component(m_engine, QUrl(QStringLiteral("qrc:///qml/orbiloop.qml")));
    m_window = component.create();
    QVERIFY2(m_window, qPrintable(component.errorString()));
    m_mpv = qobject_cast<MpvController *>(part(QStringLiteral("mpv")));
    m_queue = qobject_cast<PlayQueue *>(part(QStringLiteral("playQueue")));
    QVERIFY(m_mpv && m_queue && m_queue->places());
    m_queue->places()->setCheckInterval(seenWithinMs);
    QTRY_VERIFY_WITH_TIMEOUT(m_mpv->playerState() == 1 && m_mpv->duration() > 0, 10000);
}

void TestPlaces::cleanupTestCase()
{
    delete m_window;
    m_window = nullptr;
    if (capturedLog) {
        qInstallMessageHandler(previousHandler);
        capturedLog = nullptr;
    }
    // pullCard takes the card off the list: go through a copy of it.
    const QStringList cardsIn = m_cardsIn;
    for (const QString &at : cardsIn)
        pullCard(at);
}

void TestPlaces::init()
{
    QVERIFY(insertCards());
    QTRY_VERIFY_WITH_TIMEOUT(m_queue->waitingFor().isEmpty(), seenWithinMs + slackMs);
    takeLog();
}

void TestPlaces::cleanup()
{
    // A case that failed half-way leaves the songs as they were.
    for (const QString &song : m_songs) {
        const QString path = card() + QLatin1Char('/') + song;
        if (QFileInfo(path + QStringLiteral(".away")).exists())
            QFile::rename(path + QStringLiteral(".away"), path);
    }
    if (QFileInfo(card() + QStringLiteral("/A.renamed")).exists())
        QDir().rename(card() + QStringLiteral("/A.renamed"), card() + QStringLiteral("/A"));
}

bool TestPlaces::insertCards()
{
    // Both at once: the watch sees them come back together.
    return (m_cardsIn.contains(card()) || insertCard(card(), m_songs))
           && (m_cardsIn.contains(sd()) || insertCard(sd(), m_sdSongs));
}

bool TestPlaces::insertCard(const QString &at, const QStringList &songs)
{
    const QString staging = m_base + QStringLiteral("/staging");
    if (::mount("tmpfs", QFile::encodeName(staging).constData(), "tmpfs", 0, "size=64m") != 0) {
        qWarning("mount: %s", strerror(errno));
        return false;
    }
    const QString audio = QString::fromLocal8Bit(qgetenv("ORBILOOP_TEST_AUDIO"));
    for (const QString &song : songs) {
        const QString to = staging + QLatin1Char('/') + song;
        QDir().mkpath(QFileInfo(to).absolutePath());
        const QString from = audio + QLatin1Char('/') + song.section(QLatin1Char(' '), 1);
        if (!QFile::copy(from, to))
            return false;
    }
    if (::mount(QFile::encodeName(staging).constData(), QFile::encodeName(at).constData(), nullptr, MS_MOVE, nullptr) != 0) {
        qWarning("mount --move: %s", strerror(errno));
        return false;
    }
    m_cardsIn << at;
    return true;
}

bool TestPlaces::pullCard(const QString &at)
{
    // Detached, as a card pulled while a song on it is open.
    m_cardsIn.removeAll(at);
    return ::umount2(QFile::encodeName(at).constData(), MNT_DETACH) == 0;
}

QObject *TestPlaces::part(const QString &name) const
{
    return m_window->findChild<QObject *>(name);
}

QString TestPlaces::stripText() const
{
    QObject *stage = part(QStringLiteral("singleKtv"));
    QVariant text;
    QMetaObject::invokeMethod(stage, "textAt", Q_RETURN_ARG(QVariant, text),
                              Q_ARG(QVariant, stage->property("currentLine")));
    return text.toString();
}

bool TestPlaces::holdsOpen(const QString &fileName)
{
    QDirIterator fds(QStringLiteral("/proc/self/fd"), QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    while (fds.hasNext()) {
        fds.next();
        if (fds.fileInfo().symLinkTarget().contains(fileName))
            return true;
    }
    return false;
}

void TestPlaces::playFromStart(int index)
{
    // Only that it plays: a song loaded anew after a resume in the other
    // player can start where it was resumed (a fault of the controller's,
    // seen without any card pulled).
    m_queue->load(index);
    QTRY_VERIFY_WITH_TIMEOUT(m_queue->currentIndex() == index && m_mpv->playerState() == 1 && m_mpv->position() > 0.2,
                             10000);
}

QStringList TestPlaces::takeLog()
{
    const QStringList lines = m_log;
    m_log.clear();
    return lines;
}

void TestPlaces::pulledAndPutBack_data()
{
    QTest::addColumn<bool>("paused");
    QTest::newRow("pulled while playing") << false;
    QTest::newRow("pulled while paused") << true;
}

void TestPlaces::pulledAndPutBack()
{
    QFETCH(bool, paused);
    playFromStart(0);
    QTRY_VERIFY_WITH_TIMEOUT(m_mpv->position() >= 1.5, 5000);
    if (paused) {
        m_mpv->doPause();
        QTRY_VERIFY_WITH_TIMEOUT(m_mpv->isPaused() && m_mpv->playerState() == 2, 3000);
    }
    const QString playing = title();
    QCOMPARE(playing, QStringLiteral("01 low"));
    const double before = m_mpv->position();
    takeLog();

    // Every card out: nothing is left to play.
    QElapsedTimer seen;
    seen.start();
    QVERIFY(pullCard(card()));
    QVERIFY(pullCard(sd()));
    QTRY_COMPARE_WITH_TIMEOUT(m_queue->waitingFor(), QStringLiteral("~/Music"), seenWithinMs + slackMs);
    qDebug("pull seen after %lld ms", seen.elapsed());
    QVERIFY2(seen.elapsed() <= seenWithinMs + slackMs, qPrintable(QString::number(seen.elapsed())));

    // It stands where it stood, shown as not playing, the same song, and
    // the strip says why; the file is let go.
    QVERIFY(m_mpv->isPaused());
    QCOMPARE(m_mpv->state(), QStringLiteral("paused"));
    QCOMPARE(m_mpv->playerState(), 2);
    QCOMPARE(title(), playing);
    QCOMPARE(m_queue->currentIndex(), 0);
    QCOMPARE(stripText(), goneText);
    const double stood = m_mpv->position();
    // It stood still when the pull was seen, not later.
    QVERIFY2(stood >= before - 0.01 && stood <= before + (seenWithinMs + slackMs) / 1000.0,
             qPrintable(QStringLiteral("stood at %1 s, %2 s when pulled").arg(stood).arg(before)));
    QTRY_VERIFY(!holdsOpen(QStringLiteral("01 low.wav")));
    QTest::qWait(1000);
    QCOMPARE(m_mpv->position(), stood);
    QVERIFY(m_mpv->isPaused());
    QCOMPARE(m_queue->currentIndex(), 0);
    const QStringList whilePulled = takeLog();
    QCOMPARE(whilePulled.filter(QStringLiteral("is gone")).size(), 2);
    QCOMPARE(whilePulled.filter(QStringLiteral("cannot play")), QStringList());
    QCOMPARE(whilePulled.filter(QStringLiteral("none of")), QStringList());
    QCOMPARE(whilePulled.filter(QStringLiteral("loading")), QStringList());

    // Put back, it plays on from where it stood, or stays paused there.
    QList<double> positions;
    connect(m_mpv, &MpvController::positionChanged, this, [&positions, this] { positions << m_mpv->position(); });
    seen.restart();
    QVERIFY(insertCards());
    QTRY_VERIFY_WITH_TIMEOUT(m_queue->waitingFor().isEmpty(), seenWithinMs + slackMs);
    qDebug("return seen after %lld ms", seen.elapsed());
    QVERIFY2(seen.elapsed() <= seenWithinMs + slackMs, qPrintable(QString::number(seen.elapsed())));
    QCOMPARE(title(), playing);
    QVERIFY(stripText() != goneText);
    if (paused) {
        QTest::qWait(500);
        QVERIFY(m_mpv->isPaused());
        QCOMPARE(m_mpv->playerState(), 2);
        QCOMPARE(m_mpv->position(), stood);
        m_mpv->togglePause();
    }
    QTRY_VERIFY_WITH_TIMEOUT(m_mpv->playerState() == 1 && m_mpv->position() > stood + 0.3, 5000);
    disconnect(m_mpv, &MpvController::positionChanged, this, nullptr);
    QVERIFY(!m_mpv->isPaused());
    QCOMPARE(m_mpv->state(), QStringLiteral("playing"));
    QCOMPARE(m_queue->currentIndex(), 0);
    for (double at : positions)
        QVERIFY2(at >= stood - 0.2 && at <= stood + 1.5, qPrintable(QStringLiteral("at %1 after standing at %2").arg(at).arg(stood)));
    const QStringList afterwards = takeLog();
    QCOMPARE(afterwards.filter(QStringLiteral("is back")).size(), 2);
    QCOMPARE(afterwards.filter(QStringLiteral("cannot play")), QStringList());
}

void TestPlaces::cardPulledTheRestPlaysOn()
{
    // The card of the song that plays goes: the Music folder plays on.
    playFromStart(3);
    QVERIFY(pullCard(sd()));
    QTRY_VERIFY_WITH_TIMEOUT(m_queue->currentIndex() == 0 && m_mpv->playerState() == 1 && m_mpv->position() > 0.2,
                             seenWithinMs + 5000);
    QCOMPARE(title(), QStringLiteral("01 low"));
    QCOMPARE(m_queue->waitingFor(), QString());
    QVERIFY(stripText() != goneText);
    QStringList log = takeLog();
    QCOMPARE(log.filter(QStringLiteral("is gone")).size(), 1);
    QCOMPARE(log.filter(QStringLiteral("cannot play")), QStringList());

    // While it is out its song is passed over, without a try or a line.
    playFromStart(2);
    m_mpv->seek(m_mpv->duration() - 0.5);
    QTRY_VERIFY_WITH_TIMEOUT(m_queue->currentIndex() == 0 && m_mpv->playerState() == 1 && m_mpv->position() > 0.2, 8000);
    log = takeLog();
    QCOMPARE(log.filter(QStringLiteral("Taolune loading:")).size(), 2);
    QCOMPARE(log.filter(QStringLiteral("passed over")), QStringList());
    QVERIFY(!log.join(QLatin1Char('\n')).contains(QStringLiteral("04 mid")));

    // Back in, it plays when the queue comes to it.
    QVERIFY(insertCards());
    QTRY_VERIFY_WITH_TIMEOUT(m_queue->places()->isPlaceThere(3), seenWithinMs + slackMs);
    m_queue->previous();
    QTRY_VERIFY_WITH_TIMEOUT(m_queue->currentIndex() == 3 && m_mpv->playerState() == 1 && m_mpv->position() > 0.2, 8000);
    QCOMPARE(title(), QStringLiteral("04 mid"));
}

void TestPlaces::deletedSongPassedOverThisTime()
{
    playFromStart(0);
    const QString deleted = music() + QStringLiteral("/A/02 mid.wav");
    QVERIFY(QFile::rename(card() + QStringLiteral("/A/02 mid.wav"), card() + QStringLiteral("/A/02 mid.wav.away")));
    m_mpv->seek(m_mpv->duration() - 0.5);
    QTRY_VERIFY_WITH_TIMEOUT(m_queue->currentIndex() == 2 && m_mpv->playerState() == 1 && m_mpv->position() > 0.2, 8000);
    QCOMPARE(title(), QStringLiteral("03 high"));
    QStringList log = takeLog();
    QCOMPARE(log.filter(QStringLiteral(" is not there; passed over this time")),
             QStringList{ QStringLiteral("Taolune: ") + deleted + QStringLiteral(" is not there; passed over this time") });
    QCOMPARE(log.filter(QStringLiteral("cannot play")), QStringList());

    // Back, it plays the next time round.
    QVERIFY(QFile::rename(card() + QStringLiteral("/A/02 mid.wav.away"), card() + QStringLiteral("/A/02 mid.wav")));
    m_queue->load(0);
    QTRY_VERIFY_WITH_TIMEOUT(m_queue->currentIndex() == 0 && m_mpv->playerState() == 1, 5000);
    m_queue->next();
    QTRY_VERIFY_WITH_TIMEOUT(m_queue->currentIndex() == 1 && m_mpv->playerState() == 1 && m_mpv->position() > 0.2, 8000);
    QCOMPARE(title(), QStringLiteral("02 mid"));
    QCOMPARE(takeLog().filter(QStringLiteral("passed over")), QStringList());
}

void TestPlaces::renamedFolderPassedOverNotMarked()
{
    playFromStart(3);
    QVERIFY(QDir().rename(card() + QStringLiteral("/A"), card() + QStringLiteral("/A.renamed")));
    // Both songs of the album are passed over.
    m_queue->next();
    QTRY_VERIFY_WITH_TIMEOUT(m_queue->currentIndex() == 2 && m_mpv->playerState() == 1 && m_mpv->position() > 0.2, 8000);
    QStringList log = takeLog();
    QCOMPARE(log.filter(QStringLiteral(" is not there; passed over this time")).size(), 2);
    QCOMPARE(log.filter(QStringLiteral("cannot play")), QStringList());
    QCOMPARE(log.filter(QStringLiteral("is gone")), QStringList());

    // Renamed back, neither was marked: both play.
    QVERIFY(QDir().rename(card() + QStringLiteral("/A.renamed"), card() + QStringLiteral("/A")));
    for (int index : { 3, 0, 1 }) {
        m_queue->next();
        QTRY_VERIFY_WITH_TIMEOUT(m_queue->currentIndex() == index && m_mpv->playerState() == 1 && m_mpv->position() > 0.2, 8000);
    }
    QCOMPARE(takeLog().filter(QStringLiteral("passed over")), QStringList());
}

// Mounting needs a mount namespace of the suite's own: it runs itself again
// in one, or, where that is refused, says why and skips.
int main(int argc, char **argv)
{
    if (qgetenv(namespaceMark).isEmpty()) {
        qputenv(namespaceMark, "1");
        QStringList unshare{ QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private") };
        if (::geteuid() != 0)
            unshare.prepend(QStringLiteral("--map-root-user"));
        QCoreApplication probe(argc, argv);
        if (run(QStringLiteral("unshare"), unshare + QStringList{ QStringLiteral("true") })) {
            std::vector<QByteArray> words{ "unshare" };
            for (const QString &word : unshare)
                words.push_back(word.toLocal8Bit());
            for (int i = 0; i < argc; ++i)
                words.push_back(i == 0 ? QFile::encodeName(QCoreApplication::applicationFilePath()) : QByteArray(argv[i]));
            std::vector<char *> args;
            for (QByteArray &word : words)
                args.push_back(word.data());
            args.push_back(nullptr);
            ::execvp("unshare", args.data());
        }
        qputenv(refusedMark, "mounting is not permitted here (unshare -m --propagation private failed): "
                             "the card cannot be pulled");
    }
    QGuiApplication app(argc, argv);
    TestPlaces test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_places.moc"
