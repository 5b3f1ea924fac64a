#ifndef ORBILOOP_OUTPUTPROBE_H
#define ORBILOOP_OUTPUTPROBE_H

#include "playback/soundserver.h"

#include <QObject>

// How the sound output stands, for the playback controller: what it asks
// while a song waits for the output, and before it takes a stand-still for
// a stall or an end. A watch that follows the server says so when the
// output changes; one that only asks need not.
class OutputProbe : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    virtual SoundServer::Output output() const = 0;

signals:
    void outputChanged(SoundServer::Output output);
};

// Asks the server each time, through a libpulse connection of its own
// (SoundServer::output(): a few milliseconds from a local server, at most
// half a second from one that does not answer).
class AskingOutputProbe : public OutputProbe
{
    Q_OBJECT
public:
    using OutputProbe::OutputProbe;
    SoundServer::Output output() const override { return SoundServer::output(); }
};

#endif
