#ifndef ORBILOOP_BANDANALYSIS_H
#define ORBILOOP_BANDANALYSIS_H

// The arithmetic from captured sound to levels, free of processes, clocks and
// signals, so that tests and benchmarks drive exactly what the meter runs.
namespace BandAnalysis {

// Two identical second-order band-pass sections in cascade (direct form I).
struct Biquad {
    double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double u1 = 0, u2 = 0, z1 = 0, z2 = 0;

    void bandpass(double f0, double q, double fs);
    double step(double x)
    {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1; x1 = x; y2 = y1; y1 = y;
        const double z = b0 * y + b1 * u1 + b2 * u2 - a1 * z1 - a2 * z2;
        u2 = u1; u1 = y; z2 = z1; z1 = z;
        return z;
    }
};

// What parec is asked for: interleaved s16le stereo at 48 kHz.
constexpr int sampleRateHz = 48000;
constexpr int channelCount = 2;
constexpr int bytesPerFrame = 4;

// Band centres and widths; the middle band reads at most 0.65 of full scale.
constexpr double lowCentreHz = 160, lowQ = 1.4;
constexpr double midCentreHz = 700, midQ = 1.0;
constexpr double highCentreHz = 3500, highQ = 1.0;
constexpr double midLevelScale = 0.65;

// Envelope follower, per sample: fast attack, slow release.
constexpr double attackPerSample = 0.4;
constexpr double releasePerSample = 0.05;

// Recomputation of the levels.
constexpr double envelopeGain = 10;            // e = gain × envelope
constexpr double referenceFallPerUpdate = 0.995;
constexpr double referenceFloor = 0.3;         // quiet sound is not blown up to full scale
constexpr double levelGate = 0.12;             // a band below this e reads 0

// Idle decay, per idle tick.
constexpr double idleLevelFall = 0.8;
constexpr double idleEnvelopeFall = 0.8;
constexpr double idleReferenceFall = 0.9;
constexpr double idleRestLevel = 0.001;        // at or below this the decay rests

// One value per band, used for envelopes, references and levels alike.
struct BandValues {
    double low = 0, mid = 0, high = 0;
};

void designFilters(Biquad &low, Biquad &mid, Biquad &high);

// Runs `frames` whole frames of `pcm` through the three band filters and
// their envelope followers, in order.
void analyseFrames(const char *pcm, int frames, Biquad &low, Biquad &mid,
                   Biquad &high, BandValues &envelopes);

// One recomputation: lets each reference fall a little or rise to its band's
// e, and returns the new levels (0..1, 0..0.65 for the middle band).
BandValues levelsFor(const BandValues &envelopes, BandValues &references);

// True when the levels differ by more than floating-point noise.
bool levelsDiffer(const BandValues &a, const BandValues &b);

} // namespace BandAnalysis

#endif
