#ifndef TESTSUPPORT_H
#define TESTSUPPORT_H

#include <QAtomicInt>
#include <QObject>
#include <QPointer>
#include <QVariantList>

class QQmlEngine;
class QQuickItem;
class QQuickWindow;

// Stands in for the platform's screen presence in Qt Quick tests, as
// `screenPresence`: a test says whether the screen is seen.
class TestPresence : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool seen READ seen WRITE setSeen NOTIFY seenChanged)
public:
    using QObject::QObject;
    bool seen() const { return m_seen; }
    void setSeen(bool seen)
    {
        if (seen == m_seen)
            return;
        m_seen = seen;
        emit seenChanged();
    }
signals:
    void seenChanged();

private:
    bool m_seen = true;
};

// Reachable from Qt Quick tests as `testSupport`: what QML alone cannot do.
class TestSupport : public QObject
{
    Q_OBJECT
public:
    explicit TestSupport(QQmlEngine *engine);

    // Publishes songs, and where they were looked for, as start-up does;
    // create the window afterwards.
    Q_INVOKABLE void setSongs(const QVariantList &songs, const QString &lookedIn = QString());
    // The generated audio fixtures directory ($ORBILOOP_TEST_AUDIO).
    Q_INVOKABLE QString audioDir() const;
    // Builds a song entry the way the scan does, for a file path.
    Q_INVOKABLE QVariantMap songFor(const QString &path) const;
    Q_INVOKABLE QString env(const QString &name) const;
    // Everything the message handler would have logged since the last call.
    Q_INVOKABLE QStringList takeLog();

    // Compares what the window shows of `item` with the reference picture
    // `name` ($ORBILOOP_PICTURES/<name>.png): an empty result when they
    // match within antialiasing, else what differs. With
    // $ORBILOOP_RECORD_PICTURES set, writes the reference there instead.
    Q_INVOKABLE QString comparePicture(QQuickItem *item, const QString &name);
    // Frames the scene graph of item's window has put on the screen since
    // the last call (the first call only starts counting).
    Q_INVOKABLE int framesSwapped(QQuickItem *item);
    // The QML Timers and animations below `root` that run and are not
    // paused, each as its type, name, period and property, and its parent.
    Q_INVOKABLE QStringList runningClocks(QObject *root) const;

private:
    QQmlEngine *m_engine;
    QPointer<QQuickWindow> m_countedWindow;
    // Counted on the render thread, read on the main thread.
    QAtomicInt m_frames;
};

#endif
