#include "playback/songjoin.h"

#include <gst/gst.h>

#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QMetaObject>
#include <QUrl>

#include <mutex>

namespace {

// What the controller asked for and what the pipelines did with it, asked
// from GStreamer's streaming threads and from the application's.
struct Join
{
    // After the first of each pair comes the second; the newest last.
    QList<QPair<QByteArray, QByteArray>> following;
    SongJoin *owner = nullptr;
    GstElement *handedTo = nullptr;     // the playbin given nextUri (a reference)
    QByteArray handedUri;
    bool started = false;
    GstElement *startedIn = nullptr;    // the playbin that plays the started song (a reference)
};
std::mutex joinLock;
Join join;
// A song keeps its follower this long, counted in songs given one since.
constexpr int followersKept = 16;

QByteArray followerOf(const QByteArray &uri)
{
    for (const auto &pair : std::as_const(join.following)) {
        if (pair.first == uri)
            return pair.second;
    }
    return QByteArray();
}

// Marks a playbin that is listened to already.
const char *const listenedKey = "orbiloop-song-join";

GstElement *pipelineOf(GstElement *element)
{
    GstObject *top = GST_OBJECT(gst_object_ref(element));
    while (GstObject *parent = gst_object_get_parent(top)) {
        gst_object_unref(top);
        top = parent;
    }
    return GST_ELEMENT(top);
}

QByteArray currentUriOf(GstElement *playbin)
{
    gchar *value = nullptr;
    g_object_get(playbin, "current-uri", &value, nullptr);
    const QByteArray uri(value);
    g_free(value);
    return uri;
}

void release(GstElement *&element)
{
    if (element)
        gst_object_unref(element);
    element = nullptr;
}

// Handed a file it cannot open, the pipeline fails as the song before it
// still plays its last second, and the queue would take the error for that
// song's. Asked as the follower is named and again as it is handed over: a
// song deleted, or a card pulled, as the one before it plays.
bool isPlayableFile(const QByteArray &uri)
{
    const QUrl url = QUrl::fromEncoded(uri);
    if (!url.isLocalFile())
        return true;
    const QFileInfo file(url.toLocalFile());
    return file.isFile() && file.isReadable();
}

// On the streaming thread that has read the song to its end; the uri must
// be set before this returns for the next song to follow without a break.
void onAboutToFinish(GstElement *playbin, gpointer)
{
    // Only a pipeline that plays on: a paused one (a player holding its
    // stream for a moment) would never get to the next song.
    if (GST_STATE_TARGET(playbin) != GST_STATE_PLAYING)
        return;
    const QByteArray uri = currentUriOf(playbin);
    std::lock_guard<std::mutex> hold(joinLock);
    const QByteArray next = followerOf(uri);
    if (!join.owner || next.isEmpty() || join.handedTo || !isPlayableFile(next))
        return;
    g_object_set(playbin, "uri", next.constData(), nullptr);
    join.handedTo = GST_ELEMENT(gst_object_ref(playbin));
    join.handedUri = next;
    join.started = false;
}

} // namespace

SongJoin::SongJoin(QObject *parent)
    : QObject(parent)
{
    m_askLength.setSingleShot(true);
    m_askLength.setInterval(100);
    connect(&m_askLength, &QTimer::timeout, this, &SongJoin::askLength);
    std::lock_guard<std::mutex> hold(joinLock);
    join.owner = this;
}

SongJoin::~SongJoin()
{
    std::lock_guard<std::mutex> hold(joinLock);
    if (join.owner != this)
        return;
    release(join.handedTo);
    release(join.startedIn);
    join = Join();
}

void SongJoin::setFollowing(const QByteArray &uri, const QByteArray &nextUri)
{
    QByteArray next = nextUri;
    if (!isPlayableFile(nextUri))
        next.clear();
    std::lock_guard<std::mutex> hold(joinLock);
    join.owner = this;
    for (int i = 0; i < join.following.size(); ++i) {
        if (join.following.at(i).first == uri) {
            join.following.removeAt(i);
            break;
        }
    }
    join.following.append(qMakePair(uri, next));
    while (join.following.size() > followersKept)
        join.following.removeFirst();
}

bool SongJoin::isHandedOver() const
{
    std::lock_guard<std::mutex> hold(joinLock);
    return join.handedTo && !join.started;
}

bool SongJoin::hasStarted() const
{
    std::lock_guard<std::mutex> hold(joinLock);
    return join.handedTo && join.started;
}

QByteArray SongJoin::startedUri() const
{
    std::lock_guard<std::mutex> hold(joinLock);
    return join.handedTo && join.started ? join.handedUri : QByteArray();
}

void SongJoin::take()
{
    {
        std::lock_guard<std::mutex> hold(joinLock);
        if (!join.handedTo || !join.started)
            return;
        // The same pipeline plays on, and is handed the song after this
        // one in its turn.
        release(join.startedIn);
        join.startedIn = join.handedTo;
        join.handedTo = nullptr;
        join.handedUri.clear();
        join.started = false;
    }
    m_announced = false;
    m_askedFor = 0;
    askLength();
}

void SongJoin::dropHandover()
{
    m_askLength.stop();
    m_announced = false;
    std::lock_guard<std::mutex> hold(joinLock);
    release(join.handedTo);
    release(join.startedIn);
    join.handedUri.clear();
    join.started = false;
}

qint64 SongJoin::startedLengthMs() const
{
    GstElement *playbin = nullptr;
    {
        std::lock_guard<std::mutex> hold(joinLock);
        if (join.startedIn)
            playbin = GST_ELEMENT(gst_object_ref(join.startedIn));
    }
    if (!playbin)
        return -1;
    gint64 length = -1;
    if (!gst_element_query_duration(playbin, GST_FORMAT_TIME, &length) || length <= 0)
        length = -1;
    gst_object_unref(playbin);
    return length > 0 ? length / GST_MSECOND : -1;
}

void SongJoin::askLength()
{
    const qint64 lengthMs = startedLengthMs();
    if (lengthMs > 0) {
        emit startedLengthKnown(lengthMs);
        return;
    }
    m_askedFor += m_askLength.interval();
    if (m_askedFor < lengthAskedForMs)
        m_askLength.start();
}

void SongJoin::announceStarted()
{
    if (m_announced || !hasStarted())
        return;
    m_announced = true;
    emit started();
}

void SongJoin::watchPipelineOf(GstElement *outputElement)
{
    GstElement *top = pipelineOf(outputElement);
    if (top != outputElement && g_signal_lookup("about-to-finish", G_OBJECT_TYPE(top))
            && !g_object_get_data(G_OBJECT(top), listenedKey)) {
        g_object_set_data(G_OBJECT(top), listenedKey, GINT_TO_POINTER(1));
        g_signal_connect(top, "about-to-finish", G_CALLBACK(onAboutToFinish), nullptr);
    }
    gst_object_unref(top);
}

void SongJoin::streamStartsAt(GstElement *outputElement)
{
    GstElement *top = pipelineOf(outputElement);
    bool handedHere = false;
    QByteArray handedUri;
    {
        std::lock_guard<std::mutex> hold(joinLock);
        handedHere = join.handedTo == top && !join.started;
        handedUri = join.handedUri;
    }
    // Read outside the lock: the playbin takes its own.
    if (handedHere && currentUriOf(top) == handedUri) {
        std::lock_guard<std::mutex> hold(joinLock);
        if (join.handedTo == top && !join.started && join.owner) {
            join.started = true;
            QMetaObject::invokeMethod(join.owner, "announceStarted", Qt::QueuedConnection);
        }
    }
    gst_object_unref(top);
}
