#ifndef ORBILOOP_MONITORRECORDING_H
#define ORBILOOP_MONITORRECORDING_H

// What reaches the default sink, as a test or a benchmark hears it: parec
// records the sink's monitor at a short latency, and each 10 ms block is
// kept as its loudest sample with the time it arrived (on now()'s clock).
// The short latency also keeps a null sink from working in two-second
// blocks, which would hold back every new stream. Asked to (`keepSound`), it
// also keeps the samples, so that the pitch of a tone tells which moment of
// a song was heard (`pitchHz`).

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QProcess>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>

// The mean pitch of `count` samples at `rate`, by the upward zero crossings
// found between them; 0 for silence or a trace of sound too faint to be a
// tone.
inline double pitchHz(const qint16 *samples, qint64 count, int rate)
{
    double firstCrossing = -1;
    double lastCrossing = -1;
    int crossings = 0;
    int loudest = 0;
    for (qint64 i = 1; i < count; ++i) {
        loudest = std::max(loudest, std::abs(int(samples[i])));
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            // Where the line between the two samples crosses zero.
            const double at = double(i - 1) + double(-samples[i - 1]) / double(samples[i] - samples[i - 1]);
            if (firstCrossing < 0)
                firstCrossing = at;
            lastCrossing = at;
            ++crossings;
        }
    }
    if (loudest < 1000 || crossings < 3)
        return 0;
    return (crossings - 1) / ((lastCrossing - firstCrossing) / rate);
}

class MonitorRecording : public QObject
{
public:
    // Before the members go: parec's last output would reach them.
    ~MonitorRecording() override { stop(); }
    bool start()
    {
        m_clock.start();
        connect(&m_parec, &QProcess::readyReadStandardOutput, this, [this] { consume(); });
        m_parec.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_parec.start(QStringLiteral("parec"),
                      { QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                        QStringLiteral("--rate=%1").arg(rate), QStringLiteral("--channels=1"),
                        QStringLiteral("--latency-msec=10"),
                        QStringLiteral("--device=@DEFAULT_MONITOR@") });
        return m_parec.waitForStarted();
    }
    void stop()
    {
        if (m_parec.state() == QProcess::NotRunning)
            return;
        m_parec.kill();
        m_parec.waitForFinished();
    }
    qint64 now() const { return m_clock.elapsed(); }
    // The loudest sample of the blocks that arrived since `sinceMs`.
    int peakSince(qint64 sinceMs)
    {
        consume();
        int peak = 0;
        for (const Block &block : std::as_const(m_blocks)) {
            if (block.atMs >= sinceMs)
                peak = std::max(peak, block.peak);
        }
        return peak;
    }
    // Called for every block as it arrives, with its time and loudest sample.
    std::function<void(qint64 atMs, int peak)> onBlock;

    static constexpr int rate = 48000;
    static constexpr int blockMs = 10;
    // Keeps every sample from now on (a minute takes 5.8 MB).
    void keepSound()
    {
        consume();
        m_keepSound = true;
        m_sound.clear();
        m_soundBlocks.clear();
    }
    // The arrival times of the kept blocks and their loudest samples; the
    // samples of block i begin at sample i * blockSamples of the kept sound.
    QList<qint64> blockTimes()
    {
        consume();
        QList<qint64> times;
        for (const Block &block : std::as_const(m_soundBlocks))
            times << block.atMs;
        return times;
    }
    int blockPeak(int index) const { return m_soundBlocks.at(index).peak; }
    int keptBlocks() { consume(); return m_soundBlocks.size(); }
    static constexpr int blockSamples = rate * blockMs / 1000;
    // The pitch of the kept sound over `count` samples from sample `first`.
    double pitchHz(qint64 first, qint64 count) const
    {
        const qint64 kept = m_sound.size() / 2;
        if (first < 0 || first >= kept)
            return 0;
        return ::pitchHz(reinterpret_cast<const qint16 *>(m_sound.constData()) + first,
                         std::min(count, kept - first), rate);
    }

private:
    struct Block {
        qint64 atMs;
        int peak;
    };
    static constexpr int blockBytes = blockSamples * 2;     // 10 ms, mono
    static constexpr int blocksKept = 6000;        // a minute

    void consume()
    {
        m_pending += m_parec.readAllStandardOutput();
        while (m_pending.size() >= blockBytes) {
            int peak = 0;
            for (int i = 0; i < blockBytes; i += 2) {
                qint16 sample;
                std::memcpy(&sample, m_pending.constData() + i, 2);
                peak = std::max(peak, std::abs(int(sample)));
            }
            const Block block { m_clock.elapsed(), peak };
            if (m_keepSound) {
                m_sound.append(m_pending.constData(), blockBytes);
                m_soundBlocks.append(block);
            }
            m_pending.remove(0, blockBytes);
            m_blocks.append(block);
            if (m_blocks.size() > 2 * blocksKept)
                m_blocks.erase(m_blocks.begin(), m_blocks.begin() + blocksKept);
            if (onBlock)
                onBlock(block.atMs, block.peak);
        }
    }

    QProcess m_parec;
    QByteArray m_pending;
    QList<Block> m_blocks;
    bool m_keepSound = false;
    QByteArray m_sound;
    QList<Block> m_soundBlocks;
    QElapsedTimer m_clock;
};

#endif
