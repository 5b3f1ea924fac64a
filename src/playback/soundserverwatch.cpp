#include "playback/soundserverwatch.h"

#include <QMetaObject>

#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

using SoundServer::Output;

// The libpulse side. Every member is touched only by libpulse's thread (its
// callbacks run there, holding the loop's lock), or before that thread starts
// and after it has stopped.
struct SoundServerWatch::Connection
{
    explicit Connection(SoundServerWatch *owner) : owner(owner) {}

    void connect();
    void dropContext();
    // Fires `callback` once, `ms` from now (again if it was set already).
    void startTimer(pa_time_event *&event, int ms, pa_time_event_cb_t callback);
    void retryLater();
    void askLater();
    void askAfterTheSink();
    void publish(Output output);

    static void onContextState(pa_context *context, void *data);
    static void onEvent(pa_context *, pa_subscription_event_type_t event, uint32_t, void *data);
    static void onSinkInfo(pa_context *context, const pa_sink_info *info, int eol, void *data);
    static void onRetry(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *data);
    static void onAskTime(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *data);

    SoundServerWatch *const owner;
    pa_threaded_mainloop *loop = nullptr;
    pa_mainloop_api *api = nullptr;
    pa_context *context = nullptr;
    pa_time_event *retry = nullptr;
    pa_time_event *ask = nullptr;
    // One question about the default sink at a time; events that come while
    // it is out ask once more when it is answered.
    pa_operation *sinkQuery = nullptr;
    bool askAgain = false;
    pa_usec_t askedAtUs = 0;
    bool sinkSeen = false;
    Output sinkOutput = Output::Away;
};

void SoundServerWatch::Connection::publish(Output output)
{
    const int before = owner->m_output.exchange(int(output));
    if (before != int(output))
        QMetaObject::invokeMethod(owner, "announce", Qt::QueuedConnection);
}

void SoundServerWatch::Connection::connect()
{
    context = pa_context_new(api, "orbiloop sound output watch");
    if (!context) {
        publish(Output::Away);
        retryLater();
        return;
    }
    pa_context_set_state_callback(context, onContextState, this);
    askedAtUs = pa_rtclock_now();
    askLater();
    // The way every client connects (PULSE_SERVER and the client
    // configuration included), but never starting a server of our own: the
    // phone's session runs one. A failure here also reports FAILED.
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        publish(Output::Away);
        retryLater();
    }
}

void SoundServerWatch::Connection::dropContext()
{
    if (sinkQuery) {
        pa_operation_cancel(sinkQuery);
        pa_operation_unref(sinkQuery);
        sinkQuery = nullptr;
    }
    askAgain = false;
    if (ask)
        api->time_restart(ask, nullptr);
    if (!context)
        return;
    pa_context_set_state_callback(context, nullptr, nullptr);
    pa_context_set_subscribe_callback(context, nullptr, nullptr);
    pa_context_disconnect(context);
    pa_context_unref(context);
    context = nullptr;
}

void SoundServerWatch::Connection::startTimer(pa_time_event *&event, int ms, pa_time_event_cb_t callback)
{
    struct timeval when;
    pa_timeval_add(pa_gettimeofday(&when), pa_usec_t(ms) * PA_USEC_PER_MSEC);
    if (event)
        api->time_restart(event, &when);
    else
        event = api->time_new(api, &when, callback, this);
}

void SoundServerWatch::Connection::retryLater()
{
    startTimer(retry, SoundServerWatch::reconnectMs, onRetry);
}

void SoundServerWatch::Connection::onRetry(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *data)
{
    auto *self = static_cast<Connection *>(data);
    // The old context is let go here, not in its own state callback.
    self->dropContext();
    self->connect();
}

void SoundServerWatch::Connection::askLater()
{
    startTimer(ask, SoundServerWatch::askEveryMs, onAskTime);
}

void SoundServerWatch::Connection::onAskTime(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *data)
{
    // Events say what changes; the regular question finds a server that has
    // stopped answering, which no event can tell.
    auto *self = static_cast<Connection *>(data);
    self->askLater();
    const pa_usec_t unansweredUs = pa_usec_t(SoundServerWatch::unansweredMs) * PA_USEC_PER_MSEC;
    if (pa_context_get_state(self->context) != PA_CONTEXT_READY) {
        // Still connecting: a server that took the connection but never
        // lets it in is hung too.
        if (pa_rtclock_now() - self->askedAtUs >= unansweredUs)
            self->publish(Output::Away);
        return;
    }
    if (!self->sinkQuery) {
        self->askAfterTheSink();
    } else if (pa_rtclock_now() - self->askedAtUs >= unansweredUs) {
        // Its answer, when it comes, says how the output stands again.
        self->publish(Output::Away);
    }
}

void SoundServerWatch::Connection::askAfterTheSink()
{
    if (sinkQuery) {
        askAgain = true;
        return;
    }
    sinkSeen = false;
    askedAtUs = pa_rtclock_now();
    sinkQuery = pa_context_get_sink_info_by_name(context, "@DEFAULT_SINK@", onSinkInfo, this);
    if (!sinkQuery) {
        publish(Output::Away);
        retryLater();
    }
}

void SoundServerWatch::Connection::onSinkInfo(pa_context *context, const pa_sink_info *info, int eol, void *data)
{
    auto *self = static_cast<Connection *>(data);
    if (info) {
        self->sinkSeen = true;
        self->sinkOutput = info->state == PA_SINK_SUSPENDED ? Output::Held : Output::Working;
        return;
    }
    if (eol == 0)
        return;
    pa_operation *answered = self->sinkQuery;
    self->sinkQuery = nullptr;
    if (answered)
        pa_operation_unref(answered);
    if (eol < 0 && pa_context_errno(context) == PA_ERR_TIMEOUT) {
        // The server took the connection but no longer answers on it (hung
        // for libpulse's whole reply timeout): it is as good as away. A new
        // connection finds out whether it has come back.
        self->publish(Output::Away);
        self->retryLater();
        return;
    }
    // No default sink at all (none loaded yet, or all gone) is nowhere to
    // play; the sink events say when one comes.
    self->publish(self->sinkSeen ? self->sinkOutput : Output::Away);
    if (self->askAgain) {
        self->askAgain = false;
        self->askAfterTheSink();
    }
}

void SoundServerWatch::Connection::onEvent(pa_context *, pa_subscription_event_type_t event, uint32_t, void *data)
{
    // A sink came, went or changed its state, or the server changed its
    // default sink: ask after the default sink again.
    const int facility = event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    if (facility == PA_SUBSCRIPTION_EVENT_SINK || facility == PA_SUBSCRIPTION_EVENT_SERVER)
        static_cast<Connection *>(data)->askAfterTheSink();
}

void SoundServerWatch::Connection::onContextState(pa_context *context, void *data)
{
    auto *self = static_cast<Connection *>(data);
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY: {
        pa_context_set_subscribe_callback(context, onEvent, self);
        const auto mask = pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER);
        if (pa_operation *subscription = pa_context_subscribe(context, mask, nullptr, nullptr))
            pa_operation_unref(subscription);
        self->askAfterTheSink();
        break;
    }
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        // The server went (its socket closed) or refused us.
        if (self->ask)
            self->api->time_restart(self->ask, nullptr);
        self->publish(Output::Away);
        self->retryLater();
        break;
    default:
        break;
    }
}

SoundServerWatch::SoundServerWatch(QObject *parent)
    : QObject(parent)
    , m_output(int(Output::Working))
    , m_announced(Output::Working)
    , m_connection(new Connection(this))
{
    qRegisterMetaType<SoundServer::Output>();
    Connection &c = *m_connection;
    c.loop = pa_threaded_mainloop_new();
    if (!c.loop) {
        m_output = int(Output::Away);
        m_announced = Output::Away;
        return;
    }
    c.api = pa_threaded_mainloop_get_api(c.loop);
    pa_threaded_mainloop_set_name(c.loop, "orbiloop-output");
    // Before the thread runs, nothing else touches the connection.
    c.connect();
    if (pa_threaded_mainloop_start(c.loop) < 0) {
        c.dropContext();
        pa_threaded_mainloop_free(c.loop);
        c.loop = nullptr;
        m_output = int(Output::Away);
        m_announced = Output::Away;
    }
}

SoundServerWatch::~SoundServerWatch()
{
    Connection &c = *m_connection;
    if (!c.loop)
        return;
    // Wakes the thread and waits for it to leave its poll; nothing in it
    // waits on the server, so a hung one cannot hold the exit up.
    pa_threaded_mainloop_stop(c.loop);
    c.dropContext();
    if (c.retry)
        c.api->time_free(c.retry);
    if (c.ask)
        c.api->time_free(c.ask);
    pa_threaded_mainloop_free(c.loop);
}

Output SoundServerWatch::output() const
{
    return Output(m_output.load());
}

void SoundServerWatch::announce()
{
    // Several changes may have come before this one was delivered: say the
    // latest, once.
    const Output now = output();
    if (now == m_announced)
        return;
    m_announced = now;
    emit outputChanged(now);
}
