#include "meter/pulselevels.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QVector>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

// Frames per second through the meter's band analysis (three fourth-order
// band filters and three envelope followers), against a plain loop that does
// the same arithmetic over the same buffer with everything in local variables.
// Both take the buffer in chunks the size parec delivers. Rounds alternate
// between the two; medians and ratios are printed.

namespace {

constexpr int sampleRateHz = 48000;
constexpr int seconds = 10;
constexpr int frames = sampleRateHz * seconds;
constexpr int rounds = 15;
constexpr int framesPerChunk = 1024;   // about 21 ms, a typical parec read

// Ten seconds of something like music: a bass line, a chord, a melody and a
// little noise, at a sensible loudness.
QByteArray musicLikePcm()
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> noise(-1, 1);
    QByteArray pcm(frames * 4, Qt::Uninitialized);
    auto *out = reinterpret_cast<uchar *>(pcm.data());
    const double bass[] = {55, 73.4, 82.4, 61.7};
    const double melody[] = {440, 494, 523, 587, 659, 587, 523, 494};
    for (int i = 0; i < frames; ++i) {
        const double t = double(i) / sampleRateHz;
        const int beat = int(t * 2);
        const double x = 0.25 * std::sin(2 * M_PI * bass[beat % 4] * t)
                       + 0.12 * (std::sin(2 * M_PI * 261.6 * t) + std::sin(2 * M_PI * 329.6 * t))
                       + 0.15 * std::sin(2 * M_PI * melody[int(t * 4) % 8] * t)
                       + 0.05 * noise(random);
        const auto left = qint16(qBound(-32768.0, x * 32767, 32767.0));
        const auto right = qint16(qBound(-32768.0, x * 0.9 * 32767, 32767.0));
        out[4 * i] = uchar(left);
        out[4 * i + 1] = uchar(quint16(left) >> 8);
        out[4 * i + 2] = uchar(right);
        out[4 * i + 3] = uchar(quint16(right) >> 8);
    }
    return pcm;
}

struct PlainFilter {
    double b0, b1, b2, a1, a2;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0, u1 = 0, u2 = 0, z1 = 0, z2 = 0;
};

void dropNegligible(double &v)
{
    if (std::fabs(v) < 1e-200)
        v = 0;
}

// The same arithmetic written out by hand, one chunk.
void plainChunk(const uchar *p, int n, PlainFilter f[3], double env[3])
{
    PlainFilter g[3] = {f[0], f[1], f[2]};
    double e[3] = {env[0], env[1], env[2]};
    for (int i = 0; i < n; ++i, p += 4) {
        const int left = qint16(quint16(p[0] | p[1] << 8));
        const int right = qint16(quint16(p[2] | p[3] << 8));
        const double x = (left + right) * (1.0 / 65536);
        for (int b = 0; b < 3; ++b) {
            PlainFilter &s = g[b];
            const double y = s.b0 * x + s.b1 * s.x1 + s.b2 * s.x2 - s.a1 * s.y1 - s.a2 * s.y2;
            s.x2 = s.x1; s.x1 = x; s.y2 = s.y1; s.y1 = y;
            const double z = s.b0 * y + s.b1 * s.u1 + s.b2 * s.u2 - s.a1 * s.z1 - s.a2 * s.z2;
            s.u2 = s.u1; s.u1 = y; s.z2 = s.z1; s.z1 = z;
            const double r = std::fabs(z);
            e[b] += (r - e[b]) * (e[b] < r ? 0.4 : 0.05);
        }
    }
    for (int b = 0; b < 3; ++b) {
        for (double *v : {&g[b].x1, &g[b].x2, &g[b].y1, &g[b].y2, &g[b].u1, &g[b].u2, &g[b].z1, &g[b].z2})
            dropNegligible(*v);
        dropNegligible(e[b]);
        f[b] = g[b];
        env[b] = e[b];
    }
}

double median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

struct Result {
    double meterNs, plainNs;
};

Result measure(const QByteArray &pcm)
{
    PulseLevels::Biquad low, mid, high;
    BandAnalysis::designFilters(low, mid, high);
    BandAnalysis::BandValues envelopes;
    PlainFilter plain[3] = {{low.b0, low.b1, low.b2, low.a1, low.a2},
                            {mid.b0, mid.b1, mid.b2, mid.a1, mid.a2},
                            {high.b0, high.b1, high.b2, high.a1, high.a2}};
    double plainEnv[3] = {0, 0, 0};

    QVector<double> meterTimes, plainTimes;
    QElapsedTimer clock;
    for (int round = 0; round < rounds; ++round) {
        clock.start();
        for (int at = 0; at < frames; at += framesPerChunk)
            BandAnalysis::analyseFrames(pcm.constData() + 4 * at, std::min(framesPerChunk, frames - at), low, mid,
                                        high, envelopes);
        meterTimes << double(clock.nsecsElapsed());
        clock.start();
        const auto *bytes = reinterpret_cast<const uchar *>(pcm.constData());
        for (int at = 0; at < frames; at += framesPerChunk)
            plainChunk(bytes + 4 * at, std::min(framesPerChunk, frames - at), plain, plainEnv);
        plainTimes << double(clock.nsecsElapsed());
    }
    // Both did the same thing: the same envelopes, or the comparison is void.
    if (!qFuzzyCompare(envelopes.low + 1, plainEnv[0] + 1) || !qFuzzyCompare(envelopes.high + 1, plainEnv[2] + 1))
        std::fprintf(stderr, "warning: the two loops disagree\n");
    return {median(meterTimes), median(plainTimes)};
}

void report(const char *what, const QByteArray &pcm)
{
    const Result r = measure(pcm);
    const double framesPerSecond = frames / (r.meterNs * 1e-9);
    std::printf("%-28s meter %8.2f Mframes/s = %6.0fx real time; plain loop %8.2f Mframes/s; meter/plain time %.2f\n",
                what, framesPerSecond / 1e6, framesPerSecond / sampleRateHz,
                frames / (r.plainNs * 1e-9) / 1e6, r.meterNs / r.plainNs);
}

} // namespace

int main()
{
    std::printf("%d rounds of %d s of 48 kHz stereo in chunks of %d frames, medians\n", rounds, seconds,
                framesPerChunk);
    report("music", musicLikePcm());
    // Silence after sound lets the filter states fall into subnormal numbers.
    QByteArray tailing = musicLikePcm().left(sampleRateHz * 4);
    tailing += QByteArray(frames * 4 - tailing.size(), '\0');
    report("sound, then digital silence", tailing);
    return 0;
}
