#include "library/songdetails.h"

#include "library/mp3length.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QRunnable>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

const QStringList SongDetails::albumPictureNames = {
    QStringLiteral("cover.jpg"), QStringLiteral("folder.jpg"), QStringLiteral("front.jpg"),
};

namespace {

// The album's picture beside the song, by the first of the names found.
QString pictureBeside(const QString &songPath)
{
    const QFileInfo song(songPath);
    // Name filters match in any letter case.
    const QStringList found = song.dir().entryList(SongDetails::albumPictureNames, QDir::Files | QDir::Readable);
    for (const QString &wanted : SongDetails::albumPictureNames) {
        for (const QString &name : found) {
            if (name.compare(wanted, Qt::CaseInsensitive) == 0)
                return song.dir().filePath(name);
        }
    }
    return QString();
}

bool isMp3(const QString &path)
{
    return path.endsWith(QLatin1String(".mp3"), Qt::CaseInsensitive);
}

} // namespace

// The run's picture directory, shared with the reads under way: a picture
// is written, and the directory removed, under its lock, so that nothing is
// written into it once it is gone.
struct SongDetails::PictureStore
{
    QMutex lock;
    QTemporaryDir directory;
    bool removed = false;

    explicit PictureStore(const QString &pattern) : directory(pattern) {}

    // Writes `picture` as `path` (in the directory); false once removed.
    bool write(const QString &path, const QByteArray &picture)
    {
        QMutexLocker hold(&lock);
        if (removed)
            return false;
        QFile file(path);
        if (file.open(QIODevice::WriteOnly) && file.write(picture) == picture.size() && file.flush())
            return true;
        file.remove();
        return false;
    }

    void remove()
    {
        QMutexLocker hold(&lock);
        removed = true;
        directory.remove();
    }
};

// One song's read, on the pool's thread: the tags (and a picture the file
// holds, written out) first, for the lock screen, then the length, which
// for a long MP3 takes longer.
class SongDetails::Reading : public QRunnable
{
public:
    Reading(SongDetails *owner, quint64 generation, const QString &url, const QString &path,
            std::shared_ptr<PictureStore> pictures, const QString &picturePath,
            std::shared_ptr<std::atomic<bool>> cancel)
        : m_owner(owner), m_generation(generation), m_url(url), m_path(path), m_pictures(std::move(pictures)),
          m_picturePath(picturePath), m_cancel(std::move(cancel))
    {
    }

    void run() override
    {
        if (m_cancel->load())
            return;
        SongTags tags = SongTags::read(m_path);
        QString picture;
        bool written = false;
        if (!tags.picture.isEmpty() && m_pictures && !m_cancel->load()) {
            const QString path = m_picturePath + QLatin1Char('.') + tags.pictureSuffix;
            written = m_pictures->write(path, tags.picture);
            if (written)
                picture = path;
        }
        if (picture.isEmpty())
            picture = pictureBeside(m_path);
        // The bytes are in the file now; the GUI thread needs only its name.
        tags.picture.clear();
        QMetaObject::invokeMethod(m_owner, "onTagsRead", Qt::QueuedConnection, Q_ARG(quint64, m_generation),
                                  Q_ARG(QString, m_url), Q_ARG(SongTags, tags), Q_ARG(QString, picture),
                                  Q_ARG(bool, written));
        if (!isMp3(m_path) || m_cancel->load())
            return;
        const Mp3Length::Count count = Mp3Length::ofFile(m_path, m_cancel.get());
        if (count.isValid())
            QMetaObject::invokeMethod(m_owner, "onLengthCounted", Qt::QueuedConnection, Q_ARG(quint64, m_generation),
                                      Q_ARG(QString, m_url), Q_ARG(qint64, count.lengthMs()));
    }

private:
    // Alive until the pool is done: the owner waits for it as it goes.
    SongDetails *const m_owner;
    const quint64 m_generation;
    const QString m_url;
    const QString m_path;
    const std::shared_ptr<PictureStore> m_pictures;
    const QString m_picturePath;
    const std::shared_ptr<std::atomic<bool>> m_cancel;
};

SongDetails::SongDetails(QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<SongTags>();
    // One read at a time; the next song's waits for what is left of the
    // last one's, which stops at its next look at the cancel flag.
    m_pool.setMaxThreadCount(1);
    // The program leaves without destructors (cleanexit.h); the pictures
    // go as the event loop ends.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &SongDetails::removePictures);
}

SongDetails::~SongDetails()
{
    removePictures();
}

void SongDetails::read(const QString &url)
{
    if (m_cancelRead)
        m_cancelRead->store(true);
    m_cancelRead = std::make_shared<std::atomic<bool>>(false);
    const quint64 generation = ++m_generation;
    const QUrl songUrl(url, QUrl::TolerantMode);
    if (!songUrl.isLocalFile()) {
        onTagsRead(generation, url, SongTags(), QString(), false);
        return;
    }
    const std::shared_ptr<PictureStore> pictures = ensurePictureStore();
    // Our own name, never one from the tags: the picture of the nth read.
    const QString picturePath = pictures ? pictures->directory.path() + QStringLiteral("/cover-%1").arg(generation)
                                         : QString();
    m_pool.start(new Reading(this, generation, url, songUrl.toLocalFile(), pictures, picturePath, m_cancelRead));
}

std::shared_ptr<SongDetails::PictureStore> SongDetails::ensurePictureStore()
{
    if (!m_pictures) {
        // The runtime directory lives in memory and only for the session;
        // the directory in it only for this run.
        QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        if (base.isEmpty())
            base = QDir::tempPath();
        m_pictures = std::make_shared<PictureStore>(base + QStringLiteral("/orbiloop-pictures-XXXXXX"));
        if (!m_pictures->directory.isValid())
            qWarning("No directory for the songs' own pictures in %s; the remote control shows none",
                     qPrintable(base));
    }
    return m_pictures->directory.isValid() ? m_pictures : nullptr;
}

QString SongDetails::pictureDirectory() const
{
    return m_pictures && m_pictures->directory.isValid() ? m_pictures->directory.path() : QString();
}

void SongDetails::removePictures()
{
    if (m_cancelRead)
        m_cancelRead->store(true);
    if (m_pictures) {
        m_pictures->remove();
        m_pictures.reset();
    }
    if (!m_writtenPicture.isEmpty()) {
        m_writtenPicture.clear();
        m_artUrl.clear();
    }
}

void SongDetails::forgetPicture()
{
    if (!m_writtenPicture.isEmpty())
        QFile::remove(m_writtenPicture);
    m_writtenPicture.clear();
    m_artUrl.clear();
}

void SongDetails::onTagsRead(quint64 generation, const QString &url, const SongTags &tags, const QString &picturePath,
                             bool written)
{
    if (generation != m_generation) {
        if (written)
            QFile::remove(picturePath);
        return;
    }
    forgetPicture();
    m_url = url;
    m_tags = tags;
    if (!picturePath.isEmpty())
        m_artUrl = QUrl::fromLocalFile(picturePath).toString(QUrl::FullyEncoded);
    if (written)
        m_writtenPicture = picturePath;
    emit tagsChanged();
}

void SongDetails::onLengthCounted(quint64 generation, const QString &url, qint64 lengthMs)
{
    if (generation == m_generation)
        emit lengthKnown(url, double(lengthMs) / 1000.0);
}
