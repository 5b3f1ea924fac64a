/*
 * Runs the geometry script in a JavaScript engine and copies its numbers, converted from shares of
 * the picture to pixels, into the struct. The top-level values are checked first, then size, dial,
 * hot spots and bars are filled in that order. A failed check returns at once and members set
 * before it keep their new values, so the struct is complete only after load returns true.
 */
#include "screengeometry.h"

#include <QFile>
#include <QJSEngine>
#include <QJSValue>

namespace {

// Geometry.js is a QML ".pragma library" script; plain JavaScript otherwise.
QString asPlainScript(QString source)
{
    const QString pragma = QStringLiteral(".pragma library");
    const int at = source.indexOf(pragma);
    if (at >= 0)
        source.replace(at, pragma.size(), QStringLiteral("//")); // keeps line numbers
    return source;
}

} // namespace

bool ScreenGeometry::load(const QString &geometryJsPath, QString *error)
{
    QFile file(geometryJsPath);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(geometryJsPath, file.errorString());
        return false;
    }
    QJSEngine engine;
    const QJSValue result = engine.evaluate(asPlainScript(QString::fromUtf8(file.readAll())),
                                            geometryJsPath);
    if (result.isError()) {
        *error = QStringLiteral("%1:%2: %3").arg(geometryJsPath,
                                                 result.property(QStringLiteral("lineNumber")).toString(),
                                                 result.toString());
        return false;
    }

    // Top-level var and function declarations become properties of the global object; let and
    // const do not, so names read here must be declared the first way.
    const QJSValue global = engine.globalObject();
    const double w = global.property(QStringLiteral("imageWidth")).toNumber();
    const double h = global.property(QStringLiteral("imageHeight")).toNumber();
    const QJSValue bars = global.property(QStringLiteral("bars"));
    const QJSValue controls = global.property(QStringLiteral("controls"));
    const QJSValue dial = global.property(QStringLiteral("dial"));
    // The comparison is negated so that NaN, which a missing property converts to, is rejected
    // too.
    if (!(w > 0 && h > 0) || !bars.isArray() || !controls.isObject() || !dial.isObject()) {
        *error = QStringLiteral("%1 lacks imageWidth, imageHeight, dial, controls or bars")
                     .arg(geometryJsPath);
        return false;
    }

    imageSize = QSize(qRound(w), qRound(h));
    dialCentre = QPointF(dial.property(QStringLiteral("cx")).toNumber() * w,
                         dial.property(QStringLiteral("cy")).toNumber() * h);
    dialRadius = global.property(QStringLiteral("dialRadius")).call(QJSValueList() << w).toNumber();

    auto hotSpot = [&](const QJSValue &spot) {
        HotSpot s;
        s.centre = QPointF(spot.property(QStringLiteral("x")).toNumber() * w,
                           spot.property(QStringLiteral("y")).toNumber() * h);
        // Sides scale with the width alone, as bar lengths do: at w = 1000 a side of 0.1 becomes
        // 100 pixels, whatever the height.
        s.side = spot.property(QStringLiteral("side")).toNumber() * w;
        return s;
    };
    struct Named { const char *name; HotSpot *spot; };
    const Named named[] = {
        {"back", &back}, {"menu", &menu}, {"previous", &previous}, {"next", &next},
        {"pause", &pause}, {"volume", &volume}, {"cycleMode", &cycleMode},
        {"favourite", &favourite},
    };
    for (const Named &n : named) {
        const QJSValue spot = controls.property(QString::fromLatin1(n.name));
        if (!spot.isObject()) {
            *error = QStringLiteral("%1: controls.%2 is missing").arg(geometryJsPath, QLatin1String(n.name));
            return false;
        }
        *n.spot = hotSpot(spot);
    }
    // Without a glyph of its own the favourite heart sits on its hot spot.
    const QJSValue glyph = global.property(QStringLiteral("favouriteGlyph"));
    favouriteGlyph = glyph.isObject() ? hotSpot(glyph) : favourite;

    // The local script value bars hides the member, hence this->. Clearing keeps a second load
    // from appending to earlier rows.
    this->bars.clear();
    const int rows = bars.property(QStringLiteral("length")).toInt();
    if (rows < 1) {
        *error = QStringLiteral("%1: the bars table is empty").arg(geometryJsPath);
        return false;
    }
    for (int i = 0; i < rows; ++i) {
        // A row reads x, y, length, angle; the angle is in degrees and stays unscaled.
        const QJSValue row = bars.property(quint32(i));
        TrigramBar bar;
        bar.centre = QPointF(row.property(0).toNumber() * w, row.property(1).toNumber() * h);
        bar.length = row.property(2).toNumber() * w;
        bar.angleDeg = row.property(3).toNumber();
        this->bars.append(bar);
    }
    return true;
}
