#ifndef ORBILOOP_FUZZ_METERPROBE_H
#define ORBILOOP_FUZZ_METERPROBE_H

#include "meter/pulselevels.h"

#include <QElapsedTimer>

// What the meter's fuzzer sees of a meter besides its levels: the state of
// its analysis, and the clock that decides whether a chunk recomputes the
// levels (a chunk recomputes them once that clock shows the 66 ms interval).
struct PulseLevelsProbe {
    struct State {
        BandAnalysis::Biquad low, mid, high;
        BandAnalysis::BandValues envelopes, references, levels;
    };

    static State state(const PulseLevels &meter)
    {
        return { meter.lowFilter, meter.midFilter, meter.highFilter,
                 { meter.lowEnv, meter.midEnv, meter.highEnv },
                 { meter.lowPeak, meter.midPeak, meter.highPeak },
                 { meter.lowLevel_, meter.midLevel_, meter.highLevel_ } };
    }

    static QElapsedTimer levelClock(const PulseLevels &meter) { return meter.updateClock; }
    static void setLevelClock(PulseLevels &meter, const QElapsedTimer &clock) { meter.updateClock = clock; }
};

#endif
