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

void StallWatch::begin(qint64 positionMs)
{
    m_watching = true;
    m_outputLost = false;
    m_attempts = 0;
    m_standingAtMs = std::max<qint64>(0, positionMs);
    m_lastReportMs = m_standingAtMs;
    rearm();
}

void StallWatch::seekTo(qint64 positionMs)
{
    m_attempts = 0;
    m_standingAtMs = std::max<qint64>(0, positionMs);
    m_lastReportMs = m_standingAtMs;
    if (m_watching)
        rearm();
}

void StallWatch::report(qint64 positionMs)
{
    const qint64 step = positionMs - m_lastReportMs;
    m_lastReportMs = positionMs;
    // Only what a playing player reports shows playback going on: a stopped
    // or paused one reports the places it is loaded or sought to.
    if (!m_watching || !m_playerPlaying || step <= 0 || step > largestPlayingStepMs)
        return;
    m_standingAtMs = positionMs;
    if (positionMs - m_stalledAtMs >= playedAgainMs)
        m_attempts = 0;
    rearm();
}

void StallWatch::setPlayerPlaying(bool playing)
{
    m_playerPlaying = playing;
    if (playing)
        m_outputLost = false;
    rearm();
}

void StallWatch::outputLost()
{
    if (!m_watching)
        return;
    m_outputLost = true;
    rearm();
}

void StallWatch::halt()
{
    m_watching = false;
    m_outputLost = false;
    m_attempts = 0;
    m_timer.stop();
}

void StallWatch::rearm()
{
    // The clock runs only while the player says it plays (a pause by the
    // phone's audio policy is no stall), or while a lost output waits.
    if (m_watching && (m_playerPlaying || m_outputLost))
        m_timer.start(currentWaitMs());
    else
        m_timer.stop();
}

void StallWatch::onStoodStill()
{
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
