#include "app/mainwindow.h"
#include "../support/testlogdirectory.h"
#include "app/mainwindowform.h"

#include <QAction>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QWindow>

namespace {

// Every object below the window, by class and name, in a fixed order: two windows built alike
// give the same list.
QStringList objectTree(const QObject *root)
{
    QStringList entries;
    for (const QObject *child : root->findChildren<QObject *>()) {
        const QObject *parent = child->parent();
        entries.append(QStringLiteral("%1 %2 in %3 %4")
                           .arg(QLatin1String(child->metaObject()->className()), child->objectName(),
                                QLatin1String(parent->metaObject()->className()), parent->objectName()));
    }
    entries.sort();
    return entries;
}

QStringList menuTexts(const QMainWindow &window)
{
    QStringList texts;
    for (const QAction *action : window.findChild<QMenu *>(QStringLiteral("menuNavigation"))->actions())
        texts.append(action->text() + QLatin1Char(' ') + action->shortcut().toString());
    return texts;
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void formDefaultsBeforeTheWindowFinishesThem()
    {
        QMainWindow bare;
        MainWindowForm form{};
        form.setupUi(&bare);
        QCOMPARE(bare.objectName(), QStringLiteral("MainWindow"));
        QCOMPARE(bare.size(), QSize(800, 600));
        QCOMPARE(bare.windowTitle(), QStringLiteral("Navrix"));
        QCOMPARE(form.actionOpenPage1->text(), QStringLiteral("Open Serial Config"));
        QCOMPARE(form.actionOpenPage4->text(), QStringLiteral("Open UWB Curve Data"));
        QCOMPARE(form.menuNavigation->title(), QStringLiteral("Navigation"));
        QCOMPARE(form.tabWidget->tabText(1), QStringLiteral("UWB Position Data"));
        QCOMPARE(form.tabWidget->currentIndex(), 0);
        QCOMPARE(form.comboBoxPortName->count(), 0);
        QCOMPARE(form.comboBoxBaudRate->count(), 0);
        QCOMPARE(form.comboBoxUwbDataRate->count(), 3);
        QCOMPARE(form.comboBoxUwbDataRate->itemText(2), QStringLiteral("6.8 Mbps"));
        QCOMPARE(form.labelReceiveRate->toolTip(), QStringLiteral("按 cmd=0x01 定位帧统计接收频率"));
        QCOMPARE(form.tableWidgetAnchorStatus->columnCount(), 3);
        QCOMPARE(form.tableWidgetAnchorStatus->horizontalHeaderItem(2)->text(), QStringLiteral("链路"));
        QCOMPARE(form.widgetPitchDisplayContainer->maximumHeight(), 100);
        QVERIFY(form.plainTextEditSerialRx->isReadOnly());
        QCOMPARE(form.verticalLayoutPage2->spacing(), 2);
        QCOMPARE(form.horizontalLayoutPage2Buttons->count(), 5);
    }

    void finishedTexts()
    {
        MainWindow window(testlogs::directory());
        QCOMPARE(window.size(), QSize(1400, 700));
        QCOMPARE(window.windowTitle(), QStringLiteral("Kavrelo"));
        auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
        QVERIFY(tabs);
        // Only a lower bound, because this test is about the first four tabs; the exact count is
        // checked with the struct debug tab.
        QVERIFY(tabs->count() >= 4);
        const QStringList tabTexts{QStringLiteral("串口配置"), QStringLiteral("UWB定位数据"),
                                   QStringLiteral("UWB配置"), QStringLiteral("UWB曲线数据")};
        for (int i = 0; i < tabTexts.size(); ++i)
            QCOMPARE(tabs->tabText(i), tabTexts.at(i));
        QCOMPARE(window.findChild<QMenu *>(QStringLiteral("menuNavigation"))->title(), QStringLiteral("导航"));
        QCOMPARE(window.findChild<QMenu *>(QStringLiteral("menuTools"))->title(), QStringLiteral("工具"));
        QCOMPARE(window.findChild<QMenu *>(QStringLiteral("menuHelp"))->title(), QStringLiteral("帮助"));
        QCOMPARE(window.findChild<QAction *>(QStringLiteral("actionRefresh"))->text(), QStringLiteral("刷新"));
        QCOMPARE(window.findChild<QAction *>(QStringLiteral("actionAbout"))->text(), QStringLiteral("关于"));
        QVERIFY(window.findChild<QWidget *>(QStringLiteral("widgetPositionStatus"))->minimumWidth() >= 360);
        QCOMPARE(window.findChild<QLabel *>(QStringLiteral("labelPositionOverview"))->maximumHeight(), 24);
    }

    void cornerStartsRedAndClosed()
    {
        MainWindow window(testlogs::directory());
        // Both labels are looked up below the corner widget, not below the window, so the test
        // also proves that they were placed in that corner.
        auto *corner = window.menuBar()->cornerWidget(Qt::TopRightCorner);
        QVERIFY(corner);
        auto *status = corner->findChild<QLabel *>(QStringLiteral("labelSerialStatus"));
        auto *dot = corner->findChild<QLabel *>(QStringLiteral("labelSerialIndicator"));
        QVERIFY(status && dot);
        QCOMPARE(status->text(), QStringLiteral("串口：未打开"));
        QVERIFY(dot->styleSheet().contains(QStringLiteral("#dc2626")));
        QCOMPARE(dot->size(), QSize(10, 10));
        // The longer state texts that come later must fit in the corner without clipping.
        const QFontMetrics metrics(status->font());
        // Measured with the label's own font, so the check holds whatever font the platform picks.
        QVERIFY(status->minimumWidth() >= metrics.horizontalAdvance(QStringLiteral("Serial: opened")));
        QVERIFY(status->minimumWidth() >= metrics.horizontalAdvance(QStringLiteral("Serial: closed")));
    }

    void pageActions_data()
    {
        // Tabs count from 0 while the action names count from 1: actionOpenPage1 leads to tab 0.
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("message");
        QTest::newRow("page1") << "actionOpenPage1" << 0 << QStringLiteral("已切换到串口配置页");
        QTest::newRow("page2") << "actionOpenPage2" << 1 << QStringLiteral("已切换到UWB定位数据页");
        QTest::newRow("page3") << "actionOpenPage3" << 2 << QStringLiteral("已切换到UWB配置页");
        QTest::newRow("page4") << "actionOpenPage4" << 3 << QStringLiteral("已切换到UWB曲线数据页");
    }
    void pageActions()
    {
        QFETCH(QString, action);
        QFETCH(int, tab);
        QFETCH(QString, message);
        MainWindow window(testlogs::directory());
        auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
        // Start on a different tab, so the action has to cause the change: tab 1 when the target
        // is 0, otherwise tab 0.
        tabs->setCurrentIndex(tab == 0 ? 1 : 0);
        window.findChild<QAction *>(action)->trigger();
        QCOMPARE(tabs->currentIndex(), tab);
        QCOMPARE(window.statusBar()->currentMessage(), message);
    }

    void structDebugIsTheFifthTabWithItsOwnAction()
    {
        MainWindow window(testlogs::directory());
        auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
        QCOMPARE(tabs->count(), 5);
        QCOMPARE(tabs->tabText(4), QStringLiteral("结构体调试"));
        QWidget *page = tabs->widget(4);
        QVERIFY(page->layout());
        // One child with no margins or spacing means the debug page fills its tab completely.
        QCOMPARE(page->layout()->contentsMargins(), QMargins(0, 0, 0, 0));
        QCOMPARE(page->layout()->spacing(), 0);
        QCOMPARE(page->layout()->count(), 1);
        QVERIFY(page->findChild<QWidget *>(QStringLiteral("structDebugPage")));

        const QList<QAction *> actions = window.findChild<QMenu *>(QStringLiteral("menuNavigation"))->actions();
        const int page4 = actions.indexOf(window.findChild<QAction *>(QStringLiteral("actionOpenPage4")));
        // indexOf gives -1 for an action that is not in the menu, and at() needs a valid index, so
        // both ends are checked before the neighbour is taken.
        QVERIFY(page4 >= 0 && page4 + 1 < actions.size());
        // The action is found by its place right after actionOpenPage4, which makes the menu order
        // part of the test.
        QAction *open = actions.at(page4 + 1);
        QCOMPARE(open->text(), QStringLiteral("打开结构体调试"));
        QCOMPARE(open->parent(), &window);

        // Leave the fifth tab first, so that the trigger has something to change.
        tabs->setCurrentIndex(0);
        open->trigger();
        QCOMPARE(tabs->currentIndex(), 4);
        QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("已切换到结构体调试页"));
    }

    // The program's own start builds the first page only; the others follow once the window is
    // on screen, and end up as a window built at once.
    void pagesBuiltAfterTheFirstShowAreBuiltAlike()
    {
        MainWindow atOnce(testlogs::directory());
        QVERIFY(atOnce.pagesBuilt());
        MainWindow later(testlogs::directory(), MainWindow::PageBuild::AfterFirstShow);
        QVERIFY(!later.pagesBuilt());
        auto *tabs = later.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
        QVERIFY(tabs);
        // The first window already has every tab and every menu entry.
        QCOMPARE(tabs->count(), 5);
        QCOMPARE(tabs->tabText(4), QStringLiteral("结构体调试"));
        QCOMPARE(tabs->currentIndex(), 0);
        QCOMPARE(menuTexts(later), menuTexts(atOnce));
        // The pages behind the first are empty until then: the first show builds none of them.
        for (int tab = 1; tab < tabs->count(); ++tab)
            QVERIFY2(tabs->widget(tab)->findChildren<QWidget *>().isEmpty(), qPrintable(tabs->tabText(tab)));
        atOnce.show();
        later.show();
        QVERIFY(QTest::qWaitForWindowExposed(&atOnce));
        QVERIFY(QTest::qWaitForWindowExposed(&later));
        QTRY_VERIFY(later.pagesBuilt());
        QCOMPARE(tabs->currentIndex(), 0);
        // The ports are listed once the window is on screen, and the list is the same.
        const auto portItems = [](const MainWindow &window) {
            auto *ports = window.findChild<QComboBox *>(QStringLiteral("comboBoxPortName"));
            QStringList items;
            for (int i = 0; ports && i < ports->count(); ++i)
                items.append(ports->itemText(i));
            return ports ? items << ports->currentText() : QStringList();
        };
        QCOMPARE(portItems(later), portItems(atOnce));
        // Every page shown in both windows lays out alike (one-off helpers of a page's first
        // layout are gone from both after it).
        auto *atOnceTabs = atOnce.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
        for (int tab = 1; tab < tabs->count(); ++tab) {
            tabs->setCurrentIndex(tab);
            atOnceTabs->setCurrentIndex(tab);
            QCoreApplication::processEvents();
            const QList<QWidget *> shown = tabs->widget(tab)->findChildren<QWidget *>();
            const QList<QWidget *> reference = atOnceTabs->widget(tab)->findChildren<QWidget *>();
            QCOMPARE(shown.size(), reference.size());
            for (int i = 0; i < shown.size(); ++i)
                QVERIFY2(shown.at(i)->geometry() == reference.at(i)->geometry(),
                         qPrintable(QStringLiteral("tab %1: %2").arg(tab).arg(reference.at(i)->objectName())));
        }
        const QStringList built = objectTree(&later), reference = objectTree(&atOnce);
        for (const QString &entry : reference)
            QVERIFY2(built.count(entry) == reference.count(entry), qPrintable(entry));
        QCOMPARE(built, reference);
    }

    // A port named before the ports are listed (typed, or asked for at start) stays chosen.
    void aPortNamedBeforeTheLaterListingStaysChosen()
    {
        MainWindow later(testlogs::directory(), MainWindow::PageBuild::AfterFirstShow);
        auto *port = later.findChild<QComboBox *>(QStringLiteral("comboBoxPortName"));
        QVERIFY(port);
        const QString named = QStringLiteral("/dev/kavrelo-not-listed");
        port->setCurrentIndex(-1);
        port->setEditText(named);
        later.show();
        QVERIFY(QTest::qWaitForWindowExposed(&later));
        QTRY_VERIFY(later.pagesBuilt());
        QCOMPARE(port->currentText(), named);
        QVERIFY(port->findText(named) < 0);
    }

    void aPageSwitchedToBeforeTheRestIsBuiltIsBuiltFirst_data()
    {
        QTest::addColumn<int>("tab");
        QTest::newRow("position") << 1;
        QTest::newRow("config") << 2;
        QTest::newRow("struct debug") << 4;
    }

    void aPageSwitchedToBeforeTheRestIsBuiltIsBuiltFirst()
    {
        QFETCH(int, tab);
        MainWindow later(testlogs::directory(), MainWindow::PageBuild::AfterFirstShow);
        auto *tabs = later.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
        QVERIFY(tabs && !later.pagesBuilt());
        tabs->setCurrentIndex(tab);
        QVERIFY(later.pagesBuilt());
        QVERIFY(tabs->widget(tab)->findChildren<QWidget *>().size() > 3);
    }

    void aboutMessage()
    {
        MainWindow window(testlogs::directory());
        window.findChild<QAction *>(QStringLiteral("actionAbout"))->trigger();
        QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("NAVRIX：串口配置 + 定位数据显示 + UWB配置"));
    }
};

// Widgets need a QApplication, which this macro creates.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
