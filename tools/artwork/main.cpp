// orbiloop-artwork: draws the player-screen picture, the turning disc and the
// application icon from the screen geometry in qml/Geometry.js.
#include "screengeometry.h"
#include "screenpicture.h"
#include "taijidisc.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QTextStream>

namespace {

// Each value serves twice below, as the pixel side passed to paintIcon and as the folder name, so
// a new size needs only a new entry here.
const int iconSides[] = {86, 108, 128, 172, 256};

// Creates missing parent folders first, since QImage::save does not, and writes PNG whatever
// suffix the path has. A failure is reported and returned instead of ending the run, so the caller
// can go on to the remaining images.
bool save(const QImage &image, const QString &path)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !image.save(path, "PNG")) {
        QTextStream(stderr) << "orbiloop-artwork: cannot write " << path << "\n";
        return false;
    }
    QTextStream(stdout) << "wrote " << QDir::toNativeSeparators(path) << "\n";
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    // Must be constructed before geometry.load runs, because QJSEngine needs an existing
    // application object.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orbiloop-artwork"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Draws the orbiloop pictures and icons."));
    parser.addHelpOption();
    const QCommandLineOption geometryOption(QStringLiteral("geometry"),
                                            QStringLiteral("The screen geometry script (qml/Geometry.js)."),
                                            QStringLiteral("file"));
    const QCommandLineOption picturesOption(QStringLiteral("pictures"),
                                            QStringLiteral("Directory for the two pictures."),
                                            QStringLiteral("dir"));
    const QCommandLineOption iconsOption(QStringLiteral("icons"),
                                         QStringLiteral("Directory for the icons (<N>x<N>/orbiloop.png)."),
                                         QStringLiteral("dir"));
    parser.addOption(geometryOption);
    parser.addOption(picturesOption);
    parser.addOption(iconsOption);
    // Prints and exits by itself for --help or an unknown option, so the code below runs only when
    // parsing succeeded.
    parser.process(app);
    if (!parser.isSet(geometryOption) || !parser.isSet(picturesOption) || !parser.isSet(iconsOption)) {
        QTextStream(stderr) << "orbiloop-artwork: --geometry, --pictures and --icons are all needed\n";
        // Status 2 marks wrong usage; 1 marks geometry or writing that failed.
        return 2;
    }

    ScreenGeometry geometry;
    QString error;
    if (!geometry.load(parser.value(geometryOption), &error)) {
        QTextStream(stderr) << "orbiloop-artwork: " << error << "\n";
        return 1;
    }

    const QDir pictures(parser.value(picturesOption));
    const QDir icons(parser.value(iconsOption));
    const QImage disc = TaijiDisc::paint();
    bool ok = save(disc, pictures.filePath(QStringLiteral("taiji-disc.png")));
    // save stands left of && so that it still runs when an earlier image failed; ok then stays
    // false and the exit status becomes 1.
    ok = save(ScreenPicture::paint(geometry, disc), pictures.filePath(QStringLiteral("trigram-recolored2.png"))) && ok;
    for (int side : iconSides) {
        const QString name = QStringLiteral("%1x%1/orbiloop.png").arg(side);
        ok = save(TaijiDisc::paintIcon(disc, side), icons.filePath(name)) && ok;
    }
    return ok ? 0 : 1;
}
