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
#include "library/placewatch.h"
#include "library/songdetails.h"
#include "library/songlist.h"
#include "library/songscan.h"
#include "playback/accurateseeksink.h"

#include <sailfishapp.h>

#include <QDBusConnection>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickView>
#include <QUrl>
#include <QtQml>

#include <future>

namespace {

// What the window's creation would otherwise wait for, done while the scan
// still runs: the font configuration (the first text laid out waits for it),
// GStreamer's initialisation with its plugin registry (the first player
// waits for it) and the session bus connection (the accessibility bridge
// waits for it as the first items are made, and the remote controls use it;
// where there is no bus, D-Bus first tries to start one). GStreamer reads its
// environment then, so this comes after the application object, whose making
// sets it.
void prepareForTheWindow()
{
    QFontDatabase().families();
    AccurateSeekSink::registerElement();
    QDBusConnection::sessionBus();
}

// Begins the compiled window as setSource would, but at the view's size: its
// objects are made, and the bindings that lay it out wait for
// finishWindow(). Created at 0 x 0 and resized after, every text would be
// laid out twice, first in the fonts and widths a window of no size gives
// it. Where the view has no size yet, the view sizes it as before. Null if
// the window cannot be made.
QObject *beginWindowAtViewSize(QQuickView *view, QQmlComponent *window)
{
    QObject *root = window->isReady() ? window->beginCreate(view->rootContext()) : nullptr;
    QQuickItem *item = qobject_cast<QQuickItem *>(root);
    if (item && !view->size().isEmpty()) {
        item->setWidth(view->width());
        item->setHeight(view->height());
    }
    return root;
}

// Evaluates the window's bindings, runs its completion handlers and hands it
// to the view, whose status is then final.
void finishWindow(QQuickView *view, QQmlComponent *window, QObject *root)
{
    if (root)
        window->completeCreate();
    view->setContent(window->url(), window, root);
}

} // namespace

void showWithRemoteControl(QQuickView *view, QObject *owner)
{
    // Lock screen, headset buttons and media keys drive the loaded window,
    // and they do from the moment it can be seen: the lock screen offers a
    // player's controls as it appears, and a press that comes with the
    // window must find it.
    MprisService::attach(view->rootObject(), owner);
    view->showFullScreen();
}

void registerOrbiloopTypes()
{
    qmlRegisterType<MpvController>("orbi.loop", 1, 0, "MpvController");
    qmlRegisterType<PulseLevels>("orbi.loop", 1, 0, "PulseLevels");
    qmlRegisterType<PlayQueue>("orbi.loop", 1, 0, "PlayQueue");
    qmlRegisterType<PlaceWatch>("orbi.loop", 1, 0, "PlaceWatch");
    qmlRegisterType<SongDetails>("orbi.loop", 1, 0, "SongDetails");
    qmlRegisterSingletonType<SidecarLyrics>("orbi.loop", 1, 0, "SidecarLyrics",
        [](QQmlEngine *, QJSEngine *) -> QObject * { return new SidecarLyrics; });
    qmlRegisterSingletonType<SongList>("orbi.loop", 1, 0, "SongList",
        [](QQmlEngine *engine, QJSEngine *) -> QObject * { return new SongList(engine); });
}

extern "C" int sailfishapp_main(int argc, char **argv)
{
    return runProgram(argc, argv, QString::fromLatin1(logFilePath));
}

int runProgram(int argc, char **argv, const QString &logPath)
{
    logFile = new QFile(logPath);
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
    // (on the desktop that includes asking OpenGL which renderer it has) and
    // as much of the window as needs no song.
    std::future<SongLibrary> scan = std::async(std::launch::async, [] {
        return scanLibrary(SongScan::cardMountRoots());
    });
    QQuickView *view = SailfishApp::createView();
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    const QUrl source(QStringLiteral("qrc:///qml/orbiloop.qml"), QUrl::TolerantMode);
    // Compiling needs no song. A qrc URL compiles synchronously.
    QQmlComponent *window = new QQmlComponent(view->engine(), source, view);
    prepareForTheWindow();
    QQmlContext *context = view->rootContext();
    context->setContextProperty(QStringLiteral("screenPresence"),
                                new ScreenPresence(view, PlatformRules::screenSeenRule(), view));
    // The window's objects need no song either: they are made while the scan
    // runs. The song list's names are there from the start, so that the list
    // only changes their values, which nothing has read yet.
    SongList::publish(context, SongLibrary());
    QObject *root = beginWindowAtViewSize(view, window);
    SongList::publish(context, scan.get());

    // The window's completion handler (which starts song 0) runs here.
    finishWindow(view, window, root);
    if (view->status() != QQuickView::Ready) {
        qWarning() << "Failed to load QML";
        return -1;
    }
    showWithRemoteControl(view, app);
    qDebug() << "View shown, entering event loop";
    // Leave at once, without the static destructors: why, in cleanexit.h.
    leaveProcess(app->exec());
}
