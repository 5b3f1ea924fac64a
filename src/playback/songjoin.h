#ifndef ORBILOOP_SONGJOIN_H
#define ORBILOOP_SONGJOIN_H

// One song flowing into the next in the same sound stream, sample for
// sample, when the first plays to its end.
//
// QMediaPlayer plays one source at a time, and a new source is a new
// pipeline and a new PulseAudio stream: a silence, and a step in the wave.
// GStreamer's playbin can do better: when it has read a song to its end it
// emits `about-to-finish`, and a uri given to it then is played on in the
// same pipeline, its first sample (the encoder's delay and padding trimmed,
// where the format says how much) right after the last one of the song
// before. Qt's backend keeps its playbin to itself, but plays through our
// own output element (accurateseeksink.h), which finds the playbin it sits
// in and listens to it.
//
// The controller says which song follows which (`setFollowing`); a playing
// pipeline that reaches the end of the first is handed the second
// (`isHandedOver`), and once the second's stream reaches the output,
// `started` is emitted. The QMediaPlayer knows nothing of it: its media is
// still the first song, and its position and length are the second's from
// then on. The controller then takes the new song for loaded (the window's
// loadFile of it at the end report finds it playing already).
//
// One join for the whole process: there is one controller, and only its
// current player plays to an end. A pipeline that is not playing (a paused
// player holding a stream, the end holder) is never handed a song.
#include <QByteArray>
#include <QObject>
#include <QTimer>

typedef struct _GstElement GstElement;

class SongJoin : public QObject
{
    Q_OBJECT
public:
    explicit SongJoin(QObject *parent = nullptr);
    ~SongJoin() override;

    // After the song `uri` (as the backend gives it to its pipeline: an
    // encoded URL) comes `nextUri` at its end; empty: nothing joins on.
    // A plain file that cannot be read is not handed over (the queue then
    // passes it over as usual).
    void setFollowing(const QByteArray &uri, const QByteArray &nextUri);
    // The next song has been given to a pipeline whose song plays on to its
    // end; its stream has not reached the output yet.
    bool isHandedOver() const;
    // The next song's stream has reached the output (`started` is emitted
    // at once, or soon, from the event loop). Asked from a position report,
    // so that the report of the new song is never taken for the old one's.
    bool hasStarted() const;
    // The song that started, as `setFollowing` named it; empty once taken.
    QByteArray startedUri() const;
    // The controller has taken the started song for the loaded one.
    void take();
    // Whatever was handed over is forgotten (the song is loaded again, left,
    // or stopped): its pipeline goes, and the pairing stays for the next one.
    void dropHandover();
    // The length of the song that started, from its pipeline; -1 while the
    // parser cannot tell it.
    qint64 startedLengthMs() const;

    // ---- from the output element, on GStreamer's threads ----
    // The element is in a pipeline now on its way to playing: its playbin is
    // listened to (once).
    static void watchPipelineOf(GstElement *outputElement);
    // A new stream reaches the output element.
    static void streamStartsAt(GstElement *outputElement);

    // How long after the start the length is asked again, at most.
    static constexpr int lengthAskedForMs = 3000;

signals:
    void started();
    // The length of the song that started, learnt after it started.
    void startedLengthKnown(qint64 lengthMs);

private slots:
    void announceStarted();

private:
    void askLength();

    bool m_announced = false;
    QTimer m_askLength;
    int m_askedFor = 0;
};

#endif
