/*
 * Checks that the delegate's own fast drawing of table cells gives, pixel for pixel, what the
 * style would draw. The viewport is grabbed with the delegate and with a reference, and the two
 * pictures must not differ. The delegate's counters are read after a grab, to prove that the
 * intended path was taken and not merely that the pictures agree. Other tests cover a style with
 * its own text placement, a font change between paintings, and size hints.
 */
#include "position/peercelldelegate.h"
#include "pixelcompare.h"

#include <QHeaderView>
#include <QProxyStyle>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTest>

namespace {
// Texts as the peer table shows them, with a few that need more than one plain line.
const char *const kRows[][8] = {
    {"0x0b01", "3.45 m", "-12.34°", "5.67°", "--", "--", "-61.25", "288.0 Hz"},
    {"0x0b02", "9999.99 m", "-179.99°", "-179.99°", "-179.99°", "-179.99°", "-327.68", "9999.9 Hz"},
    {"0xffff", "0.00 m", "0.00°", "+0.00°", "90.00°", "-90.00°", "0.00", "0.0 Hz"},
    {"0x00a1", "12.34 m", "1.00°", "", "W", "i i i i i i i i i i i i", "-45.30", "1.0 Hz"},
};
// A style that places item texts its own way.
class ShiftedItemStyle : public QProxyStyle
{
public:
    // Moves an item by 3 pixels right and 1 down. A delegate that assumed the usual text position
    // would differ from this visibly, so it has to notice and leave the cells to the style.
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        if (element == CE_ItemViewItem) {
            // The cast gives null for an option of another type, which then falls through to the
            // unshifted drawing.
            if (const auto *item = qstyleoption_cast<const QStyleOptionViewItem *>(option)) {
                // The option is const and belongs to the caller, so the shift is made on a copy.
                QStyleOptionViewItem shifted = *item;
                shifted.rect.translate(3, 1);
                QProxyStyle::drawControl(element, &shifted, painter, widget);
                return;
            }
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

// The table takes ownership of the items. The degree sign takes more than one byte, hence the
// conversion from UTF-8.
void fillTable(QTableWidget &table)
{
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 8; ++c)
            table.setItem(r, c, new QTableWidgetItem(QString::fromUtf8(kRows[r][c])));
    }
}
} // namespace

class TestPeerCellDelegate : public QObject
{
    Q_OBJECT

private slots:
    void looksLikeTheStyleDrawing_data()
    {
        QTest::addColumn<int>("columnWidth");
        QTest::addColumn<int>("alignment");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("wordWrap");
        QTest::addColumn<bool>("select");
        QTest::newRow("wide") << 90 << int(Qt::AlignLeft | Qt::AlignVCenter) << true << true << false;
        QTest::newRow("tight (some elided)") << 52 << int(Qt::AlignLeft | Qt::AlignVCenter) << true << true << false;
        // At 52 pixels longer texts do not fit. With wrapping off they are elided on one line,
        // while the row above lets them break at spaces.
        QTest::newRow("no wrap, tight") << 52 << int(Qt::AlignLeft | Qt::AlignVCenter) << true << false << false;
        QTest::newRow("right, top") << 90 << int(Qt::AlignRight | Qt::AlignTop) << true << true << false;
        QTest::newRow("centred") << 75 << int(Qt::AlignCenter) << true << true << false;
        QTest::newRow("disabled") << 90 << int(Qt::AlignLeft | Qt::AlignVCenter) << false << true << false;
        QTest::newRow("selected row") << 90 << int(Qt::AlignLeft | Qt::AlignVCenter) << true << true << true;
    }

    void looksLikeTheStyleDrawing()
    {
        QFETCH(int, columnWidth);
        QFETCH(int, alignment);
        QFETCH(bool, enabled);
        QFETCH(bool, wordWrap);
        QFETCH(bool, select);
        QTableWidget table(4, 8);
        table.resize(900, 260);
        table.setWordWrap(wordWrap);
        table.setEnabled(enabled);
        // Keeps the header from changing the widths, so each column stays as wide as the data row
        // says. Eight columns of 90 take 720 of the 900 pixels, so all are in the picture.
        table.horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        for (int c = 0; c < 8; ++c)
            table.horizontalHeader()->resizeSection(c, columnWidth);
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 8; ++c) {
                auto *item = new QTableWidgetItem(QString::fromUtf8(kRows[r][c]));
                // With the default alignment, rows 0 to 2 carry no alignment of their own while
                // row 3 states the same one explicitly; both kinds must look alike. For other
                // alignments every cell gets it.
                if (r == 3 || alignment != int(Qt::AlignLeft | Qt::AlignVCenter))
                    item->setTextAlignment(Qt::Alignment(alignment));
                table.setItem(r, c, item);
            }
        }
        // Without a current cell, no cell is drawn differently because of focus.
        table.setCurrentCell(-1, -1);
        if (select)
            table.selectRow(1);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));

        // The reference must be taken before the delegate is set. Table, size and selection then
        // stay the same, so only the drawing can cause a difference.
        const QImage style = table.viewport()->grab().toImage();
        // A view does not own its delegate; the table as parent deletes it.
        auto *delegate = new PeerCellDelegate(&table);
        table.setItemDelegate(delegate);
        const QImage own = table.viewport()->grab().toImage();
        QVERIFY(delegate->drawsPlainCellsItself());
        // Left-aligned numbers came from the looked-up glyphs, and still look as the style draws them.
        if (alignment == int(Qt::AlignLeft | Qt::AlignVCenter))
            QVERIFY(delegate->cellsDrawnFromGlyphs() > 0);
        else
            QCOMPARE(delegate->cellsDrawnFromGlyphs(), 0);
        QCOMPARE(differingPixels(own, style), 0);
    }

    void anotherStyleKeepsItsOwnDrawing()
    {
        // Declared before the table because setStyle does not take ownership: the style has to
        // outlive the widget that uses it.
        ShiftedItemStyle style;
        QTableWidget table(4, 8);
        table.setStyle(&style);
        table.resize(900, 260);
        fillTable(table);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        const QImage byStyle = table.viewport()->grab().toImage();
        auto *delegate = new PeerCellDelegate(&table);
        table.setItemDelegate(delegate);
        QCOMPARE(differingPixels(table.viewport()->grab().toImage(), byStyle), 0);
        // Equal pictures alone would not show which path was taken; this confirms that the
        // delegate stood back.
        QVERIFY(!delegate->drawsPlainCellsItself());
        // A larger font is checked again and still drawn by the style.
        QFont font = table.font();
        font.setPixelSize(19);
        table.setFont(font);
        const QImage byStyleLarger = table.viewport()->grab().toImage();
        table.setItemDelegate(new PeerCellDelegate(&table));
        const QImage ownLarger = table.viewport()->grab().toImage();
        QCOMPARE(differingPixels(ownLarger, byStyleLarger), 0);
    }

    void fontChangeKeepsThePicture()
    {
        QTableWidget table(4, 8);
        table.resize(900, 260);
        fillTable(table);
        auto *delegate = new PeerCellDelegate(&table);
        table.setItemDelegate(delegate);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        // The picture is dropped; only the painting counts. It makes the delegate work with the
        // first font, so that anything it kept from it would spoil the picture after the change.
        table.viewport()->grab();
        QVERIFY(delegate->drawsPlainCellsItself());
        QFont font = table.font();
        font.setPixelSize(17);
        font.setBold(true);
        table.setFont(font);
        const QImage own = table.viewport()->grab().toImage();
        QVERIFY(delegate->drawsPlainCellsItself());
        // Guards against passing only because the delegate gave up on glyphs after the change,
        // which would also give the right picture.
        QVERIFY(delegate->cellsDrawnFromGlyphs() > 0);
        // The reference comes last here, since the delegate has to live through the font change
        // before it is compared.
        QStyledItemDelegate plain;
        table.setItemDelegate(&plain);
        QCOMPARE(differingPixels(own, table.viewport()->grab().toImage()), 0);
    }

    // Needs no shown table: both delegates get the same option and index, and a different hint
    // would change rows or columns sized to their contents.
    void sizeHintsStayTheStyles()
    {
        QTableWidget table(1, 1);
        table.setItem(0, 0, new QTableWidgetItem(QStringLiteral("-179.99°")));
        QStyledItemDelegate plain;
        PeerCellDelegate own;
        QStyleOptionViewItem option;
        option.initFrom(&table);
        const QModelIndex index = table.model()->index(0, 0);
        QCOMPARE(own.sizeHint(option, index), plain.sizeHint(option, index));
    }
};

QTEST_MAIN(TestPeerCellDelegate)
#include "tst_peercelldelegate.moc"
