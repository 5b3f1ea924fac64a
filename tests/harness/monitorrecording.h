#ifndef ORBILOOP_MONITORRECORDING_H
#define ORBILOOP_MONITORRECORDING_H

// What reaches the default sink, as a test or a benchmark hears it: parec
// records the sink's monitor at a short latency, and each 10 ms block is
// kept as its loudest sample with the time it arrived (on now()'s clock).
// The short latency also keeps a null sink from working in two-second
// blocks, which would hold back every new stream.

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QProcess>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>

class MonitorRecording : public QObject
{
public:
    bool start()
    {
        m_clock.start();
        connect(&m_parec, &QProcess::readyReadStandardOutput, this, [this] { consume(); });
        m_parec.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_parec.start(QStringLiteral("parec"),
                      { QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                        QStringLiteral("--rate=48000"), QStringLiteral("--channels=1"),
                        QStringLiteral("--latency-msec=10"),
                        QStringLiteral("--device=@DEFAULT_MONITOR@") });
        return m_parec.waitForStarted();
    }
    void stop()
    {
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

private:
    struct Block {
        qint64 atMs;
        int peak;
    };
    static constexpr int blockBytes = 480 * 2;     // 10 ms, mono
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
            m_pending.remove(0, blockBytes);
            const Block block { m_clock.elapsed(), peak };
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
    QElapsedTimer m_clock;
};

#endif
