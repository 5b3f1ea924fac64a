// What parec writes arrives in chunks of any length, split anywhere, and a
// misbehaving source can write anything at all. Whatever the bytes and
// however they are cut, the meter keeps exactly the bytes of the split frame
// at the end waiting, its levels stay within their scales, and its filters,
// envelopes, references and levels are those of the band analysis fed the
// same bytes in one piece.
//
// Input: a few bytes choose the chunk lengths and the chunks at which the
// levels are recomputed, the rest is the sound.
#include "meterprobe.h"
#include "property.h"
#include "meter/pulselevels.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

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
// A level is ten times an envelope over a reference of 0.3 or more.
constexpr double levelTolerance = 1e-9;

bool near(double a, double b, double within = tolerance)
{
    return std::isfinite(a) && std::isfinite(b) && std::fabs(a - b) <= within;
}

bool near(const BandAnalysis::BandValues &a, const BandAnalysis::BandValues &b, double within = tolerance)
{
    return near(a.low, b.low, within) && near(a.mid, b.mid, within) && near(a.high, b.high, within);
}

bool near(const PulseLevels::Biquad &a, const PulseLevels::Biquad &b)
{
    return near(a.x1, b.x1) && near(a.x2, b.x2) && near(a.y1, b.y1) && near(a.y2, b.y2)
        && near(a.u1, b.u1) && near(a.u2, b.u2) && near(a.z1, b.z1) && near(a.z2, b.z2);
}

// The band analysis of the first `frames` frames of `pcm` in one piece, from
// the meter's state `from`.
PulseLevelsProbe::State analysedInOnePiece(const PulseLevelsProbe::State &from, const char *pcm, int frames)
{
    PulseLevelsProbe::State state = from;
    BandAnalysis::analyseFrames(pcm, frames, state.low, state.mid, state.high, state.envelopes);
    return state;
}

// The meter of the whole run: its analysis state goes on across inputs.
PulseLevels *meter = nullptr;
// A clock that already shows more than the levels' interval: given to the
// meter, it makes the next chunk recompute them.
QElapsedTimer staleClock;

}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // The meter lists sources with pactl as soon as it exists: an empty PATH
    // keeps that from reaching any real sound server. No event loop runs, so
    // neither the listing's timer nor the idle decay ever fires.
    static QTemporaryDir emptyDir;
    qputenv("PATH", QFile::encodeName(emptyDir.path()));
    static QCoreApplication app(*argc, *argv);
    meter = new PulseLevels;
    staleClock.start();
    QThread::msleep(100);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    struct Chunk {
        size_t length;
        bool recomputes;
    };
    std::vector<Chunk> chunks;
    const size_t chunkCount = input.ConsumeIntegralInRange<size_t>(1, 16);
    for (size_t i = 0; i < chunkCount; ++i)
        chunks.push_back({ input.ConsumeIntegralInRange<size_t>(0, 4096), input.ConsumeBool() });
    const std::vector<char> rest = input.ConsumeRemainingBytes<char>();
    const QByteArray sound(rest.data(), int(rest.size()));
    const int bytesPerFrame = BandAnalysis::bytesPerFrame;

    // Through the meter, chunk by chunk as parec's output arrives.
    const PulseLevelsProbe::State before = PulseLevelsProbe::state(*meter);
    QByteArray pending;
    int fed = 0;
    std::vector<int> recomputedAfter;   // frames fed when the meter recomputed the levels
    for (size_t i = 0; i < chunks.size() && fed < sound.size(); ++i) {
        const int length = (i + 1 == chunks.size()) ? sound.size() - fed
                                                     : qMin<int>(int(chunks[i].length), sound.size() - fed);
        // A fresh clock keeps the chunk from recomputing unless the chunk
        // itself takes the whole interval; either way the clock tells.
        QElapsedTimer clock = staleClock;
        if (!chunks[i].recomputes)
            clock.start();
        PulseLevelsProbe::setLevelClock(*meter, clock);
        meter->analyseCaptured(pending, sound.mid(fed, length));
        fed += length;
        if (!(PulseLevelsProbe::levelClock(*meter) == clock))
            recomputedAfter.push_back(fed / bytesPerFrame);
        require(pending.size() == fed % bytesPerFrame, "the bytes of the split frame at the end wait, no more, no fewer");
        require(pending == sound.mid(fed - pending.size(), pending.size()), "what waits is the end of the data");
        checkLevels(meter->lowLevel(), meter->midLevel(), meter->highLevel());
    }
    require(fed == sound.size(), "every byte fed");

    // The same bytes in one piece end in the same filter states and envelopes.
    const PulseLevelsProbe::State after = PulseLevelsProbe::state(*meter);
    const PulseLevelsProbe::State whole = analysedInOnePiece(before, sound.constData(), fed / bytesPerFrame);
    require(near(whole.low, after.low) && near(whole.mid, after.mid) && near(whole.high, after.high),
            "filter states are those of the bytes in one piece");
    require(near(whole.envelopes, after.envelopes), "envelopes are those of the bytes in one piece");

    // Each recomputation scales the envelopes of the bytes so far, in one
    // piece, against the references; the levels change only where they differ.
    BandAnalysis::BandValues references = before.references;
    BandAnalysis::BandValues levels = before.levels;
    for (int frames : recomputedAfter) {
        const BandAnalysis::BandValues envelopes = analysedInOnePiece(before, sound.constData(), frames).envelopes;
        const BandAnalysis::BandValues recomputed = BandAnalysis::levelsFor(envelopes, references);
        if (BandAnalysis::levelsDiffer(recomputed, levels))
            levels = recomputed;
    }
    require(near(references, after.references, levelTolerance), "references are those of the bytes in one piece");
    require(near(levels, after.levels, levelTolerance), "levels are those of the bytes in one piece");
    return 0;
}
