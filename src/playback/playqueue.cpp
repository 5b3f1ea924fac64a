#include "playback/playqueue.h"

#include <QDebug>

#include <cmath>

PlayQueue::PlayQueue(QObject *parent)
    : QObject(parent)
{
    m_skipFailed.setSingleShot(true);
    m_skipFailed.setInterval(0);
    connect(&m_skipFailed, &QTimer::timeout, this, &PlayQueue::skipFailed);
}

void PlayQueue::setCount(int count)
{
    count = qMax(0, count);
    if (count == m_count)
        return;
    m_count = count;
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
    if (m_count > 0)
        choose((m_currentIndex - 1 + m_count) % m_count, Back);
}

void PlayQueue::choose(int index, Travel travel)
{
    if (index < 0 || index >= m_count)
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

void PlayQueue::songFailed()
{
    if (m_loadFailed)
        return;
    m_loadFailed = true;
    m_failedInRow += 1;
    if (m_failedInRow < m_count)
        m_skipFailed.start();
    else if (m_failedInRow == m_count)
        qDebug("Taolune: none of the %d songs could be played; stopped", m_count);
}

void PlayQueue::songStarted()
{
    m_failedInRow = 0;
}
