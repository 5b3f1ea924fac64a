#include "app/platformrules.h"

// A desktop's PulseAudio or PipeWire names its sinks after the device, never
// "sink.*": every output's monitor carries what the desktop plays.
bool isCapturedMonitor(const QString &source)
{
    return MonitorRule::isSinkMonitor(source);
}

// A desktop window that lost the focus to another one is still in view; only
// a minimised or hidden one is not.
ScreenPresence::Rule screenSeenRule()
{
    return ScreenPresence::WindowShown;
}
