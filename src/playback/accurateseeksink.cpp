#include "playback/accurateseeksink.h"

#include "playback/songjoin.h"

#include <gst/gst.h>

#include <QList>
#include <QPair>

#include <mutex>

const char *const AccurateSeekSink::elementName = "orbiloopaudiosink";

namespace {

// pulsesink registers itself at PRIMARY + 10; autoaudiosink takes the
// highest rank first.
constexpr guint elementRank = GST_RANK_PRIMARY + 20;
const char *const pulseFactory = "pulsesink";

// The flags that choose a kind of seek of their own: such a seek is left as
// it was asked.
constexpr int seekKindFlags = GST_SEEK_FLAG_ACCURATE | GST_SEEK_FLAG_KEY_UNIT | GST_SEEK_FLAG_SNAP_BEFORE
                              | GST_SEEK_FLAG_SNAP_AFTER | GST_SEEK_FLAG_TRICKMODE;

struct OrbiloopAudioSink
{
    GstBin parent;
    GstElement *pulse;   // owned by the bin; null when pulsesink could not be made
};

// autoaudiosink gives the sink it picks its own `ts-offset` (Qt 5.6's
// backend plays through autoaudiosink): the bin takes it for pulsesink, as a
// base sink of its own would.
enum { PROP_0, PROP_TS_OFFSET };

struct OrbiloopAudioSinkClass
{
    GstBinClass parentClass;
};

GstStaticPadTemplate sinkTemplate = GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);

// A seek to a time, on its way upstream: the same seek, made accurate.
GstPadProbeReturn makeSeekAccurate(GstPad *, GstPadProbeInfo *info, gpointer)
{
    GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
    if (!event || GST_EVENT_TYPE(event) != GST_EVENT_SEEK)
        return GST_PAD_PROBE_OK;
    gdouble rate;
    GstFormat format;
    GstSeekFlags flags;
    GstSeekType startType, stopType;
    gint64 start, stop;
    gst_event_parse_seek(event, &rate, &format, &flags, &startType, &start, &stopType, &stop);
    // A change of rate alone (no new start) or a seek in another unit
    // moves nothing that needs to be exact.
    if (format != GST_FORMAT_TIME || startType != GST_SEEK_TYPE_SET || (flags & seekKindFlags))
        return GST_PAD_PROBE_OK;
    GstEvent *accurate = gst_event_new_seek(rate, format, GstSeekFlags(flags | GST_SEEK_FLAG_ACCURATE),
                                            startType, start, stopType, stop);
    // The same seek to everyone who follows it by its number.
    gst_event_set_seqnum(accurate, gst_event_get_seqnum(event));
    gst_event_unref(event);
    GST_PAD_PROBE_INFO_DATA(info) = accurate;
    return GST_PAD_PROBE_OK;
}

// A new stream on its way down to the output: the song handed over at the
// end of the last one, maybe, whose first sample is next.
GstPadProbeReturn noteStreamStart(GstPad *pad, GstPadProbeInfo *info, gpointer)
{
    GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
    if (event && GST_EVENT_TYPE(event) == GST_EVENT_STREAM_START) {
        if (GstElement *self = gst_pad_get_parent_element(pad)) {
            SongJoin::streamStartsAt(self);
            gst_object_unref(self);
        }
    }
    return GST_PAD_PROBE_OK;
}

// The lengths the player has learnt, newest last; asked from the backend's
// threads too.
constexpr int lengthsKept = 8;
std::mutex lengthsLock;
QList<QPair<QByteArray, gint64>> knownLengths;

// The song the pipeline around `element` plays, as playbin was given it.
QByteArray songOf(GstElement *element)
{
    GstObject *top = GST_OBJECT(gst_object_ref(element));
    while (GstObject *parent = gst_object_get_parent(top)) {
        gst_object_unref(top);
        top = parent;
    }
    QByteArray uri;
    for (const char *property : { "current-uri", "uri" }) {
        if (!uri.isEmpty() || !g_object_class_find_property(G_OBJECT_GET_CLASS(top), property))
            continue;
        gchar *value = nullptr;
        g_object_get(top, property, &value, nullptr);
        uri = value;
        g_free(value);
    }
    gst_object_unref(top);
    return uri;
}

gint64 knownLength(const QByteArray &uri)
{
    if (uri.isEmpty())
        return -1;
    std::lock_guard<std::mutex> hold(lengthsLock);
    for (const auto &known : std::as_const(knownLengths)) {
        if (known.first == uri)
            return known.second;
    }
    return -1;
}

} // namespace

G_DEFINE_TYPE(OrbiloopAudioSink, orbiloop_audio_sink, GST_TYPE_BIN)

// The pipeline asks its sinks for the length, and they ask the parser. One
// that has not yet worked it out says nothing, and the backend then takes
// the song for one that cannot seek: the length the player has learnt
// stands in.
static gboolean orbiloop_audio_sink_query(GstElement *element, GstQuery *query)
{
    if (GST_ELEMENT_CLASS(orbiloop_audio_sink_parent_class)->query(element, query))
        return TRUE;
    if (GST_QUERY_TYPE(query) != GST_QUERY_DURATION)
        return FALSE;
    GstFormat format;
    gst_query_parse_duration(query, &format, nullptr);
    if (format != GST_FORMAT_TIME)
        return FALSE;
    const gint64 lengthMs = knownLength(songOf(element));
    if (lengthMs <= 0)
        return FALSE;
    gst_query_set_duration(query, GST_FORMAT_TIME, lengthMs * GST_MSECOND);
    return TRUE;
}

static void orbiloop_audio_sink_set_property(GObject *object, guint id, const GValue *value, GParamSpec *spec)
{
    auto *self = reinterpret_cast<OrbiloopAudioSink *>(object);
    if (id != PROP_TS_OFFSET) {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
        return;
    }
    if (self->pulse)
        g_object_set_property(G_OBJECT(self->pulse), "ts-offset", value);
}

static void orbiloop_audio_sink_get_property(GObject *object, guint id, GValue *value, GParamSpec *spec)
{
    auto *self = reinterpret_cast<OrbiloopAudioSink *>(object);
    if (id != PROP_TS_OFFSET) {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
        return;
    }
    if (self->pulse)
        g_object_get_property(G_OBJECT(self->pulse), "ts-offset", value);
    else
        g_value_set_int64(value, 0);
}

// pulsesink connects to the sound server as it goes to READY, and fails
// there when no server answers. autoaudiosink (all that Qt 5.6's backend
// asks for) tries each sink by taking it to READY and, when every one
// fails, plays into a fake sink: the song then runs to its end unheard,
// with no error. So the bin reaches READY without its pulsesink, which
// connects only on the way to PAUSED: autoaudiosink keeps the bin, and an
// absent server is an error of the playing pipeline (pulsesink's own
// "Failed to connect"), which the player waits out as it does on Qt 5.15.
// Watching the pipeline for a fake sink instead would need the pipeline,
// which the backend keeps to itself, and would come only after the fact.
static GstStateChangeReturn orbiloop_audio_sink_change_state(GstElement *element, GstStateChange transition)
{
    GstElement *pulse = reinterpret_cast<OrbiloopAudioSink *>(element)->pulse;
    if (pulse && transition == GST_STATE_CHANGE_NULL_TO_READY)
        gst_element_set_locked_state(pulse, TRUE);
    // In its pipeline by now (autoaudiosink tries it on its own first).
    if (transition == GST_STATE_CHANGE_READY_TO_PAUSED)
        SongJoin::watchPipelineOf(element);
    if (pulse && transition == GST_STATE_CHANGE_READY_TO_PAUSED) {
        gst_element_set_locked_state(pulse, FALSE);
        // Posts its error on the bin's bus, which leads to the pipeline's.
        if (gst_element_set_state(pulse, GST_STATE_READY) == GST_STATE_CHANGE_FAILURE)
            return GST_STATE_CHANGE_FAILURE;
    }
    const GstStateChangeReturn result
        = GST_ELEMENT_CLASS(orbiloop_audio_sink_parent_class)->change_state(element, transition);
    if (pulse && transition == GST_STATE_CHANGE_READY_TO_NULL) {
        gst_element_set_locked_state(pulse, FALSE);
        gst_element_set_state(pulse, GST_STATE_NULL);
    }
    return result;
}

static void orbiloop_audio_sink_class_init(OrbiloopAudioSinkClass *klass)
{
    GObjectClass *objectClass = G_OBJECT_CLASS(klass);
    objectClass->set_property = orbiloop_audio_sink_set_property;
    objectClass->get_property = orbiloop_audio_sink_get_property;
    g_object_class_install_property(objectClass, PROP_TS_OFFSET,
        g_param_spec_int64("ts-offset", "TS Offset", "Timestamp offset in nanoseconds, given to pulsesink",
                           G_MININT64, G_MAXINT64, 0, GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));
    GstElementClass *elementClass = GST_ELEMENT_CLASS(klass);
    elementClass->query = orbiloop_audio_sink_query;
    elementClass->change_state = orbiloop_audio_sink_change_state;
    // "Sink/Audio" is what autoaudiosink looks for.
    gst_element_class_set_static_metadata(elementClass, "orbiloop audio sink", "Sink/Audio",
        "PulseAudio output whose seeks land on the asked time", "orbiloop");
    gst_element_class_add_static_pad_template(elementClass, &sinkTemplate);
}

static void orbiloop_audio_sink_init(OrbiloopAudioSink *self)
{
    GstElement *pulse = gst_element_factory_make(pulseFactory, nullptr);
    self->pulse = pulse;
    GstPadTemplate *padTemplate = gst_static_pad_template_get(&sinkTemplate);
    GstPad *ghost = nullptr;
    if (pulse) {
        gst_bin_add(GST_BIN(self), pulse);
        GstPad *pulsePad = gst_element_get_static_pad(pulse, "sink");
        ghost = gst_ghost_pad_new_from_template("sink", pulsePad, padTemplate);
        gst_object_unref(pulsePad);
    } else {
        // Registered only when pulsesink exists; an element without it has a
        // pad that leads nowhere, and fails to start.
        ghost = gst_ghost_pad_new_no_target_from_template("sink", padTemplate);
    }
    gst_object_unref(padTemplate);
    gst_pad_add_probe(ghost, GST_PAD_PROBE_TYPE_EVENT_UPSTREAM, makeSeekAccurate, nullptr, nullptr);
    gst_pad_add_probe(ghost, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, noteStreamStart, nullptr, nullptr);
    gst_element_add_pad(GST_ELEMENT(self), ghost);
}

bool AccurateSeekSink::registerElement()
{
    static bool registered = false;
    static std::once_flag once;
    std::call_once(once, [] {
        if (!gst_is_initialized())
            gst_init(nullptr, nullptr);
        GstElementFactory *pulse = gst_element_factory_find(pulseFactory);
        if (!pulse)
            return;
        gst_object_unref(pulse);
        registered = gst_element_register(nullptr, elementName, elementRank, orbiloop_audio_sink_get_type());
    });
    return registered;
}

void AccurateSeekSink::rememberLength(const QByteArray &uri, qint64 lengthMs)
{
    if (uri.isEmpty() || lengthMs <= 0)
        return;
    std::lock_guard<std::mutex> hold(lengthsLock);
    for (int i = 0; i < knownLengths.size(); ++i) {
        if (knownLengths.at(i).first == uri) {
            knownLengths.removeAt(i);
            break;
        }
    }
    knownLengths.append(qMakePair(uri, gint64(lengthMs)));
    while (knownLengths.size() > lengthsKept)
        knownLengths.removeFirst();
}
