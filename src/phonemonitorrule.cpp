#include "monitorrule.h"

// The phone's sound server has sinks besides its outputs (voice calls and the
// like); the "sink.*" ones are what the phone plays.
bool isCapturedMonitor(const QString &source)
{
    return MonitorRule::isPhoneOutputMonitor(source);
}
