#ifndef ORBILOOP_SOUNDSERVERWATCH_H
#define ORBILOOP_SOUNDSERVERWATCH_H

#include "playback/soundserver.h"

#include <QObject>

#include <atomic>
#include <memory>

// Keeps track of the sound output without ever making the GUI thread wait on
// the sound server: one long-lived libpulse connection, run by libpulse's own
// thread, that listens to the server's sink and server events and keeps the
// last thing it learnt. A server that hangs (stopped, swapping, deadlocked)
// is noticed by a question left unanswered for `unansweredMs` and counts as
// away (everything that would wait on it, a player's pause or a new load
// included, is better left alone until it answers again); one that goes away
// is noticed when its socket closes, and the watch connects again every
// `reconnectMs` until it answers.
class SoundServerWatch : public QObject
{
    Q_OBJECT
public:
    // Between two attempts to reach a server that is away: often enough for a
    // song to go on well within a second of its return, rarely enough that a
    // server that stays away costs nothing (a refused connect takes
    // microseconds).
    static constexpr int reconnectMs = 200;
    // How often a connected server is asked after its default sink (a round
    // trip of a few microseconds), and how long it may take to answer before
    // it is taken for hung: well under the 2.5 s after which a song that
    // stands is loaded again, well over what a busy server takes.
    static constexpr int askEveryMs = 500;
    static constexpr int unansweredMs = 1000;

    explicit SoundServerWatch(QObject *parent = nullptr);
    // Ends the connection and its thread at once, whatever the server does.
    ~SoundServerWatch() override;

    // The last known state of the output; never waits. Working until the
    // server first says otherwise: the first answer comes within
    // milliseconds, long before any song has loaded.
    SoundServer::Output output() const;

signals:
    // On the GUI thread, once for each change: the server came or went, its
    // default sink was held (suspended) or let go, or there was none.
    void outputChanged(SoundServer::Output output);

private:
    Q_INVOKABLE void announce();

    struct Connection;
    friend struct Connection;
    // Written by libpulse's thread, read anywhere.
    std::atomic<int> m_output;
    // What outputChanged last said; GUI thread only.
    SoundServer::Output m_announced;
    std::unique_ptr<Connection> m_connection;
};

#endif
