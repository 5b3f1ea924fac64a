// What parec writes arrives in chunks of any length, split anywhere, and a
// misbehaving source can write anything at all. Whatever the bytes and
// however they are cut, the meter keeps at most a part of one frame waiting,
// its levels stay within their scales, and the band filters see the same
// frames in the same order.
//
// Input: a few bytes choose the chunk lengths, the rest is the sound.
#include "property.h"
#include "meter/pulselevels.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

void checkLevels(double low, double mid, double high)
{
    require(std::isfinite(low) && std::isfinite(mid) && std::isfinite(high), "levels are finite");
    require(low >= 0 && low <= 1, "low level within 0..1");
    require(mid >= 0 && mid <= BandAnalysis::midLevelScale, "middle level within 0..0.65");
    require(high >= 0 && high <= 1, "high level within 0..1");
}

// Differences below this come only from states too small to matter being
// set to zero at the end of a call (a value under 1e-200): a frame lost,
// doubled or taken out of order moves them by far more.
constexpr double tolerance = 1e-12;

bool near(double a, double b)
{
    return std::isfinite(a) && std::isfinite(b) && std::fabs(a - b) <= tolerance;
}

bool near(const PulseLevels::Biquad &a, const PulseLevels::Biquad &b)
{
    return near(a.x1, b.x1) && near(a.x2, b.x2) && near(a.y1, b.y1) && near(a.y2, b.y2)
        && near(a.u1, b.u1) && near(a.u2, b.u2) && near(a.z1, b.z1) && near(a.z2, b.z2);
}

struct Analysis {
    PulseLevels::Biquad low, mid, high;
    BandAnalysis::BandValues envelopes;
    BandAnalysis::BandValues references{0.2, 0.2, 0.2};

    Analysis() { BandAnalysis::designFilters(low, mid, high); }

    void run(const char *pcm, int frames)
    {
        BandAnalysis::analyseFrames(pcm, frames, low, mid, high, envelopes);
        const BandAnalysis::BandValues levels = BandAnalysis::levelsFor(envelopes, references);
        checkLevels(levels.low, levels.mid, levels.high);
        require(std::isfinite(references.low) && std::isfinite(references.mid)
                    && std::isfinite(references.high),
                "references are finite");
    }
};

// The meter of the whole run. Its level clock goes on across inputs, so the
// levels are recomputed now and then, as they are while music plays.
PulseLevels *meter = nullptr;

}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // The meter lists sources with pactl as soon as it exists: an empty PATH
    // keeps that from reaching any real sound server.
    static QTemporaryDir emptyDir;
    qputenv("PATH", QFile::encodeName(emptyDir.path()));
    static QCoreApplication app(*argc, *argv);
    meter = new PulseLevels;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    std::vector<size_t> lengths;
    const size_t chunkCount = input.ConsumeIntegralInRange<size_t>(1, 16);
    for (size_t i = 0; i < chunkCount; ++i)
        lengths.push_back(input.ConsumeIntegralInRange<size_t>(0, 4096));
    const std::vector<char> rest = input.ConsumeRemainingBytes<char>();
    const QByteArray sound(rest.data(), int(rest.size()));

    // Through the meter, chunk by chunk as parec's output arrives.
    QByteArray pending;
    int fed = 0;
    Analysis chunked;
    int analysed = 0;   // bytes the chunked analysis has had, whole frames only
    for (size_t i = 0; i < lengths.size() && fed < sound.size(); ++i) {
        const int length = (i + 1 == lengths.size()) ? sound.size() - fed
                                                      : qMin<int>(int(lengths[i]), sound.size() - fed);
        meter->analyseCaptured(pending, sound.mid(fed, length));
        fed += length;
        require(pending.size() < BandAnalysis::bytesPerFrame, "less than a frame waits");
        require(pending == sound.mid(fed - pending.size(), pending.size()), "what waits is the end of the data");
        checkLevels(meter->lowLevel(), meter->midLevel(), meter->highLevel());

        const int frames = (fed - analysed) / BandAnalysis::bytesPerFrame;
        chunked.run(sound.constData() + analysed, frames);
        analysed += frames * BandAnalysis::bytesPerFrame;
    }
    require(fed == sound.size(), "every byte fed");

    // The same bytes in one piece end in the same filter states.
    Analysis whole;
    whole.run(sound.constData(), sound.size() / BandAnalysis::bytesPerFrame);
    require(near(whole.low, chunked.low) && near(whole.mid, chunked.mid) && near(whole.high, chunked.high),
            "filter states do not depend on the split");
    require(near(whole.envelopes.low, chunked.envelopes.low) && near(whole.envelopes.mid, chunked.envelopes.mid)
                && near(whole.envelopes.high, chunked.envelopes.high),
            "envelopes do not depend on the split");
    return 0;
}
