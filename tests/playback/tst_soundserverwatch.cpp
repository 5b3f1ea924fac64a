// The watch over the sound output, on a real PulseAudio daemon of the suite's
// own: what it reports when the daemon goes, comes back and holds its sink,
// and that a daemon that hangs (stopped with SIGSTOP) neither slows the
// screen of a playing player nor holds up its end.

#include "playback/mpvcontroller.h"
#include "playback/soundserverwatch.h"

#include "desktopplatform.h"
#include "privatepulse.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <algorithm>
#include <chrono>
#include <memory>
#include <signal.h>
#include <thread>

namespace {
// A server that goes is noticed when its socket closes; one that comes back
// within the next reconnect, two at the most on a loaded machine.
constexpr int noticeTimeoutMs = 3000;
// Long enough for the player to find its song standing (2.5 s) and to load
// it again while the server hangs: what used to freeze the screen.
constexpr int hangMs = 5000;
constexpr int sampleMs = 2000;
}

class TestSoundServerWatch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void reportsTheServerGoingAndComingBack();
    void reportsAHeldSinkAndNoSink();
    void hungServerLeavesTheScreenDrawing();
    void endsAtOnceWithAHungServer();

private:
    QString pulseDir() const { return m_scratch.path() + QStringLiteral("/pulse"); }
    // Long enough to play on past a hang without reaching its end.
    QString longSong() const { return m_scratch.path() + QStringLiteral("/long.wav"); }
    bool harness(const QString &command);
    bool pactl(const QStringList &args);
    // Stops or continues the daemon (SIGSTOP, SIGCONT).
    bool signalServer(int signal);

    QTemporaryDir m_scratch;
    bool m_stopped = false;
    pid_t m_serverPid = 0;
};

bool TestSoundServerWatch::harness(const QString &command)
{
    return PrivatePulse::run(command, pulseDir());
}

bool TestSoundServerWatch::pactl(const QStringList &args)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), args);
    return process.waitForFinished(10000) && process.exitCode() == 0;
}

bool TestSoundServerWatch::signalServer(int signal)
{
    QFile pidFile(pulseDir() + QStringLiteral("/pid"));
    if (!pidFile.open(QIODevice::ReadOnly))
        return false;
    const pid_t pid = pid_t(pidFile.readAll().trimmed().toLongLong());
    if (pid <= 0 || ::kill(pid, signal) != 0)
        return false;
    m_serverPid = pid;
    m_stopped = signal == SIGSTOP;
    return true;
}

void TestSoundServerWatch::initTestCase()
{
    qRegisterMetaType<SoundServer::Output>();
    QVERIFY(m_scratch.isValid());
    QCOMPARE(QProcess::execute(QStringLiteral("sox"),
                               { QStringLiteral("-q"), QStringLiteral("-n"), QStringLiteral("-r"),
                                 QStringLiteral("48000"), QStringLiteral("-c"), QStringLiteral("2"), longSong(),
                                 QStringLiteral("synth"), QStringLiteral("30"), QStringLiteral("sine"),
                                 QStringLiteral("300"), QStringLiteral("gain"), QStringLiteral("-6") }),
             0);
    // Stopped, killed and restarted here: a daemon of the suite's own.
    PrivatePulse::use(pulseDir());
    DesktopPlatform::keepSoundOnPulseAudio();
}

void TestSoundServerWatch::init()
{
    QVERIFY(harness(QStringLiteral("start")));
}

void TestSoundServerWatch::cleanup()
{
    if (m_stopped)
        signalServer(SIGCONT);
    harness(QStringLiteral("stop"));
}

void TestSoundServerWatch::reportsTheServerGoingAndComingBack()
{
    SoundServerWatch watch;
    QSignalSpy changes(&watch, &SoundServerWatch::outputChanged);
    // Working from the start, and so nothing to announce.
    QCOMPARE(watch.output(), SoundServer::Output::Working);

    for (int round = 0; round < 2; ++round) {
        QVERIFY(harness(QStringLiteral("stop")));
        QTRY_COMPARE_WITH_TIMEOUT(watch.output(), SoundServer::Output::Away, noticeTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(changes.count(), 1, noticeTimeoutMs);
        QCOMPARE(changes.takeFirst().at(0).value<SoundServer::Output>(), SoundServer::Output::Away);
        // Staying away, it is asked again and again, but nothing is said.
        QTest::qWait(3 * SoundServerWatch::reconnectMs);
        QCOMPARE(changes.count(), 0);

        QElapsedTimer back;
        QVERIFY(harness(QStringLiteral("start")));
        back.start();
        QTRY_COMPARE_WITH_TIMEOUT(watch.output(), SoundServer::Output::Working, noticeTimeoutMs);
        QVERIFY2(back.elapsed() < 1000, qPrintable(QString::number(back.elapsed())));
        QTRY_COMPARE_WITH_TIMEOUT(changes.count(), 1, noticeTimeoutMs);
        QCOMPARE(changes.takeFirst().at(0).value<SoundServer::Output>(), SoundServer::Output::Working);
    }
}

void TestSoundServerWatch::reportsAHeldSinkAndNoSink()
{
    SoundServerWatch watch;
    QSignalSpy changes(&watch, &SoundServerWatch::outputChanged);
    const QString sink = QStringLiteral("sink.primary_output");
    QVERIFY(pactl({ QStringLiteral("suspend-sink"), sink, QStringLiteral("1") }));
    QTRY_COMPARE_WITH_TIMEOUT(changes.count(), 1, noticeTimeoutMs);
    QCOMPARE(changes.at(0).at(0).value<SoundServer::Output>(), SoundServer::Output::Held);
    QCOMPARE(watch.output(), SoundServer::Output::Held);
    QVERIFY(pactl({ QStringLiteral("suspend-sink"), sink, QStringLiteral("0") }));
    QTRY_COMPARE_WITH_TIMEOUT(changes.count(), 2, noticeTimeoutMs);
    QCOMPARE(changes.at(1).at(0).value<SoundServer::Output>(), SoundServer::Output::Working);

    // A server up with no sink (a restart: its socket first, its sink a
    // moment later) has nowhere to play yet.
    QVERIFY(pactl({ QStringLiteral("unload-module"), QStringLiteral("module-null-sink") }));
    QTRY_COMPARE_WITH_TIMEOUT(watch.output(), SoundServer::Output::Away, noticeTimeoutMs);
    QVERIFY(pactl({ QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                    QStringLiteral("sink_name=") + sink }));
    QTRY_COMPARE_WITH_TIMEOUT(watch.output(), SoundServer::Output::Working, noticeTimeoutMs);
}

namespace {
// The frames a window shows in a stretch of time, and the longest wait
// between two of them.
struct FrameCount
{
    int frames = 0;
    qint64 longestGapMs = 0;
};

FrameCount countFrames(QQuickView &view, int forMs)
{
    FrameCount count;
    QElapsedTimer clock;
    qint64 lastMs = 0;
    QMetaObject::Connection counting = QObject::connect(&view, &QQuickWindow::frameSwapped, [&]() {
        const qint64 now = clock.elapsed();
        count.longestGapMs = std::max(count.longestGapMs, now - lastMs);
        lastMs = now;
        ++count.frames;
    });
    clock.start();
    while (clock.elapsed() < forMs)
        QTest::qWait(10);
    QObject::disconnect(counting);
    count.longestGapMs = std::max(count.longestGapMs, clock.elapsed() - lastMs);
    return count;
}
}

void TestSoundServerWatch::hungServerLeavesTheScreenDrawing()
{
    const QString qml = m_scratch.path() + QStringLiteral("/turning.qml");
    QFile file(qml);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("import QtQuick 2.6\n"
               "Rectangle { width: 240; height: 240; color: 'black'\n"
               "  Rectangle { anchors.centerIn: parent; width: 120; height: 120; color: 'gold'\n"
               "    RotationAnimation on rotation { from: 0; to: 360; duration: 1000; loops: Animation.Infinite } } }\n");
    file.close();
    QQuickView view;
    view.setSource(QUrl::fromLocalFile(qml));
    QCOMPARE(view.status(), QQuickView::Ready);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    MpvController c;
    c.loadFile(longSong());
    QTRY_VERIFY_WITH_TIMEOUT(c.position() > 0.5, 10000);
    const FrameCount before = countFrames(view, sampleMs);
    QVERIFY2(before.frames > 10, qPrintable(QString::number(before.frames)));

    SoundServerWatch watch;
    QVERIFY(signalServer(SIGSTOP));
    // The server goes on after its hang whatever this thread does, so that
    // a screen held up by it is measured, not waited on for ever.
    const pid_t server = m_serverPid;
    std::thread resumer([server]() {
        std::this_thread::sleep_for(std::chrono::milliseconds(hangMs));
        ::kill(server, SIGCONT);
    });
    const FrameCount during = countFrames(view, hangMs - 500);
    // A server that does not answer is as good as away.
    const SoundServer::Output whileHung = watch.output();
    const QString stateWhileHung = c.state();
    const double stoodAt = c.position();
    resumer.join();
    m_stopped = false;
    const double rateBefore = before.frames * 1000.0 / sampleMs;
    const double rateDuring = during.frames * 1000.0 / (hangMs - 500);
    const QByteArray figures = QByteArray("frames a second: ") + QByteArray::number(rateBefore, 'f', 1)
                               + " before, " + QByteArray::number(rateDuring, 'f', 1)
                               + " while the server hangs; longest gap " + QByteArray::number(before.longestGapMs)
                               + " ms before, " + QByteArray::number(during.longestGapMs) + " ms while it hangs";
    qInfo("%s", figures.constData());
    // A frame rate close to the one before, and no moment in which the
    // screen stood: a wait on the server of a few hundred milliseconds, once,
    // is a stutter the eye sees.
    QVERIFY2(rateDuring >= 0.7 * rateBefore, figures.constData());
    QVERIFY2(during.longestGapMs < std::max<qint64>(250, 3 * before.longestGapMs), figures.constData());
    QCOMPARE(whileHung, SoundServer::Output::Away);
    QCOMPARE(stateWhileHung, QStringLiteral("playing"));
    QTRY_COMPARE_WITH_TIMEOUT(watch.output(), SoundServer::Output::Working, noticeTimeoutMs);
    // And the song goes on once the server answers. (Where from is the
    // sink's affair: a null sink renders the time it was stopped in one
    // burst, and the stream's time leaps by as much.)
    QTRY_VERIFY_WITH_TIMEOUT(c.position() > stoodAt + 0.3, 5000);
    QCOMPARE(c.state(), QStringLiteral("playing"));
}

void TestSoundServerWatch::endsAtOnceWithAHungServer()
{
    std::unique_ptr<SoundServerWatch> watch(new SoundServerWatch);
    QSignalSpy changes(watch.get(), &SoundServerWatch::outputChanged);
    // Connected, and the server holding a question unanswered when it ends.
    QTest::qWait(2 * SoundServerWatch::askEveryMs);
    QVERIFY(signalServer(SIGSTOP));
    QTRY_COMPARE_WITH_TIMEOUT(changes.count(), 1, noticeTimeoutMs);
    QElapsedTimer clock;
    clock.start();
    watch.reset();
    QVERIFY2(clock.elapsed() < 100, qPrintable(QString::number(clock.elapsed())));
}

QTEST_MAIN(TestSoundServerWatch)
#include "tst_soundserverwatch.moc"
