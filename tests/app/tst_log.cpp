// What the message handler writes: every line whole, but for the backend's
// echoes of the errors the player reports itself.

#include "app/log.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// With either path in its context a message counts as the player's own. QMessageLogContext keeps
// only the pointer, so the text has to outlive the context, as a literal does.
const char *const ourSource = "src/playback/mpvcontroller.cpp";
const char *const ourQml = "qrc:/qml/orbiloop.qml";

// Filler for the long rows, so that a line cut short at any length shows up in the size
// comparison.
QString repeated(char c, int count)
{
    return QString(count, QLatin1Char(c));
}
}

// The table puts single messages to logLine, which decides what becomes of each; the last test
// sends messages through messageHandler into a real file. A failure in the table therefore points
// at the decision, one in the last test alone at the writing.
class TestLog : public QObject
{
    Q_OBJECT

private slots:
    void keepsOrLeavesOut_data();
    void keepsOrLeavesOut();
    void handlerWritesWhatItKeeps();
};

void TestLog::keepsOrLeavesOut_data()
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
    // Default constructed and so null, not just empty: keepsOrLeavesOut tells the two apart with
    // isNull() and passes a null file pointer for this one.
    const QByteArray none;

    // A song change: the window's line and the player's own lines, whole.
    const QString songLine = QStringLiteral("Taolune loading: /home/user/Music/a.mp3");
    QTest::newRow("the window's song line") << debug << qml << QByteArray(ourQml) << songLine << songLine;
    const QString load = QStringLiteral("MpvController::loadFile \"file:///home/user/Music/a.mp3\"");
    QTest::newRow("the player's load") << debug << dflt << source << load << load;
    const QString state = QStringLiteral("MpvController::onStateChanged -> \"playing\"");
    QTest::newRow("the player's state") << debug << dflt << source << state << state;
    const QString status = QStringLiteral("MediaStatus changed: QMediaPlayer::BufferedMedia");
    QTest::newRow("the player's media status") << debug << dflt << source << status << status;

    // Failures and waits, whole.
    const QString stall = QStringLiteral("MpvController: playback stood still at 2.6 s; loaded again");
    QTest::newRow("a stall") << warning << dflt << source << stall << stall;
    const QString wait = QStringLiteral("MpvController: the sound output failed; the song waits");
    QTest::newRow("a wait for the output") << warning << dflt << source << wait << wait;

    // The backend's echoes of the errors the player reports itself; only
    // as the backend's warnings of the default category.
    QTest::newRow("backend: error echo") << warning << dflt << none
                                         << QStringLiteral("Error: \"No decoder available for type 'audio/mpeg'\"")
                                         << QString();
    QTest::newRow("backend: unable") << warning << dflt << none
                                     << QStringLiteral("GStreamer; Unable to pause - \"file:///a.mp3\"") << QString();
    // The same words with one condition changed at a time: first debug instead of warning, then
    // another category instead of the default. Both lines must come through, so the wording alone
    // is not enough to drop a message.
    const QString echoWords = QStringLiteral("Error: \"x\"");
    QTest::newRow("echo words as debug") << debug << dflt << none << echoWords << echoWords;
    QTest::newRow("echo words in another category") << warning << QByteArray("qt.multimedia") << none << echoWords
                                                    << echoWords;

    // Every other line is written as it came, however long.
    const QString dump = QStringLiteral("Warning: ") + repeated('v', 16752 - 9);
    // The prefix takes 9 characters and the filler 16752 - 9 = 16743, which makes a line of 16752.
    // It has no source file, so neither its length nor its origin may cost it a character.
    QTest::newRow("backend: a Vorbis header dump, whole") << debug << dflt << none << dump << dump;
    const QString longPath = QStringLiteral("Taolune loading: /home/user/Music/") + repeated('p', 1000) + ".flac";
    QTest::newRow("our own long line, whole") << debug << qml << QByteArray(ourQml) << longPath << longPath;
}

void TestLog::keepsOrLeavesOut()
{
    QFETCH(int, type);
    QFETCH(QByteArray, category);
    QFETCH(QByteArray, file);
    QFETCH(QString, message);
    QFETCH(QString, expected);
    // A null array needs an explicit nullptr, because constData() of a null QByteArray still
    // points at an empty string. The context borrows both pointers; the fetched arrays live until
    // the test returns.
    const QMessageLogContext context(file.isNull() ? nullptr : file.constData(), file.isNull() ? 0 : 12, nullptr,
                                     category.constData());
    const QString line = logLine(QtMsgType(type), context, message);
    // Compared first because QCOMPARE takes a null and an empty QString for equal, while null
    // means left out and empty would be a blank line. The sizes come next, so that a shortened
    // long line fails with two numbers.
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
    // The handler writes to the global logFile, which is lent a local file here. No check may
    // stand between the swap and its undoing: a failing QVERIFY returns at once and would leave
    // the global pointing at a destroyed QFile.
    QFile *before = logFile;
    logFile = &file;
    const QMessageLogContext ours(ourSource, 1, nullptr, "default");
    const QMessageLogContext foreign(nullptr, 0, nullptr, "default");
    // An own line, a backend echo and an own warning, in this order. The expected content is the
    // first and third directly after each other, so a dropped message may not leave an empty line
    // behind.
    messageHandler(QtDebugMsg, ours, QStringLiteral("MediaStatus changed: QMediaPlayer::LoadedMedia"));
    messageHandler(QtWarningMsg, foreign, QStringLiteral("GStreamer; Unable to play - \"file:///a.mp3\""));
    messageHandler(QtWarningMsg, ours, QStringLiteral("MpvController: playback stood still at 1 s; loaded again"));
    logFile = before;
    file.close();

    // The close above flushed what QFile still buffered, and open() would fail on a file that is
    // already open.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("MediaStatus changed: QMediaPlayer::LoadedMedia\n"
                                        "MpvController: playback stood still at 1 s; loaded again\n"));
}

QTEST_GUILESS_MAIN(TestLog)
#include "tst_log.moc"
