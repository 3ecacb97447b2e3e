// The crisp bars as merged rectangles: the same pixels as filling every bar, none twice.

#include "curves/crispbars.h"

#include <QRandomGenerator>
#include <QTest>

#include <cmath>
#include <vector>

namespace {

// Coverage counts over a grid large enough for every bar of the tests.
class Grid
{
public:
    // Large enough for fillCoversTheBarsExactlyOnce(): columns start below 660 and, with the
    // widest pen of 5, rows end at about 622.
    static constexpr int kSize = 700;
    // Clips r to the grid. QRect's right() and bottom() are the last pixel inside, hence the <=; a
    // rectangle of height 0 has bottom() above top() and adds nothing.
    void add(const QRect &r)
    {
        for (int y = std::max(0, r.top()); y <= std::min(kSize - 1, r.bottom()); ++y)
            for (int x = std::max(0, r.left()); x <= std::min(kSize - 1, r.right()); ++x)
                ++m_cells[std::size_t(y) * kSize + std::size_t(x)];
    }
    int at(int x, int y) const { return m_cells[std::size_t(y) * kSize + std::size_t(x)]; }

private:
    std::vector<int> m_cells = std::vector<int>(std::size_t(kSize) * kSize, 0);
};

} // namespace

// The expected pixels of the larger tests are the plain union of crispBarPixels() over the bars,
// so they all rest on the rounding rule that pixelsOfABar() fixes with literal numbers.
class TestCrispBars : public QObject
{
    Q_OBJECT

private slots:
    void pixelsOfABar_data()
    {
        QTest::addColumn<QRectF>("bar");
        QTest::addColumn<QRect>("pixels");
        // A pen two pixels wide centred on pixel column 19 (x 19.5) covers columns 19 and 20.
        QTest::newRow("fractional rows") << QRectF(18.5, 6.0895, 2, 13.6773) << QRect(19, 6, 2, 14);
        // A pixel belongs to the bar when its centre does, and the edges differ: a centre on the
        // top or left edge is out, one on the bottom or right edge is in. Here y runs from 38.5 to
        // 44.5, which gives rows 39 to 44.
        QTest::newRow("edges on centres") << QRectF(21.5, 38.5, 2, 6) << QRect(22, 39, 2, 6);
        QTest::newRow("whole rows") << QRectF(14.5, 18, 2, 7) << QRect(15, 18, 2, 7);
        // 10.2 to 10.4 holds no pixel centre, so the height is 0; the position and width are still
        // compared.
        QTest::newRow("below a pixel") << QRectF(3.5, 10.2, 2, 0.2) << QRect(4, 10, 2, 0);
        // Rounding must not turn towards zero below it: -7.7 to -4.7 holds the centres -7.5, -6.5
        // and -5.5, which are rows -8 to -6.
        QTest::newRow("negative") << QRectF(-2.5, -7.7, 2, 3) << QRect(-2, -8, 2, 3);
    }
    void pixelsOfABar()
    {
        QFETCH(QRectF, bar);
        QFETCH(QRect, pixels);
        QCOMPARE(uwb::crispBarPixels(bar), pixels);
    }

    void fillCoversTheBarsExactlyOnce_data()
    {
        QTest::addColumn<double>("step");   // pixels between the bars' columns
        QTest::addColumn<double>("spread"); // random height of a bar
        QTest::addColumn<double>("width");  // pen width
        QTest::newRow("a tall band, every column") << 1.0 << 400.0 << 2.0;
        QTest::newRow("short bars, every column") << 1.0 << 12.0 << 2.0;
        QTest::newRow("gaps between columns") << 3.0 << 60.0 << 2.0;
        QTest::newRow("a wide pen") << 1.0 << 80.0 << 5.0;
        QTest::newRow("a thin pen") << 1.0 << 30.0 << 1.0;
    }
    void fillCoversTheBarsExactlyOnce()
    {
        QFETCH(double, step);
        QFETCH(double, spread);
        QFETCH(double, width);
        // The fixed seed gives the same bars on every run, so a failing pixel can be found again.
        QRandomGenerator random(11);
        QVector<QRectF> bars;
        for (double column = 2; column < 660; column += step) {
            const double top = 20 + random.generateDouble() * (600 - spread);
            const double height = random.generateDouble() * spread;
            // The span is grown by half the pen at both ends. With width 2, column 10 gives x from
            // 9.5 to 11.5, that is pixel columns 10 and 11, so bars one column apart overlap and
            // the fill has to merge them.
            bars.append(QRectF(column + 0.5 - width / 2, top - width / 2, width, height + width));
            if (random.bounded(8) == 0) // now and then a second span in the same column
                bars.append(QRectF(column + 0.5 - width / 2, random.generateDouble() * 600, width, 3 + width));
        }
        // Here counts above 1 are normal, since the bars overlap; only zero or not zero matters.
        Grid expected;
        for (const QRectF &bar : bars)
            expected.add(uwb::crispBarPixels(bar));
        Grid filled;
        const QVector<QRect> rects = uwb::crispBarFill(bars);
        for (const QRect &r : rects)
            filled.add(r);
        for (int y = 0; y < Grid::kSize; ++y) {
            for (int x = 0; x < Grid::kSize; ++x) {
                // Tested before the comparison below, which would also reject a count of 2 but
                // report it as wrongly filled.
                if (filled.at(x, y) > 1)
                    QFAIL(qPrintable(QStringLiteral("(%1, %2) filled twice").arg(x).arg(y)));
                if ((filled.at(x, y) == 1) != (expected.at(x, y) > 0))
                    QFAIL(qPrintable(QStringLiteral("(%1, %2) %3 filled").arg(x).arg(y).arg(filled.at(x, y) ? "wrongly" : "not")));
            }
        }
    }

    void zigzagAtLargeWidthsPaintsTheSamePixels_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<double>("step");
        QTest::newRow("1920, 1.2 px") << 1920 << 1.2;
        QTest::newRow("3840, 1.05 px") << 3840 << 1.05;
        QTest::newRow("3840, 3 px") << 3840 << 3.0;
    }
    void zigzagAtLargeWidthsPaintsTheSamePixels()
    {
        // Three peers in turn far apart, drifting: every row's coverage differs from the next and
        // has gaps, so the rectangles would run into the hundreds per row; the painted pixels
        // are exactly the bars' union all the same.
        QFETCH(int, width);
        QFETCH(double, step);
        constexpr int kHeight = 640;
        QRandomGenerator random(5);
        QVector<QRectF> bars;
        int k = 0;
        double previous = 100;
        for (double x = 2; x < width - 4; x += step, ++k) {
            // The three levels lie around 60, 280 and 500 and move by at most 44, so every bar
            // stays inside the 640 rows.
            const double level = 60 + 220 * (k % 3) + 40 * std::sin(x / 97.0 + k % 3) + 4 * random.generateDouble();
            // Joins the previous level to the new one, one pixel longer at each end. At x = 3.2
            // the bar spans 2.5 to 4.5, pixel columns 3 and 4.
            bars.append(QRectF(std::floor(x) - 0.5, std::min(previous, level) - 1, 2, std::abs(level - previous) + 2));
            previous = level;
        }
        // The second argument limits the number of rectangles. Past it the result is empty, not a
        // part of the fill, so a caller can tell that it must paint another way; the unlimited
        // call below proves that the limit was really exceeded.
        const QVector<QRect> limited = uwb::crispBarFill(bars, 4 * int(bars.size()));
        QVERIFY(limited.isEmpty());
        QVERIFY(uwb::crispBarFill(bars).size() > 4 * bars.size());

        const QRect target(0, 0, width, kHeight);
        std::vector<quint32> pixels(std::size_t(width) * kHeight, 0);
        // The buffer is zeroed first and painted with 1, so it compares directly with the 0 and 1
        // of expected.
        uwb::crispBarPaint(bars, pixels.data(), width, target, 1);
        std::vector<quint8> expected(pixels.size(), 0);
        for (const QRectF &bar : bars) {
            const QRect r = uwb::crispBarPixels(bar) & target;
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    expected[std::size_t(y) * std::size_t(width) + std::size_t(x)] = 1;
        }
        QCOMPARE(uwb::crispBarBounds(bars).isEmpty(), false);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            if (pixels[i] != expected[i])
                QFAIL(qPrintable(QStringLiteral("(%1, %2) %3").arg(int(i) % width).arg(int(i) / width).arg(pixels[i] ? "wrongly painted" : "not painted")));
        }
        // A target cutting the union: only its part, at the target's own origin.
        const QRect part(width / 3, 150, 301, 200);
        std::vector<quint32> cut(std::size_t(part.width()) * std::size_t(part.height()), 0);
        // The row length is now the part's width, and 7 instead of 1 shows that the given value is
        // what gets written.
        uwb::crispBarPaint(bars, cut.data(), part.width(), part, 7);
        // The loop runs in the coordinates of the whole picture and subtracts the part's corner
        // for the buffer: at width 1920, pixel (640, 150) is cut[0].
        for (int y = part.top(); y <= part.bottom(); ++y)
            for (int x = part.left(); x <= part.right(); ++x)
                QCOMPARE(cut[std::size_t(y - part.top()) * std::size_t(part.width()) + std::size_t(x - part.left())] == 7,
                         expected[std::size_t(y) * std::size_t(width) + std::size_t(x)] == 1);
    }

    // The bars cover columns 10 to 1809 and one more each, so 10 to 1810, or 1801 columns; 99 +
    // 302 = 401 makes row 400 the last. Equal neighbours must merge completely, not into strips.
    void aBandOfEqualBarsIsOneRectangle()
    {
        QVector<QRectF> bars;
        for (int column = 10; column < 1810; ++column)
            bars.append(QRectF(column - 0.5, 99, 2, 302));
        const QVector<QRect> rects = uwb::crispBarFill(bars);
        QCOMPARE(rects, (QVector<QRect>{QRect(10, 99, 1801, 302)}));
    }

    // The second bar holds no pixel centre, so it has to be dropped instead of coming back as a
    // rectangle of height 0.
    void nothingToFill()
    {
        QVERIFY(uwb::crispBarFill({}).isEmpty());
        QVERIFY(uwb::crispBarFill({QRectF(4.5, 10.2, 2, 0.2)}).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCrispBars)
#include "tst_crispbars.moc"
