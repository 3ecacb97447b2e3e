#include "curves/curveseries.h"
#include "curves/windowstats.h"

#include <QTest>

#include <cmath>

using namespace uwb;

namespace {

// The counted values in the figures' unit, ascending, each as often as it was counted.
std::vector<double> listed(const StatsTally &tally)
{
    std::vector<double> out;
    tally.forEach([&out](qint32 units, qint64 count) { out.insert(out.end(), std::size_t(count), units / 100.0); });
    return out;
}

StatsTally tallied(const std::vector<double> &values)
{
    StatsTally tally;
    for (const double v : values)
        tally.add(qint32(std::llround(v * 100.0)));
    return tally;
}

} // namespace

class TestWindowStats : public QObject
{
    Q_OBJECT

private slots:
    void windowStartsAtItsEdge();
    void heldAnglesAreNotReadings();
    void bins_data();
    void bins();
    void everyValueLandsInABin();
};

void TestWindowStats::windowStartsAtItsEdge()
{
    CurveSeries s;
    for (int i = 0; i < 10; ++i)
        s.append(1000 + 100 * i, 100 + i, 0, 0, 0, 0);
    StatsTally values;
    collectWindowValues(s, MetricDistance, 1500, values);
    QCOMPARE(listed(values), (std::vector<double>{1.05, 1.06, 1.07, 1.08, 1.09}));
    values.clear();
    collectWindowValues(s, MetricDistance, 5000, values);
    QCOMPARE(values.count(), qint64(0));
    const SummaryStats all = windowStats(s, MetricDistance, 0, 1.0, values);
    QCOMPARE(all.count, qint64(10));
    QCOMPARE(all.min, 1.0);
    QCOMPARE(all.max, 1.09);
    QVERIFY(all.hasReference);
}

void TestWindowStats::heldAnglesAreNotReadings()
{
    CurveSeries s;
    s.append(1, 100, 0, 0, 0, 0);           // no angle yet
    s.append(2, 100, 1000, -500, 0, 0);
    s.append(3, 100, 0, kAngleAbsent, 0, 0); // held on the curve
    s.append(4, 100, 3000, 0, 0, 0);
    QCOMPARE(s.values(MetricRespAzimuth).at(2), 10.0);
    QVERIFY(!s.carriesValue(MetricRespAzimuth, 2));
    QVERIFY(s.carriesValue(MetricRespAzimuth, 1));
    QVERIFY(s.carriesValue(MetricDistance, 0));
    StatsTally values;
    collectWindowValues(s, MetricRespAzimuth, 0, values);
    QCOMPARE(listed(values), (std::vector<double>{10.0, 30.0}));
    values.clear();
    collectWindowValues(s, MetricRespElevation, 0, values);
    QCOMPARE(listed(values), (std::vector<double>{-5.0}));
    values.clear();
    collectWindowValues(s, MetricInitAzimuth, 0, values);
    QCOMPARE(values.count(), qint64(0));
    // The marks follow the front trim.
    CurveSeries big;
    for (int i = 0; i < kCurveMaxPoints + 3; ++i)
        big.append(i, 100, i % 2 ? 100 : 0, 0, 0, 0);
    QCOMPARE(big.size(), kCurveMaxPoints);
    QVERIFY(big.carriesValue(MetricRespAzimuth, 0)); // point 3 was odd
    QVERIFY(!big.carriesValue(MetricRespAzimuth, 1));
}

void TestWindowStats::bins_data()
{
    QTest::addColumn<std::vector<double>>("values");
    QTest::addColumn<int>("binCount");
    QTest::addColumn<double>("lo");
    QTest::addColumn<double>("width");
    QTest::newRow("none") << std::vector<double>{} << 0 << 0.0 << 0.0;
    // A span of 0 cannot be divided into bins, so equal values share one bin of width 0.01 centred
    // on them, here 1.995 to 2.005.
    QTest::newRow("one value") << std::vector<double>{2.0} << 1 << 1.995 << 0.01;
    QTest::newRow("equal small values") << std::vector<double>{0.0, 0.0} << 1 << -0.005 << 0.01;
    // Std 1.2910, Scott 3.49 * 1.2910 / 4^(1/3) = 2.8383: span 3 takes 2 bins.
    QTest::newRow("four") << std::vector<double>{1.0, 2.0, 3.0, 4.0} << 2 << 1.0 << 1.5;
    // 0 … 999: std 288.82, Scott 100.80, span 999 takes 10 bins.
    std::vector<double> ramp;
    for (int i = 0; i < 1000; ++i)
        ramp.push_back(i);
    QTest::newRow("ramp") << ramp << 10 << 0.0 << 99.9;
    // Two far outliers around a tight cluster stay at the bin limit.
    std::vector<double> spread(5000, 1.0);
    spread.front() = -1000.0;
    spread.back() = 1000.0;
    // The std is about 20, so Scott's rule gives a width near 4.08 and would need about 490 bins
    // for the span of 2000. The limit widens them to 50 instead.
    QTest::newRow("capped") << spread << kMaxHistogramBins << -1000.0 << 50.0;
}

void TestWindowStats::bins()
{
    QFETCH(std::vector<double>, values);
    const StatsTally tally = tallied(values);
    const HistogramBins b = histogramBins(tally, tally.summary({}));
    QTEST(int(b.counts.size()), "binCount");
    QFETCH(double, lo);
    QFETCH(double, width);
    QVERIFY2(std::abs(b.lo - lo) < 1e-9, qPrintable(QString::number(b.lo)));
    QVERIFY2(std::abs(b.width - width) < 1e-9, qPrintable(QString::number(b.width)));
}

void TestWindowStats::everyValueLandsInABin()
{
    const StatsTally values = tallied({1.0, 1.5, 2.0, 2.0, 3.0, 4.0});
    const HistogramBins b = histogramBins(values, values.summary({}));
    QCOMPARE(b.counts.size(), 2); // std 1.0840, Scott 2.0822, span 3
    QCOMPARE(b.counts.at(0), 4);  // [1, 2.5)
    QCOMPARE(b.counts.at(1), 2);  // [2.5, 4], the maximum included
    QCOMPARE(b.maxCount(), 4);
}

// No widgets are used, so an application object without a GUI is enough.
QTEST_GUILESS_MAIN(TestWindowStats)
#include "tst_windowstats.moc"
