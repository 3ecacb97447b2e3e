/*
 * Checks that the strips computed for a line segment hold what the stroked line paints and little
 * more, and that a tile mask turns added boxes into ordered rectangles. The expected answer comes
 * from elsewhere each time: painted pixels, exact distances or plain tile arithmetic. Rectangles
 * under test are joined into a region before pixels or area are compared. Both limits matter,
 * since a strip too small leaves old pixels on the map and one too large loses the saving.
 */
#include "position/mapstrips.h"

#include <QImage>
#include <QPainter>
#include <QPen>
#include <QRegion>
#include <QTest>

#include <cmath>

namespace {
// Joins by union, so rectangles that overlap or repeat count once in areaOf. An empty list gives
// an empty region.
QRegion regionOf(const QVector<QRect> &rects)
{
    QRegion region;
    for (const QRect &r : rects)
        region += r;
    return region;
}

// A region's own rectangles do not overlap, so their sizes can simply be summed. The width is
// widened to 64 bits before the product, which keeps large areas from overflowing an int.
qint64 areaOf(const QRegion &region)
{
    qint64 area = 0;
    for (const QRect &r : region)
        area += qint64(r.width()) * r.height();
    return area;
}

// Projects p onto the line through a and b and clamps the foot to the segment. With a = (0, 0), b
// = (10, 0) and p = (13, 4), t is 1.3, clamped to 1, so the distance is taken from b: 5.
double distanceToSegment(const QPointF &p, const QPointF &a, const QPointF &b)
{
    const QPointF d = b - a;
    const double len2 = QPointF::dotProduct(d, d);
    // A segment of no length would divide by zero; t = 0 makes it the distance to a.
    const double t = len2 > 0 ? qBound(0.0, QPointF::dotProduct(p - a, d) / len2, 1.0) : 0.0;
    const QPointF q = a + t * d;
    return std::hypot(p.x() - q.x(), p.y() - q.y());
}
} // namespace

class TestMapStrips : public QObject
{
    Q_OBJECT

private slots:
    void stripsHoldTheStrokedLine_data()
    {
        QTest::addColumn<QPointF>("a");
        QTest::addColumn<QPointF>("b");
        QTest::addColumn<double>("width");
        QTest::newRow("diagonal, map at 4K") << QPointF(300.5, 590.0) << QPointF(40.25, 12.75) << 8.9;
        QTest::newRow("steep") << QPointF(300.0, 590.0) << QPointF(330.3, 8.0) << 6.4;
        QTest::newRow("shallow") << QPointF(10.0, 300.0) << QPointF(590.0, 270.6) << 3.0;
        QTest::newRow("horizontal") << QPointF(20.0, 100.5) << QPointF(580.0, 100.5) << 2.0;
        QTest::newRow("vertical") << QPointF(200.25, 590.0) << QPointF(200.25, 5.0) << 1.0;
        QTest::newRow("short") << QPointF(300.0, 300.0) << QPointF(303.7, 297.9) << 1.7;
        QTest::newRow("a point") << QPointF(300.0, 300.0) << QPointF(300.0, 300.0) << 4.0;
    }

    void stripsHoldTheStrokedLine()
    {
        // What a peer's dashed, square-capped, anti-aliased line paints lies within half its
        // width's diagonal and a pixel of the line, and the strips hold all of it.
        QFETCH(QPointF, a);
        QFETCH(QPointF, b);
        QFETCH(double, width);
        QImage image(600, 600, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // The painter lives in its own scope so that it has finished with the image before the
            // pixels are read.
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.setPen(QPen(Qt::black, width, Qt::DashLine, Qt::SquareCap));
            painter.drawLine(a, b);
        }
        // The corner of a square cap lies half a width along and half a width sideways, so width *
        // sqrt(0.5) away. For width 8.9 that is 6.3, giving a reach of 8.3, one pixel beyond the
        // 7.3 allowed to painted pixels below.
        const double reach = width * std::sqrt(0.5) + 2;
        const QRegion strips = regionOf(uwb::segmentStripRects(a, b, reach));
        int painted = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (qAlpha(image.pixel(x, y)) == 0)
                    continue;
                ++painted;
                QVERIFY2(distanceToSegment(QPointF(x + 0.5, y + 0.5), a, b) <= width * std::sqrt(0.5) + 1,
                         qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
                QVERIFY2(strips.contains(QPoint(x, y)), qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
            }
        }
        // Without this an empty picture would pass the loop unchecked. Only the row whose ends
        // coincide may paint nothing.
        QVERIFY(painted > 0 || a == b);
    }

    void stripsHoldEveryPointWithinReach()
    {
        // Every pixel whose centre is within reach of the segment, for a spread of angles.
        const QPointF a(250.0, 250.0);
        // Steps of 7 give 52 directions, most of them off the axes and diagonals. The end stays
        // 230 from the centre, so even a reach of 8.5 ends at 488.5, inside the 500 pixels
        // scanned.
        for (int degrees = 0; degrees < 360; degrees += 7) {
            const double r = degrees * M_PI / 180.0;
            const QPointF b = a + QPointF(std::cos(r), std::sin(r)) * 230.0;
            for (const double reach : {0.5, 3.0, 8.5}) {
                const QRegion strips = regionOf(uwb::segmentStripRects(a, b, reach));
                for (int y = 0; y < 500; y += 1) {
                    for (int x = 0; x < 500; x += 1) {
                        if (distanceToSegment(QPointF(x + 0.5, y + 0.5), a, b) <= reach)
                            QVERIFY2(strips.contains(QPoint(x, y)),
                                     qPrintable(QStringLiteral("%1° reach %2 pixel %3,%4").arg(degrees).arg(reach).arg(x).arg(y)));
                    }
                }
            }
        }
    }

    void aLongSlantedLineCoversAFractionOfItsBox()
    {
        // The point of the strips: a line from the origin across a large map repaints a sliver.
        const QPointF a(1600.0, 1960.0);
        const QPointF b(300.0, 100.0);
        const double reach = 8.9 * std::sqrt(0.5) + 2;
        const qint64 strips = areaOf(regionOf(uwb::segmentStripRects(a, b, reach)));
        // About 1316 by 1876, or 2.47 million pixels, so the strips may cover some 123,000. The
        // bare band, 2269 long and 16.6 wide, needs about 38,000, which leaves room for the steps
        // of the strips.
        const qint64 box = qint64(1300 + 2 * reach) * qint64(1860 + 2 * reach);
        QVERIFY2(strips * 20 < box, qPrintable(QStringLiteral("%1 of %2").arg(strips).arg(box)));
        // Along an axis one box is the least there is.
        QCOMPARE(uwb::segmentStripRects(QPointF(0, 10), QPointF(500, 10), 3).size(), 1);
    }

    void tileMaskGivesBandedRectanglesOfTheTouchedTiles()
    {
        // Neither side is a multiple of 16: the last column of tiles is 11 pixels wide and the
        // last row 13 high, so clipping at the edges is tested too.
        const QSize area(203, 157);
        const int tile = 16;
        uwb::TileMask mask(area, tile);
        QVERIFY(mask.isEmpty());
        const QVector<QRect> boxes = {QRect(3, 3, 5, 5),        QRect(40, 0, 90, 20),  QRect(45, 17, 10, 60),
                                      QRect(190, 140, 40, 40),  QRect(-30, 100, 50, 4), QRect(100, 100, 1, 1),
                                      QRect(300, 300, 10, 10)};
        QRegion expected;
        for (const QRect &box : boxes) {
            mask.add(box);
            // Cut before dividing, because integer division rounds a negative edge towards zero.
            // The box at 300,300 lies outside and must add nothing.
            const QRect cut = box & QRect(QPoint(0, 0), area);
            if (cut.isEmpty())
                continue;
            // Grows the box to whole tiles: x from 190 to 202 becomes 176 to 207, which the next
            // step clips back to 202.
            const QRect tiles(QPoint(cut.left() / tile * tile, cut.top() / tile * tile),
                              QPoint((cut.right() / tile + 1) * tile - 1, (cut.bottom() / tile + 1) * tile - 1));
            expected += tiles & QRect(QPoint(0, 0), area);
        }
        QVERIFY(!mask.isEmpty());
        const QVector<QRect> rects = mask.rects();
        // y-x banded: sorted by top, then left; rectangles of one band share top and bottom and
        // do not touch, bands do not overlap.
        for (int i = 1; i < rects.size(); ++i) {
            const QRect &p = rects.at(i - 1);
            const QRect &q = rects.at(i);
            if (p.top() == q.top()) {
                QCOMPARE(p.bottom(), q.bottom());
                // right() is the last pixel inside, so this demands a gap; neighbouring tiles must
                // come merged into one rectangle.
                QVERIFY(p.right() + 1 < q.left());
            } else {
                QVERIFY(p.bottom() < q.top());
            }
        }
        QRegion region;
        // setRects relies on the banding checked above, so that check has to come first. The union
        // in the last comparison does not depend on it.
        region.setRects(rects.constData(), int(rects.size()));
        QCOMPARE(region, expected);
        QCOMPARE(regionOf(rects), expected);
    }
};

QTEST_GUILESS_MAIN(TestMapStrips)
#include "tst_mapstrips.moc"
