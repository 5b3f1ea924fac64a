#include "desktopplatform.h"
#include "app/startup.h"
#include "testsupport.h"

#include <QChildEvent>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickView>
#include <QtQuickTest>

namespace {

// Gives each engine the runner makes what the program's own start-up gives
// its engine: the platform layer, the published songs and the test helpers.
//
// The phones' Qt 5.6 has no set-up hook for Qt Quick Test (it came in 5.11):
// its runner makes one QQuickView (5.15: one per test file, on an engine of
// its own) and loads each test file into it. The view's component is created
// as a child of the view, before the file is compiled, so the first child
// added to a view whose engine exists is the moment to set that engine up.
class EngineSetup : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ChildAdded) {
            if (auto *view = qobject_cast<QQuickView *>(watched)) {
                if (QQmlEngine *engine = view->engine())
                    setUp(engine);
            }
        }
        return false;
    }

private:
    static void setUp(QQmlEngine *engine)
    {
        static const char doneMark[] = "orbiloopTestSetUp";
        if (engine->property(doneMark).toBool())
            return;
        engine->setProperty(doneMark, true);
        DesktopPlatform::installInto(engine);
        engine->rootContext()->setContextProperty(QStringLiteral("songs"), QVariantList());
        engine->rootContext()->setContextProperty(QStringLiteral("testSupport"), new TestSupport(engine));
        engine->rootContext()->setContextProperty(QStringLiteral("screenPresence"), new TestPresence(engine));
    }
};

} // namespace

int main(int argc, char **argv)
{
    // Made here rather than by the runner, so that the set-up watches the
    // runner's views from their start; the runner takes an application that
    // exists as its own.
    QGuiApplication app(argc, argv);
    registerOrbiloopTypes();
    EngineSetup setup;
    app.installEventFilter(&setup);
    return quick_test_main(argc, argv, "orbiloop", nullptr);
}
