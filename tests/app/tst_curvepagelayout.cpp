// The curve page's statistics sit beside the selectors: the plot keeps the size it has
// without them in the window's default 1400 x 700, whether the histogram is shown or not.
#include "app/mainwindow.h"
#include "../support/testlogdirectory.h"
#include "curves/curveplotwidget.h"
#include "curves/rangingstatspanel.h"
#include "curves/statshistogramwidget.h"
#include "curves/uwbcurvedatapagecontroller.h"

#include <QCheckBox>
#include <QLayout>
#include <QTabWidget>
#include <QTest>

class TestCurvePageLayout : public QObject
{
    Q_OBJECT

private slots:
    void plotKeepsItsSize()
    {
        MainWindow window(testlogs::directory());
        window.resize(1400, 700);
        auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
        auto *curves = window.findChild<UwbCurveDataPageController *>();
        QVERIFY(tabs && curves);
        QWidget *plot = curves->plot();
        RangingStatsPanel *panel = curves->statsPanel();
        StatsHistogramWidget *histogram = curves->histogram();
        QVERIFY(plot && panel && histogram);
        tabs->setCurrentWidget(tabs->widget(3));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(plot->isVisible());
        const QSize withPanel = plot->size();
        qInfo() << "plot at 1400 x 700:" << withPanel;

        auto settle = [&] {
            QWidget *page = plot->parentWidget();
            page->layout()->activate();
            QCoreApplication::processEvents();
        };
        panel->hide();
        settle();
        const QSize without = plot->size();
        QCOMPARE(withPanel, without);

        panel->show();
        panel->findChild<QCheckBox *>(QStringLiteral("checkBoxStatsHistogram"))->setChecked(true);
        settle();
        QVERIFY(histogram->isVisible());
        QCOMPARE(plot->size(), without);
        // Both stay above the plot, inside the selectors' rows.
        const QPoint plotTop = plot->mapTo(&window, QPoint(0, 0));
        QVERIFY(panel->mapTo(&window, QPoint(0, panel->height())).y() <= plotTop.y());
        QVERIFY(histogram->mapTo(&window, QPoint(0, histogram->height())).y() <= plotTop.y());
        QVERIFY(histogram->height() >= 60);

        // Nor do they widen the page beyond a small screen's width, histogram shown.
        QWidget *page = plot->parentWidget();
        qInfo() << "page minimum" << page->minimumSizeHint();
        QVERIFY(page->minimumSizeHint().width() <= 1024 - 40);
    }
};

QTEST_MAIN(TestCurvePageLayout)
#include "tst_curvepagelayout.moc"
