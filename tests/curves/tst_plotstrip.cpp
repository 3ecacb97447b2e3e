/*
 * Checks the arithmetic that lets a time plot scroll by moving its picture. windowLeftColumn()
 * turns the newest time into the number of the window's left pixel column, and stripX() places a
 * time relative to such a column. planStripMove() compares the state shown last with the next one
 * and returns the shift in pixels and the rectangles to redraw, or reports that a move is not
 * possible.
 */
#include "curves/plotstrip.h"

#include <QTest>

#include <limits>

class TestPlotStrip : public QObject
{
    Q_OBJECT

private slots:
    void leftColumnIsTheFirstWholeColumnInTheWindow_data();
    void leftColumnIsTheFirstWholeColumnInTheWindow();
    void laterLeftColumnShiftsEveryPointByWholePixels();
    void extremeTimesStayFinite();
    void moveRedrawsBothEndsOnly();
    void moveBackwardsOrTooFarIsRefused();
    void textsReachingIntoTheBandAreRedrawn();
};

void TestPlotStrip::leftColumnIsTheFirstWholeColumnInTheWindow_data()
{
    QTest::addColumn<qint64>("newest");
    QTest::addColumn<int>("windowMs");
    QTest::addColumn<int>("columns");
    QTest::addColumn<qint64>("expected");
    // (newest − window) × columns ÷ window, rounded up.
    QTest::newRow("exact") << qint64(60000) << 30000 << 1000 << qint64(1000);
    QTest::newRow("a little past a column") << qint64(60001) << 30000 << 1000 << qint64(1001);
    QTest::newRow("just before a column") << qint64(60029) << 30000 << 1000 << qint64(1001);
    // (29980 − 30000) × 2486 ÷ 30000 is about −1.66; rounding up goes toward zero here and gives
    // −1, not −2.
    QTest::newRow("window not yet full") << qint64(29980) << 30000 << 2486 << qint64(-1);
    QTest::newRow("far before time 0") << qint64(-40000) << 30000 << 300 << qint64(-700);
}

void TestPlotStrip::leftColumnIsTheFirstWholeColumnInTheWindow()
{
    QFETCH(qint64, newest);
    QFETCH(int, windowMs);
    QFETCH(int, columns);
    QFETCH(qint64, expected);
    const qint64 column = uwb::windowLeftColumn(newest, windowMs, columns);
    QCOMPARE(column, expected);
    // The newest point lands within a pixel left of the plot's right edge.
    const double newestX = uwb::stripX(newest, column, windowMs, columns);
    // Rounding the left column up moves the point left by less than a pixel: newest 60001 lies at
    // column 2000.03, and less 1001 that is 999.03.
    QVERIFY(newestX > columns - 1.0 && newestX <= columns);
}

void TestPlotStrip::laterLeftColumnShiftsEveryPointByWholePixels()
{
    const int windowMs = 30000;
    const int columns = 1777;
    for (qint64 t = 100000; t < 130000; t += 37) {
        const double a = uwb::stripX(t, 3000, windowMs, columns);
        const double b = uwb::stripX(t, 3007, windowMs, columns);
        if (a >= 7.0 && a < columns)
            QCOMPARE(b, a - 7.0);
    }
}

void TestPlotStrip::extremeTimesStayFinite()
{
    // At these ends lo − windowMs and hi × 4000 both leave the qint64 range, so plain integer
    // arithmetic would overflow.
    const qint64 lo = std::numeric_limits<qint64>::min();
    const qint64 hi = std::numeric_limits<qint64>::max();
    const qint64 a = uwb::windowLeftColumn(lo, 300000, 4000);
    const qint64 b = uwb::windowLeftColumn(hi, 2000, 4000);
    QVERIFY(a < 0);
    QVERIFY(b > 0);
    for (qint64 t : {lo, qint64(0), hi}) {
        for (qint64 c : {a, b}) {
            // Column a was computed for another window length, so just the bounds of the result
            // are checked, not its position.
            const double x = uwb::stripX(t, c, 2000, 4000);
            QVERIFY(x >= 0.0 && x <= 4000.0);
        }
    }
    // With no window to divide by, or no columns to draw in, the result is 0.
    QCOMPARE(uwb::windowLeftColumn(1000, 0, 100), qint64(0));
    QCOMPARE(uwb::stripX(1000, 0, 30000, 0), 0.0);
}

void TestPlotStrip::moveRedrawsBothEndsOnly()
{
    const QRect plot(56, 24, 1000, 300);
    // The band spans x 53 to 1060 and the plot 56 to 1055, so the outer redraw rectangles have to
    // reach the band's edges, beyond the plot's.
    const QRect band(53, 21, 1008, 307);
    uwb::StripState shown{500, 0.0, 999.6};
    uwb::StripState next{503, 0.0, 999.8};
    const uwb::StripMove move = uwb::planStripMove(band, plot, shown, next, 0);
    QVERIFY(move.possible);
    QCOMPARE(move.shift, 3);
    int drawn = 0;
    for (const QRect &r : move.redraw) {
        QCOMPARE(r.top(), band.top());
        QCOMPARE(r.bottom(), band.bottom());
        drawn += r.width();
    }
    // The left edge with the first point, and the newest end from where it was drawn last.
    QVERIFY(move.redraw.first().left() == band.left());
    QVERIFY(move.redraw.first().right() >= plot.left() + uwb::kStripMargin);
    QCOMPARE(move.redraw.last().right(), band.right());
    // The newest point was drawn at 999.6. After the shift of 3 those pixels sit at 996.6, and the
    // redraw has to begin at least the margin before them.
    QVERIFY(move.redraw.last().left() <= plot.left() + int(999.6 - 3) - uwb::kStripMargin);
    QVERIFY(drawn < 40);
    // A first point inside the plot (a window still filling) is drawn again where it was and is.
    shown.firstX = 400.0;
    next.firstX = 397.0;
    const uwb::StripMove filling = uwb::planStripMove(band, plot, shown, next, 0);
    QCOMPARE(filling.redraw.size(), 3);
    QVERIFY(filling.redraw.at(1).contains(QPoint(plot.left() + 397, band.top())));
}

void TestPlotStrip::moveBackwardsOrTooFarIsRefused()
{
    const QRect plot(56, 24, 1000, 300);
    const QRect band(53, 21, 1008, 307);
    const uwb::StripState shown{500, 0.0, 1000.0};
    QVERIFY(!uwb::planStripMove(band, plot, shown, {499, 0.0, 1000.0}, 0).possible);
    // A shift of 505 columns is just over half of the band's 1008.
    QVERIFY(!uwb::planStripMove(band, plot, shown, {500 + 505, 0.0, 1000.0}, 0).possible);
    QVERIFY(!uwb::planStripMove(QRect(), plot, shown, {501, 0.0, 1000.0}, 0).possible);
    const uwb::StripMove still = uwb::planStripMove(band, plot, shown, {500, 0.0, 1000.0}, 0);
    QVERIFY(still.possible);
    QCOMPARE(still.shift, 0);
}

void TestPlotStrip::textsReachingIntoTheBandAreRedrawn()
{
    const QRect plot(56, 24, 1000, 300);
    const QRect band(53, 21, 1008, 307);
    // The last argument is the right end of the texts, in the same coordinates as the band: the
    // first rectangle widens to end at pixel 140. The other tests pass 0, which lies left of the
    // band.
    const uwb::StripMove move = uwb::planStripMove(band, plot, {500, 0.0, 1000.0}, {502, 0.0, 1000.0}, 140);
    QCOMPARE(move.redraw.first().left(), band.left());
    QCOMPARE(move.redraw.first().right(), 140);
}

QTEST_APPLESS_MAIN(TestPlotStrip)
#include "tst_plotstrip.moc"
