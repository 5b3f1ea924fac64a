#ifndef PAINTING_H
#define PAINTING_H

#include <QImage>
#include <QPainterPath>
#include <QVector>
#include <QtGlobal>

// Small, deterministic painting helpers shared by the pictures: the same
// seeds always give the same pixels, so regenerating changes nothing.

// A tiny linear congruential generator; std and Qt generators differ
// between library versions, this one never does.
class SeededRandom
{
public:
    explicit SeededRandom(quint32 seed) : m_state(seed * 2654435761u + 1u) {}
    double unit();                              // [0, 1)
    double range(double low, double high) { return low + (high - low) * unit(); }
    double around(double centre, double spread) { return range(centre - spread, centre + spread); }

private:
    quint32 m_state;
};

// Smooth value noise on a lattice, summed over octaves (fractal noise).
class ValueNoise
{
public:
    explicit ValueNoise(quint32 seed, int latticeSize = 256);
    double at(double x, double y) const;                       // [0, 1)
    double fractal(double x, double y, int octaves) const;     // about [0, 1)

private:
    int m_size;
    QVector<double> m_values;
};

// A transparent premultiplied layer of the given size.
QImage transparentLayer(const QSize &size);

// A soft copy of a premultiplied layer: three box passes approximate a
// Gaussian of about the given radius.
QImage softened(const QImage &layer, int radius);

// Keeps the layer only inside the shape, with an anti-aliased edge (clip
// paths of the raster engine are not anti-aliased).
void keepInside(QImage *layer, const QPainterPath &shape);

// Draws a layer onto another at the origin with the given opacity.
void composite(QImage *target, const QImage &layer, double opacity = 1.0);

#endif
