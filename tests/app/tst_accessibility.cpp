// The window through the accessibility API, as a screen reader would read it: the receive view's
// text holds the newest lines, and each painted part (curve plot, position map, pitch gauge) has a
// name and a description with its current values. The plot and the receive view take keyboard
// focus by Tab and show it.
#include "app/mainwindow.h"
#include "../support/hubfeed.h"
#include "../support/testlogdirectory.h"
#include "link/rangingsampleargs.h"
#include "curves/curveplotwidget.h"
#include "serial/serialconfigpagecontroller.h"
#include "serial/serialreceiveview.h"
#include "position/pitchindicatorwidget.h"
#include "position/uwbpositiondatapagecontroller.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QGraphicsView>
#include <QTabWidget>
#include <QTest>

class TestAccessibility : public QObject
{
    Q_OBJECT

    static QString textOf(QObject *object, QAccessible::Text t)
    {
        // A missing interface reads as an empty string, so the test fails on the comparison
        // instead of crashing.
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(object);
        return iface ? iface->text(t) : QString();
    }

    // One ranging sample from a responder 0x1001 about its tag 0x2001: 2.31 m, elevation 4.5°.
    static void feed(SerialConfigPageController *serial)
    {
        hubfeed::live(serial->parent(), 
            uwb::rangingSampleOf(0x01, 0, 0x1001, 0x2001, 9, 231, 0, 1000, 450, 3000, 400, -4530, 12, true));
    }

private slots:
    // Runs after each test and data row, even when a check failed and returned early. The active
    // flag is process-wide and would otherwise carry over into the next test.
    void cleanup() { QAccessible::setActive(false); }

    void receiveViewReadsTheNewestLines()
    {
        MainWindow window(testlogs::directory());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *view = window.findChild<SerialReceiveView *>(QStringLiteral("plainTextEditSerialRx"));
        QVERIFY(view);
        QAccessible::setActive(true);
        // The index is padded to three digits, so the last line, 29, reads ".029" and "hello 29".
        for (int i = 0; i < 30; ++i)
            view->appendLine(QStringLiteral("[12:00:00.%1] [TEXT] hello %2").arg(i, 3, 10, QLatin1Char('0')).arg(i));
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(view);
        QVERIFY(iface && iface->textInterface());
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("串口接收数据"));
        // Polls, because the mirrored text may lag behind the view until its next update tick.
        QTRY_VERIFY(iface->textInterface()
                        ->text(0, iface->textInterface()->characterCount())
                        .endsWith(QStringLiteral("[12:00:00.029] [TEXT] hello 29")));
        QVERIFY(iface->state().readOnly);
        QCOMPARE(iface->textInterface()->cursorPosition(), iface->textInterface()->characterCount());
    }

    void paintedPartsSayWhatTheyShow()
    {
        MainWindow window(testlogs::directory());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *serial = window.findChild<SerialConfigPageController *>();
        auto *position = window.findChild<UwbPositionDataPageController *>();
        auto *plot = window.findChild<CurvePlotWidget *>();
        auto *map = window.findChild<QGraphicsView *>(QStringLiteral("graphicsViewUwb2DMap"));
        auto *tags = window.findChild<QComboBox *>(QStringLiteral("comboBoxCurveTag"));
        auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
        // findChild returns null for a missing or renamed part, so the test stops here before
        // using one.
        QVERIFY(serial && position && plot && map && tags && tabs);
        QAccessible::setActive(true);

        // Before data.
        QCOMPARE(textOf(plot, QAccessible::Name), QStringLiteral("UWB曲线数据"));
        QCOMPARE(textOf(plot, QAccessible::Description), QStringLiteral("UWB曲线数据: 暂无数据"));
        QCOMPARE(textOf(map, QAccessible::Name), QStringLiteral("定位地图"));
        QCOMPARE(textOf(map, QAccessible::Description), QStringLiteral("定位地图: 暂无数据"));
        PitchIndicatorWidget *gauge = position->pitchGauge();
        QVERIFY(gauge);
        QCOMPARE(textOf(gauge, QAccessible::Name), QStringLiteral("俯仰角"));
        QCOMPARE(textOf(gauge, QAccessible::Description), QStringLiteral("俯仰角: 等待数据"));

        tabs->setCurrentIndex(1);
        feed(serial);
        position->flushDisplay();
        // The distance comes from the 231 passed in feed. The map is waited for, while the gauge
        // below is compared once and must be up to date by then.
        QTRY_COMPARE(textOf(map, QAccessible::Description), QStringLiteral("定位地图: T:2001  2.31 m  10°"));
        QCOMPARE(textOf(gauge, QAccessible::Description), QStringLiteral("俯仰角: +4.50° (Resp)"));

        tabs->setCurrentIndex(3);
        const int tagIndex = tags->findData(0x2001);
        // findData gives -1 for a tag that is not listed. Index 0 is refused as well, so the tag
        // fed above must have its own entry after the first.
        QVERIFY(tagIndex > 0);
        tags->setCurrentIndex(tagIndex);
        QTRY_COMPARE(textOf(plot, QAccessible::Name), QStringLiteral("距离 曲线, 基站 0x1001, 标签 0x2001"));
        QTRY_COMPARE(textOf(plot, QAccessible::Description),
                     QStringLiteral("距离 曲线, 基站 0x1001, 标签 0x2001: 2.31 m"));
        QCOMPARE(QAccessible::queryAccessibleInterface(plot)->role(), QAccessible::Chart);
    }

    void paintedPartsTakeFocusByTabAndShowIt_data()
    {
        // Qt Test runs the function of the same name without "_data" once per row; QFETCH there
        // reads these columns by name, with matching types.
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("widget");
        QTest::newRow("receive view") << 0 << QStringLiteral("plainTextEditSerialRx");
        QTest::newRow("curve plot") << 3 << QStringLiteral("curvePlotWidget");
    }
    void paintedPartsTakeFocusByTabAndShowIt()
    {
        QFETCH(int, tab);
        QFETCH(QString, widget);
        MainWindow window(testlogs::directory());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Widgets have keyboard focus only in the active window, so the focus checks below depend
        // on this.
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
        auto *plot = window.findChild<QWidget *>(widget);
        QVERIFY(tabs && plot);
        tabs->setCurrentIndex(tab);
        // Starts from the tab widget, so the painted part is known to be unfocused and has to be
        // reached by key presses.
        tabs->setFocus();
        QTRY_VERIFY(plot->isVisible() && tabs->hasFocus());
        // The reference picture needs the part visible and the focus elsewhere, hence after the
        // wait above.
        const QImage unfocused = plot->grab().toImage();
        bool reached = false;
        // The focus widget is read again on each pass, since each Tab may move it. The limit of 40
        // presses ends the loop when the part is not in the Tab order.
        for (int i = 0; i < 40 && !reached; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            reached = QApplication::focusWidget() == plot;
        }
        QVERIFY(reached);
        // Compares pixels: focus has to change what the part paints.
        QVERIFY(plot->grab().toImage() != unfocused);
    }
};

// Supplies main() with the application object. The moc include after it is needed because the
// Q_OBJECT class is declared in this source file, not in a header.
QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
