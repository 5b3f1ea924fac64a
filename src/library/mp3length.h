#ifndef ORBILOOP_MP3LENGTH_H
#define ORBILOOP_MP3LENGTH_H

#include <QString>

#include <atomic>

class QIODevice;

// The exact length of an MP3 (MPEG-1, -2 or -2.5 audio, layer I, II or III),
// read from the file's frame headers without decoding anything.
//
// An MP3 with a Xing, Info or VBRI header says how many frames it has, and
// that count is taken. Without one, a player can only guess the length from
// the bitrate of the frames it has seen, which for a variable bitrate is
// minutes off in a long file (and changes as it plays); here the frames are
// counted instead: each header gives the frame's size, so the walk reads
// four bytes a frame and steps over the rest.
//
// ID3v2 tags at the head (one or more, with or without a footer) and ID3v1
// and APE tags at the tail are not audio. Anything else that is not a frame
// (junk, a damaged stretch) is stepped over byte by byte until frames follow
// again; a frame cut off by the end of the file is not counted, as no
// decoder plays it.
namespace Mp3Length {

struct Count
{
    qint64 frames = 0;
    int sampleRate = 0;         // Hz
    int samplesPerFrame = 0;
    // The frames came from the file's own Xing/Info/VBRI header.
    bool fromHeader = false;

    bool isValid() const { return frames > 0 && sampleRate > 0 && samplesPerFrame > 0; }
    // The length in ms, to the nearest; 0 when invalid.
    qint64 lengthMs() const;
};

// How far into the audio (past an ID3v2 tag) the first frame may lie; a file
// with no frame that soon is not taken for an MP3.
constexpr qint64 maxLeadingJunkBytes = 256 * 1024;

// The count for the file at `path` or the device (open for reading, at any
// position); invalid for a file that is not MPEG audio or cannot be read, or
// when `cancel` was set while it counted.
Count ofFile(const QString &path, const std::atomic<bool> *cancel = nullptr);
Count of(QIODevice *device, const std::atomic<bool> *cancel = nullptr);

// Whether the file holds MPEG audio frames where an MP3's first frame must
// lie: a look at its head only.
bool isMpegAudio(const QString &path);

}

#endif
