// The curve page with several tags under "全部": one line per tag when asked (palette colours, a
// legend), the choice kept between runs, and the histogram following the panel's chosen row.
#include "curves/curveplotwidget.h"
#include "curves/plotpalette.h"
#include "curves/rangingstatspanel.h"
#include "curves/statshistogramwidget.h"
#include "curves/uwbcurvedatapagecontroller.h"
#include "../support/rangingsamples.h"
#include "livecurvepage.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

#include <memory>

namespace {
constexpr quint16 kAnchor = 0x0001;
constexpr qint64 kT0 = 1700000000000;

struct Page : LiveCurvePage {
    QCheckBox *linePerTag() const { return page->findChild<QCheckBox *>(QStringLiteral("checkBoxCurveLinePerTag")); }
    // Tag 0x0b01 near 1 m, tag 0x0b02 near 3 m, interleaved.
    void feedTwoTags(int each)
    {
        for (int i = 0; i < each; ++i) {
            controller.addSample(testsamples::sample(0, kAnchor, 0x0b01, 100 + i % 3), kT0 + 20 * i);
            controller.addSample(testsamples::sample(0, kAnchor, 0x0b02, 300 + i % 5), kT0 + 20 * i + 10);
        }
    }
};

int binTotal(const uwb::HistogramBins &bins)
{
    int n = 0;
    for (const int c : bins.counts)
        n += c;
    return n;
}

bool hasColour(const QImage &image, const QColor &colour)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) == colour)
                return true;
        }
    }
    return false;
}
} // namespace

class TestCurveTagLines : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init() { QSettings().remove(QStringLiteral("curves/linePerTag")); }
    void offByDefault();
    void oneLinePerTag();
    void choiceKeptBetweenRuns();
    void histogramFollowsTheChosenRow();
};

void TestCurveTagLines::offByDefault()
{
    Page p;
    p.feedTwoTags(20);
    QVERIFY(!p.linePerTag()->isChecked());
    QTRY_COMPARE(p.controller.plot()->pointCount(), 40);
    QVERIFY(p.controller.plot()->tagLines().isEmpty());
    const QImage shot = p.controller.plot()->grab().toImage();
    QVERIFY(!hasColour(shot, uwb::plotpalette::seriesColour(1)));
}

void TestCurveTagLines::oneLinePerTag()
{
    Page p;
    p.feedTwoTags(20);
    p.linePerTag()->setChecked(true);
    CurvePlotWidget *plot = p.controller.plot();
    QCOMPARE(plot->tagLines().size(), 2);
    QCOMPARE(plot->tagLines().at(0).name, QStringLiteral("0x0b01"));
    QCOMPARE(plot->tagLines().at(1).name, QStringLiteral("0x0b02"));
    QCOMPARE(plot->tagLines().at(0).colour, uwb::plotpalette::seriesColour(0));
    QCOMPARE(plot->tagLines().at(1).colour, uwb::plotpalette::seriesColour(1));
    QCOMPARE(plot->tagLines().at(1).values.size(), 20);
    QCOMPARE(plot->tagLines().at(1).values.first(), 3.0);
    // The window and range still come from every tag's points together.
    QCOMPARE(plot->pointCount(), 40);
    QVERIFY(hasColour(plot->grab().toImage(), uwb::plotpalette::seriesColour(1)));
    // A reader hears each line's newest value.
    QCOMPARE(QAccessible::queryAccessibleInterface(plot)->text(QAccessible::Description),
             QStringLiteral("距离 曲线, 基站 0x0001: 0x0b01 1.01 m, 0x0b02 3.04 m"));
    // New samples extend the lines.
    p.controller.addSample(testsamples::sample(0, kAnchor, 0x0b02, 350), kT0 + 1000);
    QTRY_COMPARE(plot->tagLines().at(1).values.size(), 21);
    // One tag chosen: its own curve, no lines.
    p.page->findChild<QComboBox *>(QStringLiteral("comboBoxCurveTag"))->setCurrentIndex(1);
    QVERIFY(plot->tagLines().isEmpty());
    p.page->findChild<QComboBox *>(QStringLiteral("comboBoxCurveTag"))->setCurrentIndex(0);
    QCOMPARE(plot->tagLines().size(), 2);
    p.linePerTag()->setChecked(false);
    QVERIFY(plot->tagLines().isEmpty());
}

void TestCurveTagLines::choiceKeptBetweenRuns()
{
    {
        Page first;
        first.linePerTag()->setChecked(true);
    }
    Page second;
    QVERIFY(second.linePerTag()->isChecked());
    second.linePerTag()->setChecked(false);
    Page third;
    QVERIFY(!third.linePerTag()->isChecked());
}

void TestCurveTagLines::histogramFollowsTheChosenRow()
{
    Page p;
    p.page->findChild<QCheckBox *>(QStringLiteral("checkBoxStatsHistogram"))->setChecked(true);
    p.feedTwoTags(30);
    RangingStatsPanel *panel = p.controller.statsPanel();
    QTRY_COMPARE(panel->rowCount(), 2);
    QTRY_COMPARE(binTotal(p.controller.histogram()->bins()), 60); // no row chosen: every tag
    // A click on the second row's figures chooses it.
    QLabel *mean = nullptr;
    for (QLabel *label : panel->findChildren<QLabel *>()) {
        if (label->text() == panel->text(1, RangingStatsPanel::Mean))
            mean = label;
    }
    QVERIFY(mean);
    QTest::mouseClick(mean, Qt::LeftButton);
    QCOMPARE(panel->selectedRow(), 1);
    QTRY_COMPARE(binTotal(p.controller.histogram()->bins()), 30);
    QTRY_VERIFY(p.controller.histogram()->bins().lo >= 3.0);
    // The arrow keys move the choice; Escape goes back to every tag.
    QWidget *figures = mean->parentWidget();
    QTest::keyClick(figures, Qt::Key_Up);
    QCOMPARE(panel->selectedRow(), 0);
    QTRY_VERIFY(p.controller.histogram()->bins().lo < 1.1);
    QTest::keyClick(figures, Qt::Key_Escape);
    QCOMPARE(panel->selectedRow(), -1);
    QTRY_COMPARE(binTotal(p.controller.histogram()->bins()), 60);
}

QTEST_MAIN(TestCurveTagLines)
#include "tst_curvetaglines.moc"
