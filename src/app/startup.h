#ifndef ORBILOOP_STARTUP_H
#define ORBILOOP_STARTUP_H

#include <QtGlobal>

class QObject;
class QQuickView;
class QString;

// The whole start-up: log, application, QML types, song list, view, event
// loop, with the log at logFilePath (log.h). Exported unmangled so that the
// Sailfish booster can find it in the executable.
extern "C" Q_DECL_EXPORT int sailfishapp_main(int argc, char **argv);

// The same, with the log at `logPath`: the program the tests run
// (tests/harness/testprogram.cpp) writes a log of its own, so that suites
// running at once never empty or read another's.
int runProgram(int argc, char **argv, const QString &logPath);

// Registers the native QML types under orbi.loop 1.0 (controller first).
void registerOrbiloopTypes();

// Shows the loaded player window full screen, its remote control (MPRIS,
// owned by `owner`) on the session bus before it appears.
void showWithRemoteControl(QQuickView *view, QObject *owner);

#endif
