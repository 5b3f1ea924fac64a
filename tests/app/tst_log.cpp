// What the message handler writes: the player's own lines whole, its trace
// of the backend's reports left out, the backend's echoes left out, and the
// lines of Qt's libraries and the backend cut to a readable length.

#include "app/log.h"

#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QtTest>

namespace {
const char *const ourSource = "src/playback/mpvcontroller.cpp";
const char *const ourQml = "qrc:/qml/orbiloop.qml";

QString repeated(char c, int count)
{
    return QString(count, QLatin1Char(c));
}
}

class TestLog : public QObject
{
    Q_OBJECT

private slots:
    void keepsLeavesOutOrCuts_data();
    void keepsLeavesOutOrCuts();
    void handlerWritesWhatItKeeps();
    void traceKeptWhenAskedFor();
};

void TestLog::keepsLeavesOutOrCuts_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("category");
    // Null: a message of Qt's release libraries or its backend.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("message");
    // Null: left out.
    QTest::addColumn<QString>("expected");

    const int debug = QtDebugMsg;
    const int warning = QtWarningMsg;
    const QByteArray dflt("default");
    const QByteArray qml("qml");
    const QByteArray source(ourSource);
    const QByteArray none;

    // A song change: the window's line says it, the player's trace does not.
    const QString songLine = QStringLiteral("Taolune loading: /home/user/Music/a.mp3");
    QTest::newRow("the window's song line") << debug << qml << QByteArray(ourQml) << songLine << songLine;
    QTest::newRow("trace: load") << debug << dflt << source
                                 << QStringLiteral("MpvController::loadFile \"file:///home/user/Music/a.mp3\"")
                                 << QString();
    QTest::newRow("trace: state") << debug << dflt << source
                                  << QStringLiteral("MpvController::onStateChanged -> \"playing\"") << QString();
    QTest::newRow("trace: media status") << debug << dflt << source
                                         << QStringLiteral("MediaStatus changed: QMediaPlayer::BufferedMedia")
                                         << QString();
    // Only the trace itself: the same words as a warning, or from QML, stay.
    const QString status = QStringLiteral("MediaStatus changed: QMediaPlayer::InvalidMedia");
    QTest::newRow("trace words as a warning") << warning << dflt << source << status << status;
    QTest::newRow("trace words from QML") << debug << qml << QByteArray(ourQml) << status << status;
    QTest::newRow("trace words in another category") << debug << QByteArray("orbiloop.meter") << source << status
                                                     << status;

    // Failures and waits: one line each, whole.
    const QString stall = QStringLiteral("MpvController: playback stood still at 2.6 s; loaded again");
    QTest::newRow("a stall") << warning << dflt << source << stall << stall;
    const QString wait = QStringLiteral("MpvController: the sound output failed; the song waits");
    QTest::newRow("a wait for the output") << warning << dflt << source << wait << wait;

    // The backend's echoes of the errors the player reports itself.
    QTest::newRow("backend: error echo") << warning << dflt << none
                                         << QStringLiteral("Error: \"No decoder available for type 'audio/mpeg'\"")
                                         << QString();
    QTest::newRow("backend: unable") << warning << dflt << none
                                     << QStringLiteral("GStreamer; Unable to pause - \"file:///a.mp3\"") << QString();

    // The backend's other lines: whole up to 300 characters, cut beyond.
    const QString at300 = repeated('x', longestForeignLineChars);
    QTest::newRow("backend: 300 characters, whole") << warning << dflt << none << at300 << at300;
    const QString cut = repeated('x', longestForeignLineChars - 1) + QChar(0x2026);
    QTest::newRow("backend: 301 characters, cut") << warning << dflt << none
                                                  << repeated('x', longestForeignLineChars + 1) << cut;
    QTest::newRow("backend: a Vorbis header dump, cut")
            << debug << dflt << none << QStringLiteral("Warning: ") + repeated('v', 16752 - 9)
            << QStringLiteral("Warning: ") + repeated('v', longestForeignLineChars - 1 - 9) + QChar(0x2026);
    QTest::newRow("Qt's own, long, cut") << warning << QByteArray("qt.qpa.xcb") << none
                                         << repeated('q', 2000)
                                         << repeated('q', longestForeignLineChars - 1) + QChar(0x2026);
    // A character outside the basic plane is two UTF-16 units: never halved.
    const QString wide = QString::fromUtf8("\xF0\x9F\x8E\xB5");     // U+1F3B5, a musical note
    QTest::newRow("backend: cut before a wide character")
            << warning << dflt << none << repeated('x', longestForeignLineChars - 2) + wide + repeated('x', 50)
            << repeated('x', longestForeignLineChars - 2) + QChar(0x2026);
    QTest::newRow("backend: a wide character that fits, whole")
            << warning << dflt << none << repeated('x', longestForeignLineChars - 3) + wide + repeated('x', 50)
            << repeated('x', longestForeignLineChars - 3) + wide + QChar(0x2026);

    // Our own long lines stay whole: a path may be long, and it is the point.
    const QString longPath = QStringLiteral("Taolune loading: /home/user/Music/") + repeated('p', 1000) + ".flac";
    QTest::newRow("our own long line, whole") << debug << qml << QByteArray(ourQml) << longPath << longPath;
    const QString longWarning = QStringLiteral("MpvController: ") + repeated('w', 500);
    QTest::newRow("our own long warning, whole") << warning << dflt << source << longWarning << longWarning;
}

void TestLog::keepsLeavesOutOrCuts()
{
    QFETCH(int, type);
    QFETCH(QByteArray, category);
    QFETCH(QByteArray, file);
    QFETCH(QString, message);
    QFETCH(QString, expected);
    const QMessageLogContext context(file.isNull() ? nullptr : file.constData(), file.isNull() ? 0 : 12, nullptr,
                                     category.constData());
    const QString line = logLine(QtMsgType(type), context, message);
    QCOMPARE(line.isNull(), expected.isNull());
    QCOMPARE(line.size(), expected.size());
    QCOMPARE(line, expected);
}

void TestLog::handlerWritesWhatItKeeps()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.path() + QStringLiteral("/orbiloop.log"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QFile *before = logFile;
    logFile = &file;
    const QMessageLogContext ours(ourSource, 1, nullptr, "default");
    const QMessageLogContext foreign(nullptr, 0, nullptr, "default");
    messageHandler(QtDebugMsg, ours, QStringLiteral("MediaStatus changed: QMediaPlayer::LoadedMedia"));
    messageHandler(QtWarningMsg, ours, QStringLiteral("MpvController: playback stood still at 1 s; loaded again"));
    messageHandler(QtWarningMsg, foreign, repeated('v', 5000));
    logFile = before;
    file.close();

    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray expected = "MpvController: playback stood still at 1 s; loaded again\n"
                                + repeated('v', longestForeignLineChars - 1).toUtf8() + "\xE2\x80\xA6\n";
    QCOMPARE(file.readAll(), expected);
}

void TestLog::traceKeptWhenAskedFor()
{
    const QMessageLogContext ours(ourSource, 1, nullptr, "default");
    const QString trace = QStringLiteral("MpvController::onStateChanged -> \"paused\"");
    QLoggingCategory::setFilterRules(QStringLiteral("orbiloop.playback.trace.debug=true"));
    const QString asked = logLine(QtDebugMsg, ours, trace);
    QLoggingCategory::setFilterRules(QString());
    QCOMPARE(asked, trace);
    QVERIFY(logLine(QtDebugMsg, ours, trace).isNull());
}

QTEST_GUILESS_MAIN(TestLog)
#include "tst_log.moc"
