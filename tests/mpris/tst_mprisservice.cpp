#include "playback/mpvcontroller.h"
#include "playback/playqueue.h"
#include "remote/mprisservice.h"
#include "testtools.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QProcess>
#include <QQmlContext>
#include <QQmlEngine>
#include <QStandardPaths>
#include <QUrl>
#include <QtTest>

#include <limits>

// The remote control at its edges, through its D-Bus interfaces on a bus of
// the suite's own. The controller is the real one, with songs that do not
// exist: the suite hands it the position and length reports a player would
// send, and reads the seeks the remote asks for from its Seeked signals.
class TestMprisService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void takesAnInstanceNameWhenTheNameIsTaken();
    void seek_data();
    void seek();
    void setPosition_data();
    void setPosition();
    void positionIsTheLastReport();
    void seekedOncePerJump_data();
    void seekedOncePerJump();
    void propertiesChangedCarriesOnlyWhatChanged_data();
    void propertiesChangedCarriesOnlyWhatChanged();
    void burstsAreToldAFewTimesASecondWithTheLatest();

    // Qt Test runs private slots without parameters as test functions, so the parameters of these
    // two keep them from being run as cases. They have to stay slots, because the D-Bus
    // connections find them by signature.
    void onSeeked(qlonglong positionUs);
    void onPropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated);

signals:
    // A PropertiesChanged of the player interface was heard.
    void heardChange();

private:
    // Song `index` loaded afresh and settled (the player has given up on the
    // missing file), standing at `positionMs` of a song of `lengthMs` (0:
    // its length not reported yet).
    void standAt(int index, qint64 positionMs, qint64 lengthMs = songLengthMs);
    void reportPosition(qint64 ms);
    void reportLength(qint64 ms);
    QDBusMessage call(const QString &method, const QVariantList &arguments = QVariantList());
    QVariant property(const QString &name);
    QString trackId(int index) const;
    // Waits until every signal the service sent so far has been heard.
    void fence();
    // The song load given up on (the player reports a missing file from
    // inside the load) and all the remote was told of it, then a clean
    // record of what it heard.
    void settle();
    void waitForLoad();

    // Milliseconds, as the controller's reports are; the D-Bus side counts in microseconds, so
    // this song ends at 36000000 there.
    static constexpr qint64 songLengthMs = 36000;
    static constexpr int songCount = 3;

    QProcess m_busDaemon;
    QString m_serviceName;
    MprisService *m_service = nullptr;
    QQmlEngine *m_engine = nullptr;
    QObject *m_window = nullptr;
    MpvController *m_controller = nullptr;
    PlayQueue *m_queue = nullptr;
    QList<qlonglong> m_seeked;
    QList<QVariantMap> m_changed;
    // When each PropertiesChanged was heard (m_clock).
    QList<qint64> m_changedAtMs;
    QElapsedTimer m_clock;
    // The gap the service is told to keep.
    int m_gapMs = MprisService::shortestPublishGapMs;
};

static const QString objectPath = QStringLiteral("/org/mpris/MediaPlayer2");
static const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
static const QString probeConnection = QStringLiteral("probe");
// Longer than CTest lets the suite run, so that only an orphan meets it.
static const int orphanGuardSeconds = 200;
// The service tells changes at most once in a tenth of the phone's gap, so
// that the rows' fences need not wait it out; the burst, which is about that
// gap, has one long enough that the bus's own delays cannot bunch what it
// told, with all its times in the same proportion to it as on the phone.
static const int rowGapMs = MprisService::shortestPublishGapMs / 10;
static const int burstGapMs = MprisService::shortestPublishGapMs * 2 / 5;

void TestMprisService::initTestCase()
{
    m_clock.start();
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty(), "dbus-daemon is missing (Debian: dbus)");
    m_busDaemon.start(QStringLiteral("timeout"), { QString::number(orphanGuardSeconds), QStringLiteral("dbus-daemon"),
                                                   QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                   QStringLiteral("--print-address=1") });
    QVERIFY(m_busDaemon.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(m_busDaemon.canReadLine(), 10000);
    const QByteArray address = m_busDaemon.readLine().trimmed();
    // Before anything asks for the session bus: this one is it.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);

    QDBusConnection probe = QDBusConnection::connectToBus(QString::fromUtf8(address), probeConnection);
    QVERIFY2(probe.isConnected(), qPrintable(probe.lastError().message()));
    // Another player holds the usual name already.
    QVERIFY(probe.registerService(MprisService::serviceName));

    QVariantList songs;
    for (int i = 0; i < songCount; ++i) {
        const QString path = QStringLiteral("/nonexistent/orbiloop-remote-test/%1 song.wav").arg(i + 1);
        songs << QVariantMap { { QStringLiteral("title"), QStringLiteral("%1 song").arg(i + 1) },
                               { QStringLiteral("path"), path },
                               { QStringLiteral("url"), QUrl::fromLocalFile(path).toString() } };
    }
    m_engine = new QQmlEngine(this);
    m_engine->rootContext()->setContextProperty(QStringLiteral("songs"), songs);
    // What the window holds: the controller and the queue, the queue's
    // choice loaded as the window loads it.
    m_window = new QObject(this);
    QQmlEngine::setContextForObject(m_window, m_engine->rootContext());
    m_controller = new MpvController(m_window);
    m_queue = new PlayQueue(m_window);
    m_queue->setCount(songCount);
    connect(m_queue, &PlayQueue::chosen, this, [this, songs](int index) {
        m_controller->loadFile(songs.at(index).toMap().value(QStringLiteral("url")).toString());
    });

    m_service = MprisService::attach(m_window, this);
    QVERIFY(m_service);
    m_serviceName = MprisService::serviceName + QStringLiteral(".instance")
                    + QString::number(QCoreApplication::applicationPid());
    QVERIFY(probe.connect(m_serviceName, objectPath, playerInterface, QStringLiteral("Seeked"), this,
                          SLOT(onSeeked(qlonglong))));
    QVERIFY(probe.connect(m_serviceName, objectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                          QStringLiteral("PropertiesChanged"), this,
                          SLOT(onPropertiesChanged(QString,QVariantMap,QStringList))));
}

void TestMprisService::cleanupTestCase()
{
    QDBusConnection::disconnectFromBus(probeConnection);
    m_busDaemon.terminate();
    if (!m_busDaemon.waitForFinished(3000))
        m_busDaemon.kill();
}

void TestMprisService::init()
{
    m_gapMs = rowGapMs;
    m_service->setPublishGapMs(m_gapMs);
    m_controller->setVolume(80);
    standAt(0, 10000);
}

// ---- helpers ----------------------------------------------------------------

void TestMprisService::waitForLoad()
{
    // The player gives up on the missing file; the controller, which set
    // "loading", hears no other state (the player never left "stopped").
    QTRY_COMPARE(m_controller->player()->mediaStatus(), QMediaPlayer::InvalidMedia);
}

void TestMprisService::settle()
{
    waitForLoad();
    fence();
    m_seeked.clear();
    m_changed.clear();
}

void TestMprisService::standAt(int index, qint64 positionMs, qint64 lengthMs)
{
    m_queue->load(index);
    settle();
    // With 0 no length is reported, which leaves the freshly loaded song with an unknown length;
    // the "length unknown" rows use this.
    if (lengthMs > 0)
        reportLength(lengthMs);
    reportPosition(positionMs);
    fence();
    // Going from 0 to positionMs can itself count as a jump and send Seeked, and the length
    // changes Metadata. Both belong to the setup, so they are dropped here.
    m_seeked.clear();
    m_changed.clear();
}

void TestMprisService::reportPosition(qint64 ms)
{
    // Called by name through the meta-object, so a renamed slot or another parameter type shows as
    // a failure at run time, not when compiling. Controller and suite share a thread, so the
    // report has been handled when this returns.
    QVERIFY(QMetaObject::invokeMethod(m_controller, "onPositionChanged", Q_ARG(qlonglong, ms)));
}

void TestMprisService::reportLength(qint64 ms)
{
    QVERIFY(QMetaObject::invokeMethod(m_controller, "onDurationChanged", Q_ARG(qlonglong, ms)));
}

QDBusMessage TestMprisService::call(const QString &method, const QVariantList &arguments)
{
    // Splits at the last dot: "org.mpris.MediaPlayer2.Player.Seek" becomes the interface
    // "org.mpris.MediaPlayer2.Player" and the member "Seek".
    const int dot = method.lastIndexOf(QLatin1Char('.'));
    QDBusMessage message = QDBusMessage::createMethodCall(m_serviceName, objectPath, method.left(dot), method.mid(dot + 1));
    message.setArguments(arguments);
    // The service answers from this very thread: wait with its events running.
    return QDBusConnection(probeConnection).call(message, QDBus::BlockWithGui);
}

QVariant TestMprisService::property(const QString &name)
{
    const QDBusMessage reply = call(QStringLiteral("org.freedesktop.DBus.Properties.Get"), { playerInterface, name });
    // Get wraps its value in a D-Bus variant, which is unpacked here. A reply without one gives an
    // invalid QVariant, which reads as false or 0.
    return reply.arguments().value(0).value<QDBusVariant>().variant();
}

QString TestMprisService::trackId(int index) const
{
    return QStringLiteral("/org/orbiloop/track/%1").arg(index);
}

void TestMprisService::fence()
{
    // Publications due at once go out; the bus keeps the order, so whatever
    // the service sent before it answers a call is heard before the answer.
    QCoreApplication::processEvents();
    property(QStringLiteral("Volume"));
    // One held back (changes are told at most once in the gap) goes out
    // within that time: the fence wakes as it is told. One that finds
    // nothing changed after all (a volume set and set back) tells nothing,
    // and is seen done as its time is up.
    if (m_service->changesPending()) {
        QSignalSpy told(m_service, &MprisService::playerPropertiesChanged);
        told.wait(m_gapMs);
        QVERIFY(waitFor([this]() { return !m_service->changesPending(); }, 4 * m_gapMs));
        property(QStringLiteral("Volume"));
    }
    QCoreApplication::processEvents();
}

void TestMprisService::onSeeked(qlonglong positionUs)
{
    m_seeked << positionUs;
}

void TestMprisService::onPropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &)
{
    if (interface != playerInterface)
        return;
    QVariantMap plain;
    for (auto it = changed.constBegin(); it != changed.constEnd(); ++it) {
        QVariant value = it.value();
        if (value.userType() == qMetaTypeId<QDBusArgument>())
            value = qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
        plain.insert(it.key(), value);
    }
    m_changed << plain;
    m_changedAtMs << m_clock.elapsed();
    emit heardChange();
}

// ---- the cases --------------------------------------------------------------

void TestMprisService::takesAnInstanceNameWhenTheNameIsTaken()
{
    const QStringList names = QDBusConnection(probeConnection).interface()->registeredServiceNames();
    QVERIFY2(names.contains(m_serviceName), qPrintable(names.join(QLatin1Char(' '))));
    // Reading a property shows that the object answers under this name, beyond the name being
    // registered.
    QCOMPARE(property(QStringLiteral("CanControl")).toBool(), true);
}

void TestMprisService::seek_data()
{
    QTest::addColumn<qint64>("lengthMs");
    QTest::addColumn<qlonglong>("offsetUs");
    // Where the song then stands (-1: nowhere new), and which song plays.
    QTest::addColumn<qlonglong>("seekedUs");
    QTest::addColumn<int>("song");

    // From 10 s of a 36 s song.
    const qlonglong leftUs = (songLengthMs - 10000) * 1000;
    const qlonglong max = std::numeric_limits<qlonglong>::max();
    const qlonglong min = std::numeric_limits<qlonglong>::min();
    QTest::newRow("forward") << songLengthMs << qlonglong(5000000) << qlonglong(15000000) << 0;
    // 26000000 us are left after 10 s, so this offset is 25999999 and the song then stands at
    // 35999999.
    QTest::newRow("to 1 us before the end") << songLengthMs << leftUs - 1 << songLengthMs * 1000 - 1 << 0;
    QTest::newRow("exactly to the end is the next song") << songLengthMs << leftUs << qlonglong(-1) << 1;
    QTest::newRow("past the end is the next song") << songLengthMs << leftUs + 1 << qlonglong(-1) << 1;
    // 10000000 plus this offset does not fit in a qlonglong, so the row also covers a sum that
    // would overflow.
    QTest::newRow("the largest offset is the next song") << songLengthMs << max << qlonglong(-1) << 1;
    QTest::newRow("back") << songLengthMs << qlonglong(-4000000) << qlonglong(6000000) << 0;
    QTest::newRow("back exactly to the start") << songLengthMs << qlonglong(-10000000) << qlonglong(0) << 0;
    QTest::newRow("back past the start is the start") << songLengthMs << qlonglong(-10000001) << qlonglong(0) << 0;
    QTest::newRow("the smallest offset is the start") << songLengthMs << min << qlonglong(0) << 0;
    QTest::newRow("length unknown: forward does nothing") << qint64(0) << qlonglong(5000000) << qlonglong(-1) << 0;
    QTest::newRow("length unknown: past any end does nothing") << qint64(0) << max << qlonglong(-1) << 0;
    QTest::newRow("length unknown: back does nothing") << qint64(0) << min << qlonglong(-1) << 0;
}

void TestMprisService::seek()
{
    QFETCH(qint64, lengthMs);
    QFETCH(qlonglong, offsetUs);
    QFETCH(qlonglong, seekedUs);
    QFETCH(int, song);

    // init() left song 0 at 10 s with its length known.
    if (lengthMs != songLengthMs)
        standAt(0, 10000, lengthMs);
    QCOMPARE(property(QStringLiteral("CanSeek")).toBool(), lengthMs > 0);
    const QDBusMessage reply = call(playerInterface + QStringLiteral(".Seek"), { offsetUs });
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    QCOMPARE(m_queue->currentIndex(), song);
    if (song != 0)
        settle();
    else
        fence();
    QCOMPARE(m_seeked, seekedUs < 0 ? QList<qlonglong>() : QList<qlonglong> { seekedUs });
}

void TestMprisService::setPosition_data()
{
    QTest::addColumn<qint64>("lengthMs");
    QTest::addColumn<int>("track");
    QTest::addColumn<qlonglong>("positionUs");
    QTest::addColumn<bool>("moves");

    const qlonglong endUs = songLengthMs * 1000;
    QTest::newRow("within") << songLengthMs << 0 << qlonglong(20000000) << true;
    QTest::newRow("the start") << songLengthMs << 0 << qlonglong(0) << true;
    QTest::newRow("1 us before the start") << songLengthMs << 0 << qlonglong(-1) << false;
    QTest::newRow("1 us before the end") << songLengthMs << 0 << endUs - 1 << true;
    // Differs from Seek, where reaching the end moves on to the next song: here the end itself,
    // 36000000, is still a valid position, and one more microsecond is ignored.
    QTest::newRow("exactly the end") << songLengthMs << 0 << endUs << true;
    QTest::newRow("1 us past the end") << songLengthMs << 0 << endUs + 1 << false;
    QTest::newRow("the largest position") << songLengthMs << 0 << std::numeric_limits<qlonglong>::max() << false;
    QTest::newRow("the smallest position") << songLengthMs << 0 << std::numeric_limits<qlonglong>::min() << false;
    // Song 0 is playing, so a request that names track 1 has to be ignored although the position
    // itself would be valid.
    QTest::newRow("another song") << songLengthMs << 1 << qlonglong(20000000) << false;
    QTest::newRow("length unknown") << qint64(0) << 0 << qlonglong(20000000) << false;
    QTest::newRow("length unknown, the start") << qint64(0) << 0 << qlonglong(0) << false;
}

void TestMprisService::setPosition()
{
    QFETCH(qint64, lengthMs);
    QFETCH(int, track);
    QFETCH(qlonglong, positionUs);
    QFETCH(bool, moves);

    // init() left song 0 at 10 s with its length known.
    if (lengthMs != songLengthMs)
        standAt(0, 10000, lengthMs);
    const QDBusMessage reply = call(playerInterface + QStringLiteral(".SetPosition"),
                                    { QVariant::fromValue(QDBusObjectPath(trackId(track))), positionUs });
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    fence();
    QCOMPARE(m_seeked, moves ? QList<qlonglong> { positionUs } : QList<qlonglong>());
    QCOMPARE(m_queue->currentIndex(), 0);
}

void TestMprisService::positionIsTheLastReport()
{
    // The player has no song to play: asked itself, it would say 0.
    reportPosition(12345);
    QCOMPARE(property(QStringLiteral("Position")).toLongLong(), qlonglong(12345000));
    reportPosition(35999);
    QCOMPARE(property(QStringLiteral("Position")).toLongLong(), qlonglong(35999000));
}

void TestMprisService::seekedOncePerJump_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QList<qlonglong>>("seeked");

    QTest::newRow("another song") << "next" << QList<qlonglong>();
    QTest::newRow("a song chosen by its row") << "load 2" << QList<qlonglong>();
    // Loading the current song again leaves the track as it is, so a remote could not tell the
    // return from 10 s to 0 by a new track id; a new song announces itself in Metadata instead.
    QTest::newRow("the same song from its start") << "load 0" << QList<qlonglong> { 0 };
    QTest::newRow("a jump seen in the reports") << "report 30000" << QList<qlonglong> { 30000000 };
    QTest::newRow("a jump back seen in the reports") << "report 2000" << QList<qlonglong> { 2000000 };
    QTest::newRow("no jump: the same place reported") << "report 10000" << QList<qlonglong>();
    // From 10 s the seek leads to 15000000. The player's later report of 15000 ms is the same
    // place and must not cause a second signal.
    QTest::newRow("our own seek, then its report") << "seek 5000000" << QList<qlonglong> { 15000000 };
}

void TestMprisService::seekedOncePerJump()
{
    QFETCH(QString, action);
    QFETCH(QList<qlonglong>, seeked);

    const QStringList words = action.split(QLatin1Char(' '));
    if (words.at(0) == QLatin1String("next")) {
        call(playerInterface + QStringLiteral(".Next"));
    } else if (words.at(0) == QLatin1String("load")) {
        m_queue->load(words.at(1).toInt());
    } else if (words.at(0) == QLatin1String("report")) {
        reportPosition(words.at(1).toLongLong());
    } else {
        call(playerInterface + QStringLiteral(".Seek"), { words.at(1).toLongLong() });
        // The player then reports the place it was sent to.
        reportPosition(15000);
    }
    if (words.at(0) == QLatin1String("next") || words.at(0) == QLatin1String("load")) {
        // A new load: its player's reports come in, then its length.
        waitForLoad();
        // Stands in for the reports of a song that did load, with its start as the first position;
        // for a new song this drop from 10 s to 0 must not count as a jump.
        reportLength(songLengthMs);
        reportPosition(0);
    }
    fence();
    // Compares the whole list, so a missing, repeated or additional signal fails as well as a
    // wrong position.
    QCOMPARE(m_seeked, seeked);
}

void TestMprisService::propertiesChangedCarriesOnlyWhatChanged_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("changed");

    QTest::newRow("volume") << "volume 50" << QStringList { "Volume" };
    QTest::newRow("the same volume") << "volume 80" << QStringList();
    QTest::newRow("a position report") << "report 11000" << QStringList();
    QTest::newRow("the same length again") << "length 36000" << QStringList();
    QTest::newRow("another length") << "length 40000" << QStringList { "Metadata" };
    // Estimated afresh with every report (a VBR MP3 without a seek table),
    // the length is told again only once it has moved by a second.
    QTest::newRow("0.999 s longer") << "length 36999" << QStringList();
    QTest::newRow("1 s longer") << "length 37000" << QStringList { "Metadata" };
    QTest::newRow("0.999 s shorter") << "length 35001" << QStringList();
    QTest::newRow("1 s shorter") << "length 35000" << QStringList { "Metadata" };
    QTest::newRow("estimates wandering within a second") << "length 36400 35200 36900 35100 36000"
                                                         << QStringList();
    QTest::newRow("estimates creeping a second away") << "length 36400 36800 37000" << QStringList { "Metadata" };
    QTest::newRow("another song, its length unknown") << "next" << QStringList { "CanSeek", "Metadata" };
}

void TestMprisService::propertiesChangedCarriesOnlyWhatChanged()
{
    QFETCH(QString, action);
    QFETCH(QStringList, changed);

    const QStringList words = action.split(QLatin1Char(' '));
    if (words.at(0) == QLatin1String("volume"))
        m_controller->setVolume(words.at(1).toInt());
    else if (words.at(0) == QLatin1String("report"))
        reportPosition(words.at(1).toLongLong());
    else if (words.at(0) == QLatin1String("length"))
        for (int i = 1; i < words.size(); ++i)
            reportLength(words.at(i).toLongLong());
    else
        m_queue->next();
    if (words.at(0) == QLatin1String("next"))
        waitForLoad();
    QTest::qWait(50);
    fence();

    QStringList heard;
    for (const QVariantMap &one : m_changed)
        heard += one.keys();
    heard.sort();
    QCOMPARE(heard, changed);
    if (changed.contains(QStringLiteral("Metadata"))) {
        const QVariantMap metadata = m_changed.last().value(QStringLiteral("Metadata")).toMap();
        QCOMPARE(metadata.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path(),
                 trackId(m_queue->currentIndex()));
    }
}

void TestMprisService::burstsAreToldAFewTimesASecondWithTheLatest()
{
    // What a VBR MP3 without a seek table and a busy hand do for eight
    // gaps: a new length estimate with every report, position reports,
    // volume steps, and now and then a seek. Times are in proportion to the
    // gap: on the phone, two seconds of reports every 10 ms, judged by the
    // second.
    m_gapMs = burstGapMs;
    m_service->setPublishGapMs(m_gapMs);
    const auto scaled = [this](int phoneMs) { return phoneMs * m_gapMs / MprisService::shortestPublishGapMs; };
    const int windowMs = scaled(1000);
    m_changedAtMs.clear();
    m_seeked.clear();
    const qint64 startMs = m_clock.elapsed();
    qint64 lastLengthMs = songLengthMs;
    int seeks = 0;
    qint64 positionMs = 10000;
    for (int i = 0; i < 200; ++i) {
        lastLengthMs = songLengthMs + (i % 5) * 700 - 1400;
        reportLength(lastLengthMs);
        positionMs += 10;
        reportPosition(positionMs);
        m_controller->setVolume(40 + i % 30);
        if (i % 40 == 20) {
            positionMs = 2000 + i * 10;
            const qlonglong toUs = qlonglong(positionMs) * 1000;
            call(playerInterface + QStringLiteral(".SetPosition"),
                 { QVariant::fromValue(QDBusObjectPath(trackId(0))), toUs });
            // A seek is told at once, not with the next publication.
            ++seeks;
            QTRY_COMPARE_WITH_TIMEOUT(m_seeked.size(), seeks, scaled(100));
            QCOMPARE(m_seeked.last(), toUs);
        }
        QTest::qWait(scaled(10));
    }
    const qint64 burstMs = m_clock.elapsed() - startMs;
    QTest::qWait(2 * m_gapMs);

    // No stretch (a second on the phone) in which more than a few went out.
    const QList<qint64> atMs = m_changedAtMs;
    const int most = mostWithin(atMs, windowMs);
    const QByteArray figures = QByteArray::number(atMs.size()) + " PropertiesChanged in "
                               + QByteArray::number(burstMs) + " ms, at most " + QByteArray::number(most)
                               + " within " + QByteArray::number(windowMs) + " ms";
    qInfo("%s", figures.constData());
    QVERIFY2(most <= windowMs / m_gapMs + 1, figures.constData());
    QVERIFY2(atMs.size() >= 2, figures.constData());

    // Nothing lost: the last values heard are the player's own.
    QVariantMap latest;
    for (const QVariantMap &one : m_changed)
        for (auto it = one.constBegin(); it != one.constEnd(); ++it)
            latest.insert(it.key(), it.value());
    QCOMPARE(qRound(latest.value(QStringLiteral("Volume")).toDouble() * 100), m_controller->volume());
    const qlonglong heardLengthUs = latest.value(QStringLiteral("Metadata")).toMap()
                                            .value(QStringLiteral("mpris:length")).toLongLong();
    QVERIFY2(qAbs(heardLengthUs - lastLengthMs * 1000) < MprisService::lengthStepUs,
             qPrintable(QString::number(heardLengthUs)));
}

QTEST_MAIN(TestMprisService)
#include "tst_mprisservice.moc"
