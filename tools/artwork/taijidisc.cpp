#include "taijidisc.h"

#include "painting.h"
#include "palette.h"

#include <QConicalGradient>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace {

// ---- palette ---------------------------------------------------------------
const QColor paperLight(0xf4, 0xee, 0xe0);
const QColor paperEdge(0xd8, 0xcd, 0xb4);
const QColor inkBlack(0x14, 0x16, 0x1a);
const QColor nightCentre(0x1f, 0x28, 0x36);
const QColor nightEdge(0x05, 0x07, 0x0b);
const QColor nightMist(0x8c, 0xa3, 0xb8);

// ---- proportions, as fractions of the disc radius --------------------------
const double rimWidth = 0.028;       // the gold rim
const double eyeRadius = 0.125;      // the two dots
const double eyeOffset = 0.5;        // dots sit half a radius from the centre

const QPointF centre(TaijiDisc::imageSide / 2.0, TaijiDisc::imageSide / 2.0);
const double R = TaijiDisc::discRadius;

// A point given in disc units: (0, 0) the centre, 1 the radius, y down.
QPointF at(double u, double v)
{
    return centre + QPointF(u * R, v * R);
}

QPainterPath circle(const QPointF &c, double radius)
{
    QPainterPath path;
    path.addEllipse(c, radius, radius);
    return path;
}

QPainterPath wholeDisc()
{
    return circle(centre, R);
}

// The pale half: the left half-disc, plus the upper small circle, minus the
// lower one, which makes the S between the halves.
QPainterPath paleHalf()
{
    QPainterPath left;
    left.addRect(QRectF(centre.x() - R - 2, centre.y() - R - 2, R + 2, 2 * R + 4));
    return wholeDisc().intersected(left)
        .united(circle(at(0, -eyeOffset), R / 2))
        .subtracted(circle(at(0, eyeOffset), R / 2));
}

QPainterPath darkHalf()
{
    return wholeDisc().subtracted(paleHalf());
}

// The S curve between the halves, on its own (for the ink bleed along it).
QPainterPath dividingCurve()
{
    QPainterPath s;
    s.moveTo(at(0, -1));
    s.arcTo(QRectF(at(-0.5, -1), QSizeF(R, R)), 90, -180);
    s.arcTo(QRectF(at(-0.5, 0), QSizeF(R, R)), 90, 180);
    return s;
}

// Writes one premultiplied pixel of the given colour and coverage.
inline QRgb inkPixel(const QColor &ink, double alpha)
{
    const int a = qBound(0, int(alpha * 255 + 0.5), 255);
    return qRgba(ink.red() * a / 255, ink.green() * a / 255, ink.blue() * a / 255, a);
}

// ---- paper and night -------------------------------------------------------
void paintPaper(QImage *target)
{
    QImage layer = transparentLayer(target->size());
    QPainter p(&layer);
    QRadialGradient wash(at(-0.25, -0.1), R * 1.1);
    wash.setColorAt(0, paperLight);
    wash.setColorAt(1, paperEdge);
    p.fillRect(layer.rect(), wash);
    p.end();

    // Fibres and uneven sizing of the paper: a faint mottle.
    const ValueNoise mottle(11);
    for (int y = 0; y < layer.height(); ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(layer.scanLine(y));
        for (int x = 0; x < layer.width(); ++x) {
            const double n = mottle.fractal(x / 90.0, y / 90.0, 4) - 0.5;
            const double fibre = mottle.at(x / 2.5, y / 14.0) - 0.5;
            const double shade = 1.0 + 0.07 * n + 0.007 * fibre;
            const QRgb c = row[x];
            row[x] = qRgb(qBound(0, int(qRed(c) * shade), 255), qBound(0, int(qGreen(c) * shade), 255),
                          qBound(0, int(qBlue(c) * shade), 255));
        }
    }
    keepInside(&layer, paleHalf());
    composite(target, layer);
}

void paintNight(QImage *target)
{
    QImage layer = transparentLayer(target->size());
    {
        QPainter p(&layer);
        QRadialGradient wash(at(0.35, 0.2), R * 0.95);
        wash.setColorAt(0, nightCentre);
        wash.setColorAt(1, nightEdge);
        p.fillRect(layer.rect(), wash);
    }
    // Drifting mist in the dark half: soft, sparse clouds of pale ink.
    const ValueNoise clouds(23);
    for (int y = 0; y < layer.height(); ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(layer.scanLine(y));
        for (int x = 0; x < layer.width(); ++x) {
            const double n = clouds.fractal(x / 260.0, y / 110.0, 5);
            const double mist = std::max(0.0, n - 0.5) * 0.55;
            const QRgb c = row[x];
            auto mix = [mist](int base, int over) { return int(base + (over - base) * mist); };
            row[x] = qRgb(mix(qRed(c), nightMist.red()), mix(qGreen(c), nightMist.green()),
                          mix(qBlue(c), nightMist.blue()));
        }
    }
    keepInside(&layer, darkHalf());
    composite(target, layer);
}

// ---- mountains -------------------------------------------------------------
struct Peak
{
    double u;               // position across, disc units
    double height;          // above the range's base, disc units
    double spread;          // half width, disc units
    double roundness = 1.6; // below 1 flat-topped and steep, above 1 pointed
};

struct MountainRange
{
    QVector<Peak> peaks;    // from the back to the front
    double baseV;           // where the range stands, disc units
    double fade;            // how far below a ridge the ink thins to nothing, disc units
    QColor ink;
    double strength;        // ink density at the ridge
    double jaggedness;      // ridge roughness, disc units
    quint32 seed;
    double density = 1.0;   // above 1 the wash stays solid further down
};

// One peak's height above the range's base at u (0 outside it), roughened.
double peakHeight(const Peak &peak, const MountainRange &range, const ValueNoise &noise, double u)
{
    const double t = (u - peak.u) / peak.spread;
    if (std::abs(t) >= 1)
        return 0;
    const double h = peak.height * std::pow(1 - t * t, peak.roundness);
    return h + range.jaggedness * (noise.fractal(u * 9 + peak.u * 31, 0.5, 5) - 0.5) * std::min(1.0, h * 6);
}

// The top of the range at u, in disc units, for setting things on it.
double ridgeV(const MountainRange &range, double u)
{
    const ValueNoise noise(range.seed);
    double h = 0;
    for (const Peak &peak : range.peaks)
        h = std::max(h, peakHeight(peak, range, noise, u));
    return range.baseV - h;
}

// Ink-wash mountains: each peak darkest along its ridge and thinning downwards
// into mist, its right flank in shade, with brush texture down the slopes.
// Peaks are laid over each other like washes, so overlaps deepen.
QImage paintRange(const MountainRange &range, const QSize &size)
{
    QImage layer = transparentLayer(size);
    const ValueNoise noise(range.seed);
    const ValueNoise blotches(range.seed + 1);
    for (const Peak &peak : range.peaks) {
        for (int x = 0; x < size.width(); ++x) {
            const double u = (x - centre.x()) / R;
            const double h = peakHeight(peak, range, noise, u);
            if (h <= 0)
                continue;
            const double ridgeY = centre.y() + (range.baseV - h) * R;
            const double t = (u - peak.u) / peak.spread;
            const double shade = 0.78 + 0.34 / (1 + std::exp(-t * 6)); // light from the left
            // Low foothills fade sooner, so a peak's feet melt into the mist.
            const double fadePx = std::min(range.fade, h * 1.3) * R;
            for (int y = std::max(0, int(ridgeY)); y < std::min(size.height(), int(ridgeY + fadePx)); ++y) {
                const double below = y - ridgeY;
                const double depth = below / fadePx;            // 0 at the ridge, 1 in the mist
                const double edge = std::min(1.0, below + 1.0); // anti-aliased ridge
                const double ridgeLine = std::exp(-below / 4.0) * 0.45;
                const double streak = noise.fractal(x / 11.0, y / 38.0, 3) - 0.5;
                const double blotch = blotches.fractal(x / 55.0, y / 40.0, 3) - 0.5;
                const double wash = std::pow(1 - depth, 1.8) * (0.72 + 0.4 * streak + 0.5 * blotch) * shade
                                    + ridgeLine;
                const double alpha = range.strength * qBound(0.0, wash * range.density, 1.0) * edge;
                QRgb *row = reinterpret_cast<QRgb *>(layer.scanLine(y));
                const QRgb over = inkPixel(range.ink, alpha);
                const int keep = 255 - qAlpha(over);
                const QRgb under = row[x];
                row[x] = qRgba(qRed(over) + qRed(under) * keep / 255, qGreen(over) + qGreen(under) * keep / 255,
                               qBlue(over) + qBlue(under) * keep / 255, qAlpha(over) + qAlpha(under) * keep / 255);
            }
        }
    }
    return softened(layer, 1);
}

// A soft band of mist drawn over what lies behind it.
void paintMist(QImage *target, double v, double thickness, double opacity, const QPainterPath &within)
{
    QImage layer = transparentLayer(target->size());
    {
        QPainter p(&layer);
        QLinearGradient band(at(0, v - thickness), at(0, v + thickness));
        const QColor clear = withAlpha(paperLight, 0);
        const QColor dense = withAlpha(paperLight, opacity);
        band.setColorAt(0, clear);
        band.setColorAt(0.5, dense);
        band.setColorAt(1, clear);
        p.fillRect(layer.rect(), band);
    }
    keepInside(&layer, within);
    composite(target, layer);
}

// ---- pines, pavilion, birds ------------------------------------------------
// A fan of needles over a soft mass, the way a brush draws a pine's foliage.
void paintNeedleCluster(QPainter *p, const QPointF &at, double size, double tilt, SeededRandom *random)
{
    p->save();
    p->translate(at);
    p->rotate(tilt);
    p->setPen(Qt::NoPen);
    p->setBrush(withAlpha(inkBlack, 0.28));
    p->drawEllipse(QPointF(0, -size * 0.12), size * 0.95, size * 0.32);
    p->setBrush(withAlpha(inkBlack, 0.22));
    p->drawEllipse(QPointF(random->around(0, size * 0.2), -size * 0.2), size * 0.7, size * 0.26);

    const int needles = 23;
    for (int i = 0; i < needles; ++i) {
        const double a = qDegreesToRadians(188 + 164.0 * i / (needles - 1) + random->around(0, 5));
        const double length = size * random->range(0.75, 1.2);
        const QPointF root(random->around(0, size * 0.12), random->around(0, size * 0.05));
        p->setPen(QPen(withAlpha(inkBlack, random->range(0.6, 0.95)), random->range(1.0, 1.6),
                       Qt::SolidLine, Qt::RoundCap));
        p->drawLine(root, root + QPointF(std::cos(a) * length, std::sin(a) * length * 0.5));
    }
    p->restore();
}

struct Pine
{
    QPointF root;       // disc units
    double height;      // disc units
    double lean;        // disc units of sideways sway at the top
    quint32 seed;
};

void paintPine(QPainter *p, const Pine &pine)
{
    SeededRandom random(pine.seed);
    const QPointF root = at(pine.root.x(), pine.root.y());
    const double height = pine.height * R;
    auto trunkAt = [&](double t) {
        return root + QPointF(pine.lean * R * t * t + std::sin(t * 5.0) * height * 0.04, -height * t);
    };

    // The trunk: a tapering, slightly crooked stroke.
    const int steps = 24;
    for (int i = 0; i < steps; ++i) {
        const double t0 = double(i) / steps;
        const double t1 = double(i + 1) / steps;
        const QColor bark = withAlpha(inkBlack, 0.9);
        p->setPen(QPen(bark, height * 0.055 * (1.0 - 0.75 * t0), Qt::SolidLine, Qt::RoundCap));
        p->drawLine(trunkAt(t0), trunkAt(t1));
    }

    // Branches reaching out to either side, each ending in foliage.
    const int branches = 6;
    for (int i = 0; i < branches; ++i) {
        const double t = 0.42 + 0.56 * i / (branches - 1);
        const double side = (i % 2 == 0) ? 1 : -1;
        const double reach = height * (0.34 - 0.2 * t) * random.range(0.85, 1.15);
        const QPointF from = trunkAt(t);
        const QPointF to = from + QPointF(side * reach, -reach * random.range(0.05, 0.25));
        const QColor limb = withAlpha(inkBlack, 0.85);
        p->setPen(QPen(limb, height * 0.018, Qt::SolidLine, Qt::RoundCap));
        p->drawLine(from, to);
        const double size = height * (0.16 - 0.06 * t);
        paintNeedleCluster(p, to, size, random.around(0, 8), &random);
        paintNeedleCluster(p, (from + to) / 2 + QPointF(0, -size * 0.2), size * 0.75,
                           random.around(0, 8), &random);
    }
    paintNeedleCluster(p, trunkAt(1.0), height * 0.12, 0, &random);
}

// A small open pavilion with an upswept roof, standing at the given foot.
void paintPavilion(QPainter *p, const QPointF &foot, double width)
{
    const double u = width / 100.0; // drawing unit: a hundredth of the width
    p->save();
    p->translate(at(foot.x(), foot.y()));
    p->setPen(Qt::NoPen);
    const QColor ink = withAlpha(inkBlack, 0.92);
    p->setBrush(ink);

    p->drawRect(QRectF(-46 * u, -7 * u, 92 * u, 7 * u));            // platform
    p->drawRect(QRectF(-40 * u, -10 * u, 80 * u, 3 * u));            // step
    for (double x : {-34.0, -1.5, 31.0})                             // pillars
        p->drawRect(QRectF(x * u, -46 * u, 3.5 * u, 38 * u));
    p->drawRect(QRectF(-36 * u, -24 * u, 72 * u, 2 * u));            // railing

    QPainterPath roof;                                               // swept eaves
    roof.moveTo(-62 * u, -56 * u);
    roof.quadTo(-40 * u, -50 * u, -22 * u, -76 * u);
    roof.lineTo(22 * u, -76 * u);
    roof.quadTo(40 * u, -50 * u, 62 * u, -56 * u);
    roof.quadTo(40 * u, -44 * u, 44 * u, -45 * u);
    roof.lineTo(-44 * u, -45 * u);
    roof.quadTo(-40 * u, -44 * u, -62 * u, -56 * u);
    p->drawPath(roof);
    p->drawRect(QRectF(-1.5 * u, -88 * u, 3 * u, 13 * u));          // finial
    p->drawEllipse(QPointF(0, -89 * u), 3.5 * u, 3.5 * u);
    p->restore();
}

// A few brush strokes of still water below the cliff.
void paintRipples(QPainter *p)
{
    struct Ripple { double u, v, length; };
    const Ripple ripples[] = {{-0.62, 0.80, 0.16}, {-0.52, 0.845, 0.10}, {-0.70, 0.87, 0.12},
                              {-0.58, 0.91, 0.08}};
    const QColor ink = withAlpha(inkBlack, 0.35);
    p->setPen(QPen(ink, 2.4, Qt::SolidLine, Qt::RoundCap));
    for (const Ripple &r : ripples)
        p->drawLine(at(r.u - r.length / 2, r.v), at(r.u + r.length / 2, r.v));
}

void paintBirds(QPainter *p)
{
    struct Bird { double u, v, size; };
    const Bird birds[] = {{-0.12, -0.34, 14}, {-0.03, -0.29, 10}, {-0.18, -0.26, 8}};
    const QColor ink = withAlpha(inkBlack, 0.75);
    p->setPen(QPen(ink, 2.2, Qt::SolidLine, Qt::RoundCap));
    p->setBrush(Qt::NoBrush);
    for (const Bird &b : birds) {
        const QPointF c = at(b.u, b.v);
        QPainterPath wings;
        wings.moveTo(c + QPointF(-b.size, -b.size * 0.25));
        wings.quadTo(c + QPointF(-b.size * 0.45, -b.size * 0.55), c);
        wings.quadTo(c + QPointF(b.size * 0.45, -b.size * 0.6), c + QPointF(b.size, -b.size * 0.35));
        p->drawPath(wings);
    }
}

// ---- the landscapes ---------------------------------------------------------
void paintRangeWithin(QImage *target, const MountainRange &range, const QPainterPath &within)
{
    QImage layer = paintRange(range, target->size());
    keepInside(&layer, within);
    composite(target, layer);
}

// The pale half: far peaks, a tall middle range in mist, and a near cliff
// with pines and a pavilion.
void paintLandscape(QImage *target)
{
    const QPainterPath pale = paleHalf();

    const MountainRange far{{{-0.80, 0.34, 0.30}, {-0.44, 0.46, 0.26}, {-0.12, 0.30, 0.24},
                             {0.22, 0.24, 0.26}, {0.42, 0.16, 0.2}},
                            0.04, 0.30, QColor(0x74, 0x80, 0x8b), 0.38, 0.10, 101};
    const MountainRange middle{{{-0.98, 0.30, 0.24}, {-0.30, 0.34, 0.2, 1.2}, {-0.58, 0.60, 0.15, 1.3},
                                {-0.05, 0.20, 0.2}, {-0.74, 0.36, 0.16}},
                               0.30, 0.34, QColor(0x3c, 0x44, 0x4d), 0.7, 0.07, 202};
    const MountainRange near{{{-0.80, 0.46, 0.36, 0.35}, {-1.0, 0.52, 0.2, 0.8}},
                             0.72, 0.6, QColor(0x1c, 0x20, 0x25), 0.95, 0.05, 303, 1.7};

    paintRangeWithin(target, far, pale);
    paintMist(target, 0.06, 0.14, 0.8, pale);
    paintRangeWithin(target, middle, pale);
    paintMist(target, 0.33, 0.12, 0.85, pale);

    QImage layer = paintRange(near, target->size());
    {
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing);
        const auto standingOn = [&near](double u) { return QPointF(u, ridgeV(near, u) + 0.006); };
        paintPavilion(&p, standingOn(-0.60), 56);
        paintPine(&p, Pine{standingOn(-0.76), 0.30, 0.12, 7});
        paintPine(&p, Pine{standingOn(-0.88), 0.21, -0.04, 8});
        paintBirds(&p);
        paintRipples(&p);
    }
    keepInside(&layer, pale);
    composite(target, layer);
}

// The dark half: moonlit ridges fading into the night mist.
void paintNightRidges(QImage *target)
{
    const MountainRange ridges{{{0.52, 0.26, 0.26}, {0.86, 0.36, 0.24}, {0.30, 0.14, 0.22}},
                               0.42, 0.3, QColor(0x4a, 0x5a, 0x6c), 0.42, 0.08, 404};
    paintRangeWithin(target, ridges, darkHalf());
}

// ---- the dots, the S and the rim --------------------------------------------
void paintInkBleed(QImage *target)
{
    QImage layer = transparentLayer(target->size());
    {
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor ink = withAlpha(inkBlack, 0.45);
        p.strokePath(dividingCurve(), QPen(ink, 14));
    }
    layer = softened(layer, 10);
    keepInside(&layer, paleHalf());
    composite(target, layer);
}

void paintInkDot(QImage *target)
{
    const QPointF c = at(0, -eyeOffset);
    const double r = eyeRadius * R;
    QImage layer = transparentLayer(target->size());
    {
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing);
        QRadialGradient ink(c + QPointF(-r * 0.2, -r * 0.25), r * 1.1);
        ink.setColorAt(0, QColor(0x24, 0x27, 0x2c));
        ink.setColorAt(0.7, QColor(0x14, 0x16, 0x19));
        ink.setColorAt(1, QColor(0x0b, 0x0c, 0x0e));
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawEllipse(c, r, r);
    }
    // A faint wash spreads round it, as ink does in damp paper.
    QImage wash = transparentLayer(target->size());
    {
        QPainter p(&wash);
        p.setRenderHint(QPainter::Antialiasing);
        QRadialGradient spread(c, r * 2.3);
        spread.setColorAt(0.4, withAlpha(inkBlack, 0.16));
        spread.setColorAt(1, withAlpha(inkBlack, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(spread);
        p.drawEllipse(c, r * 2.3, r * 2.3);
    }
    keepInside(&wash, paleHalf());
    composite(target, wash);
    QImage halo = softened(layer, 8);
    composite(target, halo, 0.5);
    composite(target, layer);
}

void paintGoldDot(QImage *target)
{
    const QPointF c = at(0, eyeOffset);
    const double r = eyeRadius * R;
    QPainter p(target);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);

    QRadialGradient glow(c, r * 2.6);
    const QColor warm = withAlpha(Gold::mid, 0.32);
    const QColor none = withAlpha(Gold::mid, 0);
    glow.setColorAt(0.35, warm);
    glow.setColorAt(1, none);
    p.setBrush(glow);
    p.drawEllipse(c, r * 2.6, r * 2.6);

    QRadialGradient metal(c + QPointF(-r * 0.35, -r * 0.4), r * 1.3);
    metal.setColorAt(0, Gold::shine);
    metal.setColorAt(0.35, Gold::light);
    metal.setColorAt(0.75, Gold::mid);
    metal.setColorAt(1, Gold::deep);
    p.setBrush(metal);
    p.drawEllipse(c, r, r);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Gold::deep, 2));
    p.drawEllipse(c, r - 1, r - 1);
}

void paintRim(QImage *target)
{
    QPainter p(target);
    p.setRenderHint(QPainter::Antialiasing);
    const double inner = R * (1 - rimWidth);

    // A soft shadow inside the rim lifts it off the painting.
    QRadialGradient shade(centre, inner);
    shade.setColorAt(0.9, QColor(0, 0, 0, 0));
    shade.setColorAt(1, QColor(0, 0, 0, 90));
    p.setPen(Qt::NoPen);
    p.setBrush(shade);
    p.drawEllipse(centre, inner, inner);

    QConicalGradient metal(centre, 60);
    const QColor stops[] = {Gold::deep, Gold::light, Gold::mid, Gold::shine, Gold::deep, Gold::mid, Gold::light,
                            Gold::deep};
    const int count = int(sizeof stops / sizeof stops[0]);
    for (int i = 0; i < count; ++i)
        metal.setColorAt(double(i) / (count - 1), stops[i]);
    QPainterPath ring = wholeDisc().subtracted(circle(centre, inner));
    p.setBrush(metal);
    p.drawPath(ring);

    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0x3a, 0x2b, 0x10), 2));
    p.drawEllipse(centre, inner, inner);
    const QColor shine = withAlpha(Gold::shine, 0.55);
    p.setPen(QPen(shine, 1.5));
    p.drawEllipse(centre, R - 3, R - 3);
}

} // namespace

namespace TaijiDisc {

QImage paint()
{
    QImage disc = transparentLayer(QSize(imageSide, imageSide));
    paintNight(&disc);
    paintNightRidges(&disc);
    paintPaper(&disc);
    paintLandscape(&disc);
    paintInkBleed(&disc);
    paintInkDot(&disc);
    paintGoldDot(&disc);
    keepInside(&disc, wholeDisc());
    paintRim(&disc);
    keepInside(&disc, wholeDisc());
    return disc;
}

QImage paintIcon(const QImage &disc, int side)
{
    const double margin = side * 0.04;
    const double ringWidth = std::max(2.0, side * 0.035);
    QImage icon = transparentLayer(QSize(side, side));
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(margin, margin, side - 2 * margin, side - 2 * margin);
    // Scale in halving steps: one large jump would alias the fine ink work.
    QImage scaled = disc;
    while (scaled.width() / 2 >= box.width() * 1.5)
        scaled = scaled.scaled(scaled.size() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const double fullDisc = box.width() * imageSide / (2 * discRadius);
    p.drawImage(QRectF(box.center() - QPointF(fullDisc / 2, fullDisc / 2), QSizeF(fullDisc, fullDisc)),
                scaled);

    QConicalGradient metal(box.center(), 60);
    metal.setColorAt(0, Gold::deep);
    metal.setColorAt(0.25, Gold::shine);
    metal.setColorAt(0.5, Gold::mid);
    metal.setColorAt(0.75, Gold::light);
    metal.setColorAt(1, Gold::deep);
    p.setPen(QPen(QBrush(metal), ringWidth));
    p.setBrush(Qt::NoBrush);
    const double ringRadius = box.width() / 2 - ringWidth / 2;
    p.drawEllipse(box.center(), ringRadius, ringRadius);
    return icon;
}

} // namespace TaijiDisc
