#ifndef TESTSUPPORT_H
#define TESTSUPPORT_H

#include <QObject>
#include <QVariantList>

class QQmlEngine;

// Reachable from Qt Quick tests as `testSupport`: what QML alone cannot do.
class TestSupport : public QObject
{
    Q_OBJECT
public:
    explicit TestSupport(QQmlEngine *engine);

    // Replaces the `songs` context property; create the window afterwards.
    Q_INVOKABLE void setSongs(const QVariantList &songs);
    // The generated audio fixtures directory ($ORBILOOP_TEST_AUDIO).
    Q_INVOKABLE QString audioDir() const;
    // Builds a song entry the way the scan does, for a file path.
    Q_INVOKABLE QVariantMap songFor(const QString &path) const;
    Q_INVOKABLE QString env(const QString &name) const;
    // Everything the message handler would have logged since the last call.
    Q_INVOKABLE QStringList takeLog();

private:
    QQmlEngine *m_engine;
};

#endif
