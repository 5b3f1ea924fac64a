#include "app/platformrules.h"

// The phone's sound server names its output sinks "sink.*" (sink.primary_output
// and its kin); the monitors of those are what the phone plays.
bool isCapturedMonitor(const QString &source)
{
    return MonitorRule::isPhoneOutputMonitor(source);
}

// A background application shows only its cover, and the display going off
// deactivates the application too: either way nobody sees the screen.
ScreenPresence::Rule screenSeenRule()
{
    return ScreenPresence::WindowShownAndActive;
}
