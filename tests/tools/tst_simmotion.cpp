// The simulated peers move like people carrying tags: within plausible ranges, without jumps,
// and the measurements show the faults a real radio shows, in about the intended shares.

#include "tools/simmotion.h"

#include <QTest>

#include <cmath>

using namespace sim;

// Steps a MotionModel by hand and checks it on two levels: track() gives the true state of a peer,
// and measure() turns that state into the integers a frame would carry. Each test seeds its own
// generator, so a failing run can be repeated with the same numbers. A test calls advance() first
// and then reads the model, because a track and a measurement can only be compared while both
// describe the same moment. The fault shares are set to zero where values are checked and left at
// their defaults where the faults are counted.
class TestSimMotion : public QObject
{
    Q_OBJECT

private slots:
    void tracksStayPlausibleAndSmooth_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<double>("step");
        // Each peer runs for 120 simulated seconds: about 6000 steps at 20 ms, 120000 at 1 ms and
        // 400 at 300 ms. The u suffix is needed because Qt Test requires the streamed type to
        // match the quint32 column.
        QTest::newRow("seed 1, 20 ms") << 1u << 0.02;
        QTest::newRow("seed 7, 1 ms") << 7u << 0.001;
        QTest::newRow("seed 42, 300 ms") << 42u << 0.3;
    }
    void tracksStayPlausibleAndSmooth()
    {
        QFETCH(quint32, seed);
        QFETCH(double, step);
        QRandomGenerator rng(seed);
        MotionModel model({0x2001, 0x2002, 0x2003}, rng);
        QCOMPARE(model.peerCount(), 3);
        double travelled = 0;
        for (int peer = 0; peer < 3; ++peer) {
            // This has to be a copy. A reference into the model could change during advance(), and
            // the differences below would then compare a value with itself.
            PeerTrack last = model.track(peer);
            for (double t = 0; t < 120.0; t += step) {
                model.advance(peer, step);
                const PeerTrack &now = model.track(peer);
                QVERIFY(now.distanceCm.value >= kMinDistanceCm && now.distanceCm.value <= kMaxDistanceCm);
                QVERIFY(std::abs(now.azimuthDeg.value) <= kMaxAzimuthDeg);
                QVERIFY(std::abs(now.elevationDeg.value) <= kMaxElevationDeg);
                QVERIFY(std::abs(now.peerAzimuthDeg.value) <= kMaxAzimuthDeg);
                QVERIFY(std::abs(now.peerElevationDeg.value) <= kMaxElevationDeg);
                // No value moves faster than its speed limit allows.
                QVERIFY(std::abs(now.distanceCm.value - last.distanceCm.value) <= kMaxDistanceSpeed * step + 1e-9);
                // The limit scales with the step, and 1e-9 only absorbs floating-point rounding.
                QVERIFY(std::abs(now.azimuthDeg.value - last.azimuthDeg.value) <= kMaxAzimuthSpeed * step + 1e-9);
                QVERIFY(std::abs(now.elevationDeg.value - last.elevationDeg.value)
                        <= kMaxElevationSpeed * step + 1e-9);
                // Absolute changes are summed, so walking to and fro counts in both directions.
                // The 1500 cm demanded after the loops is a total for all three peers, on average
                // 500 cm each in 120 s.
                travelled += std::abs(now.distanceCm.value - last.distanceCm.value);
                last = now;
            }
        }
        // And they do move: standing peers would make a dull map.
        QVERIFY2(travelled > 3 * 500.0, qPrintable(QString::number(travelled)));
    }

    void measurementsAreInWireUnits()
    {
        QRandomGenerator rng(3);
        MotionModel model({0x1001}, rng);
        MeasurementQuirks none;
        // With any of these shares above zero, an occasional frame would carry an error, a zero
        // distance or empty angles and break the checks below.
        none.errorShare = none.zeroDistanceShare = none.missingAngleShare = 0;
        Measurement last = model.measure(0, none);
        for (int i = 0; i < 5000; ++i) {
            model.advance(0, 0.02);
            const Measurement m = model.measure(0, none);
            const PeerTrack &t = model.track(0);
            QCOMPARE(m.errorCode, quint16(0));
            QVERIFY(m.distanceCm > 0);
            QVERIFY(std::abs(m.distanceCm - t.distanceCm.value) < 20);               // cm, noise of a few cm
            // An angle of 12.34 degrees is sent as 1234, so 600 allows 6 degrees of noise.
            QVERIFY(std::abs(m.azimuthX100 - t.azimuthDeg.value * 100) < 600);       // 0.01 degree
            QVERIFY(std::abs(m.elevationX100 - t.elevationDeg.value * 100) < 600);
            QVERIFY(m.rssiX100 < -3000 && m.rssiX100 > -12000);                      // dBm x 100
            QVERIFY(std::abs(m.distanceCm - last.distanceCm) < 40);                  // smooth from frame to frame
            last = m;
        }
    }

    void quirksAppearInTheirShares()
    {
        QRandomGenerator rng(11);
        MotionModel model({0x1001, 0x1002}, rng);
        const MeasurementQuirks quirks; // the defaults the simulator uses
        const int n = 40000;
        int errors = 0, zeroDistance = 0, missingAngles = 0;
        for (int i = 0; i < n; ++i) {
            model.advance(i % 2, 0.02);
            const Measurement m = model.measure(i % 2, quirks);
            errors += m.errorCode != 0;
            // Frames with an error code are left out, so a failed frame that also has distance 0
            // is not counted as both faults.
            zeroDistance += m.errorCode == 0 && m.distanceCm == 0;
            // One frame adds at most 1, even when both angle pairs are missing.
            missingAngles += (m.azimuthX100 == 0 && m.elevationX100 == 0)
                             || (m.peerAzimuthX100 == 0 && m.peerElevationX100 == 0);
        }
        // Accepts between half and double the expected count. A share of 0.01 would expect 400 of
        // 40000 frames and pass from 201 to 799.
        auto within = [n](int count, double share) { return count > share * n / 2 && count < share * n * 2; };
        QVERIFY2(within(errors, quirks.errorShare), qPrintable(QString::number(errors)));
        QVERIFY2(within(zeroDistance, quirks.zeroDistanceShare), qPrintable(QString::number(zeroDistance)));
        QVERIFY2(within(missingAngles, quirks.missingAngleShare), qPrintable(QString::number(missingAngles)));
    }

    void sameSeedSameRun()
    {
        // Two generators with equal seeds, one per model: with a shared one, the interleaved calls
        // would hand each model different numbers.
        QRandomGenerator a(5), b(5);
        MotionModel ma({1, 2}, a), mb({1, 2}, b);
        for (int i = 0; i < 500; ++i) {
            ma.advance(i % 2, 0.01);
            mb.advance(i % 2, 0.01);
            const Measurement x = ma.measure(i % 2, MeasurementQuirks());
            const Measurement y = mb.measure(i % 2, MeasurementQuirks());
            QCOMPARE(x.distanceCm, y.distanceCm);
            QCOMPARE(x.azimuthX100, y.azimuthX100);
            QCOMPARE(x.rssiX100, y.rssiX100);
        }
    }
};

QTEST_GUILESS_MAIN(TestSimMotion)
#include "tst_simmotion.moc"
