// The controller's policy on its own: every state against every report that
// changes something, with what is known when it comes (the sound server's
// answer among it), to the next state and the calls made. No player, no
// sound, no waiting.

#include "playback/playbackpolicy.h"

#include <QtTest>

using namespace PlaybackPolicy;
using Output = SoundServer::Output;

// QTest stores each cell of a data table as a QVariant, so an enum used as a column type has to be
// known to the meta-type system. Without these declarations addColumn and QFETCH would not compile
// for State and Report.
Q_DECLARE_METATYPE(PlaybackPolicy::State)
Q_DECLARE_METATYPE(PlaybackPolicy::Report)

namespace {

// The facts of a row, by word: "away", "held" (the server's answer, else
// working), "nomedia", "playing" (the player plays already), "fresh" (a
// resume by a new stream), "running" (the player has not stopped), "failed"
// (the stop of a song that failed to load), "underway" (a reload after a
// lost output is within its moment), "errored" (the player has reported an
// error since the song was loaded).
Facts factsOf(const QString &words)
{
    // Output keeps the default that Facts gives it unless a word below changes it.
    Facts f;
    // Splitting an empty string gives a list holding one empty string, which matches no word. A
    // row with "" therefore means a song is loaded, its player has stopped and no other flag is
    // set.
    const QStringList list = words.split(QLatin1Char(' '));
    if (list.contains(QStringLiteral("away")))
        f.output = Output::Away;
    // Tested after "away", so a row that gave both words would count as held.
    if (list.contains(QStringLiteral("held")))
        f.output = Output::Held;
    // Read the other way round, as "running" is below: the word names the exception, so rows that
    // do not care about it can leave it out.
    f.hasMedia = !list.contains(QStringLiteral("nomedia"));
    f.playerPlaying = list.contains(QStringLiteral("playing"));
    f.freshStreamResume = list.contains(QStringLiteral("fresh"));
    f.playerStopped = !list.contains(QStringLiteral("running"));
    f.failedLoad = list.contains(QStringLiteral("failed"));
    f.attemptUnderway = list.contains(QStringLiteral("underway"));
    // "playon" is for a state that does not itself say whether the song is to play. From Idle, a
    // lost place leads to PlaceGoneToPlay in the row that gives it.
    f.playOn = list.contains(QStringLiteral("playon"));
    f.errorSinceLoad = list.contains(QStringLiteral("errored"));
    return f;
}

// The one list that both directions go through: actionNames turns bits into words with it,
// actionsOf turns words into bits. An action needs an entry here to be written in a row or to show
// in a comparison, and the order of the entries is the order in which names are printed.
const QList<QPair<Action, const char *>> &actionTable()
{
    // Built on the first call and kept, so the reference handed out stays good for the rest of the
    // run.
    static const QList<QPair<Action, const char *>> names {
        { EndReload, "EndReload" }, { WearCurrent, "WearCurrent" }, { WearBoth, "WearBoth" },
        { OutputMoment, "OutputMoment" }, { KeepWatching, "KeepWatching" }, { HaltWatch, "HaltWatch" },
        { ResumeWatch, "ResumeWatch" }, { LoadSong, "LoadSong" }, { Reload, "Reload" },
        { ReloadFresh, "ReloadFresh" }, { CloseStream, "CloseStream" }, { WatchOutputLost, "WatchOutputLost" },
        { PlayerPlay, "PlayerPlay" }, { PlayerPause, "PlayerPause" }, { PlayerStop, "PlayerStop" },
        { ReleasePrevious, "ReleasePrevious" }, { ClearTimes, "ClearTimes" }, { Publish, "Publish" },
        { EmitEnd, "EmitEnd" }, { EmitError, "EmitError" }, { HoldForPlace, "HoldForPlace" },
        { ReloadHeld, "ReloadHeld" }, { EmitPlayAskedWhileHeld, "EmitPlayAskedWhileHeld" },
    };
    return names;
}

// The calls by name, in the order they are made.
QString actionNames(Actions a)
{
    QStringList out;
    // Walks the table and not the bits, so two equal sets give the same text however they were put
    // together.
    for (const auto &name : actionTable()) {
        if (a & name.first)
            out << QLatin1String(name.second);
    }
    return out.join(QLatin1Char(' '));
}

// The reverse of actionNames. The words are joined into a set of flags, so their order in a row is
// for the reader: "Publish EndReload" and "EndReload Publish" give the same value.
Actions actionsOf(const QString &calls)
{
    Actions a = NoAction;
    for (const QString &call : calls.split(QLatin1Char(' '))) {
        // A row that expects no calls has "", which splits into one empty piece. Skipping it
        // leaves NoAction; without this the check below would abort on it.
        if (call.isEmpty())
            continue;
        bool known = false;
        for (const auto &name : actionTable()) {
            if (call == QLatin1String(name.second)) {
                a |= name.first;
                known = true;
            }
        }
        // Ends the whole run and not just the row. A misspelt call passed over in silence would
        // drop out of the expected set, and the row would then test something other than what it
        // says.
        if (!known)
            qFatal("no call named %s", qPrintable(call));
    }
    return a;
}

// The order matters: shownAsAsked_data pairs this list with its words by index and expects the
// first four states to follow the player. A state added here needs its word at the same index
// there, and one put among the first four moves that limit as well.
const QList<State> allStates {
    State::Idle, State::Loading, State::Playing, State::Paused, State::Reloading, State::ReloadingPaused,
    State::OutputLost, State::OutputLostPaused, State::SinkHeld, State::SinkHeldPaused, State::Returning,
    State::ReturningPaused, State::LoadingWhileAway, State::PlaceGone, State::PlaceGoneToPlay, State::PlaceBack,
};

} // namespace

// QtTest finds the private slots through the meta-object, calls each _data slot first and then
// runs the slot of the same name once per row. The slots share no members, so rows can be added,
// moved or run alone.
class TestPlaybackPolicy : public QObject
{
    Q_OBJECT

private slots:
    void transitions_data();
    void transitions();
    void shownAsAsked_data();
    void shownAsAsked();
    void errorsOfTheOutput_data();
    void errorsOfTheOutput();
};

void TestPlaybackPolicy::transitions_data()
{
    // The names and types here must match the QFETCH lines in transitions, and a row must stream
    // its values in this same order.
    QTest::addColumn<State>("state");
    QTest::addColumn<Report>("report");
    QTest::addColumn<QString>("facts");
    QTest::addColumn<State>("next");
    QTest::addColumn<QString>("calls");

    // Takes its arguments in the order of the columns: the state and report going in, the facts,
    // then the state and calls expected to come out.
    const auto row = [](const char *name, State s, Report r, const char *facts, State n, const char *calls) {
        QTest::newRow(name) << s << r << QString::fromLatin1(facts) << n << QString::fromLatin1(calls);
    };

    // A song asked for.
    row("load at rest", State::Idle, Report::Load, "", State::Loading, "EndReload LoadSong");
    // "away" alone does not make a load wait. From Reloading it goes to plain Loading; it is from
    // a state already waiting for the output, as in the next row, that it goes to
    // LoadingWhileAway.
    row("load over a reload", State::Reloading, Report::Load, "away", State::Loading, "EndReload LoadSong");
    row("load while the output is away: it waits too", State::OutputLost, Report::Load, "away",
        State::LoadingWhileAway, "EndReload LoadSong");
    row("load while paused and away: it is to play", State::OutputLostPaused, Report::Load, "away",
        State::LoadingWhileAway, "EndReload LoadSong");
    row("the song loading while away: its player's stop is no news", State::LoadingWhileAway,
        Report::PlayerStopped, "", State::LoadingWhileAway, "");
    row("the song loading while away fails to reach the output", State::LoadingWhileAway, Report::OutputError, "",
        State::OutputLost, "EndReload WearBoth OutputMoment WatchOutputLost ReleasePrevious Publish");
    row("the song loading while away, the server back", State::LoadingWhileAway, Report::Stalled, "",
        State::Returning, "OutputMoment Reload");
    // No PlayerPause here, unlike a pause in plain Loading. The song joins the others that wait
    // for the output, as a paused one.
    row("the song loading while away, paused", State::LoadingWhileAway, Report::Pause, "",
        State::OutputLostPaused, "HaltWatch Publish");
    row("load once the server answers", State::OutputLost, Report::Load, "", State::Loading, "EndReload LoadSong");
    row("load while the sink is held", State::SinkHeld, Report::Load, "held", State::Loading, "EndReload LoadSong");

    // The player's reports, where they are news.
    row("playing reported", State::Loading, Report::PlayerPlaying, "", State::Playing, "Publish");
    row("paused reported", State::Playing, Report::PlayerPaused, "", State::Paused, "Publish");
    // The phone's audio policy pauses the player around a call and resumes
    // it after, behind the controller's back: shown as the player says.
    row("resumed by the audio policy", State::Paused, Report::PlayerPlaying, "", State::Playing, "Publish");
    row("stopped reported", State::Playing, Report::PlayerStopped, "", State::Idle, "Publish");
    row("a state with no name", State::Paused, Report::PlayerOtherState, "", State::Paused, "Publish");
    // Staying in Loading keeps the news for the error that follows. SongError from Loading
    // publishes and emits in one step; had the stop already led to Idle, the same report would no
    // longer bring a Publish.
    row("the stop of a song that failed to load waits for its error", State::Loading, Report::PlayerStopped,
        "failed", State::Loading, "");
    row("... unless nothing is to play", State::Paused, Report::PlayerStopped, "failed", State::Idle, "Publish");
    // While a reload runs, the stops and pauses of the player belong to the reload and change
    // nothing. The state is left through Landed, or through an error or a new request.
    row("a reload's stop is ours", State::Reloading, Report::PlayerStopped, "", State::Reloading, "");
    row("a reload's pause is ours", State::Returning, Report::PlayerPaused, "", State::Returning, "");
    row("a stopped player whose output is lost", State::OutputLost, Report::PlayerStopped, "",
        State::OutputLost, "");
    row("a held sink's player", State::SinkHeld, Report::PlayerPlaying, "", State::SinkHeld, "");

    // Play.
    row("play with no song", State::Idle, Report::Play, "nomedia", State::Idle, "PlayerPlay");
    row("play when paused", State::Paused, Report::Play, "", State::Playing, "ResumeWatch PlayerPlay");
    row("play when stopped", State::Idle, Report::Play, "", State::Playing, "ResumeWatch PlayerPlay");
    row("play while it loads", State::Loading, Report::Play, "", State::Loading, "ResumeWatch PlayerPlay");
    // The "playing" fact is what empties the calls: with the player already at it, there is
    // neither a watch to resume nor a play to send.
    row("play while it plays", State::Playing, Report::Play, "playing", State::Playing, "");
    // ReloadFresh takes the place of PlayerPlay, so the state is Reloading, and Playing comes with
    // Landed.
    row("play where the clock may break: a new stream", State::Paused, Report::Play, "fresh",
        State::Reloading, "ResumeWatch ReloadFresh Publish");
    row("play on the way back", State::ReloadingPaused, Report::Play, "", State::Reloading,
        "ResumeWatch PlayerPlay Publish");
    // Same calls as the row before but no Publish: the song was already shown as playing, so the
    // second request changes nothing on the screen.
    row("play on the way back, asked again", State::Reloading, Report::Play, "", State::Reloading,
        "ResumeWatch PlayerPlay");
    row("play while the server is away: it waits", State::OutputLostPaused, Report::Play, "away",
        State::OutputLost, "ResumeWatch WatchOutputLost Publish");
    // A restart made while paused, then play: loaded again at once, where
    // it was paused, and not left to a watch that looks only now and then.
    row("play after a restart made while paused", State::OutputLostPaused, Report::Play, "",
        State::Returning, "OutputMoment ResumeWatch Reload Publish");
    // Play is remembered in the state, but nothing is loaded into a sink that cannot sound.
    // WatchOutputLost is what later brings the Stalled reports that look at the server again.
    row("play while the held sink is still held", State::SinkHeldPaused, Report::Play, "held",
        State::SinkHeld, "ResumeWatch WatchOutputLost Publish");
    row("play once the held sink can play", State::SinkHeldPaused, Report::Play, "", State::Returning,
        "OutputMoment ResumeWatch Reload Publish");
    // A reload is already running, so play goes to its player. A second Reload or a new
    // OutputMoment would start the attempt over.
    row("play while a lost output's reload is under way", State::ReturningPaused, Report::Play, "",
        State::Returning, "ResumeWatch PlayerPlay Publish");

    // Pause.
    row("pause while playing", State::Playing, Report::Pause, "", State::Paused, "HaltWatch PlayerPause");
    row("pause while loading", State::Loading, Report::Pause, "", State::Paused, "HaltWatch PlayerPause");
    // Publish is needed here and not in the two rows before. In Playing and Loading the shown
    // state follows the player, while in Reloading it is the policy's own and has to be announced.
    row("pause on the way back", State::Reloading, Report::Pause, "", State::ReloadingPaused,
        "HaltWatch PlayerPause Publish");
    row("pause while the output is lost: nothing to tell the player", State::OutputLost, Report::Pause, "",
        State::OutputLostPaused, "HaltWatch Publish");
    row("pause while the sink is held", State::SinkHeld, Report::Pause, "", State::SinkHeldPaused,
        "HaltWatch Publish");
    row("pause while the output's reload is under way", State::Returning, Report::Pause, "",
        State::ReturningPaused, "HaltWatch PlayerPause Publish");

    // Stop and end, from anywhere.
    for (State s : { State::Playing, State::Returning, State::SinkHeldPaused }) {
        // The state's name goes into the row's name so that each pass of the loop can be told
        // apart in the results. Three states and two reports give six rows.
        QTest::newRow(qPrintable(QStringLiteral("stop, %1").arg(QLatin1String(name(s)))))
            << s << Report::Stop << QString() << State::Idle
            << QStringLiteral("EndReload HaltWatch PlayerStop ReleasePrevious ClearTimes");
        // An end reported by the player needs no PlayerStop, ReleasePrevious or ClearTimes, which
        // a stop asked for does. EmitEnd tells of the end instead.
        QTest::newRow(qPrintable(QStringLiteral("end of media, %1").arg(QLatin1String(name(s)))))
            << s << Report::EndOfMedia << QString() << State::Idle << QStringLiteral("EndReload HaltWatch EmitEnd");
    }

    // Errors: the output's make the song wait (shown as asked) with both
    // players to be made afresh; the song's pass it over.
    row("the output fails under a playing song", State::Playing, Report::OutputError, "", State::OutputLost,
        "EndReload WearBoth OutputMoment WatchOutputLost ReleasePrevious Publish");
    // The paused twin of the row before lacks WatchOutputLost: a paused song does not look for the
    // server by itself. A later play starts the watch, or reloads at once if the output works by
    // then.
    row("the output fails under a paused song", State::Paused, Report::OutputError, "", State::OutputLostPaused,
        "EndReload WearBoth OutputMoment ReleasePrevious Publish");
    row("the output fails under a reload", State::Returning, Report::OutputError, "", State::OutputLost,
        "EndReload WearBoth OutputMoment WatchOutputLost ReleasePrevious Publish");
    row("the output fails as the song loads", State::Loading, Report::OutputError, "", State::OutputLost,
        "EndReload WearBoth OutputMoment WatchOutputLost ReleasePrevious Publish");
    row("the song fails", State::Loading, Report::SongError, "", State::Idle, "EndReload WearCurrent Publish EmitError");
    // Publish is expected when the player has stopped and the state was not yet Idle. Here the
    // player still runs, and in the next row the state was Idle already, so both leave it out;
    // EmitError is made in all three.
    row("the song fails while its player still runs", State::Playing, Report::SongError, "running", State::Idle,
        "EndReload WearCurrent EmitError");
    row("the song fails at rest", State::Idle, Report::SongError, "", State::Idle, "EndReload WearCurrent EmitError");

    // The stall watch: a stand-still.
    row("stood still: loaded again, in a fresh player", State::Playing, Report::Stalled, "", State::Reloading,
        "WearCurrent Reload");
    row("stood still on its way back", State::Reloading, Report::Stalled, "", State::Reloading, "WearCurrent Reload");
    // Three answers to one stand-still. With the output working the player is worn and the song
    // reloaded; with the sink held the stream is closed; with the server away the stream is left
    // alone. The last two reload nothing yet.
    row("stood still in a held sink: waits, its stream closed", State::Playing, Report::Stalled, "held",
        State::SinkHeld, "EndReload CloseStream WatchOutputLost");
    row("stood still with no server (or a hung one): left as it is, it waits", State::Playing, Report::Stalled,
        "away", State::OutputLost, "EndReload WatchOutputLost");
    // ... and while the output is lost, a look at the server.
    row("the server still away", State::OutputLost, Report::Stalled, "away", State::OutputLost, "");
    row("the server back", State::OutputLost, Report::Stalled, "", State::Returning, "OutputMoment Reload");
    // OutputLost waits for a server that answers, so a held sink is enough to try again. SinkHeld
    // waits for a sink that plays, so it moves neither on "held" nor on "away".
    row("the server back, its sink held", State::OutputLost, Report::Stalled, "held", State::Returning,
        "OutputMoment Reload");
    row("the held sink still held", State::SinkHeld, Report::Stalled, "held", State::SinkHeld, "");
    row("the held sink plays again", State::SinkHeld, Report::Stalled, "", State::Returning, "OutputMoment Reload");
    row("the held sink gone with its server", State::SinkHeld, Report::Stalled, "away", State::SinkHeld, "");
    row("a paused song does not look", State::OutputLostPaused, Report::Stalled, "", State::OutputLostPaused, "");
    // "underway" keeps a second Reload from cutting off the first. Once that moment is over, the
    // next row reloads and starts a new one with OutputMoment, so the tries go on at intervals.
    row("one attempt at a time", State::Returning, Report::Stalled, "underway", State::Returning, "");
    row("the attempt got nowhere: again", State::Returning, Report::Stalled, "", State::Returning,
        "OutputMoment Reload");

    // The stall watch: a stand-still at the end.
    row("stood at its end: taken as its end", State::Playing, Report::EndedUnreported, "", State::Idle, "EmitEnd");
    // A held sink can make a song seem to stand at its end, so this must not emit the end.
    // KeepWatching is asked for here and not in the other held row.
    row("stood at its end in a held sink: waits", State::Playing, Report::EndedUnreported, "held", State::SinkHeld,
        "EndReload KeepWatching CloseStream WatchOutputLost");

    // The reload lands.
    row("landed", State::Reloading, Report::Landed, "", State::Playing, "Publish");
    // The two reloading pairs land alike: the paused ones in Paused, the others in Playing. What
    // was asked during the reload is carried by the state alone.
    row("landed paused", State::ReloadingPaused, Report::Landed, "", State::Paused, "Publish");
    row("landed after the output's return", State::Returning, Report::Landed, "", State::Playing, "Publish");
    row("landed paused after the output's return", State::ReturningPaused, Report::Landed, "", State::Paused,
        "Publish");

    // The song's place (a card) gone and back.
    row("the place goes under a playing song", State::Playing, Report::PlaceLost, "", State::PlaceGoneToPlay,
        "EndReload HaltWatch HoldForPlace Publish EmitPlayAskedWhileHeld");
    row("the place goes under a paused song", State::Paused, Report::PlaceLost, "", State::PlaceGone,
        "EndReload HaltWatch HoldForPlace Publish");
    // Idle does not tell a failed song that was to go on from one at rest, so the "playon" fact
    // decides between PlaceGoneToPlay and PlaceGone.
    row("the place goes after its song failed, playing", State::Idle, Report::PlaceLost, "playon",
        State::PlaceGoneToPlay, "EndReload HaltWatch HoldForPlace Publish EmitPlayAskedWhileHeld");
    // No Publish, since both place-gone states are shown as "paused". The signal is what tells
    // others that play was asked.
    row("play while the place is gone", State::PlaceGone, Report::Play, "", State::PlaceGoneToPlay,
        "EmitPlayAskedWhileHeld");
    row("pause while the place is gone", State::PlaceGoneToPlay, Report::Pause, "", State::PlaceGone, "");
    row("the place back, to play: loaded again where it stood", State::PlaceGoneToPlay, Report::PlaceReturned, "",
        State::Reloading, "ResumeWatch ReloadHeld Publish");
    row("the place back, paused: it waits", State::PlaceGone, Report::PlaceReturned, "", State::PlaceBack, "");
    // PlaceReturned and Play may come in either order: whichever is second makes the same calls
    // and leads to Reloading.
    row("play once the place is back", State::PlaceBack, Report::Play, "", State::Reloading,
        "ResumeWatch ReloadHeld Publish");
    row("no player's news while held", State::PlaceGone, Report::PlayerStopped, "", State::PlaceGone, "");
    row("no errors while held", State::PlaceGoneToPlay, Report::SongError, "", State::PlaceGoneToPlay, "");
    row("another song while held", State::PlaceGone, Report::Load, "away", State::Loading, "EndReload LoadSong");

    // A load that came to nothing, with no error (Qt 5.6: a file that reads
    // as text taken for a playlist): a song that cannot play.
    row("nothing came of the load", State::Loading, Report::NothingLoaded, "", State::Idle,
        "EndReload HaltWatch Publish EmitError");
    row("nothing came of the load, playing", State::Playing, Report::NothingLoaded, "", State::Idle,
        "EndReload HaltWatch Publish EmitError");
    // Already Idle, so there is no change to publish, but the error is still emitted.
    row("nothing came of the load, at rest", State::Idle, Report::NothingLoaded, "", State::Idle, "EndReload HaltWatch EmitError");
    // SongError has emitted already for this load. Answering again would report one broken song
    // twice.
    row("nothing came of it after an error: the error has told", State::Loading, Report::NothingLoaded, "errored",
        State::Loading, "");
    row("nothing came of a reload", State::Reloading, Report::NothingLoaded, "", State::Idle,
        "EndReload HaltWatch Publish EmitError");
    // A song waiting for its output, or on its way back to it, is not to blame for an empty load.
    // It keeps its state and is tried again, where a plain Reloading in the row above gives up.
    row("no media while the output is lost: the song waits", State::OutputLost, Report::NothingLoaded, "",
        State::OutputLost, "");
    row("no media on the way back from a lost output", State::Returning, Report::NothingLoaded, "",
        State::Returning, "");
    row("no media while held for its place", State::PlaceGone, Report::NothingLoaded, "", State::PlaceGone, "");

    // A seek asked before the song could seek, sent as a load at the place
    // where a seek in a stream just started can stand still.
    row("kept seek by a load, playing", State::Playing, Report::SeekByReload, "", State::Reloading, "Reload");
    row("kept seek by a load, as it loads", State::Loading, Report::SeekByReload, "", State::Reloading, "Reload");
    // Whether the song is to play is kept across the load: Paused goes to ReloadingPaused and so
    // lands paused, while Loading counts as to play.
    row("kept seek by a load, paused", State::Paused, Report::SeekByReload, "", State::ReloadingPaused, "Reload");
    row("kept seek by a load, at rest: nothing", State::Idle, Report::SeekByReload, "", State::Idle, "");
    row("kept seek by a load, the output lost: nothing", State::OutputLost, Report::SeekByReload, "",
        State::OutputLost, "");

    // A resume by the phone's audio policy where the clock may break: a new
    // stream, as a resume of ours.
    row("resumed by the audio policy, by a new stream", State::Paused, Report::PlayerPlaying, "fresh",
        State::Reloading, "ResumeWatch ReloadFresh Publish");

    // The next song joined on in the same stream.
    row("the next song sounds in the same stream: this one has ended", State::Playing, Report::JoinStarted, "",
        State::Idle, "EndReload HaltWatch EmitEnd");
    // The join is made in two steps: JoinStarted ends the old song and leaves Idle, then JoinTaken
    // brings the new one from Idle to Playing or Paused by whether the player plays.
    row("a join while paused at the very end", State::Paused, Report::JoinStarted, "", State::Idle,
        "EndReload HaltWatch EmitEnd");
    row("no join while the song waits for the output", State::OutputLost, Report::JoinStarted, "",
        State::OutputLost, "");
    row("the joined song taken, playing", State::Idle, Report::JoinTaken, "playing", State::Playing,
        "EndReload Publish");
    row("the joined song taken, paused", State::Idle, Report::JoinTaken, "", State::Paused, "EndReload Publish");
    row("no join while held for its place", State::PlaceGone, Report::JoinTaken, "playing", State::PlaceGone, "");
    // The reload drops the joined stream and loads the present song by itself, keeping whether it
    // was to play.
    row("the song to follow failed under a playing one: it plays out alone", State::Playing,
        Report::FollowingFailed, "", State::Reloading, "Reload");
    row("the song to follow failed under a paused one", State::Paused, Report::FollowingFailed, "",
        State::ReloadingPaused, "Reload");
}

void TestPlaybackPolicy::transitions()
{
    QFETCH(State, state);
    QFETCH(Report, report);
    QFETCH(QString, facts);
    QFETCH(State, next);
    QFETCH(QString, calls);

    // Qualified because the local variable next, fetched above, hides the function of that name.
    const Step step = PlaybackPolicy::next(state, report, factsOf(facts));
    // Compared by name so that a failing row prints words and not enum numbers.
    QCOMPARE(QLatin1String(name(step.next)), QLatin1String(name(next)));
    // The expected calls go to flags and back to text, which puts them in the table's order. A row
    // written in another order still passes, and a failure shows both lists in the same order.
    QCOMPARE(actionNames(step.actions), actionNames(actionsOf(calls)));
}

void TestPlaybackPolicy::shownAsAsked_data()
{
    QTest::addColumn<State>("state");
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("followsPlayer");

    // One word for each entry of allStates, by index: the thirteenth, "loading", belongs to
    // LoadingWhileAway, and the last three to the place states. PlaceGoneToPlay is thus shown as
    // paused though play was asked.
    const QStringList words { "idle", "loading", "playing", "paused", "playing", "paused", "playing", "paused",
                              "playing", "paused", "playing", "paused", "loading",
                              "paused", "paused", "paused" };
    for (int i = 0; i < allStates.size(); ++i)
        QTest::newRow(name(allStates.at(i))) << allStates.at(i) << words.at(i) << (i < 4);
}

// The word shown, and whether the player's own state is: while the song
// waits or is loaded again, the screen and the remote see what was asked.
void TestPlaybackPolicy::shownAsAsked()
{
    QFETCH(State, state);
    QFETCH(QString, word);
    QFETCH(bool, followsPlayer);

    // Qualified, as the fetched variables word and followsPlayer hide the functions.
    QCOMPARE(PlaybackPolicy::word(state), word);
    QCOMPARE(PlaybackPolicy::followsPlayer(state), followsPlayer);
}

void TestPlaybackPolicy::errorsOfTheOutput_data()
{
    // The verdict rests on three things together: the text, whether the output has just changed,
    // and the server's answer. The rows vary them to show which one decides.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("withinMoment");
    QTest::addColumn<Output>("output");
    QTest::addColumn<bool>("outputs");

    QTest::newRow("pulsesink cannot connect") << "Failed to connect: Connection refused" << false << Output::Working << true;
    // These first two texts name the connection itself, so they count as the output's even with
    // the output working and no moment running.
    QTest::newRow("a stream refused") << "pa_stream_connect_playback() failed" << false << Output::Working << true;
    // What GStreamer says of good files with the server gone or its sink
    // not yet there.
    QTest::newRow("no decoder, right after the server's return")
        << "No decoder available for type 'audio/mpeg, mpegversion=(int)1'" << true << Output::Working << true;
    QTest::newRow("unknown stream type with no sink yet")
        << "Cannot play stream of type: <unknown>" << false << Output::Away << true;
    // The same text as the row before with the other verdict: only the server's answer differs,
    // Away there and Working here.
    QTest::newRow("a broken song, the output working") << "Cannot play stream of type: <unknown>" << false
                                                       << Output::Working << false;
    // Held is not Away. The server answers, so an unreadable type is put down to the song.
    QTest::newRow("a broken song, the sink held") << "Could not determine type of stream" << false << Output::Held
                                                  << false;
}

void TestPlaybackPolicy::errorsOfTheOutput()
{
    QFETCH(QString, text);
    QFETCH(bool, withinMoment);
    QFETCH(Output, output);
    QFETCH(bool, outputs);

    QCOMPARE(errorIsOutputs(text, withinMoment, output), outputs);
}

// Runs on a QCoreApplication, so no display is needed. The moc file is included below because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestPlaybackPolicy)
#include "tst_playbackpolicy.moc"
