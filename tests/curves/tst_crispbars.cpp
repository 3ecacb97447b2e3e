// The crisp bars as merged rectangles: the same pixels as filling every bar, none twice.

#include "curves/crispbars.h"

#include <QRandomGenerator>
#include <QTest>

#include <vector>

namespace {

// Coverage counts over a grid large enough for every bar of the tests.
class Grid
{
public:
    static constexpr int kSize = 700;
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
        QTest::newRow("edges on centres") << QRectF(21.5, 38.5, 2, 6) << QRect(22, 39, 2, 6);
        QTest::newRow("whole rows") << QRectF(14.5, 18, 2, 7) << QRect(15, 18, 2, 7);
        QTest::newRow("below a pixel") << QRectF(3.5, 10.2, 2, 0.2) << QRect(4, 10, 2, 0);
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
        QRandomGenerator random(11);
        QVector<QRectF> bars;
        for (double column = 2; column < 660; column += step) {
            const double top = 20 + random.generateDouble() * (600 - spread);
            const double height = random.generateDouble() * spread;
            bars.append(QRectF(column + 0.5 - width / 2, top - width / 2, width, height + width));
            if (random.bounded(8) == 0) // now and then a second span in the same column
                bars.append(QRectF(column + 0.5 - width / 2, random.generateDouble() * 600, width, 3 + width));
        }
        Grid expected;
        for (const QRectF &bar : bars)
            expected.add(uwb::crispBarPixels(bar));
        Grid filled;
        const QVector<QRect> rects = uwb::crispBarFill(bars);
        for (const QRect &r : rects)
            filled.add(r);
        for (int y = 0; y < Grid::kSize; ++y) {
            for (int x = 0; x < Grid::kSize; ++x) {
                if (filled.at(x, y) > 1)
                    QFAIL(qPrintable(QStringLiteral("(%1, %2) filled twice").arg(x).arg(y)));
                if ((filled.at(x, y) == 1) != (expected.at(x, y) > 0))
                    QFAIL(qPrintable(QStringLiteral("(%1, %2) %3 filled").arg(x).arg(y).arg(filled.at(x, y) ? "wrongly" : "not")));
            }
        }
    }

    void aBandOfEqualBarsIsOneRectangle()
    {
        QVector<QRectF> bars;
        for (int column = 10; column < 1810; ++column)
            bars.append(QRectF(column - 0.5, 99, 2, 302));
        const QVector<QRect> rects = uwb::crispBarFill(bars);
        QCOMPARE(rects, (QVector<QRect>{QRect(10, 99, 1801, 302)}));
    }

    void nothingToFill()
    {
        QVERIFY(uwb::crispBarFill({}).isEmpty());
        QVERIFY(uwb::crispBarFill({QRectF(4.5, 10.2, 2, 0.2)}).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCrispBars)
#include "tst_crispbars.moc"
