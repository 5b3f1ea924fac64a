#ifndef SCREENPICTURE_H
#define SCREENPICTURE_H

#include "screengeometry.h"

#include <QImage>

// The picture of the whole player screen: the gold trigram ring with its 40
// cyan bars around the covered disc, and the painted controls under the
// window's hot spots. Everything is placed from the screen geometry.
namespace ScreenPicture {

// disc is the turning disc's picture; the same disc is painted beneath it.
QImage paint(const ScreenGeometry &geometry, const QImage &disc);

} // namespace ScreenPicture

#endif
