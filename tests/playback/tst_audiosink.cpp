#include "playback/accurateseeksink.h"
#include "playback/mpvcontroller.h"
#include "testtools.h"

#include <gst/gst.h>

#include <QMutex>
#include <QStringList>
#include <QtTest>

// The program's sound output as autoaudiosink finds it. Qt 5.6's backend (the
// phones') always plays through autoaudiosink, which picks the output of the
// highest rank, ours, and sets its `ts-offset` as it would a base sink's.
class TestAudioSink : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void passesTheTimestampOffsetToPulseAudio();
    void songsPlayWithoutObjectWarnings();

private:
    static void catchWarning(const gchar *domain, GLogLevelFlags level, const gchar *message, gpointer);
    static QStringList takeWarnings();

    guint m_handler = 0;
};

namespace {
QMutex warningsLock;
QStringList warnings;
}

void TestAudioSink::catchWarning(const gchar *domain, GLogLevelFlags, const gchar *message, gpointer)
{
    QMutexLocker hold(&warningsLock);
    warnings << QString::fromUtf8(domain) + QStringLiteral(": ") + QString::fromUtf8(message);
}

QStringList TestAudioSink::takeWarnings()
{
    QMutexLocker hold(&warningsLock);
    QStringList taken;
    taken.swap(warnings);
    return taken;
}

void TestAudioSink::initTestCase()
{
    QVERIFY2(!envValue("ORBILOOP_TEST_AUDIO").isEmpty() && !envValue("PULSE_SERVER").isEmpty(),
             "run through ctest: the audio fixtures and the private PulseAudio are needed");
    // The backend's own choice, as on the phone, on either Qt.
    qunsetenv("QT_GSTREAMER_PLAYBIN_AUDIOSINK");
    QVERIFY2(AccurateSeekSink::registerElement(), "no pulsesink to build the output on");
    // What GObject says of a property an object lacks.
    m_handler = g_log_set_handler("GLib-GObject", GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL),
                                  catchWarning, nullptr);
}

void TestAudioSink::cleanupTestCase()
{
    g_log_remove_handler("GLib-GObject", m_handler);
}

void TestAudioSink::init()
{
    takeWarnings();
}

void TestAudioSink::passesTheTimestampOffsetToPulseAudio()
{
    GstElement *sink = gst_element_factory_make(AccurateSeekSink::elementName, nullptr);
    QVERIFY(sink);
    gst_object_ref_sink(sink);
    const gint64 offset = 5 * GST_MSECOND;
    g_object_set(sink, "ts-offset", offset, nullptr);

    gint64 outer = 0, inner = 0;
    g_object_get(sink, "ts-offset", &outer, nullptr);
    GList *children = GST_BIN_CHILDREN(GST_BIN(sink));
    QVERIFY(children);
    g_object_get(children->data, "ts-offset", &inner, nullptr);
    gst_object_unref(sink);
    QCOMPARE(takeWarnings(), QStringList());
    QCOMPARE(outer, offset);
    QCOMPARE(inner, offset);
}

// Every song makes a new output, and each is given the offset: a warning
// per song in the log, were the property missing.
void TestAudioSink::songsPlayWithoutObjectWarnings()
{
    MpvController c;
    const QString audio = envValue("ORBILOOP_TEST_AUDIO");
    for (const char *song : { "tone.wav", "tone.mp3", "tone.ogg" }) {
        c.loadFile(audio + QLatin1Char('/') + QLatin1String(song));
        QTRY_VERIFY2(c.position() > 0.1, song);
    }
    c.doStop();
    QCOMPARE(takeWarnings(), QStringList());
}

QTEST_GUILESS_MAIN(TestAudioSink)

#include "tst_audiosink.moc"
