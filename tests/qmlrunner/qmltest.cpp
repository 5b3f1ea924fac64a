/*
 * Runs the Qt Quick tests, preparing each engine with context properties before the test's QML
 * loads.
 */
#include "desktopplatform.h"
#include "app/startup.h"
#include "testsupport.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

class Setup : public QObject
{
    Q_OBJECT
public slots:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        // Each test file gets its own engine, but QML type registrations are process-wide.
        static bool typesRegistered = false;
        if (!typesRegistered) {
            registerOrbiloopTypes();
            typesRegistered = true;
        }
        DesktopPlatform::installInto(engine);
        engine->rootContext()->setContextProperty(QStringLiteral("songs"), QVariantList());
        // Context properties don't own their objects; the engine, as parent, deletes them.
        engine->rootContext()->setContextProperty(QStringLiteral("testSupport"), new TestSupport(engine));
        engine->rootContext()->setContextProperty(QStringLiteral("screenPresence"), new TestPresence(engine));
    }
};

QUICK_TEST_MAIN_WITH_SETUP(orbiloop, Setup)

#include "qmltest.moc"
