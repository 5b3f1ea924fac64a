// The player window is shown with its remote control already on the session
// bus: at the moment the window becomes visible, the MPRIS name is owned and
// answers. A private bus of the suite's own.

#include "app/startup.h"
#include "remote/mprisservice.h"

#include "testtools.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QProcess>
#include <QQuickView>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

class TestWindowRemote : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void remoteIsThereWhenTheWindowAppears();

private:
    QProcess m_bus;
    QTemporaryDir m_tmp;
};

void TestWindowRemote::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    // timeout: an orphaned bus ends by itself.
    m_bus.start(QStringLiteral("timeout"), { QStringLiteral("120"), QStringLiteral("dbus-daemon"),
                                             QStringLiteral("--session"), QStringLiteral("--nofork"),
                                             QStringLiteral("--print-address=1") });
    QVERIFY2(m_bus.waitForStarted(), "dbus-daemon is missing (Debian: dbus)");
    QTRY_VERIFY_WITH_TIMEOUT(m_bus.canReadLine(), 10000);
    // Before anything asks for the session bus: this one is it.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus.readLine().trimmed());
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    registerOrbiloopTypes();
}

void TestWindowRemote::cleanupTestCase()
{
    m_bus.terminate();
    if (!m_bus.waitForFinished(3000))
        m_bus.kill();
}

void TestWindowRemote::remoteIsThereWhenTheWindowAppears()
{
    // What the remote control needs of the window: its controller and queue.
    const QString qml = tempPath(m_tmp, QStringLiteral("window.qml"));
    QFile file(qml);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("import QtQuick 2.6\nimport orbi.loop 1.0\n"
               "Item { MpvController { id: mpv } PlayQueue { id: queue } }\n");
    file.close();
    QQuickView view;
    view.setSource(QUrl::fromLocalFile(qml));
    QCOMPARE(view.status(), QQuickView::Ready);

    bool shown = false;
    bool nameOwned = false;
    bool playerAnswers = false;
    connect(&view, &QWindow::visibleChanged, this, [&](bool visible) {
        if (!visible || shown)
            return;
        shown = true;
        // Asked the moment the window appears, as a lock screen would.
        QDBusConnection bus = QDBusConnection::sessionBus();
        nameOwned = bus.interface()->isServiceRegistered(MprisService::serviceName);
        QDBusMessage get = QDBusMessage::createMethodCall(MprisService::serviceName, MprisService::objectPath,
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
        get << QStringLiteral("org.mpris.MediaPlayer2.Player") << QStringLiteral("PlaybackStatus");
        // The service answers from this thread: wait with its events running.
        playerAnswers = bus.call(get, QDBus::BlockWithGui, 5000).type() == QDBusMessage::ReplyMessage;
    });
    QObject owner;
    showWithRemoteControl(&view, &owner);
    QTRY_VERIFY(shown);
    QVERIFY2(nameOwned, "the window appeared before its remote control was on the bus");
    QVERIFY(playerAnswers);
}

QTEST_MAIN(TestWindowRemote)
#include "tst_windowremote.moc"
