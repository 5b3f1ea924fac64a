#include "playback/playqueue.h"

#include "library/placewatch.h"

#include <QDebug>

#include <cmath>

PlayQueue::PlayQueue(QObject *parent)
    : QObject(parent)
{
    m_skipFailed.setSingleShot(true);
    m_skipFailed.setInterval(0);
    connect(&m_skipFailed, &QTimer::timeout, this, &PlayQueue::skipFailed);
    m_moveOn.setSingleShot(true);
    m_moveOn.setInterval(0);
    connect(&m_moveOn, &QTimer::timeout, this, &PlayQueue::moveOn);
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

void PlayQueue::setPlaces(PlaceWatch *places)
{
    if (places == m_places)
        return;
    if (m_places)
        disconnect(m_places, nullptr, this, nullptr);
    m_places = places;
    if (places)
        connect(places, &PlaceWatch::placesChanged, this, &PlayQueue::onPlacesChanged);
    emit placesChanged();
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
    step(On);
}

void PlayQueue::previous()
{
    step(Back);
}

int PlayQueue::following() const
{
    if (m_count < 2 || m_currentIndex < 0 || m_waiting != NotWaiting)
        return -1;
    // The loaded song itself last: the one good song left plays on by itself.
    for (int tried = 1; tried <= m_count; ++tried) {
        const int index = (m_currentIndex + tried) % m_count;
        if (!m_failed.at(index) && isThere(index))
            return index;
    }
    return -1;
}

PlayQueue::Choice PlayQueue::step(Travel travel, int passing)
{
    if (m_count <= 0)
        return NoneLeft;
    const int index = travel == Back ? (m_currentIndex - 1 + m_count) % m_count : (m_currentIndex + 1) % m_count;
    return choose(index, travel, passing);
}

bool PlayQueue::isThere(int index) const
{
    return !m_places || m_places->isPlaceThere(index);
}

PlayQueue::Choice PlayQueue::choose(int index, Travel travel, int passing)
{
    if (index < 0 || index >= m_count)
        return NoneLeft;
    // The first song from index on, the way travelled and wrapping round,
    // that has not failed and is there. A song whose place is gone is not
    // even looked at; one whose file alone is gone is passed over this
    // time, said once, and looked for again next time round.
    const int step = travel == Back ? m_count - 1 : 1;
    bool placeGone = false;
    int found = -1;
    for (int tried = 0; tried < m_count && found < 0; ++tried, index = (index + step) % m_count) {
        if (m_failed.at(index) || index == passing)
            continue;
        if (!isThere(index)) {
            placeGone = true;
            continue;
        }
        switch (m_places ? m_places->lookAt(index) : PlaceWatch::There) {
        case PlaceWatch::There:
            found = index;
            break;
        case PlaceWatch::Missing:
            emit missed(index);
            break;
        case PlaceWatch::PlaceGone:
            placeGone = true;
            break;
        }
    }
    if (found < 0)
        return placeGone ? NoPlaceThere : NoneLeft;
    m_travel = travel;
    m_loadFailed = false;
    m_skipFailed.stop(); // a song chosen now wins over a pending skip
    stopWaiting();
    if (found != m_currentIndex) {
        m_currentIndex = found;
        emit currentIndexChanged();
    }
    emit chosen(found);
    return Chosen;
}

void PlayQueue::stepOnOrWait(Travel travel)
{
    switch (step(travel, m_loadFailed ? m_currentIndex : -1)) {
    case Chosen:
        break;
    case NoPlaceThere:
        // The song has ended or failed, and every other one left lies in a
        // place that is gone: the queue goes on once one is back.
        waitForPlace(true, MoveOn);
        break;
    case NoneLeft:
        if (m_failedCount < m_count)
            qDebug("Taolune: none of the %d songs is there; stopped", m_count);
        break;
    }
}

void PlayQueue::songEnded(double durationSeconds)
{
    if (m_count > 1)
        stepOnOrWait(On);
    else if (durationSeconds > 0 && choose(m_currentIndex, On) == NoPlaceThere)
        waitForPlace(true, MoveOn);
}

void PlayQueue::skipFailed()
{
    stepOnOrWait(m_travel);
}

void PlayQueue::songFailed(const QString &reason)
{
    if (m_loadFailed || m_currentIndex < 0)
        return;
    m_loadFailed = true;
    // Not there is not broken: the song is not marked, and is looked for
    // again next time round; where its place went under it, it stands still
    // until the place is back.
    switch (m_places ? m_places->lookAt(m_currentIndex) : PlaceWatch::There) {
    case PlaceWatch::PlaceGone:
        waitForPlace(true, Resume);
        return;
    case PlaceWatch::Missing:
        emit missed(m_currentIndex);
        m_skipFailed.start();
        return;
    case PlaceWatch::There:
        break;
    }
    if (!m_failed.at(m_currentIndex)) {
        m_failed[m_currentIndex] = true;
        m_failedCount += 1;
    }
    emit passedOver(m_currentIndex, reason);
    if (m_failedCount < m_count)
        m_skipFailed.start();
    else
        qDebug("Taolune: none of the %d songs could be played; stopped", m_count);
}

// ---- standing still for a place ---------------------------------------------

void PlayQueue::waitForPlace(bool playOn, Waiting waiting)
{
    const bool already = m_waiting != NotWaiting;
    m_waiting = waiting;
    m_skipFailed.stop();
    nameWaitedFor();
    if (already)
        return;
    m_playAsked = false;
    emit holdAsked(playOn);
    // A step has just found nothing there: the player's word that it was
    // playing changes nothing until a place comes back.
    if (waiting == MoveOn)
        m_moveOn.stop();
}

void PlayQueue::nameWaitedFor()
{
    const QString name = m_places ? m_places->goneNameFor(m_currentIndex) : QString();
    if (name != m_waitingFor) {
        m_waitingFor = name;
        emit waitingForChanged();
    }
}

void PlayQueue::stopWaiting()
{
    m_waiting = NotWaiting;
    m_playAsked = false;
    m_moveOn.stop();
    if (!m_waitingFor.isEmpty()) {
        m_waitingFor.clear();
        emit waitingForChanged();
    }
}

void PlayQueue::onPlacesChanged()
{
    if (m_currentIndex < 0)
        return;
    switch (m_waiting) {
    case NotWaiting:
        if (!isThere(m_currentIndex))
            waitForPlace(false, Resume);
        return;
    case Resume:
        if (isThere(m_currentIndex)) {
            stopWaiting();
            m_loadFailed = false;   // it is loaded again: a new try
            emit resumeAsked();
            return;
        }
        if (m_playAsked)
            moveOn();
        break;
    case MoveOn:
        moveOn();
        break;
    }
    // Still waiting: for another place, maybe, if the one named is back.
    if (m_waiting != NotWaiting)
        nameWaitedFor();
}

void PlayQueue::playAskedWhileHeld()
{
    if (m_waiting == NotWaiting)
        return;
    m_playAsked = true;
    m_moveOn.start();
}

void PlayQueue::moveOn()
{
    if (m_waiting == NotWaiting || m_currentIndex < 0)
        return;
    // Found, the song chosen ends the wait; else the queue waits on.
    step(m_travel);
}
