#ifndef ORBILOOP_STARTUP_H
#define ORBILOOP_STARTUP_H

#include <QtGlobal>

// The whole start-up: log, application, QML types, song list, view, event loop.
// Exported unmangled so that the Sailfish booster can find it in the executable.
extern "C" Q_DECL_EXPORT int sailfishapp_main(int argc, char **argv);

// Registers the native QML types under orbi.loop 1.0 (controller first).
void registerOrbiloopTypes();

#endif
