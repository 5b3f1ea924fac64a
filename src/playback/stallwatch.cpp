#include "playback/stallwatch.h"

#include <algorithm>

StallWatch::StallWatch(int standStillMs, QObject *parent)
    : QObject(parent)
    , m_standStillMs(standStillMs)
{
    m_timer.setSingleShot(true);
    // A coarse timer may fire 5 % early: three seconds of a minute's wait.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &StallWatch::onStoodStill);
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
    m_timer.stop();
    rearm();
}

void StallWatch::resume(qint64 positionMs)
{
    // Presses that come quicker than the stand-still time must not keep a
    // song that never moves from being noticed.
    const bool samePlace = m_timer.isActive() || m_stillMs > 0
                           ? std::max<qint64>(0, positionMs) == m_standingAtMs : false;
    if (m_timer.isActive())
        m_stillMs += m_runClock.elapsed();
    m_timer.stop();
    if (!samePlace)
        m_stillMs = 0;
    start(positionMs);
    m_resumedAtMs = m_standingAtMs;
    m_resumeClock.start();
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
        m_timer.stop();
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
        const qint64 soundAtMs = m_resumedAtMs + m_resumeClock.elapsed();
        m_resumedAtMs = -1;
        m_standingAtMs = soundAtMs;
        m_stalledAtMs = soundAtMs;
        m_stillMs = 0;
        ++m_attempts;
        m_timer.stop();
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
    m_timer.stop();
    rearm();
}

void StallWatch::setPlayerPlaying(bool playing)
{
    m_playerPlaying = playing;
    if (playing && m_outputLost) {
        m_outputLost = false;
        m_timer.stop();
        m_stillMs = 0;
    }
    rearm();
}

void StallWatch::outputLost()
{
    if (!m_watching)
        return;
    m_outputLost = true;
    m_timer.stop();
    rearm();
}

void StallWatch::halt()
{
    if (m_timer.isActive() && !m_outputLost)
        m_stillMs += m_runClock.elapsed();
    m_watching = false;
    m_outputLost = false;
    m_attempts = 0;
    m_resumedAtMs = -1;
    m_timer.stop();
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
    const bool running = m_timer.isActive();
    if (m_watching && m_outputLost) {
        if (!running)
            m_timer.start(outputRetryMs);
        return;
    }
    if (running)
        m_stillMs += m_runClock.elapsed();
    if (m_watching && m_playerPlaying) {
        m_timer.start(int(std::max<qint64>(0, currentWaitMs() - m_stillMs)));
        m_runClock.start();
    } else {
        m_timer.stop();
    }
}

void StallWatch::onStoodStill()
{
    if (m_outputLost) {
        // Not a stand-still: time to see whether the output is back.
        m_timer.start(outputRetryMs);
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
