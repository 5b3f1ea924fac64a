#include "app/log.h"

#include <QByteArray>
#include <QFile>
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
}

QString logLine(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (isBackendEcho(type, context, message))
        return QString();
    return message;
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
