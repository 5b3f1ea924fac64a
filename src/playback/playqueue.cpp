/*
 * Keeps the position in a list of songs and decides which one plays next. Requests and automatic
 * steps alike end in choose(), which looks for a song that has not failed, moves the index and
 * emits chosen. A failure marks the song and starts a timer, whose timeout steps on in the
 * direction last travelled.
 */
#include "playback/playqueue.h"

#include <QDebug>

#include <cmath>

PlayQueue::PlayQueue(QObject *parent)
    : QObject(parent)
{
    m_skipFailed.setSingleShot(true);
    m_skipFailed.setInterval(0);
    // With an interval of 0 the timeout comes on a later pass of the event loop, after the code
    // that reported the failure has returned.
    connect(&m_skipFailed, &QTimer::timeout, this, &PlayQueue::skipFailed);
}

void PlayQueue::setCount(int count)
{
    count = qMax(0, count);
    if (count == m_count)
        return;
    m_count = count;
    // A new list: nothing of it has failed yet.
    m_failed.fill(false, count);
    m_failedCount = 0;
    emit countChanged();
}

void PlayQueue::load(double index)
{
    // Compared as a number first: converting one far outside the list, or
    // not a number at all, to an int is undefined.
    if (index >= 0 && index < m_count && index == std::floor(index))
        choose(int(index), On);
}

void PlayQueue::next()
{
    if (m_count > 0)
        choose((m_currentIndex + 1) % m_count, On);
}

void PlayQueue::previous()
{
    // Adding m_count keeps the remainder from going negative: from song 0 of 5, (0 - 1 + 5) % 5 is
    // 4.
    if (m_count > 0)
        choose((m_currentIndex - 1 + m_count) % m_count, Back);
}

int PlayQueue::playableFrom(int index, Travel travel) const
{
    // One step back is m_count - 1 steps forward: from song 1 of 5, (1 + 4) % 5 is 0, then 4.
    const int step = travel == Back ? m_count - 1 : 1;
    for (int tried = 0; tried < m_count; ++tried, index = (index + step) % m_count) {
        if (!m_failed.at(index))
            return index;
    }
    return -1;
}

void PlayQueue::choose(int index, Travel travel)
{
    if (index < 0 || index >= m_count)
        return;
    index = playableFrom(index, travel);
    if (index < 0)
        return;
    m_travel = travel;
    m_loadFailed = false;
    m_skipFailed.stop(); // a song chosen now wins over a pending skip
    if (index != m_currentIndex) {
        m_currentIndex = index;
        emit currentIndexChanged();
    }
    emit chosen(index);
}

void PlayQueue::songEnded(double durationSeconds)
{
    if (m_count > 1)
        next();
    else if (durationSeconds > 0)
        choose(m_currentIndex, On);
}

void PlayQueue::skipFailed()
{
    if (m_travel == Back)
        previous();
    else
        next();
}

void PlayQueue::songFailed(const QString &reason)
{
    if (m_loadFailed || m_currentIndex < 0)
        return;
    m_loadFailed = true;
    if (!m_failed.at(m_currentIndex)) {
        m_failed[m_currentIndex] = true;
        m_failedCount += 1;
    }
    emit passedOver(m_currentIndex, reason);
    // Once every song has failed no timer starts, which ends the round.
    if (m_failedCount < m_count)
        m_skipFailed.start();
    else
        qDebug("Taolune: none of the %d songs could be played; stopped", m_count);
}
