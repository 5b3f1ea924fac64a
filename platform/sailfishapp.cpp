#include "sailfishapp.h"

#include "desktopplatform.h"

#include <QGuiApplication>
#include <QQuickView>
#include <QScreen>

namespace SailfishApp {

QGuiApplication *application(int &argc, char **argv)
{
    DesktopPlatform::preferLightDecoders();
    DesktopPlatform::keepSoundOnPulseAudio();
    DesktopPlatform::keepVideoOutputsIdle();
    return new QGuiApplication(argc, argv);
}

QQuickView *createView()
{
    DesktopPlatform::chooseRenderer();
    QQuickView *view = new QQuickView;
    view->setColor(Qt::black);
    // Full screen must not depend on a window manager honouring the request
    // (a bare X server has none): start out covering the whole screen.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        view->setGeometry(screen->geometry());
    DesktopPlatform::installInto(view->engine());
    return view;
}

}
