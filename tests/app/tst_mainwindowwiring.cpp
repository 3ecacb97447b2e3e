// The main window's own finishing of the position page and its connections between pages:
// the live sample path (position page for every sample, curve page only for measured ones,
// anchor chosen by role), the inspection path, the corner layout and the curve container.

#include "app/mainwindow.h"
#include "../support/testlogdirectory.h"
#include "../support/hubfeed.h"
#include "serial/serialconfigpagecontroller.h"
#include "inspect/structdebugpagecontroller.h"
#include "curves/uwbcurvedatapagecontroller.h"
#include "position/uwbpositiondatapagecontroller.h"
#include "link/rangingsampleargs.h"
#include "playback/uwbplaybackcontroller.h"
#include "curves/curveseries.h"

#include <QBoxLayout>
#include <QVBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QSpacerItem>
#include <QSplitter>
#include <QAction>
#include <QComboBox>
#include <QTest>

class TestMainWindowWiring : public QObject
{
    Q_OBJECT

    static int curvePoints(const UwbCurveDataPageController *curves, quint16 anchor)
    {
        // An anchor without a series counts as 0 points, so a test can ask about an address that
        // never got a sample.
        const uwb::CurveSeries *series = curves->series(anchor);
        return series ? series->size() : 0;
    }

private slots:
    void liveSampleReachesPositionAndMeasuredOnesTheCurve_data()
    {
        QTest::addColumn<int>("deviceType");
        QTest::addColumn<int>("errorCode");
        QTest::addColumn<bool>("crcOk");
        QTest::addColumn<int>("distanceCm");
        QTest::addColumn<qint64>("accepted");    // position page's accepted-sample count
        QTest::addColumn<qint64>("crcErrors");   // position page's CRC count
        QTest::addColumn<int>("myMacPoints");    // curve points under myMac
        QTest::addColumn<int>("peerMacPoints");  // curve points under peerMac
        QTest::newRow("anchor module: curve under myMac") << 0 << 0 << true << 250 << qint64(1) << qint64(0) << 1 << 0;
        QTest::newRow("tag module: curve under peerMac") << 1 << 0 << true << 250 << qint64(1) << qint64(0) << 0 << 1;
        QTest::newRow("error code: position only") << 1 << 3 << true << 250 << qint64(0) << qint64(0) << 0 << 0;
        QTest::newRow("bad CRC: position only") << 1 << 0 << false << 250 << qint64(0) << qint64(1) << 0 << 0;
        QTest::newRow("zero distance: position only") << 0 << 0 << true << 0 << qint64(0) << qint64(0) << 0 << 0;
    }
    void liveSampleReachesPositionAndMeasuredOnesTheCurve()
    {
        QFETCH(int, deviceType);
        QFETCH(int, errorCode);
        QFETCH(bool, crcOk);
        QFETCH(int, distanceCm);
        QFETCH(qint64, accepted);
        QFETCH(qint64, crcErrors);
        QFETCH(int, myMacPoints);
        QFETCH(int, peerMacPoints);

        MainWindow window(testlogs::directory());
        auto *serial = window.findChild<SerialConfigPageController *>();
        auto *position = window.findChild<UwbPositionDataPageController *>();
        auto *curves = window.findChild<UwbCurveDataPageController *>();
        QVERIFY(serial && position && curves);
        QCOMPARE(position->parent(), &window);
        QCOMPARE(curves->parent(), &window);

        const ushort myMac = 0x00a1;
        const ushort peerMac = 0x0b01;
        // A curve point keeps the time the link received its sample, not the time it was shown.
        const qint64 receivedMs = 1714560000999;
        hubfeed::live(&window,
                      uwb::rangingSampleOf(0x01, uchar(deviceType), myMac, peerMac, 9, distanceCm, ushort(errorCode),
                                           1000, 200, 3000, 400, -4530, 12, crcOk),
                      receivedMs);

        QCOMPARE(position->totalFrames(), accepted);
        QCOMPARE(position->crcErrors(), crcErrors);
        QCOMPARE(curvePoints(curves, myMac), myMacPoints);
        QCOMPARE(curvePoints(curves, peerMac), peerMacPoints);
        for (quint16 anchor : {myMac, peerMac}) {
            if (curvePoints(curves, anchor) > 0)
                QCOMPARE(curves->series(anchor)->times().front(), receivedMs);
        }
    }

    void serialClearRestartsThePositionCrcCount()
    {
        MainWindow window(testlogs::directory());
        auto *serial = window.findChild<SerialConfigPageController *>();
        auto *position = window.findChild<UwbPositionDataPageController *>();
        auto *label = window.findChild<QLabel *>(QStringLiteral("labelPositionErrorStatsValue"));
        auto *clear = window.findChild<QPushButton *>(QStringLiteral("pushButtonClearSerialRx"));
        QVERIFY(serial && position && label && clear);
        for (int i = 0; i < 3; ++i)
            hubfeed::live(&window,
                uwb::rangingSampleOf(0x01, 0, 0x00a1, 0x0b01, 9, 250, 0, 1000, 200, 3000, 400, -4530, 12, false));
        position->flushDisplay();
        QCOMPARE(label->text(), QStringLiteral("CRC错误: 3"));
        clear->click();
        QCOMPARE(position->crcErrors(), qint64(0));
        QCOMPARE(label->text(), QStringLiteral("CRC错误: 0"));
    }

    void responderTagsReachTheCurvePageApart()
    {
        MainWindow window(testlogs::directory());
        auto *serial = window.findChild<SerialConfigPageController *>();
        auto *curves = window.findChild<UwbCurveDataPageController *>();
        auto *tags = window.findChild<QComboBox *>(QStringLiteral("comboBoxCurveTag"));
        QVERIFY(serial && curves && tags);
        for (ushort tag : {ushort(0x0b01), ushort(0x0b02), ushort(0x0b03)})
            hubfeed::live(&window,
                uwb::rangingSampleOf(0x01, 0, 0x00a1, tag, 9, 250, 0, 1000, 200, 3000, 400, -4530, 12, true));
        QCOMPARE(curves->currentAnchor(), quint16(0x00a1));
        QCOMPARE(tags->count(), 4);
        QVERIFY(curves->tagSeries(0x00a1, 0x0b02));
    }

    void everyCutFrameReachesTheStructDebugPage()
    {
        MainWindow window(testlogs::directory());
        auto *serial = window.findChild<SerialConfigPageController *>();
        QVERIFY(serial && window.findChild<StructDebugPageController *>());
        auto *summary = window.findChild<QLabel *>(QStringLiteral("labelStructDebugSummary"));
        QVERIFY(summary);
        // An unknown command with a bad CRC, as the link hands over what it cut.
        const QByteArray frame = QByteArray::fromHex("a55a080085000000");
        emit serial->frameCut({frame, 0x85, 0, 0x1234, false});
        // A hidden page counts its frames when it is shown.
        auto *open = window.findChild<QAction *>(QStringLiteral("actionOpenStructDebug"));
        QVERIFY(open);
        open->trigger();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(summary->text(), QStringLiteral("总数: 1    CRC错误: 1    保留最近: 1"));
    }

    void positionPageLayoutIsFinished()
    {
        MainWindow window(testlogs::directory());
        auto *overview = window.findChild<QLabel *>(QStringLiteral("labelPositionOverview"));
        QVERIFY(overview);
        // The label may give way in width but keeps the height of its size hint.
        QCOMPARE(overview->sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
        QCOMPARE(overview->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);

        auto *page = window.findChild<QVBoxLayout *>(QStringLiteral("verticalLayoutPage2"));
        QVERIFY(page);
        // Item 0 has stretch 0 and item 1 has stretch 1, so extra height goes to item 1 and the
        // top row does not grow with the window.
        QCOMPARE(page->stretch(0), 0);
        QCOMPARE(page->stretch(1), 1);

        // The right-hand spacer balances the record button so the tips stay centred.
        auto *row = window.findChild<QHBoxLayout *>(QStringLiteral("horizontalLayoutPage2Buttons"));
        auto *record = window.findChild<QPushButton *>(QStringLiteral("pushButtonRecordPosition"));
        QVERIFY(row && record);
        // The count is checked first because itemAt returns null past the end, and items 2 and 4
        // are used below.
        QCOMPARE(row->count(), 5);
        QSpacerItem *balance = row->itemAt(4)->spacerItem();
        QVERIFY(balance);
        // The spacer is as wide as the button's size hint and has no height: a hint of 90 pixels
        // needs a 90 x 0 spacer. If the button's text or style changes its hint, the spacer has to
        // follow, or the tips move off centre.
        QCOMPARE(balance->sizeHint(), QSize(record->sizeHint().width(), 0));
        QCOMPARE(balance->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
        QCOMPARE(balance->sizePolicy().verticalPolicy(), QSizePolicy::Minimum);
        QCOMPARE(row->itemAt(2)->widget(), window.findChild<QWidget *>(QStringLiteral("labelMapTips")));

        auto *status = window.findChild<QWidget *>(QStringLiteral("widgetPositionStatus"));
        QVERIFY(status);
        // At least 360, and wide enough for the whole peer table.
        auto *peerTable = window.findChild<QWidget *>(QStringLiteral("tableWidgetAnchorStatus"));
        QVERIFY(peerTable);
        // Both bounds are needed: the table's own minimum may lie below or above 360, and the
        // larger of the two has to win.
        QVERIFY(status->minimumWidth() >= 360);
        QVERIFY(status->minimumWidth() >= peerTable->minimumWidth());
        // 16777215 is QWIDGETSIZE_MAX, Qt's default, which means that the width has no upper
        // limit.
        QCOMPARE(status->maximumWidth(), 16777215);

        auto *splitter = window.findChild<QSplitter *>(QStringLiteral("splitterPositionPage"));
        // The count is checked in the same condition because widget(1) below would be null with
        // fewer children.
        QVERIFY(splitter && splitter->count() == 2);
        // QSplitter::setStretchFactor stores its value in the child's size policy, so the 7 to 3
        // split can be read back here without showing the window.
        QCOMPARE(splitter->widget(0)->sizePolicy().horizontalStretch(), 7);
        QCOMPARE(splitter->widget(1)->sizePolicy().horizontalStretch(), 3);
    }

    void cornerLayout()
    {
        MainWindow window(testlogs::directory());
        QWidget *corner = window.menuBar()->cornerWidget(Qt::TopRightCorner);
        QVERIFY(corner);
        QCOMPARE(corner->parent(), window.menuBar()); // reparented by the menu bar, still the window's
        // The cast gives null for another kind of layout, so this also fixes that the two items
        // stand side by side.
        auto *layout = qobject_cast<QHBoxLayout *>(corner->layout());
        QVERIFY(layout);
        QCOMPARE(layout->contentsMargins(), QMargins(4, 0, 8, 0));
        QCOMPARE(layout->spacing(), 6);
        QCOMPARE(layout->count(), 2);
        auto *dot = qobject_cast<QLabel *>(layout->itemAt(0)->widget());
        auto *text = qobject_cast<QLabel *>(layout->itemAt(1)->widget());
        QVERIFY(dot && text);
        // Equal minimum and maximum sizes pin the label to 10 x 10, and the 5 pixel radius in its
        // style, half of that, turns the square into a circle.
        QCOMPARE(dot->minimumSize(), QSize(10, 10));
        QCOMPARE(dot->maximumSize(), QSize(10, 10));
        QCOMPARE(dot->styleSheet(), QStringLiteral("QLabel { border-radius: 5px; background-color: #dc2626; }"));
        // No port has been opened in a new window, so the red dot goes with the text for a closed
        // port.
        QCOMPARE(text->text(), QStringLiteral("串口：未打开"));
        QCOMPARE(text->styleSheet(), QStringLiteral("QLabel { color: #1f2937; font-weight: 600; }"));
    }

    void curvePageSitsInItsContainer()
    {
        MainWindow window(testlogs::directory());
        auto *container = window.findChild<QWidget *>(QStringLiteral("widgetUwbCurvePageContainer"));
        QVERIFY(container);
        auto *layout = qobject_cast<QVBoxLayout *>(container->layout());
        QVERIFY(layout);
        // Zero margins and spacing let the curve page fill the container to its edges.
        QCOMPARE(layout->contentsMargins(), QMargins(0, 0, 0, 0));
        QCOMPARE(layout->spacing(), 0);
        QCOMPARE(layout->count(), 1);
        QWidget *curvePage = layout->itemAt(0)->widget();
        QVERIFY(curvePage);
        // Adding the page to the layout has to make the container its parent, so it is shown,
        // hidden and deleted with it.
        QCOMPARE(curvePage->parentWidget(), container);
    }

    void playbackBarsSitOnBothPages()
    {
        MainWindow window(testlogs::directory());
        auto *playback = window.findChild<UwbPlaybackController *>();
        QVERIFY(playback);
        QCOMPARE(playback->parent(), &window);
        auto *container = window.findChild<QWidget *>(QStringLiteral("widgetPositionPlaybackControls"));
        QVERIFY(container);
        auto *barLayout = qobject_cast<QVBoxLayout *>(container->layout());
        QVERIFY(barLayout);
        QCOMPARE(barLayout->contentsMargins(), QMargins(0, 0, 0, 0));
        QCOMPARE(barLayout->count(), 1);
        QCOMPARE(barLayout->itemAt(0)->widget()->objectName(), QStringLiteral("widgetPlaybackBar"));
        // The curve page's bar directly below its first item.
        auto *curvePage = window.findChild<QWidget *>(QStringLiteral("widgetUwbCurvePage"));
        QVERIFY(curvePage);
        auto *pageLayout = qobject_cast<QVBoxLayout *>(curvePage->layout());
        QVERIFY(pageLayout);
        // Both bars have the same object name, so findChild on the window could return either one.
        // Each bar is therefore reached through its place in a layout.
        QCOMPARE(pageLayout->itemAt(1)->widget()->objectName(), QStringLiteral("widgetPlaybackBar"));
    }

    // Replayed frames go to the curves under the same gate and anchor rule as live ones, with their
    // recorded time; with updatePosition false they leave the position page alone; live samples are
    // dropped while playback mode is on.
    void playbackPathReachesThePages()
    {
        MainWindow window(testlogs::directory());
        auto *serial = window.findChild<SerialConfigPageController *>();
        auto *position = window.findChild<UwbPositionDataPageController *>();
        auto *curves = window.findChild<UwbCurveDataPageController *>();
        auto *playback = window.findChild<UwbPlaybackController *>();
        QVERIFY(serial && position && curves && playback);
        emit playback->playbackModeChanged(true);
        QVERIFY(position->playbackMode());

        hubfeed::live(&window,
            uwb::rangingSampleOf(0x01, 1, 0x00a1, 0x0b01, 9, 250, 0, 1000, 200, 3000, 400, -4530, 12, true));
        QCOMPARE(position->totalFrames(), 0);
        QCOMPARE(curvePoints(curves, 0x0b01), 0);

        emit playback->sampleReady(
            uwb::rangingSampleOf(0x01, 0, 0x00a1, 0x0b01, 9, 250, 0, 1000, 200, 3000, 400, -4530, 12, true),
            1714560000123, false);
        QCOMPARE(position->totalFrames(), 0);
        QCOMPARE(curvePoints(curves, 0x00a1), 1);
        QCOMPARE(curves->series(0x00a1)->times().front(), 1714560000123);
        emit playback->sampleReady(
            uwb::rangingSampleOf(0x01, 1, 0x00a1, 0x0b01, 9, 0, 0, 1000, 200, 3000, 400, -4530, 12, true),
            1714560000124, true);
        QCOMPARE(curvePoints(curves, 0x0b01), 0); // zero distance: no curve point

        emit playback->sampleReady(
            uwb::rangingSampleOf(0x01, 1, 0x00a1, 0x0b01, 9, 250, 0, 1000, 200, 3000, 400, -4530, 12, true),
            1714560000125, true);
        QCOMPARE(position->totalFrames(), 1);
        QCOMPARE(curvePoints(curves, 0x0b01), 1);

        emit playback->rebuildStarted();
        QCOMPARE(position->totalFrames(), 0);
        QVERIFY(curves->isSuspended());
        QCOMPARE(curvePoints(curves, 0x0b01), 0);
        emit playback->rebuildFinished();
        QVERIFY(!curves->isSuspended());

        emit playback->playbackModeChanged(false);
        hubfeed::live(&window,
            uwb::rangingSampleOf(0x01, 1, 0x00a1, 0x0b01, 9, 250, 0, 1000, 200, 3000, 400, -4530, 12, true));
        QCOMPARE(position->totalFrames(), 1);
        QCOMPARE(curvePoints(curves, 0x0b01), 1);
    }
};

// QTEST_MAIN creates a QApplication, which the widgets need. The .moc file is included because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestMainWindowWiring)
#include "tst_mainwindowwiring.moc"
