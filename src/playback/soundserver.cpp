/*
 * Judges libpulse's stream clock by the library's major version alone.
 */
#include "playback/soundserver.h"

#include <pulse/pulseaudio.h>

namespace SoundServer {

QString libraryVersion()
{
    return QString::fromLatin1(pa_get_library_version());
}

bool clockMayBreakOnResume(const QString &version)
{
    // Only text before the first dot counts: "16.1" matches, "17.0" does not.
    return version.section(QLatin1Char('.'), 0, 0) == QLatin1String("16");
}

} // namespace SoundServer
