#include "testsupport.h"

#include "songscan.h"

#include <QFileInfo>
#include <QMutex>
#include <QQmlContext>
#include <QQmlEngine>

#include <cstdio>

namespace {
QMutex logMutex;
QStringList capturedLog;
QtMessageHandler previousHandler = nullptr;

void captureHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);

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

void TestSupport::setSongs(const QVariantList &songs)
{
    ensureCapturing();
    m_engine->rootContext()->setContextProperty(QStringLiteral("songs"), QVariant(songs));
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
