// The struct debug page's long texts: field names fit their column or lose their middle (the
// distinguishing end stays) with the whole name as tool tip; frame list items keep their CRC
// state whole; a wide window gives its width to the note column.
#include "inspect/fieldcolumns.h"
#include "structdebugfixture.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QStyleOptionViewItem>

using namespace structdebugtest;

namespace {
QVariantMap extendedFrame(const QStringList &names, bool crcOk)
{
    QVariantList fields;
    for (const QString &name : names)
        fields.append(fieldRow(name, "qint32", "0x00000001 (1)"));
    return {{"structName", "UwbTxFrameExtendedDiagnostics_Typedef"},
            {"cmd", 2},
            {"length", qint64(152)},
            {"crcOk", crcOk},
            {"crcInText", "0x1A2B"},
            {"crcCalcText", crcOk ? "0x1A2B" : "0x0001"},
            {"rawHex", "A5 5A 98 00 02"},
            {"fields", fields}};
}

const QStringList kNames{"Cmd",
                         "frame1RxDetail.rawDeltaPhase",
                         "frame1RxDetail.rssiFirstPathX100",
                         "frame1RxDetail.rssiFirstPathTimestampLow",
                         "frame3RxDetail.rawDeltaPhase",
                         "frame3RxDetail.rssiFirstPathTimestampLowWithAVeryLongSuffixIndeed"};
} // namespace

class TestStructDebugFields : public QObject, public PageFixture
{
    Q_OBJECT

    // The page's delegates, opened up to read the options they paint with.
    struct NameProbe : uwb::inspect::MiddleElideDelegate {
        using MiddleElideDelegate::initStyleOption;
    };
    struct ItemProbe : uwb::inspect::FrameItemDelegate {
        using FrameItemDelegate::initStyleOption;
    };

private slots:
    void init() { QVERIFY(setUpPage()); }
    void cleanup() { window.reset(); }

    void fieldNamesFitOrKeepTheirEnds()
    {
        controller->onStructFrameReceived(extendedFrame(kNames, true));
        QTRY_COMPARE(table->rowCount(), kNames.size());
        const QFontMetrics metrics = table->fontMetrics();
        // The column grew to show the names, up to its cap.
        QVERIFY(table->columnWidth(0) > 125);
        QVERIFY(table->columnWidth(0) <= uwb::inspect::FieldColumns::kNameCap);
        QVERIFY(table->columnWidth(0) > metrics.horizontalAdvance(kNames.at(3)));
        for (int row = 0; row < kNames.size(); ++row) {
            QCOMPARE(table->item(row, 0)->text(), kNames.at(row));
            QCOMPARE(table->item(row, 0)->toolTip(), kNames.at(row));
        }
        // Names too long for the column are elided in the middle: start and distinguishing end stay.
        QVERIFY(dynamic_cast<uwb::inspect::MiddleElideDelegate *>(table->itemDelegateForColumn(0)));
        NameProbe probe;
        QStyleOptionViewItem option;
        option.initFrom(table);
        probe.initStyleOption(&option, table->model()->index(5, 0));
        QCOMPARE(option.textElideMode, Qt::ElideMiddle);
        QCOMPARE(option.text, kNames.at(5));

        // The other columns keep their widths.
        QCOMPARE(table->columnWidth(1), 82);
        QCOMPARE(table->columnWidth(2), 230);
    }

    void frameItemsKeepTheirCrcState_data()
    {
        QTest::addColumn<bool>("crcOk");
        QTest::newRow("good") << true;
        QTest::newRow("bad") << false;
    }
    void frameItemsKeepTheirCrcState()
    {
        QFETCH(bool, crcOk);
        controller->onStructFrameReceived(extendedFrame(kNames, crcOk));
        QTRY_COMPARE(rows(all), 1);
        const QString full = all->model()->index(0, 0).data().toString();
        const QFontMetrics metrics = all->fontMetrics();
        const int width = all->viewport()->width() - 12;
        QVERIFY2(metrics.horizontalAdvance(full) > width, "the item must not fit for this test");
        const QString fitted = uwb::inspect::fitFrameItemText(full, metrics, width);
        QVERIFY(metrics.horizontalAdvance(fitted) <= width);
        QVERIFY(fitted.startsWith(QStringLiteral("12:34:56.789  UwbTx")));
        QVERIFY(fitted.endsWith(QStringLiteral("  cmd=0x02  len=152  crc=") + (crcOk ? "OK" : "BAD")));
        QVERIFY(fitted.contains(QChar(0x2026)));
        // A text that fits is left as it is.
        QCOMPARE(uwb::inspect::fitFrameItemText(QStringLiteral("a  b  cmd=0x01  len=8  crc=OK"), metrics, 1000),
                 QStringLiteral("a  b  cmd=0x01  len=8  crc=OK"));
        // The list paints its items through it.
        QVERIFY(dynamic_cast<uwb::inspect::FrameItemDelegate *>(all->itemDelegate()));
        ItemProbe probe;
        QStyleOptionViewItem option;
        option.initFrom(all);
        option.widget = all;
        option.rect = all->visualRect(all->model()->index(0, 0));
        probe.initStyleOption(&option, all->model()->index(0, 0));
        QVERIFY(option.text.endsWith(QStringLiteral("crc=") + (crcOk ? "OK" : "BAD")));
    }

    void aWideWindowWidensTheNotes()
    {
        QCOMPARE(table->columnWidth(3), 520); // 1400 px: the columns already need more than there is
        window->resize(1920, 1000);
        QTRY_VERIFY(table->columnWidth(3) > 520);
        int sum = 0;
        for (int c = 0; c < 4; ++c)
            sum += table->columnWidth(c);
        QCOMPARE(sum, table->viewport()->width());
        window->resize(1400, 700);
        QTRY_COMPARE(table->columnWidth(3), 520);
    }
};

QTEST_MAIN(TestStructDebugFields)
#include "tst_structdebugfields.moc"
