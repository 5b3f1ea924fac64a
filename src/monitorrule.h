#ifndef ORBILOOP_MONITORRULE_H
#define ORBILOOP_MONITORRULE_H

#include <QString>

// Whether the meter records this PulseAudio source. A phone's sound server and
// a desktop's name their sinks differently, so the platform the program is
// built for supplies the rule: src/phonemonitorrule.cpp on the phone,
// platform/desktopmonitorrule.cpp everywhere else.
bool isCapturedMonitor(const QString &source);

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
