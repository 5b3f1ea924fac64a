#include "meter/bandanalysis.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace BandAnalysis {

void Biquad::bandpass(double f0, double q, double fs)
{
    // Band-pass with 0 dB peak gain (Audio EQ Cookbook). The angle and its
    // sine and cosine are taken in single precision, so the coefficients are
    // the same on every machine that rounds floats the IEEE way.
    const float w0 = float(f0 * 6.283185307179586 / fs);
    const double sinW0 = std::sin(w0);
    const double cosW0 = std::cos(w0);
    const double alpha = sinW0 / (q + q);
    const double a0 = 1 + alpha;
    b0 = alpha / a0;
    b1 = 0;
    b2 = -alpha / a0;
    a1 = -2 * cosW0 / a0;
    a2 = (1 - alpha) / a0;
}

void designFilters(Biquad &low, Biquad &mid, Biquad &high)
{
    low.bandpass(lowCentreHz, lowQ, sampleRateHz);
    mid.bandpass(midCentreHz, midQ, sampleRateHz);
    high.bandpass(highCentreHz, highQ, sampleRateHz);
}

static inline double followEnvelope(double env, double rectified)
{
    const double k = env < rectified ? attackPerSample : releasePerSample;
    return env + (rectified - env) * k;
}

// In silence the filter states and envelopes decay towards zero without end.
// Far below anything that shows, they are set to zero before they turn into
// subnormal numbers, which many CPUs work on a hundred times slower.
constexpr double negligibleState = 1e-200;

static inline void dropNegligible(double &value)
{
    if (std::fabs(value) < negligibleState)
        value = 0;
}

static void dropNegligible(Biquad &f)
{
    for (double *state : {&f.x1, &f.x2, &f.y1, &f.y2, &f.u1, &f.u2, &f.z1, &f.z2})
        dropNegligible(*state);
}

void analyseFrames(const char *pcm, int frames, Biquad &low, Biquad &mid,
                   Biquad &high, BandValues &envelopes)
{
    // Work on local copies: the compiler keeps them in registers, where it
    // could not if the state might alias through the references.
    Biquad lowF = low, midF = mid, highF = high;
    BandValues env = envelopes;
    const auto *bytes = reinterpret_cast<const unsigned char *>(pcm);
    // (left + right) / 2 / 32768: the mono mix with full scale at about ±1.
    constexpr double frameScale = 1.0 / 65536;
    for (int i = 0; i < frames; ++i, bytes += bytesPerFrame) {
        const int left = qint16(quint16(bytes[0] | bytes[1] << 8));
        const int right = qint16(quint16(bytes[2] | bytes[3] << 8));
        const double x = (left + right) * frameScale;
        env.low = followEnvelope(env.low, std::fabs(lowF.step(x)));
        env.mid = followEnvelope(env.mid, std::fabs(midF.step(x)));
        env.high = followEnvelope(env.high, std::fabs(highF.step(x)));
    }
    for (Biquad *f : {&lowF, &midF, &highF})
        dropNegligible(*f);
    for (double *e : {&env.low, &env.mid, &env.high})
        dropNegligible(*e);
    low = lowF;
    mid = midF;
    high = highF;
    envelopes = env;
}

BandValues levelsFor(const BandValues &envelopes, BandValues &references)
{
    const BandValues e{envelopeGain * envelopes.low, envelopeGain * envelopes.mid,
                       envelopeGain * envelopes.high};
    references.low = std::max(references.low * referenceFallPerUpdate, e.low);
    references.mid = std::max(references.mid * referenceFallPerUpdate, e.mid);
    references.high = std::max(references.high * referenceFallPerUpdate, e.high);
    const double ref = std::max({references.low, references.mid, references.high, referenceFloor});
    const auto level = [ref](double bandE, double scale) {
        return bandE < levelGate ? 0.0 : std::min(bandE / ref, 1.0) * scale;
    };
    return BandValues{level(e.low, 1.0), level(e.mid, midLevelScale), level(e.high, 1.0)};
}

bool levelsDiffer(const BandValues &a, const BandValues &b)
{
    // Offset by 1 so that a level at or near 0 compares sanely.
    return !qFuzzyCompare(a.low + 1, b.low + 1) || !qFuzzyCompare(a.mid + 1, b.mid + 1)
        || !qFuzzyCompare(a.high + 1, b.high + 1);
}

} // namespace BandAnalysis
