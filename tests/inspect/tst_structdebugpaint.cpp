// The struct debug page painted tick by tick: what the window shows after a stream of ticks is
// what a page given the same frames at once shows, and rows copied from kept pictures look as
// rows drawn afresh.
#include "inspect/fieldcolumns.h"
#include "structdebugfixture.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QScreen>

using namespace structdebugtest;

namespace {

QVariantMap frame(int seq)
{
    // Every seventh frame has a bad CRC, every fifth a name too long for the list.
    const bool crcOk = seq % 7 != 0;
    const QString name = seq % 5 == 0 ? QStringLiteral("UwbTxFrameExtendedDiagnosticsWithALongName_Typedef")
                                      : QStringLiteral("UwbTxFrame_Typedef");
    const QString hex = QString::number(seq & 0xFF, 16).toUpper().rightJustified(2, QLatin1Char('0'));
    const QVariantList fields{
        fieldRow("Cmd", "quint8", "0x01"),
        fieldRow("distance_cm", "qint32", QStringLiteral("0x%1 (%2)").arg(seq, 8, 16, QLatin1Char('0')).arg(seq)),
        fieldRow("frameCount", "quint8", QStringLiteral("0x%1 (%2)").arg(hex).arg(seq & 0xFF)),
    };
    return {{"structName", name},
            {"cmd", 1},
            {"length", qint64(40)},
            {"crcOk", crcOk},
            {"crcInText", QStringLiteral("0x%1").arg(seq & 0xFFFF, 4, 16, QLatin1Char('0')).toUpper()},
            {"crcCalcText", "0x1A2B"},
            {"rawHex", QStringLiteral("A5 5A 28 00 01 ") + hex},
            {"fields", fields}};
}

// What the window system was given for a widget: the window's backing store, not a fresh render.
QImage shown(const QWidget *widget)
{
    QCoreApplication::processEvents();
    const QWidget *window = widget->window();
    const QImage whole = window->screen()->grabWindow(window->winId()).toImage();
    const qreal ratio = whole.devicePixelRatio();
    const QRect area(widget->mapTo(window, QPoint(0, 0)) * ratio, widget->size() * ratio);
    return whole.copy(area);
}

QStringList rowTexts(const QListView *list)
{
    QStringList texts;
    for (int row = 0; row < list->model()->rowCount(); ++row)
        texts.append(list->model()->index(row, 0).data().toString());
    return texts;
}

QStringList cellTexts(const QTableWidget *table)
{
    QStringList texts;
    for (int row = 0; row < table->rowCount(); ++row) {
        for (int column = 0; column < table->columnCount(); ++column)
            texts.append(table->item(row, column) ? table->item(row, column)->text() : QStringLiteral("-"));
    }
    return texts;
}

} // namespace

class TestStructDebugPaint : public QObject, public PageFixture
{
    Q_OBJECT

    // Frames in ticks of `step`, each shown before the next tick.
    void stream(PageFixture *page, int from, int to, int step)
    {
        for (int seq = from; seq < to; seq += step) {
            const int last = qMin(to, seq + step) - 1;
            for (int n = seq; n <= last; ++n)
                page->controller->onStructFrameReceived(frame(n));
            QTRY_COMPARE(currentId(page->all), qint64(last));
            shown(page->all);
        }
    }

private slots:
    void init() { QVERIFY(setUpPage()); }
    void cleanup() { window.reset(); }

    void ticksShowWhatAFreshPageShows_data()
    {
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("step");
        QTest::newRow("a few rows a tick, list not full") << 40 << 3;
        QTest::newRow("some rows a tick past the cap") << 320 << 9;
        QTest::newRow("more rows a tick than the list shows") << 420 << 60;
    }
    void ticksShowWhatAFreshPageShows()
    {
        QFETCH(int, frames);
        QFETCH(int, step);
        stream(this, 1, frames + 1, step);

        PageFixture fresh;
        QVERIFY(fresh.setUpPage());
        fresh.window->move(window->pos());
        for (int seq = 1; seq <= frames; ++seq)
            fresh.controller->onStructFrameReceived(frame(seq));
        QTRY_COMPARE(currentId(fresh.all), qint64(frames));
        auto *freshRows = static_cast<uwb::inspect::FrameItemDelegate *>(fresh.all->itemDelegate());
        freshRows->setKeepsPictures(false);

        QCOMPARE(rowTexts(all), rowTexts(fresh.all));
        QCOMPARE(cellTexts(table), cellTexts(fresh.table));
        QCOMPARE(header->text(), fresh.header->text());
        QCOMPARE(summary->text(), fresh.summary->text());
        QCOMPARE(raw->toPlainText(), fresh.raw->toPlainText());
        QCOMPARE(all->verticalScrollBar()->value(), fresh.all->verticalScrollBar()->value());
        fresh.all->viewport()->repaint();
        QCOMPARE(shown(all->viewport()), shown(fresh.all->viewport()));
        QCOMPARE(shown(table->viewport()), shown(fresh.table->viewport()));
        QCOMPARE(shown(header), shown(fresh.header));
    }

    // Rows painted from kept pictures, on screen, are the rows a plain delegate draws there.
    void keptRowsLookAsRowsDrawnAfresh()
    {
        stream(this, 1, 60, 5);
        all->setCurrentIndex(all->model()->index(rows(all) - 3, 0)); // a selected row that is not the last
        auto *delegate = static_cast<uwb::inspect::FrameItemDelegate *>(all->itemDelegate());
        QVERIFY(delegate->keptPictures() > 0);
        const QImage kept = shown(all->viewport());
        delegate->setKeepsPictures(false);
        all->viewport()->repaint();
        QCOMPARE(shown(all->viewport()), kept);
        // The pictures are bounded by the rows on screen.
        delegate->setKeepsPictures(true);
        follow->setChecked(true);
        stream(this, 60, 330, 9);
        const int onScreen = all->viewport()->height() / all->visualRect(all->model()->index(0, 0)).height() + 1;
        QVERIFY(delegate->keptPictures() <= 2 * onScreen + uwb::inspect::ItemPictures::kSpareRows);
    }
};

QTEST_MAIN(TestStructDebugPaint)
#include "tst_structdebugpaint.moc"
