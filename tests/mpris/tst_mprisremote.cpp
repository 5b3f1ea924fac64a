#include "testtools.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QElapsedTimer>
#include <QtTest>

// Remote control of the real orbiloop binary over MPRIS2, on a private
// session bus, driven the way users drive it: playerctl, dbus-send, and
// dbus-monitor to watch the Seeked signal.
class TestMprisRemote : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void identifiesItself();
    void playPauseAndStop_data();
    void playPauseAndStop();
    void nextAndPreviousWrapLikeTheHotSpots_data();
    void nextAndPreviousWrapLikeTheHotSpots();
    void seekAndPosition_data();
    void seekAndPosition();
    void volumeIsLimitedOnWrite_data();
    void volumeIsLimitedOnWrite();
    void rateWrites_data();
    void rateWrites();
    void setPositionOnlyWithinTheCurrentSong_data();
    void setPositionOnlyWithinTheCurrentSong();
    void badCallsGetStandardErrorsAndChangeNothing_data();
    void badCallsGetStandardErrorsAndChangeNothing();
    void pauseAndResumeAreNotSeeks();
    void quickPressesAndSeeksAreToldAFewTimesASecond();
    // Replaces the player with one that holds a single short song: runs last
    // of those that need the ordinary queue.
    void repeatOfASingleSongIsSeeked();
    // Replaces the player with one that holds tagged songs.
    void tagsPictureAndCountedLengthReachTheLockScreen();
    // Replaces the player too: one VBR MP3 without a seek table.
    void lengthOfAnEstimatedSongIsToldOnlyForASecondsChange();
    void noSessionBusRunsWithoutRemoteControl();

    // QtTest takes private slots without parameters for test cases; the parameters keep this one
    // from being run as one, while SLOT() still finds it.
    void onPropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated);

private:
    struct Result {
        int exitCode = -1;
        QString out;
        QString err;
    };
    Result run(const QString &program, const QStringList &arguments, int timeoutMs = 10000);
    QString playerctl(const QStringList &arguments);
    Result dbusSend(const QStringList &arguments);
    QProcessEnvironment playerEnvironment(const QString &audioDir) const;
    void startPlayer(const QString &audioDir);
    void stopPlayer();
    QString playerLog();
    QVariant property(const QString &name);
    QVariantMap metadata();
    QString trackId();
    double positionSeconds();
    // Plays song `index` from its start and waits until its length is known.
    void startSong(int index);
    // The same, unless song `index` is loaded already: then it only plays on.
    void ensureSong(int index);
    // Positions of the Seeked signals heard since the last clearSeeked().
    QList<qlonglong> seeked();
    void clearSeeked();
    // Seeks to `seconds` through the remote and waits for its Seeked: the
    // signals heard before it are all that calls before it caused.
    void seekFence(int seconds);
    // Plays song 0 paused at 7 s, the start of each bad-call case.
    void pauseAtSevenSeconds();
    // Starts a helper process that ends by itself should this test die first.
    static void startGuarded(QProcess &process, const QString &program, const QStringList &arguments);

    QTemporaryDir m_tmp;
    QString m_songsDir;
    QStringList m_songPaths;
    QProcess m_bus;
    QProcess m_monitor;
    QProcess m_player;
    QString m_busAddress;
    QString m_log;
    QString m_monitorOut;
    QList<qlonglong> m_seeked;
    QVariantMap m_changed;  // latest value of each property seen in PropertiesChanged
    QList<qint64> m_changedAtMs;    // when each PropertiesChanged was heard (m_clock)
    QList<qlonglong> m_lengthsHeard;    // mpris:length of each Metadata heard (0: none)
    QElapsedTimer m_clock;
};

static const QString serviceName = QStringLiteral("org.mpris.MediaPlayer2.orbiloop");
static const QString objectPath = QStringLiteral("/org/mpris/MediaPlayer2");
static const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
// The queue index follows, counted from 0: the first song is /org/orbiloop/track/0.
static const QString trackPrefix = QStringLiteral("/org/orbiloop/track/");
static const int startTimeoutMs = 30000;
// The 6 s tone played once and repeated five times: 6 * 6 s = 36 s, in the microseconds that MPRIS
// uses.
static const qlonglong songLengthUs = 36000000;
// Has to match the list of tones in initTestCase(); the valid track indexes are 0 to 2.
static const int songCount = 3;
// Longer than CTest lets the suite run, so that only an orphan meets it.
static const int orphanGuardSeconds = 660;

void TestMprisRemote::initTestCase()
{
    m_clock.start();
    for (const char *tool : { "playerctl", "dbus-daemon", "dbus-send", "dbus-monitor", "sox" })
        QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(),
                 qPrintable(QStringLiteral("%1 is missing (Debian: playerctl, dbus, sox)").arg(tool)));
    QVERIFY(m_tmp.isValid());

    // Three 36 s songs from the 6 s fixture tones; a space in each name
    // shows that the metadata URL is encoded.
    const QString fixtures = envValue("ORBILOOP_TEST_AUDIO");
    m_songsDir = m_tmp.path() + "/songs";
    QDir().mkpath(m_songsDir);
    int number = 1;
    for (const char *tone : { "high", "low", "mid" }) {
        const QString path = QStringLiteral("%1/%2 %3.wav").arg(m_songsDir).arg(number++).arg(tone);
        const Result made = run("sox", { fixtures + "/" + tone + ".wav", "-c", "1", "-r", "8000", path, "repeat", "5" });
        QVERIFY2(made.exitCode == 0, qPrintable(made.err));
        m_songPaths << path;
    }

    startGuarded(m_bus, "dbus-daemon", { "--session", "--nofork", "--print-address=1" });
    QVERIFY(m_bus.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(m_bus.canReadLine(), 10000);
    m_busAddress = QString::fromUtf8(m_bus.readLine()).trimmed();

    m_monitor.setProcessChannelMode(QProcess::MergedChannels);
    startGuarded(m_monitor, "dbus-monitor", { "--address", m_busAddress,
                 "type='signal',interface='org.mpris.MediaPlayer2.Player',member='Seeked'" });
    QVERIFY(m_monitor.waitForStarted());

    QDBusConnection bus = QDBusConnection::connectToBus(m_busAddress, "mpris-test");
    QVERIFY2(bus.isConnected(), qPrintable(bus.lastError().message()));
    QVERIFY(bus.connect(serviceName, objectPath, "org.freedesktop.DBus.Properties", "PropertiesChanged", this,
                        SLOT(onPropertiesChanged(QString,QVariantMap,QStringList))));

    startPlayer(m_songsDir);
}

void TestMprisRemote::cleanupTestCase()
{
    // The player goes first and the bus last, as the others are its clients.
    stopPlayer();
    QDBusConnection::disconnectFromBus("mpris-test");
    for (QProcess *process : { &m_monitor, &m_bus }) {
        process->terminate();
        if (!process->waitForFinished(3000))
            process->kill();
    }
}

void TestMprisRemote::init()
{
    // Without a player each remaining case would wait out its timeouts. The case without a session
    // bus is let through because it starts a player of its own.
    if (m_player.state() == QProcess::NotRunning && QTest::currentTestFunction() != QLatin1String("noSessionBusRunsWithoutRemoteControl"))
        QSKIP("the player is not running");
}

void TestMprisRemote::cleanup()
{
    // What the player said last is the best clue to a failure.
    if (QTest::currentTestFailed())
        qWarning().noquote() << "player log, last lines:\n" + playerLog().right(3000);
}

// ---- helpers ----------------------------------------------------------------

TestMprisRemote::Result TestMprisRemote::run(const QString &program, const QStringList &arguments, int timeoutMs)
{
    // Blocks until the program ends and does not run the event loop meanwhile: property changes
    // sent during the call reach m_changed only when a later QTRY_ macro or processEvents()
    // handles events.
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The sox runs in initTestCase() come before the bus has an address; they keep the environment
    // as it is.
    if (!m_busAddress.isEmpty())
        env.insert("DBUS_SESSION_BUS_ADDRESS", m_busAddress);
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    Result result;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        // After kill() the process still has to be waited for, or the QProcess would be destroyed
        // while it runs.
        process.waitForFinished();
        result.err = program + " timed out";
        return result;
    }
    // A program ended by a signal has no exit code of its own, so it is reported as -1.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    result.err = QString::fromUtf8(process.readAllStandardError()).trimmed();
    return result;
}

QString TestMprisRemote::playerctl(const QStringList &arguments)
{
    // Commands such as "play" print nothing when they succeed, so callers compare with an empty
    // string. A failure comes back as "error: ..." and makes that comparison fail with the reason
    // in view.
    const Result result = run("playerctl", QStringList { "-p", "orbiloop" } + arguments);
    return result.exitCode == 0 ? result.out : QStringLiteral("error: ") + result.err;
}

TestMprisRemote::Result TestMprisRemote::dbusSend(const QStringList &arguments)
{
    // --print-reply makes dbus-send wait for the answer and exit with a failure code when that is
    // an error; without it a refused call would look like a good one.
    return run("dbus-send", QStringList { "--session", "--print-reply", "--dest=" + serviceName, objectPath } + arguments);
}

QProcessEnvironment TestMprisRemote::playerEnvironment(const QString &audioDir) const
{
    // Starts from the tester's environment and overrides what would tie the player to the tester's
    // session: the bus, the songs and the runtime directory. ORBILOOP_AUDIO is taken out, so that
    // a value set outside does not reach the player.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DBUS_SESSION_BUS_ADDRESS", m_busAddress);
    env.insert("SAILFISH_DESKTOP_COVER", "0");
    env.insert("ORBILOOP_AUDIO_DIR", audioDir);
    env.insert("XDG_RUNTIME_DIR", m_tmp.path());
    env.remove("ORBILOOP_AUDIO");
    // The player's state lines say when it plays.
    return env;
}

void TestMprisRemote::startPlayer(const QString &audioDir)
{
    m_log.clear();
    m_player.setProcessChannelMode(QProcess::MergedChannels);
    m_player.setProcessEnvironment(playerEnvironment(audioDir));
    startGuarded(m_player, envValue("ORBILOOP_PROGRAM"), QStringList());
    QVERIFY2(m_player.waitForStarted(), qPrintable(m_player.errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(playerLog().contains("MPRIS remote control on as " + serviceName), startTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(playerctl({ "status" }), QStringLiteral("Playing"), startTimeoutMs);
}

void TestMprisRemote::stopPlayer()
{
    if (m_player.state() == QProcess::NotRunning)
        return;
    m_player.terminate();
    // m_player is used again by the next start, and QProcess refuses to start while it is still
    // running, so this returns only after the process has ended.
    if (!m_player.waitForFinished(5000)) {
        m_player.kill();
        m_player.waitForFinished();
    }
}

QString TestMprisRemote::playerLog()
{
    // readAll() hands each piece of output over once. Collecting it in m_log lets callers search
    // the same text again and again, as the QTRY_ macros do.
    m_log += QString::fromUtf8(m_player.readAll());
    return m_log;
}

// Asks over the test's own connection instead of through playerctl, which keeps the value's type.
// An error reply gives an invalid QVariant, which identifiesItself() takes as proof that a
// property is not offered.
QVariant TestMprisRemote::property(const QString &name)
{
    QDBusMessage get = QDBusMessage::createMethodCall(serviceName, objectPath, "org.freedesktop.DBus.Properties", "Get");
    get << playerInterface << name;
    const QDBusMessage reply = QDBusConnection(QStringLiteral("mpris-test")).call(get);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return QVariant();
    // Get returns its value wrapped in a D-Bus variant, so there are two layers to take off: the
    // reply's argument and the QDBusVariant in it.
    return reply.arguments().value(0).value<QDBusVariant>().variant();
}

QVariantMap TestMprisRemote::metadata()
{
    const QVariant value = property("Metadata");
    return value.userType() == qMetaTypeId<QDBusArgument>() ? qdbus_cast<QVariantMap>(value.value<QDBusArgument>())
                                                            : value.toMap();
}

QString TestMprisRemote::trackId()
{
    // playerctl quotes object paths.
    QString id = playerctl({ "metadata", "mpris:trackid" });
    return id.remove(QLatin1Char('\''));
}

double TestMprisRemote::positionSeconds()
{
    // In seconds, where the D-Bus interface counts microseconds. Text that is not a number reads
    // as 0.
    return playerctl({ "position" }).toDouble();
}

void TestMprisRemote::startSong(int index)
{
    // OpenUri of a queued song loads it, as a tap on its queue row does.
    const QString uri = QUrl::fromLocalFile(m_songPaths.at(index)).toString(QUrl::FullyEncoded);
    QCOMPARE(playerctl({ "open", uri }), QString());
    // The id is waited for first: all songs have the same length, so a matching length alone could
    // still belong to the song before.
    QTRY_COMPARE_WITH_TIMEOUT(trackId(), trackPrefix + QString::number(index), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(playerctl({ "metadata", "mpris:length" }), QString::number(songLengthUs), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(playerctl({ "status" }), QStringLiteral("Playing"), 10000);
}

// The QProcess holds timeout and not the program, as in "timeout 660 dbus-daemon --session ...".
// As timeout ends with its program, the state of the QProcess still tells whether the program
// runs.
void TestMprisRemote::startGuarded(QProcess &process, const QString &program, const QStringList &arguments)
{
    // timeout passes our terminate() on to the program.
    process.start("timeout", QStringList { QString::number(orphanGuardSeconds), program } + arguments);
}

void TestMprisRemote::ensureSong(int index)
{
    // A loaded song is not opened again, which spares a load for each data row. Its position stays
    // where the last case left it, so a caller that needs a certain position has to seek.
    if (trackId() != trackPrefix + QString::number(index))
        return startSong(index);
    QCOMPARE(playerctl({ "play" }), QString());
    QTRY_COMPARE(playerctl({ "status" }), QStringLiteral("Playing"));
}

QList<qlonglong> TestMprisRemote::seeked()
{
    m_monitorOut += QString::fromUtf8(m_monitor.readAll());
    // Only whole lines: dbus-monitor prints the value on the line after the header.
    const int end = m_monitorOut.lastIndexOf(QLatin1Char('\n')) + 1;
    // Takes the value line under a signal's header: "   int64 5000000" adds 5000000. The header
    // line, and a signal that carries a string, do not match.
    const QRegularExpression int64Line(QStringLiteral("^\\s*int64 (-?\\d+)\\s*$"), QRegularExpression::MultilineOption);
    auto it = int64Line.globalMatch(m_monitorOut.left(end));
    while (it.hasNext())
        m_seeked << it.next().captured(1).toLongLong();
    // The unfinished last line waits for the next call. While there is no newline at all,
    // lastIndexOf() gives -1, end is 0, and nothing is parsed or removed.
    m_monitorOut.remove(0, end);
    return m_seeked;
}

void TestMprisRemote::clearSeeked()
{
    // Output of the monitor gets from the pipe into the QProcess only when events are handled.
    // Without this, a signal already waiting there would be counted for the next check.
    QCoreApplication::processEvents();
    // Called for its side effect: it moves the text read so far into m_seeked, which is then
    // emptied.
    seeked();
    m_seeked.clear();
}

void TestMprisRemote::onPropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &)
{
    if (interface != playerInterface)
        return;
    m_changedAtMs << m_clock.elapsed();
    for (auto it = changed.constBegin(); it != changed.constEnd(); ++it) {
        QVariant value = it.value();
        if (value.userType() == qMetaTypeId<QDBusArgument>())
            value = qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
        if (it.key() == QLatin1String("Metadata"))
            m_lengthsHeard << value.toMap().value("mpris:length").toLongLong();
        m_changed.insert(it.key(), value);
    }
}

void TestMprisRemote::seekFence(int seconds)
{
    // A song just begun can seek once its length is known, which Qt 5.6's
    // backend reports only after the first positions.
    QTRY_VERIFY(property("CanSeek").toBool());
    QCOMPARE(playerctl({ "position", QString::number(seconds) }), QString());
    QTRY_VERIFY_WITH_TIMEOUT(seeked().contains(qlonglong(seconds) * 1000000), 10000);
}

void TestMprisRemote::pauseAtSevenSeconds()
{
    // The checking macros return only from the method they stand in. A failure inside a helper
    // therefore does not stop its caller, which has to ask currentTestFailed() and return by
    // itself.
    ensureSong(0);
    if (QTest::currentTestFailed())
        return;
    // Right after start-up the length may not be known yet.
    QTRY_VERIFY(property("CanSeek").toBool());
    // Paused before the seek, so that the position stands still at 7 s while the case compares it.
    // Rounding accepts 6.5 s up to just under 7.5 s.
    playerctl({ "pause" });
    playerctl({ "position", "7" });
    QTRY_COMPARE(playerctl({ "status" }), QStringLiteral("Paused"));
    QTRY_COMPARE(qRound(positionSeconds()), 7);
}

static QString changedTrackId(const QVariantMap &changed)
{
    // As long as no Metadata has been announced, each step yields an empty value and the result is
    // an empty string, so that a QTRY_COMPARE on it simply goes on waiting.
    return changed.value("Metadata").toMap().value("mpris:trackid").value<QDBusObjectPath>().path();
}

// ---- the cases --------------------------------------------------------------

void TestMprisRemote::identifiesItself()
{
    QDBusMessage getAll = QDBusMessage::createMethodCall(serviceName, objectPath, "org.freedesktop.DBus.Properties", "GetAll");
    getAll << QStringLiteral("org.mpris.MediaPlayer2");
    const QDBusMessage reply = QDBusConnection(QStringLiteral("mpris-test")).call(getAll);
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    // The reply's one argument is a map of names to variants, which QtDBus leaves packed until it
    // is cast to a map type.
    const QVariantMap root = qdbus_cast<QVariantMap>(reply.arguments().value(0).value<QDBusArgument>());
    QCOMPARE(root.value("Identity").toString(), QStringLiteral("orbiloop"));
    QCOMPARE(root.value("DesktopEntry").toString(), QStringLiteral("orbiloop"));
    QCOMPARE(root.value("CanRaise").toBool(), false);
    QCOMPARE(root.value("HasTrackList").toBool(), false);
    QCOMPARE(root.value("SupportedUriSchemes").toStringList(), QStringList("file"));
    const QStringList types = root.value("SupportedMimeTypes").toStringList();
    for (const char *type : { "audio/mpeg", "audio/mp4", "audio/aac", "audio/ogg", "audio/x-wav", "audio/flac", "audio/x-ms-wma" })
        QVERIFY2(types.contains(QLatin1String(type)), type);

    QCOMPARE(property("Rate").toDouble(), 1.0);
    // An equal minimum and maximum tell clients that there is no other speed to choose;
    // rateWrites() checks what happens to those who try.
    QCOMPARE(property("MinimumRate").toDouble(), 1.0);
    QCOMPARE(property("MaximumRate").toDouble(), 1.0);
    QCOMPARE(property("CanControl").toBool(), true);

    // What may be written is writable; what would not really work (a loop
    // status to choose, shuffle, full screen) is not offered at all.
    const Result introspection = dbusSend({ "org.freedesktop.DBus.Introspectable.Introspect" });
    QCOMPARE(introspection.exitCode, 0);
    for (const char *name : { "Rate", "Volume" })
        QVERIFY2(introspection.out.contains(QStringLiteral("<property name=\"%1\" type=\"d\" access=\"readwrite\"/>").arg(name)),
                 name);
    for (const char *name : { "LoopStatus", "Shuffle", "Fullscreen" }) {
        // Searched with its quotation marks, so that only the whole name counts: a property called
        // "CanSetFullscreen" would not be taken for "Fullscreen".
        QVERIFY2(!introspection.out.contains(QStringLiteral("\"%1\"").arg(name)), name);
        QVERIFY2(!property(name).isValid(), name);
    }
}

void TestMprisRemote::playPauseAndStop_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("to");

    QTest::newRow("play-pause while playing") << "Playing" << "play-pause" << "Paused";
    QTest::newRow("play-pause while paused") << "Paused" << "play-pause" << "Playing";
    QTest::newRow("play-pause while stopped") << "Stopped" << "play-pause" << "Playing";
    QTest::newRow("pause while playing") << "Playing" << "pause" << "Paused";
    // The only row in which the command must change nothing: pausing a stopped player neither
    // starts it nor turns Stopped into Paused.
    QTest::newRow("pause while stopped") << "Stopped" << "pause" << "Stopped";
    QTest::newRow("play while paused") << "Paused" << "play" << "Playing";
    QTest::newRow("play while stopped") << "Stopped" << "play" << "Playing";
    QTest::newRow("stop while playing") << "Playing" << "stop" << "Stopped";
    QTest::newRow("stop while paused") << "Paused" << "stop" << "Stopped";
}

void TestMprisRemote::playPauseAndStop()
{
    QFETCH(QString, from);
    QFETCH(QString, command);
    QFETCH(QString, to);

    // Each row goes through Playing first, whatever state the row before left behind, and from
    // there to the state it starts from.
    playerctl({ "play" });
    QTRY_COMPARE(playerctl({ "status" }), QStringLiteral("Playing"));
    if (from != QLatin1String("Playing"))
        playerctl({ from == QLatin1String("Paused") ? "pause" : "stop" });
    QTRY_COMPARE(playerctl({ "status" }), from);

    QCOMPARE(playerctl({ command }), QString());
    QTRY_COMPARE(playerctl({ "status" }), to);
    // The change must be announced as well as readable. In the row that stays Stopped, the value
    // is the one announced by the stop in the setup.
    QTRY_COMPARE(m_changed.value("PlaybackStatus").toString(), to);
    if (to == QLatin1String("Stopped")) {
        // Stopped means back at the start, until played again.
        QCOMPARE(positionSeconds(), 0.0);
    } else {
        // Played again after a stop, the song keeps its length and stays seekable.
        // (Right after start-up the player may not have reported the length yet.)
        QTRY_COMPARE(property("CanSeek").toBool(), true);
        QTRY_COMPARE(playerctl({ "metadata", "mpris:length" }), QString::number(songLengthUs));
    }
}

void TestMprisRemote::nextAndPreviousWrapLikeTheHotSpots_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("to");

    // The ends of the queue are joined: with three songs, previous leads from 0 to 2 and next from
    // 2 to 0.
    QTest::newRow("previous from the first wraps to the last") << 0 << "previous" << songCount - 1;
    QTest::newRow("next from the last wraps to the first") << songCount - 1 << "next" << 0;
    QTest::newRow("next") << 0 << "next" << 1;
    QTest::newRow("previous") << 1 << "previous" << 0;
}

void TestMprisRemote::nextAndPreviousWrapLikeTheHotSpots()
{
    QFETCH(int, from);
    QFETCH(QString, command);
    QFETCH(int, to);

    ensureSong(from);
    if (QTest::currentTestFailed())
        return;
    // Well into the song, so that a position carried over to the new song can be told from a start
    // at the beginning.
    playerctl({ "position", "12" });
    QTRY_VERIFY(positionSeconds() >= 12.0);
    // Takes in what the player has printed so far before the log is emptied; otherwise an older
    // loading line could still turn up and pass for the one expected below.
    playerLog();
    m_log.clear();
    // The jump to 12 s caused a Seeked of its own, which must not stand in the list compared at
    // the end.
    clearSeeked();

    QCOMPARE(playerctl({ command }), QString());
    const QString toId = trackPrefix + QString::number(to);
    QTRY_COMPARE(trackId(), toId);
    // Through the window's own navigation: it logs the load as for a tap.
    QTRY_VERIFY(playerLog().contains("Taolune loading: " + m_songPaths.at(to)));
    // The title is the file name without its extension: "2 low.wav" gives "2 low".
    QCOMPARE(playerctl({ "metadata", "xesam:title" }), QFileInfo(m_songPaths.at(to)).completeBaseName());
    QCOMPARE(playerctl({ "metadata", "xesam:url" }), QUrl::fromLocalFile(m_songPaths.at(to)).toString(QUrl::FullyEncoded));
    QVERIFY(playerctl({ "metadata", "xesam:url" }).contains("%20"));
    QTRY_COMPARE(playerctl({ "metadata", "mpris:length" }), QString::number(songLengthUs));
    // Started over: behind the 12 s where the previous song stood.
    QVERIFY(positionSeconds() < 12.0);

    // Listeners heard of the new song, and no Seeked: a new song starts at
    // its beginning without being told.
    QTRY_COMPARE(changedTrackId(m_changed), toId);
    // Waited for separately from the id, which leaves room for a length that follows in a later
    // announcement.
    QTRY_COMPARE(m_changed.value("Metadata").toMap().value("mpris:length").toLongLong(), songLengthUs);
    // Waiting for a signal that must not come has no natural end. The fence gives it one: whatever
    // the change of song had sent would stand before the 5 s in the list.
    seekFence(5);
    QCOMPARE(seeked(), QList<qlonglong> { 5000000 });
}

void TestMprisRemote::seekAndPosition_data()
{
    QTest::addColumn<int>("startSeconds");
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<int>("expectedSeconds");
    QTest::addColumn<int>("expectedSong");

    // A plain number sets the position; with a sign behind it, playerctl moves by that many
    // seconds from where the song stands.
    QTest::newRow("absolute") << 5 << QStringList { "position", "30" } << 30 << 0;
    QTest::newRow("forward") << 5 << QStringList { "position", "10+" } << 15 << 0;
    QTest::newRow("back") << 20 << QStringList { "position", "10-" } << 10 << 0;
    // 5 s - 10 s would be -5 s; the position is held at 0 and the song stays the same.
    QTest::newRow("back before the start stops at 0") << 5 << QStringList { "position", "10-" } << 0 << 0;
    // 20 s + 14 s = 34 s, still inside the 36 s song. The next row reaches 40 s and lands at the
    // start of song 1.
    QTest::newRow("forward to just before the end") << 20 << QStringList { "position", "14+" } << 34 << 0;
    QTest::newRow("forward past the end plays the next song") << 30 << QStringList { "position", "10+" } << 0 << 1;
}

void TestMprisRemote::seekAndPosition()
{
    QFETCH(int, startSeconds);
    QFETCH(QStringList, command);
    QFETCH(int, expectedSeconds);
    QFETCH(int, expectedSong);

    ensureSong(0);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(property("CanSeek").toBool(), true);
    // Paused, so that a relative seek starts exactly from startSeconds and its result does not
    // drift while it is read.
    playerctl({ "pause" });
    QTRY_COMPARE(playerctl({ "status" }), QStringLiteral("Paused"));
    QCOMPARE(playerctl({ "position", QString::number(startSeconds) }), QString());
    QTRY_COMPARE(qRound(positionSeconds()), startSeconds);
    // The setup's own Seeked has to be in before the list is emptied, or it would arrive later and
    // be taken for the command's.
    QTRY_VERIFY(seeked().contains(qlonglong(startSeconds) * 1000000));
    clearSeeked();

    QCOMPARE(playerctl(command), QString());
    QTRY_COMPARE(trackId(), trackPrefix + QString::number(expectedSong));
    // Paused, the position stays where the seek put it; a new song plays on
    // from its start.
    const double slack = expectedSong == 0 ? 1.0 : 10.0;
    // For a seek within song 0 the slack is 1 s. Song 1 is already playing when it is looked at,
    // so it gets 10 s.
    QTRY_VERIFY2(qAbs(positionSeconds() - expectedSeconds) < slack, qPrintable(playerctl({ "position" })));
    if (expectedSong != 0) {
        // A new song is told by its Metadata; its start is no Seeked.
        seekFence(5);
        QCOMPARE(seeked(), QList<qlonglong> { 5000000 });
        return;
    }
    QTRY_VERIFY(!seeked().isEmpty());
    // The signal carries microseconds: from 5 s, "10+" has to announce about 15000000, give or
    // take one second.
    QVERIFY2(qAbs(seeked().last() - qlonglong(expectedSeconds) * 1000000) < 1000000,
             qPrintable(QString::number(seeked().last())));
}

void TestMprisRemote::volumeIsLimitedOnWrite_data()
{
    QTest::addColumn<QString>("written");
    QTest::addColumn<double>("read");

    QTest::newRow("0.5") << "double:0.5" << 0.5;
    QTest::newRow("1.2, above the player's full volume") << "double:1.2" << 1.2;
    // 1.5 is the highest value taken. Larger ones are not refused but stored as 1.5, and negative
    // ones as 0.
    QTest::newRow("1.5, the top") << "double:1.5" << 1.5;
    QTest::newRow("1.51 is held at the top") << "double:1.51" << 1.5;
    QTest::newRow("4 is held at the top") << "double:4" << 1.5;
    QTest::newRow("0") << "double:0" << 0.0;
    QTest::newRow("below 0 is held at 0") << "double:-0.3" << 0.0;
    // QtDBus hands a number of another type over as its value.
    QTest::newRow("an integer") << "int32:1" << 1.0;
}

void TestMprisRemote::volumeIsLimitedOnWrite()
{
    QFETCH(QString, written);
    QFETCH(double, read);

    // Start from a value that differs, so that the change is announced.
    const double start = read == 0.8 ? 0.7 : 0.8;
    QCOMPARE(playerctl({ "volume", QString::number(start) }), QString());
    // Waits until the start value has taken effect, so that the Set below is a real change. No row
    // reads 0.8, so each of them starts from there.
    QTRY_COMPARE(property("Volume").toDouble(), start);

    const Result set = dbusSend({ "org.freedesktop.DBus.Properties.Set", "string:" + playerInterface,
                                  "string:Volume", "variant:" + written });
    QVERIFY2(set.exitCode == 0, qPrintable(set.err));
    QTRY_COMPARE(property("Volume").toDouble(), read);
    // The announcement must carry the limited value and not the one written: after double:4,
    // listeners hear 1.5.
    QTRY_COMPARE(m_changed.value("Volume").toDouble(), read);
    QCOMPARE(playerctl({ "volume" }).toDouble(), read);
}

void TestMprisRemote::rateWrites_data()
{
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("status");

    QTest::newRow("1, the rate it plays at") << "double:1" << "Playing";
    // A rate of 0 acts as a pause and is not kept as a rate: Rate still reads 1.0 afterwards.
    QTest::newRow("0 pauses") << "double:0" << "Paused";
    QTest::newRow("2 is beyond the player") << "double:2" << "Playing";
    QTest::newRow("0.5 is beyond the player") << "double:0.5" << "Playing";
    QTest::newRow("below 0 is beyond the player") << "double:-1" << "Playing";
}

void TestMprisRemote::rateWrites()
{
    QFETCH(QString, written);
    QFETCH(QString, status);

    // Also sets the player playing again after the row that pauses it, so that "Playing" is a
    // meaningful result for the rows that follow.
    ensureSong(0);
    if (QTest::currentTestFailed())
        return;
    const Result set = dbusSend({ "org.freedesktop.DBus.Properties.Set", "string:" + playerInterface,
                                  "string:Rate", "variant:" + written });
    // Each of these writes is answered without an error, also those beyond the player; they simply
    // have no effect.
    QVERIFY2(set.exitCode == 0, qPrintable(set.err));
    QTRY_COMPARE(playerctl({ "status" }), status);
    QCOMPARE(property("Rate").toDouble(), 1.0);
    // As m_changed is never emptied, this covers the whole run so far: no rate has been announced
    // in any case.
    QVERIFY(!m_changed.contains("Rate"));
}

void TestMprisRemote::setPositionOnlyWithinTheCurrentSong_data()
{
    QTest::addColumn<QString>("track");
    QTest::addColumn<qlonglong>("positionUs");
    QTest::addColumn<bool>("moves");

    // The case pauses song 0, so this id names the song that is loaded.
    const QString current = trackPrefix + "0";
    QTest::newRow("within the song") << current << qlonglong(20000000) << true;
    // One microsecond more than the length, 36000001, is already out of range.
    QTest::newRow("just past the end") << current << songLengthUs + 1 << false;
    QTest::newRow("far past the end") << current << songLengthUs * 10 << false;
    QTest::newRow("before the start") << current << qlonglong(-1) << false;
    // The position itself would be valid; it is the id that does not fit. A client that still
    // shows the song before must not move the new one.
    QTest::newRow("another song") << trackPrefix + "1" << qlonglong(20000000) << false;
    QTest::newRow("no song") << QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack") << qlonglong(20000000) << false;
}

void TestMprisRemote::setPositionOnlyWithinTheCurrentSong()
{
    QFETCH(QString, track);
    QFETCH(qlonglong, positionUs);
    QFETCH(bool, moves);

    pauseAtSevenSeconds();
    if (QTest::currentTestFailed())
        return;
    // The seek to 7 s in the setup has sent its own Seeked.
    clearSeeked();

    // Out of range or stale, the request is no error: it is simply dropped.
    const Result result = dbusSend({ playerInterface + ".SetPosition", "objpath:" + track,
                                     "int64:" + QString::number(positionUs) });
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    QCOMPARE(trackId(), trackPrefix + "0");
    QCOMPARE(playerctl({ "status" }), QStringLiteral("Paused"));
    if (moves) {
        // Compared to the microsecond, which works because the player is paused. 20 s is 20000000
        // and fits the int that qRound() returns.
        QTRY_COMPARE(qRound(positionSeconds() * 1e6), int(positionUs));
    } else {
        QVERIFY(qAbs(positionSeconds() - 7.0) < 0.5);
    }
    // 3 s is neither the 7 s of the setup nor the 20 s of the call, so the fence cannot mistake
    // another signal for its own. A dropped request leaves the fence's signal alone in the list.
    seekFence(3);
    QCOMPARE(seeked(), moves ? (QList<qlonglong> { positionUs, 3000000 }) : QList<qlonglong> { 3000000 });
}

void TestMprisRemote::badCallsGetStandardErrorsAndChangeNothing_data()
{
    QTest::addColumn<QStringList>("call");
    QTest::addColumn<QString>("error");

    const QString player = playerInterface + ".";
    const QString props = QStringLiteral("org.freedesktop.DBus.Properties.");
    const QString set = props + "Set";
    const QString standard = QStringLiteral("org.freedesktop.DBus.Error.");
    // A call whose arguments fit no method is, to QtDBus, a call of a
    // method that is not there.
    QTest::newRow("unknown method") << QStringList { player + "Rewind" } << standard + "UnknownMethod";
    // dbus-send takes interface and method as one word and splits it at the last dot: method Next
    // of interface org.example.Nothing.
    QTest::newRow("unknown interface") << QStringList { "org.example.Nothing.Next" } << standard + "UnknownInterface";
    QTest::newRow("Seek with a string") << QStringList { player + "Seek", "string:10" } << standard + "UnknownMethod";
    QTest::newRow("Seek without offset") << QStringList { player + "Seek" } << standard + "UnknownMethod";
    QTest::newRow("Next with an argument") << QStringList { player + "Next", "int32:1" } << standard + "UnknownMethod";
    // The text is a valid track id, but the method asks for an object path, which is a type of its
    // own in D-Bus.
    QTest::newRow("SetPosition with a string track id")
        << QStringList { player + "SetPosition", "string:" + trackPrefix + "0", "int64:1000000" } << standard + "UnknownMethod";
    QTest::newRow("PlaybackStatus is read-only")
        << QStringList { set, "string:" + playerInterface, "string:PlaybackStatus", "variant:string:Playing" }
        << standard + "PropertyReadOnly";
    QTest::newRow("Position is read-only")
        << QStringList { set, "string:" + playerInterface, "string:Position", "variant:int64:20000000" }
        << standard + "PropertyReadOnly";
    QTest::newRow("no LoopStatus to write")
        << QStringList { set, "string:" + playerInterface, "string:LoopStatus", "variant:string:None" }
        << standard + "UnknownProperty";
    QTest::newRow("no Shuffle to read")
        << QStringList { props + "Get", "string:" + playerInterface, "string:Shuffle" } << standard + "UnknownProperty";
    // The property exists on another interface. If the name alone counted, the volume would drop
    // to 0, which the comparison with volumeBefore would show.
    QTest::newRow("Volume of an unknown interface")
        << QStringList { set, "string:org.example.Nothing", "string:Volume", "variant:double:0" }
        << standard + "UnknownInterface";
    // QtDBus's own answer when a value cannot be taken as the property's type.
    QTest::newRow("Volume as a word")
        << QStringList { set, "string:" + playerInterface, "string:Volume", "variant:string:loud" }
        << "org.qtproject.QtDBus.Error.InternalError";
    // Only songs already in the queue can be opened this way, which is how startSong() uses the
    // same call.
    QTest::newRow("OpenUri outside the queue")
        << QStringList { player + "OpenUri", "string:file:///etc/passwd" } << standard + "NotSupported";
}

void TestMprisRemote::badCallsGetStandardErrorsAndChangeNothing()
{
    QFETCH(QStringList, call);
    QFETCH(QString, error);

    pauseAtSevenSeconds();
    if (QTest::currentTestFailed())
        return;
    // Read after the setup has paused the song, so that any difference afterwards comes from the
    // bad call.
    const QString volumeBefore = playerctl({ "volume" });
    const double positionBefore = positionSeconds();

    const Result result = dbusSend(call);
    QVERIFY(result.exitCode != 0);
    // dbus-send prints "Error <name>: <text>". With the colon included, the whole name must match,
    // not just its beginning.
    QVERIFY2(result.err.startsWith("Error " + error + ":"), qPrintable(result.err));

    QCOMPARE(playerctl({ "status" }), QStringLiteral("Paused"));
    QCOMPARE(trackId(), trackPrefix + "0");
    QCOMPARE(playerctl({ "volume" }), volumeBefore);
    // The song is paused, so the position hardly moves; a SetPosition or Seek that slipped through
    // would shift it by far more than 0.2 s.
    QVERIFY(qAbs(positionSeconds() - positionBefore) < 0.2);
}

void TestMprisRemote::repeatOfASingleSongIsSeeked()
{
    // One 1 s song: at its end the window seeks it back to 0 itself, a jump
    // that no remote call made.
    stopPlayer();
    const QString oneSong = m_tmp.path() + "/one";
    QDir().mkpath(oneSong);
    QVERIFY(QFile::copy(envValue("ORBILOOP_TEST_AUDIO") + "/tone.wav", oneSong + "/tone.wav"));
    startPlayer(oneSong);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(playerctl({ "next" }), QString());
    QCOMPARE(trackId(), trackPrefix + "0");
    clearSeeked();
    QTRY_VERIFY_WITH_TIMEOUT(!seeked().isEmpty(), 20000);
    for (qlonglong value : seeked())
        QVERIFY2(value < 300000, qPrintable(QString::number(value)));
    QCOMPARE(playerctl({ "status" }), QStringLiteral("Playing"));
}

void TestMprisRemote::lengthOfAnEstimatedSongIsToldOnlyForASecondsChange()
{
    // Quiet, then loud: the bitrate of a VBR MP3 with no seek table (no
    // Xing header) changes as it plays, and so does every estimate of its
    // length from it.
    stopPlayer();
    const QString dir = m_tmp.path() + "/vbr";
    QDir().mkpath(dir);
    const QString quiet = dir + "/quiet.wav", loud = dir + "/loud.wav", both = dir + "/both.wav";
    QCOMPARE(run("sox", { "-n", "-r", "44100", "-c", "2", quiet, "synth", "15", "sine", "440", "gain", "-20" }).exitCode, 0);
    QCOMPARE(run("sox", { "-n", "-r", "44100", "-c", "2", loud, "synth", "25", "pinknoise", "gain", "-6" }).exitCode, 0);
    QCOMPARE(run("sox", { quiet, loud, both }).exitCode, 0);
    QCOMPARE(run("lame", { "--quiet", "-V", "4", "-t", both, dir + "/song.mp3" }, 60000).exitCode, 0);
    for (const QString &wav : { quiet, loud, both })
        QFile::remove(wav);
    m_lengthsHeard.clear();
    startPlayer(dir);
    if (QTest::currentTestFailed())
        return;
    // Playing on, and seeking about, as a listener does.
    for (int seconds : { 12, 30, 5, 20 }) {
        QTest::qWait(1000);
        QCOMPARE(playerctl({ "position", QString::number(seconds) }), QString());
    }
    QTest::qWait(1500);
    QStringList told;
    for (qlonglong lengthUs : m_lengthsHeard)
        told << QString::number(lengthUs / 1000);
    qInfo("Metadata told %d times, lengths (ms) %s", m_lengthsHeard.size(), qPrintable(told.join(' ')));
    // Told once it is known, again only for a change of a second or more
    // (this file's estimates wander by tens of seconds as the bitrate
    // changes, and by less than one between those jumps), and the last one
    // told is the one the player reads.
    QVERIFY2(!m_lengthsHeard.isEmpty() && m_lengthsHeard.last() > 0, qPrintable(told.join(' ')));
    for (int i = 1; i < m_lengthsHeard.size(); ++i) {
        if (m_lengthsHeard.at(i - 1) > 0)
            QVERIFY2(qAbs(m_lengthsHeard.at(i) - m_lengthsHeard.at(i - 1)) >= 1000000, qPrintable(told.join(' ')));
    }
    const qlonglong readUs = qdbus_cast<QVariantMap>(property("Metadata").value<QDBusArgument>())
                                     .value("mpris:length").toLongLong();
    QCOMPARE(readUs, m_lengthsHeard.last());
}

void TestMprisRemote::pauseAndResumeAreNotSeeks()
{
    ensureSong(0);
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY(property("CanSeek").toBool());
    QCOMPARE(playerctl({ "position", "2" }), QString());
    QTRY_VERIFY(seeked().contains(2000000));
    clearSeeked();
    for (int round = 0; round < 3; ++round) {
        QCOMPARE(playerctl({ "pause" }), QString());
        QTRY_COMPARE(playerctl({ "status" }), QStringLiteral("Paused"));
        // The pause has to last: time paused is time the song did not move.
        QTest::qWait(1000);
        const double resumedAt = positionSeconds();
        QCOMPARE(playerctl({ "play" }), QString());
        QTRY_COMPARE(playerctl({ "status" }), QStringLiteral("Playing"));
        // Several position reports after the resume; a resume that the
        // sound stack leaves standing still is loaded again by the player
        // where it stood, which is no Seeked either.
        QVERIFY2(waitFor([&] { return positionSeconds() > resumedAt + 1.0; }, 10000),
                 qPrintable(QStringLiteral("playback did not move on after resume %1").arg(round + 1)));
    }
    seekFence(1);
    QCOMPARE(seeked(), QList<qlonglong> { 1000000 });
}

void TestMprisRemote::tagsPictureAndCountedLengthReachTheLockScreen()
{
    // A tagged MP3 with its own picture and no seek table (its length is
    // counted), and a song without tags whose album has a picture beside it.
    stopPlayer();
    const QString album = m_tmp.path() + "/tagged";
    QDir().mkpath(album);
    const QString fixtures = QString::fromLocal8Bit(qgetenv("ORBILOOP_TEST_AUDIO"));
    const QString cover = album + "/cover source.png";
    Result made = run("ffmpeg", { "-loglevel", "error", "-y", "-f", "lavfi", "-i", "color=c=red:s=16x16", "-frames:v", "1", cover });
    QVERIFY2(made.exitCode == 0, qPrintable(made.err));
    made = run("ffmpeg", { "-loglevel", "error", "-y", "-i", fixtures + "/loud-then-quiet.mp3", "-i", cover, "-map", "0:a",
                           "-map", "1:v", "-c:a", "copy", "-c:v", "png", "-disposition:v", "attached_pic", "-write_xing", "0",
                           "-id3v2_version", "3", "-metadata", "artist=Ann Artist", "-metadata", "album_artist=The Band",
                           "-metadata", "album=A Disc", "-metadata", "track=3/12", "-metadata", "title=A Song",
                           album + "/1 tagged.mp3" });
    QVERIFY2(made.exitCode == 0, qPrintable(made.err));
    // (Six seconds: it must still be the song when its keys are read.)
    QVERIFY(QFile::copy(fixtures + "/low.wav", album + "/2 plain.wav"));
    QVERIFY(QFile::copy(cover, album + "/Folder.JPG"));
    QVERIFY(QFile::remove(cover));
    QFile png(album + "/Folder.JPG");
    QVERIFY(png.open(QIODevice::ReadOnly));
    const QByteArray picture = png.readAll();
    startPlayer(album);
    if (QTest::currentTestFailed())
        return;

    QTRY_COMPARE_WITH_TIMEOUT(metadata().value("xesam:title").toString(), QStringLiteral("A Song"), 10000);
    QVariantMap tagged = metadata();
    QCOMPARE(tagged.value("xesam:artist").toStringList(), QStringList { "Ann Artist" });
    QCOMPARE(tagged.value("xesam:albumArtist").toStringList(), QStringList { "The Band" });
    QCOMPARE(tagged.value("xesam:album").toString(), QStringLiteral("A Disc"));
    QCOMPARE(tagged.value("xesam:trackNumber").userType(), int(QMetaType::Int));
    QCOMPARE(tagged.value("xesam:trackNumber").toInt(), 3);
    // The song's own picture, written for this run in a directory of its
    // own under the runtime directory, never beside the songs.
    const QUrl artUrl(tagged.value("mpris:artUrl").toString());
    QVERIFY2(artUrl.isLocalFile() && artUrl.toLocalFile().startsWith(m_tmp.path() + "/orbiloop-pictures-"),
             qPrintable(artUrl.toString()));
    QFile written(artUrl.toLocalFile());
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), picture);
    // The length its 2298 frames give, not the player's guess.
    QTRY_COMPARE_WITH_TIMEOUT(metadata().value("mpris:length").toLongLong(), qlonglong(60029000), 10000);
    QCOMPARE(QDir(album).entryList(QDir::Files).size(), 3);

    // No tags: the title from the file name, and no key the tags would fill.
    QCOMPARE(playerctl({ "next" }), QString());
    QTRY_COMPARE(trackId(), trackPrefix + "1");
    QTRY_COMPARE(metadata().value("mpris:artUrl").toString(),
                 QUrl::fromLocalFile(album + "/Folder.JPG").toString(QUrl::FullyEncoded));
    const QVariantMap plain = metadata();
    QCOMPARE(plain.value("xesam:title").toString(), QStringLiteral("2 plain"));
    for (const char *key : { "xesam:artist", "xesam:albumArtist", "xesam:album", "xesam:trackNumber" })
        QVERIFY2(!plain.contains(key), key);
    // The picture the last song held went with it; the rest with the run.
    QVERIFY(!QFile::exists(artUrl.toLocalFile()));
    stopPlayer();
    QCOMPARE(QDir(m_tmp.path()).entryList({ "orbiloop-pictures-*" }, QDir::AllEntries | QDir::Hidden), QStringList());
}

void TestMprisRemote::quickPressesAndSeeksAreToldAFewTimesASecond()
{
    ensureSong(0);
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY(property("CanSeek").toBool());
    seekFence(1);
    clearSeeked();
    m_changedAtMs.clear();
    const qint64 startMs = m_clock.elapsed();
    // Nine presses as fast as a hand (or a stuck headset button) makes them:
    // playing, then paused at the end.
    for (int press = 0; press < 9; ++press)
        QCOMPARE(playerctl({ "play-pause" }), QString());
    // Seeks among them, each told at once, not with the next publication.
    for (int seconds = 3; seconds <= 11; seconds += 2) {
        QCOMPARE(playerctl({ "position", QString::number(seconds) }), QString());
        QTRY_VERIFY_WITH_TIMEOUT(seeked().contains(qlonglong(seconds) * 1000000), 1000);
        QCOMPARE(playerctl({ "play-pause" }), QString());
    }
    const qint64 burstMs = m_clock.elapsed() - startMs;
    // Five more presses in all: it ends playing, where the last seek went.
    QTest::qWait(1000);

    const int most = mostWithin(m_changedAtMs, 1000);
    const QByteArray figures = QByteArray::number(m_changedAtMs.size()) + " PropertiesChanged for 14 presses and 5 seeks in "
                               + QByteArray::number(burstMs) + " ms, at most " + QByteArray::number(most)
                               + " within a second";
    qInfo("%s", figures.constData());
    // Told 250 ms apart at least, five fit in a second as the player sends
    // them; here they are timed as this suite reads them, after each
    // playerctl it waits for, so a loaded machine can bring a sixth into the
    // same second. Without the coalescing every press and seek is told,
    // well over ten.
    QVERIFY2(most <= 6, figures.constData());
    // Nothing lost: the last status told is the player's.
    QCOMPARE(m_changed.value("PlaybackStatus").toString(), QStringLiteral("Playing"));
    QCOMPARE(property("PlaybackStatus").toString(), QStringLiteral("Playing"));
    QCOMPARE(playerctl({ "status" }), QStringLiteral("Playing"));
    QVERIFY2(positionSeconds() >= 11.0 && positionSeconds() < 14.0, qPrintable(QString::number(positionSeconds())));
}

void TestMprisRemote::noSessionBusRunsWithoutRemoteControl()
{
    stopPlayer();
    QProcessEnvironment env = playerEnvironment(m_songsDir);
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + m_tmp.path() + "/no-bus-here");
    m_player.setProcessEnvironment(env);
    m_log.clear();
    startGuarded(m_player, envValue("ORBILOOP_PROGRAM"), QStringList());
    QVERIFY(m_player.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(playerLog().contains("MpvController::onStateChanged -> \"playing\""), startTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(playerLog().contains("View shown, entering event loop"), startTimeoutMs);
    QCOMPARE(playerLog().count("MPRIS"), 1);
    QVERIFY(playerLog().contains("MPRIS remote control off: no session bus\n"));
    QCOMPARE(m_player.state(), QProcess::Running);
    stopPlayer();
}

// Provides the application object whose event loop delivers the D-Bus signals to
// onPropertiesChanged() and the output of the processes.
QTEST_MAIN(TestMprisRemote)
#include "tst_mprisremote.moc"
