// The playback controller over a real QMediaPlayer: its tables of rules,
// real playback of every accepted format through PulseAudio, the failure
// paths and the exact bytes of its log lines.

#include "app/log.h"
#include "playback/accurateseeksink.h"
#include "playback/mpvcontroller.h"
#include "playback/stallwatch.h"
#include "testtools.h"

#include "desktopplatform.h"
#include "sweepsong.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMetaEnum>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <cstring>
#include <limits>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Every message as the handler is handed it: the controller's trace of its
// player's reports among them, which the log itself leaves out.
QMutex messagesLock;
QList<QByteArray> messages;

void recordAndLog(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        QMutexLocker locker(&messagesLock);
        messages += message.toUtf8().split('\n');
    }
    messageHandler(type, context, message);
}

constexpr int songEndTimeoutMs = 8000;     // a one-second song, loading included
constexpr int seekLandTimeoutMs = 1000;    // far less than playing the gap would take
constexpr int audibleLevel = 1000;         // of 32767: the fixtures play at about -6 dB
// The stand-still time of the controllers whose tests wait for it where a
// stand-still is no fault: well above the 150 ms position reports of a busy
// machine, though a new stream on the test's null sink may stand a second
// as it starts (the tests that count stand-stills keep the real 2.5 s).
constexpr int quickStandStillMs = 1000;

MpvController::Timing quickTiming()
{
    MpvController::Timing timing;
    timing.standStillMs = quickStandStillMs;
    return timing;
}

// The controller's signals by name, in the order they were emitted, with the
// state word each stateChanged carried and when each position report came.
class Trail : public QObject
{
public:
    explicit Trail(MpvController *c)
    {
        clock.start();
        const auto note = [this](const char *name) {
            return [this, name] { names << QString::fromLatin1(name); };
        };
        connect(c, &MpvController::connectedChanged, this, note("connectedChanged"));
        connect(c, &MpvController::positionChanged, this, [this, c] {
            names << QStringLiteral("positionChanged");
            reportTimesMs << clock.elapsed();
            positions << c->position();
        });
        connect(c, &MpvController::durationChanged, this, note("durationChanged"));
        connect(c, &MpvController::volumeChanged, this, note("volumeChanged"));
        connect(c, &MpvController::pauseChanged, this, note("pauseChanged"));
        connect(c, &MpvController::stateChanged, this, [this, c] {
            names << QStringLiteral("stateChanged");
            words << c->state();
        });
        connect(c, &MpvController::playerStateChanged, this, note("playerStateChanged"));
        connect(c, &MpvController::endOfFile, this, note("endOfFile"));
        connect(c, &MpvController::propertyChanged, this, note("propertyChanged"));
        connect(c, &MpvController::mpvError, this, [this](const QString &message) {
            names << QStringLiteral("mpvError");
            errors << message;
        });
    }

    int count(const QString &name) const { return names.count(name); }
    void clear()
    {
        names.clear();
        words.clear();
        errors.clear();
        reportTimesMs.clear();
        positions.clear();
    }

    QStringList names;
    QStringList words;
    QStringList errors;
    QList<qint64> reportTimesMs;
    QList<double> positions;
    QElapsedTimer clock;
};

// Runs its function when the test leaves the scope, failed or not.
struct AtExit
{
    std::function<void()> run;
    ~AtExit() { run(); }
};

// Records the default sink's monitor, so a test can tell that sound really
// reached PulseAudio. Its low latency request also keeps the null sink from
// rendering in two-second blocks, which would stall every new stream.
class MonitorPeak : public QObject
{
public:
    bool start()
    {
        connect(&m_parec, &QProcess::readyReadStandardOutput, this, [this] { consume(); });
        m_parec.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_parec.start(QStringLiteral("parec"),
                      { QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                        QStringLiteral("--rate=48000"), QStringLiteral("--channels=2"),
                        QStringLiteral("--latency-msec=20"),
                        QStringLiteral("--device=@DEFAULT_MONITOR@") });
        return m_parec.waitForStarted();
    }
    void stop()
    {
        m_parec.kill();
        m_parec.waitForFinished();
    }
    void reset()
    {
        consume();
        m_peak = 0;
    }
    int peak() const { return m_peak; }

private:
    void consume()
    {
        m_pending += m_parec.readAllStandardOutput();
        const int samples = m_pending.size() / 2;
        for (int i = 0; i < samples; ++i) {
            qint16 sample;
            std::memcpy(&sample, m_pending.constData() + 2 * i, 2);
            m_peak = std::max(m_peak, std::abs(int(sample)));
        }
        m_pending.remove(0, samples * 2);
    }

    QProcess m_parec;
    QByteArray m_pending;
    int m_peak = 0;
};

// Root reads any regular file whatever its mode bits, and CI runs as root, so
// chmod 000 would not make an unreadable file there. A Unix domain socket
// refuses open() for every user (ENXIO): the backend meets the same failed
// open that a locked file gives an ordinary user.
bool makeUnopenableFile(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un address = {};
    if (size_t(native.size()) >= sizeof(address.sun_path))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    ::close(fd);    // the socket file stays behind
    return bound;
}

// A string as Qt's debug stream quotes it, for texts of printable ASCII.
QByteArray debugQuoted(const QString &text)
{
    QByteArray escaped = text.toUtf8();
    escaped.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + escaped + '"';
}

double median(QList<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0.0 : double(values.at(values.size() / 2));
}

// The url the player was given (QMediaContent::request() is newer than the
// phones' Qt, canonicalUrl() is deprecated on the desktop's).
QUrl mediaUrl(const QMediaContent &media)
{
#if QT_VERSION >= QT_VERSION_CHECK(5, 14, 0)
    return media.request().url();
#else
    return media.canonicalUrl();
#endif
}

} // namespace

class TestPlayback : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void startsAndStopsAtRest_data();
    void startsAndStopsAtRest();
    void volume_data();
    void volume();
    void seekTruncates_data();
    void seekTruncates();
    void seekToNoPositionDoesNothing_data();
    void seekToNoPositionDoesNothing();
    void stopLeavesPausedToThePlayer();
    void loadFileChoosesUrl_data();
    void loadFileChoosesUrl();
    void emptyUrlLoadsNothing_data();
    void emptyUrlLoadsNothing();
    void acceptsSocketCallsAndIgnoresThem();

    void stateReports_data();
    void stateReports();
    void mediaStatusReports_data();
    void mediaStatusReports();
    void noMediaAfterALoadCannotPlay();
    void errorReportWithoutText();

    void playsToEnd_data();
    void playsToEnd();
    void togglePause_data();
    void togglePause();
    void pauseResumeAndSeekWhilePlaying();
    void knownLengthOutranksThePlayers();
    void pausedPastItsLengthIsNoEnd();
    void onlyALoadedSongSaidToPlayCanStall_data();
    void onlyALoadedSongSaidToPlayCanStall();
    void audioPolicyPauseAndResume_data();
    void audioPolicyPauseAndResume();
    void heldOutputWaits_data();
    void heldOutputWaits();
    void soundServerRestarts_data();
    void soundServerRestarts();
    void pauseWhileOutputAwayHolds_data();
    void pauseWhileOutputAwayHolds();
    void nextSongSoundsWithoutAGap();
    void outputAnswersTheLearntLength();
    void slowLoadIsNoStall();
    void unplayableFile_data();
    void unplayableFile();

private:
    QString audio(const QString &name) const { return m_audioDir.filePath(name); }
    // What the log got since the last call (of either).
    QList<QByteArray> takeLog();
    // What was said since the last call (of either), the trace included.
    QList<QByteArray> takeMessages();
    static void playUntilUnderway(MpvController &c, const QString &song);
    // A PulseAudio daemon of the test's own, for what would disturb the
    // suites that share the fixture's daemon (a suspended sink, a restart).
    bool ownSoundServer(const QString &command);
    // Once the test leaves, failed or not: its own daemon stops and the
    // shared one is used again.
    AtExit backToSharedServer()
    {
        return { [this] {
            ownSoundServer(QStringLiteral("stop"));
            ownSoundServer(QStringLiteral("done"));
        } };
    }
    QString ownSinkName() const { return QStringLiteral("sink.primary_output"); }
    bool pactl(const QStringList &args);
    // Plays a song on the test's own server and stops the server under it;
    // says where the song stands. Check QTest::currentTestFailed().
    void loseServerUnderPlayingSong(MpvController &c, double *stoodAt);

    QDir m_audioDir;
    QTemporaryDir m_scratch;
    QFile *m_log = nullptr;
    qint64 m_logRead = 0;
    QtMessageHandler m_previousHandler = nullptr;
    MonitorPeak m_monitor;
};

void TestPlayback::initTestCase()
{
    const QString audioDir = envValue("ORBILOOP_TEST_AUDIO");
    QVERIFY2(!audioDir.isEmpty() && QFile::exists(audioDir + "/tone.wav"),
             "run through ctest: the audio fixtures and the private PulseAudio are needed");
    QVERIFY2(!qEnvironmentVariableIsEmpty("PULSE_SERVER"), "no private PulseAudio daemon");
    m_audioDir.setPath(audioDir);
    QVERIFY(m_scratch.isValid());

    // Everything goes through the program's own message handler into a
    // private log file, so the lines can be checked byte for byte.
    m_log = new QFile(tempPath(m_scratch, QStringLiteral("orbiloop.log")), this);
    QVERIFY(m_log->open(QIODevice::WriteOnly | QIODevice::Truncate));
    logFile = m_log;
    m_previousHandler = qInstallMessageHandler(recordAndLog);

    QVERIFY2(m_monitor.start(), "parec did not start");
    // As the program does: playback stays on PulseAudio when it is away.
    DesktopPlatform::keepSoundOnPulseAudio();
}

bool TestPlayback::ownSoundServer(const QString &command)
{
    static const QByteArray sharedServer = qgetenv("PULSE_SERVER");
    static const QByteArray sharedConfig = qgetenv("PULSE_CLIENTCONFIG");
    if (command == QLatin1String("done")) {
        qputenv("PULSE_SERVER", sharedServer);
        qputenv("PULSE_CLIENTCONFIG", sharedConfig);
        return true;
    }
    const QString dir = tempPath(m_scratch, QStringLiteral("pulse"));
    QProcess script;
    script.setProcessChannelMode(QProcess::ForwardedChannels);
    script.start(envValue("ORBILOOP_HARNESS") + QStringLiteral("/private-pulse.sh"), { command, dir });
    if (!script.waitForFinished(20000) || script.exitCode() != 0)
        return false;
    // Taken up by each new connection to the server, so every pipeline
    // built from now on plays there.
    if (command == QLatin1String("start")) {
        qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(dir) + "/native");
        qputenv("PULSE_CLIENTCONFIG", QFile::encodeName(dir) + "/client.conf");
    }
    return true;
}

void TestPlayback::loseServerUnderPlayingSong(MpvController &c, double *stoodAt)
{
    playUntilUnderway(c, audio(QStringLiteral("low.wav")));
    QTRY_VERIFY_WITH_TIMEOUT(c.position() > 1.5, songEndTimeoutMs);
    QVERIFY(ownSoundServer(QStringLiteral("stop")));
    QTest::qWait(500);      // the error comes
    *stoodAt = c.position();
}

bool TestPlayback::pactl(const QStringList &args)
{
    return QProcess::execute(QStringLiteral("pactl"), args) == 0;
}

void TestPlayback::cleanupTestCase()
{
    qInstallMessageHandler(m_previousHandler);
    logFile = nullptr;
    m_monitor.stop();
}

QList<QByteArray> TestPlayback::takeMessages()
{
    QList<QByteArray> said;
    {
        QMutexLocker locker(&messagesLock);
        said.swap(messages);
    }
    takeLog();
    return said;
}

QList<QByteArray> TestPlayback::takeLog()
{
    {
        QMutexLocker locker(&messagesLock);
        messages.clear();
    }
    QFile reader(m_log->fileName());
    if (!reader.open(QIODevice::ReadOnly) || !reader.seek(m_logRead))
        return {};
    const QByteArray text = reader.readAll();
    m_logRead += text.size();
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void TestPlayback::playUntilUnderway(MpvController &c, const QString &song)
{
    c.loadFile(song);
    QTRY_VERIFY(c.position() > 0.1 && c.duration() > 0.0);
    QCOMPARE(c.state(), QStringLiteral("playing"));
}

// ---- rules that need no sound -------------------------------------------------

void TestPlayback::startsAndStopsAtRest_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("stop");
    QTest::addColumn<bool>("connected");

    QTest::newRow("just constructed") << "" << false << false;
    QTest::newRow("stopped without media") << "" << true << false;
    QTest::newRow("stopped while playing") << "play" << true << true;
    QTest::newRow("stopped while paused") << "pause" << true << true;
}

void TestPlayback::startsAndStopsAtRest()
{
    QFETCH(QString, before);
    QFETCH(bool, stop);
    QFETCH(bool, connected);

    MpvController c;
    Trail trail(&c);
    QCOMPARE(c.player()->parent(), &c);
    QCOMPARE(c.player()->notifyInterval(), MpvController::positionReportMs);

    if (!before.isEmpty()) {
        playUntilUnderway(c, audio(QStringLiteral("low.wav")));
        if (before == QLatin1String("pause")) {
            c.doPause();
            QTRY_VERIFY(c.isPaused());
        }
    }
    if (stop) {
        trail.clear();
        c.doStop();
        // Cleared at once, whatever the player reports afterwards.
        QCOMPARE(c.position(), 0.0);
        QCOMPARE(c.duration(), 0.0);
        QCOMPARE(c.state(), QStringLiteral("idle"));
        const QStringList tail = { QStringLiteral("positionChanged"),
                                   QStringLiteral("durationChanged"),
                                   QStringLiteral("stateChanged") };
        QCOMPARE(QStringList(trail.names.mid(trail.names.size() - tail.size())), tail);
    }

    QTRY_COMPARE(c.playerState(), int(QMediaPlayer::StoppedState));
    QCOMPARE(c.isPaused(), false);
    QCOMPARE(c.position(), 0.0);
    QCOMPARE(c.duration(), 0.0);
    QCOMPARE(c.state(), QStringLiteral("idle"));
    QCOMPARE(c.volume(), 80);
    QCOMPARE(c.player()->volume(), 80);
    QCOMPARE(c.connected(), connected);
    QCOMPARE(trail.count(QStringLiteral("volumeChanged")), 0);
}

void TestPlayback::volume_data()
{
    QTest::addColumn<int>("requested");
    QTest::addColumn<int>("reported");
    QTest::addColumn<int>("playerGets");

    QTest::newRow("far above the scale") << 200 << 150 << 100;
    QTest::newRow("just above the scale") << 151 << 150 << 100;
    QTest::newRow("top of the scale") << 150 << 150 << 100;
    QTest::newRow("boosted") << 120 << 120 << 100;
    QTest::newRow("player's full volume") << 100 << 100 << 100;
    QTest::newRow("just below full") << 99 << 99 << 99;
    QTest::newRow("unchanged") << 80 << 80 << 80;
    QTest::newRow("quietest") << 1 << 1 << 1;
    QTest::newRow("silent") << 0 << 0 << 0;
    QTest::newRow("negative") << -5 << 0 << 0;
}

void TestPlayback::volume()
{
    QFETCH(int, requested);
    QFETCH(int, reported);
    QFETCH(int, playerGets);

    MpvController c;
    Trail trail(&c);
    c.setVolume(requested);
    QCOMPARE(c.volume(), reported);
    QCOMPARE(c.player()->volume(), playerGets);
    // The same value again, the way QML assigns it: announced again.
    QVERIFY(c.setProperty("volume", requested));
    QCOMPARE(c.property("volume").toInt(), reported);
    QCOMPARE(c.player()->volume(), playerGets);
    QCOMPARE(trail.names, QStringList({ "volumeChanged", "volumeChanged" }));
}

void TestPlayback::seekTruncates_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<qint64>("playerMs");

    QTest::newRow("truncated, not rounded") << 1.9999 << qint64(1999);
    QTest::newRow("below a millisecond") << 0.0009 << qint64(0);
    QTest::newRow("exact") << 2.5 << qint64(2500);
    QTest::newRow("zero") << 0.0 << qint64(0);
    QTest::newRow("past any song") << 3600.25 << qint64(3600250);
    // -500 ms is passed on; QMediaPlayer itself holds positions at 0.
    QTest::newRow("negative") << -0.5 << qint64(0);
}

void TestPlayback::seekTruncates()
{
    QFETCH(double, seconds);
    QFETCH(qint64, playerMs);

    // With no media the player keeps the requested position as it got it.
    MpvController c;
    c.seek(seconds);
    QCOMPARE(c.player()->position(), playerMs);
}

void TestPlayback::seekToNoPositionDoesNothing_data()
{
    QTest::addColumn<double>("seconds");

    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity();
    QTest::newRow("minus infinity") << -std::numeric_limits<double>::infinity();
    // 2^63 ms and more: no 64-bit millisecond count holds it.
    QTest::newRow("just beyond 64 bits") << 9223372036854775.808;
    QTest::newRow("far beyond 64 bits") << -1e300;
}

void TestPlayback::seekToNoPositionDoesNothing()
{
    QFETCH(double, seconds);

    MpvController c;
    c.seek(2.5);
    QCOMPARE(c.player()->position(), qint64(2500));
    QCOMPARE(c.position(), 2.5);   // reported back at once
    Trail trail(&c);
    takeLog();
    c.seek(seconds);
    QCOMPARE(c.player()->position(), qint64(2500));
    QCOMPARE(c.position(), 2.5);
    QCOMPARE(trail.names, QStringList());
    QCOMPARE(takeLog(), QList<QByteArray>());
}

void TestPlayback::stopLeavesPausedToThePlayer()
{
    // The player holds no media and is stopped already, so stopping it again
    // brings no report: what doStop alone does shows.
    MpvController c;
    QVERIFY(QMetaObject::invokeMethod(&c, "onStateChanged",
                                      Q_ARG(QMediaPlayer::State, QMediaPlayer::PausedState)));
    QVERIFY(c.isPaused());
    Trail trail(&c);
    c.doStop();
    QCOMPARE(c.isPaused(), true);
    QCOMPARE(c.state(), QStringLiteral("idle"));
    QCOMPARE(trail.names, QStringList({ "positionChanged", "durationChanged", "stateChanged" }));

    // Only the player's report of the stopped state clears it.
    QVERIFY(QMetaObject::invokeMethod(&c, "onStateChanged",
                                      Q_ARG(QMediaPlayer::State, QMediaPlayer::StoppedState)));
    QCOMPARE(c.isPaused(), false);
}

void TestPlayback::loadFileChoosesUrl_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("url");       // {cwd}: the working directory as a URL
    QTest::addColumn<QByteArray>("logLine");

    QTest::newRow("absolute path")
        << "/home/user/Music/a b.mp3" << "file:///home/user/Music/a%20b.mp3"
        << QByteArray("MpvController::loadFile \"/home/user/Music/a b.mp3\"");
    QTest::newRow("file URL, parsed tolerantly")
        << "file:///music/a b.mp3" << "file:///music/a%20b.mp3"
        << QByteArray("MpvController::loadFile \"file:///music/a b.mp3\"");
    QTest::newRow("FILE:// is a path")
        << "FILE:///music/a.mp3" << "{cwd}/FILE:/music/a.mp3"
        << QByteArray("MpvController::loadFile \"FILE:///music/a.mp3\"");
    QTest::newRow("relative path")
        << "music/a.mp3" << "{cwd}/music/a.mp3"
        << QByteArray("MpvController::loadFile \"music/a.mp3\"");
    QTest::newRow("resource")
        << "qrc:/songs/a.mp3" << "qrc:/songs/a.mp3"
        << QByteArray("MpvController::loadFile \"qrc:/songs/a.mp3\"");
    // Port 9 on the loopback refuses at once: nothing leaves the machine.
    QTest::newRow("http")
        << "http://127.0.0.1:9/a.mp3" << "http://127.0.0.1:9/a.mp3"
        << QByteArray("MpvController::loadFile \"http://127.0.0.1:9/a.mp3\"");
    QTest::newRow("https")
        << "https://127.0.0.1:9/a.mp3" << "https://127.0.0.1:9/a.mp3"
        << QByteArray("MpvController::loadFile \"https://127.0.0.1:9/a.mp3\"");
    QTest::newRow("quote and backslash")
        << "/music/say \"hi\" \\ bye.mp3" << "file:///music/say%20%22hi%22%20%5C%20bye.mp3"
        << QByteArray("MpvController::loadFile \"/music/say \\\"hi\\\" \\\\ bye.mp3\"");
    QTest::newRow("control character")
        << "/music/a\tb.mp3" << "file:///music/a%09b.mp3"
        << QByteArray("MpvController::loadFile \"/music/a\\tb.mp3\"");
    QTest::newRow("non-ASCII stays UTF-8")
        << QString::fromUtf8("/music/Größe 歌.mp3")
        << "file:///music/Gr%C3%B6%C3%9Fe%20%E6%AD%8C.mp3"
        << QByteArray("MpvController::loadFile \"/music/Gr\xc3\xb6\xc3\x9f" "e \xe6\xad\x8c.mp3\"");
}

void TestPlayback::loadFileChoosesUrl()
{
    QFETCH(QString, argument);
    QFETCH(QString, url);
    QFETCH(QByteArray, logLine);

    const QString cwd = QUrl::fromLocalFile(QDir::currentPath()).toString();
    MpvController c;
    takeLog();
    c.loadFile(argument);
    QCOMPARE(mediaUrl(c.player()->media()), QUrl(url.replace("{cwd}", cwd)));
    const QList<QByteArray> log = takeMessages();
    QVERIFY2(!log.isEmpty(), "nothing said");
    QCOMPARE(log.first(), logLine);
}

void TestPlayback::emptyUrlLoadsNothing_data()
{
    QTest::addColumn<bool>("playing");
    QTest::newRow("at rest") << false;
    QTest::newRow("while a song plays") << true;
}

void TestPlayback::emptyUrlLoadsNothing()
{
    QFETCH(bool, playing);
    MpvController c;
    if (playing)
        playUntilUnderway(c, audio(QStringLiteral("tone.wav")));
    const QUrl before = mediaUrl(c.player()->media());
    const QString stateBefore = c.state();
    const double positionBefore = c.position();
    takeLog();

    c.loadFile(QString());
    QCOMPARE(mediaUrl(c.player()->media()), before);
    QCOMPARE(c.state(), stateBefore);
    if (playing)
        QTRY_VERIFY(c.position() > positionBefore + 0.2);   // the song plays on
    else
        QCOMPARE(c.player()->state(), QMediaPlayer::StoppedState);
    const QList<QByteArray> log = takeLog();
    QCOMPARE(log.value(0), QByteArray("MpvController::loadFile \"\""));
    QVERIFY2(log.contains("MpvController: an empty url names no song; nothing is loaded"), log.join('\n').constData());
}

void TestPlayback::acceptsSocketCallsAndIgnoresThem()
{
    MpvController c;
    Trail trail(&c);
    takeLog();
    // The way QML calls them, including the argument-less form.
    QVERIFY(QMetaObject::invokeMethod(&c, "connectToMpv"));
    QVERIFY(QMetaObject::invokeMethod(&c, "connectToMpv", Q_ARG(QString, "/tmp/mpvsocket")));
    QVERIFY(QMetaObject::invokeMethod(&c, "getProperty", Q_ARG(QString, "time-pos")));
    QCOMPARE(trail.names, QStringList());
    QCOMPARE(takeLog(), QList<QByteArray>());
    QCOMPARE(c.state(), QStringLiteral("idle"));
    QCOMPARE(c.connected(), false);
}

// ---- reports from the player ------------------------------------------------------
// The backend only produces some of these values, so they are fed to the
// handlers the way the player's signals call them.

void TestPlayback::stateReports_data()
{
    QTest::addColumn<QList<int>>("reports");
    QTest::addColumn<bool>("paused");
    QTest::addColumn<QString>("word");

    QTest::newRow("stopped") << QList<int>{ 0 } << false << "idle";
    QTest::newRow("playing") << QList<int>{ 1 } << false << "playing";
    QTest::newRow("paused") << QList<int>{ 2 } << true << "paused";
    QTest::newRow("paused, then playing") << QList<int>{ 2, 1 } << false << "playing";
    QTest::newRow("paused, then stopped") << QList<int>{ 2, 0 } << false << "idle";
    // 3 names no state, yet it is a value the enum can hold (its values span
    // two bits), so the report itself is well defined.
    QTest::newRow("unknown keeps paused") << QList<int>{ 2, 3 } << true << "paused";
    QTest::newRow("unknown at rest") << QList<int>{ 3 } << false << "idle";
}

void TestPlayback::stateReports()
{
    QFETCH(QList<int>, reports);
    QFETCH(bool, paused);
    QFETCH(QString, word);

    MpvController c;
    Trail trail(&c);
    QStringList expected;
    for (int report : reports) {
        QVERIFY(QMetaObject::invokeMethod(&c, "onStateChanged",
                                          Q_ARG(QMediaPlayer::State, QMediaPlayer::State(report))));
        expected << "pauseChanged" << "stateChanged" << "playerStateChanged";
    }
    QCOMPARE(c.isPaused(), paused);
    QCOMPARE(c.state(), word);
    QCOMPARE(trail.names, expected);
    // The player's own state is read, not the reported one.
    QCOMPARE(c.playerState(), int(QMediaPlayer::StoppedState));
    QCOMPARE(takeMessages().last(), "MpvController::onStateChanged -> " + debugQuoted(word));
}

void TestPlayback::mediaStatusReports_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("logLine");
    QTest::addColumn<QStringList>("signalsEmitted");

    const QByteArray prefix("MediaStatus changed: QMediaPlayer::");
    QTest::newRow("unknown") << 0 << prefix + "UnknownMediaStatus" << QStringList();
    QTest::newRow("no media") << 1 << prefix + "NoMedia" << QStringList();
    QTest::newRow("loaded") << 3 << prefix + "LoadedMedia" << QStringList();
    QTest::newRow("buffered") << 6 << prefix + "BufferedMedia" << QStringList();
    QTest::newRow("end of media") << 7 << prefix + "EndOfMedia" << QStringList{ "endOfFile" };
    QTest::newRow("invalid") << 8 << prefix + "InvalidMedia" << QStringList();
    // The enum's values span four bits: 15 has no name but is a valid value.
    QTest::newRow("no enumerator") << 15 << prefix << QStringList();
}

void TestPlayback::mediaStatusReports()
{
    QFETCH(int, status);
    QFETCH(QByteArray, logLine);
    QFETCH(QStringList, signalsEmitted);

    MpvController c;
    Trail trail(&c);
    takeLog();
    QVERIFY(QMetaObject::invokeMethod(&c, "onMediaStatusChanged",
                                      Q_ARG(QMediaPlayer::MediaStatus, QMediaPlayer::MediaStatus(status))));
    QCOMPARE(takeMessages(), QList<QByteArray>{ logLine });
    // The log leaves the trace out: a song change is one line, the window's.
    QCOMPARE(takeLog(), QList<QByteArray>());
    QCOMPARE(trail.names, signalsEmitted);
    QCOMPARE(c.state(), QStringLiteral("idle"));
}

// A song loaded that ends with no media and no error has nothing to play:
// it is reported as a song that cannot play, so that the queue goes on.
void TestPlayback::noMediaAfterALoadCannotPlay()
{
    MpvController c;
    c.loadFile(audio(QStringLiteral("low.wav")));
    Trail trail(&c);
    QVERIFY(QMetaObject::invokeMethod(&c, "onMediaStatusChanged",
                                      Q_ARG(QMediaPlayer::MediaStatus, QMediaPlayer::NoMedia)));
    QCOMPARE(trail.errors, QStringList{ QStringLiteral("nothing came of loading it") });
    QCOMPARE(c.state(), QStringLiteral("idle"));
    // Once is enough: the queue has passed it over.
    QVERIFY(QMetaObject::invokeMethod(&c, "onMediaStatusChanged",
                                      Q_ARG(QMediaPlayer::MediaStatus, QMediaPlayer::NoMedia)));
    QCOMPARE(trail.errors.size(), 1);
    c.doStop();
}

void TestPlayback::errorReportWithoutText()
{
    MpvController c;
    Trail trail(&c);
    takeLog();
    QVERIFY(QMetaObject::invokeMethod(&c, "onError",
                                      Q_ARG(QMediaPlayer::Error, QMediaPlayer::FormatError)));
    // The song's one line is written where it is passed over, with its name.
    QCOMPARE(takeLog(), QList<QByteArray>());
    QCOMPARE(trail.names, QStringList{ "mpvError" });
    QCOMPARE(trail.errors, QStringList{ QString() });
    QCOMPARE(c.state(), QStringLiteral("idle"));
}

// ---- real playback ----------------------------------------------------------------

void TestPlayback::playsToEnd_data()
{
    QTest::addColumn<QString>("file");
    for (const char *extension : { "mp3", "m4a", "aac", "ogg", "oga", "wav", "flac", "wma" })
        QTest::newRow(extension) << QStringLiteral("tone.") + QLatin1String(extension);
}

void TestPlayback::playsToEnd()
{
    QFETCH(QString, file);

    MpvController c;
    Trail trail(&c);
    m_monitor.reset();
    takeLog();
    // As the song list hands it over: a file URL.
    c.loadFile(QUrl::fromLocalFile(audio(file)).toString());
    QCOMPARE(trail.words.value(0), QStringLiteral("loading"));

    QTRY_COMPARE_WITH_TIMEOUT(trail.count(QStringLiteral("endOfFile")), 1, songEndTimeoutMs);
    QCOMPARE(c.player()->mediaStatus(), QMediaPlayer::EndOfMedia);
    QTRY_COMPARE(c.state(), QStringLiteral("idle"));
    QCOMPARE(trail.words, QStringList({ "loading", "playing", "idle" }));
    QCOMPARE(trail.count(QStringLiteral("endOfFile")), 1);
    QCOMPARE(trail.errors, QStringList());

    QVERIFY2(qAbs(c.duration() - 1.0) < 0.1, qPrintable(QString::number(c.duration())));
    QCOMPARE(c.duration(), c.player()->duration() / 1000.0);    // milliseconds kept
    QList<qint64> gapsMs;
    for (int i = 1; i < trail.reportTimesMs.size(); ++i)
        gapsMs << trail.reportTimesMs.at(i) - trail.reportTimesMs.at(i - 1);
    QVERIFY2(gapsMs.size() >= 4, qPrintable(QString::number(gapsMs.size())));
    const double typicalGapMs = median(gapsMs);
    QVERIFY2(typicalGapMs > 100 && typicalGapMs < 200, qPrintable(QString::number(typicalGapMs)));

    QSet<double> midSong;    // fractions of a second, not whole ones
    for (double position : trail.positions) {
        if (position > 0.0 && position < c.duration())
            midSong << position;
    }
    QVERIFY2(midSong.size() >= 3, qPrintable(QString::number(midSong.size())));

    QTRY_VERIFY2(m_monitor.peak() > audibleLevel, "nothing reached the sink");

    const QList<QByteArray> log = takeMessages();
    QVERIFY(log.contains("MpvController::onStateChanged -> \"playing\""));
    QVERIFY(log.contains("MediaStatus changed: QMediaPlayer::EndOfMedia"));
}

void TestPlayback::togglePause_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("playerState");
    QTest::addColumn<QString>("word");

    QTest::newRow("stopped") << "stop" << int(QMediaPlayer::PlayingState) << "playing";
    QTest::newRow("playing") << "" << int(QMediaPlayer::PausedState) << "paused";
    QTest::newRow("paused") << "pause" << int(QMediaPlayer::PlayingState) << "playing";
}

void TestPlayback::togglePause()
{
    QFETCH(QString, before);
    QFETCH(int, playerState);
    QFETCH(QString, word);

    MpvController c;
    playUntilUnderway(c, audio(QStringLiteral("low.wav")));   // a plain path
    if (before == QLatin1String("stop")) {
        c.doStop();
        QTRY_COMPARE(c.playerState(), int(QMediaPlayer::StoppedState));
    } else if (before == QLatin1String("pause")) {
        c.doPause();
        QTRY_COMPARE(c.playerState(), int(QMediaPlayer::PausedState));
    }

    c.togglePause();
    QTRY_COMPARE(c.playerState(), playerState);
    QCOMPARE(c.state(), word);
    QCOMPARE(c.isPaused(), playerState == int(QMediaPlayer::PausedState));
}

void TestPlayback::pauseResumeAndSeekWhilePlaying()
{
    MpvController c;
    Trail trail(&c);
    playUntilUnderway(c, QUrl::fromLocalFile(audio(QStringLiteral("low.wav"))).toString());
    QCOMPARE(c.duration(), 6.0);

    c.setPaused(true);
    QTRY_COMPARE(c.state(), QStringLiteral("paused"));
    QVERIFY(c.isPaused());
    const double heldAt = c.position();
    // A few report periods: a paused song must not move on.
    QTest::qWait(3 * MpvController::positionReportMs);
    QVERIFY2(qAbs(c.position() - heldAt) < 0.05, qPrintable(QString::number(c.position())));

    c.setPaused(false);
    QTRY_COMPARE(c.state(), QStringLiteral("playing"));
    QVERIFY(!c.isPaused());
    QTRY_VERIFY(c.position() > heldAt + 0.1);

    c.doPause();
    QTRY_VERIFY(c.isPaused());
    c.play();
    QTRY_VERIFY(!c.isPaused());

    // Near the end: only a real jump gets there within the timeout.
    c.seek(5.5);
    QTRY_VERIFY_WITH_TIMEOUT(c.position() >= 5.5, seekLandTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(trail.count(QStringLiteral("endOfFile")), 1, seekLandTimeoutMs);
    QTRY_COMPARE(c.state(), QStringLiteral("idle"));
    QCOMPARE(trail.count(QStringLiteral("endOfFile")), 1);
    QCOMPARE(trail.errors, QStringList());
}

// An MP3 without a seek table, loud and then quiet: the player guesses its
// length from the frames it has read, far too short. The length known from
// its file (counted by SongDetails) is its duration from then on, through a
// stop and a play; the next song starts from its own player's.
void TestPlayback::knownLengthOutranksThePlayers()
{
    // 2298 frames of 1152 samples at 44.1 kHz, to the ms the controller keeps.
    constexpr double counted = 60.029;
    MpvController c;
    const QString song = QUrl::fromLocalFile(audio(QStringLiteral("loud-then-quiet.mp3"))).toString();
    const QString other = QUrl::fromLocalFile(audio(QStringLiteral("low.wav"))).toString();
    playUntilUnderway(c, song);
    QVERIFY2(c.duration() < counted - 10, qPrintable(QString::number(c.duration())));
    // Another song's length, or no length, is no length of this one.
    for (const double seconds : { 99.0, qQNaN(), -1.0, 0.0 })
        c.setKnownLength(seconds == 99.0 ? other : song, seconds);
    QVERIFY2(c.duration() < counted - 10, qPrintable(QString::number(c.duration())));

    QSignalSpy durationChanged(&c, &MpvController::durationChanged);
    c.setKnownLength(song, counted);
    QCOMPARE(durationChanged.count(), 1);
    QCOMPARE(c.duration(), counted);
    // The player's reports as it plays on do not take its place (seeks by
    // it are the dial suite's: they need the program's own output).
    QTest::qWait(3 * MpvController::positionReportMs);
    QCOMPARE(c.duration(), counted);
    c.doStop();
    QCOMPARE(c.duration(), 0.0);
    c.play();
    QTRY_VERIFY(c.position() > 0.1 && c.duration() > 0.0);
    QCOMPARE(c.duration(), counted);

    playUntilUnderway(c, other);
    QCOMPARE(c.duration(), 6.0);
}

// A pause longer than the rest of the song and the stand-still time: the
// song waits, is not loaded again, and ends once when it has played on.
// (After the resume the sound stack itself may wedge, and the song is then
// loaded again where it stood; that is recovery, not the pause's doing, so
// only the pause is checked for it.)
void TestPlayback::pausedPastItsLengthIsNoEnd()
{
    MpvController c(quickTiming(), nullptr);
    Trail trail(&c);
    playUntilUnderway(c, audio(QStringLiteral("low.wav")));   // 6 s
    c.seek(3.0);
    QTRY_VERIFY(c.position() >= 3.0);
    c.doPause();
    QTRY_VERIFY(c.isPaused());
    takeLog();
    QTest::qWait(int(c.duration() * 1000 - c.position() * 1000) + quickStandStillMs + 500);
    QCOMPARE(trail.count(QStringLiteral("endOfFile")), 0);
    QVERIFY(c.isPaused());
    QVERIFY(!takeLog().join('\n').contains("stood still"));

    c.play();
    QTRY_COMPARE_WITH_TIMEOUT(trail.count(QStringLiteral("endOfFile")), 1,
                              songEndTimeoutMs + StallWatch::defaultStandStillMs);
    QTest::qWait(quickStandStillMs + 500);
    QCOMPARE(trail.count(QStringLiteral("endOfFile")), 1);
    QCOMPARE(trail.errors, QStringList());
}

void TestPlayback::onlyALoadedSongSaidToPlayCanStall_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("canStall");

    QTest::newRow("playing, buffered") << int(QMediaPlayer::PlayingState) << int(QMediaPlayer::BufferedMedia) << true;
    QTest::newRow("playing, loaded") << int(QMediaPlayer::PlayingState) << int(QMediaPlayer::LoadedMedia) << true;
    QTest::newRow("playing, buffering") << int(QMediaPlayer::PlayingState) << int(QMediaPlayer::BufferingMedia) << true;
    // The phone's audio policy: the first play waits for the audio grant.
    QTest::newRow("playing, waiting for the audio grant") << int(QMediaPlayer::PlayingState) << int(QMediaPlayer::StalledMedia) << false;
    QTest::newRow("playing, still loading") << int(QMediaPlayer::PlayingState) << int(QMediaPlayer::LoadingMedia) << false;
    // A call: the policy pauses the player.
    QTest::newRow("paused by the policy") << int(QMediaPlayer::PausedState) << int(QMediaPlayer::BufferedMedia) << false;
    QTest::newRow("stopped") << int(QMediaPlayer::StoppedState) << int(QMediaPlayer::LoadedMedia) << false;
    QTest::newRow("playing, at the end") << int(QMediaPlayer::PlayingState) << int(QMediaPlayer::EndOfMedia) << false;
}

void TestPlayback::onlyALoadedSongSaidToPlayCanStall()
{
    QFETCH(int, state);
    QFETCH(int, status);
    QFETCH(bool, canStall);
    QCOMPARE(MpvController::canStall(QMediaPlayer::State(state), QMediaPlayer::MediaStatus(status)), canStall);
}

// During a call the phone's audio policy pauses the player without the
// controller asking, and resumes it when the call ends (Qt 5.6's resource
// policy). Here the player is paused and resumed behind the controller's
// back, as the policy does it: shown paused, no stall, nothing lost; it goes
// on from where it stood whether the policy or the user resumes it.
void TestPlayback::audioPolicyPauseAndResume_data()
{
    QTest::addColumn<bool>("byThePolicy");

    QTest::newRow("resumed by the policy") << true;
    QTest::newRow("resumed by the user") << false;
}

void TestPlayback::audioPolicyPauseAndResume()
{
    QFETCH(bool, byThePolicy);
    MpvController c(quickTiming(), nullptr);
    Trail trail(&c);
    playUntilUnderway(c, audio(QStringLiteral("low.wav")));   // 6 s
    QTRY_VERIFY(c.position() > 1.0);
    takeLog();
    c.player()->pause();
    QTRY_COMPARE(c.state(), QStringLiteral("paused"));
    QVERIFY(c.isPaused());
    QCOMPARE(c.playerState(), int(QMediaPlayer::PausedState));
    QTRY_COMPARE(c.player()->state(), QMediaPlayer::PausedState);
    QTest::qWait(150);      // the last report of the place
    const double stoodAt = c.position();

    // A call lasts: long past the stand-still time.
    QTest::qWait(quickStandStillMs + 1000);
    QCOMPARE(c.state(), QStringLiteral("paused"));
    QVERIFY2(qAbs(c.position() - stoodAt) < 0.05, qPrintable(QString::number(c.position())));
    const QByteArray during = takeLog().join('\n');
    QVERIFY2(!during.contains("stood still") && !during.contains("loaded again"), during.constData());

    trail.clear();
    if (byThePolicy)
        c.player()->play();
    else
        c.togglePause();
    QTRY_COMPARE(c.state(), QStringLiteral("playing"));
    QVERIFY(!c.isPaused());
    QTRY_VERIFY(c.position() > stoodAt + 0.3);
    const double wentOnFrom = *std::min_element(trail.positions.begin(), trail.positions.end());
    QVERIFY2(qAbs(wentOnFrom - stoodAt) < 0.1,
             qPrintable(QStringLiteral("stood at %1, went on from %2").arg(stoodAt).arg(wentOnFrom)));
    QTRY_COMPARE_WITH_TIMEOUT(trail.count(QStringLiteral("endOfFile")), 1, songEndTimeoutMs);
    QCOMPARE(trail.errors, QStringList());
}

void TestPlayback::heldOutputWaits_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<double>("holdFrom");   // seconds before the end

    // A call holds the stream, or the sink is suspended: the song waits and
    // goes on where it stood, however often it is loaded again meanwhile.
    // ADTS AAC and an MP3 without a seek table cannot seek before they play.
    QTest::newRow("mid-song, WAV") << "sweep.wav" << 4.0;
    QTest::newRow("mid-song, ADTS AAC") << "sweep.aac" << 4.0;
    QTest::newRow("mid-song, MP3") << "sweep.mp3" << 4.0;
    // Held in its last second is no end: the rest plays once it is let go.
    // (Suspended 0.9 s before it: on a busy machine the sink takes a
    // moment, and the song must still have enough left to be heard going on.)
    QTest::newRow("in its last second") << "sweep.wav" << 0.9;
}

// Where the song stood and where it went on are told by ear as well as by
// the position: the song is a tone whose pitch rises with time, recorded
// from the sink's monitor, which hears nothing while the sink is held.
void TestPlayback::heldOutputWaits()
{
    QFETCH(QString, file);
    QFETCH(double, holdFrom);
    const QString path = SweepSong::make(m_scratch.path(), file);
    QVERIFY2(!path.isEmpty(), "the song could not be made");
    QVERIFY(ownSoundServer(QStringLiteral("start")));
    const AtExit backToShared = backToSharedServer();
    // (Declared after it, so run before it: the sink is let go first.)
    const AtExit letGo { [this] { pactl({ QStringLiteral("suspend-sink"), ownSinkName(), QStringLiteral("0") }); } };
    MonitorRecording monitor;
    QVERIFY2(monitor.start(), "parec did not start");

    // Every position shown, on the recording's clock.
    QList<QPair<qint64, double>> shown;
    MpvController c;
    Trail trail(&c);
    connect(&c, &MpvController::positionChanged, &c, [&] { shown << qMakePair(monitor.now(), c.position()); });
    playUntilUnderway(c, path);   // 6 s
    takeLog();
    monitor.keepSound();
    QTRY_VERIFY_WITH_TIMEOUT(c.position() >= c.duration() - holdFrom, songEndTimeoutMs);
    QVERIFY(pactl({ QStringLiteral("suspend-sink"), ownSinkName(), QStringLiteral("1") }));
    QTest::qWait(300);      // what the sink had buffered plays out
    const double stoodAt = c.position();

    // Held past the stand-still (2.5 s) and a score of the controller's
    // looks at the server since: the song waits for the sink, not loaded
    // into it (whose buffer would move it on), shown playing.
    QTest::qWait(StallWatch::defaultStandStillMs + 2000);
    QCOMPARE(trail.count(QStringLiteral("endOfFile")), 0);
    QCOMPARE(c.state(), QStringLiteral("playing"));
    QCOMPARE(c.playerState(), int(QMediaPlayer::PlayingState));
    const QByteArray held = takeLog().join('\n');
    QCOMPARE(held.count("it waits for the output"), 1);
    QCOMPARE(held.count("loaded again"), 0);
    QVERIFY(!held.contains("taken as its end"));
    QVERIFY2(qAbs(c.position() - stoodAt) < 0.1,
             qPrintable(QStringLiteral("stood at %1, now %2").arg(stoodAt).arg(c.position())));

    // Where it stands as it is let go: the last report of the stream's
    // clock, which on a loaded machine may still have come after the first
    // look above.
    const double standsAt = c.position();

    // Let go: the song goes on from where it stood and ends by itself.
    trail.clear();
    const int heldBlocks = monitor.keptBlocks();
    const qint64 releasedAt = monitor.now();
    QVERIFY(pactl({ QStringLiteral("suspend-sink"), ownSinkName(), QStringLiteral("0") }));
    QTRY_COMPARE_WITH_TIMEOUT(trail.count(QStringLiteral("endOfFile")), 1, StallWatch::longestWaitMs);
    QVERIFY2(trail.positions.isEmpty() || c.duration() - trail.positions.last() < 0.3,
             qPrintable(QString::number(trail.positions.value(trail.positions.size() - 1))));
    QVERIFY(!takeLog().join('\n').contains("taken as its end"));
    QCOMPARE(trail.errors, QStringList());

    // By ear, where the song went on: the first tone after the silence of
    // the hold. (The tone just before the hold says less: a null sink sends
    // its monitor what it renders ahead of its clock, and as it is suspended
    // it renders a last burst that is never counted as played.)
    const int kept = monitor.keptBlocks();
    const auto loud = [&](int block) { return monitor.blockPeak(block) >= audibleLevel; };
    int firstAfter = heldBlocks;
    const int leftoverBlocks = 50;     // the burst may reach the recording after the hold
    while (firstAfter < kept && firstAfter < heldBlocks + leftoverBlocks && loud(firstAfter))
        ++firstAfter;
    if (firstAfter == kept || loud(firstAfter))
        firstAfter = heldBlocks;       // no silence at all: the arrival times part them
    while (firstAfter < kept && !loud(firstAfter))
        ++firstAfter;
    QVERIFY2(firstAfter + SweepSong::windowBlocks < kept, "too little sound heard after the hold");
    // The first block may hold the tone's start anywhere in its 10 ms.
    const double wentOnAt = SweepSong::heardFrom(monitor, firstAfter + 1) - MonitorRecording::blockMs / 1000.0;

    // And the screen against what was heard at the same moment, over the
    // rest of the song (leaving out the reports whose tone window could
    // reach into the silence or the song's end). Not before the hold: in
    // a stream's first seconds a null sink renders its monitor up to 0.15 s
    // behind the stream's clock.
    const QList<qint64> blockTimes = monitor.blockTimes();
    QList<qint64> after;
    for (const auto &report : std::as_const(shown)) {
        if (report.first < releasedAt || report.second > c.duration() - 0.2)
            continue;
        const int block = int(std::upper_bound(blockTimes.begin(), blockTimes.end(), report.first)
                              - blockTimes.begin()) - 1;
        const double heard = block > firstAfter + SweepSong::windowBlocks ? SweepSong::heardUpTo(monitor, block) : -1;
        if (heard >= 0)
            after << qRound64((report.second - heard) * 1000);
    }
    qInfo().noquote() << QStringLiteral("%1: shown %2 s when let go, heard %3 s as it went on; shown minus heard after: %4 ms (median of %5 reports)")
                             .arg(file).arg(standsAt, 0, 'f', 3).arg(wentOnAt, 0, 'f', 3).arg(median(after)).arg(after.size());
    QVERIFY2(qAbs(wentOnAt - standsAt) < 0.1,
             qPrintable(QStringLiteral("stood at %1 s (%2 s as it was held), heard going on at %3 s")
                            .arg(standsAt).arg(stoodAt).arg(wentOnAt)));
    // (Held in its last second, the song may end too soon after for reports.)
    QVERIFY2((holdFrom < 1.0 && after.isEmpty()) || (!after.isEmpty() && qAbs(median(after)) < 100),
             qPrintable(QStringLiteral("after the hold the screen is %1 ms off the sound").arg(median(after))));
}

void TestPlayback::soundServerRestarts_data()
{
    QTest::addColumn<QString>("when");

    // The song that was playing goes on where it stood once the server is back.
    QTest::newRow("under a playing song") << "playing";
    // The next song does not play into an output that goes nowhere: it waits.
    QTest::newRow("the next song loads while it is away") << "next";
    // Gone while the song loads: the errors then are of other kinds
    // (decoders, pads), and the song is no more broken for them.
    QTest::newRow("while the song loads") << "loading";
    // Away before the song loads, with the sink the phone's Qt always asks
    // for: autoaudiosink tries every sink and, when none starts, would play
    // the song into a fake one, unheard to its end.
    QTest::newRow("away before it loads, through autoaudiosink") << "away";
}

void TestPlayback::soundServerRestarts()
{
    QFETCH(QString, when);
    QVERIFY(ownSoundServer(QStringLiteral("start")));
    const AtExit backToShared = backToSharedServer();

    double from = 0.0;
    QString expectedSong = audio(QStringLiteral("mid.wav"));
    const QByteArray desktopSink = qgetenv("QT_GSTREAMER_PLAYBIN_AUDIOSINK");
    const AtExit backToDesktopSink { [desktopSink] { qputenv("QT_GSTREAMER_PLAYBIN_AUDIOSINK", desktopSink); } };
    if (when == QLatin1String("away")) {
        // Read as each player is made.
        qunsetenv("QT_GSTREAMER_PLAYBIN_AUDIOSINK");
        QVERIFY(ownSoundServer(QStringLiteral("stop")));
    }
    MpvController c(quickTiming(), nullptr);
    Trail trail(&c);
    if (when == QLatin1String("away")) {
        c.loadFile(expectedSong);
    } else if (when == QLatin1String("loading")) {
        c.loadFile(expectedSong);
        QVERIFY(ownSoundServer(QStringLiteral("stop")));
    } else if (when == QLatin1String("next")) {
        playUntilUnderway(c, audio(QStringLiteral("low.wav")));
        QVERIFY(ownSoundServer(QStringLiteral("stop")));
        c.loadFile(expectedSong);
    } else {
        expectedSong = audio(QStringLiteral("low.wav"));
        loseServerUnderPlayingSong(c, &from);
        if (QTest::currentTestFailed())
            return;
    }
    QTest::qWait(quickStandStillMs + 1000);
    QCOMPARE(trail.errors, QStringList());
    QCOMPARE(trail.count(QStringLiteral("endOfFile")), 0);
    // The screen and the remote control see the same: a song that is to play,
    // standing where it stood.
    QCOMPARE(c.state(), QStringLiteral("playing"));
    QCOMPARE(c.isPaused(), false);
    QCOMPARE(c.playerState(), int(QMediaPlayer::PlayingState));
    if (when == QLatin1String("playing"))
        QVERIFY2(qAbs(c.position() - from) < 0.01, qPrintable(QString::number(c.position())));

    QVERIFY(ownSoundServer(QStringLiteral("start")));
    QElapsedTimer sinceBack;
    // A null sink that starts with nobody recording it renders its first
    // two-second block before anyone can ask it for less, and nothing
    // reaches its monitor until that block is over. A phone's sound card
    // has no such block: once the harness's low-latency recorder is there,
    // the sink starts over (suspended and resumed) at its latency.
    for (int i = 0; i < 50; ++i) {
        QProcess list;
        list.start(QStringLiteral("pactl"), { QStringLiteral("list"), QStringLiteral("short"),
                                              QStringLiteral("source-outputs") });
        if (list.waitForFinished(1000) && !list.readAllStandardOutput().trimmed().isEmpty())
            break;
        QThread::msleep(20);
    }
    QVERIFY(pactl({ QStringLiteral("suspend-sink"), ownSinkName(), QStringLiteral("1") }));
    QVERIFY(pactl({ QStringLiteral("suspend-sink"), ownSinkName(), QStringLiteral("0") }));
    sinceBack.start();
    MonitorPeak monitor;
    QVERIFY(monitor.start());
    qint64 movedAfterMs = -1;
    const double standing = c.position();
    QTRY_VERIFY_WITH_TIMEOUT((movedAfterMs < 0 && c.position() > standing + 0.01 ? (movedAfterMs = sinceBack.elapsed()) : 0,
                              monitor.peak() > audibleLevel && movedAfterMs >= 0), 4000);
    const qint64 soundAfterMs = sinceBack.elapsed();
    monitor.stop();
    QVERIFY2(soundAfterMs < 1000,
             qPrintable(QStringLiteral("moving %1 ms after the server (sound on the monitor after %2 ms)")
                        .arg(movedAfterMs).arg(soundAfterMs)));
    qInfo("sound output back: moving after %lld ms, heard on the monitor after %lld ms", movedAfterMs, soundAfterMs);
    QTRY_VERIFY(c.position() > from + 0.3);
    QVERIFY2(c.position() < from + 2.0, qPrintable(QString::number(c.position())));
    QCOMPARE(mediaUrl(c.player()->media()), QUrl::fromLocalFile(expectedSong));
    QCOMPARE(trail.errors, QStringList());
    QCOMPARE(trail.count(QStringLiteral("endOfFile")), 0);
}

// A pause asked while the output is away holds: when the server is back,
// nothing plays until play is asked, and the song is where it stood.
void TestPlayback::pauseWhileOutputAwayHolds_data()
{
    QTest::addColumn<QString>("how");

    QTest::newRow("the screen's toggle") << "toggle";
    QTest::newRow("the remote's pause") << "pause";
}

void TestPlayback::pauseWhileOutputAwayHolds()
{
    QFETCH(QString, how);
    QVERIFY(ownSoundServer(QStringLiteral("start")));
    const AtExit backToShared = backToSharedServer();

    MpvController c(quickTiming(), nullptr);
    Trail trail(&c);
    double stoodAt = 0.0;
    loseServerUnderPlayingSong(c, &stoodAt);
    if (QTest::currentTestFailed())
        return;
    if (how == QLatin1String("toggle"))
        c.togglePause();
    else
        c.doPause();
    QCOMPARE(c.isPaused(), true);
    QCOMPARE(c.state(), QStringLiteral("paused"));
    QCOMPARE(c.playerState(), int(QMediaPlayer::PausedState));

    QVERIFY(ownSoundServer(QStringLiteral("start")));
    MonitorPeak monitor;
    QVERIFY(monitor.start());
    // Past the watch's stand-still and many of its looks at the server.
    QTest::qWait(3 * quickStandStillMs);
    QCOMPARE(c.isPaused(), true);
    QCOMPARE(c.state(), QStringLiteral("paused"));
    QCOMPARE(c.playerState(), int(QMediaPlayer::PausedState));
    QVERIFY(c.player()->state() != QMediaPlayer::PlayingState);
    QVERIFY2(qAbs(c.position() - stoodAt) < 0.01, qPrintable(QString::number(c.position())));
    monitor.reset();
    QVERIFY2(monitor.peak() < audibleLevel / 5, qPrintable(QString::number(monitor.peak())));

    // Asked to play: it goes on from there.
    trail.clear();
    c.togglePause();
    QCOMPARE(c.state(), QStringLiteral("playing"));
    QTRY_VERIFY(c.position() > stoodAt + 0.3);
    const double wentOnFrom = *std::min_element(trail.positions.begin(), trail.positions.end());
    QVERIFY2(qAbs(wentOnFrom - stoodAt) < 0.1,
             qPrintable(QStringLiteral("stood at %1, went on from %2").arg(stoodAt).arg(wentOnFrom)));
    QTRY_VERIFY(monitor.peak() > audibleLevel);
    monitor.stop();
    QCOMPARE(trail.errors, QStringList());
}

// The next song starts while the last one's stream is still there: a sink
// left with no stream may wait for its whole buffer before it plays again,
// and a null sink with nobody recording it at a short latency buffers 2 s.
void TestPlayback::nextSongSoundsWithoutAGap()
{
    QVERIFY(ownSoundServer(QStringLiteral("start")));
    const AtExit backToShared = backToSharedServer();
    // Without the harness's low-latency recorder, as a sink left to itself.
    const QString dir = tempPath(m_scratch, QStringLiteral("pulse"));
    QFile keeper(dir + QStringLiteral("/keeper.pid"));
    QVERIFY(keeper.open(QIODevice::ReadOnly));
    QVERIFY(QProcess::execute(QStringLiteral("kill"), { QString::fromLatin1(keeper.readAll().trimmed()) }) == 0);

    // The monitor, recorded at a long latency so as not to change the sink.
    QProcess parec;
    parec.start(QStringLiteral("parec"), { QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                                           QStringLiteral("--rate=48000"), QStringLiteral("--channels=1"),
                                           QStringLiteral("--latency-msec=2000"),
                                           QStringLiteral("--device=") + ownSinkName() + QStringLiteral(".monitor") });
    QVERIFY(parec.waitForStarted());

    MpvController c;
    const QStringList songs { audio(QStringLiteral("low.wav")), audio(QStringLiteral("mid.wav")) };
    int ends = 0;
    connect(&c, &MpvController::endOfFile, this, [&] {
        if (++ends < songs.size())
            c.loadFile(songs.at(ends));
    });
    c.loadFile(songs.first());
    QTRY_COMPARE_WITH_TIMEOUT(ends, 2, 30000);
    QTest::qWait(2500);     // the recording's own buffer
    const QByteArray pcm = parec.readAllStandardOutput();
    parec.kill();
    parec.waitForFinished();

    // The longest quiet run between the first and the last sound.
    constexpr int rate = 48000;
    const int samples = pcm.size() / 2;
    int first = -1, last = -1, longestQuiet = 0;
    for (int i = 0; i < samples; ++i) {
        qint16 sample;
        std::memcpy(&sample, pcm.constData() + 2 * i, 2);
        if (std::abs(int(sample)) <= audibleLevel / 5)
            continue;
        if (first >= 0)
            longestQuiet = std::max(longestQuiet, i - last - 1);
        else
            first = i;
        last = i;
    }
    QVERIFY2(first >= 0 && last - first > 6 * rate, "the songs were not heard");
    const double gapMs = longestQuiet * 1000.0 / rate;
    qInfo("silence between the songs: %.0f ms", gapMs);
    QVERIFY2(gapMs < 300.0, qPrintable(QStringLiteral("%1 ms of silence between the songs").arg(gapMs)));
}

// A song whose parser cannot tell its length as it loads (ADTS AAC) gets
// the length the player learnt of it from our output, in the pipeline's
// unit: a new load of it has that length from its first report, and can
// seek at once. A length that is not the song's own (it is 6 s) tells that
// the answer is the output's.
void TestPlayback::outputAnswersTheLearntLength()
{
    const QString path = SweepSong::make(m_scratch.path(), QStringLiteral("sweep.aac"));
    QVERIFY2(!path.isEmpty(), "the song could not be made");
    QVERIFY(AccurateSeekSink::registerElement());
    const QUrl song = QUrl::fromLocalFile(path);
    constexpr qint64 toldMs = 4321;
    AccurateSeekSink::rememberLength(song.toEncoded(), toldMs);
    QMediaPlayer player;
    QList<qint64> lengths;
    connect(&player, &QMediaPlayer::durationChanged, this, [&](qint64 ms) {
        if (ms > 0)
            lengths << ms;
    });
    player.setMedia(song);
    player.pause();     // loaded, not heard
    QTRY_VERIFY(!lengths.isEmpty());
    QCOMPARE(lengths.first(), toldMs);
    QVERIFY(player.isSeekable());
}

// The backend says "playing" as soon as it is asked to play, while the song
// may still be loading; a load that takes longer than the stand-still time
// (a slow disk, a busy machine) is no stall. The song comes through a pipe
// whose writer holds its bytes back.
void TestPlayback::slowLoadIsNoStall()
{
    const QString pipe = tempPath(m_scratch, QStringLiteral("slow.wav"));
    QVERIFY(QProcess::execute(QStringLiteral("mkfifo"), { pipe }) == 0);
    const int holdMs = quickStandStillMs + 1500;
    QProcess writer;
    // Opens the pipe at once, so that the player's open() does not block.
    writer.start(QStringLiteral("sh"), { QStringLiteral("-c"),
                 QStringLiteral("exec 3>\"$1\"; sleep %1; cat \"$2\" >&3").arg(holdMs / 1000.0),
                 QStringLiteral("sh"), pipe, audio(QStringLiteral("tone.wav")) });
    QVERIFY(writer.waitForStarted());

    MpvController c(quickTiming(), nullptr);
    Trail trail(&c);
    takeLog();
    c.loadFile(pipe);
    QTRY_COMPARE_WITH_TIMEOUT(trail.count(QStringLiteral("endOfFile")), 1, holdMs + songEndTimeoutMs);
    QTRY_COMPARE(writer.state(), QProcess::NotRunning);
    QVERIFY(!takeLog().join('\n').contains("stood still"));
    QCOMPARE(trail.errors, QStringList());
}

// ---- media that cannot be played -------------------------------------------------

void TestPlayback::unplayableFile_data()
{
    QTest::addColumn<QString>("file");

    QTest::newRow("random bytes") << audio(QStringLiteral("corrupt.mp3"));
    QTest::newRow("empty") << audio(QStringLiteral("empty.mp3"));
    QTest::newRow("unreadable") << tempPath(m_scratch, QStringLiteral("unreadable.mp3"));
    QTest::newRow("missing") << tempPath(m_scratch, QStringLiteral("missing.mp3"));
    // Qt 5.6 takes a file that reads as text for a playlist and loads it as
    // one, reporting no error: it would play what a line names in the
    // song's place, or end with no media at all.
    QTest::newRow("ASCII text naming a song") << tempPath(m_scratch, QStringLiteral("names-a-song.mp3"));
    QTest::newRow("ASCII text naming nothing") << tempPath(m_scratch, QStringLiteral("names-nothing.mp3"));
}

void TestPlayback::unplayableFile()
{
    QFETCH(QString, file);
    if (file.endsWith(QLatin1String("unreadable.mp3")) && !QFile::exists(file))
        QVERIFY(makeUnopenableFile(file));
    // One line with no line break: every byte printable.
    const QByteArray text = file.endsWith(QLatin1String("names-a-song.mp3")) ? QFile::encodeName(audio(QStringLiteral("short.wav")))
                            : file.endsWith(QLatin1String("names-nothing.mp3")) ? QByteArray("# notes for the album, not a song")
                            : QByteArray();
    if (!text.isEmpty()) {
        QFile textFile(file);
        QVERIFY(textFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(textFile.write(text), qint64(text.size()));
    }

    MpvController c;
    Trail trail(&c);
    takeLog();
    c.loadFile(QUrl::fromLocalFile(file).toString());
    QTRY_COMPARE(trail.errors.size(), 1);
    const QString reason = trail.errors.first();
    QVERIFY(!reason.isEmpty());
    QTRY_VERIFY(c.player()->mediaStatus() == QMediaPlayer::InvalidMedia
                || c.player()->mediaStatus() == QMediaPlayer::NoMedia);
    // The player's reason, or, where it took the file for a playlist and
    // said nothing, the controller's.
    if (c.player()->mediaStatus() == QMediaPlayer::NoMedia)
        QCOMPARE(reason, QStringLiteral("taken for a playlist"));
    else
        QCOMPARE(reason, c.player()->errorString());
    QCOMPARE(c.state(), QStringLiteral("idle"));
    // Nothing else plays in its place.
    QTest::qWait(300);
    QVERIFY(c.player()->state() != QMediaPlayer::PlayingState);
    QCOMPARE(trail.count(QStringLiteral("endOfFile")), 0);
    // Neither the controller nor the backend's echoes log it: the one line
    // is the queue's, which names the file.
    const QByteArray logged = takeLog().join('\n');
    QVERIFY2(!logged.contains("Error") && !logged.contains("Unable to"), logged.constData());

    // The same controller still plays the next song, and only that song ends.
    c.loadFile(audio(QStringLiteral("short.wav")));
    QTRY_COMPARE_WITH_TIMEOUT(c.player()->mediaStatus(), QMediaPlayer::EndOfMedia, songEndTimeoutMs);
    QCOMPARE(trail.count(QStringLiteral("endOfFile")), 1);
    QCOMPARE(trail.errors.size(), 1);
}

QTEST_GUILESS_MAIN(TestPlayback)
#include "tst_playback.moc"
