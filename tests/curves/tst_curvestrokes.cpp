#include "curves/curvestrokes.h"

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTest>

#include <cmath>

namespace {

const QColor kCurve(37, 99, 235);

QImage blank(int width = 600)
{
    QImage img(width, 300, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    return img;
}

// Every segment stroked anti-aliased, as the plot once drew it.
QImage fullDrawing(const QVector<QPointF> &points, int width = 600)
{
    QImage img = blank(width);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath path;
    path.moveTo(points.first());
    for (qsizetype i = 1; i < points.size(); ++i)
        path.lineTo(points.at(i));
    p.setPen(QPen(kCurve, 2, Qt::SolidLine));
    p.drawPath(path);
    return img;
}

QImage stroked(const QVector<QPointF> &points, int width = 600)
{
    QImage img = blank(width);
    QPainter p(&img);
    uwb::drawCurveStrokes(p, uwb::curveStrokes(points, 2), kCurve, 2);
    return img;
}

// The bars as they were filled before they were cut to whole pixels: each QRectF on its own.
QImage formerStrokes(const QVector<QPointF> &points)
{
    const uwb::CurveStrokes s = uwb::curveStrokes(points, 2);
    QImage img = blank();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(kCurve, 2, Qt::SolidLine));
    p.drawPath(s.path);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(kCurve);
    p.drawRects(s.bars);
    return img;
}

// `peers` peers at their own levels `spacing` pixels apart take turns, as the shown anchor's
// curve does; with none, one smooth curve.
QVector<QPointF> testCurve(double step, double noise, int peers, double spacing = 28, int width = 600)
{
    QRandomGenerator random(7);
    QVector<QPointF> points;
    int k = 0;
    for (double x = 12; x < width - 12; x += step, ++k) {
        const double base = peers > 0 ? 40 + spacing * (k % peers) + 10 * std::sin(x / 53) : 150 + 80 * std::sin(x / 37);
        const double y = base + noise * (random.generateDouble() - 0.5);
        points.append(QPointF(x, y));
        if (step > 1 && random.bounded(4) == 0) // a few near-vertical pairs among wide steps
            points.append(QPointF(x + 0.3, y + noise * (random.generateDouble() - 0.5)));
    }
    return points;
}

// How much of the curve colour a pixel holds, 0 … 1 (white background).
double coverage(const QImage &img, int x, int y)
{
    return (255 - qRed(img.pixel(x, y))) / double(255 - kCurve.red());
}

// Pixels more than half covered in `a` with no pixel at all covered in `b` within `reach` pixels.
int strayPixels(const QImage &a, const QImage &b, int reach)
{
    int stray = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (coverage(a, x, y) <= 0.5)
                continue;
            bool near = false;
            for (int dy = -reach; dy <= reach && !near; ++dy) {
                for (int dx = -reach; dx <= reach && !near; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    near = nx >= 0 && ny >= 0 && nx < b.width() && ny < b.height() && coverage(b, nx, ny) > 0.05;
                }
            }
            stray += near ? 0 : 1;
        }
    }
    return stray;
}

} // namespace

class TestCurveStrokes : public QObject
{
    Q_OBJECT

private slots:
    void denseColumnsAreOneCrispBarEach()
    {
        // Five points per pixel column, spread over 40 pixels.
        QVector<QPointF> points;
        for (int i = 0; i < 500; ++i)
            points.append(QPointF(20 + i * 0.2, 100 + 40 * std::sin(i * 1.3)));
        const uwb::CurveStrokes s = uwb::curveStrokes(points, 2);
        QVERIFY(s.path.isEmpty());
        QCOMPARE(s.bars.size(), 100);
        for (const QRectF &bar : s.bars)
            QCOMPARE(bar.width(), 2.0);
    }

    void steepSegmentsAreBarsAndTheLineStaysShort()
    {
        // A zigzag 3800 pixels wide: the anti-aliased part is no longer than the shallow stretches
        // across, the bars one per column at most, whatever the jumps' heights.
        const QVector<QPointF> points = testCurve(1.2, 4.0, 3, 100.0, 3800);
        const uwb::CurveStrokes s = uwb::curveStrokes(points, 2);
        QVERIFY(s.bars.size() <= 3800);
        QVERIFY(s.bars.size() >= 3000);
        QVERIFY2(s.path.length() <= 2.25 * 3800, qPrintable(QString::number(s.path.length())));
        const QImage full = fullDrawing(points, 3800);
        const QImage crisp = stroked(points, 3800);
        QCOMPARE(strayPixels(full, crisp, 1), 0);
        QCOMPARE(strayPixels(crisp, full, 1), 0);
    }

    void sparseSegmentsStayLines()
    {
        const QVector<QPointF> points{{10, 10}, {30, 50}, {60, 20}};
        const uwb::CurveStrokes s = uwb::curveStrokes(points, 2);
        QVERIFY(s.bars.isEmpty());
        QCOMPARE(s.path.elementCount(), 3);
    }

    void pictureWithinOnePixelOfTheFullDrawing_data()
    {
        QTest::addColumn<double>("step");  // pixels between consecutive points
        QTest::addColumn<double>("noise"); // random spread in pixels
        QTest::addColumn<int>("peers");    // levels in turn instead of one smooth curve
        QTest::addColumn<double>("spacing"); // pixels between the levels
        QTest::newRow("dense noisy") << 0.2 << 120.0 << 0 << 0.0;
        QTest::newRow("dense smooth") << 0.25 << 0.0 << 0 << 0.0;
        QTest::newRow("about a pixel") << 0.9 << 30.0 << 0 << 0.0;
        QTest::newRow("mixed") << 1.5 << 60.0 << 0 << 0.0;
        QTest::newRow("sparse") << 8.0 << 40.0 << 0 << 0.0;
        QTest::newRow("dense, eight peers") << 0.05 << 6.0 << 8 << 28.0;
        QTest::newRow("sparse, eight peers") << 3.0 << 6.0 << 8 << 28.0;
        // Three peers far apart: every segment a steep jump over most of the height.
        QTest::newRow("zigzag, just over a pixel") << 1.05 << 4.0 << 3 << 100.0;
        QTest::newRow("zigzag, 1.3 px") << 1.3 << 4.0 << 3 << 100.0;
        QTest::newRow("zigzag, 2.5 px") << 2.5 << 10.0 << 3 << 100.0;
        QTest::newRow("zigzag, 6 px") << 6.0 << 10.0 << 3 << 100.0;
        QTest::newRow("two peers close, 1.2 px") << 1.2 << 2.0 << 2 << 5.0;
        QTest::newRow("slopes around the limit") << 2.0 << 9.0 << 2 << 0.0;
    }

    void pictureWithinOnePixelOfTheFullDrawing()
    {
        QFETCH(double, step);
        QFETCH(double, noise);
        QFETCH(int, peers);
        QFETCH(double, spacing);
        const QVector<QPointF> points = testCurve(step, noise, peers, spacing);
        const QImage full = fullDrawing(points);
        const QImage crisp = stroked(points);
        QCOMPARE(strayPixels(full, crisp, 1), 0);
        QCOMPARE(strayPixels(crisp, full, 1), 0);
    }

    void wholePixelBarsMatchTheFormerBars_data() { pictureWithinOnePixelOfTheFullDrawing_data(); }
    void wholePixelBarsMatchTheFormerBars()
    {
        // Cutting the bars to whole pixels and merging them moves at most a bar's edge by a
        // pixel where the former fill rounded an edge on a pixel centre the other way.
        QFETCH(double, step);
        QFETCH(double, noise);
        QFETCH(int, peers);
        QFETCH(double, spacing);
        const QVector<QPointF> points = testCurve(step, noise, peers, spacing);
        const QImage former = formerStrokes(points);
        const QImage now = stroked(points);
        QCOMPARE(strayPixels(former, now, 1), 0);
        QCOMPARE(strayPixels(now, former, 1), 0);
        qint64 inked = 0, differing = 0;
        for (int y = 0; y < now.height(); ++y) {
            for (int x = 0; x < now.width(); ++x) {
                inked += coverage(former, x, y) > 0.5 ? 1 : 0;
                differing += former.pixel(x, y) != now.pixel(x, y) ? 1 : 0;
            }
        }
        QVERIFY2(differing * 50 <= inked, qPrintable(QStringLiteral("%1 of %2 pixels differ").arg(differing).arg(inked)));
    }
};

QTEST_MAIN(TestCurveStrokes)
#include "tst_curvestrokes.moc"
