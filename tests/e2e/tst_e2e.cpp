#include "session.h"
#include "testtools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJSEngine>
#include <QJSValue>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVector>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

// The whole player, started as users start it: its own X screen, its own
// PulseAudio daemon, a generated audio directory, and faults put in its way.
class TestEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    // The queue
    void playsTheQueueInOrderAndWraps();
    void playsTheMusicFolderAsTheLauncherStartsIt();
    void passesOverSongsThatCannotPlay();
    void startsWithTenThousandFiles();
    void shortAndSingleSongs_data();
    void shortAndSingleSongs();
    void mp3DecoderIsTheLightOne_data();
    void mp3DecoderIsTheLightOne();

    // The meter and the overlay
    void barsGlowWithTheBandThatPlays_data();
    void barsGlowWithTheBandThatPlays();

    // A screen nobody sees
    void restsWhileMinimised();
    void sleepsWhilePausedAndMinimised();

    // Faults
    void recordsAgainAfterTheSoundServerRestarts();
    void runsQuietlyWithoutPactl();
    void plantedLogLeavesStderr_data();
    void plantedLogLeavesStderr();
    void signalEndsTheRecordersToo_data();
    void signalEndsTheRecordersToo();

private:
    struct Bar {
        double x, y;
        int band;
    };
    enum Band { Low = 0, Middle = 1, High = 2 };

    // Writes a sine tone of `seconds` at `hz` (0: silence) under `path`, in the
    // format its suffix names.
    static bool makeTone(const QString &path, double seconds, int hz = 440);
    bool startPlayer(Player &player, const QString &audioDir);
    bool waitForLoads(Player &player, int count, int timeoutMs);
    ChildProcess waitForRecorder(Player &player, qint64 notPid = 0);
    QPoint barCentre(int row) const;
    void minimise(Player &player, TiedProcess &windowManager, QString *id);
    bool takeQuietRing();
    bool ringShows(Band lit, Band dark, QByteArray *why);

    Surroundings around;
    QTemporaryDir scratch;
    QList<Bar> bars;
    QVector<QRgb> quietRing;   // the pixel at each bar's centre while nothing sounds
    QPoint pauseButton;        // the centre of the pause button's hot spot
};

namespace {

constexpr int startTimeoutMs = 20000;
constexpr int recorderTimeoutMs = 5000;
// A new song's sound reaches the ring after the player's and the monitor's
// buffers; on a loaded machine that can take a few seconds.
constexpr int ringTimeoutMs = 6000;
const QByteArray viewShown = "View shown, entering event loop\n";
// The harness's daemon names its sink as the phone's sound server does.
const QString phoneSink = QStringLiteral("sink.primary_output");

// The player window fills the 540 × 960 screen; the picture's frame is as
// wide as the window and centred vertically.
constexpr double windowW = 540, windowH = 960;
constexpr double frameH = windowW * 1807 / 1080;
constexpr double frameTop = (windowH - frameH) / 2;

// A glowing bar is a pale stroke whose opacity is its level, drawn over the
// teal bar of the picture: compared with the quiet screen, the sum of the
// channel changes exceeds this from a level of about 0.2 on...
constexpr int litChangeAbove = 30;
// ...and a bar that is not drawn at all changes by no more than rounding.
constexpr int darkChangeBelow = 12;

QStringList pathsIn(const QStringList &names, const QString &dir)
{
    QStringList paths;
    for (const QString &name : names)
        paths << dir + QLatin1Char('/') + name;
    return paths;
}

} // namespace

void TestEndToEnd::initTestCase()
{
    QVERIFY(scratch.isValid());
    QString error;
    QVERIFY2(around.start(QDir::currentPath() + QStringLiteral("/surroundings"), &error),
             qPrintable(error));

    // The bar centres come from the one geometry table the screen reads.
    QFile geometry(envValue("E2E_GEOMETRY_JS"));
    QVERIFY2(geometry.open(QIODevice::ReadOnly), qPrintable(geometry.fileName()));
    QString script = QString::fromUtf8(geometry.readAll());
    script.remove(QStringLiteral(".pragma library"));
    QJSEngine engine;
    const QJSValue result = engine.evaluate(script + QStringLiteral("\nbars;"));
    QVERIFY2(!result.isError(), qPrintable(result.toString()));
    const QJSValue pause = engine.globalObject().property(QStringLiteral("controls")).property(QStringLiteral("pause"));
    pauseButton = QPoint(qRound(pause.property(QStringLiteral("x")).toNumber() * windowW),
                         qRound(frameTop + pause.property(QStringLiteral("y")).toNumber() * frameH));
    const int rows = result.property(QStringLiteral("length")).toInt();
    for (int i = 0; i < rows; ++i) {
        const QJSValue row = result.property(quint32(i));
        bars.append({row.property(0).toNumber(), row.property(1).toNumber(), row.property(5).toInt()});
    }
    QCOMPARE(bars.size(), 40);
}

void TestEndToEnd::cleanupTestCase()
{
    // A server that died mid-run leaves the cases' results worth nothing.
    QString error;
    const bool running = around.stillRunning(&error);
    around.stop();
    QVERIFY2(running, qPrintable(error));
}

void TestEndToEnd::cleanup()
{
    // Whatever a case planted at the log's path, leave a plain file of ours.
    const QFileInfo planted(around.logPath());
    if (planted.isDir() && !planted.isSymLink())
        QDir(planted.filePath()).removeRecursively();
    else
        QFile::remove(planted.filePath());
}

bool TestEndToEnd::makeTone(const QString &path, double seconds, int hz)
{
    QStringList args = {QStringLiteral("-q"), QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"),
                        QStringLiteral("-c"), QStringLiteral("2"), path};
    if (hz > 0)
        args << QStringLiteral("synth") << QString::number(seconds) << QStringLiteral("sine") << QString::number(hz)
             << QStringLiteral("gain") << QStringLiteral("-3");
    else
        args << QStringLiteral("trim") << QStringLiteral("0") << QString::number(seconds);   // silence
    QProcess sox;
    sox.start(QStringLiteral("sox"), args);
    return sox.waitForFinished(30000) && sox.exitCode() == 0 && QFileInfo(path).size() > 0;
}

bool TestEndToEnd::startPlayer(Player &player, const QString &audioDir)
{
    if (!player.start(audioDir))
        return false;
    (void)waitFor([&] { return player.stderrText().contains(viewShown) || !player.isRunning(); },
                    startTimeoutMs);
    return player.stderrText().contains(viewShown)
           && waitFor([this] { return around.fillScreenWith("orbiloop"); }, startTimeoutMs);
}

bool TestEndToEnd::waitForLoads(Player &player, int count, int timeoutMs)
{
    (void)waitFor([&] { return player.loadedPaths().size() >= count || !player.isRunning(); }, timeoutMs);
    return player.loadedPaths().size() >= count;
}

// The one parec the meter runs for the null sink's monitor.
ChildProcess TestEndToEnd::waitForRecorder(Player &player, qint64 notPid)
{
    const auto recorders = [&] {
        QList<ChildProcess> found = childrenOf(player.pid(), QStringLiteral("parec"));
        if (found.size() == 1 && found.first().pid == notPid)
            found.clear();
        return found;
    };
    (void)waitFor([&] { return !recorders().isEmpty(); }, recorderTimeoutMs);
    const QList<ChildProcess> found = recorders();
    if (found.size() != 1)
        return {};
    return found.first();
}

QPoint TestEndToEnd::barCentre(int row) const
{
    return QPoint(qRound(bars.at(row).x * windowW), qRound(frameTop + bars.at(row).y * frameH));
}

// The ring as it looks while nothing sounds, once the picture is up (it loads
// in the background); the glow of the bars is judged against it.
bool TestEndToEnd::takeQuietRing()
{
    const QImage shot = around.screenshot();
    quietRing.clear();
    for (int i = 0; !shot.isNull() && i < bars.size(); ++i)
        quietRing << shot.pixel(barCentre(i));
    return quietRing.size() == bars.size() && qGreen(quietRing.first()) > 100;
}

bool TestEndToEnd::ringShows(Band lit, Band dark, QByteArray *why)
{
    const QImage shot = around.screenshot();
    if (shot.isNull()) {
        *why = "no screenshot";
        return false;
    }
    why->clear();
    for (int i = 0; i < bars.size(); ++i) {
        const Bar &bar = bars.at(i);
        if (bar.band != lit && bar.band != dark)
            continue;
        const QRgb now = shot.pixel(barCentre(i));
        const QRgb before = quietRing.at(i);
        const int change = qAbs(qRed(now) - qRed(before)) + qAbs(qGreen(now) - qGreen(before))
                           + qAbs(qBlue(now) - qBlue(before));
        const bool ok = bar.band == lit ? change > litChangeAbove : change < darkChangeBelow;
        if (!ok)
            *why += QByteArray("bar ") + QByteArray::number(i + 1) + " changed by " + QByteArray::number(change) + "; ";
    }
    if (!why->isEmpty())
        shot.save(QStringLiteral("last-ring-mismatch.png"));   // beside the test, for a look by hand
    return why->isEmpty();
}

// ---- the queue ---------------------------------------------------------------------

void TestEndToEnd::playsTheQueueInOrderAndWraps()
{
    QTemporaryDir dir;
    const QString pinned = QStringLiteral("各個國家有各個國家個國歌.mp3");
    const QString pinnedSimplified = QStringLiteral("各个国家有各个国家的国歌.mp3");
    // Sorted by code unit: capitals first, CJK last; the pinned song leads.
    const QStringList queue = {pinned, QStringLiteral("Z upper.wav"), QStringLiteral("a song.wav"),
                               QStringLiteral("b 100%.mp3"), QStringLiteral("c #1.ogg"),
                               QStringLiteral("d why?.flac"), QStringLiteral("中文 歌.mp3")};
    for (const QString &name : queue + QStringList{pinnedSimplified, QStringLiteral(".hidden.mp3")})
        QVERIFY(makeTone(tempPath(dir, name), 0.4));
    QFile notes(tempPath(dir, QStringLiteral("notes.txt")));
    QVERIFY(notes.open(QIODevice::WriteOnly));

    Player player(around);
    QVERIFY(startPlayer(player, dir.path()));
    const QByteArray log = around.readLog();
    QVERIFY2(log.startsWith("=== Taolune starting (Silica) ===\n"
                            "Types registered, creating Silica view...\n"), log.left(200).constData());
    QVERIFY(log.contains("\n" + viewShown));

    QVERIFY(waitForLoads(player, queue.size() + 1, 30000));
    const QStringList expected = pathsIn(queue + QStringList{pinned}, dir.path());
    QCOMPARE(QStringList(player.loadedPaths().mid(0, expected.size())), expected);
    // Every change of song came at the end of the one before (the last
    // load's own lines may still be on their way).
    QVERIFY2(waitFor([&] { return player.songsEnded() >= queue.size(); }, 5000), player.endReport().constData());
    QCOMPARE(player.failureLines(), QStringList());
    QVERIFY2(player.terminate(), player.endReport().constData());
}

// Started from its icon the program has no ORBILOOP_AUDIO_DIR and plays the
// user's Music folder, albums and all, in the order of the songs' paths.
void TestEndToEnd::playsTheMusicFolderAsTheLauncherStartsIt()
{
    const QString besideAudio = QFileInfo(envValue("ORBILOOP_PROGRAM")).path() + QStringLiteral("/audio");
    if (QFileInfo(QStringLiteral("/usr/share/orbiloop/audio")).isDir() || QFileInfo(besideAudio).isDir())
        QSKIP("this machine has an audio directory that comes before the Music folder");
    QTemporaryDir home;
    const QString music = tempPath(home, QStringLiteral("Music"));
    const QStringList queue = {QStringLiteral("Band/Album (Live)/01 - live.wav"),
                               QStringLiteral("Band/Album/01 - first.wav"),
                               QStringLiteral("Band/Album/02 - second.ogg"),
                               QStringLiteral("Band/Album/10 - tenth.wav"),
                               QStringLiteral("single.mp3")};
    for (const QString &name : queue + QStringList{QStringLiteral(".hidden/secret.wav")}) {
        QVERIFY(QDir().mkpath(QFileInfo(music + QLatin1Char('/') + name).path()));
        QVERIFY(makeTone(music + QLatin1Char('/') + name, 0.4));
    }
    // A link that loops back to the artist.
    QVERIFY(QFile::link(QStringLiteral(".."), music + QStringLiteral("/Band/Album/again")));

    Player player(around);
    player.environment().insert(QStringLiteral("HOME"), home.path());
    player.environment().insert(QStringLiteral("XDG_CONFIG_HOME"), tempPath(home, QStringLiteral(".config")));
    player.handle().setWorkingDirectory(home.path());
    QVERIFY(startPlayer(player, QString()));
    QVERIFY2(player.stderrText().contains("Scanning \"" + QFile::encodeName(music) + "\" with its subfolders\n"),
             player.endReport().constData());
    QVERIFY(waitForLoads(player, queue.size() + 1, 30000));
    QCOMPARE(QStringList(player.loadedPaths().mid(0, queue.size() + 1)), pathsIn(queue + QStringList{queue.first()}, music));
    QCOMPARE(player.failureLines(), QStringList());
    QVERIFY2(player.terminate(), player.endReport().constData());
}

void TestEndToEnd::passesOverSongsThatCannotPlay()
{
    QTemporaryDir dir;
    const QStringList queue = {QStringLiteral("1 corrupt.mp3"), QStringLiteral("2 empty.mp3"),
                               QStringLiteral("3 unreadable.mp3"), QStringLiteral("4 good.wav")};
    QFile corrupt(tempPath(dir, queue.at(0)));
    QVERIFY(corrupt.open(QIODevice::WriteOnly));
    for (int i = 0; i < 4096; ++i)
        corrupt.write(QByteArray::number(quint64(i) * 2654435761u % 4294967291u, 16));
    corrupt.close();
    QFile empty(tempPath(dir, queue.at(1)));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    const QString unreadable = tempPath(dir, queue.at(2));
    if (::geteuid() != 0) {
        QVERIFY(makeTone(unreadable, 0.4));
        QVERIFY(::chmod(QFile::encodeName(unreadable).constData(), 0) == 0);
    } else {
        // Root reads a file whatever its mode; a write-only kernel file
        // refuses root as well, so the song is listed but cannot be opened.
        QVERIFY(QFile::link(QStringLiteral("/proc/sys/vm/drop_caches"), unreadable));
    }
    QFile probe(unreadable);
    QVERIFY2(!probe.open(QIODevice::ReadOnly), "the unreadable song can be read");
    QVERIFY(makeTone(tempPath(dir, queue.at(3)), 0.5));

    Player player(around);
    QVERIFY(startPlayer(player, dir.path()));
    // Each bad song is tried once: from then on the good one plays by itself.
    const QString good = queue.last();
    QVERIFY(waitForLoads(player, queue.size() + 2, 30000));
    QCOMPARE(QStringList(player.loadedPaths().mid(0, queue.size() + 2)), pathsIn(queue + QStringList{good, good}, dir.path()));
    QVERIFY(player.songsEnded() > 0);
    QVERIFY2(player.terminate(), player.endReport().constData());

    // One line for each, naming the file and the reason, and no other line
    // tells of it: not the controller, nor the backend's echo of its error.
    const QStringList failures = player.failureLines();
    QCOMPARE(failures.size(), queue.size() - 1);
    for (int i = 0; i < failures.size(); ++i) {
        const QString start = QStringLiteral("Taolune: cannot play ") + tempPath(dir, queue.at(i)) + QStringLiteral(" (");
        QVERIFY2(failures.at(i).startsWith(start), qPrintable(failures.at(i)));
        QVERIFY2(failures.at(i).size() > start.size() + QStringLiteral(")").size()
                     && !failures.at(i).contains(QStringLiteral("(no reason given)")),
                 qPrintable("no reason: " + failures.at(i)));
        const QString reason = failures.at(i).mid(start.size()).section(QStringLiteral("); passed over"), 0, 0);
        QStringList telling;
        for (const QByteArray &line : player.stderrText().split('\n')) {
            const QString text = QString::fromUtf8(line);
            if (text.contains(reason) || text.contains(QStringLiteral("Error")) || text.contains(QStringLiteral("Unable to")))
                telling << text;
        }
        QCOMPARE(telling, QStringList{ failures.at(i) });
    }
}

void TestEndToEnd::startsWithTenThousandFiles()
{
    QTemporaryDir dir;
    constexpr int fileCount = 10000;
    const QString first = tempPath(dir, QStringLiteral("song 00000.wav"));
    QVERIFY(makeTone(first, 0.4));
    const QByteArray source = QFile::encodeName(first);
    for (int i = 1; i < fileCount; ++i) {
        const QString name = QStringLiteral("song %1.wav").arg(i, 5, 10, QLatin1Char('0'));
        QVERIFY(::link(source.constData(), QFile::encodeName(tempPath(dir, name)).constData()) == 0);
    }

    Player player(around);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(startPlayer(player, dir.path()));
    qInfo("start-up with %d files: %lld ms", fileCount, clock.elapsed());
    QVERIFY(waitForLoads(player, 3, 20000));
    QCOMPARE(QStringList(player.loadedPaths().mid(0, 3)),
             pathsIn({QStringLiteral("song 00000.wav"), QStringLiteral("song 00001.wav"),
                      QStringLiteral("song 00002.wav")}, dir.path()));
    QVERIFY2(player.terminate(), player.endReport().constData());
}

void TestEndToEnd::shortAndSingleSongs_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<double>>("seconds");

    QTest::newRow("short song in a queue") << QStringList{QStringLiteral("a short.wav"), QStringLiteral("b.wav")}
                                           << QList<double>{0.15, 0.5};
    QTest::newRow("one song") << QStringList{QStringLiteral("only.ogg")} << QList<double>{0.6};
}

void TestEndToEnd::shortAndSingleSongs()
{
    QFETCH(QStringList, names);
    QFETCH(QList<double>, seconds);
    QTemporaryDir dir;
    for (int i = 0; i < names.size(); ++i)
        QVERIFY(makeTone(tempPath(dir, names.at(i)), seconds.at(i)));

    Player player(around);
    QVERIFY(startPlayer(player, dir.path()));
    // The queue starts over after its last song; a single song is loaded
    // again at its end. Every end is the player's own report: none is made
    // up, and nothing is loaded again, by the watch for stalled playback.
    const QStringList cycle = names.size() > 1 ? names + QStringList { names.first() } : names + names + names;
    QVERIFY(waitForLoads(player, cycle.size(), 20000));
    QCOMPARE(QStringList(player.loadedPaths().mid(0, cycle.size())), pathsIn(cycle, dir.path()));
    QVERIFY2(!player.stderrText().contains("stood still"), player.endReport().constData());
    QCOMPARE(player.failureLines(), QStringList());
    QVERIFY2(player.terminate(), player.endReport().constData());
}

// Where both decode MP3, mpg123 is used rather than FFmpeg, whose libraries
// cost about 30 MiB resident; a ranking the user set is left as it is.
void TestEndToEnd::mp3DecoderIsTheLightOne_data()
{
    QTest::addColumn<QString>("userRanks");
    QTest::addColumn<bool>("ffmpegMapped");

    QTest::newRow("system ranks") << QString() << false;
    QTest::newRow("user's own ranks") << QStringLiteral("mpg123audiodec:NONE") << true;
}

void TestEndToEnd::mp3DecoderIsTheLightOne()
{
    QFETCH(QString, userRanks);
    QFETCH(bool, ffmpegMapped);
    QTemporaryDir dir;
    QVERIFY(makeTone(tempPath(dir, QStringLiteral("song.mp3")), 0.6));

    Player player(around);
    if (userRanks.isEmpty())
        player.environment().remove(QStringLiteral("GST_PLUGIN_FEATURE_RANK"));
    else
        player.environment().insert(QStringLiteral("GST_PLUGIN_FEATURE_RANK"), userRanks);
    QVERIFY(startPlayer(player, dir.path()));
    // At the end of the song its decoder has long been made.
    QVERIFY2(waitFor([&] { return player.stderrText().contains("QMediaPlayer::EndOfMedia"); }, 20000),
             player.endReport().constData());
    QFile maps(QStringLiteral("/proc/%1/maps").arg(player.pid()));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    QCOMPARE(maps.readAll().contains("/libavcodec.so"), ffmpegMapped);
    QCOMPARE(player.failureLines(), QStringList());
    QVERIFY2(player.terminate(), player.endReport().constData());
}

// ---- the meter and the overlay --------------------------------------------------------

void TestEndToEnd::barsGlowWithTheBandThatPlays_data()
{
    QTest::addColumn<QString>("sink");   // the sound server's only sink
    QTest::newRow("phone's sink") << phoneSink;
    // A desktop's server names its sinks after the device, never "sink.*".
    QTest::newRow("desktop's sound card") << QStringLiteral("alsa_output.pci-0000_00_1f.3.analog-stereo");
}

void TestEndToEnd::barsGlowWithTheBandThatPlays()
{
    QFETCH(QString, sink);
    struct PhoneSinkAgain {
        Surroundings &around;
        bool needed;
        ~PhoneSinkAgain()
        {
            if (needed) {
                around.stopPulse();
                around.startPulse();
            }
        }
    } restore{around, sink != phoneSink};
    if (restore.needed) {
        around.stopPulse();
        QVERIFY(around.startPulse(sink));
    }

    QTemporaryDir dir;
    QVERIFY(makeTone(tempPath(dir, QStringLiteral("0 silence.wav")), 2.5, 0));
    QVERIFY(makeTone(tempPath(dir, QStringLiteral("1 low.wav")), 7, 160));
    QVERIFY(makeTone(tempPath(dir, QStringLiteral("2 high.wav")), 7, 3500));

    Player player(around);
    QVERIFY(startPlayer(player, dir.path()));
    const ChildProcess recorder = waitForRecorder(player);
    QVERIFY(recorder.pid);
    QCOMPARE(QStringList(recorder.arguments.mid(1)), QStringList({QStringLiteral("-d"), sink + QStringLiteral(".monitor"),
                                                     QStringLiteral("--format=s16le"), QStringLiteral("--rate=48000"),
                                                     QStringLiteral("--channels=2")}));

    QTRY_VERIFY_WITH_TIMEOUT(takeQuietRing(), 5000);
    QCOMPARE(player.loadedPaths().size(), 1);   // still silence

    QVERIFY(waitForLoads(player, 2, 10000));
    QByteArray why;
    QTRY_VERIFY2_WITH_TIMEOUT(ringShows(Low, High, &why), why.constData(), ringTimeoutMs);
    QCOMPARE(player.loadedPaths().size(), 2);   // still the low tone

    QVERIFY(waitForLoads(player, 3, 10000));
    QTRY_VERIFY2_WITH_TIMEOUT(ringShows(High, Low, &why), why.constData(), ringTimeoutMs);
    QCOMPARE(player.loadedPaths().size(), 3);
    QCOMPARE(childrenOf(player.pid(), QStringLiteral("parec")).size(), 1);
    QVERIFY2(player.terminate(), player.endReport().constData());
}

// ---- faults ---------------------------------------------------------------------

// Runs an X tool on display; its standard output, when it succeeds, in *out.
static bool runTool(const QString &display, const QString &program, const QStringList &args,
                    QByteArray *out = nullptr)
{
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    tool.setProcessEnvironment(env);
    tool.start(program, args);
    if (!tool.waitForFinished(10000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return false;
    if (out)
        *out = tool.readAllStandardOutput();
    return true;
}

// Starts a window manager of its own (the window cannot be minimised
// without one) and minimises the player's window, whose id goes to *id;
// done once its recorder, the first thing an unseen screen stops, has ended.
void TestEndToEnd::minimise(Player &player, TiedProcess &windowManager, QString *id)
{
    QProcessEnvironment wmEnv = QProcessEnvironment::systemEnvironment();
    wmEnv.insert(QStringLiteral("DISPLAY"), around.display());
    windowManager.setProcessEnvironment(wmEnv);
    windowManager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    windowManager.setStandardOutputFile(QProcess::nullDevice());
    windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    QVERIFY2(windowManager.waitForStarted(10000), "openbox is needed: scripts/deps.sh installs it");
    const QString xdotool = QStringLiteral("xdotool");
    // Managed once the window manager has announced itself.
    const auto managing = [&] {
        QByteArray check;
        return runTool(around.display(), QStringLiteral("xprop"),
                       {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")}, &check)
               && check.contains("window id");
    };
    QTRY_VERIFY_WITH_TIMEOUT(managing(), 10000);
    QByteArray windows;
    QTRY_VERIFY_WITH_TIMEOUT(runTool(around.display(), xdotool, {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                     QStringLiteral("--class"), QStringLiteral("orbiloop")}, &windows)
                             && !windows.trimmed().isEmpty(), 10000);
    *id = QString::fromLatin1(windows.split('\n').value(0));
    QVERIFY(runTool(around.display(), xdotool, {QStringLiteral("windowminimize"), *id}));
    QTRY_VERIFY_WITH_TIMEOUT(childrenOf(player.pid(), QStringLiteral("parec")).isEmpty(), 5000);
}

void TestEndToEnd::restsWhileMinimised()
{
    QTemporaryDir dir;
    QTemporaryDir bin;
    for (const QString &name : {QStringLiteral("a.wav"), QStringLiteral("b.wav")})
        QVERIFY(makeTone(tempPath(dir, name), 2.5));
    // Every listing leaves a line behind, however short-lived its pactl.
    const QString listings = tempPath(bin, QStringLiteral("listings"));
    QFile wrapper(tempPath(bin, QStringLiteral("pactl")));
    QVERIFY(wrapper.open(QIODevice::WriteOnly));
    wrapper.write("#!/bin/sh\necho listed >> '" + listings.toLocal8Bit() + "'\nexec '"
                  + QStandardPaths::findExecutable(QStringLiteral("pactl")).toLocal8Bit() + "' \"$@\"\n");
    wrapper.close();
    QVERIFY(wrapper.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    const auto listingCount = [&] {
        QFile file(listings);
        return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : 0;
    };

    Player player(around);
    player.environment().insert(QStringLiteral("PATH"), bin.path() + QLatin1Char(':') + envValue("PATH"));
    QVERIFY(startPlayer(player, dir.path()));
    QVERIFY(waitForRecorder(player).pid);

    TiedProcess windowManager;
    QString id;
    minimise(player, windowManager, &id);
    if (QTest::currentTestFailed())
        return;
    const int listed = listingCount();
    const int loads = player.loadedPaths().size();
    QElapsedTimer unseen;
    unseen.start();
    while (unseen.elapsed() < 5000) {
        QVERIFY2(childrenOf(player.pid(), QStringLiteral("parec")).isEmpty(), "a recorder runs while minimised");
        QTest::qWait(100);
    }
    QCOMPARE(listingCount(), listed);
    QVERIFY2(player.loadedPaths().size() > loads, "the queue plays on while minimised");

    runTool(around.display(), QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), id});
    QVERIFY2(waitForRecorder(player).pid, "a recorder runs again once the window is restored");
    QVERIFY(listingCount() > listed);
    QVERIFY2(player.terminate(), player.endReport().constData());
    windowManager.terminate();
    QVERIFY(windowManager.waitForFinished(5000));
}

// Paused and unseen, the player has nothing to do for anyone: no clock of
// its own may wake its main thread more than twice a second. Each time the
// thread wakes and sleeps again is one context switch.
void TestEndToEnd::sleepsWhilePausedAndMinimised()
{
    QTemporaryDir dir;
    QVERIFY(makeTone(tempPath(dir, QStringLiteral("a.wav")), 60));
    Player player(around);
    QVERIFY(startPlayer(player, dir.path()));
    QVERIFY(waitForRecorder(player).pid);
    const QByteArray playing = "MpvController::onStateChanged -> \"playing\"";
    QTRY_VERIFY_WITH_TIMEOUT(player.stderrText().contains(playing), startTimeoutMs);
    QVERIFY(runTool(around.display(), QStringLiteral("xdotool"),
                    {QStringLiteral("mousemove"), QString::number(pauseButton.x()), QString::number(pauseButton.y()),
                     QStringLiteral("click"), QStringLiteral("1")}));
    QTRY_VERIFY_WITH_TIMEOUT(player.stderrText().contains("MpvController::onStateChanged -> \"paused\""), 5000);

    TiedProcess windowManager;
    QString id;
    minimise(player, windowManager, &id);
    if (QTest::currentTestFailed())
        return;
    QTest::qWait(2000);     // what minimising brings with it (the meter's end, the last frames) is over

    const auto switches = [&] {
        QFile status(QStringLiteral("/proc/%1/task/%1/status").arg(player.pid()));
        qint64 count = 0;
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : status.readAll().split('\n')) {
                if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
                    count += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
            }
        }
        return count;
    };
    constexpr int measuredMs = 10000;
    const qint64 before = switches();
    QVERIFY(before > 0);
    QTest::qWait(measuredMs);
    const qint64 wakeUps = switches() - before;
    qInfo("main thread woke %lld times in %d s, paused and minimised", wakeUps, measuredMs / 1000);
    QVERIFY2(wakeUps <= 2 * measuredMs / 1000, qPrintable(QString::number(wakeUps)));
    const QByteArray said = player.stderrText();
    QVERIFY2(said.lastIndexOf("-> \"paused\"") > said.lastIndexOf(playing), "it did not stay paused");

    QVERIFY2(player.terminate(), player.endReport().constData());
    windowManager.terminate();
    QVERIFY(windowManager.waitForFinished(5000));
}

void TestEndToEnd::recordsAgainAfterTheSoundServerRestarts()
{
    QTemporaryDir dir;
    for (const QString &name : {QStringLiteral("a.wav"), QStringLiteral("b.wav")})
        QVERIFY(makeTone(tempPath(dir, name), 4));

    Player player(around);
    QVERIFY(startPlayer(player, dir.path()));
    const ChildProcess before = waitForRecorder(player);
    QVERIFY(before.pid);
    QTRY_VERIFY(player.stderrText().contains("onStateChanged -> \"playing\""));

    around.stopPulse();
    QTRY_VERIFY_WITH_TIMEOUT(processGone(before.pid), 3000);
    QVERIFY(around.startPulse());
    QElapsedTimer clock;
    clock.start();
    const ChildProcess after = waitForRecorder(player, before.pid);
    QVERIFY(after.pid);
    QVERIFY2(clock.elapsed() <= 4000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(player.isRunning());
    // The queue goes on: the next song is loaded after the restart.
    const int loadsBefore = player.loadedPaths().size();
    QTRY_VERIFY_WITH_TIMEOUT(player.loadedPaths().size() > loadsBefore, 10000);
    QVERIFY2(player.terminate(), player.endReport().constData());
}

void TestEndToEnd::runsQuietlyWithoutPactl()
{
    QTemporaryDir dir;
    QTemporaryDir bin;
    // parec is still there; only the listing tool is missing.
    QVERIFY(QFile::link(QStandardPaths::findExecutable(QStringLiteral("parec")), tempPath(bin, QStringLiteral("parec"))));
    const QStringList queue = {QStringLiteral("1.wav"), QStringLiteral("2.wav"), QStringLiteral("3.wav")};
    for (const QString &name : queue)
        QVERIFY(makeTone(tempPath(dir, name), 1.2));

    Player player(around);
    player.environment().insert(QStringLiteral("PATH"), bin.path());
    QVERIFY(startPlayer(player, dir.path()));
    // Three songs take longer than one listing interval: the listing was retried.
    QVERIFY(waitForLoads(player, queue.size() + 1, 20000));
    QVERIFY(childrenOf(player.pid(), QStringLiteral("parec")).isEmpty());
    const QByteArray log = around.readLog();
    QVERIFY2(!log.contains("pactl") && !log.contains("QProcess"), log.constData());
    QVERIFY2(player.terminate(), player.endReport().constData());
}

void TestEndToEnd::plantedLogLeavesStderr_data()
{
    QTest::addColumn<bool>("asDirectory");
    QTest::newRow("directory") << true;
    QTest::newRow("symbolic link of another user") << false;
}

void TestEndToEnd::plantedLogLeavesStderr()
{
    QFETCH(bool, asDirectory);
    QTemporaryDir dir;
    QVERIFY(makeTone(tempPath(dir, QStringLiteral("song.wav")), 0.5));
    const QByteArray logPath = QFile::encodeName(around.logPath());
    ::unlink(logPath.constData());
    const QString victim = tempPath(scratch, QStringLiteral("victim"));
    const QByteArray victimText = "not the player's to touch\n";
    if (asDirectory) {
        QVERIFY(QDir().mkdir(around.logPath()));
    } else {
        QFile file(victim);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(victimText);
        file.close();
        QVERIFY(::symlink(QFile::encodeName(victim).constData(), logPath.constData()) == 0);
        if (::geteuid() == 0)
            QVERIFY(::lchown(logPath.constData(), 65534, 65534) == 0);
    }

    Player player(around);
    QVERIFY(startPlayer(player, dir.path()));
    QVERIFY(waitForLoads(player, 1, 10000));
    QVERIFY(player.stderrText().startsWith("=== Taolune starting (Silica) ===\n"));
    if (asDirectory) {
        QVERIFY(dirIsEmpty(around.logPath()));
    } else {
        QFile file(victim);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), victimText);
    }
    QVERIFY2(player.terminate(), player.endReport().constData());
}

void TestEndToEnd::signalEndsTheRecordersToo_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM: a clean exit") << int(SIGTERM);
    QTest::newRow("SIGKILL: no clean-up at all") << int(SIGKILL);
}

void TestEndToEnd::signalEndsTheRecordersToo()
{
    QFETCH(int, signalNumber);
    QTemporaryDir dir;
    QVERIFY(makeTone(tempPath(dir, QStringLiteral("song.wav")), 4));
    Player player(around);
    QVERIFY(startPlayer(player, dir.path()));
    const ChildProcess recorder = waitForRecorder(player);
    QVERIFY(recorder.pid);
    if (signalNumber == SIGTERM) {
        QVERIFY2(player.terminate(), player.endReport().constData());
    } else {
        QVERIFY(::kill(pid_t(player.pid()), signalNumber) == 0);
        QVERIFY(player.handle().waitForFinished(5000));
    }
    QTRY_VERIFY_WITH_TIMEOUT(processGone(recorder.pid), 2000);
}

QTEST_GUILESS_MAIN(TestEndToEnd)
#include "tst_e2e.moc"
