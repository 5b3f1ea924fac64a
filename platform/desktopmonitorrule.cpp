#include "monitorrule.h"

// A desktop's PulseAudio or PipeWire names its sinks after the device, never
// "sink.*": every output's monitor carries what the desktop plays.
bool isCapturedMonitor(const QString &source)
{
    return MonitorRule::isSinkMonitor(source);
}
