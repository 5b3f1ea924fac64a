#ifndef ORBILOOP_SOUNDSERVER_H
#define ORBILOOP_SOUNDSERVER_H

#include <QMetaType>
#include <QString>

// What the player knows of the PulseAudio server itself, through libpulse:
// is it there to play to (SoundServerWatch keeps track of that), and may the
// client library's stream clock break after a resume.
namespace SoundServer {

// How the sound output stands right now.
enum class Output {
    Away,       // no server answers: songs cannot play, whatever they are
    Held,       // the server answers, but its default sink is suspended
    Working,    // the server answers and its default sink can play
};

// The version of the libpulse this process runs with.
QString libraryVersion();

// Whether libpulse's stream time can wrap around right after an uncork, which
// GStreamer's PulseAudio clock then keeps for the life of the stream: the
// "smoother 2" of libpulse 16.x, mended in 17.0 (docs/playback-stalls.md).
bool clockMayBreakOnResume(const QString &version = libraryVersion());

} // namespace SoundServer

Q_DECLARE_METATYPE(SoundServer::Output)

#endif
