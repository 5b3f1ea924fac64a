/*
 * Runs the built program as a child process and checks what it writes to its log file and to
 * stderr at start-up, on a failed QML load and on song changes. A test prepares the log's path or
 * the audio directory, launches the child, waits until an expected text has arrived in m_stderr or
 * the child has ended, and then compares bytes. Where the log or the complete stderr matters, the
 * child must have ended first. The scratch directory and log path are shared by all tests, so
 * init() and cleanup() reset them around each test and each data row.
 */
#include "testtools.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

// Start-up and the log, through the real executable.
class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void logsTheStartupLinesToFileAndStderr();
    void firstLineComesBeforeTheApplication();
    void secondStartEmptiesTheLog();
    void plantedOrUnusableLogLeavesStderrOnly_data();
    void plantedOrUnusableLogLeavesStderrOnly();
    void brokenMainQmlExitsWith255();
    void songChangeWritesOnlyItsOwnLines();

private:
    // Starts the program on an empty audio directory (or the one given).
    // On the suite's X server where `onDisplay`, else offscreen.
    void startProgram(const QString &exe, QProcess &process, const QString &audioDir = QString(),
                      bool onDisplay = false);
    bool waitForStderr(QProcess &process, const QByteArray &text, int timeoutMs = 15000);
    void stopProgram(QProcess &process);
    QByteArray readLog() const;

    QTemporaryDir m_tmp;
    // Stderr collected so far from the current child; waitForStderr() and stopProgram() append to
    // it, so nothing read earlier is lost to later checks.
    QByteArray m_stderr;
    // The program's log, in a directory of this suite's own.
    QByteArray m_logPath;
};

static const QByteArray startupLines =
    "=== Taolune starting (Silica) ===\n"
    "Types registered, creating Silica view...\n";
static const QByteArray enteringLoop = "View shown, entering event loop\n";

void TestStartup::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    m_logPath = QFile::encodeName(m_tmp.path()) + "/orbiloop.log";
    // Every program started here, whatever its environment, logs there.
    qputenv("ORBILOOP_TEST_LOG", m_logPath);
}

void TestStartup::init()
{
    QVERIFY(m_tmp.isValid());
    QDir().mkpath(m_tmp.path() + "/empty");
    m_stderr.clear();
}

void TestStartup::cleanup()
{
    // Leave the log's path as a plain file of our own, whatever a case planted.
    QFileInfo planted(QFile::decodeName(m_logPath));
    // isDir() follows links, so a link to a directory would also count as one. The isSymLink()
    // test makes sure that only the link is removed, not what it points to. If nothing is there,
    // unlink() just fails, which does no harm.
    if (planted.isDir() && !planted.isSymLink())
        QDir(planted.filePath()).removeRecursively();
    else
        ::unlink(m_logPath.constData());
}

QByteArray TestStartup::readLog() const
{
    // A log that is missing or cannot be opened reads as empty, so callers cannot tell these cases
    // from an empty log.
    QFile file(QFile::decodeName(m_logPath));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestStartup::startProgram(const QString &exe, QProcess &process, const QString &audioDir, bool onDisplay)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (onDisplay) {
        env.insert("QT_QPA_PLATFORM", "xcb");
    } else {
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("QT_QUICK_BACKEND", "software");
    }
    env.insert("XDG_RUNTIME_DIR", m_tmp.path());
    env.insert("ORBILOOP_AUDIO_DIR", audioDir.isEmpty() ? m_tmp.path() + "/empty" : audioDir);
    env.insert("SAILFISH_DESKTOP_COVER", "0");
    // Removed rather than set to an empty text, so the child sees it as unset even if the suite
    // was started with it.
    env.remove("ORBILOOP_AUDIO");
    // No meter noise: nothing to list or record in these cases.
    env.insert("PATH", m_tmp.path() + "/empty");
    process.setProcessEnvironment(env);
    process.start(exe, QStringList());
    QVERIFY2(process.waitForStarted(), qPrintable(process.errorString()));
}

// Returns at once if the text is already in m_stderr. If the child ends early, its last output is
// still collected before the final check, so a short-lived program does not cost the whole
// timeout.
bool TestStartup::waitForStderr(QProcess &process, const QByteArray &text, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!m_stderr.contains(text) && clock.elapsed() < timeoutMs) {
        if (process.state() == QProcess::NotRunning) {
            m_stderr += process.readAllStandardError();
            break;
        }
        // This waits on standard output, the default read channel, but also buffers stderr and
        // updates the process state. Text on stderr may therefore be noticed up to 100 ms late.
        process.waitForReadyRead(100);
        m_stderr += process.readAllStandardError();
    }
    return m_stderr.contains(text);
}

void TestStartup::stopProgram(QProcess &process)
{
    if (process.state() != QProcess::NotRunning) {
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    // Read only after the child has ended, so that m_stderr also holds what it wrote while
    // shutting down.
    m_stderr += process.readAllStandardError();
}

void TestStartup::logsTheStartupLinesToFileAndStderr()
{
    QProcess program;
    startProgram(envValue("ORBILOOP_EXE"), program);
    QVERIFY2(waitForStderr(program, enteringLoop), m_stderr.constData());
    stopProgram(program);

    const QByteArray log = readLog();
    QVERIFY2(log.startsWith(startupLines), log.constData());
    // The leading line feed requires the message to begin a line of its own.
    QVERIFY(log.contains("\n" + enteringLoop));
    // The same bytes go to both places; one line feed per message, nothing added.
    QVERIFY2(m_stderr.startsWith(log), m_stderr.constData());
    for (const QByteArray &line : log.split('\n')) {
        QVERIFY2(!line.endsWith(' '), line.constData());
        QVERIFY2(!line.startsWith("Taolune") || !line.contains('"'), line.constData());
    }
    // Looking in the list of lines matches a whole line, where a search in the raw bytes would
    // also accept part of a longer one.
    const QList<QByteArray> lines = log.split('\n');
    QVERIFY(lines.contains("Taolune: audio directory is empty"));
}

void TestStartup::firstLineComesBeforeTheApplication()
{
    // An unknown platform plugin makes the application object abort while
    // it is being created; the first line must already be in the file.
    QProcess program;
    // startProgram() would overwrite the platform, so the environment is built here; the log path
    // set in initTestCase() is inherited.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "no-such-platform");
    program.setProcessEnvironment(env);
    program.start(envValue("ORBILOOP_EXE"), QStringList());
    QVERIFY(program.waitForFinished(15000));
    QVERIFY(program.exitStatus() == QProcess::CrashExit || program.exitCode() != 0);
    QCOMPARE(readLog().split('\n').first(), QByteArray("=== Taolune starting (Silica) ==="));
    QVERIFY(!readLog().contains("Types registered"));
}

void TestStartup::secondStartEmptiesTheLog()
{
    {
        QFile old(QFile::decodeName(m_logPath));
        QVERIFY(old.open(QIODevice::WriteOnly));
        // The old text is far longer than a new log. Had the program only written over its
        // beginning, the start would look right, but "left over" would still stand at offset
        // 100001.
        old.write(QByteArray(100000, 'x') + "\nleft over from an earlier run\n");
    }
    QProcess program;
    startProgram(envValue("ORBILOOP_EXE"), program);
    QVERIFY(waitForStderr(program, enteringLoop));
    stopProgram(program);
    const QByteArray log = readLog();
    QVERIFY2(log.startsWith(startupLines), log.left(200).constData());
    QVERIFY(!log.contains("left over"));
}

void TestStartup::plantedOrUnusableLogLeavesStderrOnly_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("directory") << "directory";
    QTest::newRow("link to another file") << "link";
    QTest::newRow("dangling link") << "dangling";
    QTest::newRow("hard link to a file of our own") << "hardlink";
    QTest::newRow("file of another user") << "foreign";
    QTest::newRow("read-only file") << "readonly";
    QTest::newRow("named pipe") << "fifo";
}

void TestStartup::plantedOrUnusableLogLeavesStderrOnly()
{
    QFETCH(QString, kind);
    const QString path = QFile::decodeName(m_logPath);
    const QString victim = m_tmp.path() + "/victim";
    const QByteArray victimText = "precious data\n";
    {
        QFile file(victim);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(victimText);
    }

    if (kind == "directory") {
        QVERIFY(QDir().mkdir(path));
    } else if (kind == "link") {
        QVERIFY(QFile::link(victim, path));
    } else if (kind == "dangling") {
        // The target does not exist: a program that opened the log for creation through this link
        // would bring it into being, which the check at the end looks for.
        QVERIFY(QFile::link(m_tmp.path() + "/created-through-link", path));
    } else if (kind == "hardlink") {
        // Both names now lead to the same file, so truncating or writing the log would change the
        // victim too.
        QCOMPARE(::link(QFile::encodeName(victim).constData(), m_logPath.constData()), 0);
    } else if (kind == "foreign") {
        // This row needs root and the read-only row needs an ordinary user, so any single run
        // skips one of the two.
        if (::geteuid() != 0)
            QSKIP("only root can plant a file owned by another user");
        QVERIFY(QFile::copy(victim, path));
        QCOMPARE(::chown(m_logPath.constData(), 65534, 65534), 0);
    } else if (kind == "readonly") {
        if (::geteuid() == 0)
            QSKIP("root can write a read-only file");
        QVERIFY(QFile::copy(victim, path));
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner));
    } else if (kind == "fifo") {
        // Opening a pipe for writing normally blocks until a reader appears, and there is none
        // here. A program stuck in that call would never reach its event loop, and the wait below
        // would time out.
        QCOMPARE(::mkfifo(m_logPath.constData(), 0600), 0);
    }

    QProcess program;
    startProgram(envValue("ORBILOOP_EXE"), program);
    QVERIFY2(waitForStderr(program, enteringLoop), m_stderr.constData());
    stopProgram(program);
    QVERIFY(m_stderr.startsWith(startupLines));

    QFile victimFile(victim);
    QVERIFY(victimFile.open(QIODevice::ReadOnly));
    QCOMPARE(victimFile.readAll(), victimText);
    QVERIFY(!QFileInfo::exists(m_tmp.path() + "/created-through-link"));
    // Only these kinds leave a regular file at the log's path. The pipe must not be read here, as
    // opening it without a writer would block.
    if (kind == "foreign" || kind == "readonly" || kind == "hardlink")
        QCOMPARE(readLog(), victimText);
}

void TestStartup::brokenMainQmlExitsWith255()
{
    QProcess program;
    startProgram(envValue("ORBILOOP_BADQML_EXE"), program);
    QVERIFY(program.waitForFinished(15000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    // An exit value of -1 arrives as 255, because only its low eight bits reach the parent.
    QCOMPARE(program.exitCode(), 255);
    const QByteArray log = readLog();
    QVERIFY2(log.startsWith(startupLines), log.constData());
    QVERIFY(log.split('\n').contains("Failed to load QML"));
    QVERIFY(!log.contains("View shown"));
}

void TestStartup::songChangeWritesOnlyItsOwnLines()
{
    // Two real one-second songs, played through the suite's PulseAudio: the
    // queue goes from one to the other and back.
    const QString fixtures = envValue("ORBILOOP_TEST_AUDIO");
    QVERIFY2(!fixtures.isEmpty() && !qgetenv("PULSE_SERVER").isEmpty(), "run through ctest");
    const QString songs = m_tmp.path() + "/songs";
    QVERIFY(QDir().mkpath(songs));
    QVERIFY(QFile::copy(fixtures + "/tone.wav", songs + "/a.wav"));
    QVERIFY(QFile::copy(fixtures + "/tone.ogg", songs + "/b.ogg"));

    QProcess program;
    startProgram(envValue("ORBILOOP_EXE"), program, songs, true);
    // Past the first song (which also starts the player and the window), a
    // change writes the window's line and the player's load, state and
    // media-status lines: no warning, nothing of the backend's.
    const QByteArray b = "Taolune loading: " + QFile::encodeName(songs) + "/b.ogg\n";
    // waitFor() runs the event loop, which lets QProcess collect output between the checks. The
    // second load of b.ogg proves that the queue has gone round once.
    const bool twoChanges = waitFor([&] {
        m_stderr += program.readAllStandardError();
        return m_stderr.count(b) >= 2;
    }, 30000);
    // Stopped before the result is checked, so a failure still ends the child and prints all its
    // output.
    stopProgram(program);
    QVERIFY2(twoChanges, m_stderr.constData());
    // Takes what lies between the first and last load of b.ogg. From "load b, X, load a, Y, load
    // b" it keeps "X, load a, Y"; the two loads confirmed above guarantee that both ends exist.
    const int from = m_stderr.indexOf(b) + b.size();
    const QList<QByteArray> lines = m_stderr.mid(from, m_stderr.lastIndexOf(b) - from).split('\n');
    static const char *const ownLines[] = { "Taolune loading: ", "MpvController::loadFile ",
                                            "MpvController::onStateChanged -> ", "MediaStatus changed: " };
    for (const QByteArray &line : lines) {
        // The slice ends in a line feed, so split() yields an empty last element, which must pass.
        bool own = line.isEmpty();
        for (const char *start : ownLines)
            own = own || line.startsWith(start);
        QVERIFY2(own, line.constData());
    }
}

// The suite's own process needs no display; only the child it starts uses a platform plugin.
QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
