#include "fakepulse.h"
#include "meter/pulselevels.h"

#include <QtTest>

using BandAnalysis::BandValues;

Q_DECLARE_METATYPE(BandValues)

// The arithmetic from captured frames to levels, driven directly: what the
// meter does with each chunk and at each recomputation.
class TestBandAnalysis : public QObject
{
    Q_OBJECT

private slots:
    void coefficients_data();
    void coefficients();
    void filterCascadesTwoSections();
    void steadyTone_data();
    void steadyTone();
    void silenceBringsLevelsToExactlyZero();
    void levels_data();
    void levels();
    void changeTest_data();
    void changeTest();
};

namespace {

constexpr int framesPerRecomputation = 48000 * 66 / 1000;

QString sixDigits(double value)
{
    return QString::number(value, 'g', 6);
}

} // namespace

void TestBandAnalysis::coefficients_data()
{
    QTest::addColumn<double>("f0");
    QTest::addColumn<double>("q");
    QTest::addColumn<QString>("b0");
    QTest::addColumn<QString>("a1");
    QTest::addColumn<QString>("a2");
    QTest::newRow("low") << 160.0 << 1.4 << "0.00742391" << "-1.98472" << "0.985152";
    QTest::newRow("middle") << 700.0 << 1.0 << "0.0437492" << "-1.90448" << "0.912502";
    QTest::newRow("high") << 3500.0 << 1.0 << "0.181096" << "-1.46891" << "0.637808";
}

void TestBandAnalysis::coefficients()
{
    QFETCH(double, f0);
    QFETCH(double, q);
    PulseLevels::Biquad filter;
    filter.x1 = 0.5;   // state is not the design's business
    filter.bandpass(f0, q, 48000);
    QFETCH(QString, b0);
    QFETCH(QString, a1);
    QFETCH(QString, a2);
    QCOMPARE(sixDigits(filter.b0), b0);
    QCOMPARE(filter.b1, 0.0);
    QCOMPARE(filter.b2, -filter.b0);
    QCOMPARE(sixDigits(filter.a1), a1);
    QCOMPARE(sixDigits(filter.a2), a2);
    QCOMPARE(filter.x1, 0.5);

    // The meter's own three filters are exactly these.
    PulseLevels::Biquad low, mid, high;
    BandAnalysis::designFilters(low, mid, high);
    const PulseLevels::Biquad &mine = f0 == 160 ? low : f0 == 700 ? mid : high;
    QCOMPARE(mine.b0, filter.b0);
    QCOMPARE(mine.a1, filter.a1);
    QCOMPARE(mine.a2, filter.a2);
}

void TestBandAnalysis::filterCascadesTwoSections()
{
    // The impulse response of two identical direct-form sections, worked out
    // by hand for the first three samples (b1 = 0, b2 = -b0):
    //   first section  y0 = b0, y1 = -a1 b0, y2 = b2 - a1 y1 - a2 y0
    //   second section z_n = b0 y_n + b2 y_(n-2) - a1 z_(n-1) - a2 z_(n-2)
    PulseLevels::Biquad f;
    f.bandpass(3500, 1, 48000);
    const double b0 = f.b0, b2 = f.b2, a1 = f.a1, a2 = f.a2;
    const double y0 = b0, y1 = -a1 * y0, y2 = b2 - a1 * y1 - a2 * y0;
    const double z0 = b0 * y0, z1 = b0 * y1 - a1 * z0, z2 = b0 * y2 + b2 * y0 - a1 * z1 - a2 * z0;
    QCOMPARE(f.step(1.0), z0);
    QCOMPARE(f.step(0.0), z1);
    QCOMPARE(f.step(0.0), z2);
}

void TestBandAnalysis::steadyTone_data()
{
    QTest::addColumn<double>("frequency");
    QTest::addColumn<double>("amplitude");
    // The highest level each band reaches over one second of steady tone.
    QTest::addColumn<BandValues>("atLeast");
    QTest::addColumn<BandValues>("atMost");

    // Loud: the tone's band reads full scale (0.65 in the middle), the
    // others in proportion, and a far band stays at exactly 0.
    QTest::newRow("160 Hz loud") << 160.0 << 0.708 << BandValues{0.9, 0, 0} << BandValues{1, 0.1, 0};
    QTest::newRow("700 Hz loud") << 700.0 << 0.708 << BandValues{0, 0.6, 0} << BandValues{0.1, 0.65, 0.1};
    QTest::newRow("3500 Hz loud") << 3500.0 << 0.708 << BandValues{0, 0, 0.9} << BandValues{0, 0.1, 1};
    // Quiet: e below 0.3 reads e / 0.3 (envelope near the peak amplitude 0.02).
    QTest::newRow("3500 Hz quiet") << 3500.0 << 0.02 << BandValues{0, 0, 0.5} << BandValues{0, 0, 0.7};
    QTest::newRow("700 Hz quiet") << 700.0 << 0.02 << BandValues{0, 0.3, 0} << BandValues{0, 0.45, 0};
    // Whisper: e below 0.12 everywhere reads 0.
    QTest::newRow("160 Hz whisper") << 160.0 << 0.005 << BandValues{0, 0, 0} << BandValues{0, 0, 0};
}

void TestBandAnalysis::steadyTone()
{
    QFETCH(double, frequency);
    QFETCH(double, amplitude);
    QFETCH(BandValues, atLeast);
    QFETCH(BandValues, atMost);

    LevelModel analysis;
    BandValues highest;
    const int settleBlocks = 4;
    for (int block = 0; block < settleBlocks + 15; ++block) {
        const BandValues levels = analysis.feed(sineFrames({frequency}, amplitude, framesPerRecomputation,
                                                           block * framesPerRecomputation));
        if (block < settleBlocks)
            continue;
        highest.low = qMax(highest.low, levels.low);
        highest.mid = qMax(highest.mid, levels.mid);
        highest.high = qMax(highest.high, levels.high);
    }
    QVERIFY2(highest.low >= atLeast.low && highest.low <= atMost.low, qPrintable(QString::number(highest.low)));
    QVERIFY2(highest.mid >= atLeast.mid && highest.mid <= atMost.mid, qPrintable(QString::number(highest.mid)));
    QVERIFY2(highest.high >= atLeast.high && highest.high <= atMost.high, qPrintable(QString::number(highest.high)));
}

void TestBandAnalysis::silenceBringsLevelsToExactlyZero()
{
    // A chord over all three bands, so every band starts above the gate.
    LevelModel analysis;
    BandValues levels;
    for (int block = 0; block < 8; ++block)
        levels = analysis.feed(sineFrames({160, 700, 3500}, 0.3, framesPerRecomputation,
                                          block * framesPerRecomputation));
    QVERIFY(levels.low > 0 && levels.mid > 0 && levels.high > 0);

    // Digital silence keeps arriving: each band reads exactly 0 from the first
    // recomputation whose e is below the gate on, and stays there.
    const QByteArray silence(framesPerRecomputation * 4, '\0');
    for (int block = 0; block < 30; ++block) {
        levels = analysis.feed(silence);
        const BandValues e{10 * analysis.envelopes.low, 10 * analysis.envelopes.mid,
                           10 * analysis.envelopes.high};
        QCOMPARE(levels.low == 0.0, e.low < 0.12);
        QCOMPARE(levels.mid == 0.0, e.mid < 0.12);
        QCOMPARE(levels.high == 0.0, e.high < 0.12);
    }
    QVERIFY(levels.low == 0.0 && levels.mid == 0.0 && levels.high == 0.0);
}

void TestBandAnalysis::levels_data()
{
    QTest::addColumn<BandValues>("envelopes");
    QTest::addColumn<BandValues>("references");
    QTest::addColumn<BandValues>("expectedLevels");
    QTest::addColumn<BandValues>("expectedReferences");

    // e = 10 × envelope; references fall by 0.995 or rise to e; the scale is
    // the largest reference but at least 0.3; below e 0.12 a band reads 0.
    QTest::newRow("just below the gate")
        << BandValues{0.0119, 0.0119, 0.0119} << BandValues{0.2, 0.2, 0.2}
        << BandValues{0, 0, 0} << BandValues{0.199, 0.199, 0.199};
    QTest::newRow("at the gate")
        << BandValues{0.012, 0.012, 0.012} << BandValues{0.2, 0.2, 0.2}
        << BandValues{0.4, 0.4 * 0.65, 0.4} << BandValues{0.199, 0.199, 0.199};
    QTest::newRow("just below the floor")
        << BandValues{0.029, 0.0, 0.0} << BandValues{0.2, 0.2, 0.2}
        << BandValues{0.29 / 0.3, 0, 0} << BandValues{0.29, 0.199, 0.199};
    QTest::newRow("above the floor, others in proportion")
        << BandValues{0.06, 0.03, 0.0100} << BandValues{0.2, 0.2, 0.2}
        << BandValues{1, 0.5 * 0.65, 0} << BandValues{0.6, 0.3, 0.199};
    QTest::newRow("the loudest reference scales all bands")
        << BandValues{0.05, 0.05, 0.05} << BandValues{2, 0.2, 0.2}
        << BandValues{0.5 / 1.99, 0.5 / 1.99 * 0.65, 0.5 / 1.99} << BandValues{1.99, 0.5, 0.5};
    QTest::newRow("loud input is capped at full scale")
        << BandValues{30, 30, 30} << BandValues{0.2, 0.2, 0.2}
        << BandValues{1, 0.65, 1} << BandValues{300, 300, 300};
}

void TestBandAnalysis::levels()
{
    QFETCH(BandValues, envelopes);
    QFETCH(BandValues, references);
    QFETCH(BandValues, expectedLevels);
    QFETCH(BandValues, expectedReferences);

    const BandValues levels = BandAnalysis::levelsFor(envelopes, references);
    QCOMPARE(levels.low, expectedLevels.low);
    QCOMPARE(levels.mid, expectedLevels.mid);
    QCOMPARE(levels.high, expectedLevels.high);
    QCOMPARE(references.low, expectedReferences.low);
    QCOMPARE(references.mid, expectedReferences.mid);
    QCOMPARE(references.high, expectedReferences.high);
}

void TestBandAnalysis::changeTest_data()
{
    QTest::addColumn<BandValues>("before");
    QTest::addColumn<BandValues>("after");
    QTest::addColumn<bool>("differ");
    QTest::newRow("same") << BandValues{0.5, 0.3, 0} << BandValues{0.5, 0.3, 0} << false;
    QTest::newRow("rounding noise") << BandValues{0.5, 0.3, 0} << BandValues{0.5 + 1e-14, 0.3, 1e-14} << false;
    QTest::newRow("small real change") << BandValues{0.5, 0.3, 0} << BandValues{0.5, 0.3, 1e-9} << true;
    QTest::newRow("from zero") << BandValues{0, 0, 0} << BandValues{0, 0.001, 0} << true;
}

void TestBandAnalysis::changeTest()
{
    QFETCH(BandValues, before);
    QFETCH(BandValues, after);
    QFETCH(bool, differ);
    QCOMPARE(BandAnalysis::levelsDiffer(before, after), differ);
    QCOMPARE(BandAnalysis::levelsDiffer(after, before), differ);
}

QTEST_APPLESS_MAIN(TestBandAnalysis)
#include "tst_bandanalysis.moc"
