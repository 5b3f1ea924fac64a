#include "app/startup.h"

#include "app/cleanexit.h"
#include "app/log.h"
#include "remote/mprisservice.h"
#include "playback/mpvcontroller.h"
#include "playback/playqueue.h"
#include "app/platformrules.h"
#include "meter/pulselevels.h"
#include "app/screenpresence.h"
#include "lyrics/sidecarlyrics.h"
#include "library/songlist.h"
#include "library/songscan.h"

#include <sailfishapp.h>

#include <QFile>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickView>
#include <QUrl>
#include <QtQml>

#include <future>

void registerOrbiloopTypes()
{
    qmlRegisterType<MpvController>("orbi.loop", 1, 0, "MpvController");
    qmlRegisterType<PulseLevels>("orbi.loop", 1, 0, "PulseLevels");
    qmlRegisterType<PlayQueue>("orbi.loop", 1, 0, "PlayQueue");
    qmlRegisterSingletonType<SidecarLyrics>("orbi.loop", 1, 0, "SidecarLyrics",
        [](QQmlEngine *, QJSEngine *) -> QObject * { return new SidecarLyrics; });
    qmlRegisterSingletonType<SongList>("orbi.loop", 1, 0, "SongList",
        [](QQmlEngine *engine, QJSEngine *) -> QObject * { return new SongList(engine); });
}

extern "C" int sailfishapp_main(int argc, char **argv)
{
    logFile = new QFile(QStringLiteral("/tmp/orbiloop.log"));
    openLogFile(logFile);
    qInstallMessageHandler(messageHandler);
    qDebug() << "=== Taolune starting (Silica) ===";

    QGuiApplication *app = SailfishApp::application(argc, argv);
    // How the program will end, all of it told in cleanexit.h.
    prepareCleanExit(app);
    QCoreApplication::setApplicationName(QStringLiteral("orbiloop"));
    QCoreApplication::setOrganizationName(QStringLiteral("orbiloop"));
    registerOrbiloopTypes();
    qDebug() << "Types registered, creating Silica view...";

    // The scan only reads the file system, so it runs while the view is made
    // (on the desktop that includes asking OpenGL which renderer it has).
    std::future<SongLibrary> scan = std::async(std::launch::async, scanLibrary);
    QQuickView *view = SailfishApp::createView();
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    const SongLibrary library = scan.get();
    SongList::publish(view->rootContext(), library);
    view->rootContext()->setContextProperty(QStringLiteral("screenPresence"),
                                            new ScreenPresence(view, PlatformRules::screenSeenRule(), view));

    // A qrc URL loads synchronously: the window's completion handler (which
    // starts song 0) has run and the status is final when this returns.
    view->setSource(QUrl(QStringLiteral("qrc:///qml/orbiloop.qml"), QUrl::TolerantMode));
    if (view->status() == QQuickView::Error) {
        qWarning() << "Failed to load QML";
        return -1;
    }
    // Lock screen, headset buttons and media keys drive the loaded window.
    MprisService::attach(view->rootObject(), app);
    view->showFullScreen();
    qDebug() << "View shown, entering event loop";
    // Leave at once, without the static destructors: why, in cleanexit.h.
    leaveProcess(app->exec());
}
