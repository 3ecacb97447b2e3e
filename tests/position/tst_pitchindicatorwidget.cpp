/*
 * Sets pitches on the gauge widget and checks the result two ways: the value, source and flip read
 * back from it, and single pixels of its grabbed picture. In the picture tests a gauge of fixed
 * size gets a pitch, render() turns it into an image, and near() judges the colours that at()
 * picks out. The probe points take the dial centre as (54, 50) and the needle tip as 38 px away,
 * so they must move together with the widget's size or dial geometry.
 */
#include "position/pitchindicatorwidget.h"
#include "position/positioncore.h"

#include <QImage>
#include <QPixmap>
#include <QTest>

namespace {
const QColor kBlue(37, 99, 235);
const QColor kOrange(217, 119, 6);

QImage render(PitchIndicatorWidget &gauge, const char *name)
{
    const QImage image = gauge.grab().toImage();
    const QString folder = qEnvironmentVariable("POSITION_GRAB_DIR");
    if (!folder.isEmpty())
        image.save(folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
    return image;
}

// Each channel may differ by at most tolerance, so with 40 a red of 77 still matches kBlue's 37.
// Only the alpha of a is tested: a nearly transparent pixel fails whatever its colour.
bool near(QColor a, QColor b, int tolerance = 40)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
        && qAbs(a.blue() - b.blue()) <= tolerance && a.alpha() > 200;
}

QColor at(const QImage &image, int x, int y)
{
    return image.pixelColor(x, y);
}
} // namespace

class TestPitchIndicatorWidget : public QObject
{
    Q_OBJECT

private slots:
    void beforeAnySample()
    {
        PitchIndicatorWidget gauge;
        gauge.setFixedSize(500, 100);
        QVERIFY(!gauge.hasValue());
        const QImage image = render(gauge, "pitch-empty");
        QVERIFY(near(at(image, 54, 50), QColor(148, 163, 184), 12)); // grey centre dot
        // No needle: the point where a 0° needle would be stays unpainted by the accent colours.
        QVERIFY(!near(at(image, 80, 50), kBlue) && !near(at(image, 80, 50), kOrange));
    }

    void pushingThePitch_data()
    {
        QTest::addColumn<qint32>("pitchX100");
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("flip");
        QTest::addColumn<bool>("hasValue");
        QTest::addColumn<double>("degrees");
        QTest::newRow("absent") << uwb::kAngleAbsent << "" << false << false << 0.0;
        QTest::newRow("resp") << 1234 << "Resp" << false << true << 12.34;
        // Pitches are in hundredths of a degree, so 1234 reads 12.34° and the flip negates it to
        // -12.34°.
        QTest::newRow("init flipped") << 1234 << "Init" << true << true << -12.34;
        // The absent marker is no angle: flipping must leave it absent instead of negating it.
        QTest::newRow("absent flipped") << uwb::kAngleAbsent << "Init" << true << false << 0.0;
    }
    void pushingThePitch()
    {
        QFETCH(qint32, pitchX100);
        QFETCH(QString, source);
        QFETCH(bool, flip);
        QFETCH(bool, hasValue);
        QFETCH(double, degrees);
        PitchIndicatorWidget gauge;
        gauge.setPitch(pitchX100, source, flip);
        QCOMPARE(gauge.hasValue(), hasValue);
        QCOMPARE(gauge.valueDeg(), degrees);
        QCOMPARE(gauge.source(), source);
    }

    void zeroPointsRightInTheSourceColour_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QColor>("accent");
        QTest::newRow("resp blue") << "Resp" << kBlue;
        QTest::newRow("init orange") << "Init" << kOrange;
    }
    void zeroPointsRightInTheSourceColour()
    {
        QFETCH(QString, source);
        QFETCH(QColor, accent);
        PitchIndicatorWidget gauge;
        gauge.setFixedSize(500, 100);
        gauge.setPitch(0, source, false);
        const QImage image = render(gauge, source == QLatin1String("Resp") ? "pitch-resp-0" : "pitch-init-0");
        QVERIFY(near(at(image, 54, 50), accent, 12));  // centre disc
        QVERIFY(near(at(image, 75, 50), accent, 30));  // on the needle, right of the centre
        // 0° lies along the row y = 50, so the tip is at x = 54 + 38 = 92.
        QVERIFY(near(at(image, 92, 50), accent, 12));  // tip disc at 38 px
        QVERIFY(!near(at(image, 54, 25), accent));     // nothing straight up
    }

    void beyondTheDialPointsStraightUp()
    {
        PitchIndicatorWidget gauge;
        gauge.setFixedSize(500, 100);
        gauge.setPitch(12000, QStringLiteral("Resp"), false);
        const QImage image = render(gauge, "pitch-resp-120");
        QVERIFY(near(at(image, 54, 30), kBlue, 30));
        QVERIFY(near(at(image, 54, 12), kBlue, 12)); // tip at 38 px above the centre
        QVERIFY(!near(at(image, 80, 50), kBlue));
        // The limit belongs to the drawing only: the needle stops at 90° while the value read back
        // stays 120°.
        QCOMPARE(gauge.valueDeg(), 120.0);
    }

    void negativeLimitPointsStraightDown()
    {
        PitchIndicatorWidget gauge;
        gauge.setFixedSize(500, 100);
        gauge.setPitch(-9000, QStringLiteral("Init"), false);
        const QImage image = render(gauge, "pitch-init-minus90");
        // At -90° the tip is below the centre, at y = 50 + 38 = 88.
        QVERIFY(near(at(image, 54, 88), kOrange, 12));
    }

    void flippedZeroReadsPositive()
    {
        PitchIndicatorWidget gauge;
        gauge.setPitch(0, QStringLiteral("Resp"), true);
        QCOMPARE(gauge.valueDeg(), 0.0);
        // -0.0 compares equal to 0.0, so the line above cannot tell them apart; only the sign bit
        // shows that flipping zero left no minus.
        QVERIFY(!std::signbit(gauge.valueDeg()));
    }
};

QTEST_MAIN(TestPitchIndicatorWidget)
#include "tst_pitchindicatorwidget.moc"
