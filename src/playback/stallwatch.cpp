#include "playback/stallwatch.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

namespace {

// The event loop's time.
class EventLoopClock : public WatchClock
{
public:
    explicit EventLoopClock(QObject *parent)
        : WatchClock(parent)
    {
        m_clock.start();
        m_timer.setSingleShot(true);
        // A coarse timer may fire 5 % early: three seconds of a minute's wait.
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, &WatchClock::timeout);
    }
    qint64 nowMs() const override { return m_clock.elapsed(); }
    void start(int ms) override { m_timer.start(ms); }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QElapsedTimer m_clock;
    QTimer m_timer;
};

} // namespace

StallWatch::StallWatch(int standStillMs, QObject *parent)
    : StallWatch(standStillMs, nullptr, parent)
{
}

StallWatch::StallWatch(int standStillMs, WatchClock *clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock ? clock : new EventLoopClock(this))
    , m_standStillMs(standStillMs)
{
    connect(m_clock, &WatchClock::timeout, this, &StallWatch::onStoodStill);
}

int StallWatch::currentWaitMs() const
{
    // 2.5, 5, 10, 20, 40 s, then once a minute.
    qint64 wait = m_standStillMs;
    for (int i = 0; i < m_attempts && wait < longestWaitMs; ++i)
        wait *= 2;
    return int(std::min<qint64>(wait, std::max(longestWaitMs, m_standStillMs)));
}

void StallWatch::start(qint64 positionMs)
{
    m_watching = true;
    m_outputLost = false;
    m_attempts = 0;
    m_standingAtMs = std::max<qint64>(0, positionMs);
    m_lastReportMs = m_standingAtMs;
    m_creepUntilMs = -1;
}

void StallWatch::reloaded(qint64 positionMs)
{
    m_lastReportMs = std::max<qint64>(0, positionMs);
    m_creepUntilMs = m_lastReportMs + reloadCreepMs;
}

void StallWatch::begin(qint64 positionMs)
{
    start(positionMs);
    m_stillMs = 0;
    m_resumedAtMs = -1;
    m_clock->stop();
    rearm();
}

void StallWatch::resume(qint64 positionMs)
{
    // Presses that come quicker than the stand-still time must not keep a
    // song that never moves from being noticed.
    const bool samePlace = m_clock->isActive() || m_stillMs > 0
                           ? std::max<qint64>(0, positionMs) == m_standingAtMs : false;
    if (m_clock->isActive())
        m_stillMs += m_clock->nowMs() - m_runFromMs;
    m_clock->stop();
    if (!samePlace)
        m_stillMs = 0;
    start(positionMs);
    m_resumedAtMs = m_standingAtMs;
    m_resumedFromMs = m_clock->nowMs();
    rearm();
}

void StallWatch::seekTo(qint64 positionMs)
{
    m_attempts = 0;
    m_stillMs = 0;
    m_resumedAtMs = -1;
    m_creepUntilMs = -1;
    m_standingAtMs = std::max<qint64>(0, positionMs);
    m_lastReportMs = m_standingAtMs;
    if (m_watching) {
        m_clock->stop();
        rearm();
    }
}

void StallWatch::report(qint64 positionMs)
{
    const qint64 step = positionMs - m_lastReportMs;
    m_lastReportMs = positionMs;
    // Only what a playing player reports shows playback going on: a stopped
    // or paused one reports the places it is loaded or sought to.
    if (!m_watching || !m_playerPlaying)
        return;
    if (m_resumedAtMs >= 0 && positionMs < m_resumedAtMs - fellBackMs) {
        // The stream clock broke at the resume: the position reads the
        // segment's start while the sound plays on from where it began.
        const qint64 soundAtMs = m_resumedAtMs + m_clock->nowMs() - m_resumedFromMs;
        m_resumedAtMs = -1;
        m_standingAtMs = soundAtMs;
        m_stalledAtMs = soundAtMs;
        m_stillMs = 0;
        ++m_attempts;
        m_clock->stop();
        rearm();
        emit stalled(soundAtMs);
        return;
    }
    if (step <= 0 || step > largestPlayingStepMs || positionMs <= m_creepUntilMs)
        return;
    if (m_resumedAtMs >= 0 && positionMs >= m_resumedAtMs + playedAgainMs)
        m_resumedAtMs = -1;     // well under way: its clock works
    m_standingAtMs = positionMs;
    m_stillMs = 0;
    if (positionMs - m_stalledAtMs >= playedAgainMs)
        m_attempts = 0;
    m_clock->stop();
    rearm();
}

void StallWatch::setPlayerPlaying(bool playing)
{
    m_playerPlaying = playing;
    if (playing && m_outputLost) {
        m_outputLost = false;
        m_clock->stop();
        m_stillMs = 0;
    }
    rearm();
}

void StallWatch::outputLost()
{
    if (!m_watching)
        return;
    m_outputLost = true;
    m_clock->stop();
    rearm();
}

void StallWatch::halt()
{
    if (m_clock->isActive() && !m_outputLost)
        m_stillMs += m_clock->nowMs() - m_runFromMs;
    m_watching = false;
    m_outputLost = false;
    m_attempts = 0;
    m_resumedAtMs = -1;
    m_clock->stop();
}

void StallWatch::keepWatching()
{
    m_watching = true;
    m_stalledAtMs = m_standingAtMs;
    m_stillMs = 0;
    ++m_attempts;
    rearm();
}

void StallWatch::rearm()
{
    // The clock runs only while the player says it plays (a pause by the
    // phone's audio policy is no stall), or while a lost output waits. A
    // running clock keeps counting: only a step forward, a seek or a new
    // start sets it back.
    const bool running = m_clock->isActive();
    if (m_watching && m_outputLost) {
        if (!running)
            m_clock->start(outputRetryMs);
        return;
    }
    if (running)
        m_stillMs += m_clock->nowMs() - m_runFromMs;
    if (m_watching && m_playerPlaying) {
        m_clock->start(int(std::max<qint64>(0, currentWaitMs() - m_stillMs)));
        m_runFromMs = m_clock->nowMs();
    } else {
        m_clock->stop();
    }
}

void StallWatch::onStoodStill()
{
    if (m_outputLost) {
        // Not a stand-still: time to see whether the output is back.
        m_clock->start(outputRetryMs);
        emit stalled(m_standingAtMs);
        return;
    }
    m_stillMs = 0;
    if (m_durationMs > 0 && m_standingAtMs >= m_durationMs - endSlackMs) {
        halt();
        emit endedUnreported();
        return;
    }
    const qint64 at = m_standingAtMs;
    m_stalledAtMs = at;
    ++m_attempts;
    rearm();
    emit stalled(at);
}
