#include "monitorrule.h"

// The phone's sound server names its output sinks "sink.*" (sink.primary_output
// and its kin); the monitors of those are what the phone plays.
bool isCapturedMonitor(const QString &source)
{
    return MonitorRule::isPhoneOutputMonitor(source);
}
