/*
 * Tests a quick upper bound in pixels for the width of a text in a font. The bound may be a little
 * too wide but must not be too narrow, and -1 tells the caller that the text holds characters
 * without a bound and has to be measured. One bound object serves many calls and must follow a
 * change of font.
 */
#include "position/textwidthbound.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QTest>

class TestTextWidthBound : public QObject
{
    Q_OBJECT

private slots:
    void neverBelowTheShapedWidth_data()
    {
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<bool>("bold");
        // Pixel size 0 leaves the default font's size alone.
        QTest::newRow("default") << 0 << false;
        QTest::newRow("small") << 8 << false;
        QTest::newRow("large bold") << 23 << true;
        QTest::newRow("odd size") << 13 << false;
    }

    void neverBelowTheShapedWidth()
    {
        QFETCH(int, pixelSize);
        QFETCH(bool, bold);
        QFont font;
        if (pixelSize > 0)
            font.setPixelSize(pixelSize);
        font.setBold(bold);
        const QFontMetrics metrics(font);
        TextWidthBound bound;
        // The table's texts, then kerned pairs, ligatures and extremes.
        const QStringList tableTexts{QStringLiteral("0x0b01"), QStringLiteral("9999.99 m"), QStringLiteral("-179.99°"),
                                     QStringLiteral("--"), QStringLiteral("-327.68"), QStringLiteral("9999.9 Hz")};
        const QStringList otherTexts{QStringLiteral("AVAWAVTo.,;"), QStringLiteral("ffi fl 1111"), QString(),
                                     QStringLiteral("WWWWWWWWWWWW"), QStringLiteral("iiiiiiiiiiii")};
        for (const QString &text : tableTexts + otherTexts) {
            // The slack allowed for table texts grows with their length: "-179.99°" has 8
            // characters and may be 8 / 2 + 3 = 7 pixels too wide.
            const int b = bound.bound(font, text);
            QVERIFY2(b >= metrics.horizontalAdvance(text), qPrintable(text));
            // Not so loose that the table's texts would be shaped anyway.
            if (tableTexts.contains(text))
                QVERIFY2(b <= metrics.horizontalAdvance(text) + text.size() / 2 + 3, qPrintable(text));
        }
    }

    void otherCharactersAreMeasuredExactly()
    {
        TextWidthBound bound;
        QCOMPARE(bound.bound(QFont(), QStringLiteral("距离")), -1);
        // A single character outside the covered set is enough for -1.
        QCOMPARE(bound.bound(QFont(), QStringLiteral("1.00 m\u2192")), -1);
        QCOMPARE(bound.bound(QFont(), QString()), 0);
    }

    void aNewFontIsMeasuredAgain()
    {
        TextWidthBound bound;
        QFont small;
        small.setPixelSize(8);
        QFont large;
        large.setPixelSize(30);
        const QString text = QStringLiteral("-179.99°");
        const int first = bound.bound(small, text);
        const int second = bound.bound(large, text);
        QVERIFY(second > first);
        QVERIFY(second >= QFontMetrics(large).horizontalAdvance(text));
        // Back to the first font with the same object: a width left over from the large font would
        // give a wrong result here.
        QCOMPARE(bound.bound(small, text), first);
    }
};

QTEST_MAIN(TestTextWidthBound)
#include "tst_textwidthbound.moc"
