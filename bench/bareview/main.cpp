// The reference for start-up and memory: the least a Qt Quick program does to
// put one full-screen rectangle on the screen. It prints the same line as the
// player when its view is shown, so one stopwatch times both.
//   bench_bareview             one rectangle
//   bench_bareview --playing   the reference for drawing: the player picture
//                              and the turning disc, nothing else
//       ... --shown-size       with both pictures decoded at their shown size
#include <QGuiApplication>
#include <QQmlContext>
#include <QQuickView>
#include <QScreen>
#include <QUrl>
#include <cstdio>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QQuickView view;
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    const bool playing = app.arguments().contains(QStringLiteral("--playing"));
    view.rootContext()->setContextProperty(QStringLiteral("decodeAtShownSize"),
                                           app.arguments().contains(QStringLiteral("--shown-size")));
    view.setSource(QUrl(playing ? QStringLiteral("qrc:///reference.qml") : QStringLiteral("qrc:///bare.qml")));
    if (view.status() == QQuickView::Error)
        return 1;
    // As the player does: without a window manager (Xvfb) a full-screen
    // request alone leaves the window at its default 160 x 160, which would
    // make every figure measured against this view far too small.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        view.setGeometry(screen->geometry());
    view.showFullScreen();
    std::fputs("View shown, entering event loop\n", stderr);
    return app.exec();
}
