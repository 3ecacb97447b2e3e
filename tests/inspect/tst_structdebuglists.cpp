// The struct debug page's lists after batches of frames: what they hold, the selection kept,
// a page hidden behind another tab catching up when shown, and frames of several modules.
#include "structdebugfixture.h"

#include "link/commands.h"
#include "link/frame.h"
#include "link/frameencode.h"
#include "link/inspectableframe.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QCheckBox>
#include <QLabel>
#include <QListView>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <memory>

namespace {

using namespace structdebugtest;

// A ranging-frame map of the receiver's form; seq goes into the distance and the last raw byte.
QVariantMap rangingFrame(int seq, bool crcOk = true, const QString &structName = QStringLiteral("UwbTxFrame_Typedef"))
{
    const QString seqHex = QString::number(seq & 0xFF, 16).toUpper().rightJustified(2, QLatin1Char('0'));
    const QVariantList fields{
        fieldRow("Header[2]", "quint8[2]", "A5 5A"),
        fieldRow("PayloadLen", "quint16", "0x0028 (40)"),
        fieldRow("Cmd", "quint8", "0x01"),
        fieldRow("distance_cm", "qint32", QStringLiteral("0x%1 (%2)").arg(seq, 8, 16, QLatin1Char('0')).arg(seq)),
    };
    return {{"structName", structName},
            {"cmd", 1},
            {"length", qint64(40)},
            {"crcOk", crcOk},
            {"crcIn", 0x1A2B},
            {"crcCalc", 0x1A2B},
            {"crcInText", "0x1A2B"},
            {"crcCalcText", "0x1A2B"},
            {"rawHex", QStringLiteral("A5 5A 28 00 01 ") + seqHex},
            {"fields", fields}};
}

// A ranging frame as module `module`'s link cuts it.
uwb::InspectableFrame cutOf(quint16 module, int seq)
{
    uwb::RangingSample s;
    s.deviceType = 1;
    s.myMac = quint16(0x2000 + module);
    s.peerMac = 0x1001;
    s.distanceCm = 100 + seq;
    const QByteArray bytes = uwb::encodeRangingFrame(s);
    return {bytes, uwb::cmd::Ranging, uwb::storedCrc(bytes), uwb::computedCrc(bytes), true, module};
}

} // namespace

class TestStructDebugLists : public QObject, private structdebugtest::PageFixture
{
    Q_OBJECT

    void feed(int count, int firstSeq = 1)
    {
        for (int i = 0; i < count; ++i)
            controller->onStructFrameReceived(rangingFrame(firstSeq + i));
    }

private slots:
    void init() { QVERIFY(setUpPage()); }
    void cleanup() { window.reset(); }

    // Frames of one module show as they always did; once a second module's frames come in, the
    // selected frame's header names the module it came from, until the page is cleared.
    void framesOfSeveralModulesNameTheirModule()
    {
        controller->setModuleNamer([](quint16 module) { return QStringLiteral("/dev/ttyUSB%1").arg(module); });
        // Each frame's header, once the page shows it (its CRC tells it from the one before).
        QStringList headers;
        for (const auto &[module, seq] : QList<QPair<quint16, int>>{{3, 1}, {3, 2}, {5, 3}, {3, 4}}) {
            const uwb::InspectableFrame cut = cutOf(module, seq);
            const QString crc = QStringLiteral("in=0x") + QString::number(cut.receivedCrc, 16).toUpper().rightJustified(4, '0');
            controller->onFrameCut(cut);
            QTRY_VERIFY(header->text().contains(crc));
            headers << header->text();
        }
        QVERIFY(headers.at(0).contains(QLatin1String("UwbTxFrame_Typedef")));
        QVERIFY(!headers.at(0).contains(QStringLiteral("模块")));
        QVERIFY(!headers.at(1).contains(QStringLiteral("模块")));
        QVERIFY(headers.at(2).endsWith(QStringLiteral("    模块: /dev/ttyUSB5")));
        QVERIFY(headers.at(3).endsWith(QStringLiteral("    模块: /dev/ttyUSB3")));
        // An older frame selected by hand names its own module.
        all->setCurrentIndex(all->model()->index(2, 0));
        QVERIFY(header->text().endsWith(QStringLiteral("    模块: /dev/ttyUSB5")));
        // Cleared, frames of one module show without it again.
        child<QPushButton>("pushButtonStructClear")->click();
        follow->setChecked(true);
        const uwb::InspectableFrame cut = cutOf(5, 5);
        controller->onFrameCut(cut);
        QTRY_COMPARE(rows(all), 1);
        QTRY_VERIFY(header->text().contains(QStringLiteral("in=0x") + QString::number(cut.receivedCrc, 16).toUpper().rightJustified(4, '0')));
        QVERIFY(!header->text().contains(QStringLiteral("模块")));
    }

    // The lists after each batch hold exactly the held frames, oldest first, each list its own.
    void listsAfterEachBatchEqualTheHeldFrames()
    {
        const QStringList names{"UwbTxFrame_Typedef", "UwbDebugMsg_Typedef", "UwbTxFrameExt_Typedef"};
        QSignalSpy inserts(all->model(), &QAbstractItemModel::rowsInserted);
        QSignalSpy removals(all->model(), &QAbstractItemModel::rowsRemoved);
        QList<int> typeOf{0}; // by id, from 1
        int fed = 0;
        for (int batch : {7, 180, 290, 45, 600}) {
            inserts.clear();
            removals.clear();
            for (int i = 0; i < batch; ++i) {
                ++fed;
                const int type = (fed * 7 / 3) % 3;
                typeOf << type;
                controller->onStructFrameReceived(rangingFrame(fed, true, names.at(type)));
            }
            QTRY_COMPARE(idAt(all, rows(all) - 1), qint64(fed));
            QCOMPARE(inserts.count(), 1); // one change for the whole batch
            QVERIFY(removals.count() <= 1);
            const int oldest = qMax(1, fed - 299);
            QCOMPARE(rows(all), fed - oldest + 1);
            for (int row = 0; row < rows(all); ++row)
                QCOMPARE(idAt(all, row), qint64(oldest + row));
            for (int type = 0; type < names.size(); ++type) {
                const QListView *list = listOf(names.at(type));
                QVERIFY(list);
                QList<qint64> expected, shown;
                for (int id = oldest; id <= fed; ++id) {
                    if (typeOf.at(id) == type)
                        expected << id;
                }
                for (int row = 0; row < rows(list); ++row)
                    shown << idAt(list, row);
                QCOMPARE(shown, expected);
            }
            QCOMPARE(summary->text(), QStringLiteral("总数: %1    CRC错误: 0    保留最近: %2").arg(fed).arg(fed - oldest + 1));
            QCOMPARE(currentId(all), qint64(fed));
            QCOMPARE(raw->toPlainText(),
                     QStringLiteral("A5 5A 28 00 01 ") + QString::number(fed & 0xFF, 16).toUpper().rightJustified(2, '0'));
        }
    }

    void selectionIsKeptAcrossBatchesWhileFollowingIsOff()
    {
        feed(20);
        QTRY_COMPARE(currentId(all), qint64(20));
        follow->setChecked(false);
        all->setCurrentIndex(all->model()->index(9, 0)); // frame 10, shown at once
        QCOMPARE(raw->toPlainText(), QStringLiteral("A5 5A 28 00 01 0A"));
        QSignalSpy refills(raw, &QPlainTextEdit::textChanged);

        feed(285, 21); // frames 1 to 5 leave the lists, frame 10 stays
        QVERIFY(!timer->isActive());
        QTRY_COMPARE(idAt(all, rows(all) - 1), qint64(305));
        QCOMPARE(idAt(all, 0), qint64(6));
        QCOMPARE(currentId(all), qint64(10));
        QCOMPARE(all->currentIndex().row(), 4);
        QCOMPARE(all->selectionModel()->selectedIndexes(), QModelIndexList{all->currentIndex()});
        QCOMPARE(refills.count(), 0); // the table keeps the chosen frame
        QVERIFY(!follow->isChecked());

        feed(10, 306); // now frame 10 goes too: the lists keep their oldest item current, not followed
        QTRY_COMPARE(idAt(all, 0), qint64(16));
        QCOMPARE(currentId(all), qint64(16));
        QCOMPARE(raw->toPlainText(), QStringLiteral("A5 5A 28 00 01 0A"));
        QVERIFY(!follow->isChecked());
    }

    // A page behind another tab does nothing with the frames until it is shown; then, before it
    // is painted, it shows what a page kept current would show.
    void hiddenPageCatchesUpWhenShown()
    {
        QWidget *taken = window->takeCentralWidget();
        auto *outer = new QTabWidget;
        outer->addTab(taken, QStringLiteral("结构体调试"));
        auto *other = new QWidget;
        outer->addTab(other, QStringLiteral("other"));
        window->setCentralWidget(outer);
        QTRY_VERIFY(page->isVisible());
        feed(3);
        QTRY_COMPARE(currentId(all), qint64(3));

        outer->setCurrentWidget(other);
        QVERIFY(!page->isVisible());
        QSignalSpy inserts(all->model(), &QAbstractItemModel::rowsInserted);
        QSignalSpy refills(raw, &QPlainTextEdit::textChanged);
        for (int i = 4; i <= 400; ++i)
            controller->onStructFrameReceived(rangingFrame(i, true, i % 5 == 0 ? "UwbDebugMsg_Typedef" : "UwbTxFrame_Typedef"));
        for (const QTimer *pending : controller->findChildren<QTimer *>())
            QVERIFY(!pending->isActive()); // nothing waits to run
        QCOMPARE(inserts.count(), 0);
        QCOMPARE(rows(all), 3);
        QCOMPARE(tabs->count(), 2);
        QCOMPARE(summary->text(), QStringLiteral("总数: 3    CRC错误: 0    保留最近: 3"));
        QCOMPARE(refills.count(), 0);

        outer->setCurrentWidget(taken);
        QCOMPARE(rows(all), 300); // at once
        QCOMPARE(idAt(all, 0), qint64(101));
        QCOMPARE(currentId(all), qint64(400));
        QCOMPARE(rows(listOf("UwbDebugMsg_Typedef")), 60);
        QCOMPARE(rows(listOf("UwbTxFrame_Typedef")), 240);
        QCOMPARE(summary->text(), QStringLiteral("总数: 400    CRC错误: 0    保留最近: 300"));
        QCOMPARE(raw->toPlainText(), QStringLiteral("A5 5A 28 00 01 90"));
        QCOMPARE(table->item(3, 2)->text(), QStringLiteral("400 cm = 4.00 m"));
        QCOMPARE(refills.count(), 1);
        QVERIFY(follow->isChecked());
    }

    // The header is laid out as a plain label with its style would be, whatever its text.
    // A burst that replaces every row of a tall list waits longer for its next tick than one in
    // a short list; a batch that keeps rows on screen goes back to the display interval.
    void fastStreamInATallListTicksLessOften()
    {
        auto *timer = controller->findChild<QTimer *>(QStringLiteral("structDebugDisplayTimer"));
        auto *list = page->findChild<QListView *>(QStringLiteral("listWidgetStructAll"));
        QVERIFY(timer && list);
        const auto rows = [list] { return list->viewport()->height() / list->fontMetrics().height(); };
        QVERIFY(rows() < 2 * StructDebugPageController::kRowsPerTick);
        feed(StructDebugPageController::kMaxFrames);
        QTRY_COMPARE(list->model()->rowCount(), StructDebugPageController::kMaxFrames);
        feed(StructDebugPageController::kMaxFrames, 1000);
        QTRY_COMPARE(list->model()->index(0, 0).data(Qt::UserRole).toLongLong(), qint64(301));
        const int shortInterval = timer->interval();

        window->resize(1400, 3600);
        QTRY_VERIFY(rows() >= 5 * StructDebugPageController::kRowsPerTick);
        feed(StructDebugPageController::kMaxFrames, 2000);
        QTRY_COMPARE(currentId(list), qint64(3 * StructDebugPageController::kMaxFrames));
        QVERIFY(timer->interval() >= 2 * shortInterval);
        feed(1, 5000);
        QTRY_COMPARE(currentId(list), qint64(3 * StructDebugPageController::kMaxFrames + 1));
        QCOMPARE(timer->interval(), StructDebugPageController::kDisplayIntervalMs);
    }

    // While frames keep coming the ticks are spaced, the more the larger the page; a frame after
    // a quiet spell is still shown one display interval later.
    void aStreamOnALargerPageTicksLessOften()
    {
        QCOMPARE(controller->streamTickMs(), StructDebugPageController::kStreamTickMs);
        window->resize(2800, 1400);
        QTRY_VERIFY(page->width() > 2700);
        const qreal side = std::sqrt(qreal(page->width()) * page->height() / StructDebugPageController::kStreamReferencePixels);
        QCOMPARE(controller->streamTickMs(), qRound(StructDebugPageController::kStreamTickMs * side));
        QVERIFY(controller->streamTickMs() >= 3 * StructDebugPageController::kDisplayIntervalMs);

        feed(1);
        QTRY_COMPARE(currentId(all), qint64(1));
        QElapsedTimer sinceTick;
        sinceTick.start();
        feed(1, 2);
        QVERIFY(timer->isActive());
        // Right after a tick (a loaded machine may have taken its time to get here).
        if (sinceTick.elapsed() < controller->streamTickMs() - 2 * StructDebugPageController::kDisplayIntervalMs)
            QVERIFY(timer->interval() > StructDebugPageController::kDisplayIntervalMs);
        QTRY_COMPARE(currentId(all), qint64(2));
        QCOMPARE(table->item(3, 2)->text(), QStringLiteral("2 cm = 0.02 m"));
    }

    void headerKeepsTheHeightOfAPlainLabel()
    {
        QLabel plain;
        plain.setStyleSheet(header->styleSheet());
        plain.setFont(header->font());
        const QRect waiting = header->geometry();
        const QStringList texts{QStringLiteral("等待接收结构体"),
                                QStringLiteral("12:34:56.789  UwbTxFrame_Typedef  cmd=0x01  len=40  crc=OK    CRC16: in=0x1A2B calc=0x1A2B"),
                                QStringLiteral("12:34:56.790  X  cmd=0x55  len=10  crc=BAD    CRC16: in=0x0001 calc=0x0002"),
                                QStringLiteral("12:34:56.791  结构体_Typedef  cmd=0x02  len=8  crc=OK    CRC16: in=0x0001 calc=0x0001"),
                                QStringLiteral("12:34:56.792  Ünïcödé  cmd=0x02  len=8  crc=OK    CRC16: in=0x0001 calc=0x0001")};
        for (const QString &text : texts) {
            header->setText(text);
            plain.setText(text);
            QCOMPARE(header->sizeHint().height(), plain.sizeHint().height());
            QCOMPARE(header->minimumSizeHint().height(), plain.minimumSizeHint().height());
            QTRY_COMPARE(header->height(), plain.sizeHint().height());
            QCOMPARE(header->width(), waiting.width());
            QCOMPARE(header->y(), waiting.y());
        }
        feed(3);
        QTRY_COMPARE(currentId(all), qint64(3));
        plain.setText(header->text());
        QCOMPARE(header->height(), plain.sizeHint().height());
    }

    // The header's text can be selected with the mouse and looks the same whether it is ready
    // for a selection (the mouse over it) or not.
    void headerTextIsSelectableWithTheMouse()
    {
        feed(2);
        QTRY_COMPARE(currentId(all), qint64(2));
        const QImage resting = header->grab().toImage();
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), header->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(header, &enter);
        QVERIFY(header->textInteractionFlags() & Qt::TextSelectableByMouse);
        QCOMPARE(header->grab().toImage(), resting);
        QTest::mouseDClick(header, Qt::LeftButton, {}, QPoint(5, header->height() / 2));
        QVERIFY(header->hasSelectedText());
        QCOMPARE(header->selectedText(), QStringLiteral("12"));
        // Leaving keeps the selection, to be copied; a new text takes it away.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(header, &leave);
        QVERIFY(header->hasSelectedText());
        controller->onStructFrameReceived(rangingFrame(3, false));
        QTRY_COMPARE(currentId(all), qint64(3));
        QVERIFY(!header->hasSelectedText());
        QVERIFY(header->text().contains(QStringLiteral("crc=BAD")));
        QVERIFY(!(header->textInteractionFlags() & Qt::TextSelectableByMouse));
        // Back over it, it can be selected again.
        QApplication::sendEvent(header, &enter);
        QVERIFY(header->textInteractionFlags() & Qt::TextSelectableByMouse);
    }
};

QTEST_MAIN(TestStructDebugLists)
#include "tst_structdebuglists.moc"
