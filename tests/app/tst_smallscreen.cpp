// The window on the screen it runs on: it opens at 1400 x 700 or the screen's free area, whichever
// is smaller, and at that size (1024 x 600 at the least) every page fits: no page asks for more
// than the window has, and no control lies outside its page or is squeezed below its minimum
// (the parts that need more scroll).
#include "app/mainwindow.h"
#include "../support/testlogdirectory.h"

#include <QAbstractScrollArea>
#include <QLayout>
#include <QScreen>
#include <QTabWidget>
#include <QTest>

class TestSmallScreen : public QObject
{
    Q_OBJECT

    static bool insideScrolledArea(const QWidget *widget, const QWidget *page)
    {
        for (const QWidget *w = widget->parentWidget(); w && w != page; w = w->parentWidget()) {
            if (auto *area = qobject_cast<const QAbstractScrollArea *>(w->parentWidget()); area && area->viewport() == w)
                return true;
        }
        return false;
    }

    static bool placedBy(const QLayout *layout, const QWidget *widget)
    {
        for (int i = 0; layout && i < layout->count(); ++i) {
            QLayoutItem *item = layout->itemAt(i);
            if (item->widget() == widget || placedBy(item->layout(), widget))
                return true;
        }
        return false;
    }

    // Visible controls of the page that stick out of it or got less than their minimum.
    static QStringList cutOff(QWidget *page)
    {
        QStringList found;
        const QRect pageRect = page->rect();
        const auto children = page->findChildren<QWidget *>();
        for (QWidget *w : children) {
            if (!w->isVisible() || w->isWindow() || insideScrolledArea(w, page))
                continue;
            const QString name = QStringLiteral("%1 %2").arg(QLatin1String(w->metaObject()->className()), w->objectName());
            const QRect inPage(w->mapTo(page, QPoint(0, 0)), w->size());
            if (!pageRect.contains(inPage))
                found << name + QStringLiteral(" outside the page");
            // Only what a layout places is checked for squeezing; a combo box's own editor, say,
            // is sized by its owner.
            const QLayout *layout = w->parentWidget() ? w->parentWidget()->layout() : nullptr;
            if (!placedBy(layout, w))
                continue;
            const QSize minimum = w->minimumSizeHint().expandedTo(w->minimumSize());
            const QSizePolicy policy = w->sizePolicy();
            const bool widthMatters = policy.horizontalPolicy() != QSizePolicy::Ignored && minimum.width() > 0;
            const bool heightMatters = policy.verticalPolicy() != QSizePolicy::Ignored && minimum.height() > 0;
            if ((widthMatters && w->width() < minimum.width()) || (heightMatters && w->height() < minimum.height()))
                found << name + QStringLiteral(" squeezed to %1x%2 below %3x%4")
                                    .arg(w->width()).arg(w->height()).arg(minimum.width()).arg(minimum.height());
        }
        return found;
    }

private slots:
    void startSizeFollowsTheScreen_data()
    {
        QTest::addColumn<QSize>("available");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("desktop") << QSize(1920, 1040) << QSize(1400, 700);
        QTest::newRow("1366 x 768 laptop") << QSize(1366, 728) << QSize(1366, 700);
        QTest::newRow("same laptop at 125 %") << QSize(1093, 582) << QSize(1093, 582);
        QTest::newRow("netbook") << QSize(1024, 600) << QSize(1024, 600);
        QTest::newRow("unknown screen") << QSize() << QSize(1400, 700);
    }
    void startSizeFollowsTheScreen()
    {
        QFETCH(QSize, available);
        QFETCH(QSize, expected);
        QCOMPARE(MainWindow::startSize(available), expected);
    }

    void opensWithinThisScreen()
    {
        MainWindow window(testlogs::directory());
        QVERIFY(window.screen());
        QCOMPARE(window.size(), QSize(1400, 700).boundedTo(window.screen()->availableSize()));
    }

    void everyPageFitsTheWindow()
    {
        MainWindow window(testlogs::directory());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QSize size = window.size();
        QVERIFY(size.width() <= 1400 && size.height() <= 700);
        auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
        QVERIFY(tabs);
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            QTRY_VERIFY(tabs->widget(i)->isVisible());
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            const QString page = tabs->tabText(i);
            const QSize minimum = window.minimumSizeHint().expandedTo(window.minimumSize());
            QVERIFY2(minimum.width() <= size.width() && minimum.height() <= size.height(),
                     qPrintable(QStringLiteral("%1 needs %2x%3").arg(page).arg(minimum.width()).arg(minimum.height())));
            QCOMPARE(window.size(), size); // nothing pushed the window bigger
            const QStringList problems = cutOff(tabs->currentWidget());
            QVERIFY2(problems.isEmpty(), qPrintable(page + QStringLiteral(": ") + problems.join(QStringLiteral("; "))));
        }
    }
};

QTEST_MAIN(TestSmallScreen)
#include "tst_smallscreen.moc"
