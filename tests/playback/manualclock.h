#ifndef ORBILOOP_TESTS_MANUALCLOCK_H
#define ORBILOOP_TESTS_MANUALCLOCK_H

#include "playback/stallwatch.h"

#include <algorithm>

// A StallWatch's time, moved on by the suite: the timer fires where it
// falls due within each step, so seconds of standing still take none.
class ManualClock : public WatchClock
{
public:
    qint64 nowMs() const override { return m_nowMs; }
    void start(int ms) override
    {
        m_dueMs = m_nowMs + std::max(0, ms);
        m_active = true;
    }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }

    // Time moves on by `ms`, the timer firing (as often as it is started
    // again) where it falls due.
    void advance(qint64 ms)
    {
        const qint64 untilMs = m_nowMs + ms;
        // A timer started again for no time at all, for ever, is a fault
        // of the watch, not a reason to hang the suite.
        for (int fired = 0; m_active && m_dueMs <= untilMs && fired < 100000; ++fired) {
            m_nowMs = m_dueMs;
            m_active = false;
            emit timeout();
        }
        m_nowMs = untilMs;
    }
    // Moves on 10 ms at a time until `done` says so, or `limitMs` have
    // passed; says whether it was done.
    template <typename Done>
    bool advanceUntil(Done done, qint64 limitMs)
    {
        for (qint64 passed = 0; !done(); passed += stepMs) {
            if (passed >= limitMs)
                return false;
            advance(stepMs);
        }
        return true;
    }

private:
    static constexpr qint64 stepMs = 10;
    qint64 m_nowMs = 0;
    qint64 m_dueMs = 0;
    bool m_active = false;
};

#endif
