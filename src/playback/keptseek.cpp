/*
 * Keeps a single asked seek: a newer one replaces it, unsent again and with its time limit
 * restarted.
 */
#include "playback/keptseek.h"

#include <algorithm>

void KeptSeek::ask(qint64 targetMs)
{
    m_targetMs = std::max<qint64>(0, targetMs);
    m_sent = false;
    m_askedClock.start();
}

bool KeptSeek::sendNow(bool playerCanSeek, qint64 lengthMs)
{
    if (!isWaiting() || !playerCanSeek || lengthMs <= 0)
        return false;
    m_sent = true;
    return true;
}

bool KeptSeek::show(qint64 positionMs)
{
    if (!isKept())
        return true;
    // Asked for 60000, a sent seek has landed from 59900 to 61000; before sending, no position
    // counts.
    const bool landed = m_sent && positionMs >= m_targetMs - landedBelowMs && positionMs <= m_targetMs + landedAboveMs;
    if (landed || m_askedClock.elapsed() > giveUpMs) {
        clear();
        return true;
    }
    return false;
}
