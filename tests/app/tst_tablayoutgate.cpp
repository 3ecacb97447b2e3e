#include "app/mainwindow.h"
#include "../support/eventcount.h"
#include "../support/testlogdirectory.h"

#include <QEvent>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

class TestTabLayoutGate : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindow> window;
    // Owned by the window, so it is valid from init until cleanup.
    QTabWidget *tabs = nullptr;

private slots:
    void init()
    {
        window = std::make_unique<MainWindow>(testlogs::directory());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        tabs = window->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
        QVERIFY(tabs);
        tabs->setCurrentIndex(1); // the position page
        // Handles the events left from the tab change, so their paints do not count in a test.
        QCoreApplication::processEvents();
    }
    void cleanup() { window.reset(); }

    void aPageLabelsNewTextLeavesTheTabBarAlone()
    {
        auto *label = window->findChild<QLabel *>(QStringLiteral("labelOnlineTagsValue"));
        QVERIFY(label);
        EventCount tabBarPaints(QEvent::Paint);
        tabs->tabBar()->installEventFilter(&tabBarPaints);
        for (const char *text : {"2", "3", "4", "5"}) {
            label->setText(QString::fromLatin1(text));
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
        }
        QCOMPARE(label->text(), QStringLiteral("5"));
        QCOMPARE(tabBarPaints.count, 0);
    }

    void aLongerTabTextStillWidensTheTabBar()
    {
        const int before = tabs->tabBar()->width();
        tabs->setTabText(0, tabs->tabText(0) + QStringLiteral(" — a much longer title than before"));
        QTRY_VERIFY(tabs->tabBar()->width() > before);
    }

    void aWiderCornerWidgetIsStillPlaced()
    {
        auto *corner = new QLabel(QStringLiteral("c"));
        tabs->setCornerWidget(corner, Qt::TopLeftCorner);
        // A widget added to a parent that is already visible stays hidden until it is shown.
        corner->show();
        QTRY_VERIFY(corner->width() > 0);
        const int before = corner->width();
        corner->setText(QStringLiteral("a corner text far wider than one letter"));
        QTRY_VERIFY(corner->width() > before + 50);
    }

    void aWiderPageStillWidensThePane()
    {
        tabs->setCurrentIndex(0);
        auto *label = window->findChild<QLabel *>(QStringLiteral("labelReceiveRate"));
        QVERIFY(label);
        const int wanted = window->width() + 300;
        // 300 pixels more than the window has, so the page cannot fit unless the window itself
        // grows.
        label->setMinimumWidth(wanted);
        QTRY_VERIFY(tabs->width() > wanted); // the window grows to the page's new minimum
    }
};

QTEST_MAIN(TestTabLayoutGate)
#include "tst_tablayoutgate.moc"
