// The curve page's statistics panel, histogram and export against the statistics core.
#include "curves/curveplotwidget.h"
#include "curves/rangingstats.h"
#include "curves/rangingstatspanel.h"
#include "curves/statshistogramwidget.h"
#include "curves/uwbcurvedatapagecontroller.h"
#include "cli/recordingstats.h"
#include "playback/recordingloader.h"
#include "../support/rangingsamples.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "../support/fulldiskcase.h"
#include <QWheelEvent>

namespace {
constexpr quint16 kAnchor = 0x0001;
// Base time in milliseconds; the tests add small offsets to it, so the spacing of samples can be
// read from each call.
constexpr qint64 kT0 = 1700000000000;

// A complete curve page for one test. Members are destroyed in reverse order, so the container
// outlives the controller that was given it as parent.
struct Page
{
    QWidget container;
    UwbCurveDataPageController controller;
    QWidget *page = nullptr;
    QStringList chosenPaths; // what the save dialog answers, in turn
    int dialogs = 0;
    QString caption;

    Page()
    {
        // The page must be built before the accessors below are used, because they search its
        // children.
        page = controller.buildUi(&container);
        container.resize(1300, 600);
        page->resize(1300, 600);
        // Zero intervals keep the tests from waiting out the normal refresh periods. Updates still
        // arrive through the event loop, which is why the tests poll with QTRY macros.
        controller.setRefreshIntervalMs(0);
        controller.setStatsIntervalMs(0);
        // Stands in for the save dialog, so a click on export does not block on a modal window. An
        // empty chosenPaths yields an empty string, which plays the part of a cancelled dialog.
        controller.setSaveFileNameProvider(
            [this](QWidget *, const QString &shownCaption, const QString &, const QString &) {
                ++dialogs;
                caption = shownCaption;
                return chosenPaths.isEmpty() ? QString() : chosenPaths.takeFirst();
            });
        // The statistics are not updated while the page is hidden, so it has to be shown before
        // samples are added.
        container.show();
    }
    RangingStatsPanel *panel() const { return controller.statsPanel(); }
    // The widgets are found by object name; if a name changes in the page, findChild returns null
    // and the tests that use it fail.
    QLineEdit *reference() const { return page->findChild<QLineEdit *>(QStringLiteral("lineEditStatsReference")); }
    QCheckBox *histogramBox() const { return page->findChild<QCheckBox *>(QStringLiteral("checkBoxStatsHistogram")); }
    QPushButton *exportButton() const { return page->findChild<QPushButton *>(QStringLiteral("pushButtonExportStats")); }
    // The metric number is used directly as the combo box index, so the entries must stand in the
    // order of the metric constants.
    void selectMetric(int metric) const
    {
        page->findChild<QComboBox *>(QStringLiteral("comboBoxCurveMetric"))->setCurrentIndex(metric);
    }
    // Entry 0 covers all tags together, so the tags start at 1: with 0x0b01 and 0x0b02 present,
    // index 2 selects 0x0b02.
    void selectTag(int index) const
    {
        page->findChild<QComboBox *>(QStringLiteral("comboBoxCurveTag"))->setCurrentIndex(index);
    }
};

// Distance is in centimetres and azimuth in hundredths of a degree. The default azimuth of 0
// counts as no reading, not as an angle of zero.
uwb::RangingSample respSample(quint16 tag, int distanceCm, int respAzimuth = 0)
{
    return testsamples::sample(0, kAnchor, tag, distanceCm, respAzimuth);
}

// isVisibleTo asks whether a label would show if the page were shown, so labels the panel has
// hidden are left out whatever the state of the window itself.
QStringList labelTexts(const QWidget *page)
{
    QStringList texts;
    for (const QLabel *label : page->findChildren<QLabel *>()) {
        if (label->isVisibleTo(page))
            texts << label->text();
    }
    return texts;
}

// Each binned value adds one to a single count, so the sum tells how many values the histogram
// took in.
int binTotal(const uwb::HistogramBins &bins)
{
    int n = 0;
    for (const int c : bins.counts)
        n += c;
    return n;
}

// sendEvent delivers the event before it returns, so the caller can check the new window at once.
// A delta of 120 is one notch of an ordinary wheel.
void sendWheel(QWidget *w, int delta)
{
    QWheelEvent e(QPointF(20, 20), w->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

// A recording of the given samples (times from kT0, 10 ms apart) in the recorder's x100 form.
QByteArray recordingOf(const QList<uwb::RangingSample> &samples)
{
    // The row format below must keep this column order. Its literals fill the columns the samples
    // do not vary: cmd 1, preamble_index 9, and 0 for both rssi_x100 and frame_count.
    QByteArray text = "timestamp_ms,cmd,device_type,my_mac,peer_mac,preamble_index,distance_cm,"
                      "resp_azimuth_x100,resp_elevation_x100,init_azimuth_x100,init_elevation_x100,"
                      "rssi_x100,frame_count,error_code,crc_ok\n";
    for (int i = 0; i < samples.size(); ++i) {
        const uwb::RangingSample &s = samples.at(i);
        // Each arg call fills the lowest-numbered marker left, so the order of the calls decides
        // which column a value lands in.
        text += QStringLiteral("%1,1,%2,%3,%4,9,%5,%6,%7,%8,%9,0,0,%10,%11\n")
                    .arg(kT0 + 10 * i)
                    .arg(s.deviceType)
                    .arg(s.myMac)
                    .arg(s.peerMac)
                    .arg(s.distanceCm)
                    .arg(s.angleRespAzimuth)
                    .arg(s.angleRespElevation)
                    .arg(s.angleInitAzimuth)
                    .arg(s.angleInitElevation)
                    .arg(s.errorCode)
                    .arg(s.crcOk ? 1 : 0)
                    .toLatin1();
    }
    return text;
}
} // namespace

class TestCurveStats : public QObject
{
    Q_OBJECT

private slots:
    void textsOfThePanel();
    void figuresPerTagWithUnits();
    void referenceAddsBiasAndRmse();
    void referenceBelongsToItsItem();
    void anglesWithoutReadingAreNotCounted();
    void chosenTagShowsItsFiguresAlone();
    void initiatorIsItsOwnTag();
    void figuresFollowTheVisibleWindow();
    void updatesAreCoalescedAndSkipHiddenPage();
    void exportEqualsTheCommandLineForTheSameRecording();
    void exportCancelledOrFailing();
    void exportOnAFullDiskKeepsTheOldFile_data();
    void exportOnAFullDiskKeepsTheOldFile();
    void histogramOfTheShownValues();
    void histogramHoldsWhatTheRowsCount();
    void screenshots();
};

void TestCurveStats::textsOfThePanel()
{
    Page p;
    QVERIFY(p.panel() && p.reference() && p.histogramBox() && p.exportButton());
    QCOMPARE(p.histogramBox()->text(), QStringLiteral("直方图"));
    QVERIFY(!p.histogramBox()->isChecked());
    QVERIFY(!p.controller.histogram()->isVisible());
    QCOMPARE(p.exportButton()->text(), QStringLiteral("导出统计"));
    // The labels are collected once, before any reference is typed, so this list also proves the
    // absence of the two reference columns.
    const QStringList texts = labelTexts(p.page);
    for (const char *label : {"参考值", "样本数", "均值", "标准差", "最小值", "最大值", "P95"})
        QVERIFY2(texts.contains(QString::fromUtf8(label)), label);
    // Without a reference there is no bias nor RMSE.
    QVERIFY(!texts.contains(QStringLiteral("偏差")));
    QVERIFY(!texts.contains(QStringLiteral("RMSE")));
    // Both units get two decimals, but only the metre is set off by a space.
    QCOMPARE(RangingStatsPanel::valueText(2.314, QStringLiteral("m")), QStringLiteral("2.31 m"));
    QCOMPARE(RangingStatsPanel::valueText(12.4, QStringLiteral("°")), QStringLiteral("12.40°"));
    // A small negative value that rounds to zero must not be shown as -0.00.
    QCOMPARE(RangingStatsPanel::valueText(-0.001, QStringLiteral("m")), QStringLiteral("0.00 m"));
}

void TestCurveStats::figuresPerTagWithUnits()
{
    Page p;
    // Tag 0x0b02: 2.30, 2.32 … ; tag 0x0b01: 1.00 and 1.20.
    p.controller.addSample(respSample(0x0b02, 230), kT0);
    p.controller.addSample(respSample(0x0b01, 100), kT0 + 10);
    p.controller.addSample(respSample(0x0b02, 232), kT0 + 20);
    p.controller.addSample(respSample(0x0b01, 120), kT0 + 30);
    p.controller.addSample(respSample(0x0b02, 234), kT0 + 40);
    QTRY_COMPARE(p.panel()->rowCount(), 2);
    using C = RangingStatsPanel;
    // Rows are sorted by tag and not by arrival: 0x0b02 sent the first sample, yet 0x0b01 takes
    // row 0.
    QCOMPARE(p.panel()->text(0, C::Tag), QStringLiteral("0x0b01"));
    QCOMPARE(p.panel()->text(0, C::Count), QStringLiteral("2"));
    QCOMPARE(p.panel()->text(0, C::Mean), QStringLiteral("1.10 m"));
    // The divisor is n - 1: the deviations are -0.10 and 0.10, their squares sum to 0.02, and the
    // root of 0.02 / 1 is 0.141. Dividing by n would show 0.10 m.
    QCOMPARE(p.panel()->text(0, C::StdDev), QStringLiteral("0.14 m"));
    QCOMPARE(p.panel()->text(0, C::Min), QStringLiteral("1.00 m"));
    QCOMPARE(p.panel()->text(0, C::Max), QStringLiteral("1.20 m"));
    // The percentile interpolates between sorted neighbours: 1.00 + 0.95 * 0.20 = 1.19.
    QCOMPARE(p.panel()->text(0, C::P95), QStringLiteral("1.19 m"));
    QCOMPARE(p.panel()->text(1, C::Tag), QStringLiteral("0x0b02"));
    QCOMPARE(p.panel()->text(1, C::Count), QStringLiteral("3"));
    QCOMPARE(p.panel()->text(1, C::Mean), QStringLiteral("2.32 m"));
    // The rank is 0.95 * 2 = 1.9, so the value is 2.32 + 0.9 * 0.02 = 2.338, shown as 2.34.
    QCOMPARE(p.panel()->text(1, C::P95), QStringLiteral("2.34 m"));
    // One sample: no standard deviation.
    p.controller.addSample(respSample(0x0b03, 500), kT0 + 50);
    QTRY_COMPARE(p.panel()->rowCount(), 3);
    QCOMPARE(p.panel()->text(2, C::Count), QStringLiteral("1"));
    // With one value the n - 1 divisor would be zero, so a placeholder is shown instead of a
    // number, while the percentile is simply that value.
    QCOMPARE(p.panel()->text(2, C::StdDev), QStringLiteral("--"));
    QCOMPARE(p.panel()->text(2, C::P95), QStringLiteral("5.00 m"));
    // Clearing empties the figures.
    p.controller.clearAll();
    QTRY_COMPARE(p.panel()->rowCount(), 0);
}

void TestCurveStats::referenceAddsBiasAndRmse()
{
    Page p;
    p.controller.addSample(respSample(0x0b01, 210), kT0);
    p.controller.addSample(respSample(0x0b01, 230), kT0 + 10);
    QTRY_COMPARE(p.panel()->rowCount(), 1);
    // keyClicks enters one character at a time, so the field passes through "2" and "2." first;
    // the polling below waits for the figure that belongs to the full text.
    QTest::keyClicks(p.reference(), QStringLiteral("2.1"));
    using C = RangingStatsPanel;
    QTRY_COMPARE(p.panel()->text(0, C::Bias), QStringLiteral("0.10 m"));
    // The errors against 2.1 are 0.0 and 0.2, so the RMSE is the root of 0.04 / 2, or 0.141. The
    // mean of 2.20 gives the bias of 0.10 above.
    QCOMPARE(p.panel()->text(0, C::Rmse), QStringLiteral("0.14 m"));
    const QStringList texts = labelTexts(p.page);
    QVERIFY(texts.contains(QStringLiteral("偏差")));
    QVERIFY(texts.contains(QStringLiteral("RMSE")));
    // A text that is not yet a number is no reference.
    p.reference()->setText(QStringLiteral("-"));
    QTRY_VERIFY(!labelTexts(p.page).contains(QStringLiteral("偏差")));
}

void TestCurveStats::referenceBelongsToItsItem()
{
    Page p;
    p.controller.addSample(respSample(0x0b01, 210, 1500), kT0);
    QTRY_COMPARE(p.panel()->rowCount(), 1);
    p.reference()->setText(QStringLiteral("2"));
    p.selectMetric(uwb::MetricRespAzimuth);
    // Azimuth has no reference yet, so the field is emptied; a distance in metres must not be
    // carried over as degrees.
    QCOMPARE(p.reference()->text(), QString());
    p.reference()->setText(QStringLiteral("10"));
    // The single azimuth of 1500 is 15.00°, less the reference of 10.
    QTRY_COMPARE(p.panel()->text(0, RangingStatsPanel::Bias), QStringLiteral("5.00°"));
    p.selectMetric(uwb::MetricDistance);
    QCOMPARE(p.reference()->text(), QStringLiteral("2"));
    QTRY_COMPARE(p.panel()->text(0, RangingStatsPanel::Bias), QStringLiteral("0.10 m"));
    // Both references are kept whichever metric is shown, and an item that never got one holds an
    // empty optional, not zero.
    const uwb::StatsReferences refs = p.panel()->references();
    QCOMPARE(refs[uwb::StatsDistance].value_or(-1), 2.0);
    QCOMPARE(refs[uwb::StatsRespAzimuth].value_or(-1), 10.0);
    QVERIFY(!refs[uwb::StatsInitAzimuth]);
}

void TestCurveStats::anglesWithoutReadingAreNotCounted()
{
    Page p;
    p.selectMetric(uwb::MetricRespAzimuth);
    // The curve holds 10° across the 0 and the absent marker; the figures count two readings.
    p.controller.addSample(respSample(0x0b01, 200, 1000), kT0);
    p.controller.addSample(respSample(0x0b01, 200, 0), kT0 + 10);
    p.controller.addSample(respSample(0x0b01, 200, uwb::kAngleAbsent), kT0 + 20);
    p.controller.addSample(respSample(0x0b01, 200, 2000), kT0 + 30);
    QTRY_COMPARE(p.panel()->text(0, RangingStatsPanel::Count), QStringLiteral("2"));
    QCOMPARE(p.controller.plot()->pointCount(), 4);
    // (10 + 20) / 2 = 15. Had the two held points been counted, the mean would be (10 + 10 + 10 +
    // 20) / 4 = 12.5.
    QCOMPARE(p.panel()->text(0, RangingStatsPanel::Mean), QStringLiteral("15.00°"));
    // No reading at all: a row with no figures.
    p.selectMetric(uwb::MetricInitElevation);
    // The row stays although nothing was counted, because the tag itself has samples in the
    // window.
    QTRY_COMPARE(p.panel()->text(0, RangingStatsPanel::Count), QStringLiteral("0"));
    QCOMPARE(p.panel()->text(0, RangingStatsPanel::Mean), QStringLiteral("--"));
}

void TestCurveStats::chosenTagShowsItsFiguresAlone()
{
    Page p;
    // i % 2 sets both tag and distance: 0x0b01 is always at 1.00 m and 0x0b02 at 2.00 m, so the
    // mean alone shows whose figures the panel holds.
    for (int i = 0; i < 6; ++i)
        p.controller.addSample(respSample(quint16(0x0b01 + i % 2), 100 + 100 * (i % 2)), kT0 + 10 * i);
    QTRY_COMPARE(p.panel()->rowCount(), 2);
    p.selectTag(2);
    QCOMPARE(p.controller.currentTag(), 0x0b02);
    QTRY_COMPARE(p.panel()->rowCount(), 1);
    QCOMPARE(p.panel()->text(0, RangingStatsPanel::Tag), QStringLiteral("0x0b02"));
    QCOMPARE(p.panel()->text(0, RangingStatsPanel::Mean), QStringLiteral("2.00 m"));
    // The export still holds every tag.
    const QList<uwb::RangingStatsRow> rows = p.controller.windowStatsRows();
    // The rows run tag by tag with kStatsItemCount items each, so the second tag starts at index
    // kStatsItemCount.
    QCOMPARE(rows.size(), 2 * uwb::kStatsItemCount);
    QCOMPARE(rows.at(0).tag, quint16(0x0b01));
    QCOMPARE(rows.at(uwb::kStatsItemCount).tag, quint16(0x0b02));
}

void TestCurveStats::initiatorIsItsOwnTag()
{
    Page p;
    for (int i = 0; i < 4; ++i) {
        // With deviceType 1 the roles of the addresses swap: myMac is the tag and the peer is the
        // anchor. The 0x0c01 passed as a tag therefore comes back as the anchor in the rows below.
        uwb::RangingSample s = respSample(0x0c01, 300 + i);
        s.deviceType = 1;
        s.myMac = 0x0042;
        p.controller.addSample(s, kT0 + i);
    }
    QTRY_COMPARE(p.panel()->rowCount(), 1);
    QCOMPARE(p.panel()->text(0, RangingStatsPanel::Tag), QStringLiteral("0x0042"));
    QCOMPARE(p.panel()->text(0, RangingStatsPanel::Count), QStringLiteral("4"));
    const QList<uwb::RangingStatsRow> rows = p.controller.windowStatsRows();
    QCOMPARE(rows.size(), uwb::kStatsItemCount);
    QCOMPARE(rows.at(0).anchor, quint16(0x0c01));
    QCOMPARE(rows.at(0).tag, quint16(0x0042));
}

void TestCurveStats::figuresFollowTheVisibleWindow()
{
    Page p;
    // One sample a second for 60 s: the 30 s window holds the newest 31.
    for (int i = 0; i <= 60; ++i)
        p.controller.addSample(respSample(0x0b01, 100 + i), kT0 + 1000 * i);
    // Both ends of the window count, so it holds samples 30 to 60. The oldest of them is 130 cm,
    // which gives the minimum of 1.30 m.
    QTRY_COMPARE(p.panel()->text(0, RangingStatsPanel::Count), QStringLiteral("31"));
    QCOMPARE(p.panel()->text(0, RangingStatsPanel::Min), QStringLiteral("1.30 m"));
    // One wheel step forward: 24 s, 25 samples.
    sendWheel(p.controller.plot(), 120);
    // One notch scales the window by 0.8, from 30000 to 24000 ms, leaving samples 36 to 60.
    QCOMPARE(p.controller.plot()->windowMs(), 24000);
    QTRY_COMPARE(p.panel()->text(0, RangingStatsPanel::Count), QStringLiteral("25"));
    // The rows for export must follow the zoomed window just as the panel does.
    QCOMPARE(p.controller.windowStatsRows().at(0).stats.count, qint64(25));
}

void TestCurveStats::updatesAreCoalescedAndSkipHiddenPage()
{
    Page p;
    // The longer interval makes the delay observable. No events are processed between addSample
    // and the first check, so a timer cannot have fired by then.
    p.controller.setStatsIntervalMs(50);
    p.controller.addSample(respSample(0x0b01, 100), kT0);
    // Not per sample: the figures come with the timer.
    QCOMPARE(p.panel()->rowCount(), 0);
    QTRY_COMPARE(p.panel()->rowCount(), 1);
    // Back to zero, so that an unchanged panel below is due to the hidden page and not to an
    // interval still running.
    p.controller.setStatsIntervalMs(0);
    p.container.hide();
    p.controller.addSample(respSample(0x0b02, 100), kT0 + 10);
    // Gives a zero-interval update the chance to run; without this the row count would be
    // unchanged even if hidden pages were refreshed.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(p.panel()->rowCount(), 1);
    p.container.show();
    // Showing the page is enough to bring in the sample that arrived while it was hidden; no
    // further sample is needed.
    QTRY_COMPARE(p.panel()->rowCount(), 2);
}

void TestCurveStats::exportEqualsTheCommandLineForTheSameRecording()
{
    // Three tags, angles with and without readings, a sample of each rejected kind.
    QList<uwb::RangingSample> samples;
    // i % 3 picks the tag and shifts its distances, giving 150 to 172, 200 to 222 and 250 to 272
    // cm, so figures mixed up between tags would differ.
    for (int i = 0; i < 90; ++i) {
        uwb::RangingSample s = respSample(quint16(0x0b01 + i % 3), 150 + (i * 37) % 23 + 50 * (i % 3));
        // Every fifth sample has a 0, the other multiples of 7 have the absent marker, and the
        // rest lie between -2000 and 1999.
        s.angleRespAzimuth = i % 5 == 0 ? 0 : (i % 7 == 0 ? uwb::kAngleAbsent : (i * 131) % 4000 - 2000);
        s.angleRespElevation = (i * 17) % 900;
        s.angleInitAzimuth = i % 2 ? uwb::kAngleAbsent : -((i * 53) % 3000);
        // This item has no reading in any sample, so the comparison also covers rows without
        // figures.
        s.angleInitElevation = 0;
        // The three rejected samples fall on different tags: 40 on 0x0b02, 41 on 0x0b03 and 42 on
        // 0x0b01.
        if (i == 40)
            s.crcOk = false;
        if (i == 41)
            s.errorCode = 2;
        if (i == 42)
            s.distanceCm = 0;
        samples.append(s);
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString recording = dir.filePath(QStringLiteral("run.csv"));
    {
        // The inner scope closes the file, and so flushes it, before the recording is read back.
        QFile file(recording);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(recordingOf(samples));
    }
    uwb::StatsReferences refs;
    // Must equal the reference typed into the page further down, since bias and RMSE are part of
    // the compared text.
    refs[uwb::StatsDistance] = 1.8;
    const uwb::RecordingStats cli = uwb::statsFromRecording(recording, refs);
    QVERIFY2(cli.ok, qPrintable(cli.errorText));

    // Replayed into the page as the main window does: only curve samples, at their recorded time.
    Page p;
    const uwb::RecordingParse parse = uwb::parseRecording(recording);
    QVERIFY(parse.ok);
    // The 90 samples span 890 ms, well inside the 30 s window, so the page's visible window covers
    // the whole recording and the two results can be equal.
    for (const uwb::PlaybackFrame &f : parse.frames) {
        const uwb::RangingSample &s = f.sample;
        if (uwb::isCurveSample(s))
            p.controller.addSample(s, f.timeMs);
    }
    p.reference()->setText(QStringLiteral("1.8"));
    QTRY_COMPARE(p.panel()->rowCount(), 3);
    const QString exported = dir.filePath(QStringLiteral("stats.csv"));
    p.chosenPaths << exported;
    // The spy has to exist before the click, as it records only signals emitted after its
    // creation.
    QSignalSpy status(&p.controller, &UwbCurveDataPageController::statusMessage);
    p.exportButton()->click();
    QCOMPARE(p.dialogs, 1);
    QCOMPARE(p.caption, QStringLiteral("导出统计"));
    QCOMPARE(status.size(), 1);
    // The message names the file alone, without its folder.
    QCOMPARE(status.at(0).at(0).toString(), QStringLiteral("已导出统计：stats.csv"));
    QFile file(exported);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // Comparing the whole text covers row order, number format and empty fields as well as the
    // figures.
    QCOMPARE(text, uwb::statsCsv(cli.rows));
    QVERIFY(text.startsWith(QStringLiteral("anchor,tag,item,count,mean,std,min,max,p50,p95,bias,rmse\n")));
    // The panel shows the same figures, rounded for the eye.
    QCOMPARE(p.panel()->text(1, RangingStatsPanel::Count), QString::number(cli.rows.at(5).stats.count));
    // With five items per tag, index 5 is the distance of the second tag, which is panel row 1.
    QCOMPARE(p.panel()->text(1, RangingStatsPanel::Mean),
             RangingStatsPanel::valueText(cli.rows.at(5).stats.mean, QStringLiteral("m")));
    // The angle with gaps too.
    p.selectMetric(uwb::MetricRespAzimuth);
    // Index 1 is the azimuth of the first tag, the item right after its distance.
    QTRY_COMPARE(p.panel()->text(0, RangingStatsPanel::Count), QString::number(cli.rows.at(1).stats.count));
    QCOMPARE(p.panel()->text(0, RangingStatsPanel::P95),
             RangingStatsPanel::valueText(cli.rows.at(1).stats.p95, QStringLiteral("°")));
}

void TestCurveStats::exportCancelledOrFailing()
{
    Page p;
    p.controller.addSample(respSample(0x0b01, 100), kT0);
    QSignalSpy status(&p.controller, &UwbCurveDataPageController::statusMessage);
    p.exportButton()->click(); // the dialog answers nothing
    QCOMPARE(p.dialogs, 1);
    QCOMPARE(status.size(), 0);
    QTemporaryDir dir;
    // The parent folders do not exist and the export is not to create them, so opening the file
    // must fail.
    p.chosenPaths << dir.filePath(QStringLiteral("missing/folder/stats.csv"));
    p.exportButton()->click();
    QCOMPARE(status.size(), 1);
    QVERIFY2(status.at(0).at(0).toString().startsWith(QStringLiteral("导出统计失败：")),
             qPrintable(status.at(0).at(0).toString()));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("missing/folder/stats.csv"))));
    // An empty page exports the header alone.
    p.controller.clearAll();
    const QString path = dir.filePath(QStringLiteral("empty.csv"));
    p.chosenPaths << path;
    p.exportButton()->click();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // No reference is set on this page, so the header ends at p95, without the bias and rmse
    // columns.
    QCOMPARE(file.readAll(), QByteArray("anchor,tag,item,count,mean,std,min,max,p50,p95\n"));
}

void TestCurveStats::exportOnAFullDiskKeepsTheOldFile_data()
{
    testsupport::addFullDiskColumns();
    for (const testsupport::FullDiskRow &row : testsupport::fullDiskRows())
        testsupport::addFullDiskRow(row, row.name);
}

void TestCurveStats::exportOnAFullDiskKeepsTheOldFile()
{
    FULL_DISK_CASE(disk);
    Page p;
    // Forty tags: five rows each, more than the room.
    for (int tag = 0; tag < 40; ++tag)
        p.controller.addSample(respSample(quint16(0x0b01 + tag), 100 + tag), kT0 + tag);
    const QString path = disk.filePath(QStringLiteral("stats.csv"));
    const QByteArray old = "anchor,tag,item\nold,and,valid\n";
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(old) == old.size());
    }
    QSignalSpy status(&p.controller, &UwbCurveDataPageController::statusMessage);
    const QString shown = QString::fromUtf8(disk.run([&] {
        p.chosenPaths << path;
        p.exportButton()->click();
        return status.isEmpty() ? QByteArray() : status.constLast().at(0).toString().toUtf8();
    }));
    QCOMPARE(shown, QStringLiteral("导出统计失败：%1").arg(disk.expectedReason()));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), old);
}

void TestCurveStats::histogramOfTheShownValues()
{
    Page p;
    StatsHistogramWidget *histogram = p.controller.histogram();
    // 7 and 41 share no factor, so the distances run through all 41 values from 2.00 to 2.40 m and
    // spread over several bins.
    for (int i = 0; i < 200; ++i)
        p.controller.addSample(respSample(quint16(0x0b01 + i % 2), 200 + (i * 7) % 41), kT0 + 10 * i);
    p.histogramBox()->setChecked(true);
    QVERIFY(histogram->isVisible());
    QTRY_VERIFY(histogram->bins().maxCount() > 0);
    QCOMPARE(binTotal(histogram->bins()), 200); // "全部": every tag's values
    QVERIFY(histogram->bins().counts.size() > 1);
    QVERIFY(!histogram->reference());
    p.reference()->setText(QStringLiteral("3.5"));
    QTRY_COMPARE(histogram->reference().value_or(0), 3.5);
    // The values end at 2.40 m, so a reference of 3.5 would lie off the axis if the range followed
    // the data alone.
    QCOMPARE(histogram->rangeHigh(), 3.5); // widened to show the reference line
    p.selectTag(1);
    // The samples alternate between two tags, so choosing one halves the 200 values.
    QTRY_COMPARE(binTotal(histogram->bins()), 100);
    // grab renders the widget, which runs its paint code with bins and a reference line in place.
    QVERIFY(!histogram->grab().isNull());
    p.histogramBox()->setChecked(false);
    QVERIFY(!histogram->isVisible());
}

void TestCurveStats::histogramHoldsWhatTheRowsCount()
{
    // More samples than the anchor's own history keeps: the rows come from each tag's history,
    // and so does the histogram of them together.
    Page p;
    // Each tag gets 12000 samples, below the per-series limit, while the anchor's series receives
    // all 36000 and is trimmed.
    for (int i = 0; i < 36000; ++i)
        p.controller.addSample(respSample(quint16(0x0b01 + i % 3), 200 + i % 50), kT0 + i);
    QCOMPARE(p.controller.series(kAnchor)->size(), uwb::kCurveMaxPoints);
    p.histogramBox()->setChecked(true);
    QTRY_COMPARE(p.panel()->rowCount(), 3);
    QTRY_VERIFY(p.controller.histogram()->bins().maxCount() > 0);
    int counted = 0;
    for (int r = 0; r < 3; ++r)
        counted += p.panel()->text(r, RangingStatsPanel::Count).toInt();
    // The newest sample is i = 35999, so the window reaches back to i = 5999. That is one sample
    // more than the anchor's trimmed series holds, so a histogram drawn from that series would
    // come up short.
    QCOMPARE(counted, 30001); // the 30 s window up to the newest sample, ends included
    QCOMPARE(binTotal(p.controller.histogram()->bins()), counted);
}

void TestCurveStats::screenshots()
{
    // Renders the page for a look by eye when KAVRELO_CURVE_SHOT_DIR names a folder.
    const QString dir = qEnvironmentVariable("KAVRELO_CURVE_SHOT_DIR");
    Page p;
    // The samples span 29990 ms and so just fit the 30 s window. The tags form separate groups at
    // 2.30 to 2.40, 2.70 to 2.80 and 3.10 to 3.20 m.
    for (int i = 0; i < 3000; ++i)
        p.controller.addSample(respSample(quint16(0x0b01 + i % 3), 230 + (i * 37) % 11 + 40 * (i % 3), 1200 + i % 90),
                               kT0 + 10 * i);
    p.reference()->setText(QStringLiteral("2.5"));
    p.histogramBox()->setChecked(true);
    QTRY_COMPARE(p.panel()->rowCount(), 3);
    QTRY_VERIFY(p.controller.histogram()->bins().maxCount() > 0);
    // The page is rendered even when no folder is given, so the test always exercises painting.
    const QImage shot = p.page->grab().toImage();
    QVERIFY(!shot.isNull());
    // save does not create folders, so the named one must already exist or the test fails.
    if (!dir.isEmpty())
        QVERIFY(shot.save(QDir(dir).filePath(QStringLiteral("curves_stats.png"))));
}

// Widgets need a QApplication, which this macro creates before it runs the tests.
QTEST_MAIN(TestCurveStats)
#include "tst_curvestats.moc"
