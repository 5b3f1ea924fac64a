#ifndef ORBILOOP_CLEANEXIT_H
#define ORBILOOP_CLEANEXIT_H

#include <sys/types.h>

class QGuiApplication;

// How the program ends, in one place, in the order it happens.
//
// 1. A quit, or SIGTERM or SIGINT (the launcher, the session, Ctrl-C), ends
//    the event loop. The signals are turned into an ordinary quit through a
//    self-pipe, so that the rest of this path runs for them too.
// 2. As the loop ends, every window is hidden: the scene graph's render
//    thread then has no frame under way when the process tears down the GL
//    libraries beneath it, which crashes now and then.
// 3. After the loop the process leaves with _exit and the loop's status. The
//    view, its engine and the threads they run (the render thread, the
//    picture loader) are never deleted, and exit() would run the libraries'
//    static destructors underneath them. Nothing is lost by skipping them:
//    every log line is already flushed as it is written, and the C streams
//    are flushed here.
// 4. Because no destructor runs on that path (nor when the program is killed
//    outright with SIGKILL), the meter's children cannot rely on the meter's
//    destructor to end them. Each is tied to our life instead: the kernel
//    kills it when we die, so no parec goes on recording for nobody and no
//    pactl is left behind.

// Steps 1 and 2: called once, right after the application object exists.
void prepareCleanExit(QGuiApplication *app);

// Step 3: called with the event loop's status once it has returned.
[[noreturn]] void leaveProcess(int status);

// Step 4: called in a child of ours between fork and exec; `parent` is the
// pid of this process, taken before the fork. A child whose parent is already
// gone ends at once.
void dieWithParent(pid_t parent);

#endif
