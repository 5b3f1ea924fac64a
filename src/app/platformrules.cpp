#include "app/platformrules.h"

namespace DesktopRules {

bool isCapturedMonitor(const QString &source)
{
    return source.endsWith(QLatin1String(".monitor")) && source != QLatin1String("sink.null.monitor");
}

ScreenPresence::Rule screenSeenRule()
{
    return ScreenPresence::WindowShown;
}

} // namespace DesktopRules

namespace PhoneRules {

bool isCapturedMonitor(const QString &source)
{
    // The phone's outputs are a subset of what a desktop would record.
    return source.startsWith(QLatin1String("sink.")) && DesktopRules::isCapturedMonitor(source);
}

ScreenPresence::Rule screenSeenRule()
{
    return ScreenPresence::WindowShownAndActive;
}

} // namespace PhoneRules
