/*
 * Keeps count of the time played between position reports and calls a report a jump when steady
 * playback cannot explain it.
 */
#include "remote/mprisseekwatch.h"

void MprisSeekWatch::restart(qint64 positionMs, qint64 nowMs, bool advancing)
{
    m_started = true;
    m_positionMs = positionMs;
    m_playedMs = 0;
    m_atMs = nowMs;
    m_advancing = advancing;
}

void MprisSeekWatch::setAdvancing(bool advancing, qint64 nowMs)
{
    if (m_advancing)
        m_playedMs += qMax<qint64>(0, nowMs - m_atMs);
    m_atMs = nowMs;
    m_advancing = advancing;
}

bool MprisSeekWatch::report(qint64 positionMs, qint64 nowMs, bool advancing)
{
    bool jump = false;
    if (m_started) {
        setAdvancing(m_advancing, nowMs);
        // From 1000 ms with 500 ms played, reports from 750 to 1750 ms pass.
        jump = positionMs > m_positionMs + m_playedMs + toleranceMs
            || positionMs < m_positionMs - toleranceMs;
    }
    restart(positionMs, nowMs, advancing);
    return jump;
}
