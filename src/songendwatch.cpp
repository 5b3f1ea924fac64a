#include "songendwatch.h"

#include <algorithm>
#include <limits>

SongEndWatch::SongEndWatch(int graceMs, QObject *parent)
    : QObject(parent)
    , m_graceMs(graceMs)
{
    m_deadline.setSingleShot(true);
    // A song may be hours long; a coarse timer would drift by up to 5 %.
    m_deadline.setTimerType(Qt::PreciseTimer);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        m_spent = true;
        emit overdue();
    });
}

void SongEndWatch::start(qint64 positionMs, qint64 durationMs)
{
    m_spent = false;
    m_lastPositionMs = positionMs;
    m_deadline.stop();
    armFor(positionMs, durationMs);
}

void SongEndWatch::report(qint64 positionMs, qint64 durationMs)
{
    const bool moved = positionMs != m_lastPositionMs;
    m_lastPositionMs = positionMs;
    // A position that moves is a song that plays, even past a length that
    // was only estimated (as for an MP3 without a frame index).
    if (moved) {
        m_spent = false;
        armFor(positionMs, durationMs);
    } else if (!m_spent && !m_deadline.isActive()) {
        armFor(positionMs, durationMs);
    }
}

void SongEndWatch::halt()
{
    m_deadline.stop();
    m_spent = false;
    m_lastPositionMs = -1;
}

void SongEndWatch::armFor(qint64 positionMs, qint64 durationMs)
{
    // Without a length there is no end to wait for.
    if (durationMs <= 0)
        return;
    const qint64 remainingMs = std::max<qint64>(0, durationMs - positionMs);
    // QTimer counts in an int; no song lasts the 24 days that overflows it.
    m_deadline.start(int(std::min<qint64>(remainingMs + m_graceMs, std::numeric_limits<int>::max())));
}
