// Pause/resume rounds on one QMediaPlayer, set up as the playback controller
// sets up its own, counting the resumes after which the position does not
// move. Run by hand against a private PulseAudio daemon; see
// docs/playback-stalls.md for what the variants are and what they showed.

#include <QAudioDeviceInfo>
#include <QAudioFormat>
#include <QAudioInput>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>
#include <QVector>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

namespace {

// How a round pauses and resumes.
enum class Variant {
    Plain,        // pause(), play(): what the controller does
    FlushResume,  // pause(), then setPosition(position()) and play()
    WaitSeek,     // a seek is followed by pause() only once a report shows it done
    SeekPaused,   // pause() first, then the seek, then play()
    Reload,       // resume by setMedia() of the same file, setPosition(), play()
    PauseSeek     // pause(), then on resume a seek to where it stood (pause; seek; play)
};

// Every field is overwritten from the command line in main(), so the initial values here matter
// only as long as they agree with the fallbacks listed there.
struct Options {
    Variant variant = Variant::Plain;
    QString variantName;
    QUrl media;
    int rounds = 40;
    int pauseMs = 1000;
    int playMs = 1500;
    int checkMs = 1000;
    qint64 seekFrom = 4500;   // 0: never seek
    qint64 seekTo = 500;
    int sampleMs = 50;
    int notifyMs = 150;
    int quietMs = 0;          // no position reads of our own this long after play()
    bool listen = false;
    bool verbose = false;
    bool keepWedged = false;  // go on pausing and resuming a wedged player
};

// The sound on the sink's monitor: a mean absolute level per block, with the
// time it arrived, so a round can tell whether anything was heard.
class Listener : public QObject
{
public:
    // The clock is held by reference so that block times and the probe's round times share one
    // origin; it has to keep running for as long as blocks arrive.
    explicit Listener(const QElapsedTimer &clock, QObject *parent = nullptr)
        : QObject(parent), m_clock(clock) {}

    bool start()
    {
        QAudioDeviceInfo monitor;
        // There is no break, so with several monitor sources the last one listed is used; with
        // none, the default-constructed info stays null and start() fails.
        for (const QAudioDeviceInfo &d : QAudioDeviceInfo::availableDevices(QAudio::AudioInput)) {
            if (d.deviceName().endsWith(QLatin1String(".monitor")))
                monitor = d;
        }
        if (monitor.isNull())
            return false;
        QAudioFormat f;
        // 8000 mono samples of 2 bytes make 16000 bytes a second, which is why 1600 bytes below
        // are 100 ms.
        f.setSampleRate(8000);
        f.setChannelCount(1);
        f.setSampleSize(16);
        f.setSampleType(QAudioFormat::SignedInt);
        f.setByteOrder(QAudioFormat::LittleEndian);
        f.setCodec(QStringLiteral("audio/pcm"));
        m_input = new QAudioInput(monitor, f, this);
        m_input->setBufferSize(1600);   // 100 ms
        m_device = m_input->start();
        if (!m_device)
            return false;
        connect(m_device, &QIODevice::readyRead, this, [this] { drain(); });
        std::fprintf(stderr, "listening on %s\n", qPrintable(monitor.deviceName()));
        return true;
    }

    // The loudest block that arrived between the two times (ms on the clock).
    int loudest(qint64 from, qint64 to) const
    {
        // Both ends of the window count. A window without blocks gives 0, the same as silence,
        // while judge() uses -1 for not listening at all.
        int best = 0;
        for (const Block &b : m_blocks) {
            if (b.at >= from && b.at <= to)
                best = std::max(best, b.level);
        }
        return best;
    }

private:
    // `at` is when the block was read, not when its sound was recorded, so it trails the sound by
    // the buffering.
    struct Block { qint64 at; int level; };

    void drain()
    {
        const QByteArray data = m_device->readAll();
        const int n = data.size() / 2;
        // Without a whole sample there is nothing to average, and the division below would be by
        // zero.
        if (n == 0)
            return;
        const qint16 *s = reinterpret_cast<const qint16 *>(data.constData());
        long long sum = 0;
        for (int i = 0; i < n; ++i)
            sum += std::abs(int(s[i]));
        // The level is a mean, not a peak: samples of 300, -300, 100 and -100 give 800 / 4 = 200.
        m_blocks.append({ m_clock.elapsed(), int(sum / n) });
        // Dropping the older half in one go keeps memory bounded without shifting the vector on
        // each block. The 2001 blocks left after a trim have to reach back over the window judge()
        // asks for.
        if (m_blocks.size() > 4000)
            m_blocks.remove(0, 2000);
    }

    const QElapsedTimer &m_clock;
    QAudioInput *m_input = nullptr;
    QIODevice *m_device = nullptr;
    QVector<Block> m_blocks;
};

// One chain of timer callbacks drives everything: run() leads to endOfPlay(), pauseNow(),
// resume(), sample() and judge(), which comes back to endOfPlay() until the rounds are used up and
// finish() quits. Only one link is pending at a time, so the per-round fields need no guarding; a
// second chain started alongside would mix up its rounds with the first.
class Probe : public QObject
{
public:
    explicit Probe(const Options &o) : m_o(o)
    {
        // Started before anything is connected, because the handlers and the listener read this
        // clock.
        m_clock.start();
        // As the controller: a 150 ms position report, volume 80.
        m_player.setNotifyInterval(m_o.notifyMs);
        m_player.setVolume(80);
        // Only the WaitSeek variant uses these two values. The other steps ask the player for its
        // position directly.
        connect(&m_player, &QMediaPlayer::positionChanged, this, [this](qint64 p) {
            m_lastReport = p;
            m_lastReportAt = m_clock.elapsed();
        });
        connect(&m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus s) {
            if (s == QMediaPlayer::EndOfMedia)
                ++m_ends;
            if (m_o.verbose)
                note(QStringLiteral("status %1").arg(int(s)));
        });
        // error is both a getter and a signal in QMediaPlayer, so the cast is needed to pick the
        // signal.
        connect(&m_player, static_cast<void (QMediaPlayer::*)(QMediaPlayer::Error)>(&QMediaPlayer::error),
                this, [this](QMediaPlayer::Error) {
            note(QStringLiteral("error: %1").arg(m_player.errorString()));
        });
        if (m_o.listen) {
            m_listener = new Listener(m_clock, this);
            if (!m_listener->start()) {
                std::fprintf(stderr, "no monitor source to listen on; going on without\n");
                // A null pointer is what judge() and finish() take as "not listening"; the failed
                // object stays a child of the probe and is deleted with it.
                m_listener = nullptr;
            }
        }
    }

    // Whether the position moved within the 10 s is ignored: the rounds begin either way, and a
    // player that never started then shows up as wedged rounds.
    void run()
    {
        m_player.setMedia(m_o.media);
        m_player.play();
        // Rounds are timed from the first moving position, not from the
        // load, which takes a varying time.
        waitFor([this] { return m_player.position() > 0; }, 10000,
                [this](bool) { after(m_o.playMs, [this] { endOfPlay(); }); });
    }

private:
    void note(const QString &what)
    {
        std::fprintf(stderr, "%8.3f %s\n", m_clock.elapsed() / 1000.0, qPrintable(what));
    }

    void after(int ms, std::function<void()> f)
    {
        // With `this` as context, a timer still pending when the probe is destroyed does not fire
        // into it.
        QTimer::singleShot(ms, this, f);
    }

    // Polls until cond() holds or the time is up, then calls done(held).
    void waitFor(std::function<bool()> cond, int timeoutMs, std::function<void(bool)> done)
    {
        const qint64 until = m_clock.elapsed() + timeoutMs;
        // The function holds a shared pointer to itself so that it is still there when a timer
        // calls it, long after waitFor() has returned.
        auto poll = std::make_shared<std::function<void()>>();
        *poll = [this, cond, until, done, poll] {
            // The condition is tested before the time, so one that comes true just as the time
            // runs out still counts as held. The first test runs at once, which means done() may
            // be called before waitFor() returns.
            if (cond()) {
                done(true);
            } else if (m_clock.elapsed() >= until) {
                done(false);
            } else {
                after(20, *poll);
            }
        };
        (*poll)();
    }

    void endOfPlay()
    {
        // m_round goes up in resume(), so this compares resumes already made; with 0 rounds the
        // probe finishes after the first stretch of play.
        if (m_round >= m_o.rounds) {
            finish();
            return;
        }
        const qint64 pos = m_player.position();
        // Keeps the song from running out during a long run. With the defaults, a position of 4700
        // is past 4500 and goes back to 500. The flag holds for the whole round, since judge()
        // counts rounds after a seek apart from plain ones.
        m_seeked = m_o.seekFrom > 0 && pos > m_o.seekFrom;
        if (m_seeked && m_o.variant != Variant::SeekPaused) {
            m_player.setPosition(m_o.seekTo);
            if (m_o.variant == Variant::WaitSeek) {
                // Reports from before the request may still carry the old position, so both the
                // time and the value are checked: with seekTo 500, a later report from 500 to 1499
                // is accepted. After 2 s without one, the pause comes anyway.
                const qint64 asked = m_clock.elapsed();
                // Done once a report comes after the request near the target.
                waitFor([this, asked] {
                    return m_lastReportAt > asked && m_lastReport >= m_o.seekTo
                        && m_lastReport < m_o.seekTo + 1000;
                }, 2000, [this](bool) { pauseNow(); });
                return;
            }
        }
        pauseNow();
    }

    void pauseNow()
    {
        m_player.pause();
        // This variant skipped the seek in endOfPlay(), so that the player is asked for it only
        // after pause().
        if (m_seeked && m_o.variant == Variant::SeekPaused)
            m_player.setPosition(m_o.seekTo);
        after(m_o.pauseMs, [this] { resume(); });
    }

    void resume()
    {
        ++m_round;
        // Read before the switch, because the variants seek to it and judge() measures movement
        // against it.
        m_from = m_player.position();
        switch (m_o.variant) {
        case Variant::FlushResume:
            m_player.setPosition(m_from);
            m_player.play();
            break;
        case Variant::PauseSeek:
            // The second pause() on an already paused player is all that sets this variant apart
            // from FlushResume.
            m_player.pause();
            m_player.setPosition(m_from);
            m_player.play();
            break;
        case Variant::Reload:
            m_player.setMedia(m_o.media);
            m_player.setPosition(m_from);
            m_player.play();
            break;
        // Plain, WaitSeek and SeekPaused differ only in what happens before the resume, so they
        // all just play here.
        default:
            m_player.play();
            break;
        }
        // Taken after the calls above have returned, so the time spent inside them is not part of
        // the measured move time.
        m_playAt = m_clock.elapsed();
        m_movedAt = -1;
        m_samples.clear();
        sample();
    }

    // Every sampleMs until the check: when did the position first move on?
    void sample()
    {
        const qint64 since = m_clock.elapsed() - m_playAt;
        // The second condition makes sure the position is read at least once: with quietMs 2000
        // and checkMs 1000, the first read comes once 1000 ms have passed, and it is the one
        // judged.
        if (since < m_o.quietMs && since < m_o.checkMs) {
            after(m_o.sampleMs, [this] { sample(); });
            return;
        }
        const qint64 pos = m_player.position();
        m_samples.append(pos);
        // The first sample 100 ms or more past the start sets the time, so it is no finer than
        // sampleMs. From 3000, a reading of 3090 does not count yet and 3100 does.
        if (m_movedAt < 0 && pos >= m_from + 100)
            m_movedAt = since;
        if (since < m_o.checkMs) {
            after(m_o.sampleMs, [this] { sample(); });
            return;
        }
        judge(pos);
    }

    void judge(qint64 pos)
    {
        // The last sample decides, not m_movedAt, so a position that moved on and then dropped
        // back counts as not moved. When this is true, that same sample has set m_movedAt at the
        // latest, so no -1 gets into m_moveTimes.
        const bool moved = pos >= m_from + 100;
        // Read as 0 though it stood well past the start before.
        const bool fellToZero = !moved && m_from >= 1000 && pos < 200;
        // Read below where it stood: the pipeline's clock broke while playing.
        const bool fellBack = !moved && pos < m_from - 100;
        int level = -1;
        // Only the second half of the check time is listened to, by default 500 to 1000 ms after
        // play(), so a short sound right at the resume does not pass for playback.
        if (m_listener)
            level = m_listener->loudest(m_playAt + m_o.checkMs / 2, m_playAt + m_o.checkMs);
        const bool heard = level > 200;
        (m_seeked ? m_roundsAfterSeek : m_roundsPlain)++;
        if (moved) {
            m_moveTimes.append(m_movedAt);
        } else {
            (m_seeked ? m_wedgedAfterSeek : m_wedgedPlain)++;
            // The two counters overlap: from 3000, a reading of 0 raises both, 2000 only the
            // second, and 2950 neither, leaving a plain wedge.
            if (fellToZero)
                ++m_fellToZero;
            if (fellBack)
                ++m_fellBack;
            if (heard)
                ++m_wedgedButHeard;
        }
        // The listener has to be tested here, since without one the level is -1 and every moved
        // round would look silent.
        if (moved && m_listener && !heard)
            ++m_movedButSilent;
        if (m_o.verbose || !moved) {
            QString trail;
            for (qint64 s : m_samples)
                trail += QString::number(s) + QLatin1Char(' ');
            note(QStringLiteral("round %1%2: from %3 ms, %4 ms after %5 ms: %6 level %7 [%8]")
                     .arg(m_round).arg(m_seeked ? QStringLiteral(" (seeked)") : QString())
                     .arg(m_from).arg(pos).arg(m_o.checkMs)
                     .arg(moved ? QStringLiteral("moved") : fellBack ? QStringLiteral("FELL BACK")
                                                                     : QStringLiteral("WEDGED"))
                     .arg(level).arg(trail.trimmed()));
        }
        if (moved) {
            // playMs runs from play(), and checkMs of it has passed: 1500 - 1000 leaves 500 ms. A
            // check longer than the play time would make this negative, hence the floor of 0.
            after(int(std::max<qint64>(0, m_o.playMs - m_o.checkMs)), [this] { endOfPlay(); });
            return;
        }
        if (m_o.keepWedged) {
            after(int(std::max<qint64>(0, m_o.playMs - m_o.checkMs)), [this] { endOfPlay(); });
            return;
        }
        // Does it clear by itself within the rest of the play time and 2 s more?
        const qint64 stood = pos;
        // Clearing takes 300 ms of progress from where it stood, and with the defaults the wait
        // lasts 500 + 2000 = 2500 ms. The round stays counted as wedged even if it clears.
        waitFor([this, stood] { return m_player.position() >= stood + 300; },
                int(m_o.playMs - m_o.checkMs) + 2000, [this, stood](bool cleared) {
            if (cleared) {
                ++m_clearedByItself;
                note(QStringLiteral("  cleared by itself"));
                endOfPlay();
                return;
            }
            // Recover as the controller would: the same file again, then where it stood.
            const qint64 where = std::max(m_from, stood);
            // After a fall back, the position read is below the start of the round, so the larger
            // of the two is restored: from 3000 and read as 0, it goes on at 3000.
            m_player.setMedia(m_o.media);
            m_player.setPosition(where);
            m_player.play();
            const qint64 t0 = m_clock.elapsed();
            waitFor([this, where] { return m_player.position() >= where + 100; }, 5000,
                    [this, t0](bool ok) {
                note(QStringLiteral("  reloaded: %1 in %2 ms")
                         .arg(ok ? QStringLiteral("moving") : QStringLiteral("STILL STANDING"))
                         .arg(m_clock.elapsed() - t0));
                if (ok)
                    ++m_recovered;
                // The rounds go on even when the reload did not help; only a successful one is
                // counted as recovered.
                after(m_o.playMs, [this] { endOfPlay(); });
            });
        });
    }

    void finish()
    {
        // Both the percentiles and the maximum, taken as the last element, rely on this order.
        std::sort(m_moveTimes.begin(), m_moveTimes.end());
        auto pct = [this](double p) -> qint64 {
            if (m_moveTimes.isEmpty())
                return -1;
            // Picks an element without interpolating: of 10 times, 0.5 gives index 5 and 0.95
            // gives index 9. The min keeps the index inside the list.
            return m_moveTimes.at(std::min<int>(m_moveTimes.size() - 1, int(p * m_moveTimes.size())));
        };
        const int resumes = m_roundsPlain + m_roundsAfterSeek;
        const int wedged = m_wedgedPlain + m_wedgedAfterSeek;
        // The pairs after_seek and plain read as wedged out of resumes made. Figures that need the
        // listener are printed as -1 without one, so they are not mistaken for a count of zero.
        std::printf("variant=%s resumes=%d wedged=%d after_seek=%d/%d plain=%d/%d fell_back=%d fell_to_0=%d "
                    "cleared_by_itself=%d recovered_by_reload=%d wedged_but_heard=%d moved_but_silent=%d "
                    "ends=%d move_ms_median=%lld move_ms_p95=%lld move_ms_max=%lld\n",
                    qPrintable(m_o.variantName), resumes, wedged, m_wedgedAfterSeek, m_roundsAfterSeek,
                    m_wedgedPlain, m_roundsPlain, m_fellBack, m_fellToZero, m_clearedByItself, m_recovered,
                    m_listener ? m_wedgedButHeard : -1, m_listener ? m_movedButSilent : -1, m_ends,
                    pct(0.5), pct(0.95), m_moveTimes.isEmpty() ? -1LL : m_moveTimes.last());
        std::fflush(stdout);
        m_player.stop();
        QCoreApplication::quit();
    }

    // A copy, so the probe does not depend on the caller's options staying alive or unchanged.
    const Options m_o;
    QMediaPlayer m_player;
    QElapsedTimer m_clock;
    Listener *m_listener = nullptr;
    qint64 m_lastReport = -1;
    qint64 m_lastReportAt = -1;
    int m_round = 0;
    bool m_seeked = false;
    qint64 m_from = 0;
    qint64 m_playAt = 0;
    qint64 m_movedAt = -1;
    // Emptied at each resume and used only for the printed trail, while m_moveTimes gathers the
    // moved rounds of the whole run.
    QVector<qint64> m_samples;
    QVector<qint64> m_moveTimes;
    int m_roundsPlain = 0, m_roundsAfterSeek = 0;
    int m_wedgedPlain = 0, m_wedgedAfterSeek = 0;
    int m_fellToZero = 0, m_fellBack = 0, m_clearedByItself = 0, m_recovered = 0;
    int m_wedgedButHeard = 0, m_movedButSilent = 0, m_ends = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Pause/resume rounds on a QMediaPlayer; counts resumes after which the position stands still."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("the audio file to play"));
    const QCommandLineOption variant(QStringLiteral("variant"),
        QStringLiteral("plain | flushresume | waitseek | seekpaused | pauseseek | reload"),
        QStringLiteral("name"), QStringLiteral("plain"));
    const QCommandLineOption rounds(QStringLiteral("rounds"), QStringLiteral("resumes to make"),
                                    QStringLiteral("n"), QStringLiteral("40"));
    // The times, all in milliseconds.
    struct Millis { const char *name; const char *help; const char *fallback; };
    // The names are looked up again as plain strings by ms() below, so a renamed option has to be
    // changed in both places.
    static const Millis millis[] = {
        { "pause-ms", "pause length", "1000" },
        { "play-ms", "play length", "1500" },
        { "check-ms", "time after play() by which it must have moved", "1000" },
        { "seek-from", "seek back once past this (0: never)", "4500" },
        { "seek-to", "where to seek back to", "500" },
        { "sample-ms", "how often the probe reads the position after play()", "50" },
        { "notify-ms", "the player's position report interval", "150" },
        { "quiet-ms", "no position reads of the probe's own this long after play()", "0" },
    };
    QList<QCommandLineOption> millisOptions;
    for (const Millis &m : millis) {
        millisOptions.append(QCommandLineOption(QString::fromLatin1(m.name), QString::fromLatin1(m.help),
                                                QStringLiteral("ms"), QString::fromLatin1(m.fallback)));
    }
    const QCommandLineOption listen(QStringLiteral("listen"),
                                    QStringLiteral("also record the default sink's monitor"));
    const QCommandLineOption keepWedged(QStringLiteral("keep-wedged"),
                                        QStringLiteral("no reload after a wedge: the next rounds go on with it"));
    const QCommandLineOption verbose(QStringLiteral("verbose"), QStringLiteral("a line per round"));
    parser.addOptions(millisOptions);
    parser.addOptions({ variant, rounds, listen, keepWedged, verbose });
    // Handles --help and unknown options by ending the program, so what follows sees only options
    // declared above.
    parser.process(app);
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);

    Options o;
    o.variantName = parser.value(variant);
    // These names have to match the ones listed in the option's help text; a name missing here is
    // refused below.
    static const struct { const char *name; Variant v; } names[] = {
        { "plain", Variant::Plain }, { "flushresume", Variant::FlushResume },
        { "waitseek", Variant::WaitSeek }, { "seekpaused", Variant::SeekPaused },
        { "pauseseek", Variant::PauseSeek }, { "reload", Variant::Reload },
    };
    bool known = false;
    for (const auto &n : names) {
        if (o.variantName == QLatin1String(n.name)) {
            o.variant = n.v;
            known = true;
        }
    }
    if (!known) {
        std::fprintf(stderr, "unknown variant %s\n", qPrintable(o.variantName));
        return 2;
    }
    o.media = QUrl::fromLocalFile(QFileInfo(parser.positionalArguments().first()).absoluteFilePath());
    // Text that is not a number comes out of toInt() as 0, here and in ms().
    o.rounds = parser.value(rounds).toInt();
    auto ms = [&parser](const char *name) { return parser.value(QString::fromLatin1(name)).toInt(); };
    o.pauseMs = ms("pause-ms");
    o.playMs = ms("play-ms");
    o.checkMs = ms("check-ms");
    o.seekFrom = ms("seek-from");
    o.seekTo = ms("seek-to");
    // sample() starts itself again after this many milliseconds, and an interval of 0 would have
    // it run without pause on the event loop.
    o.sampleMs = std::max(1, ms("sample-ms"));
    o.notifyMs = std::max(1, ms("notify-ms"));
    o.quietMs = ms("quiet-ms");
    o.listen = parser.isSet(listen);
    o.verbose = parser.isSet(verbose);
    o.keepWedged = parser.isSet(keepWedged);

    Probe probe(o);
    // Deferred until the event loop runs, because a quit() made before exec() would have no
    // effect.
    QTimer::singleShot(0, &probe, [&probe] { probe.run(); });
    return app.exec();
}
