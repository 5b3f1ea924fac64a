/*
 * Replaces pactl and parec with shell scripts steered by files in a temporary directory, and helps
 * the meter tests inspect processes, build PCM and predict levels. The setters write control files
 * that the scripts read when they run; the scripts append their pids and runs to files that the
 * getters read back. The scripts find the directory through METER_FAKE_DIR, which, like PATH,
 * belongs to the whole process, so only one FakePulse should live at a time.
 */
#include "fakepulse.h"
#include "testtools.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QProcess>
#include <QtEndian>

#include <cmath>

namespace {

// Programs are called by full path because PATH holds only the fakes; echo and [ are built into
// the shell. The pid is noted before any wait, so a hung run can already be found. For a hang,
// exec puts sleep into the shell's own process, so killing the noted pid leaves no sleeper behind.
const QByteArray listingScript =
    "#!/bin/sh\n"
    "d=\"$METER_FAKE_DIR\"\n"
    "echo $$ >> \"$d/pactl.pids\"\n"
    "echo run >> \"$d/pactl.runs\"\n"
    "if [ -f \"$d/pactl.delay\" ]; then\n"
    "    delay=$(/bin/cat \"$d/pactl.delay\")\n"
    "    [ \"$delay\" = hang ] && exec /bin/sleep 600\n"
    "    /bin/sleep \"$delay\"\n"
    "fi\n"
    "[ -f \"$d/listing\" ] && /bin/cat \"$d/listing\"\n"
    "[ -f \"$d/pactl.exit\" ] && exit \"$(/bin/cat \"$d/pactl.exit\")\"\n"
    "exit 0\n";

// Chunks come from "chunks-<source>" when the test gave that source its own,
// else from "chunks"; each may be preceded by a pause of its own.
const QByteArray captureScript =
    "#!/bin/sh\n"
    "d=\"$METER_FAKE_DIR\"\n"
    "echo $$ >> \"$d/parec.pids\"\n"
    "printf '%s\\n' \"$@\" > \"$d/parec.args.$$\"\n"
    "chunks=\"$d/chunks\"\n"
    "[ -d \"$d/chunks-$2\" ] && chunks=\"$d/chunks-$2\"\n"
    "for f in \"$chunks\"/*.raw; do\n"
    "    [ -f \"$f\" ] || continue\n"
    "    p=\"${f%.raw}.pause\"\n"
    "    [ -f \"$p\" ] && /bin/sleep \"$(/bin/cat \"$p\")\"\n"
    "    /bin/cat \"$f\"\n"
    "done\n"
    "exec /bin/sleep 600\n";

void writeFile(const QString &path, const QByteArray &content, bool executable = false)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    file.write(content);
    // Closing flushes the content, so a script is complete on disk before it becomes executable.
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
}

// A missing file reads as empty, so run counts are 0 and pid lists empty until a script has run.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QList<qint64> pidsIn(const QString &path)
{
    QList<qint64> pids;
    for (const QByteArray &line : readFile(path).split('\n')) {
        // The newline after the last pid leaves an empty piece, which would otherwise be read as
        // pid 0.
        if (!line.trimmed().isEmpty())
            pids << line.trimmed().toLongLong();
    }
    return pids;
}

QList<QProcess *> childProcesses(const QObject *meter, const QString &program)
{
    QList<QProcess *> found;
    for (QProcess *proc : meter->findChildren<QProcess *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (proc->program() == program && proc->state() != QProcess::NotRunning)
            found << proc;
    }
    return found;
}

// A Qt message handler is a plain function without an object to write to, so the list is global
// and captures must not overlap.
QStringList capturedMessages;
QtMessageHandler previousHandler = nullptr;

void collectMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    capturedMessages << message;
}

} // namespace

FakePulse::FakePulse(Tools tools) : savedPath(qgetenv("PATH"))
{
    // Without a directory the environment stays untouched; callers can ask isValid().
    if (!dir.isValid())
        return;
    qputenv("METER_FAKE_DIR", QFile::encodeName(dir.path()));
    qputenv("PATH", QFile::encodeName(dir.path()));
    if (tools != NoTools)
        installListing();
    if (tools == BothTools)
        installCapture();
}

FakePulse::~FakePulse()
{
    // PATH is restored here, before the member dir is destroyed and its directory removed.
    qputenv("PATH", savedPath);
    qunsetenv("METER_FAKE_DIR");
}

void FakePulse::installListing()
{
    writeFile(tempPath(dir, QStringLiteral("pactl")), listingScript, true);
}

void FakePulse::installCapture()
{
    writeFile(tempPath(dir, QStringLiteral("parec")), captureScript, true);
}

void FakePulse::installBrokenCapture()
{
    writeFile(tempPath(dir, QStringLiteral("parec")), "#!/nonexistent/interpreter\n", true);
}

void FakePulse::setListing(const QByteArray &listing)
{
    writeFile(tempPath(dir, QStringLiteral("listing")), listing);
}

void FakePulse::setListingDelay(double seconds)
{
    const QByteArray delay = seconds < 0 ? QByteArray("hang") : QByteArray::number(seconds);
    writeFile(tempPath(dir, QStringLiteral("pactl.delay")), delay);
}

void FakePulse::setListingExitCode(int code)
{
    writeFile(tempPath(dir, QStringLiteral("pactl.exit")), QByteArray::number(code));
}

void FakePulse::setChunks(const QList<QByteArray> &chunks, double pauseSeconds, const QString &source)
{
    QList<TimedChunk> timed;
    // The pause precedes every chunk, the first one too: three chunks at 0.12 s arrive after about
    // 0.12, 0.24 and 0.36 s.
    for (const QByteArray &chunk : chunks)
        timed << TimedChunk{pauseSeconds, chunk};
    setChunks(timed, source);
}

void FakePulse::setChunks(const QList<TimedChunk> &chunks, const QString &source)
{
    const QString chunkDir = tempPath(dir, source.isEmpty() ? QStringLiteral("chunks") : QStringLiteral("chunks-") + source);
    QDir().mkpath(chunkDir);
    for (int i = 0; i < chunks.size(); ++i) {
        // The script's glob sorts by name, so the index is padded to four digits: 0002 comes
        // before 0010, while a bare 10 would come before 2.
        const QString stem = QStringLiteral("%1/%2").arg(chunkDir).arg(i, 4, 10, QLatin1Char('0'));
        writeFile(stem + QStringLiteral(".pause"), QByteArray::number(chunks.at(i).pauseBefore));
        writeFile(stem + QStringLiteral(".raw"), chunks.at(i).bytes);
    }
}

int FakePulse::listingRuns() const
{
    return readFile(tempPath(dir, QStringLiteral("pactl.runs"))).count('\n');
}

QList<qint64> FakePulse::capturePids() const
{
    return pidsIn(tempPath(dir, QStringLiteral("parec.pids")));
}

QList<qint64> FakePulse::listingPids() const
{
    return pidsIn(tempPath(dir, QStringLiteral("pactl.pids")));
}

PulseLevels::Timing quickListing()
{
    PulseLevels::Timing timing;
    timing.listingIntervalMs = 500;
    timing.listingTimeoutMs = 1700;
    return timing;
}

PulseLevels::Timing quickIdle()
{
    PulseLevels::Timing timing;
    timing.idleTickMs = 60;
    timing.silenceMs = 200;
    return timing;
}

QList<QProcess *> captureProcesses(const QObject *meter)
{
    return childProcesses(meter, QStringLiteral("parec"));
}

QStringList capturedSources(const QObject *meter)
{
    QStringList sources;
    // Argument 1 is the script's $2, the name that selects a chunks-<source> directory.
    for (QProcess *proc : captureProcesses(meter))
        sources << proc->arguments().value(1);
    return sources;
}

QProcess *listingProcess(const QObject *meter)
{
    for (QProcess *proc : meter->findChildren<QProcess *>(QString(), Qt::FindDirectChildrenOnly)) {
        // Unlike childProcesses(), this also returns a process that has ended, so a test can wait
        // for its state to become NotRunning.
        if (proc->program() == QLatin1String("pactl"))
            return proc;
    }
    return nullptr;
}

namespace {

// /proc/<pid>/stat: "pid (comm) state ppid ..."; comm may hold spaces and parentheses.
struct ProcStat {
    QByteArray comm;
    char state = 0;
    qint64 parent = 0;
};

bool readProcStat(const QString &pid, ProcStat *stat)
{
    const QByteArray text = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    // The name runs from the first ( to the last ), so "42 (a) b) S 1" gives the name "a) b",
    // state S and parent 1. A process that is already gone reads as empty text and fails the next
    // check.
    const int open = text.indexOf('('), close = text.lastIndexOf(')');
    if (open < 0 || close < open || close + 2 >= text.size())
        return false;
    stat->comm = text.mid(open + 1, close - open - 1);
    const QList<QByteArray> rest = text.mid(close + 2).split(' ');
    stat->state = rest.value(0).isEmpty() ? char(0) : rest.value(0).at(0);
    stat->parent = rest.value(1).toLongLong();
    return true;
}

} // namespace

bool processAlive(qint64 pid)
{
    ProcStat stat;
    return readProcStat(QString::number(pid), &stat) && stat.state != 'Z' && stat.state != 'X';
}

QList<qint64> childProcessIds(qint64 parent, const QString &program)
{
    QList<qint64> children;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        ProcStat stat;
        // Entries such as "self" convert to 0 and are skipped, as is a process that ends during
        // the scan. Linux cuts comm to 15 characters, so a longer program name would never match.
        if (entry.toLongLong() > 0 && readProcStat(entry, &stat) && stat.parent == parent
            && stat.comm == program.toUtf8() && stat.state != 'Z')
            children << entry.toLongLong();
    }
    return children;
}

QByteArray stereoFrame(qint16 left, qint16 right)
{
    QByteArray frame(4, Qt::Uninitialized);
    // Left comes first, low byte first: stereoFrame(1, -2) gives the bytes 01 00 FE FF. The two
    // writes fill all four uninitialized bytes.
    qToLittleEndian<qint16>(left, reinterpret_cast<uchar *>(frame.data()));
    qToLittleEndian<qint16>(right, reinterpret_cast<uchar *>(frame.data()) + 2);
    return frame;
}

QByteArray sineFrames(const QVector<double> &frequenciesHz, double amplitude, int frames, int startFrame)
{
    QByteArray pcm;
    pcm.reserve(frames * 4);
    // The phase counts from startFrame, so blocks made with consecutive start frames join without
    // a jump.
    for (int i = 0; i < frames; ++i) {
        double sum = 0;
        for (double frequency : frequenciesHz)
            sum += std::sin(2 * M_PI * frequency * (startFrame + i) / 48000.0);
        // Summed sines can pass full scale: two peaks at amplitude 0.7 give 45874, which is
        // limited to 32767 before the cast so that it cannot wrap.
        const auto sample = qint16(qBound(-32768L, std::lround(amplitude * 32767 * sum), 32767L));
        pcm += stereoFrame(sample, sample);
    }
    return pcm;
}

MessageCapture::MessageCapture()
{
    capturedMessages.clear();
    previousHandler = qInstallMessageHandler(collectMessage);
}

MessageCapture::~MessageCapture()
{
    qInstallMessageHandler(previousHandler);
}

QStringList MessageCapture::messages() const
{
    return capturedMessages;
}

BandAnalysis::BandValues LevelModel::feed(const QByteArray &pcm)
{
    // Filter states and envelopes carry over from call to call, so a stream may be fed in pieces,
    // each made of whole frames. The references, however, move once per call, so the number of
    // calls matters as well as the data.
    BandAnalysis::analyseFrames(pcm.constData(), pcm.size() / 4, low, mid, high, envelopes);
    return BandAnalysis::levelsFor(envelopes, references);
}

void LevelModel::arrive(const QByteArray &chunk)
{
    pending += chunk;
    if (pending.size() < 4)
        return;
    // Only whole frames are analysed and the rest waits. Chunks of 5, 2 and 9 bytes analyse 4
    // bytes and keep 1, then hold 3, then analyse all 12: two recomputations from three chunks.
    const int whole = pending.size() / 4 * 4;
    const BandAnalysis::BandValues next = feed(pending.left(whole));
    pending.remove(0, whole);
    // A recomputation that leaves the levels as they were adds nothing, so emitted can be compared
    // one to one with the recorded levelsChanged() signals.
    if (BandAnalysis::levelsDiffer(next, levels)) {
        levels = next;
        emitted << next;
    }
}
