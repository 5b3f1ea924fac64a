#ifndef TAIJIDISC_H
#define TAIJIDISC_H

#include <QImage>

// The disc that turns at the centre of the dial: a yin-yang painted as an
// ink-wash landscape, on a transparent square.
namespace TaijiDisc {

const int imageSide = 1024;      // the square picture, pixels
const double discRadius = 500;   // the painted disc inside it, pixels

QImage paint();

// The application icon: the disc with a heavier gold ring, side pixels square.
QImage paintIcon(const QImage &disc, int side);

} // namespace TaijiDisc

#endif
