#ifndef ORBILOOP_PLAYBACKPOLICY_H
#define ORBILOOP_PLAYBACKPOLICY_H

#include "playback/soundserver.h"

#include <QMediaPlayer>
#include <QString>

// What the playback controller does, as a state machine kept apart from the
// player: one state for where the song stands, and one function that takes
// a state and a report (a request from the screen, a report of the player,
// of the stall watch or of a reload) to the next state and the calls to make.
// No sound and no waiting: its table is tested on its own
// (tests/playback/tst_playbackpolicy.cpp), and docs/playback-states.md
// draws it.
namespace PlaybackPolicy {

enum class State {
    Idle,                   // nothing to play: not started, stopped, ended, failed
    Loading,                // a song asked to play, the player not yet playing it
    Playing,
    Paused,
    // Loaded again where it stood (a stall), to play or held paused.
    Reloading,
    ReloadingPaused,
    // The output failed under the song; it waits for the server to answer.
    OutputLost,
    OutputLostPaused,
    // It stood still in a held (suspended) sink: it waits, its stream
    // closed, until the sink can play, not merely until the server answers.
    SinkHeld,
    SinkHeldPaused,
    // The output is back and the song is loaded again where it stood.
    Returning,
    ReturningPaused,
    // A song asked for while the output is away: shown loading, it waits as
    // a song whose output failed.
    LoadingWhileAway,
    // The song's place (a memory card) is gone: it stands where it stood,
    // its file let go, shown paused; to play once the place is back, or
    // not; or the place is back and it waits, paused, for play.
    PlaceGone,
    PlaceGoneToPlay,
    PlaceBack,
};

enum class Report {
    Load,               // loadFile
    Play,               // play, or the toggle/setPaused asking for it
    Pause,
    Stop,
    PlayerStopped,      // the player's state reports
    PlayerPlaying,
    PlayerPaused,
    PlayerOtherState,   // a value with no name
    EndOfMedia,
    OutputError,        // an error of the sound output (errorIsOutputs())
    SongError,          // an error of the song itself
    Stalled,            // the stall watch: it stood still (or, while the output is lost, time to look again)
    EndedUnreported,    // the stall watch: it stood still at its end
    Landed,             // the reload got where the song stood (or gave up trying)
    PlaceLost,          // the song's place is gone (holdForPlace)
    PlaceReturned,      // its place is back (resumeHeld)
    NothingLoaded,      // the load came to nothing with no error: no media, or the file taken for a playlist
    SeekByReload,       // a seek made as a load at the asked place (kept until the song could seek, or the next song joined on)
    JoinStarted,        // the song that follows in the same stream has reached the output: this one has ended
    JoinTaken,          // that song is the loaded one now
    FollowingFailed,    // the song handed over to follow this one cannot play, and stopped the stream under it
};

// What else is known when a report comes.
struct Facts
{
    SoundServer::Output output = SoundServer::Output::Working;
    bool hasMedia = true;           // Play: there is a song to play
    bool playerPlaying = false;     // Play, JoinTaken: the player plays already
    bool freshStreamResume = false; // Play, PlayerPlaying: the resume goes by a new stream (a clock that may break)
    bool playerStopped = true;      // SongError: the player has stopped
    bool failedLoad = false;        // PlayerStopped: the stop of a song that failed to load
    bool attemptUnderway = false;   // Stalled: a reload after a lost output is still within its moment
    bool playOn = false;            // PlaceLost: it was playing, whatever the player has done since
    bool errorSinceLoad = false;    // NothingLoaded: the player has reported an error since the song was loaded
};

// The calls to make, in this order.
enum Action : unsigned {
    NoAction = 0,
    EndReload = 1u << 0,        // the landing of a reload is over
    WearCurrent = 1u << 1,      // the current player is made afresh before its next song
    WearBoth = 1u << 2,
    OutputMoment = 1u << 3,     // errors are the output's for a moment from now (unless in one already)
    KeepWatching = 1u << 4,     // an end said that was not one: the stall watch watches on
    HaltWatch = 1u << 5,
    ResumeWatch = 1u << 6,      // the stall watch counts again from where the song stands
    LoadSong = 1u << 7,         // the song into the other player, "loading", play
    Reload = 1u << 8,           // the song loaded again where it stands
    ReloadFresh = 1u << 9,      // the paused song resumed by a new stream in the other player
    CloseStream = 1u << 10,     // the song's stream goes, the song kept (a held sink)
    WatchOutputLost = 1u << 11, // the stall watch asks after the output
    PlayerPlay = 1u << 12,
    PlayerPause = 1u << 13,
    PlayerStop = 1u << 14,
    ReleasePrevious = 1u << 15, // the last song's player lets its stream go
    ClearTimes = 1u << 16,      // position and duration to 0, "idle" sent
    Publish = 1u << 17,         // the shown state (word, paused flag) from the new state
    EmitEnd = 1u << 18,
    EmitError = 1u << 19,
    HoldForPlace = 1u << 20,    // both players let the file go; the song stands where it stood
    ReloadHeld = 1u << 21,      // the held song loaded again where it stood
    EmitPlayAskedWhileHeld = 1u << 22,
};
using Actions = unsigned;

// A log line that the transition deserves.
enum class Note {
    None,
    StoodStill,             // loaded again
    StoodStillHeld,         // waits for the held sink
    StoodStillAway,         // waits for a server that is gone or hung
    WaitedForOutput,        // the output is back: loaded again
    OutputFailed,           // the song waits
    TakenAsEnd,
    EndHeld,
};

struct Step
{
    State next;
    Actions actions = NoAction;
    Note note = Note::None;
};

Step next(State state, Report report, const Facts &facts = Facts());

// Whether a song in this state is to sound (as against paused or at rest).
bool wantsPlaying(State state);
// Whether the player's own reports of its state are news for the screen;
// in the other states the song is shown as asked.
bool followsPlayer(State state);
// Whether the song stands still for its place.
bool heldForPlace(State state);
// Whether the song waits for the sound output (lost, or a held sink).
bool waitsForOutput(State state);
// The word shown for the state: "idle", "loading", "playing", "paused".
QString word(State state);
const char *name(State state);
const char *name(Report report);

// An error of the sound output rather than of the song: by its text (what
// GStreamer's PulseAudio sink says), because it comes within a moment of the
// output's loss or return, or because no server (or no sink) answers.
bool errorIsOutputs(const QString &errorText, bool withinOutputMoment, SoundServer::Output output);
// The text of an error of pulsesink.
bool isOutputFailureText(const QString &errorText);

} // namespace PlaybackPolicy

#endif
