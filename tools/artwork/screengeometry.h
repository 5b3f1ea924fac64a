#ifndef SCREENGEOMETRY_H
#define SCREENGEOMETRY_H

#include <QPointF>
#include <QSize>
#include <QString>
#include <QVector>

// The player screen's geometry, read from qml/Geometry.js and converted to
// pixels of the screen picture, so the artwork is drawn exactly where the
// window places its hot spots, dial and glowing bars.
struct HotSpot
{
    QPointF centre;   // pixels
    double side = 0;  // pixels; a diameter for round controls
};

struct TrigramBar
{
    QPointF centre;      // pixels
    double length = 0;   // pixels
    double angleDeg = 0; // canvas angle: clockwise from pointing right
};

struct ScreenGeometry
{
    QSize imageSize;
    QPointF dialCentre;
    double dialRadius = 0;

    HotSpot back, menu, previous, next, pause, volume, cycleMode, favourite;
    HotSpot favouriteGlyph;
    QVector<TrigramBar> bars;

    // Evaluates the file; on failure returns false and says why in *error.
    bool load(const QString &geometryJsPath, QString *error);
};

#endif
