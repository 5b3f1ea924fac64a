#ifndef ORBILOOP_SONGDETAILS_H
#define ORBILOOP_SONGDETAILS_H

#include "library/songtags.h"

#include <QObject>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <memory>

// What the file of the song now playing says of itself, read off the GUI
// thread as the song starts: its tags and its album's picture (for the
// remote control, whose lock screen shows them) and, for an MP3, its exact
// length (for the controller: a player guesses the length of an MP3 without
// a seek table, minutes off in a long one).
//
// One song at a time: reading another drops what is left of the read before
// (a long count stops within a few thousand frames), and a result that comes
// in for a song no longer asked for is thrown away. Nothing is kept between
// runs: a picture the file holds is written, under a name of ours, into a
// directory of this run's own under the runtime directory, which goes when
// the run ends; a picture beside the song is named where it lies.
class SongDetails : public QObject
{
    Q_OBJECT

public:
    explicit SongDetails(QObject *parent = nullptr);
    ~SongDetails() override;

    // The pictures beside a song that stand for its album, in the order
    // they are looked for (any letter case).
    static const QStringList albumPictureNames;

    // Reads the song at `url` (a file URL, as the song list gives it; any
    // other URL reads nothing). Returns at once.
    Q_INVOKABLE void read(const QString &url);

    // The song the details are of: the url last read once its tags are in;
    // empty before.
    QString url() const { return m_url; }
    const SongTags &tags() const { return m_tags; }
    // The album's picture as a file URL; empty without one.
    QString artUrl() const { return m_artUrl; }

    // Where this run writes pictures; removed with its contents when the
    // application quits or this goes. Empty until the first read.
    QString pictureDirectory() const;
    // Removes the picture directory now (the program leaves without
    // destructors, see cleanexit.h), without waiting for a read under way:
    // it writes nothing after this.
    void removePictures();

signals:
    // The tags (and the picture) of `url()` are in.
    void tagsChanged();
    // The exact length of the MP3 at `url`, counted from its frames.
    void lengthKnown(const QString &url, double seconds);

private slots:
    // From the pool's thread, for the read of that generation: the tags, and
    // the picture (written by us, or the one beside the song).
    void onTagsRead(quint64 generation, const QString &url, const SongTags &tags, const QString &picturePath,
                    bool written);
    void onLengthCounted(quint64 generation, const QString &url, qint64 lengthMs);

private:
    class Reading;
    friend class Reading;
    struct PictureStore;

    // The directory for the pictures the songs hold, made at the first read.
    std::shared_ptr<PictureStore> ensurePictureStore();
    void forgetPicture();

    QThreadPool m_pool;
    quint64 m_generation = 0;
    std::shared_ptr<std::atomic<bool>> m_cancelRead;
    QString m_url;
    SongTags m_tags;
    QString m_artUrl;
    // The picture written for the current song, removed when it changes.
    QString m_writtenPicture;
    std::shared_ptr<PictureStore> m_pictures;
};

#endif
