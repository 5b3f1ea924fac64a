#ifndef ORBILOOP_PLATFORMRULES_H
#define ORBILOOP_PLATFORMRULES_H

#include "app/screenpresence.h"

#include <QString>

// Where a phone and a desktop differ in what the program should do. Both
// sets of rules are compiled into every build, so that the tests judge the
// phone's too; the platform the program is built for only picks one
// (ORBILOOP_PHONE_RULES is defined by the build against the real
// libsailfishapp).

namespace PhoneRules {
// Only the monitors of the phone's output sinks, which its sound server names
// "sink.*" (sink.primary_output and its kin); never the null sink's.
bool isCapturedMonitor(const QString &source);
// A background application shows only its cover, and the display going off
// deactivates the application too: either way nobody sees the screen.
ScreenPresence::Rule screenSeenRule();
}

namespace DesktopRules {
// The monitor of any sink but the phone-style null sink: a desktop's
// PulseAudio or PipeWire names its sinks after the device (alsa_output.*,
// bluez_output.*, ...), never "sink.*", and every output's monitor carries
// what the desktop plays.
bool isCapturedMonitor(const QString &source);
// A desktop window that lost the focus to another one is still in view; only
// a minimised or hidden one is not.
ScreenPresence::Rule screenSeenRule();
}

// The rules of the platform this build is for: PlatformRules::isCapturedMonitor
// is whether the meter records a source, PlatformRules::screenSeenRule when
// the player's window counts as seen by someone.
#ifdef ORBILOOP_PHONE_RULES
namespace PlatformRules = PhoneRules;
#else
namespace PlatformRules = DesktopRules;
#endif

#endif
