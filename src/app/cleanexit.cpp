#include "app/cleanexit.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QWindow>

#include <cstdio>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

#ifdef Q_OS_UNIX
namespace {

// Self-pipe: a signal handler may only do async-signal-safe things, so it
// writes one byte and the event loop does the rest.
int signalPipe[2] = {-1, -1};

void onTerminationSignal(int)
{
    const int savedErrno = errno;
    const char byte = 1;
    // A full pipe already holds a pending quit; nothing is lost.
    ssize_t written = ::write(signalPipe[1], &byte, 1);
    Q_UNUSED(written);
    errno = savedErrno;
}

bool openSignalPipe()
{
    if (::pipe(signalPipe) != 0)
        return false;
    for (int fd : signalPipe) {
        // Not inherited by parec and pactl, and never blocking the handler.
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    return true;
}

} // namespace
#endif

void prepareCleanExit(QGuiApplication *app)
{
    // Step 2 of the story in cleanexit.h.
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] {
        for (QWindow *window : QGuiApplication::topLevelWindows())
            window->hide();
    });

    // Step 1: SIGTERM and SIGINT quit the event loop like any other quit.
#ifdef Q_OS_UNIX
    if (signalPipe[0] >= 0 || !openSignalPipe())
        return;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, app, [] {
        char drain[16];
        while (::read(signalPipe[0], drain, sizeof drain) > 0) {
        }
        QCoreApplication::quit();
    });

    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
#else
    Q_UNUSED(app);
#endif
}

void leaveProcess(int status)
{
    std::fflush(nullptr);
    ::_exit(status);
}

void dieWithParent(pid_t parent)
{
#ifdef Q_OS_LINUX
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have died before the line above took effect.
    if (::getppid() != parent)
        ::_exit(127);
#else
    Q_UNUSED(parent);
#endif
}
