/*
 * Brings the app up in a fixed order: the log, the application object, the QML types, the view
 * with its context properties, the QML scene, the remote control and the event loop. Each step
 * relies on earlier ones: the scene needs the types and properties while it loads, and the remote
 * control searches the loaded root object.
 */
#include "startup.h"

#include "cleanexit.h"
#include "log.h"
#include "mprisservice.h"
#include "mpvcontroller.h"
#include "pulselevels.h"
#include "screenpresence.h"
#include "sidecarlyrics.h"
#include "songscan.h"

#include <sailfishapp.h>

#include <QFile>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickView>
#include <QUrl>
#include <QtQml>

void registerOrbiloopTypes()
{
    qmlRegisterType<MpvController>("orbi.loop", 1, 0, "MpvController");
    qmlRegisterType<PulseLevels>("orbi.loop", 1, 0, "PulseLevels");
    // The QML engine owns the object that the callback returns, so nothing here deletes it.
    qmlRegisterSingletonType<SidecarLyrics>("orbi.loop", 1, 0, "SidecarLyrics",
        [](QQmlEngine *, QJSEngine *) -> QObject * { return new SidecarLyrics; });
}

extern "C" int sailfishapp_main(int argc, char **argv)
{
    logFile = new QFile(QStringLiteral("/tmp/orbiloop.log"));
    openLogFile(logFile);
    // Installed before the application object is created, so that messages from its construction
    // are handled too.
    qInstallMessageHandler(messageHandler);
    qDebug() << "=== Taolune starting (Silica) ===";

    QGuiApplication *app = SailfishApp::application(argc, argv);
    prepareCleanExit(app);
    QCoreApplication::setApplicationName(QStringLiteral("orbiloop"));
    QCoreApplication::setOrganizationName(QStringLiteral("orbiloop"));
    registerOrbiloopTypes();
    qDebug() << "Types registered, creating Silica view...";

    QQuickView *view = SailfishApp::createView();
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    // The scan runs before the scene loads, because song 0 is started from this list during
    // loading.
    view->rootContext()->setContextProperty(QStringLiteral("songs"), QVariant(findSongs()));
#ifdef SAILFISHAPP_DESKTOP_STANDIN
    const ScreenPresence::Rule seenWhen = ScreenPresence::WindowShown;
#else
    const ScreenPresence::Rule seenWhen = ScreenPresence::WindowShownAndActive;
#endif
    view->rootContext()->setContextProperty(QStringLiteral("screenPresence"),
                                            new ScreenPresence(view, seenWhen, view));

    // A qrc URL loads synchronously: the window's completion handler (which
    // starts song 0) has run and the status is final when this returns.
    view->setSource(QUrl(QStringLiteral("qrc:///qml/orbiloop.qml"), QUrl::TolerantMode));
    // After a failed load there is no scene to show or control, so the app ends before attach().
    if (view->status() == QQuickView::Error) {
        qWarning() << "Failed to load QML";
        return -1;
    }
    // Lock screen, headset buttons and media keys drive the loaded window.
    MprisService::attach(view->rootObject(), app);
    view->showFullScreen();
    qDebug() << "View shown, entering event loop";
    return app->exec();
}
