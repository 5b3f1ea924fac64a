/*
 * Finds out whether the default PulseAudio sink can play, by running a main loop of its own inside
 * a blocking call. The callbacks run from that loop's dispatch, on the calling thread, and write
 * into a Check on the stack of output(). The loop turns until a callback sets done, a step of it
 * fails or the time is up.
 */
#include "playback/soundserver.h"

#include <QElapsedTimer>

#include <pulse/pulseaudio.h>

namespace SoundServer {

namespace {

// The result starts as Away, so a refused connection or a missing sink needs no assignment of its
// own.
struct Check
{
    pa_context *context = nullptr;
    pa_operation *sinkQuery = nullptr;
    bool done = false;
    Output result = Output::Away;
};

void onSinkInfo(pa_context *, const pa_sink_info *info, int eol, void *data)
{
    auto *check = static_cast<Check *>(data);
    // Called once with the sink and once more with a null info to close the list, so the result is
    // stored first and done set later.
    if (info) {
        check->result = info->state == PA_SINK_SUSPENDED ? Output::Held : Output::Working;
        return;
    }
    // The end of the list; with no default sink at all there is nowhere to play.
    if (eol != 0)
        check->done = true;
}

void onContextState(pa_context *context, void *data)
{
    auto *check = static_cast<Check *>(data);
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        check->sinkQuery = pa_context_get_sink_info_by_name(context, "@DEFAULT_SINK@", onSinkInfo, check);
        if (!check->sinkQuery)
            check->done = true;
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        check->done = true;
        break;
    default:
        break;
    }
}

} // namespace

Output output(int timeoutMs)
{
    pa_mainloop *loop = pa_mainloop_new();
    if (!loop)
        return Output::Away;
    Check check;
    check.context = pa_context_new(pa_mainloop_get_api(loop), "orbiloop output check");
    if (check.context) {
        pa_context_set_state_callback(check.context, onContextState, &check);
        // Never start a server of our own: the phone's session runs one.
        if (pa_context_connect(check.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            check.done = true;
        QElapsedTimer clock;
        clock.start();
        while (!check.done) {
            const qint64 leftMs = timeoutMs - clock.elapsed();
            if (leftMs <= 0)
                break;
            // The wait is given in microseconds and shrinks each turn: 120 ms into a limit of 500,
            // it is at most 380000.
            if (pa_mainloop_prepare(loop, int(leftMs * 1000)) < 0 || pa_mainloop_poll(loop) < 0
                    || pa_mainloop_dispatch(loop) < 0)
                break;
        }
        if (!check.done)
            check.result = Output::Away;     // no answer in time is no output to play to
        if (check.sinkQuery) {
            pa_operation_cancel(check.sinkQuery);
            pa_operation_unref(check.sinkQuery);
        }
        // Disconnecting changes the state once more, so the callback is taken off first.
        pa_context_set_state_callback(check.context, nullptr, nullptr);
        pa_context_disconnect(check.context);
        pa_context_unref(check.context);
    }
    // The context works through this loop's API, so the loop goes last.
    pa_mainloop_free(loop);
    return check.result;
}

QString libraryVersion()
{
    return QString::fromLatin1(pa_get_library_version());
}

bool clockMayBreakOnResume(const QString &version)
{
    // Compares the whole major number: "16.1" gives "16" and matches, "17.0" does not.
    return version.section(QLatin1Char('.'), 0, 0) == QLatin1String("16");
}

} // namespace SoundServer
