#include "screenpicture.h"

#include "painting.h"
#include "palette.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// ---- palette ---------------------------------------------------------------
const QColor groundBlack(0x05, 0x06, 0x08);
const QColor groundGlow(0x0f, 0x1c, 0x22);
const QColor groundWarm(0x1c, 0x15, 0x0a);
const QColor bandDark(0x0b, 0x10, 0x13);
const QColor bandLift(0x12, 0x1b, 0x20);
const QColor buttonFace(0x10, 0x15, 0x19);
const QColor buttonShadow(0x06, 0x08, 0x0a);
const QColor cyanCore(0x3e, 0xd6, 0xe6);
const QColor cyanEdge(0x17, 0x9f, 0xb6);
const QColor cyanGlow(0x1f, 0xb8, 0xcf);

// ---- line weights and spacings, pixels --------------------------------------
const double ringLine = 2.6;          // the ring's gold edges and the button outlines
const double hairline = 1.2;          // the finer companion lines
const double companionGap = 7;        // from an edge to its companion line
const double bandPadding = 15;        // from the outermost bar ends to the band's edges
const double barWidthW = 0.013;       // as wide as the glow the window strokes over each bar
const double barCornerRadius = 3;
const double symbolLine = 3.6;        // strokes of the control symbols
const double symbolDesignRadius = 41; // symbols are drawn for a button this size...
const double symbolMaxScale = 1.3;    // ...and grow with larger ones, up to this
const double heartSize = 44;
const double buttonToSpot = 0.38;     // a round control's radius, as a share of its hot spot's side
const double pauseSocketGap = 9;      // between the window's pause button and its socket line
const double bottomCutDeg = 15;       // half the cut in the ring's outer edge at the bottom
const double sliderFromDeg = 195;     // the short thick arc in the cut, bearings
const double sliderToDeg = 171;
const double sliderWidth = 6.5;
const double sliderKnob = 9;
const double clusterGapDeg = 12;      // bars closer than this in bearing form one sign

// ---- geometry of the ring, derived from the bar table -----------------------
// Bearings are degrees clockwise from straight up, the way one reads a dial.
double bearingOf(const QPointF &centre, const QPointF &p)
{
    const double b = qRadiansToDegrees(std::atan2(p.x() - centre.x(), centre.y() - p.y()));
    return b < 0 ? b + 360 : b;
}

QPointF onBearing(const QPointF &centre, double radius, double bearingDeg)
{
    const double a = qDegreesToRadians(bearingDeg);
    return centre + QPointF(radius * std::sin(a), -radius * std::cos(a));
}

// Qt's arc angles run anticlockwise from three o'clock.
double qtAngle(double bearingDeg)
{
    return 90 - bearingDeg;
}

QPainterPath arcPath(const QPointF &centre, double radius, double fromBearing, double toBearing)
{
    const QRectF box(centre - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius));
    QPainterPath path;
    path.arcMoveTo(box, qtAngle(fromBearing));
    path.arcTo(box, qtAngle(fromBearing), -(toBearing - fromBearing));
    return path;
}

struct Ring
{
    QPointF centre;
    double discRadius = 0;
    double innerRadius = 0;            // the band of segments
    double outerRadius = 0;
    QVector<double> signBearings;      // centres of the nine trigram signs
    QVector<double> dividerBearings;   // between all twelve segments
    double topGapHalfDeg = 0;          // where the window's pause button sits
};

double barWidth(const ScreenGeometry &g)
{
    return barWidthW * g.imageSize.width();
}

Ring ringFor(const ScreenGeometry &g)
{
    Ring ring;
    ring.centre = g.dialCentre;
    ring.discRadius = g.dialRadius;

    // The band spans the bars, with a margin; the signs are runs of bars
    // close together in bearing.
    double nearest = 1e9, farthest = 0;
    QVector<double> bearings;
    for (const TrigramBar &bar : g.bars) {
        const double d = QLineF(ring.centre, bar.centre).length();
        nearest = std::min(nearest, d);
        farthest = std::max(farthest, d);
        bearings.append(bearingOf(ring.centre, bar.centre));
    }
    ring.innerRadius = nearest - barWidth(g) / 2 - bandPadding;
    ring.outerRadius = farthest + barWidth(g) / 2 + bandPadding;

    std::sort(bearings.begin(), bearings.end());
    // Start the scan after the widest empty stretch so no sign is split at 0/360.
    int start = 0;
    double widest = -1;
    for (int i = 0; i < bearings.size(); ++i) {
        const double prev = bearings[(i + bearings.size() - 1) % bearings.size()];
        const double gap = std::fmod(bearings[i] - prev + 360, 360);
        if (gap > widest) {
            widest = gap;
            start = i;
        }
    }
    double first = bearings[start], last = first;
    for (int k = 1; k <= bearings.size(); ++k) {
        const double b = bearings[(start + k) % bearings.size()];
        if (k == bearings.size() || std::fmod(b - last + 360, 360) > clusterGapDeg) {
            ring.signBearings.append(std::fmod(first + std::fmod(last - first + 360, 360) / 2, 360));
            first = b;
        }
        last = b;
    }

    // Every segment: the signs, the two buttons set into the ring and the
    // empty one at the bottom. Dividers lie halfway between neighbours.
    QVector<double> segments = ring.signBearings;
    segments << bearingOf(ring.centre, g.previous.centre) << bearingOf(ring.centre, g.next.centre) << 180.0;
    std::sort(segments.begin(), segments.end());
    for (int i = 0; i < segments.size(); ++i) {
        const double a = segments[i];
        const double b = segments[(i + 1) % segments.size()];
        ring.dividerBearings.append(std::fmod(a + std::fmod(b - a + 360, 360) / 2, 360));
    }

    const double pauseReach = g.pause.side / 2 + pauseSocketGap + 6;
    ring.topGapHalfDeg = qRadiansToDegrees(std::asin(std::min(1.0, pauseReach / ring.outerRadius)));
    return ring;
}

double radiusFor(const HotSpot &spot)
{
    return spot.side * buttonToSpot;
}

// ---- ground ---------------------------------------------------------------
void paintGround(QImage *target, const ScreenGeometry &g)
{
    const QRectF all(QPointF(0, 0), g.imageSize);
    QPainter p(target);
    p.fillRect(all, groundBlack);

    QRadialGradient dialGlow(g.dialCentre, g.imageSize.width() * 0.75);
    dialGlow.setColorAt(0, groundGlow);
    dialGlow.setColorAt(1, withAlpha(groundGlow, 0));
    p.fillRect(all, dialGlow);

    const QPointF below(g.imageSize.width() / 2.0, g.cycleMode.centre.y());
    QRadialGradient warm(below, g.imageSize.width() * 0.6);
    warm.setColorAt(0, withAlpha(groundWarm, 0.55));
    warm.setColorAt(1, withAlpha(groundWarm, 0));
    p.fillRect(all, warm);
    p.end();

    // An ordered dither of one level keeps the long dark gradients from
    // banding, and unlike random grain it costs the PNG little.
    static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    for (int y = 0; y < target->height(); ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(target->scanLine(y));
        for (int x = 0; x < target->width(); ++x) {
            const int d = bayer[y % 4][x % 4] >= 8 ? 1 : 0;
            const QRgb c = row[x];
            row[x] = qRgb(std::min(255, qRed(c) + d), std::min(255, qGreen(c) + d), std::min(255, qBlue(c) + d));
        }
    }
}

// ---- the dial ---------------------------------------------------------------
// The same disc the window turns over it, so nothing shows at its edge.
void paintCoveredDisc(QPainter *p, const Ring &ring, const QImage &disc)
{
    QRadialGradient shadow(ring.centre, ring.discRadius + 26);
    shadow.setColorAt(0.85, QColor(0, 0, 0, 200));
    shadow.setColorAt(1, QColor(0, 0, 0, 0));
    p->setPen(Qt::NoPen);
    p->setBrush(shadow);
    p->drawEllipse(ring.centre, ring.discRadius + 26, ring.discRadius + 26);

    const double side = 2 * ring.discRadius;
    p->drawImage(QRectF(ring.centre - QPointF(side / 2, side / 2), QSizeF(side, side)), disc);
}

// Between the disc and the band: a fine ring and a scale of ticks.
void paintInnerScale(QPainter *p, const Ring &ring)
{
    const double scaleRadius = ring.discRadius + 30;
    p->setBrush(Qt::NoBrush);
    p->setPen(QPen(withAlpha(Gold::mid, 0.55), hairline));
    p->drawEllipse(ring.centre, scaleRadius, scaleRadius);
    p->setPen(QPen(withAlpha(Gold::mid, 0.28), hairline));
    p->drawEllipse(ring.centre, ring.innerRadius - 2 * companionGap, ring.innerRadius - 2 * companionGap);

    const int ticks = 120;
    for (int i = 0; i < ticks; ++i) {
        const double bearing = 360.0 * i / ticks;
        const bool major = i % 10 == 0;
        const bool middle = i % 5 == 0;
        const double length = major ? 16 : middle ? 10 : 6;
        p->setPen(QPen(withAlpha(Gold::mid, major ? 0.75 : middle ? 0.45 : 0.28), major ? 2.0 : hairline,
                       Qt::SolidLine, Qt::RoundCap));
        p->drawLine(onBearing(ring.centre, scaleRadius + 4, bearing),
                    onBearing(ring.centre, scaleRadius + 4 + length, bearing));
    }
    // Twelve small diamonds where the segments begin.
    p->setPen(Qt::NoPen);
    p->setBrush(withAlpha(Gold::mid, 0.6));
    for (double bearing : ring.dividerBearings) {
        const QPointF c = onBearing(ring.centre, ring.innerRadius - 2 * companionGap, bearing);
        p->save();
        p->translate(c);
        p->rotate(bearing + 45);
        p->drawRect(QRectF(-3, -3, 6, 6));
        p->restore();
    }
}

void paintBand(QPainter *p, const Ring &ring)
{
    QPainterPath band;
    band.addEllipse(ring.centre, ring.outerRadius, ring.outerRadius);
    band.addEllipse(ring.centre, ring.innerRadius, ring.innerRadius);
    QRadialGradient lift(ring.centre, ring.outerRadius);
    const double innerStop = ring.innerRadius / ring.outerRadius;
    lift.setColorAt(innerStop, bandDark);
    lift.setColorAt((innerStop + 1) / 2, bandLift);
    lift.setColorAt(1, bandDark);
    p->setPen(Qt::NoPen);
    p->setBrush(lift);
    p->drawPath(band);

    // A faint teal light behind each sign, as if the bars lit the lacquer.
    const double middle = (ring.innerRadius + ring.outerRadius) / 2;
    const double reach = (ring.outerRadius - ring.innerRadius) * 0.85;
    for (double bearing : ring.signBearings) {
        const QPointF c = onBearing(ring.centre, middle, bearing);
        QRadialGradient light(c, reach);
        light.setColorAt(0, withAlpha(cyanGlow, 0.16));
        light.setColorAt(1, withAlpha(cyanGlow, 0));
        p->setBrush(light);
        p->drawEllipse(c, reach, reach);
    }
}

void paintBandEdges(QPainter *p, const Ring &ring)
{
    p->setBrush(Qt::NoBrush);
    p->setPen(QPen(Gold::mid, ringLine));
    p->drawEllipse(ring.centre, ring.innerRadius, ring.innerRadius);
    p->setPen(QPen(withAlpha(Gold::mid, 0.45), hairline));
    p->drawEllipse(ring.centre, ring.innerRadius + companionGap, ring.innerRadius + companionGap);

    // The outer edge, open at the top for the pause button and cut at the bottom.
    const double topGap = ring.topGapHalfDeg;
    const double rightFrom = topGap, rightTo = 180 - bottomCutDeg;
    const double leftFrom = 180 + bottomCutDeg, leftTo = 360 - topGap;
    p->setPen(QPen(Gold::mid, ringLine, Qt::SolidLine, Qt::RoundCap));
    p->drawPath(arcPath(ring.centre, ring.outerRadius, rightFrom, rightTo));
    p->drawPath(arcPath(ring.centre, ring.outerRadius, leftFrom, leftTo));
    const double companion = ring.outerRadius - companionGap;
    p->setPen(QPen(withAlpha(Gold::mid, 0.45), hairline, Qt::SolidLine, Qt::RoundCap));
    p->drawPath(arcPath(ring.centre, companion, rightFrom + 1.5, rightTo - 1.5));
    p->drawPath(arcPath(ring.centre, companion, leftFrom + 1.5, leftTo - 1.5));

    // Small knobs finish the edge where it opens.
    p->setPen(Qt::NoPen);
    p->setBrush(Gold::mid);
    for (double end : {rightFrom, rightTo, leftFrom, leftTo})
        p->drawEllipse(onBearing(ring.centre, ring.outerRadius, end), 4.2, 4.2);
}

void paintDividers(QPainter *p, const Ring &ring)
{
    for (double bearing : ring.dividerBearings) {
        p->setPen(QPen(Gold::mid, 2.0, Qt::SolidLine, Qt::FlatCap));
        p->drawLine(onBearing(ring.centre, ring.innerRadius, bearing),
                    onBearing(ring.centre, ring.outerRadius, bearing));
        p->setPen(Qt::NoPen);
        p->setBrush(Gold::light);
        p->drawEllipse(onBearing(ring.centre, (ring.innerRadius + ring.outerRadius) / 2, bearing), 3.2, 3.2);
    }
}

// Where the window draws its pause button, the ring leaves a socket.
void paintPauseSocket(QPainter *p, const ScreenGeometry &g)
{
    const double socket = g.pause.side / 2 + pauseSocketGap;
    QRadialGradient glow(g.pause.centre, socket + 18);
    glow.setColorAt(socket / (socket + 18) - 0.05, withAlpha(Gold::mid, 0.22));
    glow.setColorAt(1, withAlpha(Gold::mid, 0));
    p->setPen(Qt::NoPen);
    p->setBrush(glow);
    p->drawEllipse(g.pause.centre, socket + 18, socket + 18);
    p->setBrush(groundBlack);
    p->drawEllipse(g.pause.centre, socket, socket);
    p->setBrush(Qt::NoBrush);
    p->setPen(QPen(withAlpha(Gold::mid, 0.8), hairline * 1.5));
    p->drawEllipse(g.pause.centre, socket, socket);
}

// The short, heavier arc in the bottom cut: a slider with its knob.
void paintBottomSlider(QPainter *p, const Ring &ring)
{
    p->setBrush(Qt::NoBrush);
    p->setPen(QPen(withAlpha(Gold::deep, 0.8), sliderWidth / 2, Qt::SolidLine, Qt::RoundCap));
    p->drawPath(arcPath(ring.centre, ring.outerRadius, 180 - bottomCutDeg + 4, sliderToDeg));
    p->setPen(QPen(Gold::mid, sliderWidth, Qt::SolidLine, Qt::RoundCap));
    p->drawPath(arcPath(ring.centre, ring.outerRadius, sliderToDeg, sliderFromDeg));

    const QPointF knob = onBearing(ring.centre, ring.outerRadius, sliderToDeg);
    QRadialGradient metal(knob + QPointF(-3, -3), sliderKnob * 1.4);
    metal.setColorAt(0, Gold::shine);
    metal.setColorAt(0.5, Gold::light);
    metal.setColorAt(1, Gold::mid);
    p->setPen(QPen(Gold::deep, 1.2));
    p->setBrush(metal);
    p->drawEllipse(knob, sliderKnob, sliderKnob);
}

// ---- the trigram bars -------------------------------------------------------
// Each bar is exactly its row's length with square ends, so the halves of a
// broken line stay apart; the window's round-capped glow covers it whole.
QPainterPath barShape(const TrigramBar &bar, double width)
{
    QPainterPath shape;
    shape.addRoundedRect(QRectF(-bar.length / 2, -width / 2, bar.length, width), barCornerRadius,
                         barCornerRadius);
    QTransform place;
    place.translate(bar.centre.x(), bar.centre.y());
    place.rotate(bar.angleDeg);
    return place.map(shape);
}

void paintBars(QImage *target, const ScreenGeometry &g)
{
    const double width = barWidth(g);
    QImage glow = transparentLayer(target->size());
    {
        QPainter p(&glow);
        p.setRenderHint(QPainter::Antialiasing);
        for (const TrigramBar &bar : g.bars)
            p.fillPath(barShape(bar, width + 4), cyanGlow);
    }
    composite(target, softened(glow, 10), 0.45);

    QPainter p(target);
    p.setRenderHint(QPainter::Antialiasing);
    for (const TrigramBar &bar : g.bars) {
        const double a = qDegreesToRadians(bar.angleDeg);
        // Lit along its middle like a glass rod.
        const QPointF across = QPointF(-std::sin(a), std::cos(a)) * (width / 2);
        QLinearGradient rod(bar.centre - across, bar.centre + across);
        rod.setColorAt(0, cyanEdge);
        rod.setColorAt(0.42, cyanCore);
        rod.setColorAt(1, cyanEdge);
        p.fillPath(barShape(bar, width), rod);
    }
}

// ---- round controls ---------------------------------------------------------
// A dark, gold-rimmed button face of the given radius.
void paintButtonFace(QPainter *p, const QPointF &c, double radius)
{
    QRadialGradient face(c + QPointF(0, -radius * 0.4), radius * 1.3);
    face.setColorAt(0, buttonFace);
    face.setColorAt(1, buttonShadow);
    p->setPen(Qt::NoPen);
    p->setBrush(face);
    p->drawEllipse(c, radius, radius);

    p->setBrush(Qt::NoBrush);
    p->setPen(QPen(Gold::mid, ringLine));
    p->drawEllipse(c, radius, radius);
    p->setPen(QPen(withAlpha(Gold::mid, 0.4), hairline));
    p->drawEllipse(c, radius - companionGap + 1, radius - companionGap + 1);
}

QPen symbolPen()
{
    return QPen(Gold::light, symbolLine, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// An arrow pointing left; its shaft runs through the centre.
void paintBackSymbol(QPainter *p)
{
    p->setPen(symbolPen());
    p->setBrush(Qt::NoBrush);
    const QPointF tip(-16, 0);
    p->drawLine(tip, QPointF(16, 0));
    p->drawLine(tip, tip + QPointF(12, -12));
    p->drawLine(tip, tip + QPointF(12, 12));
}

// Three dots in a row, the middle one on the centre.
void paintMenuSymbol(QPainter *p)
{
    p->setPen(Qt::NoPen);
    p->setBrush(Gold::light);
    for (double dx : {-15.0, 0.0, 15.0})
        p->drawEllipse(QPointF(dx, 0), 4.6, 4.6);
}

// A stop bar and a triangle; direction -1 points left (previous), +1 right.
void paintSkipSymbol(QPainter *p, int direction)
{
    const double d = direction;
    const QPointF c(0, 0);
    QPolygonF triangle;
    triangle << c + QPointF(d * 16, 0) << c + QPointF(-d * 13, -16) << c + QPointF(-d * 13, 16);
    p->setPen(QPen(Gold::light, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p->setBrush(Gold::light);
    p->drawPolygon(triangle);
    p->drawRoundedRect(QRectF(c.x() + d * 18 - 2.6, c.y() - 16, 5.2, 32), 2, 2);
}

// A speaker: the cone covers the centre, two sound waves to its right.
void paintVolumeSymbol(QPainter *p)
{
    const QPointF c(0, 0);
    QPolygonF speaker;
    speaker << c + QPointF(-24, -8) << c + QPointF(-13, -8) << c + QPointF(3, -20)
            << c + QPointF(3, 20) << c + QPointF(-13, 8) << c + QPointF(-24, 8);
    p->setPen(QPen(Gold::light, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p->setBrush(Gold::light);
    p->drawPolygon(speaker);
    p->setPen(symbolPen());
    p->setBrush(Qt::NoBrush);
    for (double r : {11.0, 20.0}) {
        const QRectF box(c + QPointF(3 - r, -r), QSizeF(2 * r, 2 * r));
        p->drawArc(box, -42 * 16, 84 * 16);
    }
}

// A circular arrow round a dot: one song, looping.
void paintRepeatSymbol(QPainter *p)
{
    const QPointF c(0, 0);
    const double r = 20;
    p->setPen(symbolPen());
    p->setBrush(Qt::NoBrush);
    const double fromDeg = 35, toDeg = 330;
    p->drawPath(arcPath(c, r, fromDeg, toDeg));
    // The head at the end of the arc points on, clockwise.
    const QPointF head = onBearing(c, r, toDeg);
    const double a = qDegreesToRadians(toDeg);
    const QPointF along(std::cos(a), std::sin(a));       // clockwise tangent at this bearing
    const QPointF outward(std::sin(a), -std::cos(a));
    QPolygonF arrow;
    arrow << head + along * 8 << head - along * 5 + outward * 8 << head - along * 5 - outward * 8;
    p->setPen(QPen(Gold::light, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p->setBrush(Gold::light);
    p->drawPolygon(arrow);
    p->setPen(Qt::NoPen);
    p->setBrush(Gold::light);
    p->drawEllipse(c, 5.2, 5.2);
}

// A gold heart; the window sets its own, darker heart glyph over it.
void paintFavouriteSymbol(QPainter *p)
{
    const QPointF c(0, 0);
    const double size = heartSize;
    QPainterPath heart;
    const double s = size / 2;
    heart.moveTo(c + QPointF(0, s * 0.95));
    heart.cubicTo(c + QPointF(-s * 0.6, s * 0.45), c + QPointF(-s * 1.1, s * 0.05), c + QPointF(-s * 1.0, -s * 0.4));
    heart.cubicTo(c + QPointF(-s * 0.9, -s * 0.95), c + QPointF(-s * 0.15, -s * 1.0), c + QPointF(0, -s * 0.45));
    heart.cubicTo(c + QPointF(s * 0.15, -s * 1.0), c + QPointF(s * 0.9, -s * 0.95), c + QPointF(s * 1.0, -s * 0.4));
    heart.cubicTo(c + QPointF(s * 1.1, s * 0.05), c + QPointF(s * 0.6, s * 0.45), c + QPointF(0, s * 0.95));
    QRadialGradient warmth(c + QPointF(-size * 0.15, -size * 0.2), size * 0.75);
    warmth.setColorAt(0, withAlpha(Gold::mid, 0.95));
    warmth.setColorAt(1, withAlpha(Gold::deep, 0.9));
    p->setPen(symbolPen());
    p->setBrush(warmth);
    p->drawPath(heart);
}

// A button face with its symbol, drawn about the origin for a button of
// symbolDesignRadius and scaled (within limits) to the actual one.
void paintControl(QPainter *p, const QPointF &centre, double radius, const std::function<void(QPainter *)> &symbol)
{
    paintButtonFace(p, centre, radius);
    p->save();
    p->translate(centre);
    const double scale = std::min(radius / symbolDesignRadius, symbolMaxScale);
    p->scale(scale, scale);
    symbol(p);
    p->restore();
}

void paintTopButtons(QPainter *p, const ScreenGeometry &g)
{
    paintControl(p, g.back.centre, radiusFor(g.back), paintBackSymbol);
    paintControl(p, g.menu.centre, radiusFor(g.menu), paintMenuSymbol);
}

void paintSkipButtons(QPainter *p, const ScreenGeometry &g)
{
    paintControl(p, g.previous.centre, radiusFor(g.previous), [](QPainter *q) { paintSkipSymbol(q, -1); });
    paintControl(p, g.next.centre, radiusFor(g.next), [](QPainter *q) { paintSkipSymbol(q, +1); });
}

// The favourite button is centred on the window's heart glyph, which sits a
// little above its hot spot.
void paintBottomButtons(QPainter *p, const ScreenGeometry &g)
{
    paintControl(p, g.volume.centre, radiusFor(g.volume), paintVolumeSymbol);
    paintControl(p, g.cycleMode.centre, radiusFor(g.cycleMode), paintRepeatSymbol);
    paintControl(p, g.favouriteGlyph.centre, radiusFor(g.favourite), paintFavouriteSymbol);
}

} // namespace

namespace ScreenPicture {

QImage paint(const ScreenGeometry &geometry, const QImage &disc)
{
    const Ring ring = ringFor(geometry);
    QImage picture(geometry.imageSize, QImage::Format_ARGB32_Premultiplied);
    paintGround(&picture, geometry);
    {
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        paintInnerScale(&p, ring);
        paintCoveredDisc(&p, ring, disc);
        paintBand(&p, ring);
        paintPauseSocket(&p, geometry);
        paintBandEdges(&p, ring);
        paintDividers(&p, ring);
        paintBottomSlider(&p, ring);
    }
    paintBars(&picture, geometry);
    {
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        paintSkipButtons(&p, geometry);
        paintTopButtons(&p, geometry);
        paintBottomButtons(&p, geometry);
    }
    return picture.convertToFormat(QImage::Format_ARGB32);
}

} // namespace ScreenPicture
