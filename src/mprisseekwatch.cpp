/*
 * Tells a jump in the position from plain playback by measuring each report against the one
 * before.
 */
#include "mprisseekwatch.h"

void MprisSeekWatch::restart(qint64 positionMs, qint64 nowMs, bool advancing)
{
    m_started = true;
    m_positionMs = positionMs;
    m_atMs = nowMs;
    m_advancing = advancing;
}

bool MprisSeekWatch::report(qint64 positionMs, qint64 nowMs, bool advancing)
{
    bool jump = false;
    if (m_started) {
        // What counts is whether the previous report was advancing; a clock that runs backwards
        // allows nothing.
        const qint64 allowedMs = m_advancing ? qMax<qint64>(0, nowMs - m_atMs) : 0;
        jump = positionMs > m_positionMs + allowedMs + toleranceMs
            || positionMs < m_positionMs - toleranceMs;
    }
    restart(positionMs, nowMs, advancing);
    return jump;
}
