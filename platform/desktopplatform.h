#ifndef DESKTOPPLATFORM_H
#define DESKTOPPLATFORM_H

class QByteArray;
class QQmlEngine;

namespace DesktopPlatform {
// Where OpenGL is only a rasteriser on the CPU (no GPU: virtual machines,
// remote desktops, CI), Qt Quick's software renderer, which repaints only
// what changed, costs a fraction of redrawing the whole window every frame.
// Called before the first view exists; an explicit QT_QUICK_BACKEND in the
// environment, even an empty one (OpenGL), is left to decide.
void chooseRenderer();
// True for the renderer names (GL_RENDERER) of Mesa's CPU rasterisers.
bool isSoftwareRasteriser(const QByteArray &rendererName);

// Debian-like desktops rank FFmpeg's MP3 decoders level with mpg123 and pick
// FFmpeg by name, which maps all of FFmpeg's libraries and their codecs
// (about 30 MiB resident) for a plain MP3. This ranks mpg123 above them;
// FFmpeg stays the fallback. A GST_PLUGIN_FEATURE_RANK of the user's own is
// left alone. Called before GStreamer starts.
void preferLightDecoders();

// GStreamer's automatic audio output falls back to whatever else it finds
// when the PulseAudio server cannot be reached (it restarts, or is not up
// yet), and a song then plays its whole length into an output that goes
// nowhere, with no error. The player keeps to PulseAudio, as on the phone:
// an unreachable server is then an error the controller waits out. It plays
// through the controller's own output around pulsesink, whose seeks are
// accurate (src/playback/accurateseeksink.h). A
// QT_GSTREAMER_PLAYBIN_AUDIOSINK of the user's own is left alone (and with
// it, seeks are as exact as that output makes them). Called before the first
// player exists.
void keepSoundOnPulseAudio();

// Qt's GStreamer backend makes two video outputs for every media player, and
// on X it picks their sink by starting each X video sink in turn: a start
// opens the display and an event thread, which the stop then waits up to
// 50 ms for, while the window is being created. The player plays no video,
// so the outputs get GStreamer's inert sink instead. A
// QT_GSTREAMER_WINDOW_VIDEOSINK or QT_GSTREAMER_WIDGET_VIDEOSINK of the
// user's own is left alone. Called before the first player exists.
void keepVideoOutputsIdle();

// Makes "import Sailfish.Silica 1.0" and the theme's cover icons available to
// an engine. createView() does this itself; Qt Quick Test engines call it.
void installInto(QQmlEngine *engine);
}

#endif
