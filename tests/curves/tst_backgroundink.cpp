/*
 * Checks that the rectangles uwb::inkRects() returns for an image and a plain colour hold every
 * pixel of another colour, without covering much more. One test expects an empty result; the other
 * draws a plot-like background, copies the returned rectangles onto a plain image and compares
 * that with the source. The comparison catches ink left out, while the limits on copied area and
 * rectangle count catch an answer that is complete but wasteful.
 */
#include "curves/backgroundink.h"

#include <QImage>
#include <QPainter>
#include <QTest>

class TestBackgroundInk : public QObject
{
    Q_OBJECT

private slots:
    void plainImageHasNoInk();
    void rectanglesHoldEveryOtherPixelAndFewPlainOnes();
};

void TestBackgroundInk::plainImageHasNoInk()
{
    QImage img(300, 200, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(250, 252, 255));
    QVERIFY(uwb::inkRects(img, qRgb(250, 252, 255)).isEmpty());
    // This image is never filled, so its pixels are undefined: the result has to be empty whatever
    // they hold.
    QVERIFY(uwb::inkRects(QImage(10, 10, QImage::Format_Grayscale8), qRgb(0, 0, 0)).isEmpty());
}

void TestBackgroundInk::rectanglesHoldEveryOtherPixelAndFewPlainOnes()
{
    // A plot's background: a framed grid and a title. Filling the plain colour and copying the
    // rectangles gives the image back, and the copies are a small part of it.
    for (const QImage::Format format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32}) {
        const QRgb plain = qRgb(250, 252, 255);
        QImage img(1200, 500, format);
        img.fill(plain);
        {
            // The block ends the painter before inkRects() reads the image.
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setPen(QPen(QColor(226, 232, 240), 1));
            for (int i = 0; i <= 4; ++i)
                p.drawLine(56, 24 + 430 * i / 4, 1125, 24 + 430 * i / 4);
            p.setPen(QColor(148, 163, 184));
            p.drawRect(56, 24, 1070, 430);
            p.drawText(QRect(8, 2, 1184, 18), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("距离 曲线  |  时间窗 30.0 s"));
        }
        const QVector<QRect> rects = uwb::inkRects(img, plain);
        QImage rebuilt(img.size(), format);
        rebuilt.fill(plain);
        qint64 copied = 0;
        {
            QPainter p(&rebuilt);
            for (const QRect &r : rects) {
                QVERIFY(img.rect().contains(r));
                p.drawImage(r.topLeft(), img, r);
                copied += qint64(r.width()) * r.height();
            }
        }
        QCOMPARE(rebuilt, img);
        // 1200 × 500 is 600000 pixels, so the copies must stay below 60000; pixels shared by two
        // rectangles count twice.
        QVERIFY2(copied * 10 < qint64(img.width()) * img.height(), qPrintable(QString::number(copied)));
        QVERIFY2(rects.size() < 100, qPrintable(QString::number(rects.size())));
    }
}

QTEST_MAIN(TestBackgroundInk)
#include "tst_backgroundink.moc"
