/*
 * Provides repeatable randomness, smooth noise and layer effects for painting on QImage.
 * SeededRandom fills the ValueNoise lattice once and lookups only read it, so equal seeds and
 * coordinates give equal values. Layers are premultiplied: softened returns its result, while
 * keepInside and composite change the image they are given.
 */
#include "painting.h"

#include <QPainter>
#include <QtMath>

#include <algorithm>

double SeededRandom::unit()
{
    // Unsigned arithmetic wraps modulo 2^32, as the generator needs. The low eight bits are
    // dropped because they repeat with short periods; the largest result is 16777215/16777216.
    m_state = m_state * 1664525u + 1013904223u;
    return (m_state >> 8) / double(1u << 24);
}

ValueNoise::ValueNoise(quint32 seed, int latticeSize)
    : m_size(latticeSize), m_values(latticeSize * latticeSize)
{
    SeededRandom random(seed);
    for (double &v : m_values)
        v = random.unit();
}

double ValueNoise::at(double x, double y) const
{
    // floor, unlike a plain cast, keeps cells continuous below zero: -0.25 gives cell -1 and
    // fraction 0.75.
    const int xi = int(std::floor(x));
    const int yi = int(std::floor(y));
    auto smooth = [](double t) { return t * t * (3 - 2 * t); };
    const double tx = smooth(x - xi);
    const double ty = smooth(y - yi);
    auto value = [this](int i, int j) {
        // % keeps the sign of i, so the size is added before a second %: with size 256, -1 becomes
        // 255.
        const int wi = ((i % m_size) + m_size) % m_size;
        const int wj = ((j % m_size) + m_size) % m_size;
        return m_values[wj * m_size + wi];
    };
    const double top = value(xi, yi) + (value(xi + 1, yi) - value(xi, yi)) * tx;
    const double bottom = value(xi, yi + 1) + (value(xi + 1, yi + 1) - value(xi, yi + 1)) * tx;
    return top + (bottom - top) * ty;
}

double ValueNoise::fractal(double x, double y, int octaves) const
{
    double sum = 0, amplitude = 0.5, total = 0, scale = 1;
    for (int i = 0; i < octaves; ++i) {
        sum += amplitude * at(x * scale + i * 17.3, y * scale - i * 9.1);
        total += amplitude;
        amplitude *= 0.5;
        scale *= 2.03;
    }
    return sum / total;
}

QImage transparentLayer(const QSize &size)
{
    QImage layer(size, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    return layer;
}

namespace {

// One horizontal box pass over premultiplied pixels, written transposed so
// the next call blurs the other direction.
QImage boxPassTransposed(const QImage &source, int radius)
{
    const int w = source.width();
    const int h = source.height();
    QImage out(h, w, QImage::Format_ARGB32_Premultiplied);
    const int window = 2 * radius + 1;
    for (int y = 0; y < h; ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(source.constScanLine(y));
        int sum[4] = {0, 0, 0, 0};
        auto add = [&](int x, int sign) {
            // Edge pixels repeat beyond the row, so each sum holds exactly window samples and one
            // divisor fits throughout.
            const QRgb p = row[std::min(std::max(x, 0), w - 1)];
            sum[0] += sign * int(qAlpha(p));
            sum[1] += sign * int(qRed(p));
            sum[2] += sign * int(qGreen(p));
            sum[3] += sign * int(qBlue(p));
        };
        for (int x = -radius; x <= radius; ++x)
            add(x, 1);
        for (int x = 0; x < w; ++x) {
            QRgb *column = reinterpret_cast<QRgb *>(out.scanLine(x));
            column[y] = qRgba(sum[1] / window, sum[2] / window, sum[3] / window, sum[0] / window);
            add(x + radius + 1, 1);
            add(x - radius, -1);
        }
    }
    return out;
}

} // namespace

QImage softened(const QImage &layer, int radius)
{
    QImage image = layer.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (radius < 1)
        return image;
    // Radius 10 gives passes of radius 5, a window of 11 pixels. Each loop turn transposes twice,
    // which blurs both directions and restores the original width and height.
    const int passRadius = std::max(1, radius / 2);
    for (int pass = 0; pass < 3; ++pass)
        image = boxPassTransposed(boxPassTransposed(image, passRadius), passRadius);
    return image;
}

void keepInside(QImage *layer, const QPainterPath &shape)
{
    QImage mask = transparentLayer(layer->size());
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(shape, Qt::black);
    }
    QPainter p(layer);
    // DestinationIn multiplies the layer by the mask's alpha, so half-covered edge pixels keep
    // half their strength.
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    p.drawImage(0, 0, mask);
}

void composite(QImage *target, const QImage &layer, double opacity)
{
    QPainter p(target);
    p.setOpacity(opacity);
    p.drawImage(0, 0, layer);
}
