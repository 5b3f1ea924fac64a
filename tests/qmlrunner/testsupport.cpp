#include "testsupport.h"

#include "library/songlist.h"
#include "library/songscan.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QMutex>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdio>

namespace {
QMutex logMutex;
QStringList capturedLog;
QtMessageHandler previousHandler = nullptr;

void captureHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);

// Renderers differ in how they antialias edges and glyphs and in how they
// filter a scaled picture, by a pixel or so. Averaging over 3 x 3 pixels
// evens that out; a moved, missing or recoloured element still leaves
// whole areas that differ.
QImage smoothed(const QImage &in)
{
    const QImage src = in.convertToFormat(QImage::Format_RGB32);
    QImage out(src.size(), QImage::Format_RGB32);
    const int w = src.width(), h = src.height();
    for (int y = 0; y < h; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            int r = 0, g = 0, b = 0, n = 0;
            for (int yy = qMax(0, y - 1); yy <= qMin(h - 1, y + 1); ++yy) {
                const QRgb *row = reinterpret_cast<const QRgb *>(src.constScanLine(yy));
                for (int xx = qMax(0, x - 1); xx <= qMin(w - 1, x + 1); ++xx) {
                    r += qRed(row[xx]);
                    g += qGreen(row[xx]);
                    b += qBlue(row[xx]);
                    ++n;
                }
            }
            line[x] = qRgb(r / n, g / n, b / n);
        }
    }
    return out;
}

// A smoothed pixel that differs by more than this in a channel is a real
// difference...
constexpr int differentAbove = 40;
// ...and a picture may hold this share of them (the edges of glyphs that
// two renderers shape differently), but no more.
constexpr double differentShareAllowed = 0.002;

// QtTest installs its own handler when a test case starts logging, after the
// engine (and so this object) exists; put ours back in front of it.
void ensureCapturing()
{
    const QtMessageHandler current = qInstallMessageHandler(captureHandler);
    if (current != captureHandler)
        previousHandler = current;
}

void captureHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Once QtTest has stopped logging it hands messages back to the handler it
    // replaced, which is this one: print those instead of going round again.
    static thread_local bool forwarding = false;
    if (forwarding) {
        fprintf(stderr, "%s\n", qPrintable(message));
        return;
    }
    {
        QMutexLocker locker(&logMutex);
        capturedLog.append(message);
    }
    if (previousHandler) {
        forwarding = true;
        previousHandler(type, context, message);
        forwarding = false;
    }
}
}

TestSupport::TestSupport(QQmlEngine *engine)
    : QObject(engine)
    , m_engine(engine)
{
    ensureCapturing();
}

void TestSupport::setSongs(const QVariantList &songs, const QString &lookedIn)
{
    ensureCapturing();
    SongList::publish(m_engine->rootContext(), SongLibrary{ songs, lookedIn });
}

QString TestSupport::audioDir() const
{
    return QString::fromLocal8Bit(qgetenv("ORBILOOP_TEST_AUDIO"));
}

QVariantMap TestSupport::songFor(const QString &path) const
{
    return SongScan::songEntry(QFileInfo(path));
}

QString TestSupport::env(const QString &name) const
{
    return QString::fromLocal8Bit(qgetenv(name.toLocal8Bit().constData()));
}

QStringList TestSupport::takeLog()
{
    ensureCapturing();
    QMutexLocker locker(&logMutex);
    QStringList lines;
    lines.swap(capturedLog);
    return lines;
}

QString TestSupport::comparePicture(QQuickItem *item, const QString &name)
{
    if (!item || !item->window())
        return QStringLiteral("no item in a window");
    const QImage whole = item->window()->grabWindow();
    const QRectF inScene = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    const QImage shot = whole.copy(inScene.toAlignedRect()).convertToFormat(QImage::Format_RGB32);

    const QString recordDir = env(QStringLiteral("ORBILOOP_RECORD_PICTURES"));
    if (!recordDir.isEmpty()) {
        QDir().mkpath(recordDir);
        return shot.save(recordDir + QLatin1Char('/') + name + QStringLiteral(".png"))
                   ? QString() : QStringLiteral("cannot write the reference");
    }
    const QString refPath = env(QStringLiteral("ORBILOOP_PICTURES")) + QLatin1Char('/') + name + QStringLiteral(".png");
    const QImage reference(refPath);
    if (reference.isNull())
        return QStringLiteral("no reference picture ") + refPath;
    if (reference.size() != shot.size())
        return QStringLiteral("size %1x%2, the reference is %3x%4").arg(shot.width()).arg(shot.height())
            .arg(reference.width()).arg(reference.height());

    const QImage a = smoothed(shot), b = smoothed(reference);
    QImage diff(a.size(), QImage::Format_RGB32);
    diff.fill(Qt::black);
    int different = 0;
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        const QRgb *la = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            // The nearest match within a pixel either way: glyphs and edges
            // that the renderers place a pixel apart are not a difference.
            int d = 255;
            for (int yy = qMax(0, y - 1); yy <= qMin(a.height() - 1, y + 1); ++yy) {
                const QRgb *lb = reinterpret_cast<const QRgb *>(b.constScanLine(yy));
                for (int xx = qMax(0, x - 1); xx <= qMin(a.width() - 1, x + 1); ++xx)
                    d = qMin(d, qMax(qAbs(qRed(la[x]) - qRed(lb[xx])),
                                     qMax(qAbs(qGreen(la[x]) - qGreen(lb[xx])), qAbs(qBlue(la[x]) - qBlue(lb[xx])))));
            }
            worst = qMax(worst, d);
            if (d > differentAbove) {
                ++different;
                diff.setPixel(x, y, qRgb(255, 255, 255));
            }
        }
    }
    const double share = double(different) / (a.width() * a.height());
    if (share <= differentShareAllowed)
        return QString();
    // Left in the working directory, to look at.
    shot.save(name + QStringLiteral("-actual.png"));
    diff.save(name + QStringLiteral("-diff.png"));
    return QStringLiteral("%1 pixels (%2 %) differ, the worst by %3; see %4-actual.png and %4-diff.png in %5")
        .arg(different).arg(100 * share, 0, 'f', 2).arg(worst).arg(name, QDir::currentPath());
}

int TestSupport::framesSwapped(QQuickItem *item)
{
    QQuickWindow *window = item ? item->window() : nullptr;
    if (window != m_countedWindow) {
        if (m_countedWindow)
            disconnect(m_countedWindow, &QQuickWindow::frameSwapped, this, nullptr);
        m_countedWindow = window;
        if (window)
            connect(window, &QQuickWindow::frameSwapped, this, [this] { m_frames.ref(); }, Qt::DirectConnection);
        m_frames.store(0);
        return 0;
    }
    return m_frames.fetchAndStoreRelaxed(0);
}

QStringList TestSupport::runningClocks(QObject *root) const
{
    QStringList running;
    if (!root)
        return running;
    for (QObject *object : root->findChildren<QObject *>()) {
        const bool clock = object->inherits("QQmlTimer") || object->inherits("QQuickAbstractAnimation");
        if (!clock || !object->property("running").toBool() || object->property("paused").toBool())
            continue;
        const QObject *parent = object->parent();
        running << QStringLiteral("%1 '%2' (%3 ms, %4) in %5 '%6'")
                       .arg(QString::fromLatin1(object->metaObject()->className()), object->objectName(),
                            object->property(object->property("interval").isValid() ? "interval" : "duration").toString(),
                            object->property("property").toString(),
                            parent ? QString::fromLatin1(parent->metaObject()->className()) : QString(),
                            parent ? parent->objectName() : QString());
    }
    return running;
}
