#ifndef DESKTOPPLATFORM_H
#define DESKTOPPLATFORM_H

class QQmlEngine;

namespace DesktopPlatform {
// Makes "import Sailfish.Silica 1.0" and the theme's cover icons available to
// an engine. createView() does this itself; Qt Quick Test engines call it.
void installInto(QQmlEngine *engine);
}

#endif
