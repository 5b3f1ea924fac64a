#ifndef ORBILOOP_OUTPUTPROBE_H
#define ORBILOOP_OUTPUTPROBE_H

#include "playback/soundserver.h"

#include <QObject>

// How the sound output stands, for the playback controller: what it asks
// while a song waits for the output, and before it takes a stand-still for
// a stall or an end; it never waits for the server. SoundServerWatch is the
// real one; tests stand in for it.
class OutputProbe : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    virtual SoundServer::Output output() const = 0;

signals:
    void outputChanged(SoundServer::Output output);
};

#endif
