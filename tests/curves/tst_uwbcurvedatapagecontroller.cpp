/*
 * Checks the UWB curve page by feeding samples into a UwbCurveDataPageController and reading back
 * its series, combo boxes, label and plot. Samples are stored at once, in a series per anchor and
 * for a responder also per tag, while the plot and the anchor label follow in a later refresh. The
 * tests therefore compare stored data directly but wait with QTRY_COMPARE for drawn data after
 * adding samples. Changing the metric or tag, clearing and resuming redraw within the call, so
 * those results are compared without waiting. Raw distances and angles are hundredths: 250 is
 * drawn as 2.5 m and 1500 as 15.0 degrees.
 */
#include "curves/curveplotwidget.h"
#include "curves/curveseries.h"
#include "curves/uwbcurvedatapagecontroller.h"

#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>
#include <limits>
#include <memory>

namespace {
constexpr quint16 kAnchor = 0x0001;
// Shown as 0x00ab, which exercises both the zero padding to four digits and the lower-case hex
// letters of the label.
constexpr quint16 kOtherAnchor = 0x00ab;
constexpr qint64 kT0 = 1700000000000;

// Holds one controller and the parent widget of its page. The page pointer does not own anything,
// since buildUi parents the page to container. Members are destroyed in reverse order, so the
// controller goes first and the widgets it points to are still alive while its destructor runs.
// Swapping the two members would reverse that.
struct Page
{
    QWidget container;
    UwbCurveDataPageController controller;
    QWidget *page = nullptr;

    Page()
    {
        page = controller.buildUi(&container);
        // The container gets no layout here, so the page is given the same size directly.
        container.resize(900, 600);
        page->resize(900, 600);
    }
    CurvePlotWidget *plot() const { return controller.plot(); }
    // The lookup is by object name. If the name changes in buildUi, findChild returns null and
    // selectMetric would dereference it.
    QComboBox *combo() const { return page->findChild<QComboBox *>(QStringLiteral("comboBoxCurveMetric")); }
    QLabel *anchorLabel() const { return page->findChild<QLabel *>(QStringLiteral("labelCurveAnchor")); }
    // Goes through the combo box rather than the controller, so the signal connection is tested as
    // well. Setting the index that is already selected emits no signal and so causes no redraw.
    void selectMetric(int metric) const { combo()->setCurrentIndex(metric); }
};
} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// test of the same name. The tests build their own Page, so no samples, anchor or metric carry
// over from one to the next.
class TestUwbCurveDataPageController : public QObject
{
    Q_OBJECT

private slots:
    void pageLayout();
    void buildUiOnce();
    void comboItems();
    void firstAnchorBecomesCurrent();
    void allZeroFirstAnglesShowNoData_data();
    void allZeroFirstAnglesShowNoData();
    void droppedAngleContinuesAtLastValue();
    void metricSelectsListAndScaling_data();
    void metricSelectsListAndScaling();
    void invalidMetricIndexIgnored();
    void countLimitKeepsNewest();
    void longGapLeavesOnlyNewest();
    void streamedPlotMatchesFullRefresh();
    void secondAnchorStoredButNotShown();
    void clearCurrentAnchorShowsEmptyUntilItReports();
    void clearWithoutAnchorDoesNothing();
    void clearAllResetsAnchor();
    void suspendHoldsPictureUntilResume();
    void extremeSamplesAreHarmless();
    void tagsOfAResponderAreListedAndShownAlone();
    void initiatorListsNoTags();
    void screenshots();
};

void TestUwbCurveDataPageController::pageLayout()
{
    // The layout positions are fixed by index: 0 is the hint, 1 the grid with the metric and
    // anchor rows, 2 the plot and 3 the clear button. Inserting a widget shifts the later indices.
    Page p;
    auto *layout = qobject_cast<QVBoxLayout *>(p.page->layout());
    QVERIFY(layout);
    QCOMPARE(layout->contentsMargins(), QMargins(8, 8, 8, 8));
    QCOMPARE(layout->spacing(), 8);
    QCOMPARE(layout->count(), 4);
    auto *hint = qobject_cast<QLabel *>(layout->itemAt(0)->widget());
    QVERIFY(hint);
    QCOMPARE(hint->text(), QStringLiteral("曲线数据来源于定位数据流，鼠标滚轮可缩放X轴时间窗口"));
    QCOMPARE(hint->styleSheet(), QStringLiteral("QLabel{color:#475569;}"));
    auto *grid = qobject_cast<QGridLayout *>(layout->itemAt(1)->layout());
    QVERIFY(grid);
    QCOMPARE(qobject_cast<QLabel *>(grid->itemAtPosition(0, 0)->widget())->text(), QStringLiteral("数据项"));
    QCOMPARE(grid->itemAtPosition(0, 1)->widget(), p.combo());
    QCOMPARE(qobject_cast<QLabel *>(grid->itemAtPosition(1, 0)->widget())->text(), QStringLiteral("当前基站"));
    QCOMPARE(grid->itemAtPosition(1, 1)->widget(), p.anchorLabel());
    QCOMPARE(p.anchorLabel()->text(), QStringLiteral("--"));
    QCOMPARE(layout->itemAt(2)->widget(), p.plot());
    // The stretch lets the plot take up extra height when the page grows.
    QCOMPARE(layout->stretch(2), 1);
    QCOMPARE(p.plot()->minimumHeight(), 300);
    QCOMPARE(p.plot()->focusPolicy(), Qt::StrongFocus);
    auto *button = qobject_cast<QPushButton *>(layout->itemAt(3)->widget());
    QVERIFY(button);
    QCOMPARE(button->text(), QStringLiteral("清空当前基站曲线"));
    QCOMPARE(layout->itemAt(3)->alignment(), Qt::AlignRight);
    // The empty page before any sample.
    QCOMPARE(p.plot()->title(), QStringLiteral("UWB曲线数据"));
    QCOMPARE(p.plot()->placeholderText(), QStringLiteral("暂无数据"));
    // Distance is the starting metric, and it scales to its data instead of using a fixed range.
    QVERIFY(!p.plot()->fixedRange());
}

void TestUwbCurveDataPageController::buildUiOnce()
{
    Page p;
    QWidget other;
    // A second call with another parent must return the first page and leave it under its first
    // container. Building again would leave two sets of widgets for one controller.
    QCOMPARE(p.controller.buildUi(&other), p.page);
    QCOMPARE(p.page->parentWidget(), &p.container);
    // Without a page, samples are stored and nothing breaks.
    UwbCurveDataPageController bare;
    bare.addSample(kAnchor, kT0, 250, 0, 0, 0, 0);
    bare.clearAll();
    bare.resumeRefresh();
    QVERIFY(bare.plot() == nullptr);
}

void TestUwbCurveDataPageController::comboItems()
{
    Page p;
    QComboBox *combo = p.combo();
    QCOMPARE(combo->count(), 5);
    const QStringList texts{QStringLiteral("距离 (m)"), QStringLiteral("Resp方位角(°)"),
                            QStringLiteral("Resp俯仰角(°)"), QStringLiteral("Init方位角(°)"),
                            QStringLiteral("Init俯仰角(°)")};
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(combo->itemText(i), texts[i]);
        // The stored data equals the item's index, so an index and a metric number are
        // interchangeable. selectMetric relies on this.
        QCOMPARE(combo->itemData(i, Qt::UserRole).toInt(), i);
    }
    // The second-last character, just before the closing bracket, is compared by code point, so a
    // lookalike of the degree sign would fail.
    QCOMPARE(combo->itemText(1).at(combo->itemText(1).size() - 2), QChar(0x00B0));
}

void TestUwbCurveDataPageController::firstAnchorBecomesCurrent()
{
    Page p;
    p.controller.addSample(kOtherAnchor, kT0, 253, 1000, 0, 0, 0);
    // The anchor is set inside addSample, so this needs no waiting. The plot does, because it is
    // drawn by the deferred refresh.
    QCOMPARE(p.controller.currentAnchor(), kOtherAnchor);
    QTRY_COMPARE(p.plot()->pointCount(), 1);
    QCOMPARE(p.anchorLabel()->text(), QStringLiteral("0x00ab"));
    QCOMPARE(p.plot()->title(), QStringLiteral("距离 曲线 (基站 0x00ab)"));
    QCOMPARE(p.plot()->unit(), QStringLiteral("m"));
    // 253 divided by 100 gives 2.53. The azimuth of 1000 in the same sample must not show up under
    // the distance metric.
    QCOMPARE(p.plot()->values(), QVector<double>{2.53});
    QCOMPARE(p.plot()->times(), QVector<qint64>{kT0});
}

void TestUwbCurveDataPageController::allZeroFirstAnglesShowNoData_data()
{
    QTest::addColumn<int>("metric");
    QTest::addColumn<QString>("name");
    QTest::newRow("resp azimuth") << 1 << QStringLiteral("Resp方位角");
    QTest::newRow("resp elevation") << 2 << QStringLiteral("Resp俯仰角");
    QTest::newRow("init azimuth") << 3 << QStringLiteral("Init方位角");
    QTest::newRow("init elevation") << 4 << QStringLiteral("Init俯仰角");
}

// An angle of 0 counts as no reading. Until a real one arrives the series stores NaN for that
// metric, and the plot leaves such entries out, so stored size and drawn point count differ.
void TestUwbCurveDataPageController::allZeroFirstAnglesShowNoData()
{
    QFETCH(int, metric);
    QFETCH(QString, name);
    Page p;
    p.selectMetric(metric);
    p.controller.addSample(kAnchor, kT0, 250, 0, 0, 0, 0);
    p.controller.addSample(kAnchor, kT0 + 10, 250, 0, 0, 0, 0);
    // Waits on the label, because a point count of 0 is already true before the refresh has run
    // and would prove nothing.
    QTRY_COMPARE(p.anchorLabel()->text(), QStringLiteral("0x0001"));
    QVERIFY(std::isnan(p.controller.series(kAnchor)->values(metric).back()));
    // The title names the metric and anchor even though no point can be drawn. Only the
    // placeholder tells the user that data is missing.
    QCOMPARE(p.plot()->title(), QStringLiteral("%1 曲线 (基站 0x0001)").arg(name));
    QCOMPARE(p.plot()->pointCount(), 0);
    QCOMPARE(p.plot()->placeholderText(), QStringLiteral("暂无数据"));

    // Distance is known all along.
    p.selectMetric(0);
    QCOMPARE(p.plot()->pointCount(), 2);
    p.selectMetric(metric);

    // The first valid angle starts the curve.
    const int a = metric == 1 ? 1500 : 0;
    // Just the angle under test gets 1500, the others stay 0. Reading the wrong list would then
    // give no point at all.
    const int b = metric == 2 ? 1500 : 0;
    const int c = metric == 3 ? 1500 : 0;
    const int d = metric == 4 ? 1500 : 0;
    p.controller.addSample(kAnchor, kT0 + 20, 250, a, b, c, d);
    // Three samples are stored by now, but the first two are NaN for this metric, so one point is
    // drawn, at the time of the third sample.
    QTRY_COMPARE(p.plot()->pointCount(), 1);
    QCOMPARE(p.plot()->values(), QVector<double>{15.0});
    QCOMPARE(p.plot()->times(), QVector<qint64>{kT0 + 20});
    QCOMPARE(p.plot()->placeholderText(), QString());
}

void TestUwbCurveDataPageController::droppedAngleContinuesAtLastValue()
{
    Page p;
    p.selectMetric(3);
    p.controller.addSample(kAnchor, kT0, 250, 0, 0, 4512, 0);
    p.controller.addSample(kAnchor, kT0 + 100, 250, 0, 0, 0, 0);
    // Both 0 and the smallest int mean that no angle was measured. Once a value is known, such
    // samples repeat it: 4512 gives 45.12, the next two keep 45.12, and -1000 then gives -10.0.
    p.controller.addSample(kAnchor, kT0 + 200, 250, 0, 0, std::numeric_limits<int>::min(), 0);
    p.controller.addSample(kAnchor, kT0 + 300, 250, 0, 0, -1000, 0);
    QTRY_COMPARE(p.plot()->pointCount(), 4);
    QCOMPARE(p.plot()->values(), (QVector<double>{45.12, 45.12, 45.12, -10.0}));
}

void TestUwbCurveDataPageController::metricSelectsListAndScaling_data()
{
    QTest::addColumn<int>("metric");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<bool>("angle");
    QTest::newRow("distance") << 0 << 3.21 << QStringLiteral("m") << false;
    QTest::newRow("resp azimuth") << 1 << 11.0 << QStringLiteral("°") << true;
    QTest::newRow("resp elevation") << 2 << -22.0 << QStringLiteral("°") << true;
    QTest::newRow("init azimuth") << 3 << 33.0 << QStringLiteral("°") << true;
    QTest::newRow("init elevation") << 4 << -44.0 << QStringLiteral("°") << true;
}

void TestUwbCurveDataPageController::metricSelectsListAndScaling()
{
    QFETCH(int, metric);
    QFETCH(double, value);
    QFETCH(QString, unit);
    QFETCH(bool, angle);
    Page p;
    // The five raw values differ in size, and the elevations in sign, so a mixed-up list shows at
    // once. For example, -2200 must appear as -22.0 under metric 2 and nowhere else.
    p.controller.addSample(kAnchor, kT0, 321, 1100, -2200, 3300, -4400);
    QTRY_COMPARE(p.plot()->pointCount(), 1);
    // For row 0 this changes nothing, as distance is already selected. The wait above has made
    // sure that the plot is drawn by then.
    p.selectMetric(metric);
    QCOMPARE(p.controller.metric(), metric);
    QCOMPARE(p.plot()->values(), QVector<double>{value});
    QCOMPARE(p.plot()->unit(), unit);
    // Angles use the fixed range of -90 to 90 with reference lines, while distance scales freely.
    // The limits themselves stay set for distance too, which is why they are compared in all rows.
    QCOMPARE(p.plot()->fixedRange(), angle);
    QCOMPARE(p.plot()->showReferenceLines(), angle);
    QCOMPARE(p.plot()->rangeMin(), -90.0);
    QCOMPARE(p.plot()->rangeMax(), 90.0);
    // The empty page keeps the metric's scaling.
    p.controller.clearAll();
    QCOMPARE(p.plot()->title(), QStringLiteral("UWB曲线数据"));
    QCOMPARE(p.plot()->unit(), QString());
    QCOMPARE(p.plot()->fixedRange(), angle);
    QCOMPARE(p.plot()->showReferenceLines(), angle);
}

void TestUwbCurveDataPageController::invalidMetricIndexIgnored()
{
    Page p;
    p.selectMetric(2);
    // A QComboBox reports -1 when nothing is selected, and 5 is one past the last metric. Both
    // must leave the metric at 2, since it is used to pick a list.
    p.controller.onMetricChanged(-1);
    p.controller.onMetricChanged(5);
    QCOMPARE(p.controller.metric(), 2);
}

void TestUwbCurveDataPageController::countLimitKeepsNewest()
{
    Page p;
    // The loop includes its upper bound, so it adds one sample more than the limit. The sample at
    // kT0 drops out and the one at kT0 + 9 becomes the oldest.
    for (int i = 0; i <= uwb::kCurveMaxPoints; ++i)
        p.controller.addSample(kAnchor, kT0 + qint64(i) * 9, 100 + i % 50, 0, 0, 0, 0);
    const uwb::CurveSeries *s = p.controller.series(kAnchor);
    QCOMPARE(s->size(), uwb::kCurveMaxPoints);
    QCOMPARE(s->times().front(), kT0 + 9);
    // The plot has to trim along with the series, or it would keep showing the point that was
    // dropped.
    QTRY_COMPARE(p.plot()->pointCount(), uwb::kCurveMaxPoints);
    QCOMPARE(p.plot()->times().front(), kT0 + 9);
    QCOMPARE(p.plot()->times().back(), kT0 + qint64(uwb::kCurveMaxPoints) * 9);
}

void TestUwbCurveDataPageController::longGapLeavesOnlyNewest()
{
    Page p;
    for (int i = 0; i < 100; ++i)
        p.controller.addSample(kAnchor, kT0 + i * 50, 250, 0, 0, 0, 0);
    QTRY_COMPARE(p.plot()->pointCount(), 100);
    // The last stored sample is at kT0 + 4950, so the new one comes 300001 later. That is beyond
    // the time span a series keeps, and all 100 older points go in one step.
    const qint64 last = kT0 + 99 * 50 + 300001;
    p.controller.addSample(kAnchor, last, 400, 0, 0, 0, 0);
    QCOMPARE(p.controller.series(kAnchor)->size(), 1);
    QTRY_COMPARE(p.plot()->pointCount(), 1);
    QCOMPARE(p.plot()->times(), QVector<qint64>{last});
    QCOMPARE(p.plot()->values(), QVector<double>{4.0});
}

void TestUwbCurveDataPageController::streamedPlotMatchesFullRefresh()
{
    // The plot follows a stream by appending and trimming; it must hold exactly what a full
    // refresh of the stored series would give, NaN gaps and trims included.
    Page p;
    // With no delay between refreshes, processEvents after each round can draw that round's
    // samples. The plot is thus built up in many small steps rather than in one.
    p.controller.setRefreshIntervalMs(0);
    p.selectMetric(1);
    qint64 t = kT0;
    for (int round = 0; round < 40; ++round) {
        for (int i = 0; i < 997; ++i) {
            // The first three rounds carry no angle, which gives 2991 leading NaN entries. Later
            // values cycle through 0 to 8900, and the 0 in each cycle counts as a missing reading
            // and repeats the value before it.
            const int az = (round < 3) ? 0 : 100 * ((round * 997 + i) % 90);
            p.controller.addSample(kAnchor, t, 250, az, 0, 0, 0);
            t += (round == 35 && i == 0) ? 200000 : 7;
        }
        QCoreApplication::processEvents();
    }
    // The stream has 40 * 997 = 39880 samples. The count limit alone would bring firstSeq to
    // exactly 39880 - kCurveMaxPoints, so a larger value shows that the time jump in round 35
    // removed more.
    QVERIFY(p.controller.series(kAnchor)->firstSeq() > 40 * 997 - uwb::kCurveMaxPoints); // both trims ran
    const QVector<double> streamedValues = p.plot()->values();
    const QVector<qint64> streamedTimes = p.plot()->times();
    // Selecting metric 1 again directly would emit no signal, as it is already current. The detour
    // over 0 is what forces the redraw.
    p.selectMetric(0);
    p.selectMetric(1); // full refresh
    QCOMPARE(streamedTimes.size(), p.plot()->times().size());
    QCOMPARE(streamedTimes, p.plot()->times());
    QCOMPARE(streamedValues, p.plot()->values());
}

void TestUwbCurveDataPageController::secondAnchorStoredButNotShown()
{
    Page p;
    p.controller.addSample(kAnchor, kT0, 250, 0, 0, 0, 0);
    QTRY_COMPARE(p.plot()->pointCount(), 1);
    // These samples must be stored under their own anchor without changing the current anchor, the
    // label or the plotted values.
    for (int i = 1; i <= 20; ++i)
        p.controller.addSample(kOtherAnchor, kT0 + i, 300, 0, 0, 0, 0);
    p.controller.addSample(kAnchor, kT0 + 100, 260, 0, 0, 0, 0);
    QTRY_COMPARE(p.plot()->pointCount(), 2);
    QCOMPARE(p.controller.currentAnchor(), kAnchor);
    QCOMPARE(p.controller.series(kOtherAnchor)->size(), 20);
    QCOMPARE(p.anchorLabel()->text(), QStringLiteral("0x0001"));
    QCOMPARE(p.plot()->values(), (QVector<double>{2.5, 2.6}));
}

void TestUwbCurveDataPageController::clearCurrentAnchorShowsEmptyUntilItReports()
{
    Page p;
    p.controller.addSample(kAnchor, kT0, 250, 0, 0, 0, 0);
    p.controller.addSample(kOtherAnchor, kT0 + 1, 300, 0, 0, 0, 0);
    QTRY_COMPARE(p.plot()->pointCount(), 1);
    auto *button = p.page->findChild<QPushButton *>(QStringLiteral("pushButtonClearCurve"));
    button->click();
    // The click runs its handler directly, so the empty page can be compared without waiting.
    QCOMPARE(p.plot()->title(), QStringLiteral("UWB曲线数据"));
    QCOMPARE(p.plot()->placeholderText(), QStringLiteral("暂无数据"));
    QCOMPARE(p.anchorLabel()->text(), QStringLiteral("0x0001"));
    QCOMPARE(p.controller.currentAnchor(), kAnchor);
    // Clearing removes the anchor's series altogether, so series returns null rather than an empty
    // one. Callers have to check for that. The anchor itself stays current, and other anchors keep
    // their data.
    QVERIFY(p.controller.series(kAnchor) == nullptr);
    QVERIFY(p.controller.series(kOtherAnchor) != nullptr);

    // Another anchor does not take over.
    p.controller.addSample(kOtherAnchor, kT0 + 2, 300, 0, 0, 0, 0);
    p.controller.addSample(kAnchor, kT0 + 3, 270, 0, 0, 0, 0);
    QTRY_COMPARE(p.plot()->pointCount(), 1);
    QCOMPARE(p.plot()->values(), QVector<double>{2.7});
    QCOMPARE(p.plot()->title(), QStringLiteral("距离 曲线 (基站 0x0001)"));
}

void TestUwbCurveDataPageController::clearWithoutAnchorDoesNothing()
{
    Page p;
    p.controller.onClearCurrentAnchorCurveClicked();
    // 0 stands for no current anchor, so the click handler has nothing to clear and returns with
    // the empty page unchanged.
    QCOMPARE(p.controller.currentAnchor(), quint16(0));
    QCOMPARE(p.plot()->title(), QStringLiteral("UWB曲线数据"));
}

void TestUwbCurveDataPageController::clearAllResetsAnchor()
{
    Page p;
    p.controller.addSample(kAnchor, kT0, 250, 0, 0, 0, 0);
    QTRY_COMPARE(p.plot()->pointCount(), 1);
    p.controller.clearAll();
    QCOMPARE(p.controller.currentAnchor(), quint16(0));
    QVERIFY(p.controller.series(kAnchor) == nullptr);
    QCOMPARE(p.anchorLabel()->text(), QStringLiteral("--"));
    QCOMPARE(p.plot()->title(), QStringLiteral("UWB曲线数据"));
    QCOMPARE(p.plot()->pointCount(), 0);
    // With the current anchor reset, the next one to report takes its place. This differs from
    // clearing a single anchor, after which the page waits for that same anchor.
    p.controller.addSample(kOtherAnchor, kT0 + 5, 330, 0, 0, 0, 0);
    QCOMPARE(p.controller.currentAnchor(), kOtherAnchor);
    QTRY_COMPARE(p.anchorLabel()->text(), QStringLiteral("0x00ab"));
}

void TestUwbCurveDataPageController::suspendHoldsPictureUntilResume()
{
    Page p;
    p.controller.setRefreshIntervalMs(0);
    p.controller.addSample(kAnchor, kT0, 250, 0, 0, 0, 0);
    QTRY_COMPARE(p.plot()->pointCount(), 1);

    // A rebuild: suspend, clear, refill.
    p.controller.suspendRefresh();
    // While suspended, the stored data is cleared but the page is not redrawn. A refill can then
    // replace the old curve without the empty page flashing up in between.
    p.controller.clearAll();
    QCOMPARE(p.plot()->values(), QVector<double>{2.5}); // the last picture stays
    QCOMPARE(p.anchorLabel()->text(), QStringLiteral("0x0001"));
    p.controller.addSample(kOtherAnchor, kT0 + 10, 310, 0, 0, 0, 0);
    p.controller.addSample(kOtherAnchor, kT0 + 20, 320, 0, 0, 0, 0);
    // Storing goes on during the suspension, so the controller is already ahead of the label and
    // the plot.
    QCOMPARE(p.controller.currentAnchor(), kOtherAnchor);
    QCoreApplication::processEvents(); // a due refresh would run here
    QCOMPARE(p.plot()->values(), QVector<double>{2.5});
    QCOMPARE(p.anchorLabel()->text(), QStringLiteral("0x0001"));

    p.controller.resumeRefresh(); // redraws at once
    QCOMPARE(p.anchorLabel()->text(), QStringLiteral("0x00ab"));
    QCOMPARE(p.plot()->values(), (QVector<double>{3.1, 3.2}));
    // Resuming must also bring back the normal refresh after new samples, not just redraw once.
    p.controller.addSample(kOtherAnchor, kT0 + 30, 330, 0, 0, 0, 0);
    QTRY_COMPARE(p.plot()->pointCount(), 3);
}

// Feeds the limits of the integer types through storing, scaling and painting. The page is grabbed
// because that forces a paint, where huge values reach the axis calculations.
void TestUwbCurveDataPageController::extremeSamplesAreHarmless()
{
    Page p;
    p.container.show();
    const int intMin = std::numeric_limits<int>::min();
    const int intMax = std::numeric_limits<int>::max();
    p.controller.addSample(kAnchor, std::numeric_limits<qint64>::min(), intMin, intMax, intMin, intMax, intMin);
    p.controller.addSample(kAnchor, std::numeric_limits<qint64>::min() + 1, intMax, intMin, intMax, intMin, intMax);
    // Distance has no missing-value rule here, so both extreme samples count as points.
    QTRY_COMPARE(p.plot()->pointCount(), 2);
    for (int metric = 0; metric < 5; ++metric) {
        p.selectMetric(metric);
        QVERIFY(!p.page->grab().isNull());
    }
    // The time goes from the minimum + 1 to the maximum, a difference of 2^64 - 2 that does not
    // fit in qint64. A plain subtraction in the age check would overflow.
    p.controller.addSample(kAnchor, std::numeric_limits<qint64>::max(), 1, 1, 1, 1, 1);
    QTRY_COMPARE(p.plot()->pointCount(), 1);
    QVERIFY(!p.page->grab().isNull());
}

namespace {
// Builds a sample as a responder reports it: device type 0, its own address as the anchor and the
// peer as the tag. The azimuth is derived from the tag, so 0x0b02 (2818) gives 3818, drawn as
// 38.18, and each tag can be told apart by angle as well as by distance.
uwb::RangingSample respSample(quint16 tag, int distanceCm)
{
    uwb::RangingSample s;
    s.deviceType = 0;
    s.myMac = kAnchor;
    s.peerMac = tag;
    s.distanceCm = distanceCm;
    s.angleRespAzimuth = 1000 + tag;
    s.crcOk = true;
    return s;
}
} // namespace

void TestUwbCurveDataPageController::tagsOfAResponderAreListedAndShownAlone()
{
    Page p;
    p.controller.setRefreshIntervalMs(0);
    auto *tags = p.page->findChild<QComboBox *>(QStringLiteral("comboBoxCurveTag"));
    QVERIFY(tags);
    QCOMPARE(tags->count(), 1);
    QCOMPARE(tags->itemText(0), QStringLiteral("全部"));
    // Three tags of one anchor, in turn: 0x0b03 first, so the list is sorted, not in arrival order.
    const quint16 order[3] = {0x0b03, 0x0b01, 0x0b02};
    for (int i = 0; i < 30; ++i) {
        const quint16 tag = order[i % 3];
        // The distance encodes the tag and the arrival order. Tag 0x0b02 comes at i = 2, 5 … 29
        // and gets 202 to 229, while 0x0b01 stays within 101 to 128 and 0x0b03 within 300 to 327.
        p.controller.addSample(respSample(tag, 100 * (tag - 0x0b00) + i), kT0 + 10 * i);
    }
    QCOMPARE(p.controller.currentAnchor(), kAnchor);
    const QStringList listed{QStringLiteral("全部"), QStringLiteral("0x0b01"), QStringLiteral("0x0b02"),
                             QStringLiteral("0x0b03")};
    // The tag list is filled by addSample itself, before a refresh has run.
    QCOMPARE(tags->count(), listed.size());
    for (int i = 0; i < listed.size(); ++i)
        QCOMPARE(tags->itemText(i), listed.at(i));
    QTRY_COMPARE(p.plot()->pointCount(), 30); // "全部": the anchor's mixed series

    // Item 0 stands for all tags, so index 2 is the second tag in sorted order, 0x0b02.
    tags->setCurrentIndex(2);
    QCOMPARE(p.controller.currentTag(), 0x0b02);
    QCOMPARE(p.plot()->pointCount(), 10);
    // Ten of the 30 samples belong to this tag, and the ranges of the three tags do not overlap.
    // One foreign sample would fall outside 2.0 to 2.3.
    for (double v : p.plot()->values())
        QVERIFY2(v >= 2.0 && v < 2.3, qPrintable(QString::number(v)));
    QCOMPARE(p.plot()->title(), QStringLiteral("距离 曲线 (基站 0x0001, 标签 0x0b02)"));
    // New samples: only the chosen tag's reach the plot.
    p.controller.addSample(respSample(0x0b01, 111), kT0 + 400);
    p.controller.addSample(respSample(0x0b02, 222), kT0 + 410);
    QTRY_COMPARE(p.plot()->pointCount(), 11);
    QCOMPARE(p.plot()->values().last(), 2.22);
    // The tag that is not shown still grows to 11 samples, and the anchor's mixed series holds all
    // 32.
    QCOMPARE(p.controller.tagSeries(kAnchor, 0x0b01)->size(), 11);
    QCOMPARE(p.controller.series(kAnchor)->size(), 32);
    // The angle metrics follow the tag too.
    p.selectMetric(uwb::MetricRespAzimuth);
    QCOMPARE(p.plot()->values().first(), (1000 + 0x0b02) / 100.0);

    tags->setCurrentIndex(0);
    // -1 means that no single tag is chosen. The metric is still azimuth, and as none of the
    // angles is 0, all 32 samples are drawn.
    QCOMPARE(p.controller.currentTag(), -1);
    QCOMPARE(p.plot()->pointCount(), 32);

    p.controller.clearAll();
    // Clearing also drops the tag entries, so the choice falls back to the item for all tags.
    QCOMPARE(tags->count(), 1);
    QCOMPARE(p.controller.currentTag(), -1);
    QVERIFY(!p.controller.tagSeries(kAnchor, 0x0b01));
}

// For device type 1 the roles are swapped: the peer address is the anchor, and the device's own
// address is not used as one. A tag list would add nothing, so it keeps its single item and no tag
// series is stored.
void TestUwbCurveDataPageController::initiatorListsNoTags()
{
    Page p;
    auto *tags = p.page->findChild<QComboBox *>(QStringLiteral("comboBoxCurveTag"));
    QVERIFY(tags);
    for (int i = 0; i < 9; ++i) {
        uwb::RangingSample s = respSample(quint16(0x0c01 + i % 3), 250);
        s.deviceType = 1;
        s.myMac = 0x0042;
        p.controller.addSample(s, kT0 + i);
    }
    // Each anchor is its own curve already; the first one stays current.
    QCOMPARE(p.controller.currentAnchor(), quint16(0x0c01));
    // Nine samples over three peers give three for each.
    QCOMPARE(p.controller.series(0x0c01)->size(), 3);
    QCOMPARE(tags->count(), 1);
    QVERIFY(!p.controller.tagSeries(0x0c01, 0x0c01));
}

void TestUwbCurveDataPageController::screenshots()
{
    // Renders the page for a look by eye when KAVRELO_CURVE_SHOT_DIR names a folder.
    const QString dir = qEnvironmentVariable("KAVRELO_CURVE_SHOT_DIR");
    Page p;
    p.container.show();
    for (int i = 0; i < 3000; ++i) {
        const double phase = i * 0.004;
        // Each 97th azimuth is 0, a missing reading, so the picture also shows how held values
        // look in a moving curve.
        const int az = i % 97 == 0 ? 0 : int(3000 * std::sin(phase));
        p.controller.addSample(kAnchor, kT0 + i * 10, int(250 + 80 * std::sin(phase * 0.7) + (i % 7)), az,
                               int(1500 * std::cos(phase)), int(-2000 * std::sin(phase)), 500);
    }
    // Distance is drawn here, which has a value in every sample. The azimuth would show fewer
    // points, as its first reading is missing.
    QTRY_COMPARE(p.plot()->pointCount(), 3000);
    for (int metric = 0; metric < 5; ++metric) {
        p.selectMetric(metric);
        const QImage shot = p.page->grab().toImage();
        // Without the folder variable the test still checks that each metric can be rendered.
        // Files are written only when it is set.
        QVERIFY(!shot.isNull());
        if (!dir.isEmpty())
            QVERIFY(shot.save(QDir(dir).filePath(QStringLiteral("curves_metric%1.png").arg(metric))));
    }
    p.controller.clearAll();
    if (!dir.isEmpty())
        QVERIFY(p.page->grab().save(QDir(dir).filePath(QStringLiteral("curves_empty.png"))));
}

// Creates a QApplication, which is needed before any QWidget is built. The moc include below it is
// required because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestUwbCurveDataPageController)
#include "tst_uwbcurvedatapagecontroller.moc"
