#include "playback/playbackpolicy.h"

namespace PlaybackPolicy {

namespace {

using Output = SoundServer::Output;

bool isOutputLost(State s)
{
    return s == State::OutputLost || s == State::OutputLostPaused || s == State::LoadingWhileAway;
}

bool isSinkHeld(State s)
{
    return s == State::SinkHeld || s == State::SinkHeldPaused;
}

bool isReloading(State s)
{
    return s == State::Reloading || s == State::ReloadingPaused;
}

bool isReturning(State s)
{
    return s == State::Returning || s == State::ReturningPaused;
}

// The same place in the machine, to play or paused.
State asked(State s, bool playing)
{
    switch (s) {
    case State::Reloading:
    case State::ReloadingPaused:
        return playing ? State::Reloading : State::ReloadingPaused;
    case State::OutputLost:
    case State::OutputLostPaused:
    case State::LoadingWhileAway:
        return playing ? State::OutputLost : State::OutputLostPaused;
    case State::SinkHeld:
    case State::SinkHeldPaused:
        return playing ? State::SinkHeld : State::SinkHeldPaused;
    case State::Returning:
    case State::ReturningPaused:
        return playing ? State::Returning : State::ReturningPaused;
    default:
        return playing ? State::Playing : State::Paused;
    }
}

Step onPlay(State s, const Facts &f)
{
    if (s == State::PlaceBack)
        return { State::Reloading, ResumeWatch | ReloadHeld | Publish };
    if (heldForPlace(s))
        return { State::PlaceGoneToPlay, EmitPlayAskedWhileHeld };
    if (!f.hasMedia)
        return { s, PlayerPlay };
    if (isOutputLost(s) || isSinkHeld(s)) {
        // It goes on where it stood once the output takes it; until then it
        // waits, shown playing.
        const Actions shown = ResumeWatch | Publish;
        if (f.output == Output::Away || (isSinkHeld(s) && f.output == Output::Held))
            return { asked(s, true), shown | WatchOutputLost };
        return { State::Returning, shown | Reload | OutputMoment };
    }
    if (isReturning(s))
        return { State::Returning, ResumeWatch | Publish | PlayerPlay };
    if (isReloading(s))
        // Paused on its way back to where it stood: it goes on there.
        return { State::Reloading, ResumeWatch | (s == State::ReloadingPaused ? Publish : NoAction) | PlayerPlay };
    if (wantsPlaying(s) && f.playerPlaying)
        return { s };
    // Where the broken clock can strike, a paused song goes on by a new
    // stream, as at a song change.
    if (f.freshStreamResume)
        return { State::Reloading, ReloadFresh | ResumeWatch | Publish };
    // The player's own report of playing shows it.
    return { s == State::Loading ? State::Loading : State::Playing, ResumeWatch | PlayerPlay };
}

Step onPause(State s)
{
    // It stays where it stood once the place is back.
    if (heldForPlace(s))
        return { s == State::PlaceBack ? State::PlaceBack : State::PlaceGone };
    if (isOutputLost(s) || isSinkHeld(s))
        // The player is stopped already; the song waits where it stood.
        return { asked(s, false), HaltWatch | Publish };
    if (isReloading(s) || isReturning(s))
        return { asked(s, false), HaltWatch | Publish | PlayerPause };
    return { State::Paused, HaltWatch | PlayerPause };
}

Step onPlayerState(State s, Report r, const Facts &f)
{
    // Loaded again, or waiting for the output: the song is shown as asked.
    if (!followsPlayer(s))
        return { s };
    switch (r) {
    case Report::PlayerStopped:
        // The backend stops a song that failed before it says why; the error
        // report that follows decides what the stop means.
        if (f.failedLoad && wantsPlaying(s))
            return { s };
        return { State::Idle, Publish };
    case Report::PlayerPlaying:
        // Paused, and playing all the same: the phone's audio policy resumed
        // it behind our back after a call. Where the clock may break on a
        // resume, it goes on by a new stream, as a resume of ours does.
        if (s == State::Paused && f.freshStreamResume)
            return { State::Reloading, ReloadFresh | ResumeWatch | Publish };
        return { State::Playing, Publish };
    case Report::PlayerPaused:
        return { State::Paused, Publish };
    default:
        return { s, Publish };
    }
}

Step onStalled(State s, const Facts &f)
{
    if (isOutputLost(s) || isSinkHeld(s) || isReturning(s)) {
        // Time to see whether the output is back.
        if (!wantsPlaying(s))
            return { s };
        // One attempt at a time: a load takes a moment.
        if (isReturning(s) && f.attemptUnderway)
            return { s };
        if (f.output == Output::Away || (isSinkHeld(s) && f.output == Output::Held))
            return { s };
        return { State::Returning, Reload | OutputMoment, Note::WaitedForOutput };
    }
    if (f.output == Output::Held)
        return { asked(State::SinkHeld, wantsPlaying(s)), EndReload | CloseStream | WatchOutputLost,
                 Note::StoodStillHeld };
    // Gone or hung: a server that does not answer would hold up this thread
    // in the player's next change of state (a load, a pause), so the player
    // is left as it is and the song waits as for a lost output.
    if (f.output == Output::Away)
        return { asked(State::OutputLost, wantsPlaying(s)), EndReload | WatchOutputLost, Note::StoodStillAway };
    // Into a fresh player: the wedged one may carry its fault to the new
    // load (after a server's return it failed it with "pad problem").
    return { asked(State::Reloading, wantsPlaying(s)), WearCurrent | Reload, Note::StoodStill };
}

} // namespace

bool wantsPlaying(State s)
{
    switch (s) {
    case State::Loading:
    case State::Playing:
    case State::Reloading:
    case State::OutputLost:
    case State::SinkHeld:
    case State::Returning:
    case State::LoadingWhileAway:
        return true;
    default:
        return false;
    }
}

bool heldForPlace(State s)
{
    return s == State::PlaceGone || s == State::PlaceGoneToPlay || s == State::PlaceBack;
}

bool waitsForOutput(State s)
{
    return isOutputLost(s) || isSinkHeld(s);
}

bool followsPlayer(State s)
{
    return s == State::Idle || s == State::Loading || s == State::Playing || s == State::Paused;
}

Step next(State s, Report r, const Facts &f)
{
    if (heldForPlace(s)) {
        // Nothing plays, and the players hold no file: only requests and
        // the place's news change anything.
        switch (r) {
        case Report::Load:
        case Report::Play:
        case Report::Pause:
        case Report::Stop:
            break;
        case Report::PlaceReturned:
            if (s == State::PlaceGoneToPlay)
                return { State::Reloading, ResumeWatch | ReloadHeld | Publish };
            return { State::PlaceBack };
        default:
            return { s };
        }
    }
    switch (r) {
    case Report::Load:
        // A song asked for while the server is away waits for it like the one
        // before; shown as asked rather than flickering to stopped.
        if ((waitsForOutput(s) || isReturning(s)) && f.output == Output::Away)
            return { State::LoadingWhileAway, EndReload | LoadSong };
        return { State::Loading, EndReload | LoadSong };
    case Report::Play:
        return onPlay(s, f);
    case Report::Pause:
        return onPause(s);
    case Report::Stop:
        return { State::Idle, EndReload | HaltWatch | ReleasePrevious | PlayerStop | ClearTimes };
    case Report::PlayerStopped:
    case Report::PlayerPlaying:
    case Report::PlayerPaused:
    case Report::PlayerOtherState:
        return onPlayerState(s, r, f);
    case Report::EndOfMedia:
        return { State::Idle, EndReload | HaltWatch | EmitEnd };
    case Report::OutputError:
        // Not the song's fault: it waits and goes on where it stood once the
        // output takes it again; passing it over would lose it, and every
        // song after it, while the server is away. Neither player is trusted
        // with a song again, and the last song's lets its stream go at once:
        // a stream of ours left on the lost server hands its dead connection
        // to the next one (docs/playback-states.md).
        return { asked(State::OutputLost, wantsPlaying(s)),
                 EndReload | WearBoth | OutputMoment | (wantsPlaying(s) ? WatchOutputLost : NoAction)
                     | ReleasePrevious | Publish,
                 Note::OutputFailed };
    case Report::SongError:
        return { State::Idle,
                 EndReload | WearCurrent | (s != State::Idle && f.playerStopped ? Publish : NoAction) | EmitError };
    case Report::Stalled:
        return onStalled(s, f);
    case Report::EndedUnreported:
        // Only a working output that stands still has truly come to the end;
        // a held one is to play the rest once it is let go.
        if (f.output == Output::Working)
            return { State::Idle, EmitEnd, Note::TakenAsEnd };
        return { asked(State::SinkHeld, wantsPlaying(s)), KeepWatching | EndReload | CloseStream | WatchOutputLost,
                 Note::EndHeld };
    case Report::Landed:
        if (isReloading(s) || isReturning(s))
            return { wantsPlaying(s) ? State::Playing : State::Paused, Publish };
        return { s };
    case Report::PlaceLost: {
        const bool toPlay = f.playOn || wantsPlaying(s);
        return { toPlay ? State::PlaceGoneToPlay : State::PlaceGone,
                 EndReload | HaltWatch | HoldForPlace | Publish | (toPlay ? EmitPlayAskedWhileHeld : NoAction) };
    }
    case Report::PlaceReturned:
        return { s };
    case Report::NothingLoaded:
        // Qt 5.6 takes a file that reads as text for a playlist and drops
        // one with nothing in it, with no error: left alone, the queue would
        // stand still. It is a song that cannot play. After an error (the
        // song's or the output's), the error has said what it means.
        // A song waiting for the output has loaded before, and goes on
        // where it stood once the output is back.
        if (f.errorSinceLoad || !(followsPlayer(s) || isReloading(s)))
            return { s };
        return { State::Idle, EndReload | HaltWatch | (s != State::Idle ? Publish : NoAction) | EmitError };
    case Report::SeekByReload:
    case Report::FollowingFailed:
        // The place asked for, reached by a new load: a fresh stream, where
        // a seek in one just started can stand still (libpulse 16), or a
        // pipeline with no next song on its way down it. A song whose next
        // one failed under it plays out on its own from where it stood.
        if (s == State::Playing || s == State::Loading)
            return { State::Reloading, Reload };
        if (s == State::Paused)
            return { State::ReloadingPaused, Reload };
        return { s };
    case Report::JoinStarted:
        // For the queue the song has ended; the window loads the one that
        // follows, which is found playing already (JoinTaken).
        if (followsPlayer(s) && s != State::Idle)
            return { State::Idle, EndReload | HaltWatch | EmitEnd };
        return { s };
    case Report::JoinTaken:
        return { f.playerPlaying ? State::Playing : State::Paused, EndReload | Publish };
    }
    return { s };
}

QString word(State s)
{
    switch (s) {
    case State::Idle:
        return QStringLiteral("idle");
    case State::Loading:
    case State::LoadingWhileAway:
        return QStringLiteral("loading");
    case State::PlaceGone:
    case State::PlaceGoneToPlay:
    case State::PlaceBack:
        return QStringLiteral("paused");
    default:
        return wantsPlaying(s) ? QStringLiteral("playing") : QStringLiteral("paused");
    }
}

const char *name(State s)
{
    static const char *const names[] = {
        "Idle", "Loading", "Playing", "Paused", "Reloading", "ReloadingPaused", "OutputLost",
        "OutputLostPaused", "SinkHeld", "SinkHeldPaused", "Returning", "ReturningPaused", "LoadingWhileAway",
        "PlaceGone", "PlaceGoneToPlay", "PlaceBack",
    };
    return names[int(s)];
}

const char *name(Report r)
{
    static const char *const names[] = {
        "Load", "Play", "Pause", "Stop", "PlayerStopped", "PlayerPlaying", "PlayerPaused", "PlayerOtherState",
        "EndOfMedia", "OutputError", "SongError", "Stalled", "EndedUnreported", "Landed", "PlaceLost",
        "PlaceReturned", "NothingLoaded", "SeekByReload", "JoinStarted", "JoinTaken", "FollowingFailed",
    };
    return names[int(r)];
}

bool isOutputFailureText(const QString &errorText)
{
    // What GStreamer's PulseAudio sink says when it cannot reach the server,
    // loses it, or has its stream refused. The backend reports every error
    // alike, so its text is all there is to tell them by.
    static const char *const outputFailures[] = {
        "Failed to connect", "Disconnected:", "Failed to create context", "Failed to create stream",
        "failed to start the ringbuffer", "uncork failed", "pa_stream_", "pa_context_",
    };
    for (const char *failure : outputFailures) {
        if (errorText.contains(QLatin1String(failure)))
            return true;
    }
    return false;
}

bool errorIsOutputs(const QString &errorText, bool withinOutputMoment, SoundServer::Output output)
{
    return withinOutputMoment || isOutputFailureText(errorText) || output == Output::Away;
}

} // namespace PlaybackPolicy
