// Keyboard and desktop integration of the main window: Ctrl+1 … Ctrl+5 open the five pages
// through the navigation actions, F5 refreshes the port list, the menu shows the keys, and
// the program's icon draws.

#include "app/appicon.h"
#include "app/mainwindow.h"
#include "../support/testlogdirectory.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>

class TestMainWindowKeys : public QObject
{
    Q_OBJECT

private slots:
    void pageKeys_data()
    {
        QTest::addColumn<int>("digit");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("message");
        QTest::newRow("serial") << 1 << "actionOpenPage1" << 0 << QStringLiteral("已切换到串口配置页");
        QTest::newRow("position") << 2 << "actionOpenPage2" << 1 << QStringLiteral("已切换到UWB定位数据页");
        QTest::newRow("config") << 3 << "actionOpenPage3" << 2 << QStringLiteral("已切换到UWB配置页");
        QTest::newRow("curves") << 4 << "actionOpenPage4" << 3 << QStringLiteral("已切换到UWB曲线数据页");
        QTest::newRow("struct debug") << 5 << "actionOpenStructDebug" << 4 << QStringLiteral("已切换到结构体调试页");
    }

    void pageKeys()
    {
        QFETCH(int, digit);
        QFETCH(QString, action);
        QFETCH(int, tab);
        QFETCH(QString, message);

        MainWindow window(testlogs::directory());
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
        auto *navigation = window.findChild<QMenu *>(QStringLiteral("menuNavigation"));
        auto *pageAction = window.findChild<QAction *>(action);
        QVERIFY(tabs && navigation && pageAction);
        QVERIFY(navigation->actions().contains(pageAction));

        const QKeySequence key(Qt::CTRL | Qt::Key(Qt::Key_0 + digit));
        QCOMPARE(pageAction->shortcut(), key);
        // What the menu prints beside the entry.
        QCOMPARE(pageAction->shortcut().toString(QKeySequence::NativeText), QStringLiteral("Ctrl+%1").arg(digit));

        // Start away from the page, so the key has something to change.
        tabs->setCurrentIndex(tab == 0 ? 1 : 0);
        QTest::keyClick(&window, Qt::Key(Qt::Key_0 + digit), Qt::ControlModifier);
        QCOMPARE(tabs->currentIndex(), tab);
        QCOMPARE(window.statusBar()->currentMessage(), message);
    }

    void f5Refreshes()
    {
        MainWindow window(testlogs::directory());
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto *refresh = window.findChild<QAction *>(QStringLiteral("actionRefresh"));
        QVERIFY(refresh);
        QCOMPARE(refresh->shortcut(), QKeySequence(Qt::Key_F5));
        QCOMPARE(refresh->text(), QStringLiteral("刷新"));
        window.statusBar()->clearMessage();
        QTest::keyClick(&window, Qt::Key_F5);
        QTRY_VERIFY2(window.statusBar()->currentMessage().startsWith(QStringLiteral("Ports refreshed: ")),
                     qPrintable(window.statusBar()->currentMessage()));
    }

    void iconDraws()
    {
        // A missing SVG plugin leaves the icon empty; the window would show a blank one.
        const QIcon icon = kavreloIcon();
        QVERIFY(!icon.isNull());
        const QImage image = icon.pixmap(QSize(64, 64)).toImage();
        QCOMPARE(image.size(), QSize(64, 64));
        QCOMPARE(image.pixelColor(50, 50).name(), QStringLiteral("#0f4c81")); // background
        QCOMPARE(image.pixelColor(46, 15).name(), QStringLiteral("#f59e0b")); // the peer
        QCOMPARE(image.pixelColor(32, 32).name(), QStringLiteral("#ffffff")); // the module
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0);                          // rounded corner

        QApplication::setWindowIcon(icon);
        MainWindow window(testlogs::directory());
        QCOMPARE(window.windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());
    }
};

QTEST_MAIN(TestMainWindowKeys)
#include "tst_mainwindowkeys.moc"
