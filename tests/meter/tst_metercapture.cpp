#include "fakepulse.h"
#include "meter/pulselevels.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QtTest>

#include <algorithm>

using BandAnalysis::BandValues;

// What the meter makes of the bytes that parec writes, how it stops, and what
// the levels do when the sound stops; a fake parec writes chosen chunks.
class TestMeterCapture : public QObject
{
    Q_OBJECT

private slots:
    void chunks_data();
    void chunks();
    void oppositeChannelsCancel_data();
    void oppositeChannelsCancel();
    void noCaptureStaysAtZero_data();
    void noCaptureStaysAtZero();
    void recomputationWaits66ms();
    void twoSourcesFeedOneAnalysis();
    void stopKillsCaptureAndKeepsLevels();
    void destroyingLeavesNoChild_data();
    void destroyingLeavesNoChild();
    void idleDecay();
};

namespace {

const QByteArray oneSource = "1\tsink.a.monitor\n";

BandValues levelsOf(const PulseLevels &meter)
{
    return BandValues{meter.lowLevel(), meter.midLevel(), meter.highLevel()};
}

bool sameLevels(const BandValues &a, const BandValues &b)
{
    return !BandAnalysis::levelsDiffer(a, b);
}

QByteArray describe(const QList<BandValues> &list)
{
    QByteArray text;
    for (const BandValues &v : list)
        text += QByteArray::number(v.low) + '/' + QByteArray::number(v.mid) + '/' + QByteArray::number(v.high) + ' ';
    return text;
}

// Records every levelsChanged() with its time.
struct LevelRecorder {
    QElapsedTimer clock;
    QList<qint64> times;
    QList<BandValues> levels;

    explicit LevelRecorder(PulseLevels *meter)
    {
        clock.start();
        QObject::connect(meter, &PulseLevels::levelsChanged, meter, [this, meter] {
            times << clock.elapsed();
            levels << levelsOf(*meter);
        });
    }
};

} // namespace

void TestMeterCapture::chunks_data()
{
    QTest::addColumn<QList<int>>("sizes");
    // Four frames, 16 bytes, cut into chunks of these sizes.
    QTest::newRow("1 then 3") << QList<int>{1, 3, 12};
    QTest::newRow("2 then 2") << QList<int>{2, 2, 12};
    QTest::newRow("3 then 1") << QList<int>{3, 1, 12};
    QTest::newRow("6 then the rest") << QList<int>{6, 10};
    QTest::newRow("5, 2, 9") << QList<int>{5, 2, 9};
    QTest::newRow("all at once") << QList<int>{16};
}

void TestMeterCapture::chunks()
{
    QFETCH(QList<int>, sizes);
    // A loud treble buzz with the channels a little apart. It stays below
    // full scale, where a level is e / 0.3, so a frame put together wrongly,
    // or a piece of one lost, shows in the levels.
    QByteArray stream;
    for (int k = 0; k < 4; ++k) {
        const double sample = k % 2 ? -0.5 : 0.5, spread = 0.05 * (k + 1);
        stream += stereoFrame(qint16(32767 * (sample + spread)), qint16(32767 * (sample - spread)));
    }
    QList<QByteArray> chunks;
    LevelModel model;
    for (int at = 0, i = 0; i < sizes.size(); at += sizes.at(i), ++i) {
        chunks << stream.mid(at, sizes.at(i));
        model.arrive(chunks.last());
    }
    QVERIFY(!model.emitted.isEmpty());

    FakePulse fake;
    fake.setListing(oneSource);
    // Far enough apart for each chunk to be read alone and to recompute, and
    // close enough that the idle decay does not start in between.
    fake.setChunks(chunks, 0.12);
    PulseLevels meter;
    LevelRecorder recorded(&meter);
    QTRY_COMPARE(recorded.levels.size(), model.emitted.size());
    QTest::qWait(150);   // and nothing more while data flows
    QVERIFY2(std::equal(recorded.levels.begin(), recorded.levels.end(), model.emitted.begin(), model.emitted.end(),
                        sameLevels),
             describe(recorded.levels) + " expected " + describe(model.emitted));
}

void TestMeterCapture::oppositeChannelsCancel_data()
{
    QTest::addColumn<QByteArray>("pcm");
    QTest::addColumn<bool>("heard");

    // One full-scale frame is enough to lift the high band over the gate, so
    // a fold that takes one channel, or their difference, reads it.
    QTest::newRow("one frame, left = -right") << stereoFrame(32767, -32767) << false;
    QTest::newRow("one frame, left = right") << stereoFrame(32767, 32767) << true;
    const QByteArray chord = sineFrames({160, 700, 3500}, 0.3, 4800);
    QByteArray opposite;
    for (int at = 0; at < chord.size(); at += 4) {
        const auto left = qint16(quint16(uchar(chord.at(at)) | uchar(chord.at(at + 1)) << 8));
        opposite += stereoFrame(left, qint16(-left));
    }
    QTest::newRow("chord, right = -left") << opposite << false;
    QTest::newRow("chord, both alike") << chord << true;
}

void TestMeterCapture::oppositeChannelsCancel()
{
    QFETCH(QByteArray, pcm);
    QFETCH(bool, heard);
    FakePulse fake(FakePulse::NoTools);   // no capture of its own
    PulseLevels meter;
    QSignalSpy levelsSpy(&meter, &PulseLevels::levelsChanged);
    QTest::qWait(80);   // the first recomputation may come 66 ms after construction

    QByteArray pending;
    meter.analyseCaptured(pending, pcm);
    QVERIFY(pending.isEmpty());
    if (heard) {
        QVERIFY2(std::max({meter.lowLevel(), meter.midLevel(), meter.highLevel()}) > 0.3,
                 describe({levelsOf(meter)}).constData());
        QCOMPARE(levelsSpy.count(), 1);
    } else {
        QVERIFY2(meter.lowLevel() == 0.0 && meter.midLevel() == 0.0 && meter.highLevel() == 0.0,
                 describe({levelsOf(meter)}).constData());
        QCOMPARE(levelsSpy.count(), 0);
    }
}

void TestMeterCapture::noCaptureStaysAtZero_data()
{
    QTest::addColumn<int>("tools");
    QTest::addColumn<QByteArray>("listing");
    QTest::newRow("no pactl") << int(FakePulse::NoTools) << QByteArray();
    QTest::newRow("nothing listed") << int(FakePulse::BothTools) << QByteArray();
    QTest::newRow("no sink monitor")
        << int(FakePulse::BothTools) << QByteArray("0\tsink.null.monitor\n1\talsa_input.mic\tx\n");
}

void TestMeterCapture::noCaptureStaysAtZero()
{
    QFETCH(int, tools);
    QFETCH(QByteArray, listing);
    FakePulse fake{FakePulse::Tools(tools)};
    fake.setListing(listing);
    const PulseLevels::Timing timing = quickIdle();
    PulseLevels meter(timing);
    QSignalSpy levelsSpy(&meter, &PulseLevels::levelsChanged);
    QProcess *listingProc = listingProcess(&meter);
    QVERIFY(listingProc);
    QTRY_COMPARE(listingProc->state(), QProcess::NotRunning);
    // Past the silence and across a few idle ticks.
    QTest::qWait(timing.silenceMs + 3 * timing.idleTickMs);
    QCOMPARE(levelsSpy.count(), 0);
    QVERIFY(meter.lowLevel() == 0.0 && meter.midLevel() == 0.0 && meter.highLevel() == 0.0);
    QVERIFY(!meter.isActive());
    QVERIFY(captureProcesses(&meter).isEmpty());
}

void TestMeterCapture::recomputationWaits66ms()
{
    // A quiet 3500 Hz tone, a little louder in every chunk so that every
    // recomputation changes the levels. Every e stays below 0.3, so the levels
    // depend on the envelopes alone, not on how often they were recomputed.
    QList<FakePulse::TimedChunk> chunks;
    const int framesPerChunk = 500;   // about 10 ms
    const int burst = 12;
    for (int i = 0; i <= burst; ++i) {
        const double pause = i == 0 ? 0.1 : i == burst ? 0.2 : 0.012;
        chunks << FakePulse::TimedChunk{pause, sineFrames({3500}, 0.012 + 0.001 * i, framesPerChunk, i * framesPerChunk)};
    }
    LevelModel model;
    QByteArray all;
    for (const FakePulse::TimedChunk &chunk : chunks)
        all += chunk.bytes;
    const BandValues finalLevels = model.feed(all);
    QVERIFY(finalLevels.high > 0.3 && model.references.high < 0.3);

    FakePulse fake;
    fake.setListing(oneSource);
    fake.setChunks(chunks);
    PulseLevels meter;
    LevelRecorder recorded(&meter);
    // The last chunk, 200 ms after the burst, recomputes from every frame.
    QTRY_VERIFY(!recorded.levels.isEmpty() && sameLevels(recorded.levels.last(), finalLevels));
    QVERIFY2(recorded.levels.size() < chunks.size(), describe(recorded.levels).constData());
    for (int i = 1; i < recorded.times.size(); ++i)
        QVERIFY2(recorded.times.at(i) - recorded.times.at(i - 1) >= 65, qPrintable(QString::number(i)));
}

void TestMeterCapture::twoSourcesFeedOneAnalysis()
{
    // Bass from one source, treble from the other, their chunks taking turns
    // 75 ms apart: each recomputation shows the band of the latest chunk.
    FakePulse fake;
    fake.setListing("1\tsink.a.monitor\n2\tsink.b.monitor\n");
    QList<FakePulse::TimedChunk> bass, treble;
    for (int i = 0; i < 4; ++i) {
        bass << FakePulse::TimedChunk{i == 0 ? 0.1 : 0.15, sineFrames({160}, 0.7, 960, i * 960)};
        treble << FakePulse::TimedChunk{i == 0 ? 0.175 : 0.15, sineFrames({3500}, 0.7, 960, i * 960)};
    }
    fake.setChunks(bass, QStringLiteral("sink.a.monitor"));
    fake.setChunks(treble, QStringLiteral("sink.b.monitor"));
    PulseLevels meter;
    LevelRecorder recorded(&meter);
    const auto heard = [&recorded] {
        double low = 0, high = 0;
        for (const BandValues &v : recorded.levels) {
            low = std::max(low, v.low);
            high = std::max(high, v.high);
        }
        return low > 0.5 && high > 0.5;
    };
    QTRY_VERIFY2(heard(), describe(recorded.levels).constData());
    QCOMPARE(capturedSources(&meter), (QStringList{"sink.a.monitor", "sink.b.monitor"}));
}

void TestMeterCapture::stopKillsCaptureAndKeepsLevels()
{
    FakePulse fake;
    fake.setListing("1\tsink.a.monitor\n2\tsink.b.monitor\n");
    fake.setChunks({sineFrames({3500}, 0.7, 960)}, 0.1);
    const PulseLevels::Timing timing = quickIdle();
    PulseLevels meter(timing);
    QTRY_VERIFY(meter.highLevel() > 0.9);
    QTRY_COMPARE(fake.capturePids().size(), 2);
    const QList<qint64> pids = fake.capturePids();
    const BandValues before = levelsOf(meter);
    QSignalSpy activeSpy(&meter, &PulseLevels::activeChanged);
    QSignalSpy levelsSpy(&meter, &PulseLevels::levelsChanged);

    meter.stop();
    QVERIFY(!meter.isActive());
    QCOMPARE(activeSpy.count(), 1);
    for (qint64 pid : pids)
        QVERIFY(!processAlive(pid));
    QVERIFY(captureProcesses(&meter).isEmpty());
    QCOMPARE(levelsSpy.count(), 0);
    QVERIFY(sameLevels(levelsOf(meter), before));

    // Stopped, the meter rests entirely: past the silence and a few idle
    // ticks the levels have not decayed, since nothing ticks.
    QTest::qWait(timing.silenceMs + 5 * timing.idleTickMs);
    QCOMPARE(levelsSpy.count(), 0);
    QVERIFY(sameLevels(levelsOf(meter), before));

    // Started again with nothing to record, the levels die away as usual.
    fake.setListing(QByteArray());
    meter.start();
    QTRY_VERIFY(levelsSpy.count() > 0 && levelsOf(meter).high < before.high * 0.5);
}

void TestMeterCapture::destroyingLeavesNoChild_data()
{
    QTest::addColumn<double>("listingDelay");
    QTest::newRow("capturing two sources") << 0.0;
    QTest::newRow("listing under way") << -1.0;   // pactl never returns
}

void TestMeterCapture::destroyingLeavesNoChild()
{
    QFETCH(double, listingDelay);
    FakePulse fake;
    fake.setListing("1\tsink.a.monitor\n2\tsink.b.monitor\n");
    if (listingDelay != 0)
        fake.setListingDelay(listingDelay);
    MessageCapture messages;
    QScopedPointer<PulseLevels> meter(new PulseLevels);
    if (listingDelay == 0)
        QTRY_COMPARE(fake.capturePids().size(), 2);
    else
        QTRY_COMPARE(fake.listingPids().size(), 1);
    const QList<qint64> pids = fake.capturePids() + fake.listingPids();

    meter.reset();
    for (qint64 pid : pids)
        QVERIFY(!processAlive(pid));
    QCOMPARE(messages.messages(), QStringList());   // no "destroyed while running"
}

void TestMeterCapture::idleDecay()
{
    FakePulse fake;
    fake.setListing(oneSource);
    // 1024 frames fill one pipe write: the data arrives in one piece.
    fake.setChunks({sineFrames({160, 3500}, 0.4, 1024)}, 0.1);
    // The quick idle clock: 31 steps of the decay take 31 ticks.
    const PulseLevels::Timing timing = quickIdle();
    PulseLevels meter(timing);
    LevelRecorder recorded(&meter);
    const auto maxLevel = [](const BandValues &v) { return std::max({v.low, v.mid, v.high}); };
    QTRY_VERIFY_WITH_TIMEOUT(!recorded.levels.isEmpty() && maxLevel(recorded.levels.last()) <= 0.001,
                             timing.silenceMs + 40 * timing.idleTickMs + 2000);
    QTest::qWait(timing.idleTickMs * 5 / 2);   // two more idle ticks: the decay has come to rest

    const QList<BandValues> &levels = recorded.levels;
    const QList<qint64> &times = recorded.times;
    QVERIFY2(maxLevel(levels.first()) > 0.9, describe(levels).constData());
    // The data brought one recomputation; every later emission is a decay step.
    const int steps = levels.size() - 1;
    const int expectedSteps = int(std::ceil(std::log(0.001 / maxLevel(levels.first())) / std::log(0.8)));
    QCOMPARE(steps, expectedSteps);
    for (int i = 1; i < levels.size(); ++i) {
        QVERIFY2(sameLevels(levels.at(i), BandValues{levels.at(i - 1).low * 0.8, levels.at(i - 1).mid * 0.8,
                                                     levels.at(i - 1).high * 0.8}),
                 qPrintable(QString::number(i)));
    }
    // First decay on the first idle tick after the silence (the margin of
    // 40 ms past the tick allows for a coarse timer and a busy machine).
    const qint64 firstDecay = times.at(1) - times.at(0);
    QVERIFY2(firstDecay >= timing.silenceMs && firstDecay <= timing.silenceMs + timing.idleTickMs + 40,
             qPrintable(QString::number(firstDecay)));
    const double meanTick = double(times.last() - times.at(1)) / (steps - 1);
    QVERIFY2(meanTick >= timing.idleTickMs - 10 && meanTick <= timing.idleTickMs + 15,
             qPrintable(QString::number(meanTick)));
}

QTEST_GUILESS_MAIN(TestMeterCapture)
#include "tst_metercapture.moc"
