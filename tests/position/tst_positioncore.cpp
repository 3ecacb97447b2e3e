#include "position/positioncore.h"

#include <QDateTime>
#include <QTest>

using namespace uwb;

class TestPositionCore : public QObject
{
    Q_OBJECT

private slots:
    void rateWindowElevenSamplesOverOneSecond()
    {
        RateWindow w;
        double rate = -1.0;
        QVERIFY(!advanceRateWindow(w, 10000, rate));
        // The first call opened the window at 10000 ms; these nine reach 10900 ms and leave it
        // open.
        for (int i = 1; i <= 9; ++i)
            QVERIFY(!advanceRateWindow(w, 10000 + i * 100, rate));
        QCOMPARE(rate, -1.0); // unchanged until the window closes
        QVERIFY(advanceRateWindow(w, 11000, rate));
        // The closing sample counts too: 1 + 9 + 1 = 11 samples over 1.000 s give 11.0.
        QCOMPARE(rate, 11.0);
        // The closing sample belongs to the old window; the next window starts empty.
        QCOMPARE(w.count, 0);
        // The new window begins at the closing sample's time although that sample is not counted
        // in it, so no time is lost between windows.
        QCOMPARE(w.startMs, qint64(11000));
    }

    void rateWindowNeedsMoreThan999Ms()
    {
        RateWindow w;
        double rate = 0.0;
        advanceRateWindow(w, 5000, rate);
        // 999 ms after the start the window is still open; at 1000 ms it closes with three
        // samples, which gives 3.0.
        QVERIFY(!advanceRateWindow(w, 5999, rate));
        QVERIFY(advanceRateWindow(w, 6000, rate));
        QCOMPARE(rate, 3.0);
    }

    void holdAndFlip_data()
    {
        QTest::addColumn<qint32>("incoming");
        QTest::addColumn<qint32>("stored");
        QTest::addColumn<qint32>("held");
        QTest::addColumn<qint32>("flipped");
        QTest::newRow("new value") << 1234 << 500 << 1234 << -1234;
        // holdAngle() treats 0 like the absent marker, as no new value. A real reading of exactly
        // 0° therefore cannot replace a stored angle.
        QTest::newRow("zero keeps stored") << 0 << 500 << 500 << -500;
        QTest::newRow("absent keeps stored") << kAngleAbsent << -700 << -700 << 700;
        // With nothing stored either, the marker itself comes back, and flipAngle() must pass it
        // on unchanged.
        QTest::newRow("nothing known") << 0 << kAngleAbsent << kAngleAbsent << kAngleAbsent;
    }
    void holdAndFlip()
    {
        QFETCH(qint32, incoming);
        QFETCH(qint32, stored);
        QFETCH(qint32, held);
        QFETCH(qint32, flipped);
        QCOMPARE(holdAngle(incoming, stored), held);
        QCOMPARE(flipAngle(held, true), flipped);
        QCOMPARE(flipAngle(held, false), held);
    }

    void texts_data()
    {
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("expected");
        // The texts are produced while the rows are built, so texts() only compares strings and a
        // new format needs no more than a new row.
        QTest::newRow("mac") << macText(0x00a1) << "0x00a1";
        QTest::newRow("mac upper digits lower") << macText(0xBEEF) << "0xbeef";
        QTest::newRow("angle") << angleCellText(-4512) << "-45.12°";
        QTest::newRow("angle absent") << angleCellText(kAngleAbsent) << "--";
        QTest::newRow("azimuth") << azimuthLabelText(3050) << "Az=30.50°";
        QTest::newRow("azimuth absent") << azimuthLabelText(kAngleAbsent) << "Az=--";
        QTest::newRow("distance") << distanceText(316) << "3.16 m";
        QTest::newRow("rate") << rateText(11.0) << "11.0 Hz";
        QTest::newRow("quality") << qualityText(0, -4530, 12, 100)
                                 << "CRC OK | ERR=0X0000 | RSSI=-45.30 DB | FC=12 | TOTAL=100";
        QTest::newRow("quality hex upper") << qualityText(0xab, 250, 0, 1)
                                           << "CRC OK | ERR=0X00AB | RSSI=2.50 DB | FC=0 | TOTAL=1";
        // 3000000000 is above 2147483647, so the total must stay 64 bits wide all the way into the
        // text.
        QTest::newRow("quality past 32 bits") << qualityText(0, 0, 1, Q_INT64_C(3000000000))
                                              << "CRC OK | ERR=0X0000 | RSSI=0.00 DB | FC=1 | TOTAL=3000000000";
        // The text negates y: 2 m ahead is stored as -2.0 and reads 2.00.
        QTest::newRow("mean position") << meanPositionText(QPointF(0.0, -2.0)) << "(0.00, 2.00) m";
        QTest::newRow("grid 0") << gridScaleText(0) << "0.1 m/格";
        QTest::newRow("grid 1") << gridScaleText(1) << "0.5 m/格";
        QTest::newRow("grid 2") << gridScaleText(2) << "1 m/格";
        QTest::newRow("grid 8") << gridScaleText(8) << "100 m/格";
        QTest::newRow("grid clamps") << gridScaleText(42) << "100 m/格";
        QTest::newRow("tag text") << peerLabelText(true, 0x1a2b, 200, 4550) << "T:1a2b  2.00 m  46°";
        // Half degrees round away from zero on both sides: 45.50° reads 46° and -45.50° reads
        // -46°. Only the tag form carries the address, in lower-case hex without a prefix.
        QTest::newRow("anchor text") << peerLabelText(false, 0x1a2b, 1234, -4550) << "12.34 m  -46°";
        QTest::newRow("hex2") << upperHex2(1) << "0X01";
        QTest::newRow("hex4") << upperHex4(0x00a1) << "0X00A1";
    }
    void texts()
    {
        QFETCH(QString, actual);
        QFETCH(QString, expected);
        QCOMPARE(actual, expected);
    }

    void gridScales()
    {
        QCOMPARE(metresPer100UnitsForIndex(kDefaultGridIndex), 2.5);
        // Five grid cells make 100 scene units, so the 0.1 m cell of index 0 gives 0.5 m and the
        // 100 m cell of index 8 gives 500 m.
        QCOMPARE(metresPer100UnitsForIndex(0), 0.5);
        QCOMPARE(metresPer100UnitsForIndex(8), 500.0);
        QCOMPARE(clampGridIndex(-3), 0);
    }

    void wrap_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("wrapped");
        QTest::newRow("inside") << 1000.0 << 1000.0;
        // Exactly 180° keeps its sign and does not become -180°.
        QTest::newRow("edge kept") << 18000.0 << 18000.0;
        QTest::newRow("over") << 35800.0 << -200.0;
        QTest::newRow("under") << -35800.0 << 200.0;
        // Five full turns have to come off here, so a single correction by 36000 would not be
        // enough.
        QTest::newRow("far over") << 36000.0 * 5 + 100.0 << 100.0;
    }
    void wrap()
    {
        QFETCH(double, value);
        QFETCH(double, wrapped);
        QCOMPARE(wrapAzimuthX100(value), wrapped);
    }

    void smoothingAcrossTheBackwardDirection()
    {
        PeerSmoothing s;
        // The first sample is taken over unsmoothed; each later one moves the value by 18 % of the
        // difference, so 200 then 300 gives 218.
        s.add(200, 17900);
        QCOMPARE(s.distanceCm, 200.0);
        QCOMPARE(s.azimuthX100, 17900.0);
        s.add(300, -17900);
        // The step is 2°, not 358°: 179° + 0.18 × 2° = 179.36°.
        QVERIFY(qAbs(s.azimuthX100 - 17936.0) < 1e-9);
        QVERIFY(qAbs(s.distanceCm - 218.0) < 1e-9);
        // Each repeat leaves 82 % of the remaining gap. After 40 of them the 164 hundredths still
        // open have shrunk to about 0.06, so the label rounds to -17900.
        for (int i = 0; i < 40; ++i)
            s.add(300, -17900);
        QVERIFY(qAbs(s.azimuthX100 - (-17900.0)) < 5.0);
        QCOMPARE(s.labelAzimuthX100(), -17900);
    }

    void labelRounding()
    {
        PeerSmoothing s;
        s.add(-5, -250);
        QCOMPARE(s.labelDistanceCm(), 0); // a non-positive smoothed distance reads 0
        QCOMPARE(s.labelAzimuthX100(), -250);
        // Rounding with floor(x + 0.5) would give -2 here.
        QCOMPARE(roundHalfAwayFromZero(-2.5), -3);
        QCOMPARE(roundHalfAwayFromZero(2.5), 3);
    }

    void geometry()
    {
        const QPointF ahead = positionMetres(200.0, 0.0);
        QCOMPARE(ahead.x(), 0.0);
        QCOMPARE(ahead.y(), -2.0);
        // At 2.5 m per 100 units, 2 m become 80 units, and ahead stays negative because scene y
        // grows downwards.
        QCOMPARE(metresToScene(ahead, 2.5), QPointF(0.0, -80.0));
        const QPointF right = positionMetres(100.0, 9000.0);
        // Sine and cosine of 90° are not exact in floating point, hence a tolerance instead of
        // equality.
        QVERIFY(qAbs(right.x() - 1.0) < 1e-12);
        QVERIFY(qAbs(right.y()) < 1e-12);
        const QPointF behind = positionMetres(100.0, 18000.0);
        QVERIFY(behind.y() > 0.99); // below the origin, outside the half view
        QCOMPARE(sceneToMetres(QPointF(0.0, -80.0), 2.5), QPointF(0.0, -2.0));
    }

    void textOffsetByColourParity()
    {
        const QPointF m(100.0, -50.0);
        // The text is centred on the point at 92 % of the way to the dot, with its bottom edge 3
        // units above it. An even colour index shifts it 4 units right and an odd one 4 left, so x
        // is 86 or 78.
        QCOMPARE(peerTextPosition(m, 20.0, 10.0, 0), QPointF(92.0 - 10.0 + 4.0, -46.0 - 10.0 - 3.0));
        QCOMPARE(peerTextPosition(m, 20.0, 10.0, 1), QPointF(92.0 - 10.0 - 4.0, -46.0 - 10.0 - 3.0));
        QCOMPARE(peerTextPosition(m, 20.0, 10.0, 2).x(), 86.0);
    }

    void hueFromMac()
    {
        QCOMPARE(peerHue(0), 0);
        QCOMPARE(peerHue(10), 10);
        // The hue is the address times 37, modulo 360. 65535 × 37 = 2424795 gives 195, and the
        // product needs more than 16 bits.
        QCOMPARE(peerHue(0xffff), (0xffff * 37) % 360);
    }

    void recordLineFields()
    {
        RangingSample s;
        s.cmd = 0x01;
        s.deviceType = 1;
        s.myMac = 0x00a1;
        s.peerMac = 0xbeef;
        s.preambleIndex = 10;
        s.distanceCm = 1234;
        s.angleRespAzimuth = -4512;
        // An absent angle is not left blank: the marker goes out as its raw number and again
        // divided by 100, so the column count stays fixed.
        s.angleRespElevation = kAngleAbsent;
        s.angleInitAzimuth = 0;
        s.angleInitElevation = 5;
        s.rssiX100 = -32768;
        s.frameCount = 255;
        s.crcOk = true;
        const qint64 t = 1714560000123;
        // The readable time is in the local zone, so the expected text is computed here, while the
        // millisecond column is the same everywhere.
        const QString expectedTime =
            QDateTime::fromMSecsSinceEpoch(t).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        QCOMPARE(recordLine(s, t),
                 expectedTime + QStringLiteral(",1714560000123,0X01,1,0X00A1,0XBEEF,10,1234,12.340,-4512,-45.120,"
                                               "-2147483648,-21474836.480,0,0.000,5,0.050,-32768,255,0X0000,1"));
        QCOMPARE(recordLine(s, t).split(QLatin1Char(',')).size(), 21);
        // The header must have as many columns as a record, so a new field has to be added to
        // both.
        QCOMPARE(recordHeaderLine().split(QLatin1Char(',')).size(), 21);
    }

    void localTimesMatchQDateTime_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::newRow("plain") << qint64(1714560000123);
        QTest::newRow("zero ms") << qint64(1714560001000);
        // Before the epoch the second must round down: -1501 ms is second -2 plus 499 ms.
        // Truncating would give second -1 and a negative remainder.
        QTest::newRow("before epoch") << qint64(-1501);
        QTest::newRow("epoch") << qint64(0);
    }
    void localTimesMatchQDateTime()
    {
        QFETCH(qint64, ms);
        LocalTimeTexts times;
        times.timeOfDay(ms + 3600000); // a cached other second must not leak into the answer
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms);
        QCOMPARE(times.dateTimeWithMs(ms), local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
        QCOMPARE(times.timeOfDay(ms), local.toString(QStringLiteral("HH:mm:ss")));
    }

    // The finest scale that keeps every point within the half extent on both axes.
    void gridIndexToFit_data()
    {
        QTest::addColumn<QVector<QPointF>>("metres");
        QTest::addColumn<int>("index");
        QTest::newRow("no peers") << QVector<QPointF>{} << -1;
        QTest::newRow("just at the edge of the finest") << QVector<QPointF>{{1.0, 0.0}} << 0;
        QTest::newRow("past it") << QVector<QPointF>{{0.0, -1.5}} << 1;
        QTest::newRow("twelve metres") << QVector<QPointF>{{0.5, -0.5}, {0.0, -12.0}} << 3;
        QTest::newRow("farthest sideways and behind") << QVector<QPointF>{{-30.0, 3.0}} << 4;
        QTest::newRow("beyond the coarsest") << QVector<QPointF>{{0.0, -5000.0}} << 8;
    }

    void gridIndexToFit()
    {
        QFETCH(QVector<QPointF>, metres);
        QFETCH(int, index);
        QCOMPARE(uwb::gridIndexToFit(metres, 200.0), index);
    }
};

QTEST_GUILESS_MAIN(TestPositionCore)
#include "tst_positioncore.moc"
