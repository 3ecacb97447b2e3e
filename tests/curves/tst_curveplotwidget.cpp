/*
 * Tests the plot widget mainly by its pictures. Two widgets that reach the same data in different
 * ways, or draw with a shortcut on and off, have to give the same pixels; where thinning or crisp
 * drawing may change shades, the curve's extent or ink is compared within a tolerance. Data enters
 * through setSeries(), appendPoint() and removeFirstPoints(), and pictures are taken by rendering
 * into an image or, for the moved band, from the window's backing store. Reference curves are
 * drawn here from the uwb geometry functions.
 */
#include "curves/curvegeometry.h"
#include "curves/curveplotwidget.h"
#include "curves/plotseries.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QBackingStore>
#include <QPainterPath>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// Sends the event directly, so windowMs() can be read right after the call. The delta is the
// vertical angle, where 120 is one notch of a usual wheel; a positive one shortens the window. A
// failed QVERIFY leaves only this helper: the test is marked as failed, but its next lines still
// run.
void sendWheel(QWidget *w, int delta)
{
    QWheelEvent e(QPointF(20, 20), w->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, delta),
                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
    QVERIFY(e.isAccepted());
}

// Renders at a device pixel ratio, with the widget shifted by offset. The image grows by the
// offset so that nothing is cut off: 520 × 330 at ratio 2 and offset (3, 7) gives 1046 × 674
// pixels. It is filled first because a new QImage holds undefined pixels.
QImage renderAt(QWidget &w, qreal ratio, QPoint offset = QPoint())
{
    QImage img((w.size() + QSize(offset.x(), offset.y())) * ratio, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(ratio);
    img.fill(Qt::white);
    w.render(&img, offset);
    return img;
}

QImage render(QWidget &w)
{
    QImage img(w.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    w.render(&img);
    return img;
}

// Counts the pixels in which red, green or blue differs by more than tolerance; alpha is not
// compared. The loop takes its bounds from a, so b must be at least as large.
int countDifferentPixels(const QImage &a, const QImage &b, int tolerance)
{
    int differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QColor ca = a.pixelColor(x, y);
            const QColor cb = b.pixelColor(x, y);
            if (std::abs(ca.red() - cb.red()) > tolerance || std::abs(ca.green() - cb.green()) > tolerance
                || std::abs(ca.blue() - cb.blue()) > tolerance)
                ++differing;
        }
    }
    return differing;
}

} // namespace

class TestCurvePlotWidget : public QObject
{
    Q_OBJECT

private slots:
    void initialState();
    void emptyOrMismatchedDataShowsNoData();
    void nonFiniteVisibleValueShowsNoValidData();
    void onlyVisibleValuesSetTheRange();
    void wheelZoomsBetweenLimits();
    void zeroWheelDeltaKeepsWindow();
    void incrementalUpdatesMatchFullData();
    void decimatedCurveLooksTheSame();
    void tinyWidgetPaints();
    void timeCaptionClearsTheZeroTick();
    void extremeInputsPaint();
    void cachedBackgroundDrawsTheSamePixels();
    void largePlotsRepaintLessOften();
    void zigzagAtLargeWidthsLooksTheSame_data();
    void zigzagAtLargeWidthsLooksTheSame();
    void movedBandMatchesFullDrawing_data();
    void movedBandMatchesFullDrawing();
};

void TestCurvePlotWidget::initialState()
{
    CurvePlotWidget w;
    QCOMPARE(w.windowMs(), 30000);
    QCOMPARE(w.pointCount(), 0);
    QVERIFY(!w.fixedRange());
    QVERIFY(!w.showReferenceLines());
}

void TestCurvePlotWidget::emptyOrMismatchedDataShowsNoData()
{
    CurvePlotWidget w;
    QCOMPARE(w.placeholderText(), QStringLiteral("暂无数据"));
    // Two values against one time: a series whose lists differ in length counts as no data at all,
    // and is not cut to the shorter one.
    w.setSeries({1.0, 2.0}, {1000}, QStringLiteral("m"), QStringLiteral("t"), false, false, 0, 0);
    QCOMPARE(w.placeholderText(), QStringLiteral("暂无数据"));
    w.setSeries({1.0}, {1000}, QStringLiteral("m"), QStringLiteral("t"), false, false, 0, 0);
    QCOMPARE(w.placeholderText(), QString());
}

void TestCurvePlotWidget::nonFiniteVisibleValueShowsNoValidData()
{
    CurvePlotWidget w;
    const double inf = std::numeric_limits<double>::infinity();
    // Both samples lie inside the default window of 30 s, so the infinite one takes part in the
    // range.
    w.setSeries({1.0, inf}, {1000, 2000}, QStringLiteral("m"), QStringLiteral("t"), false, false, 0, 0);
    QCOMPARE(w.placeholderText(), QStringLiteral("暂无有效数据"));
    // With a fixed range the data's span does not matter.
    w.setSeries({1.0, inf}, {1000, 2000}, QStringLiteral("°"), QStringLiteral("t"), true, true, -90, 90);
    QCOMPARE(w.placeholderText(), QString());
    // An infinite value that has left the window no longer matters either.
    w.setSeries({inf, 1.0}, {1000, 1000 + 30001}, QStringLiteral("m"), QStringLiteral("t"), false, false, 0, 0);
    // The newest sample is at 31001, so the window starts at 1001, one millisecond after the
    // infinite sample.
    QCOMPARE(w.placeholderText(), QString());
}

void TestCurvePlotWidget::onlyVisibleValuesSetTheRange()
{
    // An old spike outside the window must not squash the visible curve: both pictures equal.
    CurvePlotWidget a;
    CurvePlotWidget b;
    a.resize(400, 320);
    b.resize(400, 320);
    // The newest sample will be at 64500, so the window starts at 34500: the spike at 0 is
    // outside, the first of the others at 40000 inside. If the spike counted, values between 2.0
    // and 2.4 would be drawn against a range up to 1000.
    QVector<double> values{1000.0};
    QVector<qint64> times{0};
    QVector<double> visibleValues;
    QVector<qint64> visibleTimes;
    for (int i = 0; i < 50; ++i) {
        values.push_back(2.0 + (i % 5) * 0.1);
        times.push_back(40000 + i * 500);
        visibleValues.push_back(values.back());
        visibleTimes.push_back(times.back());
    }
    a.setSeries(values, times, QStringLiteral("m"), QStringLiteral("t"), false, false, 0, 0);
    b.setSeries(visibleValues, visibleTimes, QStringLiteral("m"), QStringLiteral("t"), false, false, 0, 0);
    QCOMPARE(render(a), render(b));
}

void TestCurvePlotWidget::wheelZoomsBetweenLimits()
{
    CurvePlotWidget w;
    sendWheel(&w, 120);
    QCOMPARE(w.windowMs(), 24000);
    sendWheel(&w, 120);
    QCOMPARE(w.windowMs(), 19200);
    for (int i = 0; i < 30; ++i)
        sendWheel(&w, 120);
    QCOMPARE(w.windowMs(), 2000);
    sendWheel(&w, -120);
    // Zooming out starts from the limit itself: 2000 × 1.25 = 2500. From there 22 more turns reach
    // 300000, so the 30 below also test staying on it.
    QCOMPARE(w.windowMs(), 2500);
    for (int i = 0; i < 30; ++i)
        sendWheel(&w, -120);
    QCOMPARE(w.windowMs(), 300000);
}

void TestCurvePlotWidget::zeroWheelDeltaKeepsWindow()
{
    CurvePlotWidget w;
    // sendWheel() still expects the event to be accepted, although the window does not change.
    sendWheel(&w, 0);
    QCOMPARE(w.windowMs(), 30000);
}

void TestCurvePlotWidget::incrementalUpdatesMatchFullData()
{
    CurvePlotWidget inc;
    CurvePlotWidget full;
    inc.resize(500, 320);
    full.resize(500, 320);
    QVector<double> values;
    QVector<qint64> times;
    for (int i = 0; i < 400; ++i) {
        values.push_back(std::sin(i * 0.05) * 40);
        times.push_back(i * 100);
    }
    // The first widget gets 100 points at once, 300 singly, and then loses 150; the second gets
    // the remaining 250 in one call. The window ends at 39900 and starts at 9900, so the removed
    // points from 9900 to 14900 were visible and have to vanish from the picture.
    inc.setSeries(values.mid(0, 100), times.mid(0, 100), QStringLiteral("°"), QStringLiteral("t"), true,
                  true, -90, 90);
    for (int i = 100; i < 400; ++i)
        inc.appendPoint(times[i], values[i]);
    inc.removeFirstPoints(150);
    full.setSeries(values.mid(150), times.mid(150), QStringLiteral("°"), QStringLiteral("t"), true, true,
                   -90, 90);
    QCOMPARE(inc.values(), full.values());
    QCOMPARE(inc.times(), full.times());
    QCOMPARE(render(inc), render(full));
    // Removing more points than there are empties the series and brings the placeholder back.
    inc.removeFirstPoints(100000);
    QCOMPARE(inc.pointCount(), 0);
    QCOMPARE(inc.placeholderText(), QStringLiteral("暂无数据"));
}

void TestCurvePlotWidget::decimatedCurveLooksTheSame()
{
    // The curve through each column's first, lowest, highest and last point against the curve
    // through every point, for a dense noisy series: the pictures must agree.
    const QRect plot = uwb::plotRectFor(800, 400);
    const int windowMs = 300000;
    const int n = 30000;
    QVector<qint64> times;
    QVector<double> values;
    // A fixed start makes the noise the same on every run. The generator relies on unsigned
    // wrap-around, and the value uses its upper bits, because the low bits of such a generator
    // repeat after a few steps.
    quint32 noise = 12345;
    for (int i = 0; i < n; ++i) {
        noise = noise * 1103515245u + 12345u;
        times.push_back(qint64(i) * 10);
        values.push_back(std::sin(i * 0.001) * 30 + double((noise >> 16) % 1000) / 100.0);
    }
    // 299990 − 300000 = -10, so all 30000 points are in the window and the full and the thinned
    // curve cover the same time.
    const qint64 start = times.back() - windowMs;
    const auto point = [&](int i) {
        return uwb::curvePoint(plot, times[i], start, windowMs, values[i], -90, 90);
    };
    uwb::PlotSeries series;
    series.assign(times, values);
    std::vector<int> kept;
    // visible() fills kept with the indices to draw and reports whether it left points out;
    // without thinning the comparison below would prove nothing. The plot is 726 pixels wide,
    // which allows 4 × 727 = 2908 indices. The extra column is there because the window's end maps
    // to left + width.
    QVERIFY(series.visible(plot.width(), windowMs, kept).decimated);
    QVERIFY(kept.size() <= std::size_t(4 * (plot.width() + 1)));

    // Both index lists go through the same mapping, pen and path, so a difference can come only
    // from the points left out. The list must not be empty, since front() is read.
    const auto draw = [&](const std::vector<int> &indices) {
        QImage img(800, 400, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::white);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing, true);
        QPainterPath path;
        path.moveTo(point(indices.front()));
        for (std::size_t k = 1; k < indices.size(); ++k)
            path.lineTo(point(indices[k]));
        p.setPen(QPen(QColor(37, 99, 235), 2, Qt::SolidLine));
        p.drawPath(path);
        return img;
    };
    std::vector<int> all(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        all[std::size_t(i)] = i;
    const QImage exact = draw(all);
    const QImage decimated = draw(kept);
    // Anti-aliased edge shades move a little where dropped points lay inside a column (the 2 px
    // pen reaches into the neighbouring columns); the band the curve covers must not change.
    const auto extent = [](const QImage &img, int x) {
        // A column without curve gives -1 for both ends, so two empty columns agree, while one
        // that lost its curve is far off.
        int top = -1;
        int bottom = -1;
        for (int y = 0; y < img.height(); ++y) {
            if (qRed(img.pixel(x, y)) < 128) { // more than half covered
                if (top < 0)
                    top = y;
                bottom = y;
            }
        }
        return std::make_pair(top, bottom);
    };
    // Two limits work together: no column may be off by more than 4 pixels, and at most three in
    // ten by more than 1, which is 217 of the 726.
    int columnsOff = 0;
    int columnsCompared = 0;
    for (int x = plot.left(); x <= plot.right(); ++x) {
        const auto e = extent(exact, x);
        const auto d = extent(decimated, x);
        ++columnsCompared;
        if (std::abs(e.first - d.first) > 1 || std::abs(e.second - d.second) > 1)
            ++columnsOff;
        QVERIFY2(std::abs(e.first - d.first) <= 4 && std::abs(e.second - d.second) <= 4, qPrintable(QString::number(x)));
    }
    // Edges move by more than a pixel only on steep stretches, where the band itself shifts by
    // a few pixels within one column.
    QVERIFY2(columnsOff * 10 <= columnsCompared * 3, qPrintable(QStringLiteral("%1 of %2 columns").arg(columnsOff).arg(columnsCompared)));
    int painted = 0;
    for (int y = 0; y < exact.height(); ++y)
        for (int x = 0; x < exact.width(); ++x)
            painted += exact.pixel(x, y) != qRgb(255, 255, 255);
    // The pen's red is 37 against 255 for white, a difference of 218, so a tolerance of 200 counts
    // only pixels that changed almost from full ink to none or back. They may make up 1 % of the
    // painted ones.
    const int strongly = countDifferentPixels(exact, decimated, 200);
    QVERIFY2(strongly * 100 <= painted, qPrintable(QStringLiteral("%1 of %2 pixels").arg(strongly).arg(painted)));
    qInfo("kept %d of %d points; %d of %d columns off by more than 1 px; %d of %d pixels changed strongly",
          int(kept.size()), n, columnsOff, columnsCompared, strongly, painted);
}

void TestCurvePlotWidget::tinyWidgetPaints()
{
    CurvePlotWidget w;
    // Too small for the margins, so plotRectFor() falls back to its smallest rectangle at (56,
    // 24).
    w.resize(80, 70);
    w.setSeries({1.0, 2.0, 3.0}, {0, 1000, 2000}, QStringLiteral("m"), QStringLiteral("t"), false, true, 0, 0);
    const QImage img = render(w);
    // The curve colour appears inside the 10 × 10 plot rectangle.
    bool curveSeen = false;
    // The pen colour has red 37 and blue 235, so it passes even when slightly blended, while light
    // background pixels fail on red.
    for (int y = 24; y < 34 && !curveSeen; ++y)
        for (int x = 56; x < 66 && !curveSeen; ++x)
            curveSeen = qBlue(img.pixel(x, y)) > 150 && qRed(img.pixel(x, y)) < 150;
    QVERIFY(curveSeen);
}

void TestCurvePlotWidget::timeCaptionClearsTheZeroTick()
{
    CurvePlotWidget w;
    w.resize(900, 400);
    // The caption has to fit between two tick labels whose width depends on the font, so all texts
    // are measured with the widget's own font. The middle label starts 12 pixels left of the
    // plot's centre, which gives the lower bound checked at the end.
    const QFontMetrics metrics(w.font());
    const QRect plot = uwb::plotRectFor(w.width(), w.height());
    const QString caption = QStringLiteral("时间(s)");
    const int captionRight = uwb::timeCaptionX(plot, metrics.horizontalAdvance(caption))
                             + metrics.horizontalAdvance(caption);
    QVERIFY(captionRight < plot.right() - uwb::kZeroTickInset);
    // and it stays clear of the middle tick label
    QVERIFY(uwb::timeCaptionX(plot, metrics.horizontalAdvance(caption))
            > plot.left() + plot.width() / 2 - 12 + metrics.horizontalAdvance(QStringLiteral("-15.0")));
}

void TestCurvePlotWidget::extremeInputsPaint()
{
    // Nonsensical times and values must neither crash nor overflow (checked under UBSan).
    CurvePlotWidget w;
    w.resize(300, 320);
    // The distance between these two times does not fit into 64 bits, and big − (−big) is infinite
    // as a double, so a plain subtraction would overflow in both directions.
    const qint64 lo = std::numeric_limits<qint64>::min();
    const qint64 hi = std::numeric_limits<qint64>::max();
    const double big = std::numeric_limits<double>::max();
    w.setSeries({-big, big, 0.0}, {lo, 0, hi}, QStringLiteral("m"), QStringLiteral("t"), false, true, 0, 0);
    QVERIFY(!render(w).isNull());
    QVector<double> values;
    QVector<qint64> times;
    // 5000 points for a plot 226 pixels wide, jumping between the extremes, with times ending one
    // below the largest qint64.
    for (int i = 0; i < 5000; ++i) {
        values.push_back(i % 2 ? big : -big);
        times.push_back(hi - 5000 + i);
    }
    w.setSeries(values, times, QStringLiteral("m"), QStringLiteral("t"), false, true, 0, 0);
    QVERIFY(!render(w).isNull());
    // The fixed range is given upside down, 90 to -90, and must still paint.
    w.setSeries(values, times, QStringLiteral("°"), QStringLiteral("t"), true, true, 90, -90);
    QVERIFY(!render(w).isNull());
}

void TestCurvePlotWidget::cachedBackgroundDrawsTheSamePixels()
{
    // The same steps on a plot with the cached background and one drawing it every time: after
    // each, both pictures are equal, so a stale background is never shown.
    CurvePlotWidget cached;
    CurvePlotWidget direct;
    cached.setBackgroundCached(true);
    direct.setBackgroundCached(false);
    QVERIFY(cached.isBackgroundCached());
    QVERIFY(!direct.isBackgroundCached());
    QVector<double> values;
    QVector<qint64> times;
    // The times end at 29990, so the whole series fits into the 30 s window.
    for (int i = 0; i < 3000; ++i) {
        values.push_back(2.0 + std::sin(i * 0.01) + (i % 8) * 0.3);
        times.push_back(i * 10);
    }
    // Runs one step on both widgets, so that they differ in nothing but the cache setting.
    const auto both = [&](const auto &step) {
        step(cached);
        step(direct);
    };
    // Each call goes through two ratios and two offsets. A background kept for one ratio is wrong
    // for the other, and the next call starts at ratio 1 again, so the cache meets a change of
    // ratio every time. A failed check leaves only this lambda, and the later steps still run.
    const auto compare = [&](const char *what) {
        for (const qreal ratio : {1.0, 2.0}) {
            for (const QPoint offset : {QPoint(), QPoint(3, 7)}) {
                QVERIFY2(renderAt(cached, ratio, offset) == renderAt(direct, ratio, offset), what);
                // A second paint from the kept pixmap too.
                QVERIFY2(renderAt(cached, ratio, offset) == renderAt(direct, ratio, offset), what);
            }
        }
    };
    both([](CurvePlotWidget &w) { w.resize(520, 330); });
    compare("no data");
    both([&](CurvePlotWidget &w) {
        w.setSeries(values, times, QStringLiteral("m"), QStringLiteral("距离 曲线"), false, false, 0, 0);
    });
    compare("distance");
    both([](CurvePlotWidget &w) {
        // The values so far reach at most 2 + 1 + 2.1 = 5.1, so 9.5 changes the scale and a kept
        // background with the old one would show up.
        w.appendPoint(30000, 9.5); // a new top of the range
        w.removeFirstPoints(200);
    });
    compare("new range");
    both([&](CurvePlotWidget &w) {
        w.setSeries(values, times, QStringLiteral("°"), QStringLiteral("Resp方位角 曲线"), true, true, -90, 90);
    });
    compare("angle with reference lines");
    // Zooming changes the time span but neither size nor data, so the cache has to notice the
    // window length by itself.
    both([](CurvePlotWidget &w) { sendWheel(&w, 120); });
    compare("zoomed");
    both([](CurvePlotWidget &w) { w.resize(610, 345); });
    compare("resized");
    both([](CurvePlotWidget &w) {
        // The font changes only the texts; the size and the series stay as they were.
        QFont font = w.font();
        font.setPointSize(font.pointSize() + 3);
        w.setFont(font);
    });
    compare("larger font");
    both([](CurvePlotWidget &w) {
        // The NaN leaves no valid range, so the plot has to go from a curve back to a placeholder.
        w.setSeries({1.0, std::numeric_limits<double>::quiet_NaN()}, {0, 10}, QStringLiteral("m"),
                    QStringLiteral("t"), false, false, 0, 0);
    });
    compare("no valid data");
}

void TestCurvePlotWidget::largePlotsRepaintLessOften()
{
    // The plot of a 1400 × 700 or 1920 × 1080 window keeps the page's 30 ms; a 4K one waits in
    // proportion to its pixels, so it writes no more pixels per second than the budget allows.
    CurvePlotWidget w;
    // The interval is reckoned in device pixels, which grow with the square of the ratio. On a
    // scaled screen the two smaller sizes may therefore exceed 30 ms, and their checks let that
    // pass.
    const qreal r2 = w.devicePixelRatioF() * w.devicePixelRatioF();
    w.resize(1368, 470);
    QVERIFY(w.minRepaintIntervalMs() <= 30 || r2 > 1);
    w.resize(1904, 880);
    QVERIFY(w.minRepaintIntervalMs() <= 30 || r2 > 1);
    w.resize(3824, 1960);
    const int big = w.minRepaintIntervalMs();
    // Rounded up, so the budget is never exceeded. At ratio 1 the plot has 3824 × 1960 = 7495040
    // pixels; a budget of 100 million per second, for example, would give 74.95 and so 75 ms.
    QCOMPARE(big, int(std::ceil(3824.0 * 1960 * r2 * 1000 / CurvePlotWidget::kPixelsPerSecond)));
    QVERIFY(big >= 70);
}

void TestCurvePlotWidget::zigzagAtLargeWidthsLooksTheSame_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("1600") << 1600 << 1.0;
    QTest::newRow("2560") << 2560 << 1.0;
    QTest::newRow("3800") << 3800 << 1.0;
    // As many device pixels across as the 3800 row, but with half the logical width and a pen four
    // device pixels wide.
    QTest::newRow("1900 at ratio 2") << 1900 << 2.0;
}

void TestCurvePlotWidget::zigzagAtLargeWidthsLooksTheSame()
{
    // Three tags in turn at 50 Hz, as "全部" shows them: each segment jumps over much of the
    // plot's height. The plot against every segment stroked anti-aliased: no pixel of either
    // lies more than a pixel from the other's curve.
    QFETCH(int, width);
    QFETCH(qreal, ratio);
    const int height = 420;
    QVector<double> values;
    QVector<qint64> times;
    quint32 noise = 99;
    // The last time is 29980, so every sample is visible in the 30 s window. The range below may
    // therefore be taken from the lowest and highest of all values.
    for (int i = 0; i < 1500; ++i) {
        noise = noise * 1103515245u + 12345u;
        values.push_back(2.0 + 4.0 * (i % 3) + std::sin(i * 0.004 + i % 3) + double((noise >> 16) % 100) / 1000.0);
        times.push_back(qint64(i) * 20);
    }
    CurvePlotWidget w;
    w.resize(width, height);
    w.setSeries(values, times, QStringLiteral("m"), QStringLiteral("t"), false, false, 0, 0);
    const QImage shown = renderAt(w, ratio);

    const QRect plot = uwb::plotRectFor(width, height);
    const auto lowest = *std::min_element(values.cbegin(), values.cend());
    const auto highest = *std::max_element(values.cbegin(), values.cend());
    const uwb::ValueRange range = uwb::valueRangeFor(false, 0, 0, lowest, highest);
    QImage full(QSize(width, height) * ratio, QImage::Format_ARGB32_Premultiplied);
    full.setDevicePixelRatio(ratio);
    full.fill(Qt::white);
    {
        QPainter p(&full);
        p.setRenderHint(QPainter::Antialiasing, true);
        // Segment by segment: one path of a thousand sharp turns takes the stroker seconds.
        QVector<QLineF> segments;
        // The same window as the widget's: it ends at the newest sample, not at a clock.
        const qint64 start = times.back() - w.windowMs();
        QPointF last;
        for (int i = 0; i < values.size(); ++i) {
            // Logical coordinates; the painter scales them by the image's device pixel ratio.
            const QPointF at = uwb::curvePoint(plot, times[i], start, w.windowMs(), values[i], range.lo, range.hi);
            if (i > 0)
                segments.append(QLineF(last, at));
            last = at;
        }
        p.setPen(QPen(QColor(37, 99, 235), 2, Qt::SolidLine));
        p.drawLines(segments);
    }
    // Curve ink, 0 … 1; the plot's background and grid (red 250 and 226) count as none.
    const auto inkOf = [](const QImage &img) {
        // In this format each pixel is one QRgb, so the rows can be read directly.
        const QImage rgb = img.convertToFormat(QImage::Format_RGB32);
        std::vector<float> out(std::size_t(rgb.width()) * std::size_t(rgb.height()));
        for (int y = 0; y < rgb.height(); ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
            for (int x = 0; x < rgb.width(); ++x) {
                const int red = qRed(line[x]);
                // Scales red so that the pen's 37 gives (250 − 37) / 213 = 1. Everything from 200
                // up is zero, which removes grid and background; the faintest ink left is 199, or
                // 51 / 213 = 0.24, so any ink passes the 0.05 test in stray().
                out[std::size_t(y) * std::size_t(rgb.width()) + std::size_t(x)] = red >= 200 ? 0.0f : float(250 - red) / 213.0f;
            }
        }
        return out;
    };
    const int stride = full.width();
    // Keeps 2 logical pixels away from the plot's edge, where the frame and the ends of the curve
    // lie. It also keeps the neighbour lookups in stray() inside the image, since they reach at
    // most 2 pixels further.
    const QRect inside(QPoint(plot.left() + 2, plot.top() + 2) * ratio, QPoint(plot.right() - 2, plot.bottom() - 2) * ratio);
    // Counts the pixels more than half inked in a that have no ink in b within reach, which is one
    // logical pixel in device pixels. It looks one way only, so it is called twice: once for curve
    // that is missing from the widget, once for curve that should not be there.
    const auto stray = [&](const std::vector<float> &a, const std::vector<float> &b) {
        const int reach = int(std::ceil(ratio));
        int count = 0;
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            for (int x = inside.left(); x <= inside.right(); ++x) {
                if (a[std::size_t(y) * std::size_t(stride) + std::size_t(x)] <= 0.5f)
                    continue;
                bool near = false;
                for (int dy = -reach; dy <= reach && !near; ++dy)
                    for (int dx = -reach; dx <= reach && !near; ++dx)
                        near = b[std::size_t(y + dy) * std::size_t(stride) + std::size_t(x + dx)] > 0.05f;
                count += near ? 0 : 1;
            }
        }
        return count;
    };
    const std::vector<float> fullInk = inkOf(full);
    const std::vector<float> shownInk = inkOf(shown);
    // Has to come before the stray() calls, which index both arrays with the row length of full.
    QCOMPARE(shown.size(), full.size());
    QCOMPARE(stray(fullInk, shownInk), 0);
    QCOMPARE(stray(shownInk, fullInk), 0);
}

void TestCurvePlotWidget::movedBandMatchesFullDrawing_data()
{
    QTest::addColumn<int>("perFrame"); // points added between two refreshes
    QTest::addColumn<int>("stepMs");
    QTest::addColumn<int>("spread"); // 3: three tags in turn, 1: one noisy tag
    QTest::addColumn<int>("heldMs"); // history at the start; less than the window: it fills up
    // The plot is 1126 pixels wide for 30000 ms, so a frame moves the curve by about 1.5 pixels
    // here, 2.6 in the dense rows and 26 in the sparse one. The shifts are mostly not whole
    // pixels, which is the hard case for moving a picture.
    QTest::newRow("three tags at 50 Hz") << 2 << 20 << 3 << 30000;
    QTest::newRow("dense") << 70 << 1 << 1 << 30000;
    QTest::newRow("dense, three tags") << 70 << 1 << 3 << 30000;
    QTest::newRow("sparse") << 1 << 700 << 1 << 30000;
    // 100 points at the start and 360 added reach 9.2 s, so nothing leaves the window in this row.
    QTest::newRow("filling the window") << 3 << 20 << 1 << 2000;
}

void TestCurvePlotWidget::movedBandMatchesFullDrawing()
{
    // A live stream refreshed after every few points on a shown plot, whose band is moved on
    // screen and only its changed columns drawn, against a plot drawing everything every time:
    // what the screen holds equals the full drawing, the range changing on the way as extremes
    // enter and leave.
    QFETCH(int, perFrame);
    QFETCH(int, stepMs);
    QFETCH(int, spread);
    QFETCH(int, heldMs);
    CurvePlotWidget shown;
    CurvePlotWidget whole;
    // Only this widget has the moving switched off, which makes it the reference.
    whole.setStripScrolled(false);
    QVERIFY(shown.isStripScrolled());
    quint32 noise = 7;
    qint64 t = 0;
    int index = 0;
    // Moves t and index on with each call, so call it once per point and read t afterwards; both
    // widgets then get the same value and time.
    const auto next = [&] {
        noise = noise * 1103515245u + 12345u;
        const double v = 2.0 + 4.0 * (index % spread) + std::sin(index * 0.01) + double((noise >> 16) % 100) / 500.0;
        ++index;
        t += stepMs;
        return v;
    };
    QVector<double> values;
    QVector<qint64> times;
    for (int i = 0; i < heldMs / stepMs; ++i) {
        values.push_back(next());
        times.push_back(t);
    }
    for (CurvePlotWidget *w : {&shown, &whole}) {
        w->resize(1200, 400);
        w->setSeries(values, times, QStringLiteral("m"), QStringLiteral("t"), false, false, 0, 0);
    }
    // The window's own pixels, as the screen gets them.
    const auto onScreen = [](CurvePlotWidget &w) {
        // Read from the backing store because render() would draw the widget anew and hide what
        // the moves left behind. The result is a null image if the store is not a QImage, and the
        // test then fails at its isNull() check. The conversion gives both pictures the same
        // format for comparing.
        QPaintDevice *device = w.backingStore()->paintDevice();
        return device && device->devType() == QInternal::Image
                   ? static_cast<QImage *>(device)->convertToFormat(QImage::Format_ARGB32_Premultiplied)
                   : QImage();
    };
    for (CurvePlotWidget *w : {&shown, &whole}) {
        w->show();
        // The backing store can be relied on only once the window is on screen.
        QVERIFY(QTest::qWaitForWindowExposed(w));
    }
    // Taken before the first refresh, when a full drawing is due; a shorter interval later on is
    // the sign that the band was moved.
    const int wholeInterval = shown.minRepaintIntervalMs();
    // Follows the number of points in both widgets. Points are dropped once it passes 32000 /
    // stepMs: at 20 ms that is 1600, starting from 1500.
    int held = int(values.size());
    int moves = 0;
    int differing = 0;
    for (int frame = 0; frame < 120; ++frame) {
        for (int i = 0; i < perFrame; ++i) {
            const double v = next();
            shown.appendPoint(t, v);
            whole.appendPoint(t, v);
            ++held;
        }
        // Keep a little more than the window, as the page does.
        const int drop = std::max(0, held - 32000 / stepMs);
        shown.removeFirstPoints(drop);
        whole.removeFirstPoints(drop);
        held -= drop;
        shown.refresh();
        whole.refresh();
        // Read straight after refresh(), while the interval still belongs to this frame.
        moves += shown.minRepaintIntervalMs() < wholeInterval ? 1 : 0;
        QCOMPARE(whole.minRepaintIntervalMs(), wholeInterval);
        // No event loop runs here, so queued events are delivered by hand; otherwise painting
        // asked for by several frames could merge into one.
        QCoreApplication::sendPostedEvents();
        // Eight comparisons, at frames 14, 29 and so on up to 119. The moves between them build on
        // each other, so errors that add up get the chance to show.
        if (frame % 15 == 14) {
            const QImage a = onScreen(shown);
            const QImage b = onScreen(whole);
            QVERIFY(!a.isNull());
            QCOMPARE(a.size(), b.size());
            // A stroke drawn in pieces may differ by a shade at its soft edge.
            differing = std::max(differing, countDifferentPixels(a, b, 8));
        }
    }
    // More than half of the 120 frames must have moved the band; if the widget drew everything
    // each time, the pictures would agree without testing the move.
    QVERIFY2(moves > 60, qPrintable(QString::number(moves)));
    // The largest count of all comparisons, so a single pixel off by more than 8 shades in any of
    // them fails the test.
    QCOMPARE(differing, 0);
}

QTEST_MAIN(TestCurvePlotWidget)
#include "tst_curveplotwidget.moc"
