// The MP3 frame count against what real encoders wrote: LAME and ffmpeg
// encode the same sound in every kind the count meets (constant and
// variable bitrate, with and without a Xing/Info header, MPEG-2 and 2.5,
// layer II, free format), and ffprobe, which demuxes every frame, says how
// many there are. Tags and junk the encoders do not write (ID3v2 flags, APE)
// are put around the real frames byte for byte.

#include "library/mp3length.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "runtool.h"

#include <atomic>

class TestMp3Length : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void count_data();
    void count();
    void notMpegAudio_data();
    void notMpegAudio();
    void cancelledCountIsInvalid();
    void twoHoursWithoutTable();

private:
    QString path(const QString &name) const { return m_dir.path() + QLatin1Char('/') + name; }
    // Runs a tool; false (with the reason in m_failure) when it fails.
    bool run(const QString &program, const QStringList &arguments);
    // How many frames ffprobe demuxes from the file; -1 on failure.
    qint64 probedFrames(const QString &name);
    QByteArray bytes(const QString &name) const;
    void write(const QString &name, const QByteArray &data);

    QTemporaryDir m_dir;
    QString m_failure;
    // Frames of the encodes, as ffprobe counted them.
    QHash<QString, qint64> m_frames;
};

namespace {

constexpr int songSeconds = 12;

// A syncsafe 28-bit size as ID3v2 writes it.
QByteArray syncsafe(quint32 size)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[3 - i] = char((size >> (7 * i)) & 0x7F);
    return b;
}

QByteArray littleEndian(quint32 value)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char((value >> (8 * i)) & 0xFF);
    return b;
}

// An ID3v2 tag of the given version and flags around `body`, with a footer
// where the flags say so.
QByteArray id3v2(int major, char flags, const QByteArray &body)
{
    QByteArray tag = QByteArray("ID3") + char(major) + char(0) + flags + syncsafe(body.size()) + body;
    if (flags & 0x10)
        tag += QByteArray("3DI") + char(major) + char(0) + flags + syncsafe(body.size());
    return tag;
}

// An APEv2 tag (header and footer) with one binary item holding `value`.
QByteArray apeTag(const QByteArray &value)
{
    const QByteArray item = littleEndian(value.size()) + littleEndian(2u << 1) + "Cover Art (Front)" + char(0) + value;
    auto frame = [&](bool header) {
        const quint32 flags = 0x80000000u | (header ? 0x20000000u : 0u);
        return QByteArray("APETAGEX") + littleEndian(2000) + littleEndian(item.size() + 32) + littleEndian(1)
               + littleEndian(flags) + QByteArray(8, '\0');
    };
    return frame(true) + item + frame(false);
}

// Bytes that are no frames but hold many frame syncs (0xFF 0xFB ...).
QByteArray junk(int size)
{
    QByteArray b(size, '\0');
    quint32 state = 12345;
    for (int i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        b[i] = char(i % 7 == 0 ? 0xFF : (state >> 16) & 0xFF);
    }
    return b;
}

} // namespace

bool TestMp3Length::run(const QString &program, const QStringList &arguments)
{
    return runTool(m_dir.path(), program, arguments, &m_failure);
}

qint64 TestMp3Length::probedFrames(const QString &name)
{
    QProcess probe;
    probe.setWorkingDirectory(m_dir.path());
    probe.start(QStringLiteral("ffprobe"), { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_packets"),
                                             QStringLiteral("-select_streams"), QStringLiteral("a:0"), QStringLiteral("-show_entries"),
                                             QStringLiteral("stream=nb_read_packets"), QStringLiteral("-of"),
                                             QStringLiteral("csv=p=0"), name });
    if (!probe.waitForFinished(60000) || probe.exitCode() != 0)
        return -1;
    bool ok = false;
    const qint64 frames = probe.readAllStandardOutput().split(',').value(0).trimmed().toLongLong(&ok);
    return ok ? frames : -1;
}

QByteArray TestMp3Length::bytes(const QString &name) const
{
    QFile file(path(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestMp3Length::write(const QString &name, const QByteArray &data)
{
    QFile file(path(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(data), qint64(data.size()));
}

void TestMp3Length::initTestCase()
{
    for (const char *tool : { "sox", "lame", "ffmpeg", "ffprobe" })
        QVERIFY2(!QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty(),
                 qPrintable(QStringLiteral("%1 is missing (Debian: sox, lame, ffmpeg)").arg(QLatin1String(tool))));
    QVERIFY(m_dir.isValid());
    // A sweep and then noise: the bitrate of a VBR encode moves a lot.
    const QString half = QString::number(songSeconds / 2);
    QVERIFY2(run(QStringLiteral("sox"), { QStringLiteral("-q"), QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                                          QStringLiteral("-c"), QStringLiteral("2"), QStringLiteral("sweep.wav"), QStringLiteral("synth"),
                                          half, QStringLiteral("sine"), QStringLiteral("200-4000"), QStringLiteral("gain"), QStringLiteral("-3") }),
             qPrintable(m_failure));
    QVERIFY2(run(QStringLiteral("sox"), { QStringLiteral("-q"), QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                                          QStringLiteral("-c"), QStringLiteral("2"), QStringLiteral("noise.wav"), QStringLiteral("synth"),
                                          half, QStringLiteral("pinknoise"), QStringLiteral("gain"), QStringLiteral("-6") }),
             qPrintable(m_failure));
    QVERIFY2(run(QStringLiteral("sox"), { QStringLiteral("-q"), QStringLiteral("sweep.wav"), QStringLiteral("noise.wav"), QStringLiteral("song.wav") }),
             qPrintable(m_failure));

    struct Encode { const char *name; const char *tool; QStringList arguments; };
    const QList<Encode> encodes = {
        { "cbr.mp3", "lame", { "--quiet", "-b", "128", "-t", "song.wav", "cbr.mp3" } },
        { "cbr-info.mp3", "lame", { "--quiet", "-b", "128", "song.wav", "cbr-info.mp3" } },
        { "vbr.mp3", "lame", { "--quiet", "-V", "2", "-t", "song.wav", "vbr.mp3" } },
        { "vbr-xing.mp3", "lame", { "--quiet", "-V", "2", "song.wav", "vbr-xing.mp3" } },
        { "vbr-ffmpeg.mp3", "ffmpeg", { "-loglevel", "error", "-y", "-i", "song.wav", "-c:a", "libmp3lame", "-q:a", "2",
                                        "-write_xing", "0", "-metadata", "title=A title", "-metadata", "artist=Someone",
                                        "vbr-ffmpeg.mp3" } },
        { "mpeg2.mp3", "lame", { "--quiet", "-V", "5", "-t", "--resample", "22.05", "song.wav", "mpeg2.mp3" } },
        { "mpeg25.mp3", "lame", { "--quiet", "-b", "32", "-t", "--resample", "11.025", "song.wav", "mpeg25.mp3" } },
        { "layer2.mp3", "ffmpeg", { "-loglevel", "error", "-y", "-i", "song.wav", "-c:a", "mp2", "-b:a", "192k", "-f", "mp2",
                                    "layer2.mp3" } },
        // ffprobe misreads free format: its frames are those of the same
        // sound at a fixed bitrate, which LAME splits alike.
        { "free.mp3", "lame", { "--quiet", "--freeformat", "-b", "400", "-t", "--resample", "32", "song.wav", "free.mp3" } },
        { "at32k.mp3", "lame", { "--quiet", "-b", "320", "-t", "--resample", "32", "song.wav", "at32k.mp3" } },
        { "song.m4a", "ffmpeg", { "-loglevel", "error", "-y", "-i", "song.wav", "-c:a", "aac", "song.m4a" } },
    };
    for (const Encode &encode : encodes) {
        QVERIFY2(run(QLatin1String(encode.tool), encode.arguments), qPrintable(m_failure));
        const QString name = QLatin1String(encode.name);
        if (name.endsWith(QLatin1String(".mp3")) && name != QLatin1String("free.mp3")) {
            m_frames.insert(name, probedFrames(name));
            QVERIFY2(m_frames.value(name) > 0, encode.name);
        }
    }
    m_frames.insert(QStringLiteral("free.mp3"), m_frames.value(QStringLiteral("at32k.mp3")));

    // Frames where only tags belong: a reader that does not step over the
    // tags by their sizes would count them.
    const QByteArray cbr = bytes(QStringLiteral("cbr.mp3"));
    const QByteArray vbr = bytes(QStringLiteral("vbr.mp3"));
    const QByteArray framesInside = cbr.left(8192);
    write(QStringLiteral("id3-unsync.mp3"), id3v2(3, char(0x80), framesInside) + vbr);
    write(QStringLiteral("id3-footer.mp3"), id3v2(4, char(0x10), framesInside) + vbr);
    write(QStringLiteral("id3-twice.mp3"), id3v2(3, 0, framesInside) + id3v2(4, 0, framesInside) + vbr);
    QByteArray id3v1 = QByteArray("TAG") + QByteArray("A title").leftJustified(30, '\0')
                       + QByteArray(30 + 30 + 4 + 30, '\0') + char(12);
    write(QStringLiteral("ape-id3v1.mp3"), vbr + apeTag(framesInside) + id3v1);
    write(QStringLiteral("cut.mp3"), cbr.left(cbr.size() - 100));
    write(QStringLiteral("junk-between.mp3"), cbr + junk(3000) + cbr);
    write(QStringLiteral("junk-before.mp3"), junk(1000) + cbr);
}

void TestMp3Length::count_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<qint64>("frames");
    QTest::addColumn<int>("sampleRate");
    QTest::addColumn<int>("samplesPerFrame");
    QTest::addColumn<bool>("fromHeader");

    const qint64 cbr = m_frames.value(QStringLiteral("cbr.mp3"));
    const qint64 vbr = m_frames.value(QStringLiteral("vbr.mp3"));
    QTest::newRow("constant bitrate, no header") << "cbr.mp3" << cbr << 44100 << 1152 << false;
    QTest::newRow("constant bitrate, Info header") << "cbr-info.mp3" << cbr << 44100 << 1152 << true;
    QTest::newRow("variable bitrate, no seek table (lame -t)") << "vbr.mp3" << vbr << 44100 << 1152 << false;
    QTest::newRow("variable bitrate, Xing header") << "vbr-xing.mp3" << vbr << 44100 << 1152 << true;
    QTest::newRow("variable bitrate, no seek table, ID3v2.4 (ffmpeg)")
        << "vbr-ffmpeg.mp3" << m_frames.value(QStringLiteral("vbr-ffmpeg.mp3")) << 44100 << 1152 << false;
    QTest::newRow("MPEG-2 layer III") << "mpeg2.mp3" << m_frames.value(QStringLiteral("mpeg2.mp3")) << 22050 << 576 << false;
    QTest::newRow("MPEG-2.5 layer III") << "mpeg25.mp3" << m_frames.value(QStringLiteral("mpeg25.mp3")) << 11025 << 576 << false;
    QTest::newRow("MPEG-1 layer II") << "layer2.mp3" << m_frames.value(QStringLiteral("layer2.mp3")) << 44100 << 1152 << false;
    QTest::newRow("free format") << "free.mp3" << m_frames.value(QStringLiteral("free.mp3")) << 32000 << 1152 << false;
    QTest::newRow("ID3v2.3, unsynchronised, frames inside") << "id3-unsync.mp3" << vbr << 44100 << 1152 << false;
    QTest::newRow("ID3v2.4 with a footer, frames inside") << "id3-footer.mp3" << vbr << 44100 << 1152 << false;
    QTest::newRow("two ID3v2 tags") << "id3-twice.mp3" << vbr << 44100 << 1152 << false;
    QTest::newRow("APE and ID3v1 at the tail, frames inside") << "ape-id3v1.mp3" << vbr << 44100 << 1152 << false;
    QTest::newRow("last frame cut off") << "cut.mp3" << cbr - 1 << 44100 << 1152 << false;
    QTest::newRow("junk between frames") << "junk-between.mp3" << 2 * cbr << 44100 << 1152 << false;
    QTest::newRow("junk before the first frame") << "junk-before.mp3" << cbr << 44100 << 1152 << false;
}

void TestMp3Length::count()
{
    QFETCH(QString, file);
    QFETCH(qint64, frames);
    QFETCH(int, sampleRate);
    QFETCH(int, samplesPerFrame);
    QFETCH(bool, fromHeader);

    const Mp3Length::Count count = Mp3Length::ofFile(path(file));
    QCOMPARE(count.frames, frames);
    QCOMPARE(count.sampleRate, sampleRate);
    QCOMPARE(count.samplesPerFrame, samplesPerFrame);
    QCOMPARE(count.fromHeader, fromHeader);
    QCOMPARE(count.lengthMs(), (frames * samplesPerFrame * 1000 + sampleRate / 2) / sampleRate);
    // The sound is 12 s (twice over with junk between); an encoder adds a
    // little at both ends.
    const qint64 soundMs = (file == QLatin1String("junk-between.mp3") ? 2 : 1) * songSeconds * 1000;
    QVERIFY2(count.lengthMs() >= soundMs && count.lengthMs() < soundMs + 200, qPrintable(QString::number(count.lengthMs())));
}

void TestMp3Length::notMpegAudio_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("WAV") << bytes(QStringLiteral("song.wav"));
    QTest::newRow("AAC in MP4") << bytes(QStringLiteral("song.m4a"));
    QTest::newRow("junk full of frame syncs") << junk(512 * 1024);
    QTest::newRow("text") << QByteArray("[00:01.00]not a song\n").repeated(100);
    QTest::newRow("an ID3v2 tag and nothing after it") << id3v2(4, 0, QByteArray(300, 'x'));
    QTest::newRow("an ID3v2 tag longer than the file") << id3v2(4, 0, QByteArray(300, 'x')).left(200);
    QTest::newRow("one frame header") << bytes(QStringLiteral("cbr.mp3")).left(4);
}

void TestMp3Length::notMpegAudio()
{
    QFETCH(QByteArray, data);
    QBuffer buffer(&data);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    const Mp3Length::Count count = Mp3Length::of(&buffer);
    QVERIFY2(!count.isValid(), qPrintable(QString::number(count.frames)));
    QCOMPARE(count.lengthMs(), qint64(0));
}

void TestMp3Length::cancelledCountIsInvalid()
{
    std::atomic<bool> cancel(true);
    QVERIFY(!Mp3Length::ofFile(path(QStringLiteral("vbr.mp3")), &cancel).isValid());
    QVERIFY(!Mp3Length::ofFile(path(QStringLiteral("no such file.mp3"))).isValid());
}

// Two hours of VBR without a seek table, as in the report: a minute's
// encode 120 times over (frames follow frames, as in one long encode).
void TestMp3Length::twoHoursWithoutTable()
{
    QVERIFY2(run(QStringLiteral("sox"), { QStringLiteral("-q"), QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                                          QStringLiteral("-c"), QStringLiteral("2"), QStringLiteral("minute.wav"), QStringLiteral("synth"),
                                          QStringLiteral("60"), QStringLiteral("pinknoise"), QStringLiteral("gain"), QStringLiteral("-6") }),
             qPrintable(m_failure));
    // The lowest VBR quality keeps the file small (about 60 MB); the count
    // steps from frame to frame whatever their size.
    QVERIFY2(run(QStringLiteral("lame"), { QStringLiteral("--quiet"), QStringLiteral("-V"), QStringLiteral("9"), QStringLiteral("-t"),
                                           QStringLiteral("minute.wav"), QStringLiteral("minute.mp3") }),
             qPrintable(m_failure));
    const qint64 minuteFrames = probedFrames(QStringLiteral("minute.mp3"));
    QVERIFY(minuteFrames > 0);
    const QByteArray minute = bytes(QStringLiteral("minute.mp3"));
    constexpr int minutes = 120;
    {
        QFile file(path(QStringLiteral("two hours.mp3")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        for (int i = 0; i < minutes; ++i)
            QCOMPARE(file.write(minute), qint64(minute.size()));
    }
    QElapsedTimer clock;
    clock.start();
    const Mp3Length::Count count = Mp3Length::ofFile(path(QStringLiteral("two hours.mp3")));
    const qint64 tookMs = clock.elapsed();
    QFile::remove(path(QStringLiteral("two hours.mp3")));
    QCOMPARE(count.frames, minutes * minuteFrames);
    // The time is for the record (bench/mp3length measures it); a loaded
    // machine must not fail the count.
    qInfo("two hours (%lld MB) counted in %lld ms", qint64(minute.size()) * minutes / (1024 * 1024), tookMs);
}

QTEST_GUILESS_MAIN(TestMp3Length)
#include "tst_mp3length.moc"
