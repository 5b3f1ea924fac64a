/*
 * Brings up a private X server and PulseAudio daemon through harness scripts, runs the player
 * against them, and reads back what happened from the screen, standard error and /proc. The
 * servers must be up before a Player is made, because its constructor copies their addresses into
 * the environment that start() hands to the process. What the player did is worked out from one
 * growing buffer of its standard error, which the query methods parse again from the beginning on
 * each call. The running flags decide which servers are checked and stopped, so stopping twice
 * runs no script twice.
 */
#include "session.h"
#include "testtools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QtTest>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

constexpr int scriptTimeoutMs = 20000;

QString harness(const QString &script)
{
    return envValue("ORBILOOP_HARNESS") + QLatin1Char('/') + script;
}

// True only when the script ends by itself with code 0 within the time limit. The output is handed
// over on failure too, with standard error merged in, so callers can use it as their error
// message.
bool runScript(const QString &script, const QStringList &args, QString *output = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(harness(script), args);
    const bool ok = p.waitForFinished(scriptTimeoutMs) && p.exitStatus() == QProcess::NormalExit
                    && p.exitCode() == 0;
    if (output)
        *output = QString::fromLocal8Bit(p.readAll());
    return ok;
}

} // namespace

// ---- X server and sound server -----------------------------------------------

bool Surroundings::start(const QString &dir, QString *error)
{
    // Set before anything starts, as pulseDir() and logPath() are built from it.
    stateDir = dir;
    QDir().mkpath(dir);
    // The server picks a free display and tells it.
    QString out;
    xRunning = runScript(QStringLiteral("xvfb.sh"), {QStringLiteral("start"), dir + QStringLiteral("/xvfb"),
                                                     QStringLiteral("540x960x24")}, &out);
    if (!xRunning) {
        *error = out;
        return false;
    }
    displayName = out.trimmed();
    // On failure here the X server is already up; xRunning stays true, so stop(), at the latest
    // from the destructor, ends it.
    if (!startPulse()) {
        *error = QStringLiteral("private PulseAudio did not start");
        return false;
    }
    return true;
}

// Also called on its own by cases that restart the daemon. The directory stays the same, and with
// it the server address a running player was given.
bool Surroundings::startPulse(const QString &sinkName)
{
    QStringList args = {QStringLiteral("start"), pulseDir()};
    if (!sinkName.isEmpty())
        args << sinkName;
    pulseRunning = runScript(QStringLiteral("private-pulse.sh"), args);
    return pulseRunning;
}

void Surroundings::stopPulse()
{
    if (pulseRunning)
        runScript(QStringLiteral("private-pulse.sh"), {QStringLiteral("stop"), pulseDir()});
    // Cleared whatever the script returned, so stillRunning() no longer asks after a daemon
    // stopped on purpose.
    pulseRunning = false;
}

bool Surroundings::stillRunning(QString *error) const
{
    QString out;
    if (xRunning && !runScript(QStringLiteral("xvfb.sh"), {QStringLiteral("check"), stateDir + QStringLiteral("/xvfb")},
                               &out)) {
        *error = out;
        return false;
    }
    if (pulseRunning && !runScript(QStringLiteral("private-pulse.sh"), {QStringLiteral("check"), pulseDir()}, &out)) {
        *error = out;
        return false;
    }
    return true;
}

void Surroundings::stop()
{
    stopPulse();
    if (xRunning)
        runScript(QStringLiteral("xvfb.sh"), {QStringLiteral("stop"), stateDir + QStringLiteral("/xvfb")});
    xRunning = false;
}

// True once at least one viewable window of that class has been sent the new geometry. False can
// just mean that the window is not mapped yet, so the caller polls.
bool Surroundings::fillScreenWith(const QByteArray &windowClass) const
{
    int screenNumber = 0;
    xcb_connection_t *c = xcb_connect(display().toLatin1().constData(), &screenNumber);
    if (xcb_connection_has_error(c)) {
        // XCB returns a connection object even when connecting failed, and it still has to be
        // released.
        xcb_disconnect(c);
        return false;
    }
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    // XCB replies are allocated with malloc and belong to the caller, hence free() as the deleter.
    const auto freeReply = [](void *reply) { std::free(reply); };
    std::unique_ptr<xcb_query_tree_reply_t, decltype(freeReply)> tree(
        xcb_query_tree_reply(c, xcb_query_tree(c, screen->root), nullptr), freeReply);
    int filled = 0;
    const xcb_window_t *windows = tree ? xcb_query_tree_children(tree.get()) : nullptr;
    for (int i = 0; tree && i < xcb_query_tree_children_length(tree.get()); ++i) {
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(freeReply)> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, windows[i]), nullptr), freeReply);
        // The length is counted in 32-bit units: 64 allows up to 256 bytes of WM_CLASS.
        std::unique_ptr<xcb_get_property_reply_t, decltype(freeReply)> wmClass(
            xcb_get_property_reply(c, xcb_get_property(c, 0, windows[i], XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64),
                                   nullptr), freeReply);
        // A window may vanish between the tree query and these requests; its replies are then null
        // and it is passed over.
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE || !wmClass)
            continue;
        const QByteArray names(static_cast<const char *>(xcb_get_property_value(wmClass.get())),
                               xcb_get_property_value_length(wmClass.get()));
        // WM_CLASS holds two strings, instance and class, each ended by a NUL. A match on either
        // counts, but it must be exact, case included.
        if (!names.split('\0').contains(windowClass))
            continue;
        // The values must stand in the order of the mask bits: x, y, width, height.
        const uint32_t geometry[] = {0, 0, screen->width_in_pixels, screen->height_in_pixels};
        xcb_configure_window(c, windows[i], XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH
                                 | XCB_CONFIG_WINDOW_HEIGHT, geometry);
        ++filled;
    }
    // Requests wait in a buffer; disconnecting without a flush could drop the resize.
    xcb_flush(c);
    xcb_disconnect(c);
    return filled > 0;
}

// Returns a null image when the grab times out or its output is no PNG, so callers test isNull().
QImage Surroundings::screenshot() const
{
    QProcess grab;
    grab.start(QStringLiteral("import"), {QStringLiteral("-display"), display(), QStringLiteral("-window"),
                                          QStringLiteral("root"), QStringLiteral("png:-")});
    if (!grab.waitForFinished(10000))
        return QImage();
    return QImage::fromData(grab.readAllStandardOutput(), "PNG").convertToFormat(QImage::Format_RGB32);
}

// Runs in the child between fork and exec. The death signal set here survives the exec, so the
// kernel kills the program when the driver dies.
void TiedProcess::setupChildProcess()
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
}

// ---- the program -----------------------------------------------------------------

Player::Player(const Surroundings &around)
{
    env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), around.display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("SAILFISH_DESKTOP_COVER"), QStringLiteral("0"));
    env.insert(QStringLiteral("PULSE_SERVER"), around.pulseServer());
    env.insert(QStringLiteral("PULSE_CLIENTCONFIG"), around.pulseDir() + QStringLiteral("/client.conf"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), around.pulseDir());
    env.insert(QStringLiteral("ORBILOOP_TEST_LOG"), around.logPath());
    // The player's state lines tell the cases when it plays and pauses.
    env.remove(QStringLiteral("ORBILOOP_AUDIO"));
    // No session bus here: media keys have nothing to talk to.
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
}

Player::~Player()
{
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
    }
}

// True means only that the process was launched, not that its window is up. Changes made through
// environment() must come before this call, which copies env into the process.
bool Player::start(const QString &audioDir)
{
    if (audioDir.isEmpty())
        env.remove(QStringLiteral("ORBILOOP_AUDIO_DIR"));
    else
        env.insert(QStringLiteral("ORBILOOP_AUDIO_DIR"), audioDir);
    process.setProcessEnvironment(env);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(envValue("ORBILOOP_PROGRAM"), QStringList());
    return process.waitForStarted(10000);
}

QByteArray Player::stderrText()
{
    // Reading empties QProcess's buffer, so the text is kept in err; otherwise a second query
    // would miss the lines the first one took.
    err += process.readAllStandardError();
    return err;
}

QStringList Player::loadedPaths()
{
    static const QByteArray prefix = "Taolune loading: ";
    QStringList paths;
    for (const QByteArray &line : stderrText().split('\n')) {
        if (line.startsWith(prefix))
            paths << QString::fromUtf8(line.mid(prefix.size()));
    }
    return paths;
}

QStringList Player::failureLines()
{
    QStringList failures;
    for (const QByteArray &line : stderrText().split('\n')) {
        if (line.startsWith("Taolune: cannot play ") || line.startsWith("MpvController: the sound output failed"))
            failures << QString::fromUtf8(line);
    }
    return failures;
}

// Counts reported ends plus loads that no LoadingMedia followed. Example: load, LoadingMedia,
// load, load, LoadingMedia, EndOfMedia. The second load leaves joined true, the third adds 1 for
// it, LoadingMedia clears joined again, and EndOfMedia makes it 2.
int Player::songsEnded()
{
    int ends = 0;
    bool joined = false;   // a load seen, no loading of it (yet)
    for (const QByteArray &line : stderrText().split('\n')) {
        if (line.startsWith("MpvController::loadFile ")) {
            ends += joined;
            joined = true;
        } else if (line.contains("QMediaPlayer::LoadingMedia")) {
            joined = false;
        } else if (line.contains("QMediaPlayer::EndOfMedia")) {
            ++ends;
        }
    }
    // (A load is told with its loading, in one go: the last one seen with
    // none joined too.)
    return ends + joined;
}

bool Player::terminate(int timeoutMs)
{
    // Without a process processId() is 0, and kill() with 0 would signal the driver's own process
    // group.
    if (process.state() != QProcess::Running)
        return false;
    ::kill(pid_t(process.processId()), SIGTERM);
    const bool ended = process.waitForFinished(timeoutMs);
    // Takes in what the program wrote while shutting down, so that later queries see it.
    stderrText();
    return ended && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QByteArray Player::endReport()
{
    const QList<QByteArray> lines = stderrText().split('\n');
    // The exit status means something only once the process has ended, so the state is tested
    // first. With 30 entries the tail starts at index 18.
    return (process.state() != QProcess::NotRunning ? QByteArray("still running")
            : process.exitStatus() == QProcess::CrashExit ? QByteArray("crashed")
                                                           : "exit code " + QByteArray::number(process.exitCode()))
           + "; last lines:\n" + lines.mid(qMax(0, lines.size() - 12)).join('\n');
}

// ---- /proc ---------------------------------------------------------------------

static QList<QByteArray> statFields(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = stat.readAll();
    // The command name is in parentheses and may hold spaces.
    const int close = text.lastIndexOf(')');
    if (close < 0)
        return {};
    // Skips the parenthesis and the space after it: "42 (my prog) S 7 ..." gives "S" and "7"
    // first. The last parenthesis is the one searched for, since the name may contain some itself.
    return text.mid(close + 2).split(' ');   // [0] state, [1] ppid, ...
}

// Takes one pass over /proc and finds direct children only. A process that ends during the pass
// fails one of the reads and is left out.
QList<ChildProcess> childrenOf(qint64 parentPid, const QString &program)
{
    QList<ChildProcess> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        const QList<QByteArray> fields = statFields(pid);
        // A zombie has already ended, so it does not count as a running child.
        if (fields.size() < 2 || fields.at(0) == "Z" || fields.at(1).toLongLong() != parentPid)
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        QStringList args;
        for (const QByteArray &arg : cmdline.readAll().split('\0'))
            args << QString::fromLocal8Bit(arg);
        // Each argument ends with a NUL, so the split leaves one empty piece: "parec\0-d\0" gives
        // "parec", "-d" and "". Only that one is removed; a real empty last argument stays.
        if (!args.isEmpty() && args.last().isEmpty())
            args.removeLast();
        // Compares the file name alone, so "parec" and "/usr/bin/parec" both match.
        if (args.isEmpty() || QFileInfo(args.first()).fileName() != program)
            continue;
        found.append({pid, args});
    }
    return found;
}

bool processGone(qint64 pid)
{
    const QList<QByteArray> fields = statFields(pid);
    // A zombie keeps its /proc entry until its parent reaps it, so a missing entry alone would be
    // too strict a test.
    return fields.isEmpty() || fields.at(0) == "Z" || fields.at(0) == "X";
}

// A log that is missing or cannot be opened reads as empty, the same as one with nothing in it.
QByteArray Surroundings::readLog() const
{
    QFile file(logPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
