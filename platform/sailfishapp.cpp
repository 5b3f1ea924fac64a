#include "sailfishapp.h"

#include "desktopplatform.h"

#include <QGuiApplication>
#include <QQuickView>

namespace SailfishApp {

QGuiApplication *application(int &argc, char **argv)
{
    return new QGuiApplication(argc, argv);
}

QQuickView *createView()
{
    QQuickView *view = new QQuickView;
    view->setColor(Qt::black);
    DesktopPlatform::installInto(view->engine());
    return view;
}

}
