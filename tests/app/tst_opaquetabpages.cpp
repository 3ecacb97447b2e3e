#include "app/mainwindow.h"
#include "app/opaquetabpages.h"

#include <QImage>
#include <QTabWidget>
#include <QTest>

// Pages painted in the pane's colour must look exactly like the pane showing through them.
class TestOpaqueTabPages : public QObject
{
    Q_OBJECT

    static QList<QImage> everyPage(MainWindow &window, QTabWidget *tabs)
    {
        QList<QImage> pages;
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            pages.append(window.grab().toImage());
        }
        return pages;
    }

private slots:
    void pagesLookAsThePaneShowingThrough()
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
        auto *opaque = window.findChild<OpaqueTabPages *>(QStringLiteral("opaqueTabPages"));
        QVERIFY(tabs && opaque);
        QVERIFY2(opaque->paneColour().isValid(), "the test style's pane should be flat");
        for (int i = 0; i < tabs->count(); ++i)
            QVERIFY(tabs->widget(i)->testAttribute(Qt::WA_OpaquePaintEvent));

        const QList<QImage> painted = everyPage(window, tabs);
        delete opaque; // the pane shows through again
        for (int i = 0; i < tabs->count(); ++i)
            QVERIFY(!tabs->widget(i)->testAttribute(Qt::WA_OpaquePaintEvent));
        const QList<QImage> through = everyPage(window, tabs);
        QCOMPARE(painted.size(), through.size());
        for (int i = 0; i < painted.size(); ++i)
            QVERIFY2(painted.at(i) == through.at(i), qPrintable(tabs->tabText(i)));
    }
};

QTEST_MAIN(TestOpaqueTabPages)
#include "tst_opaquetabpages.moc"
