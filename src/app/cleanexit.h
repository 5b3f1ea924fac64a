#ifndef ORBILOOP_CLEANEXIT_H
#define ORBILOOP_CLEANEXIT_H

class QGuiApplication;

// Makes the program leave through its ordinary exit path: SIGTERM and SIGINT
// end the event loop, and when it ends the windows are hidden, so that the
// scene graph's render thread is idle before the process tears down the
// libraries under it.
void prepareCleanExit(QGuiApplication *app);

#endif
