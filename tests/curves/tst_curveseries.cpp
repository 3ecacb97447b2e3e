/*
 * Checks CurveSeries by appending samples and reading back its parallel lists of times and metric
 * values. Each test builds its own series, so no state passes between them. append takes a time in
 * milliseconds, a distance in centimetres and four angles in hundredths of a degree, while the
 * lists hold metres and degrees. The tests pin down how a missing angle is filled, how old points
 * are trimmed by count and by age, and how sequence numbers move with that trimming.
 */
#include "curves/curveseries.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace uwb;

class TestCurveSeries : public QObject
{
    Q_OBJECT

private slots:
    void unitsAndParallelLists();
    void missingFirstAnglesAreNaN_data();
    void missingFirstAnglesAreNaN();
    void droppedAngleHoldsLastValid();
    void anglesAreIndependent();
    void countLimitDropsOldest();
    void ageLimitAfterLongGap();
    void ageLimitBoundary();
    void sequenceNumbersFollowTrim();
    void extremeTimestamps();
};

void TestCurveSeries::unitsAndParallelLists()
{
    CurveSeries s;
    s.append(1000, 253, 1234, -567, 9000, -9000);
    QCOMPARE(s.size(), 1);
    QCOMPARE(s.times().front(), qint64(1000));
    QCOMPARE(s.values(MetricDistance).front(), 2.53);
    QCOMPARE(s.values(MetricRespAzimuth).front(), 12.34);
    QCOMPARE(s.values(MetricRespElevation).front(), -5.67);
    QCOMPARE(s.values(MetricInitAzimuth).front(), 90.0);
    QCOMPARE(s.values(MetricInitElevation).front(), -90.0);
    // Index i must mean the same sample in the times and in every metric list, so their lengths
    // may never differ.
    for (int m = 0; m < kCurveMetricCount; ++m)
        QCOMPARE(int(s.values(m).size()), s.size());
}

void TestCurveSeries::missingFirstAnglesAreNaN_data()
{
    // QFETCH looks the column up by this name, so it must match the variable in the test body.
    QTest::addColumn<int>("angle");
    QTest::newRow("zero") << 0;
    QTest::newRow("absent marker") << kAngleAbsent;
}

void TestCurveSeries::missingFirstAnglesAreNaN()
{
    QFETCH(int, angle);
    CurveSeries s;
    s.append(1000, 250, angle, angle, angle, angle);
    for (int m = MetricRespAzimuth; m <= MetricInitElevation; ++m)
        QVERIFY(std::isnan(s.values(m).front()));
    QCOMPARE(s.values(MetricDistance).front(), 2.5);
    for (int a = 0; a < 4; ++a)
        QVERIFY(!s.hasLastValid(a));
}

void TestCurveSeries::droppedAngleHoldsLastValid()
{
    CurveSeries s;
    s.append(1000, 250, 1500, 0, 0, 0);
    s.append(1100, 251, 0, 0, 0, 0);
    s.append(1200, 252, kAngleAbsent, 0, 0, 0);
    // A negative reading is valid and replaces the held value: -2000 becomes -20.0.
    s.append(1300, 253, -2000, 0, 0, 0);
    const auto &az = s.values(MetricRespAzimuth);
    QCOMPARE(az[0], 15.0);
    QCOMPARE(az[1], 15.0);
    QCOMPARE(az[2], 15.0);
    QCOMPARE(az[3], -20.0);
    QVERIFY(s.hasLastValid(0));
    QCOMPARE(s.lastValid(0), -20.0);
}

void TestCurveSeries::anglesAreIndependent()
{
    CurveSeries s;
    s.append(1000, 250, 0, 300, 0, 0);
    s.append(1100, 250, 100, 0, 0, 0);
    // The first azimuth arrives with the second sample and is not filled in backwards, while
    // elevation 3.0 is carried forwards.
    QVERIFY(std::isnan(s.values(MetricRespAzimuth)[0]));
    QCOMPARE(s.values(MetricRespAzimuth)[1], 1.0);
    QCOMPARE(s.values(MetricRespElevation)[1], 3.0);
    QVERIFY(std::isnan(s.values(MetricInitAzimuth)[1]));
}

void TestCurveSeries::countLimitDropsOldest()
{
    CurveSeries s;
    // 30001 samples 9 ms apart: all within five minutes (270 s).
    for (int i = 0; i <= kCurveMaxPoints; ++i)
        s.append(1000000 + qint64(i) * 9, 100 + i, 100, 100, 100, 100);
    // The loop appends one sample more than the limit, so only i = 0 is dropped and the front
    // distance is 101 cm.
    QCOMPARE(s.size(), kCurveMaxPoints);
    QCOMPARE(s.times().front(), qint64(1000000 + 9));
    QCOMPARE(s.values(MetricDistance).front(), 1.01);
    QCOMPARE(s.times().back(), qint64(1000000) + qint64(kCurveMaxPoints) * 9);
    for (int m = 0; m < kCurveMetricCount; ++m)
        QCOMPARE(int(s.values(m).size()), kCurveMaxPoints);
}

void TestCurveSeries::ageLimitAfterLongGap()
{
    CurveSeries s;
    for (int i = 0; i < 50; ++i)
        s.append(1000 + i * 10, 250, 100, 0, 0, 0);
    // The previous sample is at 1490, so all 50 points pass the age limit in a single append.
    s.append(1000 + 49 * 10 + 300001, 300, 0, 0, 0, 0);
    QCOMPARE(s.size(), 1);
    QCOMPARE(s.values(MetricDistance).front(), 3.0);
    // The held angle survives the trim of the points it came from.
    QCOMPARE(s.values(MetricRespAzimuth).front(), 1.0);
}

void TestCurveSeries::ageLimitBoundary()
{
    CurveSeries s;
    s.append(1000, 250, 0, 0, 0, 0);
    s.append(301000, 250, 0, 0, 0, 0); // exactly 300000 ms newer: kept
    QCOMPARE(s.size(), 2);
    s.append(301001, 250, 0, 0, 0, 0); // now the first is older than 300000 ms
    QCOMPARE(s.size(), 2);
    QCOMPARE(s.times().front(), qint64(301000));
}

void TestCurveSeries::sequenceNumbersFollowTrim()
{
    CurveSeries s;
    QCOMPARE(s.firstSeq(), qint64(0));
    // The samples span about 30 s, so the count limit alone trims them: five dropped points move
    // firstSeq to 5.
    for (int i = 0; i < kCurveMaxPoints + 5; ++i)
        s.append(i, 250, 0, 0, 0, 0);
    QCOMPARE(s.firstSeq(), qint64(5));
    QCOMPARE(s.endSeq(), qint64(kCurveMaxPoints + 5));
}

void TestCurveSeries::extremeTimestamps()
{
    CurveSeries s;
    s.append(std::numeric_limits<qint64>::min(), std::numeric_limits<int>::min(), 1, 1, 1, 1);
    s.append(std::numeric_limits<qint64>::min() + 5, std::numeric_limits<int>::max(), 1, 1, 1, 1);
    QCOMPARE(s.size(), 2);
    // The distance from the smallest to the largest qint64 does not fit in a qint64, so a plain
    // subtraction would overflow; both old points must still count as too old.
    s.append(std::numeric_limits<qint64>::max(), 100, 1, 1, 1, 1);
    QCOMPARE(s.size(), 1);
}

QTEST_APPLESS_MAIN(TestCurveSeries)
#include "tst_curveseries.moc"
