#ifndef PALETTE_H
#define PALETTE_H

#include <QColor>

// The gold of the whole player: the window's own accents are #e3b959 and
// #f0d488, its dim heart #8a6d2f; the artwork uses the same tones.
namespace Gold {
const QColor deep(0x8a, 0x6d, 0x2f);
const QColor mid(0xe3, 0xb9, 0x59);
const QColor light(0xf0, 0xd4, 0x88);
const QColor shine(0xff, 0xf3, 0xc8);
} // namespace Gold

// A copy of a colour with the given opacity.
inline QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(alpha);
    return c;
}

#endif
