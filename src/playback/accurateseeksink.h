#ifndef ORBILOOP_ACCURATESEEKSINK_H
#define ORBILOOP_ACCURATESEEKSINK_H

// The sound output that Qt Multimedia's GStreamer backend plays through: a
// bin around PulseAudio's `pulsesink` that makes every seek land where it was
// asked to.
//
// The backend seeks with GST_SEEK_FLAG_FLUSH alone, which lets a parser land
// on the nearest point its seek table (or, without one, the average bitrate)
// gives: seconds off in a long MP3, for as long as the song plays on, with
// the screen and the lyrics showing the asked time. The bin's sink pad adds
// GST_SEEK_FLAG_ACCURATE to every seek that passes it upstream, and the
// parser then goes to the frame that holds the asked time. The backend gives
// no other way in: QMediaPlayer passes no seek flags and keeps its pipeline
// to itself.
//
// A format that cannot tell its length before it has played a while (ADTS
// AAC, an MP3 without a seek table) is taken by the backend for one that
// cannot seek, and a seek asked as it loads is dropped, although the parser
// can seek in it at once. Once the player has learnt a song's length
// (`rememberLength`), the bin answers the length for it while the parser
// cannot, and a new load of that song seeks before it plays.
//
// The element is registered in this process only (no plugin file), ranked
// above `pulsesink`, so that `autoaudiosink` — what Qt 5.6's backend always
// asks for — picks it; Qt 5.15's backend is given its name through
// QT_GSTREAMER_PLAYBIN_AUDIOSINK on the desktop (desktopplatform.h).
// autoaudiosink sets the `ts-offset` of the sink it picks; the bin passes it
// on to pulsesink.
#include <QByteArray>

namespace AccurateSeekSink {

// The element's factory name.
extern const char *const elementName;

// Registers the element with GStreamer (starting GStreamer if nobody has).
// Call before the first QMediaPlayer is made; later calls do nothing.
// False when it cannot be made (no `pulsesink`): the backend then plays
// through whatever it finds, with the parsers' own seeks.
bool registerElement();

// The length of the song at `uri` (as the backend gives it to its pipeline),
// for the pipelines that play it from now on. A few songs are kept.
void rememberLength(const QByteArray &uri, qint64 lengthMs);

}

#endif
