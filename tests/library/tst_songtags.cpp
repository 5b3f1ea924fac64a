// The songs' tags and pictures, from files that real tools tagged: ffmpeg
// (-metadata, an attached picture), LAME (--ta/--tl/--tn/--tt) and metaflac;
// and the reader that runs on a worker thread for the song now playing.

#include "library/songdetails.h"
#include "library/songtags.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include "runtool.h"

// Checks the tag reader and the asynchronous reader built on it against fixtures that initTestCase
// encodes once into a temporary directory. The table-driven cases call SongTags::read directly and
// compare its result at once; the others call SongDetails::read and learn the outcome from its
// signals, recorded by spies. The cases share the fixtures, the cover's bytes and a runtime
// directory under which extracted pictures appear. Each case makes its own SongDetails, so no read
// carries over from one case to the next.
class TestSongTags : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void tags_data();
    void tags();
    void brokenFilesReadAsUntagged_data();
    void brokenFilesReadAsUntagged();
    void pictureBesideTheSong_data();
    void pictureBesideTheSong();
    void detailsOfTheSongNowPlaying();
    void aNewSongDropsTheReadBefore();
    void aHugeFileDoesNotHoldUpTheCaller();
    void picturesGoWithTheRun();

private:
    QString path(const QString &name) const { return m_dir.path() + QLatin1Char('/') + name; }
    QString url(const QString &name) const { return QUrl::fromLocalFile(path(name)).toString(); }
    // Runs a tool inside m_dir, so the file names in its arguments are relative to it; on failure
    // the command and its error output are left in m_failure.
    bool run(const QString &program, const QStringList &arguments);
    // Takes a full path, unlike run(), because it also reads pictures written outside m_dir. A
    // file that can't be opened gives an empty array, so a comparison with m_png fails instead of
    // passing by accident.
    QByteArray bytes(const QString &file) const;

    QTemporaryDir m_dir;
    // Kept apart from m_dir so that the last case can demand that no directory is left in it.
    QTemporaryDir m_runtime;
    QString m_failure;
    // The cover as ffmpeg wrote it, kept to compare extracted pictures byte for byte.
    QByteArray m_png;
};

namespace {

// Output options for ffmpeg, so they must stand before the output file's name. The track is given
// as "3/12" to make the reader separate the number from the total.
const QStringList tagArguments = {
    "-metadata", "artist=Ann Artist", "-metadata", "album_artist=The Band", "-metadata", "album=A Disc",
    "-metadata", "track=3/12", "-metadata", "title=A Song",
};

QByteArray bigEndian(quint32 value)
{
    // The low byte goes last: 16 becomes 00 00 00 10.
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[3 - i] = char((value >> (8 * i)) & 0xFF);
    return b;
}

// A FLAC picture block, as Ogg Vorbis and Opus carry it in the comment
// METADATA_BLOCK_PICTURE (base64): the front cover.
QByteArray pictureBlock(const QByteArray &png)
{
    const QByteArray mime = "image/png";
    // Each text or data field follows its own length, so a wrong length would shift all that comes
    // after it. In order: picture type, MIME type, an empty description, width and height (16 by
    // 16, as the cover is made), 24 bits per pixel, 0 for no colour palette, and the PNG itself.
    return bigEndian(3) + bigEndian(mime.size()) + mime + bigEndian(0) + bigEndian(16) + bigEndian(16)
           + bigEndian(24) + bigEndian(0) + bigEndian(png.size()) + png;
}

// Waits for the reader's next tags.
bool waitForTags(QSignalSpy &spy)
{
    // The count is looked at first because wait() only returns true for a signal that arrives
    // during the wait; one already recorded would otherwise cost 10 s and then fail. For the same
    // reason a spy must be cleared before the next read, or the old signal would satisfy this at
    // once.
    return spy.count() > 0 || spy.wait(10000);
}

} // namespace

bool TestSongTags::run(const QString &program, const QStringList &arguments)
{
    return runTool(m_dir.path(), program, arguments, &m_failure);
}

QByteArray TestSongTags::bytes(const QString &file) const
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void TestSongTags::initTestCase()
{
    for (const char *tool : { "sox", "lame", "ffmpeg", "metaflac" })
        QVERIFY2(!QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty(),
                 qPrintable(QStringLiteral("%1 is missing (Debian: sox, lame, ffmpeg, flac)").arg(QLatin1String(tool))));
    QVERIFY(m_dir.isValid() && m_runtime.isValid());
    // Where the reader writes the pictures songs hold: a runtime directory
    // of the suite's own (Qt wants it private to the user).
    QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Set before any case constructs a SongDetails, so that its picture directory falls under
    // m_runtime and not in the user's own runtime directory.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));

    // Two seconds of tone; the length check on ffmpeg.mp3 relies on this.
    QVERIFY2(run("sox", { "-q", "-n", "-r", "44100", "-c", "2", "song.wav", "synth", "2", "sine", "440", "gain", "-6" }),
             qPrintable(m_failure));
    QVERIFY2(run("ffmpeg", { "-loglevel", "error", "-y", "-f", "lavfi", "-i", "color=c=red:s=16x16", "-frames:v", "1",
                             "cover.png" }), qPrintable(m_failure));
    m_png = bytes(path("cover.png"));
    // The PNG signature also rules out an empty m_png, with which later comparisons would prove
    // nothing.
    QVERIFY(m_png.startsWith("\x89PNG"));
    // The block is binary and a comment holds text, hence the base64.
    const QString blockArgument = "METADATA_BLOCK_PICTURE=" + QString::fromLatin1(pictureBlock(m_png).toBase64());

    struct Made { const char *name; QStringList arguments; };
    // With a picture: the sound, then the picture as an attached one.
    const QStringList withPicture = { "-loglevel", "error", "-y", "-i", "song.wav", "-i", "cover.png", "-map", "0:a",
                                      "-map", "1:v", "-c:v", "png", "-disposition:v", "attached_pic" };
    const QStringList soundOnly = { "-loglevel", "error", "-y", "-i", "song.wav" };
    // Arguments without the output name, which the loop below appends last. The Ogg files get
    // their picture through the comment, not as a mapped stream, and "untagged.mp3" gets neither
    // tagArguments nor an ID3v2 tag.
    const QList<Made> made = {
        { "ffmpeg.mp3", withPicture + QStringList { "-c:a", "libmp3lame", "-id3v2_version", "3" } + tagArguments },
        { "id3v24.mp3", withPicture + QStringList { "-c:a", "libmp3lame", "-id3v2_version", "4" } + tagArguments },
        { "song.m4a", withPicture + QStringList { "-c:a", "aac" } + tagArguments },
        { "song.flac", withPicture + QStringList { "-c:a", "flac" } + tagArguments },
        { "song.wma", withPicture + QStringList { "-c:a", "wmav2" } + tagArguments },
        { "song.ogg", soundOnly + QStringList { "-c:a", "libvorbis", "-metadata", blockArgument } + tagArguments },
        { "song.opus", soundOnly + QStringList { "-c:a", "libopus", "-metadata", blockArgument } + tagArguments },
        { "untagged.mp3", soundOnly + QStringList { "-c:a", "libmp3lame", "-id3v2_version", "0" } },
    };
    for (const Made &file : made)
        QVERIFY2(run("ffmpeg", file.arguments + QStringList { QLatin1String(file.name) }), qPrintable(m_failure));
    // No album artist and no picture are given here, so the lame row expects both to be empty.
    QVERIFY2(run("lame", { "--quiet", "--ta", "Ann Artist", "--tl", "A Disc", "--tn", "3/12", "--tt", "A Song",
                           "song.wav", "lame.mp3" }), qPrintable(m_failure));
    // Two artists, as Vorbis comments may name them, and a picture put in
    // by metaflac.
    QVERIFY2(run("ffmpeg", soundOnly + QStringList { "-c:a", "flac" } + tagArguments + QStringList { "two artists.flac" }),
             qPrintable(m_failure));
    // --set-tag adds a value and does not replace one. Without removing the ARTIST that ffmpeg
    // wrote, the file would name three: Ann Artist twice and Bo Singer.
    QVERIFY2(run("metaflac", { "--remove-tag=ARTIST", "--set-tag=ARTIST=Ann Artist", "--set-tag=ARTIST=Bo Singer",
                               "--import-picture-from=cover.png", "two artists.flac" }), qPrintable(m_failure));
}

// Only what differs between the formats is a column; album, title and track number are the same in
// every file and are checked as constants in tags().
void TestSongTags::tags_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("artists");
    QTest::addColumn<QStringList>("albumArtists");
    QTest::addColumn<bool>("picture");

    const QStringList ann { "Ann Artist" };
    const QStringList band { "The Band" };
    QTest::newRow("MP3, ID3v2.3 (ffmpeg)") << "ffmpeg.mp3" << ann << band << true;
    QTest::newRow("MP3, ID3v2.4 (ffmpeg)") << "id3v24.mp3" << ann << band << true;
    QTest::newRow("MP3 (lame)") << "lame.mp3" << ann << QStringList() << false;
    QTest::newRow("M4A") << "song.m4a" << ann << band << true;
    QTest::newRow("FLAC") << "song.flac" << ann << band << true;
    QTest::newRow("FLAC, two artists (metaflac)") << "two artists.flac" << QStringList { "Ann Artist", "Bo Singer" }
                                                  << band << true;
    QTest::newRow("Ogg Vorbis") << "song.ogg" << ann << band << true;
    QTest::newRow("Opus") << "song.opus" << ann << band << true;
    // ffmpeg's ASF muxer keeps an attached picture as a stream of its own,
    // not as the WM/Picture attribute that TagLib reads.
    QTest::newRow("WMA") << "song.wma" << ann << band << false;
}

void TestSongTags::tags()
{
    QFETCH(QString, file);
    QFETCH(QStringList, artists);
    QFETCH(QStringList, albumArtists);
    QFETCH(bool, picture);

    const SongTags tags = SongTags::read(path(file));
    QCOMPARE(tags.artists, artists);
    QCOMPARE(tags.albumArtists, albumArtists);
    QCOMPARE(tags.album, QStringLiteral("A Disc"));
    QCOMPARE(tags.title, QStringLiteral("A Song"));
    // From "3/12": the total must not leak into the number.
    QCOMPARE(tags.trackNumber, 3);
    if (picture) {
        QCOMPARE(tags.pictureSuffix, QStringLiteral("png"));
        QCOMPARE(tags.picture, m_png);
    } else {
        QVERIFY(tags.picture.isEmpty());
    }
}

// A null `content` means that the file is used as it stands, or is absent; any other value, even
// an empty one, is written to `name` first.
void TestSongTags::brokenFilesReadAsUntagged_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QByteArray noise(256 * 1024, '\0');
    // A fixed formula and not a random source, so a failure can be repeated. The largest product,
    // 262143 * 7919 = 2075910417, still fits a 32-bit int; a larger buffer could overflow it.
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919) ^ (i >> 3));
    QTest::newRow("no tags") << "untagged.mp3" << QByteArray();
    // QByteArray("") is empty but not null, so a file of zero bytes is written; QByteArray() here
    // would leave no file at all.
    QTest::newRow("empty MP3") << "empty.mp3" << QByteArray("");
    QTest::newRow("noise as MP3") << "noise.mp3" << noise;
    QTest::newRow("noise as FLAC") << "noise.flac" << noise;
    QTest::newRow("noise as M4A") << "noise.m4a" << noise;
    // The explicit length 10 is needed because the header holds zero bytes: without it the array
    // would end after "ID3\x04". Four size bytes of 0x7F, seven bits each, claim 2^28 - 1 =
    // 268435455 bytes, while only the 256 KB of noise follow.
    QTest::newRow("an ID3v2 header claiming 256 MB") << "claims.mp3" << QByteArray("ID3\x04\x00\x00\x7F\x7F\x7F\x7F", 10) + noise;
    // Can be read here because Qt Test calls a data function after initTestCase, when song.flac
    // exists.
    QTest::newRow("a FLAC cut in its picture") << "cut.flac" << bytes(path("song.flac")).left(200);
    QTest::newRow("no such file") << "missing.ogg" << QByteArray();
}

void TestSongTags::brokenFilesReadAsUntagged()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    // isNull and not isEmpty, or the empty MP3 would never be created. The QFile lives in this
    // block so that it is closed, and its data flushed, before the tags are read.
    if (!content.isNull()) {
        QFile file(path(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    const SongTags tags = SongTags::read(path(name));
    QVERIFY(tags.artists.isEmpty() && tags.album.isEmpty() && tags.trackNumber == 0);
    QVERIFY(tags.picture.isEmpty());
}

// `shown` is the expected picture: a file name beside the song, "(own)" for the one the song
// holds, or empty for none.
void TestSongTags::pictureBesideTheSong_data()
{
    QTest::addColumn<QStringList>("pictures");
    QTest::addColumn<QString>("song");
    QTest::addColumn<QString>("shown");
    QTest::newRow("cover.jpg") << QStringList { "cover.jpg" } << "untagged.mp3" << "cover.jpg";
    QTest::newRow("any letter case") << QStringList { "Folder.JPG" } << "untagged.mp3" << "Folder.JPG";
    // The files are listed in the reverse of the expected preference and in mixed case, so neither
    // creation order nor exact spelling can explain the right answer.
    QTest::newRow("cover before folder before front") << QStringList { "front.jpg", "FOLDER.jpg", "Cover.jpg" }
                                                      << "untagged.mp3" << "Cover.jpg";
    QTest::newRow("front.jpg") << QStringList { "front.jpg", "back.jpg" } << "untagged.mp3" << "front.jpg";
    // Neither another base name nor the suffix "jpeg" counts.
    QTest::newRow("another name is no cover") << QStringList { "back.jpg", "cover.jpeg" } << "untagged.mp3" << "";
    QTest::newRow("the song's own picture first") << QStringList { "cover.jpg" } << "ffmpeg.mp3" << "(own)";
}

void TestSongTags::pictureBesideTheSong()
{
    QFETCH(QStringList, pictures);
    QFETCH(QString, song);
    QFETCH(QString, shown);
    // A new directory for each row, so that no picture from an earlier row can be found beside
    // this one's song.
    QTemporaryDir album;
    QVERIFY(album.isValid());
    QVERIFY(QFile::copy(path(song), album.path() + "/song.mp3"));
    // The same PNG is copied under every name, whatever the suffix: the choice is made by name,
    // and the expected url tells which file was chosen.
    for (const QString &picture : pictures)
        QVERIFY(QFile::copy(path("cover.png"), album.path() + "/" + picture));

    SongDetails details;
    // Connected before read() is called, so that no signal goes unrecorded.
    QSignalSpy tagsChanged(&details, &SongDetails::tagsChanged);
    const QString songUrl = QUrl::fromLocalFile(album.path() + "/song.mp3").toString();
    details.read(songUrl);
    QVERIFY(waitForTags(tagsChanged));
    QCOMPARE(details.url(), songUrl);
    if (shown.isEmpty())
        QCOMPARE(details.artUrl(), QString());
    else if (shown == QLatin1String("(own)"))
        QVERIFY2(details.artUrl().startsWith(QUrl::fromLocalFile(details.pictureDirectory()).toString() + "/"),
                 qPrintable(details.artUrl()));
    else
        QCOMPARE(details.artUrl(), QUrl::fromLocalFile(album.path() + "/" + shown).toString(QUrl::FullyEncoded));
}

// One SongDetails is taken through four reads in a row, since the point is what a read leaves of
// the one before: the old picture, tags and url must go.
void TestSongTags::detailsOfTheSongNowPlaying()
{
    SongDetails details;
    QSignalSpy tagsChanged(&details, &SongDetails::tagsChanged);
    QSignalSpy lengthKnown(&details, &SongDetails::lengthKnown);
    details.read(url("ffmpeg.mp3"));
    QVERIFY(waitForTags(tagsChanged));
    QCOMPARE(details.tags().title, QStringLiteral("A Song"));
    // The picture the song holds, written under a name of ours in this
    // run's directory under the runtime directory.
    const QString written = QUrl(details.artUrl()).toLocalFile();
    QCOMPARE(QFileInfo(written).absolutePath(), details.pictureDirectory());
    QVERIFY2(details.pictureDirectory().startsWith(m_runtime.path() + "/"), qPrintable(details.pictureDirectory()));
    QCOMPARE(QFileInfo(written).suffix(), QStringLiteral("png"));
    QCOMPARE(bytes(written), m_png);
    // An MP3's length, counted: 2 s of sound and the encoder's few ms.
    QVERIFY(lengthKnown.count() > 0 || lengthKnown.wait(10000));
    QCOMPARE(lengthKnown.first().at(0).toString(), url("ffmpeg.mp3"));
    const double seconds = lengthKnown.first().at(1).toDouble();
    // A frame of 1152 samples at 44100 Hz lasts about 26 ms, so 2 s need at least 77 frames (2.011
    // s). The upper bound admits up to 80 frames (2.090 s) and refuses 81 (2.116 s).
    QVERIFY2(seconds >= 2.0 && seconds < 2.1, qPrintable(QString::number(seconds)));

    // The next song's picture takes the place of the last: one at a time.
    tagsChanged.clear();
    details.read(url("song.flac"));
    QVERIFY(waitForTags(tagsChanged));
    // Checked as soon as the new tags are told: by then the old picture must already be gone.
    QVERIFY(!QFile::exists(written));
    QCOMPARE(QDir(details.pictureDirectory()).entryList(QDir::Files).size(), 1);
    // Only MP3s are counted: the player knows the others' lengths.
    QTest::qWait(100);
    // This spy is not cleared between the reads, so the 1 is the signal for ffmpeg.mp3; the short
    // wait before gives an unwanted second one time to arrive.
    QCOMPARE(lengthKnown.count(), 1);

    // A song without tags or picture: nothing but its url.
    tagsChanged.clear();
    details.read(url("untagged.mp3"));
    QVERIFY(waitForTags(tagsChanged));
    QVERIFY(details.tags().isEmpty());
    QCOMPARE(details.artUrl(), QString());
    QCOMPARE(QDir(details.pictureDirectory()).entryList(QDir::Files).size(), 0);
    // Not a file: nothing to read.
    tagsChanged.clear();
    // tagsChanged is still expected, with empty tags, so that a listener does not go on showing
    // the previous song.
    details.read(QStringLiteral("http://example.invalid/a.mp3"));
    QVERIFY(waitForTags(tagsChanged));
    QVERIFY(details.tags().isEmpty());
}

void TestSongTags::aNewSongDropsTheReadBefore()
{
    // A long MP3 (10 minutes of frames without a seek table) and then at
    // once another song: only the second is told, tags and length.
    const QByteArray frames = bytes(path("untagged.mp3"));
    {
        QFile file(path("long.mp3"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 300 copies of a 2 s encode make the 600 s.
        for (int i = 0; i < 300; ++i)
            file.write(frames);
    }
    SongDetails details;
    QSignalSpy tagsChanged(&details, &SongDetails::tagsChanged);
    QSignalSpy lengthKnown(&details, &SongDetails::lengthKnown);
    details.read(url("long.mp3"));
    // Follows without returning to the event loop, so the first read is replaced before this
    // thread can handle anything queued for it.
    details.read(url("ffmpeg.mp3"));
    QVERIFY(waitForTags(tagsChanged));
    QVERIFY(lengthKnown.count() > 0 || lengthKnown.wait(10000));
    QTest::qWait(300);
    // Counted only after the extra wait: waitForTags returns on the first signal, and a late one
    // from the dropped read would be missed.
    QCOMPARE(tagsChanged.count(), 1);
    QCOMPARE(details.url(), url("ffmpeg.mp3"));
    QCOMPARE(lengthKnown.count(), 1);
    QCOMPARE(lengthKnown.first().at(0).toString(), url("ffmpeg.mp3"));
    // The dropped read's picture (none here) left nothing behind.
    QCOMPARE(QDir(details.pictureDirectory()).entryList(QDir::Files).size(), 1);
}

void TestSongTags::aHugeFileDoesNotHoldUpTheCaller()
{
    // 4 GB that are no MP3 (a hole in the file system: no disk used).
    const QString huge = path("huge.mp3");
    {
        QFile file(huge);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The cast makes the whole product 64-bit; 4 * 1024 * 1024 * 1024 is 2^32, which overflows
        // an int.
        QVERIFY(file.resize(qint64(4) * 1024 * 1024 * 1024));
    }
    SongDetails details;
    QSignalSpy tagsChanged(&details, &SongDetails::tagsChanged);
    QSignalSpy lengthKnown(&details, &SongDetails::lengthKnown);
    QElapsedTimer clock;
    clock.start();
    details.read(QUrl::fromLocalFile(huge).toString());
    // Times the call to read() alone, not the work it starts: the caller must get control back
    // without waiting for the file to be searched.
    QVERIFY2(clock.elapsed() < 100, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(waitForTags(tagsChanged));
    QVERIFY(details.tags().isEmpty());
    QTest::qWait(300);
    // No frames were found, so no length may be told, not even one of 0.
    QCOMPARE(lengthKnown.count(), 0);
    // Where an earlier check fails, the test returns before this and the file goes with m_dir.
    QFile::remove(huge);
}

// Covers the two ways a run can end: first the destructor, at the close of the inner block, then
// the application's aboutToQuit while the object still lives.
void TestSongTags::picturesGoWithTheRun()
{
    QString directory;
    {
        SongDetails details;
        QSignalSpy tagsChanged(&details, &SongDetails::tagsChanged);
        details.read(url("song.m4a"));
        QVERIFY(waitForTags(tagsChanged));
        // Copied out because it is needed after `details` is gone.
        directory = details.pictureDirectory();
        // Shows that there was a picture to remove; without this the check after the block could
        // pass with nothing ever written.
        QVERIFY(QFile::exists(QUrl(details.artUrl()).toLocalFile()));
        // A read under way as the run ends writes nothing after it.
        details.read(url("song.flac"));
    }
    QVERIFY(!directory.isEmpty());
    QVERIFY2(!QFileInfo::exists(directory), qPrintable(directory));
    // The program ends without destructors: the quit takes them.
    SongDetails details;
    // This object outlives the checks below, so the removal they see can't be its destructor's
    // work.
    QSignalSpy tagsChanged(&details, &SongDetails::tagsChanged);
    details.read(url("song.m4a"));
    QVERIFY(waitForTags(tagsChanged));
    directory = details.pictureDirectory();
    QVERIFY(QFileInfo::exists(directory));
    // Emits the signal by name, without quitting, since aboutToQuit is private to
    // QCoreApplication. In the same thread the call is direct, so directly connected slots have
    // run by the time it returns.
    QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit"));
    QVERIFY2(!QFileInfo::exists(directory), qPrintable(directory));
    // Looks at the whole runtime directory, so it also catches a directory left behind by any case
    // that ran before.
    QCOMPARE(QDir(m_runtime.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
}

// Makes a QCoreApplication, so no display is needed, yet there is an event loop for the spies and
// an instance for the aboutToQuit check.
QTEST_GUILESS_MAIN(TestSongTags)
#include "tst_songtags.moc"
