/*
 * Checks how PlotSeries chooses the points to draw for a time window. Tests fill a series, ask
 * visible() for a width in columns and a window in milliseconds, and compare the reported window,
 * value span and kept indices with brute() and checkKept(), which work them out point by point
 * from the series' accessors. In the tests a sparse window leaves kept empty, while a dense one
 * fills it with the extremes of its pixel columns.
 */
#include "curves/plotseries.h"

#include <QTest>

#include <algorithm>
#include <cmath>

using uwb::PlotSeries;

namespace {

struct Brute
{
    int first = -1;
    double lowest = 0;
    double highest = 0;
};

// The visible window and its span, computed from scratch.
Brute brute(const PlotSeries &s, int windowMs)
{
    Brute b;
    if (s.isEmpty())
        return b;
    // The window ends at the newest point and its start is inclusive: a point exactly at newest −
    // windowMs is still visible.
    const qint64 start = s.time(s.size() - 1) - windowMs;
    b.first = 0;
    while (s.time(b.first) < start)
        ++b.first;
    b.lowest = b.highest = s.value(b.first);
    for (int i = b.first; i < s.size(); ++i) {
        b.lowest = std::min(b.lowest, s.value(i));
        b.highest = std::max(b.highest, s.value(i));
    }
    return b;
}

// Column of a point as the summary defines it.
qint64 columnOf(qint64 t, int columns, int windowMs)
{
    // Columns count from time 0, not from the window's left edge, so a point stays in its column
    // while the window moves. With 120 columns over 30000 ms a column is 250 ms wide and t = 1000
    // falls in column 4; floor keeps small negative times out of column 0.
    return qint64(std::floor(double(t) * columns / windowMs));
}

// Checks that kept lists, per column of the visible window, exactly its first, lowest,
// highest and last point.
void checkKept(const PlotSeries &s, int first, int columns, int windowMs, const std::vector<int> &kept)
{
    std::vector<int> expected;
    int i = first;
    while (i < s.size()) {
        const qint64 col = columnOf(s.time(i), columns, windowMs);
        int lo = i, hi = i, last = i;
        for (int j = i + 1; j < s.size() && columnOf(s.time(j), columns, windowMs) == col; ++j) {
            // Strict comparisons, so of equal values the earliest index counts.
            if (s.value(j) < s.value(lo))
                lo = j;
            if (s.value(j) > s.value(hi))
                hi = j;
            last = j;
        }
        // Candidates come in index order and repeats are dropped: a column of points 10 to 14 with
        // its highest at 10 and lowest at 12 gives 10, 10, 12, 14 and so 10, 12, 14.
        for (int k : {i, std::min(lo, hi), std::max(lo, hi), last}) {
            if (expected.empty() || expected.back() != k)
                expected.push_back(k);
        }
        i = last + 1;
    }
    // A failed QCOMPARE returns from this helper alone; the calling test is marked as failed but
    // runs on.
    QCOMPARE(kept, expected);
}

double wave(int i)
{
    // A slow sine plus a small jitter that repeats every 13 points, so neighbouring values differ.
    // The int product stays in range up to an i of about 271000.
    return std::sin(i * 0.013) * 20 + ((i * 7919) % 13) * 0.3;
}

} // namespace

class TestPlotSeries : public QObject
{
    Q_OBJECT

private slots:
    void emptySeries();
    void sparseWindowDrawsEveryPoint();
    void denseWindowKeepsColumnExtremes();
    void denseWindowBoundedByWidth();
    void streamingMatchesFreshSummary();
    void windowAndWidthChangesRebuild();
    void nanSpoilsTheSpan_data();
    void nanSpoilsTheSpan();
    void assignTakesCommonLength();
    void removeMoreThanHeld();
};

void TestPlotSeries::emptySeries()
{
    PlotSeries s;
    std::vector<int> kept;
    const auto v = s.visible(100, 30000, kept);
    QCOMPARE(v.first, -1);
    QVERIFY(kept.empty());
}

void TestPlotSeries::sparseWindowDrawsEveryPoint()
{
    PlotSeries s;
    for (int i = 0; i < 100; ++i)
        s.append(1000 + i * 1000, wave(i));
    std::vector<int> kept;
    const auto v = s.visible(100, 30000, kept);
    QVERIFY(!v.decimated);
    QVERIFY(kept.empty());
    const Brute b = brute(s, 30000);
    QCOMPARE(v.first, b.first);
    QCOMPARE(v.first, 69); // newest 100000, start 70000
    QCOMPARE(v.startMs, qint64(70000));
    QCOMPARE(v.lowest, b.lowest);
    QCOMPARE(v.highest, b.highest);
}

void TestPlotSeries::denseWindowKeepsColumnExtremes()
{
    PlotSeries s;
    // 60 s of points, 3 ms apart: about 10000 are visible, some 83 to a column.
    for (int i = 0; i < 20000; ++i)
        s.append(1700000000000 + i * 3, wave(i));
    std::vector<int> kept;
    const auto v = s.visible(120, 30000, kept);
    QVERIFY(v.decimated);
    const Brute b = brute(s, 30000);
    QCOMPARE(v.first, b.first);
    QCOMPARE(v.lowest, b.lowest);
    QCOMPARE(v.highest, b.highest);
    QCOMPARE(kept.front(), v.first);
    QCOMPARE(kept.back(), s.size() - 1);
    checkKept(s, v.first, 120, 30000, kept);
}

void TestPlotSeries::denseWindowBoundedByWidth()
{
    PlotSeries s;
    for (int i = 0; i < 30000; ++i)
        s.append(i * 10, wave(i));
    std::vector<int> kept;
    QVERIFY(s.visible(100, 300000, kept).decimated);
    // Four points per column; the window's edges may touch one column more.
    QVERIFY(kept.size() <= std::size_t(4 * 101));
}

void TestPlotSeries::streamingMatchesFreshSummary()
{
    // Appends and front trims keep the summary as a rebuild from scratch would make it,
    // including a column cut in two by a trim and a long gap in time.
    PlotSeries live;
    const int columns = 150;
    const int windowMs = 24000;
    qint64 t = 1700000000000;
    int next = 0;
    std::vector<int> kept;
    for (int round = 0; round < 60; ++round) {
        for (int k = 0; k < 173; ++k) {
            live.append(t, wave(next++));
            // The jump of 100 s after the first point of round 40 is longer than the 24 s window,
            // so the older points leave the view while the series still holds many of them.
            t += (round == 40 && k == 0) ? 100000 : 2;
        }
        // Leaves 6000, 5963 or 5926 points. A column is 160 ms or 80 points wide, so a trim can
        // end inside one.
        if (live.size() > 6000)
            live.removeFront(live.size() - 6000 + (round % 3) * 37);
        kept.clear();
        const auto v = live.visible(columns, windowMs, kept);

        PlotSeries fresh;
        fresh.assign(QVector<qint64>(live.times().cbegin(), live.times().cend()),
                     QVector<double>(live.values().cbegin(), live.values().cend()));
        std::vector<int> freshKept;
        const auto f = fresh.visible(columns, windowMs, freshKept);
        QCOMPARE(v.first, f.first);
        QCOMPARE(v.decimated, f.decimated);
        QCOMPARE(v.lowest, f.lowest);
        QCOMPARE(v.highest, f.highest);
        QCOMPARE(kept, freshKept);
        if (v.decimated)
            checkKept(live, v.first, columns, windowMs, kept);
    }
}

void TestPlotSeries::windowAndWidthChangesRebuild()
{
    PlotSeries s;
    for (int i = 0; i < 12000; ++i)
        s.append(i * 5, wave(i));
    std::vector<int> kept;
    // The result is not checked; the call makes those below follow one with another geometry.
    // Columns are 600 ms wide here, then 300, 120 and 48 ms.
    s.visible(100, 60000, kept);
    for (const auto &[columns, windowMs] : {std::pair{100, 30000}, std::pair{250, 30000}, std::pair{250, 12000}}) {
        kept.clear();
        const auto v = s.visible(columns, windowMs, kept);
        QVERIFY(v.decimated);
        checkKept(s, v.first, columns, windowMs, kept);
    }
}

void TestPlotSeries::nanSpoilsTheSpan_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("sparse") << 50;
    QTest::newRow("dense") << 5000;
}

void TestPlotSeries::nanSpoilsTheSpan()
{
    QFETCH(int, count);
    PlotSeries s;
    // std::min(1.0, NaN) gives 1.0, so a plain minimum would lose this single NaN; the span has to
    // come out as NaN instead.
    for (int i = 0; i < count; ++i)
        s.append(i, i == count / 2 ? std::nan("") : 1.0);
    std::vector<int> kept;
    const auto v = s.visible(10, 100000, kept);
    QVERIFY(std::isnan(v.lowest));
    QVERIFY(std::isnan(v.highest));
}

void TestPlotSeries::assignTakesCommonLength()
{
    PlotSeries s;
    s.assign({1, 2, 3}, {1.0, 2.0});
    QCOMPARE(s.size(), 2);
}

void TestPlotSeries::removeMoreThanHeld()
{
    PlotSeries s;
    for (int i = 0; i < 5000; ++i)
        s.append(i, wave(i));
    std::vector<int> kept;
    s.visible(10, 100000, kept);
    // A negative count removes nothing; one beyond the size empties the series.
    s.removeFront(-3);
    QCOMPARE(s.size(), 5000);
    s.removeFront(100000);
    QVERIFY(s.isEmpty());
    kept.clear();
    QCOMPARE(s.visible(10, 100000, kept).first, -1);
    s.append(7, 2.0); // usable again after being emptied
    QCOMPARE(s.visible(10, 100000, kept).first, 0);
}

QTEST_APPLESS_MAIN(TestPlotSeries)
#include "tst_plotseries.moc"
