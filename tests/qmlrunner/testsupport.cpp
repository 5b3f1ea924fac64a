#include "testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QQmlContext>
#include <QQmlEngine>
#include <QUrl>

namespace {
QMutex logMutex;
QStringList capturedLog;
QtMessageHandler previousHandler = nullptr;

void captureHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        QMutexLocker locker(&logMutex);
        capturedLog.append(message);
    }
    if (previousHandler)
        previousHandler(type, context, message);
}
}

TestSupport::TestSupport(QQmlEngine *engine)
    : QObject(engine)
    , m_engine(engine)
{
    if (!previousHandler)
        previousHandler = qInstallMessageHandler(captureHandler);
}

void TestSupport::setSongs(const QVariantList &songs)
{
    m_engine->rootContext()->setContextProperty(QStringLiteral("songs"), QVariant(songs));
}

QString TestSupport::audioDir() const
{
    return QString::fromLocal8Bit(qgetenv("ORBILOOP_TEST_AUDIO"));
}

QVariantMap TestSupport::songFor(const QString &path) const
{
    const QFileInfo info(path);
    const QString absolute = QDir::cleanPath(info.absoluteFilePath());
    QVariantMap entry;
    entry.insert(QStringLiteral("title"), info.completeBaseName());
    entry.insert(QStringLiteral("path"), absolute);
    entry.insert(QStringLiteral("url"), QUrl::fromLocalFile(absolute).toString());
    return entry;
}

QString TestSupport::env(const QString &name) const
{
    return QString::fromLocal8Bit(qgetenv(name.toLocal8Bit().constData()));
}

QStringList TestSupport::takeLog()
{
    QMutexLocker locker(&logMutex);
    QStringList lines;
    lines.swap(capturedLog);
    return lines;
}
