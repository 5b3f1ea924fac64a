// Pause and resume through the playback controller, timed on its position
// reports and on the default sink's monitor.
//
//   bench_resume rounds N SONG   N rounds: play 0.6 s, pause 0.4 s, resume
//   bench_resume bursts N SONG   N bursts of ten pause/play presses 0.5-2 s
//                                apart (the tenth a resume), 4 s between
//
// For every resume it notes the time from the request to the first position
// report past where it began ("moving") and to the first loud 10 ms block on
// the monitor ("sound"), unless a press comes first. A resume counts as
// stalled when the position has not moved 1 s after it while no press came,
// or when it reads below where the resume began. Recoveries are the
// controller's own reloads, counted from its warnings. The song should be a
// steady tone longer than a round; it is sought back before its end.
// Output, one line each:
//   resume <ms to moving or -1> <ms to sound or -1> <stalled 0/1> <kind>
//   burst-end <ms to moving> <ms to sound>
//   recovery after <what the bench last asked for>: <the controller's warning>
//   recoveries <n>

#include "playback/mpvcontroller.h"

#include "desktopplatform.h"
#include "monitorrecording.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

constexpr int loudLevel = 2000;           // of 32767: the tone is far above, silence far below
constexpr int stallAfterMs = 1000;
constexpr int giveUpMs = 30000;           // a resume that has not moved by then is reported as -1

int recoveries = 0;
QtMessageHandler previousHandler = nullptr;
// What the bench last asked for, for the recovery lines.
QString lastRequest = QStringLiteral("load");

void countRecoveries(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtWarningMsg && text.contains(QLatin1String("stood still"))) {
        ++recoveries;
        std::printf("recovery after %s: %s\n", qPrintable(lastRequest), qPrintable(text));
    }
    if (type != QtDebugMsg)
        previousHandler(type, context, text);
}

class Bench : public QObject
{
public:
    Bench(bool bursts, int count, const QString &song)
        : m_bursts(bursts), m_count(count), m_song(song)
    {
        m_monitor.onBlock = [this](qint64 at, int peak) {
            if (peak > loudLevel)
                heard(at);
        };
        connect(&m_controller, &MpvController::positionChanged, this, [this] { reported(); });
        connect(&m_controller, &MpvController::mpvError, this, [](const QString &text) {
            std::fprintf(stderr, "bench_resume: %s\n", qPrintable(text));
        });
        m_step.setSingleShot(true);
        connect(&m_step, &QTimer::timeout, this, [this] { step(); });
    }

    bool start()
    {
        if (!m_monitor.start())
            return false;
        m_controller.loadFile(QUrl::fromLocalFile(QFileInfo(m_song).absoluteFilePath()).toString());
        // Under way first, then the first round.
        waitForMoving([this] { next(); });
        return true;
    }

private:
    struct Resume {
        qint64 askedAt = -1;
        double from = 0;
        qint64 movedAt = -1;
        qint64 heardAt = -1;
        bool fellBack = false;
        bool open = false;
    };

    void reported()
    {
        const double at = m_controller.position();
        if (m_resume.open && m_resume.movedAt < 0) {
            if (at < m_resume.from - 0.05)
                m_resume.fellBack = true;
            else if (at > m_resume.from + 0.05 && m_controller.state() == QLatin1String("playing"))
                m_resume.movedAt = m_monitor.now();
        }
        if (m_waitingForMove && at > m_moveFrom + 0.05 && m_controller.state() == QLatin1String("playing")) {
            m_waitingForMove = false;
            auto then = std::move(m_afterMove);
            then();
        }
    }

    void heard(qint64 at)
    {
        if (m_resume.open && m_resume.heardAt < 0 && at > m_resume.askedAt)
            m_resume.heardAt = at;
    }

    void waitForMoving(std::function<void()> then)
    {
        m_moveFrom = m_controller.position();
        m_waitingForMove = true;
        m_afterMove = std::move(then);
    }

    void askResume(const char *kind)
    {
        closeResume();
        m_kind = kind;
        m_resume = Resume();
        m_resume.open = true;
        m_resume.from = m_controller.position();
        m_resume.askedAt = m_monitor.now();
        lastRequest = QStringLiteral("a resume at %1 s").arg(m_resume.from);
        m_controller.play();
    }

    void askPause()
    {
        closeResume();
        lastRequest = QStringLiteral("a pause at %1 s").arg(m_controller.position());
        m_controller.doPause();
    }

    // Writes the line of the resume under way, if any; `pressed` says whether
    // it was cut short by a press.
    void closeResume()
    {
        if (!m_resume.open)
            return;
        m_resume.open = false;
        const qint64 now = m_monitor.now();
        const bool stalled = m_resume.fellBack
                             || (m_resume.movedAt < 0 && now - m_resume.askedAt >= stallAfterMs)
                             || (m_resume.movedAt - m_resume.askedAt >= stallAfterMs);
        std::printf("resume %lld %lld %d %s\n",
                    m_resume.movedAt < 0 ? -1LL : (long long)(m_resume.movedAt - m_resume.askedAt),
                    m_resume.heardAt < 0 ? -1LL : (long long)(m_resume.heardAt - m_resume.askedAt),
                    stalled ? 1 : 0, m_kind);
        std::fflush(stdout);
    }

    // The end of a round or a burst: the last resume is followed until it
    // moves and sounds (or gives up), then the song is sought back if it
    // nears its end.
    void settle(std::function<void()> then)
    {
        const qint64 began = m_monitor.now();
        auto check = std::make_shared<std::function<void()>>();
        *check = [this, began, then, check] {
            const bool done = m_resume.movedAt >= 0 && m_resume.heardAt >= 0;
            if (!done && m_monitor.now() - began < giveUpMs) {
                QTimer::singleShot(20, this, *check);
                return;
            }
            if (m_bursts) {
                std::printf("burst-end %lld %lld\n",
                            m_resume.movedAt < 0 ? -1LL : (long long)(m_resume.movedAt - m_resume.askedAt),
                            m_resume.heardAt < 0 ? -1LL : (long long)(m_resume.heardAt - m_resume.askedAt));
            }
            closeResume();
            if (m_controller.duration() > 0 && m_controller.position() > m_controller.duration() - 8.0) {
                lastRequest = QStringLiteral("a seek back from %1 s").arg(m_controller.position());
                m_controller.seek(1.0);
                QTimer::singleShot(300, this, [this, then] { waitForMoving(then); });
                return;
            }
            then();
        };
        (*check)();
    }

    void next()
    {
        if (m_done >= m_count) {
            std::printf("recoveries %d\n", recoveries);
            std::fflush(stdout);
            m_monitor.stop();
            qApp->quit();
            return;
        }
        ++m_done;
        m_presses = 0;
        m_step.start(m_bursts ? 500 : 600);
    }

    void step()
    {
        if (!m_bursts) {
            if (m_controller.state() == QLatin1String("playing") && m_presses == 0) {
                ++m_presses;
                askPause();
                m_step.start(400);
                return;
            }
            askResume("round");
            settle([this] { next(); });
            return;
        }
        ++m_presses;
        if (m_presses % 2 == 1)
            askPause();
        else
            askResume(m_presses == 10 ? "burst-last" : "burst");
        if (m_presses == 10) {
            settle([this] { QTimer::singleShot(4000, this, [this] { next(); }); });
            return;
        }
        m_step.start(500 + int(QRandomGenerator::global()->bounded(1500)));
    }

    const bool m_bursts;
    const int m_count;
    const QString m_song;
    MonitorRecording m_monitor;     // its clock times everything
    MpvController m_controller;
    QTimer m_step;
    Resume m_resume;
    const char *m_kind = "";
    int m_done = 0;
    int m_presses = 0;
    bool m_waitingForMove = false;
    double m_moveFrom = 0;
    std::function<void()> m_afterMove;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 3 || (args.at(0) != QLatin1String("rounds") && args.at(0) != QLatin1String("bursts"))) {
        std::fprintf(stderr, "usage: bench_resume rounds|bursts COUNT SONG\n");
        return 2;
    }
    previousHandler = qInstallMessageHandler(countRecoveries);
    // As the program does: playback stays on PulseAudio.
    DesktopPlatform::keepSoundOnPulseAudio();
    Bench bench(args.at(0) == QLatin1String("bursts"), args.at(1).toInt(), args.at(2));
    if (!bench.start()) {
        std::fprintf(stderr, "bench_resume: parec did not start\n");
        return 1;
    }
    return app.exec();
}
