/*
 * Tests which lyrics file is found beside a song and what timeline is read from it. QtTest calls
 * init() before each test function and each data row, so each starts in an empty directory and
 * cannot find files left by another. The tests put a dummy song and candidate files there, then
 * give SidecarLyrics only the song's path. An empty path or timeline is the expected answer where
 * no lyrics can be used.
 */
#include "lyrics/sidecarlyrics.h"
#include "testtools.h"

#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

class TestSidecarLyrics : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void findsTheSidecar_data();
    void findsTheSidecar();
    void readsTheSidecarTimeline();
    void unreadableFileCountsAsNone();

private:
    // The default content is one timed line, so a file found by name also yields a timeline;
    // findsTheSidecar() counts on that.
    bool write(const QString &name, const QByteArray &bytes = "[00:01.00]x\n");
    QString inDir(const QString &name) const { return tempPath(*m_dir, name); }
    QScopedPointer<QTemporaryDir> m_dir;
};

bool TestSidecarLyrics::write(const QString &name, const QByteArray &bytes)
{
    QFile file(inDir(name));
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

void TestSidecarLyrics::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
}

void TestSidecarLyrics::findsTheSidecar_data()
{
    QTest::addColumn<QString>("song");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("expected");

    QTest::newRow("complete base name") << "a.b.flac" << QStringList{"a.b.lrc", "a.lrc"} << "a.b.lrc";
    // Only the last suffix is dropped: a.b.flac asks for a.b, so a.lrc belongs to another song.
    QTest::newRow("not the short base name") << "a.b.flac" << QStringList{"a.lrc"} << "";
    QTest::newRow("not the full name") << "x.flac" << QStringList{"x.flac.lrc"} << "";
    QTest::newRow("upper case") << "song.mp3" << QStringList{"song.LRC"} << "song.LRC";
    QTest::newRow("mixed case") << "song.mp3" << QStringList{"song.lRc"} << "song.lRc";
    QTest::newRow("other song's file") << "one.wav" << QStringList{"two.lrc", "one.txt"} << "";
    QTest::newRow("no file") << "none.ogg" << QStringList{} << "";
    QTest::newRow("directory named .lrc") << "d.mp3" << QStringList{"d.lrc/"} << "";
    QTest::newRow("dangling link") << "ln.mp3" << QStringList{"ln.lrc@"} << "";
    QTest::newRow("no song") << "" << QStringList{".lrc"} << "";
}

void TestSidecarLyrics::findsTheSidecar()
{
    QFETCH(QString, song);
    QFETCH(QStringList, files);
    QFETCH(QString, expected);

    QVERIFY(song.isEmpty() || write(song, "not audio"));
    for (const QString &name : files) {
        // A trailing / or @ is a marker: d.lrc/ becomes a directory, and ln.lrc@ a link named
        // ln.lrc whose target is never written.
        if (name.endsWith('/'))
            QVERIFY(QDir(m_dir->path()).mkdir(name));
        else if (name.endsWith('@'))
            QVERIFY(QFile::link(inDir("missing"), inDir(name.left(name.size() - 1))));
        else
            QVERIFY(write(name));
    }
    const QString songPath = song.isEmpty() ? QString() : inDir(song);
    QCOMPARE(SidecarLyrics::sidecarPath(songPath), expected.isEmpty() ? QString() : inDir(expected));
    QCOMPARE(SidecarLyrics().timelineFor(songPath).isEmpty(), expected.isEmpty());
}

void TestSidecarLyrics::readsTheSidecarTimeline()
{
    QVERIFY(write("Song.Name.m4a", "not audio"));
    // One file mixes a byte order mark, CRLF line ends, a tag without a time and lines out of
    // order; two entries must remain, sorted by time, with [00:20.65] read as 20.65 seconds.
    QVERIFY(write("Song.Name.Lrc", "\xEF\xBB\xBF[ti:t]\r\n[00:20.65]second\r\n[00:17.00]first\r\n"));
    const QVariantList timeline = SidecarLyrics().timelineFor(inDir("Song.Name.m4a"));
    QCOMPARE(timeline.size(), 2);
    QCOMPARE(timeline.at(0).toMap(), (QVariantMap{{"time", 17.0}, {"text", "first"}}));
    QCOMPARE(timeline.at(1).toMap(), (QVariantMap{{"time", 20.65}, {"text", "second"}}));

    // A sidecar without one timed line gives no timeline, so the title serves.
    QVERIFY(write("Song.Name.Lrc", "[ar:someone]\nplain words\n"));
    QVERIFY(SidecarLyrics().timelineFor(inDir("Song.Name.m4a")).isEmpty());
}

void TestSidecarLyrics::unreadableFileCountsAsNone()
{
    if (geteuid() == 0)
        QSKIP("root reads every file");
    QVERIFY(write("locked.mp3", "not audio"));
    QVERIFY(write("locked.lrc"));
    // With no permission bits left, even the owner who wrote the file cannot open it.
    QVERIFY(QFile::setPermissions(inDir("locked.lrc"), QFileDevice::Permissions()));
    QVERIFY(SidecarLyrics().timelineFor(inDir("locked.mp3")).isEmpty());
}

QTEST_GUILESS_MAIN(TestSidecarLyrics)
#include "tst_sidecarlyrics.moc"
