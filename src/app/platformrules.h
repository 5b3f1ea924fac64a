#ifndef ORBILOOP_PLATFORMRULES_H
#define ORBILOOP_PLATFORMRULES_H

#include "app/screenpresence.h"

#include <QString>

// Where a phone and a desktop differ in what the program should do, the
// platform the program is built for supplies the answer: src/app/phonerules.cpp
// on the phone, platform/desktoprules.cpp everywhere else.

// Whether the meter records this PulseAudio source. A phone's sound server and
// a desktop's name their sinks differently, so each platform has its own rule.
bool isCapturedMonitor(const QString &source);

// When the player's window counts as seen by someone.
ScreenPresence::Rule screenSeenRule();

// The two rules the platforms choose from. Inline, so that the desktop
// platform library needs nothing of the core that links it.
namespace MonitorRule {
// The monitor of any sink but the null sink, which carries nothing worth
// recording: desktops name their sinks after the device (alsa_output.*,
// bluez_output.*, ...).
inline bool isSinkMonitor(const QString &source)
{
    return source.endsWith(QLatin1String(".monitor")) && source != QLatin1String("sink.null.monitor");
}
// Only the monitors of the phone's output sinks, which it names "sink.*".
inline bool isPhoneOutputMonitor(const QString &source)
{
    return source.startsWith(QLatin1String("sink.")) && isSinkMonitor(source);
}
}

#endif
