#include "desktopplatform.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPainter>
#include <QPainterPath>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QQuickWindow>
#include <QtQml>

#ifdef ORBILOOP_HAVE_XCB
#include <xcb/xcb.h>
#endif

static void initSilicaResources()
{
    Q_INIT_RESOURCE(silica);
}

namespace {

// Silica's enumeration holders, as QML sees them: Orientation.All and friends.
class SilicaOrientation : public QObject
{
    Q_OBJECT
public:
    enum Orientation { Portrait = 1, Landscape = 2, PortraitInverted = 4, LandscapeInverted = 8, All = 15 };
    Q_ENUM(Orientation)
};

class SilicaTruncationMode : public QObject
{
    Q_OBJECT
public:
    enum Mode { None = 0, Fade = 1, Elide = 2 };
    Q_ENUM(Mode)
};

const QColor iconColour(255, 255, 255);

// "image://theme/icon-cover-play" and "…-pause", drawn rather than shipped.
class ThemeImageProvider : public QQuickImageProvider
{
public:
    ThemeImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override
    {
        const int side = requestedSize.isValid() ? qMax(requestedSize.width(), requestedSize.height()) : 64;
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(iconColour);
        const qreal u = side / 8.0;
        if (id == QLatin1String("icon-cover-pause")) {
            painter.drawRoundedRect(QRectF(2 * u, 1.5 * u, 1.5 * u, 5 * u), 0.3 * u, 0.3 * u);
            painter.drawRoundedRect(QRectF(4.5 * u, 1.5 * u, 1.5 * u, 5 * u), 0.3 * u, 0.3 * u);
        } else if (id == QLatin1String("icon-cover-play")) {
            QPainterPath triangle;
            triangle.moveTo(2.5 * u, 1.5 * u);
            triangle.lineTo(6.5 * u, 4 * u);
            triangle.lineTo(2.5 * u, 6.5 * u);
            triangle.closeSubpath();
            painter.drawPath(triangle);
        }
        if (size)
            *size = image.size();
        return image;
    }
};

// GL_RENDERER of the default OpenGL context; empty when there is none.
QByteArray openGLRendererName()
{
    QOpenGLContext context;
    if (!context.create())
        return QByteArray();
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    QByteArray name;
    if (context.makeCurrent(&surface)) {
        if (const GLubyte *text = context.functions()->glGetString(GL_RENDERER))
            name = QByteArray(reinterpret_cast<const char *>(text));
        context.doneCurrent();
    }
    return name;
}

// Whether the X server lets clients render on a GPU (DRI2 or DRI3). Without
// either, Mesa has only its CPU rasterisers, and this is known without
// loading any OpenGL library. Unknown off X or without a connection.
enum class DirectRendering { Offered, NotOffered, Unknown };

DirectRendering xDirectRendering()
{
#ifdef ORBILOOP_HAVE_XCB
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return DirectRendering::Unknown;
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return DirectRendering::Unknown;
    }
    DirectRendering answer = DirectRendering::NotOffered;
    const char *const extensions[] = {"DRI3", "DRI2"};
    xcb_query_extension_cookie_t cookies[2];
    for (int i = 0; i < 2; ++i)
        cookies[i] = xcb_query_extension(connection, uint16_t(qstrlen(extensions[i])), extensions[i]);
    for (const xcb_query_extension_cookie_t &cookie : cookies) {
        xcb_query_extension_reply_t *reply = xcb_query_extension_reply(connection, cookie, nullptr);
        if (reply && reply->present)
            answer = DirectRendering::Offered;
        else if (!reply && answer != DirectRendering::Offered)
            answer = DirectRendering::Unknown;   // no answer: it may offer it
        free(reply);
    }
    xcb_disconnect(connection);
    return answer;
#else
    return DirectRendering::Unknown;
#endif
}

} // namespace

namespace DesktopPlatform {
bool isSoftwareRasteriser(const QByteArray &rendererName)
{
    const QByteArray name = rendererName.toLower();
    return name.contains("llvmpipe") || name.contains("softpipe") || name.contains("software rasterizer")
           || name.contains("swrast");
}

void chooseRenderer()
{
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND"))
        return;
    // Asking OpenGL for its renderer loads the driver (with llvmpipe, LLVM
    // too), which takes longer than everything else before the first frame;
    // an X server that offers no direct rendering has answered already.
    if (xDirectRendering() != DirectRendering::NotOffered && !isSoftwareRasteriser(openGLRendererName()))
        return;
#if QT_VERSION >= QT_VERSION_CHECK(5, 8, 0)
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
#else
    // Before 5.8 the software renderer is the "softwarecontext" plugin.
    qputenv("QMLSCENE_DEVICE", "softwarecontext");
#endif
}

void preferLightDecoders()
{
    if (!qEnvironmentVariableIsSet("GST_PLUGIN_FEATURE_RANK"))
        qputenv("GST_PLUGIN_FEATURE_RANK", "mpg123audiodec:PRIMARY");
}

void keepSoundOnPulseAudio()
{
    // The playback controller's own PulseAudio output (a bin around
    // pulsesink whose seeks land on the asked time, registered by the
    // controller before its first player); the phone's autoaudiosink picks
    // it by its rank.
    if (!qEnvironmentVariableIsSet("QT_GSTREAMER_PLAYBIN_AUDIOSINK"))
        qputenv("QT_GSTREAMER_PLAYBIN_AUDIOSINK", "orbiloopaudiosink");
}

void keepVideoOutputsIdle()
{
    for (const char *name : { "QT_GSTREAMER_WINDOW_VIDEOSINK", "QT_GSTREAMER_WIDGET_VIDEOSINK" }) {
        if (!qEnvironmentVariableIsSet(name))
            qputenv(name, "fakesink");
    }
}

void installInto(QQmlEngine *engine)
{
    initSilicaResources();
    static bool enumsRegistered = false;
    if (!enumsRegistered) {
        const QString reason = QStringLiteral("enumeration holder");
        qmlRegisterUncreatableType<SilicaOrientation>("Sailfish.Silica", 1, 0, "Orientation", reason);
        qmlRegisterUncreatableType<SilicaTruncationMode>("Sailfish.Silica", 1, 0, "TruncationMode", reason);
        enumsRegistered = true;
    }
    engine->addImportPath(QStringLiteral("qrc:/platform/imports"));
    // SAILFISH_DESKTOP_COVER=0 hides the cover window (screenshots, benchmarks).
    engine->rootContext()->setContextProperty(QStringLiteral("desktopCoverWindow"),
                                              qgetenv("SAILFISH_DESKTOP_COVER") != "0");
    if (!engine->imageProvider(QStringLiteral("theme")))
        engine->addImageProvider(QStringLiteral("theme"), new ThemeImageProvider);
}
}

#include "desktopplatform.moc"
