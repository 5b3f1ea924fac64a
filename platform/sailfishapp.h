#ifndef SAILFISHAPP_DESKTOP_H
#define SAILFISHAPP_DESKTOP_H

class QGuiApplication;
class QQuickView;

// The two calls of the Sailfish application library that the program uses.
namespace SailfishApp {
QGuiApplication *application(int &argc, char **argv);
QQuickView *createView();
}

#endif
