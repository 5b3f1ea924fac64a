#include "library/mp3length.h"

#include <QByteArray>
#include <QFile>
#include <QIODevice>

#include <cstring>

namespace {

// Read ahead in large pieces: a frame is a few hundred bytes, and the walk
// only looks at its first four.
constexpr qint64 readPieceBytes = 1024 * 1024;
// How many frames must follow a frame found after junk (or the first one)
// before it counts: four bytes of junk pass for a header now and then.
constexpr int framesToConfirm = 3;
constexpr int id3v2HeaderBytes = 10;
constexpr int id3v1Bytes = 128;
constexpr int apeFooterBytes = 32;
// The largest free-format frame: 640 kbit/s at 8 kHz, layer III.
constexpr int maxFreeFormatFrameBytes = 72 * 640000 / 8000 + 1;
// How often a long count looks whether it is still wanted.
constexpr qint64 framesBetweenCancelChecks = 4096;

enum Version { Mpeg25 = 0, Reserved = 1, Mpeg2 = 2, Mpeg1 = 3 };

struct Header
{
    int version = Reserved;
    int layer = 0;              // 1, 2 or 3
    int bitrateKbps = 0;        // 0: free format
    int sampleRate = 0;
    bool padded = false;
    bool mono = false;

    int samplesPerFrame() const
    {
        if (layer == 1)
            return 384;
        if (layer == 3 && version != Mpeg1)
            return 576;
        return 1152;
    }
    // Bytes of one frame at bitrateKbps, padding included.
    int frameBytes(int kbps) const
    {
        if (layer == 1)
            return (12 * kbps * 1000 / sampleRate + (padded ? 1 : 0)) * 4;
        return samplesPerFrame() / 8 * kbps * 1000 / sampleRate + (padded ? 1 : 0);
    }
    // What stays the same from frame to frame of one stream.
    bool sameStream(const Header &o) const
    {
        return version == o.version && layer == o.layer && sampleRate == o.sampleRate
               && (bitrateKbps == 0) == (o.bitrateKbps == 0);
    }
};

bool parseHeader(const uchar *b, Header *h)
{
    if (b[0] != 0xFF || (b[1] & 0xE0) != 0xE0)
        return false;
    const int version = (b[1] >> 3) & 3;
    const int layerBits = (b[1] >> 1) & 3;
    const int bitrateIndex = b[2] >> 4;
    const int rateIndex = (b[2] >> 2) & 3;
    if (version == Reserved || layerBits == 0 || bitrateIndex == 15 || rateIndex == 3 || (b[3] & 3) == 2)
        return false;
    static const int bitrates[5][15] = {
        { 0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448 },   // MPEG-1 layer I
        { 0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384 },      // MPEG-1 layer II
        { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 },       // MPEG-1 layer III
        { 0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256 },      // MPEG-2/2.5 layer I
        { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 },           // MPEG-2/2.5 II, III
    };
    static const int rates[3] = { 44100, 48000, 32000 };
    h->version = version;
    h->layer = 4 - layerBits;
    const int table = version == Mpeg1 ? h->layer - 1 : (h->layer == 1 ? 3 : 4);
    h->bitrateKbps = bitrates[table][bitrateIndex];
    h->sampleRate = rates[rateIndex] >> (version == Mpeg1 ? 0 : version == Mpeg2 ? 1 : 2);
    h->padded = b[2] & 2;
    h->mono = (b[3] >> 6) == 3;
    return true;
}

quint32 bigEndian32(const uchar *b)
{
    return quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | b[3];
}

quint32 littleEndian32(const uchar *b)
{
    return quint32(b[3]) << 24 | quint32(b[2]) << 16 | quint32(b[1]) << 8 | b[0];
}

// The device read forward in large pieces, any stretch of it at hand.
class Window
{
public:
    explicit Window(QIODevice *device) : m_device(device) {}

    // `length` bytes from `offset`, or null where the device has fewer.
    const uchar *bytes(qint64 offset, int length)
    {
        if (offset < m_start || offset + length > m_start + m_data.size()) {
            if (!m_device->seek(offset))
                return nullptr;
            m_start = offset;
            m_data = m_device->read(qMax<qint64>(readPieceBytes, length));
            if (m_data.size() < length)
                return nullptr;
        }
        return reinterpret_cast<const uchar *>(m_data.constData()) + (offset - m_start);
    }

private:
    QIODevice *m_device;
    qint64 m_start = 0;
    QByteArray m_data;
};

// Where the audio starts: past every ID3v2 tag at the head.
qint64 audioStart(Window &window, qint64 size)
{
    qint64 at = 0;
    while (const uchar *b = window.bytes(at, id3v2HeaderBytes)) {
        if (std::memcmp(b, "ID3", 3) != 0 || b[3] == 0xFF || b[4] == 0xFF
                || ((b[6] | b[7] | b[8] | b[9]) & 0x80))
            break;
        // The size is that of the tag as stored, unsynchronised or not; a
        // footer (ID3v2.4) adds another ten bytes.
        const qint64 tagBytes = qint64(b[6]) << 21 | qint64(b[7]) << 14 | qint64(b[8]) << 7 | b[9];
        const bool footer = b[3] >= 4 && (b[5] & 0x10);
        const qint64 next = at + id3v2HeaderBytes + tagBytes + (footer ? id3v2HeaderBytes : 0);
        if (next > size)
            break;
        at = next;
    }
    return at;
}

// Where the audio ends: before an ID3v1 and an APE tag at the tail.
qint64 audioEnd(Window &window, qint64 start, qint64 size)
{
    qint64 end = size;
    if (end - id3v1Bytes >= start) {
        const uchar *b = window.bytes(end - id3v1Bytes, 3);
        if (b && std::memcmp(b, "TAG", 3) == 0)
            end -= id3v1Bytes;
    }
    if (end - apeFooterBytes >= start) {
        const uchar *b = window.bytes(end - apeFooterBytes, apeFooterBytes);
        if (b && std::memcmp(b, "APETAGEX", 8) == 0) {
            // The size counts the items and the footer; a header (flag bit
            // 31) comes on top.
            const qint64 tagBytes = littleEndian32(b + 12);
            const bool hasHeader = littleEndian32(b + 20) & 0x80000000u;
            const qint64 total = tagBytes + (hasHeader ? apeFooterBytes : 0);
            if (total >= apeFooterBytes && total <= end - start)
                end -= total;
        }
    }
    return end;
}

// The frames a Xing/Info or VBRI header in the first frame gives; 0 without.
qint64 headerFrames(Window &window, qint64 at, const Header &h, int frameBytes)
{
    const int sideInfo = h.version == Mpeg1 ? (h.mono ? 17 : 32) : (h.mono ? 9 : 17);
    const int xingAt = 4 + sideInfo;
    const int vbriAt = 4 + 32;
    const uchar *frame = window.bytes(at, frameBytes);
    if (!frame || h.layer != 3)
        return 0;
    if (xingAt + 12 <= frameBytes
            && (std::memcmp(frame + xingAt, "Xing", 4) == 0 || std::memcmp(frame + xingAt, "Info", 4) == 0)) {
        const quint32 flags = bigEndian32(frame + xingAt + 4);
        return (flags & 1) ? bigEndian32(frame + xingAt + 8) : 0;
    }
    if (vbriAt + 18 <= frameBytes && std::memcmp(frame + vbriAt, "VBRI", 4) == 0)
        return bigEndian32(frame + vbriAt + 14);
    return 0;
}

// The walk over the frames between start and end.
class FrameWalk
{
public:
    FrameWalk(Window &window, qint64 start, qint64 end) : m_window(window), m_start(start), m_end(end) {}

    // The count; with `firstFrameOnly`, only whether there is a first frame
    // (one frame, or none).
    Mp3Length::Count run(const std::atomic<bool> *cancel, bool firstFrameOnly = false)
    {
        Mp3Length::Count count;
        qint64 at = m_start;
        bool confirmed = false;     // the frame at `at` follows a counted one
        bool first = true;
        while (at + 4 <= m_end) {
            if (cancel && count.frames % framesBetweenCancelChecks == 0 && cancel->load())
                return Mp3Length::Count();
            Header h;
            int bytes = 0;
            if (frameAt(at, &h, &bytes) && at + bytes <= m_end && (confirmed || isConfirmed(at + bytes, h))) {
                if (first) {
                    first = false;
                    m_stream = h;
                    count.sampleRate = h.sampleRate;
                    count.samplesPerFrame = h.samplesPerFrame();
                    if (firstFrameOnly) {
                        count.frames = 1;
                        return count;
                    }
                    // The header frame carries no sound; its count is of the rest.
                    if (const qint64 frames = headerFrames(m_window, at, h, bytes)) {
                        count.frames = frames;
                        count.fromHeader = true;
                        return count;
                    }
                }
                ++count.frames;
                at += bytes;
                confirmed = true;
                continue;
            }
            // Junk (or the cut last frame): step over it a byte at a time.
            // A file that does not start with frames soon is no MP3.
            confirmed = false;
            if (first && at - m_start >= Mp3Length::maxLeadingJunkBytes)
                return Mp3Length::Count();
            ++at;
        }
        return first ? Mp3Length::Count() : count;
    }

private:
    // A frame header of this stream at `at`, and the frame's size.
    bool frameAt(qint64 at, Header *h, int *bytes)
    {
        const uchar *b = m_window.bytes(at, 4);
        if (!b || !parseHeader(b, h))
            return false;
        if (m_stream.sampleRate && !h->sameStream(m_stream))
            return false;
        if (h->bitrateKbps)
            *bytes = h->frameBytes(h->bitrateKbps);
        else
            *bytes = freeFormatBytes(at, *h);
        return *bytes > 4;
    }

    // A free-format frame says nothing of its size: it runs to the next
    // header of the same stream, and all of them (padding aside) are as long
    // as the first.
    int freeFormatBytes(qint64 at, const Header &h)
    {
        if (m_freeSlotBytes == 0) {
            for (int length = 5; length <= maxFreeFormatFrameBytes && at + length + 4 <= m_end; ++length) {
                Header next;
                const uchar *b = m_window.bytes(at + length, 4);
                if (b && parseHeader(b, &next) && next.sameStream(h) && next.bitrateKbps == 0) {
                    m_freeSlotBytes = length - (h.padded ? 1 : 0);
                    break;
                }
            }
            if (m_freeSlotBytes == 0)
                return 0;
        }
        return m_freeSlotBytes + (h.padded ? (h.layer == 1 ? 4 : 1) : 0);
    }

    // Whether frames of the stream (or, for the first frame, of the
    // candidate's) follow from `at`, up to the end of the audio.
    bool isConfirmed(qint64 at, const Header &candidate)
    {
        const Header stream = m_stream;
        const int freeSlotBytes = m_freeSlotBytes;
        if (!m_stream.sampleRate)
            m_stream = candidate;
        bool confirmed = true;
        for (int i = 0; i < framesToConfirm && at < m_end; ++i) {
            Header h;
            int bytes = 0;
            if (!frameAt(at, &h, &bytes)) {
                confirmed = false;
                break;
            }
            at += bytes;
        }
        m_stream = stream;
        if (!confirmed)
            m_freeSlotBytes = freeSlotBytes;
        return confirmed;
    }

    Window &m_window;
    const qint64 m_start;
    const qint64 m_end;
    Header m_stream;            // sampleRate 0 until the first frame is found
    int m_freeSlotBytes = 0;
};

} // namespace

qint64 Mp3Length::Count::lengthMs() const
{
    if (!isValid())
        return 0;
    const qint64 samples = frames * samplesPerFrame;
    return (samples * 1000 + sampleRate / 2) / sampleRate;
}

namespace {

Mp3Length::Count walk(QIODevice *device, const std::atomic<bool> *cancel, bool firstFrameOnly)
{
    if (!device || !device->isOpen() || device->isSequential())
        return Mp3Length::Count();
    Window window(device);
    const qint64 size = device->size();
    const qint64 start = audioStart(window, size);
    const qint64 end = audioEnd(window, start, size);
    return FrameWalk(window, start, end).run(cancel, firstFrameOnly);
}

} // namespace

Mp3Length::Count Mp3Length::of(QIODevice *device, const std::atomic<bool> *cancel)
{
    return walk(device, cancel, false);
}

Mp3Length::Count Mp3Length::ofFile(const QString &path, const std::atomic<bool> *cancel)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? walk(&file, cancel, false) : Count();
}

bool Mp3Length::isMpegAudio(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && walk(&file, nullptr, true).isValid();
}
