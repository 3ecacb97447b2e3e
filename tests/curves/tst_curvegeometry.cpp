/*
 * Fixes with worked numbers the arithmetic that places a time curve on a plot: the plot rectangle
 * within a widget, the value range, the reference lines and their rows, the zoom steps of the
 * wheel, the first sample in the time window and the position of a sample. The functions are
 * called directly with plain values and need neither a widget nor an application object. The tests
 * share no state, so their order does not matter.
 */
#include "curves/curvegeometry.h"

#include <QTest>

#include <cmath>
#include <limits>
#include <vector>

using namespace uwb;

class TestCurveGeometry : public QObject
{
    Q_OBJECT

private slots:
    void plotRect_data();
    void plotRect();
    void titleLine();
    void valueRange_data();
    void valueRange();
    void nonFiniteRangeIsInvalid_data();
    void nonFiniteRangeIsInvalid();
    void referenceLines_data();
    void referenceLines();
    void referenceLineRows();
    void wheelSteps();
    void wheelLimits();
    void visibleWindowEndsAtNewestSample();
    void pointMapping();
};

void TestCurveGeometry::plotRect_data()
{
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::addColumn<QRect>("expected");
    QTest::addColumn<int>("right");
    QTest::addColumn<int>("bottom");
    // The margins take 74 pixels of width and 66 of height, and neither side falls below 10: 84 −
    // 74 and 76 − 66 are exactly 10, while 1384 × 500 leaves 1310 × 434. The right and bottom
    // columns are QRect's inclusive edges, such as 24 + 434 − 1 = 457.
    QTest::newRow("tiny 80x70") << 80 << 70 << QRect(56, 24, 10, 10) << 65 << 33;
    QTest::newRow("exact minimum 84x76") << 84 << 76 << QRect(56, 24, 10, 10) << 65 << 33;
    QTest::newRow("page size") << 1384 << 500 << QRect(56, 24, 1310, 434) << 1365 << 457;
    QTest::newRow("zero") << 0 << 0 << QRect(56, 24, 10, 10) << 65 << 33;
}

void TestCurveGeometry::plotRect()
{
    QFETCH(int, w);
    QFETCH(int, h);
    QFETCH(QRect, expected);
    QFETCH(int, right);
    QFETCH(int, bottom);
    const QRect r = plotRectFor(w, h);
    QCOMPARE(r, expected);
    QCOMPARE(r.right(), right);
    QCOMPARE(r.bottom(), bottom);
}

void TestCurveGeometry::titleLine()
{
    // The qualifier is needed despite the using directive: inside this class the plain name finds
    // the test method itself.
    QCOMPARE(uwb::titleLine(QStringLiteral("距离 曲线 (基站 0x0001)"), 30000),
             QStringLiteral("距离 曲线 (基站 0x0001)  |  时间窗 30.0 s"));
    // The window is shown with one decimal, rounded: 2060 ms is 2.06 s and reads 2.1.
    QCOMPARE(uwb::titleLine(QStringLiteral("UWB曲线数据"), 2060), QStringLiteral("UWB曲线数据  |  时间窗 2.1 s"));
}

void TestCurveGeometry::valueRange_data()
{
    QTest::addColumn<bool>("fixed");
    QTest::addColumn<double>("dataMin");
    QTest::addColumn<double>("dataMax");
    QTest::addColumn<double>("lo");
    QTest::addColumn<double>("hi");
    // A span of zero would leave nothing to scale by, so both ends move out by 1: 2.5 becomes 1.5
    // to 3.5.
    QTest::newRow("flat distance 2.5") << false << 2.5 << 2.5 << 1.5 << 3.5;
    QTest::newRow("flat zero") << false << 0.0 << 0.0 << -1.0 << 1.0;
    // An almost empty span of 1e-11 is widened like a flat one, while the 0.001 of the next row is
    // kept; the limit lies between them.
    QTest::newRow("tiny span widens") << false << 100.0 << 100.0 + 1e-11 << 99.0 << 101.0 + 1e-11;
    QTest::newRow("real span kept") << false << 1.0 << 1.001 << 1.0 << 1.001;
    QTest::newRow("fixed angle range ignores data") << true << 3.0 << 3.0 << -90.0 << 90.0;
}

void TestCurveGeometry::valueRange()
{
    QFETCH(bool, fixed);
    QFETCH(double, dataMin);
    QFETCH(double, dataMax);
    QFETCH(double, lo);
    QFETCH(double, hi);
    const ValueRange r = valueRangeFor(fixed, -90.0, 90.0, dataMin, dataMax);
    QVERIFY(r.valid);
    QCOMPARE(r.lo, lo);
    QCOMPARE(r.hi, hi);
    QCOMPARE(QString::number(valueRangeFor(false, 0, 0, 2.5, 2.5).lo, 'f', 2), QStringLiteral("1.50"));
}

void TestCurveGeometry::nonFiniteRangeIsInvalid_data()
{
    QTest::addColumn<double>("dataMin");
    QTest::addColumn<double>("dataMax");
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("inf max") << 1.0 << inf;
    QTest::newRow("-inf min") << -inf << 1.0;
    // The result must be marked invalid even when only one end is not finite.
    QTest::newRow("nan") << std::nan("") << 1.0;
}

void TestCurveGeometry::nonFiniteRangeIsInvalid()
{
    QFETCH(double, dataMin);
    QFETCH(double, dataMax);
    QVERIFY(!valueRangeFor(false, 0, 0, dataMin, dataMax).valid);
}

void TestCurveGeometry::referenceLines_data()
{
    QTest::addColumn<double>("lo");
    QTest::addColumn<double>("hi");
    QTest::addColumn<QVector<double>>("expected");
    // Multiples of 30 from the top down, so the order counts in the comparison. 90 and -90 are
    // left out although they lie in the range.
    QTest::newRow("angle range") << -90.0 << 90.0 << QVector<double>{60, 30, 0, -30, -60};
    QTest::newRow("data span 0..45") << 0.0 << 45.0 << QVector<double>{30, 0};
    QTest::newRow("bounds inclusive") << -30.0 << 60.0 << QVector<double>{60, 30, 0, -30};
    QTest::newRow("none inside") << 1.0 << 29.0 << QVector<double>{};
    QTest::newRow("inverted") << 90.0 << -90.0 << QVector<double>{};
    // lo has to be below hi: 30 lies on both bounds here, yet no line is expected.
    QTest::newRow("empty span") << 30.0 << 30.0 << QVector<double>{};
}

void TestCurveGeometry::referenceLines()
{
    QFETCH(double, lo);
    QFETCH(double, hi);
    QFETCH(QVector<double>, expected);
    QCOMPARE(referenceLinesFor(lo, hi), expected);
}

void TestCurveGeometry::referenceLineRows()
{
    const QRect p(56, 24, 110, 110); // bottom 133
    // 133 − 110 × 1 = 23, one row above the rectangle's top, because bottom() is top + height − 1.
    // Code that draws the highest value has to allow for that row.
    QCOMPARE(referenceLineY(p, 90, -90, 90), 23);
    QCOMPARE(referenceLineY(p, -90, -90, 90), 133);
    QCOMPARE(referenceLineY(p, 0, -90, 90), 78);  // 133 − 110 × 0.5 = 78
    QCOMPARE(referenceLineY(p, 30, -90, 90), 59); // 133 − 73.33… = 59.67 → 59
    const double big = std::numeric_limits<double>::max();
    const int y = referenceLineY(p, 0, -big, big); // the span overflows: only stay on the plot
    QVERIFY(y >= 23 && y <= 133);
}

void TestCurveGeometry::wheelSteps()
{
    // Forward multiplies the window by 0.8, backward by 1.25: 30000 becomes 24000 or 37500.
    QCOMPARE(windowAfterWheel(30000, 120), 24000);
    QCOMPARE(windowAfterWheel(24000, 120), 19200);
    QCOMPARE(windowAfterWheel(30000, -120), 37500);
    QCOMPARE(windowAfterWheel(30000, 0), 30000);
    QCOMPARE(windowAfterWheel(30000, 1), 24000); // only the sign matters
}

void TestCurveGeometry::wheelLimits()
{
    int w = 30000;
    QVector<int> forward;
    // Far more turns than needed: 30000 passes through 2576 and 2060 and reaches the floor at the
    // 13th step.
    for (int i = 0; i < 40; ++i) {
        w = windowAfterWheel(w, 120);
        forward.push_back(w);
    }
    QCOMPARE(forward.first(), 24000);
    QCOMPARE(forward.last(), kMinWindowMs);
    // Each step cuts to whole milliseconds before the next one starts from it, as in 12288 × 0.8 =
    // 9830.4, which gives 9830.
    for (int i = 1; i < forward.size(); ++i)
        QVERIFY(forward[i] == kMinWindowMs || forward[i] == int(forward[i - 1] * 0.8));
    QCOMPARE(windowAfterWheel(2000, 120), 2000);
    QCOMPARE(windowAfterWheel(2060, 120), 2000); // 1648 is below the floor

    for (int i = 0; i < 40; ++i)
        w = windowAfterWheel(w, -120);
    QCOMPARE(w, kMaxWindowMs);
    // 279387 × 1.25 is about 349234, above the ceiling, so the step ends on the ceiling itself.
    QCOMPARE(windowAfterWheel(279387, -120), 300000);
    QCOMPARE(windowAfterWheel(300000, -120), 300000);
}

void TestCurveGeometry::visibleWindowEndsAtNewestSample()
{
    // The window ends at the newest sample (41000), not at any clock: start 11000.
    const std::vector<qint64> times{1000, 5000, 10000, 40000, 41000};
    // 41000 − 30000 = 11000, and 40000 at index 3 is the first time not before it.
    QCOMPARE(firstVisibleIndex(times, 30000), 3);
    const std::vector<qint64> onEdge{1000, 10999, 11000, 41000};
    QCOMPARE(firstVisibleIndex(onEdge, 30000), 2); // a point exactly at the start is visible
    const std::vector<qint64> single{7};
    QCOMPARE(firstVisibleIndex(single, 2000), 0);
    // With no samples the answer is -1, so a caller must test it before using it as an index.
    QCOMPARE(firstVisibleIndex(std::vector<qint64>{}, 2000), -1);
}

void TestCurveGeometry::pointMapping()
{
    const QRect p(56, 24, 100, 50);
    // The earliest time and the lowest value land on the left column and on bottom(), 24 + 50 − 1
    // = 73.
    const QPointF left = curvePoint(p, 1000, 1000, 2000, -90, -90, 90);
    QCOMPARE(left, QPointF(56, 73));
    // The end of the window maps to left + width = 156, one past right(), and the highest value to
    // 73 − 50 = 23.
    const QPointF right = curvePoint(p, 3000, 1000, 2000, 90, -90, 90);
    QCOMPARE(right, QPointF(156, 23));
    // A time before the start and a value above the range are held at the plot's edge instead of
    // being drawn outside it.
    const QPointF clamped = curvePoint(p, 500, 1000, 2000, 500, -90, 90);
    QCOMPARE(clamped, QPointF(56, 23));
}

QTEST_APPLESS_MAIN(TestCurveGeometry)
#include "tst_curvegeometry.moc"
