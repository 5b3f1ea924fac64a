#include "desktopplatform.h"
#include "sailfishapp.h"

#include <QGuiApplication>
#include <QProcess>
#include <QQuickView>
#include <QtTest>

#include <cstdio>

// Which renderer the desktop platform picks for the view. The scene-graph
// backend is fixed for a process once the first window exists, so every
// case runs a child of this binary that creates the view and reports what
// draws it.
class TestRenderer : public QObject
{
    Q_OBJECT

private slots:
    void recognisesCpuRasterisers_data();
    void recognisesCpuRasterisers();
    void viewIsDrawnBy_data();
    void viewIsDrawnBy();
};

void TestRenderer::recognisesCpuRasterisers_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("software");
    QTest::newRow("llvmpipe") << QByteArray("llvmpipe (LLVM 15.0.6, 256 bits)") << true;
    QTest::newRow("softpipe") << QByteArray("softpipe") << true;
    QTest::newRow("classic swrast") << QByteArray("Software Rasterizer") << true;
    QTest::newRow("a GPU whose driver names LLVM") << QByteArray("AMD Radeon RX 580 (polaris10, LLVM 15.0.6, DRM 3.49)")
                                                  << false;
    QTest::newRow("an Intel GPU") << QByteArray("Mesa Intel(R) UHD Graphics 620 (KBL GT2)") << false;
    QTest::newRow("no OpenGL") << QByteArray() << false;
}

void TestRenderer::recognisesCpuRasterisers()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, software);
    QCOMPARE(DesktopPlatform::isSoftwareRasteriser(name), software);
}

void TestRenderer::viewIsDrawnBy_data()
{
    QTest::addColumn<bool>("setBackend");
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("drawnBy");
    // Xvfb offers no direct rendering, so its OpenGL can only be Mesa's
    // llvmpipe: that is known without loading OpenGL's driver at all.
    QTest::newRow("nothing said, no GPU") << false << QString() << "software, no driver loaded";
    QTest::newRow("set empty: OpenGL") << true << QString() << "opengl";
    QTest::newRow("set to software") << true << "software" << "software, no driver loaded";
}

void TestRenderer::viewIsDrawnBy()
{
    QFETCH(bool, setBackend);
    QFETCH(QString, backend);
    QFETCH(QString, drawnBy);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QUICK_BACKEND"));
    env.remove(QStringLiteral("QMLSCENE_DEVICE"));
    if (setBackend)
        env.insert(QStringLiteral("QT_QUICK_BACKEND"), backend);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--report-renderer")});
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(QString::fromLatin1(child.readAllStandardOutput()).trimmed(), drawnBy);
}

// Whether Mesa's OpenGL driver is mapped into this process.
static bool openGLDriverLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = maps.readAll();
    return text.contains("libGLX_mesa") || text.contains("_dri.so") || text.contains("libgallium");
}

// The child: a view from the platform layer, shown until its first frame.
static int reportRenderer(int argc, char **argv)
{
    QGuiApplication *app = SailfishApp::application(argc, argv);
    QQuickView *view = SailfishApp::createView();
    const bool driverLoaded = openGLDriverLoaded();
    view->resize(100, 100);
    view->show();
    QString drawnBy = QStringLiteral("none");
    QObject::connect(view, &QQuickWindow::frameSwapped, app, [&] {
#if QT_VERSION >= QT_VERSION_CHECK(5, 8, 0)
        drawnBy = view->rendererInterface()->graphicsApi() == QSGRendererInterface::Software
                      ? QStringLiteral("software") : QStringLiteral("opengl");
#else
        drawnBy = QString::fromLatin1(qgetenv("QMLSCENE_DEVICE")) == QLatin1String("softwarecontext")
                      ? QStringLiteral("software") : QStringLiteral("opengl");
#endif
        app->quit();
    }, Qt::QueuedConnection);
    QTimer::singleShot(20000, app, &QCoreApplication::quit);
    app->exec();
    if (drawnBy == QLatin1String("software") && !driverLoaded)
        drawnBy += QStringLiteral(", no driver loaded");
    std::printf("%s\n", qPrintable(drawnBy));
    return 0;
}

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--report-renderer") == 0)
        return reportRenderer(argc, argv);
    QCoreApplication app(argc, argv);
    TestRenderer test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_renderer.moc"
