#ifndef ORBILOOP_MPRISSERVICE_H
#define ORBILOOP_MPRISSERVICE_H

#include "remote/mprisseekwatch.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

class MpvController;
class PlayQueue;
class SongDetails;

// MPRIS2 remote control (lock screen, headset buttons, media keys, playerctl)
// for the loaded player window. It moves through the window's own queue, so a
// remote "next" does exactly what the next hot spot does, and it republishes
// the controller's state for the D-Bus interfaces (mprisadaptors.h), which
// it carries as the object at objectPath.
class MprisService : public QObject
{
    Q_OBJECT

public:
    static const QString serviceName;
    static const QString objectPath;
    // Every PropertiesChanged wakes every listener on the phone (the lock
    // screen among them), so changes are told at most once in this long,
    // always with the latest values; the first after a quiet spell at once.
    static constexpr int shortestPublishGapMs = 250;
    // A length estimated as the song plays (a VBR MP3 without a seek table
    // is re-estimated with every report) is told again only when it has
    // moved by this much.
    static constexpr qlonglong lengthStepUs = 1000000;

    // Whether changes wait to be told (the gap above): what a listener has
    // heard is all there is to hear only once this is false.
    bool changesPending() const { return m_publishTimer.isActive(); }
    // Another gap than `shortestPublishGapMs`, from the next change on: the
    // suites tell with a short one, so that they need not wait out the
    // phone's at every step.
    void setPublishGapMs(int gapMs) { m_publishGapMs = gapMs; }

    // Publishes `window` (the root object of the player) on the session bus.
    // Without a bus, a controller, a queue or the bus name the player runs on
    // without remote control: one log line says why and the result is null.
    static MprisService *attach(QObject *window, QObject *parent);

    // What the player interface reports.
    QString playbackStatus() const;
    QVariantMap metadata() const;
    qlonglong positionUs() const;
    qlonglong durationUs() const;
    double volume() const;
    bool canSeek() const;
    bool hasSongs() const;
    bool hasCurrentSong() const;

    // What the player interface asks for.
    void next();
    void previous();
    void playPause();
    void play();
    void pause();
    void stop();
    void seekBy(qlonglong offsetUs);
    // Ignored unless `trackId` is the current song and the position lies
    // within it: a stale or wrong request must not move another song.
    void setPosition(const QString &trackId, qlonglong positionUs);
    bool openUri(const QString &uri);
    void setVolume(double volume);

    static QStringList supportedUriSchemes();
    static QStringList supportedMimeTypes();

signals:
    // A jump of the position within a song: our own seeks, the ring, the
    // same song started over. Never for a change to another song.
    void seeked(qlonglong positionUs);
    // Player properties that changed, Position aside (it changes always).
    void playerPropertiesChanged(const QVariantMap &changed);

private slots:
    void schedulePublish();
    void publishChanges();
    void onControllerStateChanged();
    void onPlayerStateChanged();
    void onSongChosen();
    void onPositionReported();

private:
    MprisService(QObject *window, MpvController *controller, PlayQueue *queue, QObject *parent);

    // The part of the metadata that decides whether it changed.
    struct Track {
        int index = -1;
        QString title;
        QString url;
        qlonglong lengthUs = 0;
        // What the file's tags add (artist, album, picture ...), once read.
        QVariantMap tagged;
        bool operator==(const Track &o) const
        {
            return index == o.index && title == o.title && url == o.url && lengthUs == o.lengthUs
                   && tagged == o.tagged;
        }
    };
    // The metadata the current song's tags give, keyed as MPRIS names them;
    // empty until they are read, and for a song without tags.
    QVariantMap taggedMetadata(const QString &songUrl) const;
    Track currentTrack() const;
    // The changeable properties that compare as plain values (all but
    // Metadata and Position).
    QVariantMap simpleProperties() const;
    static QString trackIdFor(int index);
    QVariantList songs() const;
    int currentIndex() const;
    void seekTo(qlonglong positionUs);
    // The position of the controller's last report, in ms.
    qint64 reportedPositionMs() const;
    // Keeps the length the controller reports for the current song.
    void takeLength();
    bool isAdvancing() const;

    QPointer<QObject> m_window;
    QPointer<MpvController> m_controller;
    QPointer<PlayQueue> m_queue;
    // Optional: without it the songs are known by their file names alone.
    QPointer<SongDetails> m_details;
    MprisSeekWatch m_seekWatch;
    QElapsedTimer m_clock;
    // The song index whose length m_lengthUs is; -1 right after a load,
    // until the new length arrives.
    int m_durationIndex = -1;
    qlonglong m_lengthUs = 0;
    // The song index of the last load.
    int m_loadedIndex = -1;
    Track m_publishedTrack;
    QVariantMap m_published;
    // One PropertiesChanged per burst: a song change alone passes through
    // several index, state and duration reports, and quick presses or seeks
    // through many more.
    QTimer m_publishTimer;
    int m_publishGapMs = shortestPublishGapMs;
    qint64 m_publishedAtMs = -shortestPublishGapMs;
};

#endif
