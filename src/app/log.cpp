#include "app/log.h"

#include <QByteArray>
#include <QFile>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QFile *logFile = nullptr;

namespace {
QMutex &logLock()
{
    static QMutex lock;
    return lock;
}

bool isDefaultCategory(const QMessageLogContext &context)
{
    return !context.category || qstrcmp(context.category, "default") == 0;
}

// Qt's GStreamer backend repeats on the log each error it reports, without
// naming the file it was playing. The player writes one line of its own for
// each song that cannot play (the file and the reason) and for each failure
// of the sound output, so the backend's echoes would only double them.
bool isBackendEcho(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtWarningMsg || !isDefaultCategory(context))
        return false;
    return message.startsWith(QLatin1String("Error: \""))
            || message.startsWith(QLatin1String("GStreamer; Unable to "));
}

// The player's trace of its backend's reports: a song change alone goes
// through a load, a state and two or three media statuses. The window's
// line for the song ("Taolune loading: <path>") says the change, and every
// failure or wait has a warning of its own, so the trace would only bury
// them. Whoever wants it (a test that waits for "playing", someone chasing
// a fault) turns it on with Qt's logging rules:
// QT_LOGGING_RULES=orbiloop.playback.trace.debug=true
Q_LOGGING_CATEGORY(playbackTrace, "orbiloop.playback.trace", QtInfoMsg)

bool isPlayerTrace(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtDebugMsg || !isDefaultCategory(context) || playbackTrace().isDebugEnabled())
        return false;
    static const char *const traces[] = {
        "MpvController::loadFile ", "MpvController::onStateChanged -> ", "MediaStatus changed: ",
    };
    for (const char *trace : traces) {
        if (message.startsWith(QLatin1String(trace)))
            return true;
    }
    return false;
}

// Our own messages carry their source file (the core is built with
// QT_MESSAGELOGCONTEXT, and QML always names its file); those of Qt's
// release libraries and the backend do not. Theirs are cut: a backend can
// dump a whole stream header (a Vorbis comment block: 16,752 characters)
// into one warning.
QString cutForeign(const QMessageLogContext &context, const QString &message)
{
    if (context.file || message.size() <= longestForeignLineChars)
        return message;
    int keep = longestForeignLineChars - 1;
    if (message.at(keep - 1).isHighSurrogate())
        --keep;     // never half a character
    return message.left(keep) + QChar(0x2026);
}
}

QString logLine(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (isBackendEcho(type, context, message) || isPlayerTrace(type, context, message))
        return QString();
    return cutForeign(context, message);
}

bool openLogFile(QFile *file)
{
    const QByteArray path = QFile::encodeName(file->fileName());
    // No O_TRUNC here: the file is only emptied once we know it is our own.
    // O_NONBLOCK keeps a planted FIFO from hanging start-up.
    const int fd = ::open(path.constData(),
                          O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    struct stat st;
    // A file with a second name may be one of ours that someone else linked
    // here (not every kernel forbids linking to another user's file):
    // emptying it would destroy that file.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()
            || st.st_nlink > 1 || ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return file->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle);
}

void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QString text = logLine(type, context, message);
    if (text.isNull())
        return;
    QByteArray line = text.toUtf8();
    line.append('\n');

    QMutexLocker locker(&logLock());
    if (logFile && logFile->isOpen()) {
        logFile->write(line);
        logFile->flush();
    }
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
}
