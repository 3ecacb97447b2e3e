/*
 * Checks that two paint shortcuts do not change what the user sees. The first test grabs the
 * window once per tab while OpaqueTabPages is active, deletes that object to undo its effect,
 * grabs again and compares the images pixel by pixel. The second counts paint events with
 * PaintCounter to show that a new status message repaints the status bar without repainting the
 * window behind it. Both need the window to be exposed first.
 */
#include "app/mainwindow.h"
#include "../support/testlogdirectory.h"
#include "app/opaquetabpages.h"

#include <QEvent>
#include <QImage>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>

namespace {

// Counts the paint events a widget receives.
class PaintCounter : public QObject
{
public:
    // The counter is a child of the widget it watches, so it is deleted with it and the tests need
    // not free it.
    explicit PaintCounter(QWidget *widget) : QObject(widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // Returning false passes the event on, so the widget still paints as usual.
        return false;
    }
};

} // namespace

// Pages painted in the pane's colour must look exactly like the pane showing through them.
class TestOpaqueTabPages : public QObject
{
    Q_OBJECT

    static QList<QImage> everyPage(MainWindow &window, QTabWidget *tabs)
    {
        QList<QImage> pages;
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            // The whole window is grabbed, so the pane and the tab bar around the page are
            // compared as well.
            pages.append(window.grab().toImage());
        }
        return pages;
    }

private slots:
    void pagesLookAsThePaneShowingThrough()
    {
        MainWindow window(testlogs::directory());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
        auto *opaque = window.findChild<OpaqueTabPages *>(QStringLiteral("opaqueTabPages"));
        QVERIFY(tabs && opaque);
        // Without a valid pane colour there would be nothing to paint the pages in, and the
        // comparison would prove nothing.
        QVERIFY2(opaque->paneColour().isValid(), "the test style's pane should be flat");
        for (int i = 0; i < tabs->count(); ++i)
            QVERIFY(tabs->widget(i)->testAttribute(Qt::WA_OpaquePaintEvent));

        const QList<QImage> painted = everyPage(window, tabs);
        // Deleting the object has to clear WA_OpaquePaintEvent on the pages, which is checked
        // next; otherwise both sets of images would be made the same way.
        delete opaque; // the pane shows through again
        for (int i = 0; i < tabs->count(); ++i)
            QVERIFY(!tabs->widget(i)->testAttribute(Qt::WA_OpaquePaintEvent));
        const QList<QImage> through = everyPage(window, tabs);
        QCOMPARE(painted.size(), through.size());
        for (int i = 0; i < painted.size(); ++i)
            QVERIFY2(painted.at(i) == through.at(i), qPrintable(tabs->tabText(i)));
    }

    // A new status message repaints the status bar alone, and it looks as with the window behind it.
    void statusBarPaintsItsOwnBackground()
    {
        MainWindow window(testlogs::directory());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QStatusBar *bar = window.statusBar();
        QVERIFY(bar->autoFillBackground());
        bar->showMessage(QStringLiteral("定位页已接收：基站 0x1001 -> 0x2006"));
        const QImage filled = window.grab().toImage();

        // The counters are installed after the grab, so the paints it causes are not counted.
        auto *windowPaints = new PaintCounter(&window);
        auto *barPaints = new PaintCounter(bar);
        bar->showMessage(QStringLiteral("定位页已接收：基站 0x1001 -> 0x2007"));
        // Waiting for the bar's paint first makes sure the repaint has happened before the
        // window's count is read as 0.
        QTRY_VERIFY(barPaints->paints > 0);
        QCOMPARE(windowPaints->paints, 0);

        
        bar->showMessage(QStringLiteral("定位页已接收：基站 0x1001 -> 0x2006"));
        QVERIFY(window.grab().toImage() == filled);
    }
};

QTEST_MAIN(TestOpaqueTabPages)
#include "tst_opaquetabpages.moc"
