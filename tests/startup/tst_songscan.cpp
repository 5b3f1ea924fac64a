#include "library/songscan.h"
#include "testtools.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The scan reads two environment variables and the file system; every case
// builds a fresh directory from a small layout language:
//   "name"             an empty regular file
//   "dir:name"         a subdirectory
//   "link:name>target" a symbolic link (target relative to the directory)
//   "fifo:name"        a named pipe
// Paths in the environment columns may use $DIR (the audio directory) and
// $OUT (a sibling directory outside it). HOME is a scratch home; in the scan
// table its Music folder ($MUSIC) holds songs too, which only count where no
// other audio directory exists. Names in a layout may have folders in front
// ("dir:A/B", then "A/B/x.mp3").
class TestSongScan : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void scan_data();
    void scan();
    void entryText_data();
    void entryText();
    void extensionTest_data();
    void extensionTest();
    void fallsBackBesideTheExecutable();
    void musicFolderFollowsTheUserDirs();
    void musicFolderIsReadWithItsSubfolders();
    void musicFolderStopsAtTheSongLimit();
    void foldersOfTwoFileSystemsAreToldApart();
    void cardsAreReadAfterTheMusicFolder();
    void cardThatIsTheMusicFolderIsReadOnce();
    void cardRootsAreTheAccountsOwn();

private:
    void build(const QString &dir, const QStringList &layout);
    // Mounts a new tmpfs (or, with `from`, that folder again) at path,
    // making the folders; unmounted at cleanup. Empty when it worked, else
    // why not.
    QString mount(const QString &path, const QString &from = QString());
    QString expand(QString text) const;

    static QStringList pathsUnder(const QString &dir, const QStringList &names)
    {
        QStringList paths;
        for (const QString &name : names)
            paths << dir + QLatin1Char('/') + name;
        return paths;
    }
    QString besideDir() const { return QCoreApplication::applicationDirPath() + QStringLiteral("/audio"); }

    QTemporaryDir m_root;
    QString m_dir;
    QString m_out;
    QString m_home;
    QString m_music;
    QStringList m_mounts;
};

namespace {

// Mounts go to a mount namespace of this process's own, private all the way
// down: nothing mounted here is seen outside, not even under /run/media or
// /media, and every mount ends with the process. Empty when there is one,
// else why not (mounting takes root, as in CI).
QString privateMountNamespace()
{
    static const QString why = [] {
        if (::unshare(CLONE_NEWNS) != 0)
            return QStringLiteral("unshare(CLONE_NEWNS): ") + QString::fromLocal8Bit(::strerror(errno));
        if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return QStringLiteral("making / private: ") + QString::fromLocal8Bit(::strerror(errno));
        return QString();
    }();
    return why;
}

} // namespace

QString TestSongScan::mount(const QString &path, const QString &from)
{
    const QString why = privateMountNamespace();
    if (!why.isEmpty())
        return why;
    if (!QDir().mkpath(path))
        return QStringLiteral("cannot make ") + path;
    const int result = from.isEmpty()
        ? ::mount("orbiloop-card", QFile::encodeName(path).constData(), "tmpfs", 0, "size=4m,mode=0755")
        : ::mount(QFile::encodeName(from).constData(), QFile::encodeName(path).constData(), nullptr, MS_BIND, nullptr);
    if (result != 0)
        return QStringLiteral("mounting ") + path + QStringLiteral(": ") + QString::fromLocal8Bit(::strerror(errno));
    m_mounts.prepend(path);
    return QString();
}


void TestSongScan::init()
{
    QVERIFY(m_root.isValid());
    m_dir = m_root.path() + QStringLiteral("/music");
    m_out = m_root.path() + QStringLiteral("/elsewhere");
    QVERIFY(QDir().mkpath(m_dir));
    QVERIFY(QDir().mkpath(m_out));
    qunsetenv("ORBILOOP_AUDIO");
    qunsetenv("ORBILOOP_AUDIO_DIR");
    // A home of our own: the Music folder is the one QStandardPaths finds
    // there, as the program finds the user's.
    m_home = m_root.path() + QStringLiteral("/home");
    m_music = m_home + QStringLiteral("/Music");
    QVERIFY(QDir().mkpath(m_home));
    qputenv("HOME", QFile::encodeName(m_home));
    qunsetenv("XDG_CONFIG_HOME");
}

void TestSongScan::cleanup()
{
    for (const QString &path : m_mounts)
        ::umount2(QFile::encodeName(path).constData(), MNT_DETACH);
    m_mounts.clear();
    QDir(m_dir).removeRecursively();
    QDir(m_out).removeRecursively();
    QDir(m_home).removeRecursively();
    QDir(besideDir()).removeRecursively();
    QDir::setCurrent(QCoreApplication::applicationDirPath());
}

QString TestSongScan::expand(QString text) const
{
    return text.replace(QLatin1String("$DIR"), m_dir).replace(QLatin1String("$OUT"), m_out)
        .replace(QLatin1String("$MUSIC"), m_music);
}

void TestSongScan::build(const QString &dir, const QStringList &layout)
{
    for (const QString &item : layout) {
        const QString kind = item.section(QLatin1Char(':'), 0, 0);
        const QString rest = item.section(QLatin1Char(':'), 1);
        if (item.startsWith(QLatin1String("dir:"))) {
            QVERIFY(QDir(dir).mkpath(rest));
        } else if (item.startsWith(QLatin1String("link:"))) {
            const QString name = rest.section(QLatin1Char('>'), 0, 0);
            const QString target = rest.section(QLatin1Char('>'), 1);
            QVERIFY(QFile::link(target, dir + QLatin1Char('/') + name));
        } else if (item.startsWith(QLatin1String("fifo:"))) {
            QCOMPARE(::mkfifo(QFile::encodeName(dir + QLatin1Char('/') + rest).constData(), 0644), 0);
        } else {
            Q_UNUSED(kind);
            QFile file(dir + QLatin1Char('/') + item);
            QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(item));
        }
    }
}

void TestSongScan::scan_data()
{
    QTest::addColumn<QStringList>("layout");
    QTest::addColumn<QString>("audioDir");   // ORBILOOP_AUDIO_DIR, "" = unset
    QTest::addColumn<QString>("audioFile");  // ORBILOOP_AUDIO, "" = unset
    QTest::addColumn<QStringList>("expected"); // file paths, $DIR/$OUT expanded

    const QString d = QStringLiteral("$DIR");
    const QString trad = SongScan::pinnedTraditional();
    const QString simp = SongScan::pinnedSimplified();

    QTest::newRow("sorted by code unit, non-audio and subdirectories left out")
        << QStringList{"b.mp3", "A.ogg", "c.txt", "dir:d.mp3", "10.wav", "Zed.flac", "中文.mp3", "a.MP3"}
        << d << QString()
        << QStringList{"$DIR/10.wav", "$DIR/A.ogg", "$DIR/Zed.flac", "$DIR/a.MP3", "$DIR/b.mp3", "$DIR/中文.mp3"};
    QTest::newRow("hidden files are skipped")
        << QStringList{".x.mp3", "y.mp3", ".hidden.flac"} << d << QString()
        << QStringList{"$DIR/y.mp3"};
    QTest::newRow("links listed under their own name, broken ones and pipes not")
        << QStringList{"real.wav", "link:alias.mp3>real.wav", "link:broken.mp3>gone.mp3", "fifo:pipe.mp3",
                       "dir:sub", "link:subdir.mp3>sub"}
        << d << QString()
        << QStringList{"$DIR/alias.mp3", "$DIR/real.wav"};
    QTest::newRow("a named directory is read without its subfolders")
        << QStringList{"dir:Album", "Album/01.mp3", "top.mp3"} << d << QString() << QStringList{"$DIR/top.mp3"};
    QTest::newRow("empty directory gives an empty list, no fallback, not even to Music")
        << QStringList() << d << QString() << QStringList();
    QTest::newRow("directory of non-audio files only")
        << QStringList{"notes.txt", "cover.jpg", "mp3", "x."} << d << QString() << QStringList();

    QTest::newRow("both pinned spellings: traditional first, simplified dropped")
        << QStringList{"a.mp3", simp, trad, "z.mp3"} << d << QString()
        << QStringList{"$DIR/" + trad, "$DIR/a.mp3", "$DIR/z.mp3"};
    QTest::newRow("only the simplified pinned song: first, not repeated")
        << QStringList{"a.mp3", simp, "z.mp3"} << d << QString()
        << QStringList{"$DIR/" + simp, "$DIR/a.mp3", "$DIR/z.mp3"};
    QTest::newRow("pinned song once with doubled separators")
        << QStringList{"a.mp3", trad} << QStringLiteral("$DIR//") << QString()
        << QStringList{"$DIR/" + trad, "$DIR/a.mp3"};
    QTest::newRow("pinned song once with a relative directory")
        << QStringList{"a.mp3", trad} << QStringLiteral("music/./") << QString()
        << QStringList{"$DIR/" + trad, "$DIR/a.mp3"};
    QTest::newRow("a pinned name that is a directory is not offered")
        << QStringList{"dir:" + trad, "a.mp3"} << d << QString() << QStringList{"$DIR/a.mp3"};

    QTest::newRow("single file inside the directory")
        << QStringList{"x.wav", "y.mp3", trad} << d << QStringLiteral("$DIR/x.wav")
        << QStringList{"$DIR/x.wav"};
    QTest::newRow("single file outside the directory")
        << QStringList{"y.mp3"} << d << QStringLiteral("$OUT/outside.flac")
        << QStringList{"$OUT/outside.flac"};
    QTest::newRow("single file naming a directory gives nothing")
        << QStringList{"y.mp3"} << d << QStringLiteral("$OUT") << QStringList();
    QTest::newRow("single file with another extension gives nothing")
        << QStringList{"y.mp3"} << d << QStringLiteral("$OUT/doc.pdf") << QStringList();
    QTest::newRow("single file that does not exist is ignored")
        << QStringList{"y.mp3"} << d << QStringLiteral("$OUT/missing.mp3") << QStringList{"$DIR/y.mp3"};

    // The Music folder, by the same rules, with its subfolders: pinned song
    // first, then by the path below it in code-unit order.
    const QStringList fromMusic{"$MUSIC/" + trad, "$MUSIC/A.ogg", "$MUSIC/Album/deep.mp3", "$MUSIC/b.mp3"};
    QTest::newRow("Music folder where no other directory exists")
        << QStringList{"y.mp3"} << QString() << QString() << fromMusic;
    QTest::newRow("Music folder where ORBILOOP_AUDIO_DIR names nothing")
        << QStringList{"y.mp3"} << QStringLiteral("$OUT/missing") << QString() << fromMusic;
    QTest::newRow("Music folder not used where ORBILOOP_AUDIO_DIR exists")
        << QStringList{"y.mp3"} << d << QString() << QStringList{"$DIR/y.mp3"};
    QTest::newRow("single file with only the Music folder")
        << QStringList{"y.mp3"} << QString() << QStringLiteral("$OUT/outside.flac")
        << QStringList{"$OUT/outside.flac"};
}

void TestSongScan::scan()
{
    QFETCH(QStringList, layout);
    QFETCH(QString, audioDir);
    QFETCH(QString, audioFile);
    QFETCH(QStringList, expected);

    build(m_dir, layout);
    QVERIFY(QDir().mkpath(m_music));
    build(m_music, {"b.mp3", "A.ogg", "notes.txt", "dir:Album", "Album/deep.mp3", SongScan::pinnedTraditional()});
    if (audioDir.isEmpty() && QFileInfo(SongScan::systemAudioDir()).isDir())
        QSKIP("this machine has a system audio directory, which comes first");
    for (const QString &name : { QStringLiteral("outside.flac"), QStringLiteral("doc.pdf") }) {
        QFile file(m_out + QLatin1Char('/') + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QDir::setCurrent(m_root.path());
    if (!audioDir.isEmpty())
        qputenv("ORBILOOP_AUDIO_DIR", QFile::encodeName(expand(audioDir)));
    if (!audioFile.isEmpty())
        qputenv("ORBILOOP_AUDIO", QFile::encodeName(expand(audioFile)));

    QStringList paths;
    for (const QVariant &song : findSongs())
        paths << song.toMap().value(QStringLiteral("path")).toString();
    QStringList expectedPaths;
    for (const QString &path : expected)
        expectedPaths << expand(path);
    QCOMPARE(paths, expectedPaths);
}

void TestSongScan::entryText_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("urlTail"); // after "file://" + the directory

    QTest::newRow("plain") << "song.mp3" << "song" << "/song.mp3";
    QTest::newRow("dots in the name") << "Live.2019.mp3" << "Live.2019" << "/Live.2019.mp3";
    QTest::newRow("spaces stay readable") << "my song.ogg" << "my song" << "/my song.ogg";
    QTest::newRow("percent is encoded") << "100%.wav" << "100%" << "/100%25.wav";
    QTest::newRow("hash is encoded") << "track #1.flac" << "track #1" << "/track %231.flac";
    QTest::newRow("question mark is encoded") << "why?.m4a" << "why?" << "/why%3F.m4a";
    QTest::newRow("CJK stays readable") << "生瓜蛋子.mp3" << "生瓜蛋子" << "/生瓜蛋子.mp3";
    QTest::newRow("all at once") << "a b%#?中.aac" << "a b%#?中" << "/a b%25%23%3F中.aac";
}

void TestSongScan::entryText()
{
    QFETCH(QString, fileName);
    QFETCH(QString, title);
    QFETCH(QString, urlTail);

    build(m_dir, { fileName });
    // A relative, untidy directory still yields a clean absolute path.
    QDir::setCurrent(m_root.path());
    qputenv("ORBILOOP_AUDIO_DIR", "./music/../music");

    const QVariantList songs = findSongs();
    QCOMPARE(songs.size(), 1);
    const QVariantMap song = songs.first().toMap();
    QCOMPARE(QStringList(song.keys()), (QStringList{"path", "title", "url"}));
    QCOMPARE(song.value("title").toString(), title);
    QCOMPARE(song.value("path").toString(), m_dir + QLatin1Char('/') + fileName);
    QCOMPARE(song.value("url").toString(), QStringLiteral("file://") + m_dir + urlTail);
    // The controller parses it back to the very same file.
    QCOMPARE(QUrl(song.value("url").toString(), QUrl::TolerantMode).toLocalFile(),
             m_dir + QLatin1Char('/') + fileName);
}

void TestSongScan::extensionTest_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("accepted");

    for (const QString &ext : SongScan::extensions()) {
        QTest::newRow(qPrintable(ext)) << ("x." + ext) << true;
        QTest::newRow(qPrintable(ext + " upper")) << ("x." + ext.toUpper()) << true;
    }
    QTest::newRow("mixed case") << "Song.Flac" << true;
    QTest::newRow("last suffix counts") << "a.txt.mp3" << true;
    QTest::newRow("earlier suffix does not") << "a.mp3.txt" << false;
    QTest::newRow("no dot") << "mp3" << false;
    QTest::newRow("trailing dot") << "x." << false;
    QTest::newRow("near miss") << "x.mp4" << false;
    QTest::newRow("suffix longer") << "x.mp33" << false;
}

void TestSongScan::extensionTest()
{
    QFETCH(QString, fileName);
    QFETCH(bool, accepted);
    QCOMPARE(SongScan::hasAcceptedExtension(fileName), accepted);
}

void TestSongScan::fallsBackBesideTheExecutable()
{
    if (QFileInfo(SongScan::systemAudioDir()).isDir())
        QSKIP("this machine has a system audio directory, which comes first");
    const QString beside = besideDir();
    QVERIFY(QDir().mkpath(beside));
    build(beside, { "beside.mp3" });
    build(m_out, { "single.mp3" });
    // It comes before the user's Music folder.
    QVERIFY(QDir().mkpath(m_music));
    build(m_music, { "music.mp3" });

    // A missing directory, or a regular file, in the variable counts as unset.
    for (const QString &value : { m_root.path() + "/missing", m_out + "/single.mp3", QString() }) {
        qputenv("ORBILOOP_AUDIO_DIR", QFile::encodeName(value));
        const QVariantList songs = findSongs();
        QCOMPARE(songs.size(), 1);
        QCOMPARE(songs.first().toMap().value("title").toString(), QStringLiteral("beside"));
    }

    // With no directory at all even a valid single file gives nothing.
    QDir(beside).removeRecursively();
    QDir(m_music).removeRecursively();
    qunsetenv("ORBILOOP_AUDIO_DIR");
    qputenv("ORBILOOP_AUDIO", QFile::encodeName(m_out + "/single.mp3"));
    QCOMPARE(findSongs().size(), 0);
}

void TestSongScan::musicFolderFollowsTheUserDirs()
{
    if (QFileInfo(SongScan::systemAudioDir()).isDir())
        QSKIP("this machine has a system audio directory, which comes first");
    // A desktop names its music directory in user-dirs.dirs, in any language.
    QVERIFY(QDir().mkpath(m_home + QStringLiteral("/.config")));
    QFile userDirs(m_home + QStringLiteral("/.config/user-dirs.dirs"));
    QVERIFY(userDirs.open(QIODevice::WriteOnly));
    userDirs.write("XDG_MUSIC_DIR=\"$HOME/Musik\"\n");
    userDirs.close();
    QVERIFY(QDir().mkpath(m_music));
    build(m_music, { "not this.mp3" });
    QVERIFY(QDir().mkpath(m_home + QStringLiteral("/Musik")));
    build(m_home + QStringLiteral("/Musik"), { "Lied.flac" });

    const QVariantList songs = findSongs();
    QCOMPARE(songs.size(), 1);
    QCOMPARE(songs.first().toMap().value("path").toString(), m_home + QStringLiteral("/Musik/Lied.flac"));
}

namespace {

// What a scan found, and what it logged.
struct ScanSeen {
    QStringList paths;
    QStringList places;   // the folders the songs were read from
    QStringList log;
    bool unreadable = false;   // the folder meant to be unreadable was
};

QStringList *scanLog = nullptr;
void collectLog(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (scanLog)
        scanLog->append(message);
}

ScanSeen scanCollecting(const QString &unreadable, const QStringList &cardRoots = SongScan::cardMountRoots())
{
    ScanSeen seen;
    scanLog = &seen.log;
    const QtMessageHandler previous = qInstallMessageHandler(collectLog);
    const SongLibrary library = scanLibrary(cardRoots);
    for (const QVariant &song : library.songs)
        seen.paths << song.toMap().value(QStringLiteral("path")).toString();
    seen.places = library.places;
    qInstallMessageHandler(previous);
    scanLog = nullptr;
    QDir locked(unreadable);
    seen.unreadable = !locked.exists() || !locked.isReadable()
                      || locked.entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty();
    return seen;
}

// Root reads every folder whatever its mode, so where the test runs as root
// (as it does in CI) the scan runs in a child that has dropped to "nobody",
// for whom a mode of 0 holds. Elsewhere it runs here.
ScanSeen scanAsUser(const QString &unreadable)
{
    if (::geteuid() != 0)
        return scanCollecting(unreadable);
    int fds[2];
    if (::pipe(fds) != 0)
        return ScanSeen();
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        const uid_t nobody = 65534;
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
            ::_exit(2);
        const ScanSeen seen = scanCollecting(unreadable);
        QByteArray out = seen.unreadable ? "U\n" : "R\n";
        for (const QString &path : seen.paths)
            out += "S" + path.toUtf8() + '\n';
        for (const QString &line : seen.log)
            out += "L" + line.toUtf8() + '\n';
        for (qint64 written = 0; written < out.size();) {
            const ssize_t n = ::write(fds[1], out.constData() + written, size_t(out.size() - written));
            if (n <= 0)
                ::_exit(3);
            written += n;
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    QByteArray in;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
        in.append(buffer, int(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ScanSeen seen;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return seen;
    for (const QByteArray &line : in.split('\n')) {
        if (line == "U")
            seen.unreadable = true;
        else if (line.startsWith('S'))
            seen.paths << QString::fromUtf8(line.mid(1));
        else if (line.startsWith('L'))
            seen.log << QString::fromUtf8(line.mid(1));
    }
    return seen;
}

} // namespace

// A Music folder as people keep it, with what lies in the way: albums in
// artist folders, hidden folders, links in a loop and to a folder already
// read, a folder elsewhere linked in, a folder nobody may read, and a chain
// of folders deeper than the walk goes.
void TestSongScan::musicFolderIsReadWithItsSubfolders()
{
    if (QFileInfo(SongScan::systemAudioDir()).isDir())
        QSKIP("this machine has a system audio directory, which comes first");
    const QString trad = SongScan::pinnedTraditional();
    const QString simp = SongScan::pinnedSimplified();
    QStringList deepest;
    for (int level = 1; level <= SongScan::maxFolderDepth + 1; ++level)
        deepest << QStringLiteral("level%1").arg(level, 2, 10, QLatin1Char('0'));
    const QString deepestKept = QStringList(deepest.mid(0, SongScan::maxFolderDepth)).join(QLatin1Char('/'));
    QVERIFY(QDir().mkpath(m_music));
    build(m_music, {
        trad, "top.mp3", "notes.txt",
        "dir:Artist/Album", "Artist/Album/02 - b.mp3", "Artist/Album/01 - a.mp3", "Artist/Album/cover.jpg",
        "dir:Artist/Album (Live)", "Artist/Album (Live)/01 - live.mp3", "Artist/.secret.mp3",
        "dir:Zed/Best", "Zed/Best/10 - ten.flac", "Zed/Best/02 - two.mp3", "Zed/Best/01 - one.mp3",
        "Zed/Best/" + simp,
        "dir:.hidden", ".hidden/x.mp3", "dir:.cache/Album", ".cache/Album/y.mp3",
        // A loop back to the artist, one to the Music folder itself, and a
        // second way into an album already read.
        "link:Artist/Album/again>..", "link:loop>.", "link:zz best>Zed/Best",
        "link:Linked>../../elsewhere/ext",
        "dir:Locked", "Locked/secret.mp3",
        "dir:" + deepest.join(QLatin1Char('/')), deepestKept + "/kept.mp3",
        deepest.join(QLatin1Char('/')) + "/too deep.mp3",
    });
    QVERIFY(QDir().mkpath(m_out + QStringLiteral("/ext")));
    build(m_out + QStringLiteral("/ext"), { "e.mp3" });
    // Room for the user the scan may run as; only the locked folder is shut.
    for (const QString &dir : { m_root.path(), m_home, m_out })
        QVERIFY(QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                               | QFileDevice::ReadOther | QFileDevice::ExeOther));
    const QString locked = m_music + QStringLiteral("/Locked");
    QVERIFY(QFile::setPermissions(locked, QFileDevice::Permissions()));

    const ScanSeen seen = scanAsUser(locked);
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY2(seen.unreadable, "the locked folder could be read: the case shows nothing");
    const QStringList expected = pathsUnder(m_music, {
        trad,
        "Artist/Album (Live)/01 - live.mp3",   // ' ' before '/'
        "Artist/Album/01 - a.mp3", "Artist/Album/02 - b.mp3",
        "Linked/e.mp3",
        "Zed/Best/01 - one.mp3", "Zed/Best/02 - two.mp3", "Zed/Best/10 - ten.flac", "Zed/Best/" + simp,
        deepestKept + "/kept.mp3",
        "top.mp3",
    });
    QCOMPARE(seen.paths, expected);
    const QStringList cut = seen.log.filter(QStringLiteral("cut short"));
    QCOMPARE(cut, QStringList{ QStringLiteral("Scan of \"%1\" cut short: folders more than %2 levels down left out (1)")
                                   .arg(m_music).arg(SongScan::maxFolderDepth) });
    // Titles stay the file's name without its extension, folders left out.
    for (const QVariant &song : findSongs()) {
        const QVariantMap entry = song.toMap();
        QCOMPARE(entry.value("title").toString(), QFileInfo(entry.value("path").toString()).completeBaseName());
    }
}

void TestSongScan::musicFolderStopsAtTheSongLimit()
{
    if (QFileInfo(SongScan::systemAudioDir()).isDir())
        QSKIP("this machine has a system audio directory, which comes first");
    // Exactly as many songs as the limit: all of them, and no word of a cut.
    const int limit = SongScan::maxTreeSongs;
    QVERIFY(QDir().mkpath(m_music + QStringLiteral("/a")));
    QVERIFY(QDir().mkpath(m_music + QStringLiteral("/b")));
    for (int i = 0; i < limit; ++i) {
        const QByteArray path = QFile::encodeName(m_music + QStringLiteral("/a/%1.mp3").arg(i, 5, 10, QLatin1Char('0')));
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
    }
    ScanSeen seen = scanCollecting(QString());
    QCOMPARE(seen.paths.size(), limit);
    QVERIFY2(seen.log.filter(QStringLiteral("cut short")).isEmpty(), qPrintable(seen.log.join('\n')));

    // One more, in the folder after: the walk stops before it, and says so.
    build(m_music + QStringLiteral("/b"), { "after.mp3" });
    seen = scanCollecting(QString());
    QCOMPARE(seen.paths.size(), limit);
    QCOMPARE(seen.paths.last(), m_music + QStringLiteral("/a/%1.mp3").arg(limit - 1, 5, 10, QLatin1Char('0')));
    QCOMPARE(seen.log.filter(QStringLiteral("cut short")),
             QStringList{ QStringLiteral("Scan of \"%1\" cut short: stopped at %2 songs").arg(m_music).arg(limit) });

    // The limit is the whole library's: the one more on a card after the
    // Music folder is left out too.
    QVERIFY(QFile::remove(m_music + QStringLiteral("/b/after.mp3")));
    const QString media = m_root.path() + QStringLiteral("/media/nemo");
    const QString why = mount(media + QStringLiteral("/card"));
    if (!why.isEmpty())
        QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs for the test (") + why + ')'));
    build(media + QStringLiteral("/card"), { "on the card.mp3" });
    seen = scanCollecting(QString(), { media });
    QCOMPARE(seen.paths.size(), limit);
    QCOMPARE(seen.log.filter(QStringLiteral("cut short")),
             QStringList{ QStringLiteral("Scan of \"%1/card\" cut short: stopped at %2 songs").arg(media).arg(limit) });
}

// The walk knows a folder by its device and inode together: the root
// folders of two tmpfs mounts have the same inode, and both are read.
void TestSongScan::foldersOfTwoFileSystemsAreToldApart()
{
    if (QFileInfo(SongScan::systemAudioDir()).isDir())
        QSKIP("this machine has a system audio directory, which comes first");
    for (const QString &name : { QStringLiteral("/A"), QStringLiteral("/B") }) {
        const QString why = mount(m_music + name);
        if (!why.isEmpty())
            QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs for the test (") + why + ')'));
    }
    build(m_music, { "A/a.mp3", "B/b.mp3" });
    struct stat a, b;
    QCOMPARE(::stat(QFile::encodeName(m_music + "/A").constData(), &a), 0);
    QCOMPARE(::stat(QFile::encodeName(m_music + "/B").constData(), &b), 0);
    QVERIFY2(a.st_ino == b.st_ino && a.st_dev != b.st_dev, "the two roots' inodes differ: the case shows nothing");

    QCOMPARE(scanCollecting(QString(), QStringList()).paths, pathsUnder(m_music, { "A/a.mp3", "B/b.mp3" }));
}

// Memory cards as the phone mounts them, a folder per card under the user's
// folder of /run/media and of /media, in the way of the Music folder's walk:
// Artist/Album folders in several scripts, a label with a space, hidden
// folders, one card mounted under both roots, folders deeper than the walk
// goes, and what is no card: a folder that is no mount, a mount further
// down, and one elsewhere.
void TestSongScan::cardsAreReadAfterTheMusicFolder()
{
    if (QFileInfo(SongScan::systemAudioDir()).isDir())
        QSKIP("this machine has a system audio directory, which comes first");
    const QString run = m_root.path() + QStringLiteral("/run/media/defaultuser");
    const QString media = m_root.path() + QStringLiteral("/media/defaultuser");
    const QString sd = run + QStringLiteral("/SD卡");
    const QString label = run + QStringLiteral("/My Card");
    const QString usb = media + QStringLiteral("/USB");
    for (const QString &card : { sd, label, usb, run + "/deeper/card", m_out + "/card" }) {
        const QString why = mount(card);
        if (!why.isEmpty())
            QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs for the test (") + why + ')'));
    }
    QCOMPARE(mount(media + QStringLiteral("/again"), sd), QString());
    QStringList deep;
    for (int level = 1; level <= SongScan::maxFolderDepth + 1; ++level)
        deep << QStringLiteral("level%1").arg(level, 2, 10, QLatin1Char('0'));
    const QString deepKept = QStringList(deep.mid(0, SongScan::maxFolderDepth)).join(QLatin1Char('/'));
    QVERIFY(QDir().mkpath(m_music));
    build(m_music, { "zz.mp3", "dir:Artist", "Artist/a.mp3" });
    build(sd, { "dir:Артист/Альбом", "Артист/Альбом/02 - Вторая.mp3", "Артист/Альбом/01 - Первая.ogg",
                "dir:周杰伦/叶惠美", "周杰伦/叶惠美/01 - 以父之名.flac", "dir:.Trash-1000", ".Trash-1000/gone.mp3",
                "top.mp3", "notes.txt", SongScan::pinnedTraditional() });
    build(label, { "dir:Björk/Homogenic", "Björk/Homogenic/01 - Hunter.m4a", ".hidden.mp3" });
    build(usb, { "dir:" + deep.join(QLatin1Char('/')), deepKept + "/kept.mp3", deep.join(QLatin1Char('/')) + "/too deep.mp3" });
    build(run, { "dir:left behind", "left behind/no card.mp3", "deeper/card/no card.mp3" });
    build(m_out, { "card/no card.mp3" });

    const ScanSeen seen = scanCollecting(QString(), { run, media });
    const QStringList expected = pathsUnder(m_music, { "Artist/a.mp3", "zz.mp3" })
        + pathsUnder(label, { "Björk/Homogenic/01 - Hunter.m4a" })
        // The pinned song is the Music folder's only: here it is one song of many.
        + pathsUnder(sd, { "top.mp3", "Артист/Альбом/01 - Первая.ogg", "Артист/Альбом/02 - Вторая.mp3",
                           SongScan::pinnedTraditional(), "周杰伦/叶惠美/01 - 以父之名.flac" })
        + pathsUnder(usb, { deepKept + "/kept.mp3" });
    QCOMPARE(seen.paths, expected);
    // Each card is a place of its own, which can be pulled alone.
    for (const QString &place : { m_music, label, sd, usb })
        QVERIFY2(seen.places.contains(place), qPrintable(place));
    // One line for each root read; the second mount of the SD card is none.
    const QString line = QStringLiteral("Scanning \"%1\" with its subfolders");
    QCOMPARE(seen.log.filter(QStringLiteral("Scanning")),
             (QStringList{ line.arg(m_music), line.arg(label), line.arg(sd), line.arg(usb) }));
    QCOMPARE(seen.log.filter(QStringLiteral("cut short")),
             QStringList{ QStringLiteral("Scan of \"%1\" cut short: folders more than %2 levels down left out (1)")
                              .arg(usb).arg(SongScan::maxFolderDepth) });

    // Cards count where the Music folder is the library, also without one;
    // a directory that someone named is read alone.
    QDir(m_music).removeRecursively();
    QCOMPARE(scanCollecting(QString(), { run, media }).paths, QStringList(expected.mid(2)));
    build(m_dir, { "named.mp3" });
    qputenv("ORBILOOP_AUDIO_DIR", QFile::encodeName(m_dir));
    QCOMPARE(scanCollecting(QString(), { run, media }).paths, pathsUnder(m_dir, { "named.mp3" }));
}

// A Music folder that is a link to a card (Sailfish users move music to the
// card and link it back) is read once, under the Music folder's name.
void TestSongScan::cardThatIsTheMusicFolderIsReadOnce()
{
    if (QFileInfo(SongScan::systemAudioDir()).isDir())
        QSKIP("this machine has a system audio directory, which comes first");
    const QString media = m_root.path() + QStringLiteral("/media/nemo");
    const QString card = media + QStringLiteral("/0123-4567");
    const QString why = mount(card);
    if (!why.isEmpty())
        QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs for the test (") + why + ')'));
    build(card, { "dir:Sigur Rós/Takk", "Sigur Rós/Takk/01 - Takk.mp3", "dir:Music", "Music/not this.mp3" });
    QVERIFY(QFile::link(card, m_music));

    const ScanSeen seen = scanCollecting(QString(), { m_root.path() + QStringLiteral("/run/media/nemo"), media });
    QCOMPARE(seen.paths, pathsUnder(m_music, { "Music/not this.mp3", "Sigur Rós/Takk/01 - Takk.mp3" }));
    QCOMPARE(seen.log.filter(QStringLiteral("Scanning")),
             QStringList{ QStringLiteral("Scanning \"%1\" with its subfolders").arg(m_music) });
}

void TestSongScan::cardRootsAreTheAccountsOwn()
{
    const struct passwd *account = ::getpwuid(::geteuid());
    QVERIFY(account);
    const QString user = QFile::decodeName(account->pw_name);
    QCOMPARE(SongScan::cardMountRoots(), (QStringList{ "/run/media/" + user, "/media/" + user }));
}

QTEST_GUILESS_MAIN(TestSongScan)
#include "tst_songscan.moc"
