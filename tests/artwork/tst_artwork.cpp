// The committed artwork: what the window and the rhythm overlay rely on.
#include "testtools.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJSEngine>
#include <QProcess>
#include <QTemporaryDir>
#include <QtMath>
#include <QtTest>

#include <algorithm>
#include <cmath>

namespace {

// Comes from the build, so the committed files are found whatever directory the test is started
// in. The two paths below are built from it and must stay after it, since globals of one file are
// initialised in order of declaration.
const QString sourceDir = QStringLiteral(ORBILOOP_SOURCE_DIR);
const QString screenPicture = sourceDir + QStringLiteral("/qml/trigram-recolored2.png");
const QString discPicture = sourceDir + QStringLiteral("/qml/taiji-disc.png");

// One arg() call fills both places of %2: side 86 gives 86x86/orbiloop.png under the root. The
// committed icons and the generator's output share this layout, so the function serves both.
QString iconPath(const QString &root, int side)
{
    return QStringLiteral("%1/%2x%2/orbiloop.png").arg(root).arg(side);
}

// ---- what counts as gold and as cyan ----------------------------------------
struct ColourClass
{
    const char *name;
    // Both ends belong to the range. It cannot wrap past 360, so a class around red would not fit
    // in one entry.
    int hueFrom, hueTo;     // degrees
    double minSaturation;   // 0..1
    double minValue;        // 0..1
};
// The hue ranges of the two classes do not overlap, so a pixel is never both and the order in
// which they are tried does not matter.
const ColourClass gold{"gold", 30, 56, 0.30, 0.35};
const ColourClass cyan{"cyan", 176, 200, 0.45, 0.45};

bool isOf(const ColourClass &c, QRgb pixel)
{
    // Qt gives greys the hue -1, which lies below both ranges, so black, white and grey are
    // neither. The floors shut out dark or pale pixels of the right hue: (40, 30, 10) has hue 40
    // and saturation 0.75, but its value of 0.16 is too low for gold.
    const QColor colour = QColor::fromRgb(pixel).toHsv();
    return colour.hue() >= c.hueFrom && colour.hue() <= c.hueTo && colour.saturationF() >= c.minSaturation
           && colour.valueF() >= c.minValue;
}

QString describe(QRgb p)
{
    // The mask takes off the alpha byte, which would otherwise make eight hex digits out of six.
    return QStringLiteral("#%1 (hsv %2, %3, %4)")
        .arg(p & 0xffffff, 6, 16, QLatin1Char('0'))
        .arg(QColor::fromRgb(p).hsvHue())
        .arg(QColor::fromRgb(p).hsvSaturationF(), 0, 'f', 2)
        .arg(QColor::fromRgb(p).valueF(), 0, 'f', 2);
}

// ---- the screen geometry, read straight from the script the screen uses ----
QJSValue geometryScript(QJSEngine *engine)
{
    // Top-level variables of the script become properties of the global object, which is why that
    // is returned. The value belongs to the engine and must not be used after it. An unreadable
    // file gives an undefined value, which the caller notices by the missing bars.
    QFile file(sourceDir + QStringLiteral("/qml/Geometry.js"));
    if (!file.open(QIODevice::ReadOnly))
        return QJSValue();
    QString source = QString::fromUtf8(file.readAll());
    // This directive is QML's own and a syntax error to a plain JavaScript engine.
    source.replace(QStringLiteral(".pragma library"), QString());
    engine->evaluate(source, file.fileName());
    return engine->globalObject();
}

// The pixel under a point given as fractions of the picture.
QPoint pixelAt(double fx, double fy, const QSize &size)
{
    // Rounds down: (0.5, 0.05) in the 1080 x 1807 screen is pixel (540, 90). Fractions must stay
    // below 1, as 1.0 would already be one pixel past the edge.
    return QPoint(int(fx * size.width()), int(fy * size.height()));
}

// PNG's IHDR: bit depth and colour type (6 = RGBA).
QPair<int, int> pngDepthAndColourType(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return qMakePair(-1, -1);
    // The signature takes 8 bytes, the chunk's length and type 4 each, width and height 4 each;
    // that makes 24, so depth and colour type are bytes 24 and 25. They are read raw because a
    // decoded QImage shows its own format, not the file's.
    const QByteArray head = file.read(26);
    if (head.size() < 26 || !head.startsWith("\x89PNG"))
        return qMakePair(-1, -1);
    return qMakePair(int(quint8(head[24])), int(quint8(head[25])));
}

} // namespace

// The first tests look at the committed pictures by themselves: format, opacity, outline, and the
// colours at the places Geometry.js names. The last one draws everything anew and compares, which
// also catches changes between those places.
class TestArtwork : public QObject
{
    Q_OBJECT

private slots:
    void pictureFormat_data();
    void pictureFormat();
    void screenIsOpaque();
    void discAndIconsAreRoundOnTransparency_data();
    void discAndIconsAreRoundOnTransparency();
    void coloursUnderTheScreen_data();
    void coloursUnderTheScreen();
    void generatorRedrawsTheCommittedFiles();

private:
    // Loaded by the first row of coloursUnderTheScreen and kept for the rest, since Qt Test runs
    // all rows on one object and the large picture need not be decoded for each.
    QImage m_screen;
};

void TestArtwork::pictureFormat_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    QTest::newRow("screen") << screenPicture << QSize(1080, 1807);
    QTest::newRow("disc") << discPicture << QSize(1024, 1024);
    for (int side : {86, 108, 128, 172, 256})
        QTest::newRow(qPrintable(QStringLiteral("icon %1").arg(side)))
            << iconPath(sourceDir + QStringLiteral("/icons"), side) << QSize(side, side);
}

void TestArtwork::pictureFormat()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);
    const QImage image(path);
    QVERIFY2(!image.isNull(), qPrintable(path));
    QCOMPARE(image.size(), size);
    // Eight bits per channel with alpha, also for the screen, whose pixels are all opaque.
    QCOMPARE(pngDepthAndColourType(path), qMakePair(8, 6));
}

void TestArtwork::screenIsOpaque()
{
    // In this format each pixel is one QRgb with unpremultiplied colour, which the cast of the
    // scan lines below depends on.
    const QImage image = QImage(screenPicture).convertToFormat(QImage::Format_ARGB32);
    QVERIFY(!image.isNull());
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(row[x]) != 255)
                QFAIL(qPrintable(QStringLiteral("alpha %1 at %2,%3").arg(qAlpha(row[x])).arg(x).arg(y)));
    }
}

void TestArtwork::discAndIconsAreRoundOnTransparency_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<double>("radiusShare"); // of the side, from the centre
    QTest::addColumn<double>("bearingDeg");
    QTest::addColumn<bool>("opaque");
    // The disc is 1000 px across in a 1024 square.
    QTest::newRow("disc centre") << discPicture << 0.0 << 0.0 << true;
    // The rim lies at 500 px, so this point and the next stand 5 px to either side of it, clear of
    // the blended edge where alpha is neither 0 nor 255.
    QTest::newRow("disc just inside the rim") << discPicture << 495.0 / 1024 << 200.0 << true;
    QTest::newRow("disc just outside the rim") << discPicture << 505.0 / 1024 << 200.0 << false;
    QTest::newRow("disc corner") << discPicture << 0.70 << 45.0 << false;
    for (int side : {86, 256}) {
        const QString icon = iconPath(sourceDir + QStringLiteral("/icons"), side);
        QTest::newRow(qPrintable(QStringLiteral("icon %1 centre").arg(side))) << icon << 0.0 << 0.0 << true;
        // For side 86 this is 0.69 * 86 = 59.3 px towards the upper left, 42 px along each axis
        // from the centre at 43, which lands on pixel (1, 1).
        QTest::newRow(qPrintable(QStringLiteral("icon %1 corner").arg(side))) << icon << 0.69 << 315.0 << false;
    }
}

void TestArtwork::discAndIconsAreRoundOnTransparency()
{
    QFETCH(QString, path);
    QFETCH(double, radiusShare);
    QFETCH(double, bearingDeg);
    QFETCH(bool, opaque);
    const QImage image(path);
    QVERIFY(!image.isNull());
    // Bearings run clockwise from straight up: sine moves right, and the cosine is subtracted
    // because rows count downwards. So 90 degrees points right and 200 degrees down and a little
    // left.
    const double a = qDegreesToRadians(bearingDeg);
    const double half = image.width() / 2.0;
    const QPoint at(qBound(0, int(half + std::sin(a) * radiusShare * image.width()), image.width() - 1),
                    qBound(0, int(half - std::cos(a) * radiusShare * image.width()), image.height() - 1));
    const int alpha = qAlpha(image.pixel(at));
    if (opaque)
        QCOMPARE(alpha, 255);
    else
        QCOMPARE(alpha, 0);
}

void TestArtwork::coloursUnderTheScreen_data()
{
    QTest::addColumn<QPointF>("where"); // fractions of the picture
    QTest::addColumn<QString>("expected");

    // May go at the end of this function, because the rows take only plain numbers from it.
    QJSEngine engine;
    const QJSValue g = geometryScript(&engine);
    // Catches a missing file as well as a script error, both of which leave no such array.
    QVERIFY2(g.property(QStringLiteral("bars")).isArray(), "Geometry.js did not evaluate");

    // Every painted control shows gold at its hot spot's centre...
    const QJSValue controls = g.property(QStringLiteral("controls"));
    for (const char *name : {"back", "menu", "previous", "next", "volume", "cycleMode", "favourite"}) {
        const QJSValue spot = controls.property(QLatin1String(name));
        QTest::newRow(name) << QPointF(spot.property(QStringLiteral("x")).toNumber(),
                                       spot.property(QStringLiteral("y")).toNumber())
                            << QStringLiteral("gold");
    }
    // ...every glowing bar has a cyan bar under its centre...
    const QJSValue bars = g.property(QStringLiteral("bars"));
    // Fixes the count that both loops below and the mean rely on, so a bar added or lost in the
    // script fails here and not as a stray undefined value.
    QCOMPARE(bars.property(QStringLiteral("length")).toInt(), 40);
    for (int i = 0; i < 40; ++i) {
        const QJSValue row = bars.property(quint32(i));
        QTest::newRow(qPrintable(QStringLiteral("bar %1").arg(i + 1)))
            << QPointF(row.property(0).toNumber(), row.property(1).toNumber()) << QStringLiteral("cyan");
    }
    // ...and the plain ground is neither.
    QTest::newRow("ground between the top buttons") << QPointF(0.5, 0.05) << QStringLiteral("neither");
    QTest::newRow("ground under the bottom buttons") << QPointF(0.5, 0.95) << QStringLiteral("neither");
    // The ring's bottom segment holds no sign: straight below the dial centre,
    // as far out as the bars are on average.
    const double w = g.property(QStringLiteral("imageWidth")).toNumber();
    const double h = g.property(QStringLiteral("imageHeight")).toNumber();
    const QJSValue dial = g.property(QStringLiteral("dial"));
    const QPointF dialCentre(dial.property(QStringLiteral("cx")).toNumber() * w,
                             dial.property(QStringLiteral("cy")).toNumber() * h);
    // Measured in pixels, because the picture is taller than wide and equal fractions across and
    // down are different lengths. Each bar adds a fortieth of its distance; the row below turns
    // the result back into fractions.
    double meanDistance = 0;
    for (int i = 0; i < 40; ++i) {
        const QJSValue row = bars.property(quint32(i));
        meanDistance += QLineF(dialCentre, QPointF(row.property(0).toNumber() * w,
                                                   row.property(1).toNumber() * h)).length() / 40;
    }
    QTest::newRow("the empty segment at the bottom of the ring")
        << QPointF(dialCentre.x() / w, (dialCentre.y() + meanDistance) / h) << QStringLiteral("neither");
}

void TestArtwork::coloursUnderTheScreen()
{
    QFETCH(QPointF, where);
    QFETCH(QString, expected);
    if (m_screen.isNull())
        m_screen = QImage(screenPicture).convertToFormat(QImage::Format_ARGB32);
    QVERIFY(!m_screen.isNull());
    const QPoint at = pixelAt(where.x(), where.y(), m_screen.size());
    const QRgb pixel = m_screen.pixel(at);
    const QString seen = isOf(gold, pixel) ? QStringLiteral("gold")
                         : isOf(cyan, pixel) ? QStringLiteral("cyan")
                                             : QStringLiteral("neither");
    // Names the pixel and its HSV values, so that a colour just outside its class can be told from
    // a misplaced hot spot.
    QVERIFY2(seen == expected, qPrintable(QStringLiteral("%1 at %2,%3 is %4")
                                              .arg(describe(pixel)).arg(at.x()).arg(at.y()).arg(seen)));
}

// The committed files must be what the generator draws from today's
// geometry: a moved hot spot without redrawn artwork fails here.
void TestArtwork::generatorRedrawsTheCommittedFiles()
{
    QTemporaryDir out;
    QVERIFY(out.isValid());
    QProcess generator;
    // Pictures and icons may share one directory: the pictures lie directly in it, the icons in
    // subdirectories by size, where iconPath looks for them.
    generator.start(QStringLiteral(ORBILOOP_ARTWORK_EXE),
                    {QStringLiteral("--geometry"), sourceDir + QStringLiteral("/qml/Geometry.js"),
                     QStringLiteral("--pictures"), out.path(), QStringLiteral("--icons"), out.path()});
    // Also false when the program could not be started, so the exit code below belongs to a run
    // that ended.
    QVERIFY(generator.waitForFinished(90000));
    QCOMPARE(generator.exitCode(), 0);

    // The committed file comes first and the fresh drawing second; the loop and its failure
    // message count on that order.
    const QStringList pairs[] = {
        {screenPicture, tempPath(out, QStringLiteral("trigram-recolored2.png"))},
        {discPicture, tempPath(out, QStringLiteral("taiji-disc.png"))},
        {iconPath(sourceDir + QStringLiteral("/icons"), 128), iconPath(out.path(), 128)},
    };
    // Raster back ends may round a blend differently on another CPU, so allow
    // slight differences in a few pixels, not a moved or missing element.
    const int channelTolerance = 12;
    // One pixel in a thousand: 1951 of the screen's 1,951,560 may differ, 1048 of the disc's, but
    // just 16 of the 128 px icon's.
    const double allowedShare = 0.001;
    // Where qreal is a float (the phones' Qt), the painter rounds its paths
    // coarser, and an antialiased edge may stand a fraction of a pixel over:
    // a drawn pixel then counts as differing only if it lies outside what the
    // committed pixels next to it span, channel by channel.
    const int edgeSlack = sizeof(qreal) == sizeof(float) ? 1 : 0;
    for (const QStringList &pair : pairs) {
        const QImage committed = QImage(pair[0]).convertToFormat(QImage::Format_ARGB32);
        const QImage drawn = QImage(pair[1]).convertToFormat(QImage::Format_ARGB32);
        // Has to hold before the loops, which use the drawing's coordinates to index the committed
        // rows.
        QCOMPARE(drawn.size(), committed.size());
        const int w = drawn.width(), h = drawn.height();
        qint64 differing = 0;
        for (int y = 0; y < h; ++y) {
            const QRgb *b = reinterpret_cast<const QRgb *>(drawn.constScanLine(y));
            for (int x = 0; x < w; ++x) {
                // Start reversed, so that the first committed pixel sets both ends. Without slack
                // the two loops below visit only the pixel at the same place and low equals high;
                // with a slack of 1 they span up to nine pixels, fewer at the borders.
                int low[4] = {255, 255, 255, 255}, high[4] = {0, 0, 0, 0};
                for (int yy = std::max(0, y - edgeSlack); yy <= std::min(h - 1, y + edgeSlack); ++yy) {
                    const QRgb *a = reinterpret_cast<const QRgb *>(committed.constScanLine(yy));
                    for (int xx = std::max(0, x - edgeSlack); xx <= std::min(w - 1, x + edgeSlack); ++xx) {
                        const int channels[4] = {qRed(a[xx]), qGreen(a[xx]), qBlue(a[xx]), qAlpha(a[xx])};
                        for (int c = 0; c < 4; ++c) {
                            low[c] = std::min(low[c], channels[c]);
                            high[c] = std::max(high[c], channels[c]);
                        }
                    }
                }
                // The tolerance itself still passes: against a committed 100 without slack, 112 is
                // fine and 113 is outside. If the neighbours span 20 to 200, anything from 8 to
                // 212 is accepted.
                const int mine[4] = {qRed(b[x]), qGreen(b[x]), qBlue(b[x]), qAlpha(b[x])};
                bool outside = false;
                for (int c = 0; c < 4; ++c)
                    outside = outside || mine[c] < low[c] - channelTolerance || mine[c] > high[c] + channelTolerance;
                // Adds 1 for a pixel however many of its channels are outside.
                differing += outside;
            }
        }
        // If neither picture could be read, their sizes agree at zero and this is 0 / 0. The
        // resulting NaN fails the comparison below, so two missing files do not pass as equal.
        const double share = double(differing) / (drawn.width() * drawn.height());
        QVERIFY2(share <= allowedShare,
                 qPrintable(QStringLiteral("%1 differs from a fresh drawing in %2 pixels; "
                                           "run the artwork target and commit the result")
                                .arg(pair[0]).arg(differing)));
    }
}

// QImage and QColor work without a GUI application, so no display is needed.
QTEST_GUILESS_MAIN(TestArtwork)
#include "tst_artwork.moc"
