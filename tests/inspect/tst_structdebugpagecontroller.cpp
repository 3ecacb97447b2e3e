#include "link/commands.h"
#include "link/frame.h"
#include "link/frameencode.h"
#include "link/frameinfo.h"
#include "link/layouts.h"
#include "inspect/heldframes.h"
#include "structdebugfixture.h"
#include "inspect/valuepresentation.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

using namespace structdebugtest;

const QString kTime = QStringLiteral("12:34:56.789");

// A ranging-frame map as the receiver reports it; seq goes into the distance and the raw bytes.
QVariantMap rangingFrame(int seq, bool crcOk = true, const QString &structName = QStringLiteral("UwbTxFrame_Typedef"))
{
    const QString seqHex = QString::number(seq & 0xFF, 16).toUpper().rightJustified(2, QLatin1Char('0'));
    const QVariantList fields{
        fieldRow("Header[2]", "quint8[2]", "A5 5A"),
        fieldRow("PayloadLen", "quint16", "0x0028 (40)"),
        fieldRow("Cmd", "quint8", "0x01"),
        fieldRow("distance_cm", "qint32", QStringLiteral("0x%1 (%2)").arg(seq, 8, 16, QLatin1Char('0')).arg(seq)),
        fieldRow("Angle_RespAzimuth", "qint32", "-1234"),
        fieldRow("CRC16", "quint16", "0x1A2B (6699)", "calc=0x1A2B"),
    };
    return {{"structName", structName},
            {"cmd", 1},
            {"length", qint64(40)},
            {"crcOk", crcOk},
            {"crcIn", 0x1A2B},
            {"crcCalc", crcOk ? 0x1A2B : 0x0001},
            {"crcInText", "0x1A2B"},
            {"crcCalcText", crcOk ? "0x1A2B" : "0x0001"},
            {"rawHex", QStringLiteral("A5 5A 28 00 01 ") + seqHex},
            {"fields", fields}};
}

QString itemText(const QString &structName, int cmd, int length, bool ok)
{
    return QStringLiteral("%1  %2  cmd=0x%3  len=%4  crc=%5")
        .arg(kTime, structName, QString::number(cmd, 16).toUpper().rightJustified(2, QLatin1Char('0')))
        .arg(length)
        .arg(ok ? "OK" : "BAD");
}

QString textAt(const QListView *list, int row)
{
    return list->model()->index(row, 0).data().toString();
}

QBrush foregroundAt(const QListView *list, int row)
{
    return qvariant_cast<QBrush>(list->model()->index(row, 0).data(Qt::ForegroundRole));
}

QVariantMap linkInfo(uwb::FrameInfoBuilder &builder, const QByteArray &frame)
{
    return builder.build(frame, quint8(frame.at(uwb::kCommandOffset)), uwb::storedCrc(frame), uwb::computedCrc(frame),
                         uwb::frameCrcOk(frame));
}

// Frames of every kind the module sends, and some it should not.
QList<QByteArray> mixedFrames()
{
    QList<QByteArray> frames;
    for (int i = 0; i < 6; ++i) {
        uwb::RangingSample s;
        s.deviceType = 1;
        s.myMac = 0x2001;
        s.peerMac = quint16(0x1001 + i % 3);
        s.distanceCm = 100 + 37 * i;
        s.angleRespAzimuth = -1234 + 100 * i;
        s.rssiX100 = qint16(-5000 - i);
        s.frameCount = quint8(i);
        frames << uwb::encodeRangingFrame(s);
    }
    uwb::RangingExtValues ext;
    ext.rawRssiX100 = -7200;
    ext.rawDeltaPhase[0] = 1234;
    frames << uwb::encodeRangingExtFrame(ext);
    const qint32 debug[8] = {1, -2, 3, 4, 5, 6, 7, 8};
    frames << uwb::encodeDebugFrame(debug) << uwb::encodeSetResponse(0x06, 0);
    QByteArray basic(uwb::minimumLengthForCommand(uwb::cmd::GetBasicRsp) - 7, '\x11');
    for (int i = 0; i < 16; ++i)
        basic[57 - 5 + i] = char(0xC0 + i); // the STS key
    frames << uwb::buildFrame(uwb::cmd::GetBasicRsp, basic);
    frames << uwb::buildFrame(uwb::cmd::GetExtRsp, QByteArray(uwb::minimumLengthForCommand(uwb::cmd::GetExtRsp) - 7, '\x03'));
    frames << uwb::buildFrame(uwb::cmd::GetEleLutRsp, QByteArray(uwb::minimumLengthForCommand(uwb::cmd::GetEleLutRsp) - 7, '\x05'));
    frames << uwb::buildFrame(uwb::cmd::GetEuiRsp, QByteArray(uwb::minimumLengthForCommand(uwb::cmd::GetEuiRsp) - 7, '\x42'));
    frames << uwb::buildFrame(uwb::cmd::Ranging, QByteArray(10, '\x01'));                 // short
    frames << uwb::buildFrame(0x55, QByteArray(3, '\x7E'));                               // unknown command
    frames << uwb::buildFrame(uwb::cmd::SetStsKeyIv, QByteArray(40, '\xC5'));             // an echoed key write
    QByteArray bad = frames.first();
    bad[10] = char(bad.at(10) ^ 0x5A); // bad CRC
    frames << bad;
    return frames;
}

} // namespace

class TestStructDebugPageController : public QObject, private structdebugtest::PageFixture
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

    void pageStartsEmptyWithItsSettings()
    {
        QCOMPARE(controller->buildUi(window.get()), page);
        QCOMPARE(summary->text(), QStringLiteral("总数: 0    CRC错误: 0    保留最近: 0"));
        QCOMPARE(header->text(), QStringLiteral("等待接收结构体"));
        QCOMPARE(mode->count(), 2);
        QCOMPARE(mode->itemText(0), QStringLiteral("16进制原始值"));
        QCOMPARE(mode->itemText(1), QStringLiteral("单位换算值"));
        QCOMPARE(mode->currentIndex(), 1);
        QCOMPARE(mode->width(), 130);
        QVERIFY(follow->isChecked());
        QCOMPARE(follow->text(), QStringLiteral("跟随最新"));
        QCOMPARE(child<QPushButton>("pushButtonStructClear")->text(), QStringLiteral("清空"));
        QCOMPARE(tabs->count(), 1);
        QCOMPARE(tabs->tabText(0), QStringLiteral("全部"));
        QCOMPARE(tabs->width(), 440);
        QVERIFY(tabs->documentMode());
        QCOMPARE(all->property("structType").toString(), QStringLiteral("__all__"));
        QCOMPARE(all->minimumWidth(), 436);
        QVERIFY(all->uniformItemSizes());
        QCOMPARE(all->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        const QStringList headers{"字段", "类型", "值", "备注"};
        for (int c = 0; c < 4; ++c)
            QCOMPARE(table->horizontalHeaderItem(c)->text(), headers.at(c));
        QCOMPARE(table->columnWidth(0), 125);
        QCOMPARE(table->columnWidth(3), 520);
        QVERIFY(!table->verticalHeader()->isVisible() || table->verticalHeader()->isHidden());
        QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);
        QVERIFY(raw->isReadOnly());
        QCOMPARE(raw->maximumHeight(), 130);
        QCOMPARE(raw->lineWrapMode(), QPlainTextEdit::NoWrap);
        QVERIFY(!child<QSplitter>("splitterStructDebug")->childrenCollapsible());
        QCOMPARE(timer->interval(), 80);
        QVERIFY(timer->isSingleShot());
    }

    void frameIsListedAndShownAfterTheThrottle()
    {
        controller->onStructFrameReceived(rangingFrame(1000));
        QCOMPARE(table->rowCount(), 0); // nothing before the display timer fires
        QTRY_COMPARE(rows(all), 1);
        QCOMPARE(textAt(all, 0), itemText("UwbTxFrame_Typedef", 1, 40, true));
        QCOMPARE(idAt(all, 0), qint64(1));
        QCOMPARE(tabs->count(), 2);
        QCOMPARE(tabs->tabText(1), QStringLiteral("UwbTxFrame_Typedef"));
        QCOMPARE(summary->text(), QStringLiteral("总数: 1    CRC错误: 0    保留最近: 1"));
        QTRY_COMPARE(table->rowCount(), 6);
        QCOMPARE(header->text(), itemText("UwbTxFrame_Typedef", 1, 40, true) + "    CRC16: in=0x1A2B calc=0x1A2B");
        QCOMPARE(table->item(3, 0)->text(), QStringLiteral("distance_cm"));
        QCOMPARE(table->item(3, 1)->text(), QStringLiteral("qint32"));
        QCOMPARE(table->item(3, 2)->text(), QStringLiteral("1000 cm = 10.00 m"));
        QCOMPARE(table->item(4, 2)->text(), QStringLiteral("-12.34 度"));
        QVERIFY(!(table->item(4, 2)->flags() & Qt::ItemIsEditable));
        QCOMPARE(table->horizontalHeaderItem(2)->text(), QStringLiteral("单位换算值"));
        QCOMPARE(table->horizontalHeaderItem(3)->text(), QStringLiteral("中文说明"));
        QCOMPARE(raw->toPlainText(), QStringLiteral("A5 5A 28 00 01 E8"));

        mode->setCurrentIndex(0); // shown again at once in the other mode
        QCOMPARE(table->horizontalHeaderItem(2)->text(), QStringLiteral("16进制值"));
        QCOMPARE(table->item(4, 2)->text(), QStringLiteral("0xFFFFFB2E"));
        QCOMPARE(table->columnWidth(2), 230);
    }

    void the301stFrameDropsTheFirstFromBothLists()
    {
        controller->onStructFrameReceived(rangingFrame(1, true, "UwbDebugMsg_Typedef"));
        feed(299, 2);
        QTRY_COMPARE(rows(all), 300);
        QCOMPARE(rows(listOf("UwbDebugMsg_Typedef")), 1);
        feed(1, 301);
        QTRY_COMPARE(idAt(all, 0), qint64(2));
        QCOMPARE(rows(all), 300);
        QCOMPARE(idAt(all, 299), qint64(301));
        QCOMPARE(rows(listOf("UwbDebugMsg_Typedef")), 0); // the tab stays
        QCOMPARE(rows(listOf("UwbTxFrame_Typedef")), 300);
        QCOMPARE(summary->text(), QStringLiteral("总数: 301    CRC错误: 0    保留最近: 300"));
        feed(1, 302);
        QTRY_COMPARE(idAt(listOf("UwbTxFrame_Typedef"), 0), qint64(3));
        QCOMPARE(summary->text(), QStringLiteral("总数: 302    CRC错误: 0    保留最近: 300"));
    }

    void frameOfAnotherStructureIsNotShownOnAStructureTab()
    {
        controller->onStructFrameReceived(rangingFrame(7, true, "UwbDebugMsg_Typedef"));
        QTRY_COMPARE(table->rowCount(), 6);
        tabs->setCurrentIndex(1); // shows that tab's frame at once
        QCOMPARE(tabs->tabText(1), QStringLiteral("UwbDebugMsg_Typedef"));
        const QString shown = header->text();
        QVERIFY(shown.contains("UwbDebugMsg_Typedef"));

        controller->onStructFrameReceived(rangingFrame(8));
        QVERIFY(!timer->isActive());
        QTRY_COMPARE(rows(all), 2);
        QCOMPARE(rows(listOf("UwbTxFrame_Typedef")), 1);
        QCOMPARE(currentId(listOf("UwbTxFrame_Typedef")), qint64(-1));
        QVERIFY(!timer->isActive());
        QCOMPARE(header->text(), shown);
        QCOMPARE(tabs->currentIndex(), 1);

        // a frame of the current tab's structure is followed
        controller->onStructFrameReceived(rangingFrame(9, true, "UwbDebugMsg_Typedef"));
        QVERIFY(timer->isActive());
        QTRY_COMPARE(raw->toPlainText(), QStringLiteral("A5 5A 28 00 01 09"));
    }

    void clickingAnOlderItemStopsFollowingAndShowsIt()
    {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        feed(5);
        QTRY_COMPARE(raw->toPlainText(), QStringLiteral("A5 5A 28 00 01 05"));
        const QModelIndex older = all->model()->index(1, 0);
        QTest::mouseClick(all->viewport(), Qt::LeftButton, {}, all->visualRect(older).center());
        QVERIFY(!follow->isChecked());
        QCOMPARE(raw->toPlainText(), QStringLiteral("A5 5A 28 00 01 02"));
        QCOMPARE(table->item(3, 2)->text(), QStringLiteral("2 cm = 0.02 m"));
        QVERIFY(!timer->isActive());

        feed(1, 6); // not followed any more
        QVERIFY(!timer->isActive());
        QCOMPARE(all->currentIndex(), older);

        follow->setChecked(true); // back to the newest
        QCOMPARE(currentId(all), qint64(6));
        QTRY_COMPARE(raw->toPlainText(), QStringLiteral("A5 5A 28 00 01 06"));
    }

    void aBurstGivesOneRefillOfItsLastFrame()
    {
        QSignalSpy refills(raw, &QPlainTextEdit::textChanged);
        QElapsedTimer clock;
        clock.start();
        feed(10);
        QVERIFY(clock.elapsed() < 50);
        QCOMPARE(refills.count(), 0);
        QVERIFY(timer->isActive());
        QVERIFY(refills.wait(1000));
        QCOMPARE(refills.count(), 1);
        QCOMPARE(raw->toPlainText(), QStringLiteral("A5 5A 28 00 01 0A"));
        QCOMPARE(table->item(3, 2)->text(), QStringLiteral("10 cm = 0.10 m"));
        QVERIFY(!timer->isActive()); // nothing further is due
        QCOMPARE(currentId(all), qint64(10));
        QVERIFY(follow->isChecked()); // the controller's own selections are not user selections
    }

    void followingSelectsTheNewestItemOncePerTickAfterALongBurst()
    {
        feed(3);
        QTRY_VERIFY(currentId(all) == 3);
        feed(400, 4); // more than the lists hold: the selected item is trimmed away meanwhile
        QVERIFY(timer->isActive());
        QVERIFY(currentId(all) != 403);
        QTRY_VERIFY(currentId(all) == 403);
        QCOMPARE(rows(all), 300);
        QCOMPARE(all->currentIndex().row(), 299);
        QCOMPARE(raw->toPlainText(), QStringLiteral("A5 5A 28 00 01 93"));
        QVERIFY(follow->isChecked());
        QVERIFY(!timer->isActive());

        tabs->setCurrentIndex(1); // the structure's own list, followed the same way
        QCOMPARE(currentId(listOf("UwbTxFrame_Typedef")), qint64(403));
        feed(5, 404);
        QTRY_VERIFY(currentId(listOf("UwbTxFrame_Typedef")) == 408);
        QCOMPARE(currentId(all), qint64(403)); // the hidden tab is left alone
    }

    void receiveTimeIsTheLocalClockWithoutATimeSource()
    {
        controller->setTimeSource({});
        const QTime before = QTime::currentTime();
        controller->onStructFrameReceived(rangingFrame(1));
        const QTime after = QTime::currentTime();
        QTRY_COMPARE(rows(all), 1);
        const QString text = textAt(all, 0).left(12);
        const QTime shown = QTime::fromString(text, QStringLiteral("HH:mm:ss.zzz"));
        QVERIFY2(shown.isValid(), qPrintable(text));
        if (after >= before) // not across midnight
            QVERIFY(shown >= before && shown <= after);
    }

    void aSteadyStreamIsShownWhileItLasts()
    {
        // Frames every 20 ms never leave an 80 ms gap; the throttle must still show some of them
        // before the stream ends instead of waiting for it to pause.
        QSignalSpy refills(raw, &QPlainTextEdit::textChanged);
        int fed = 0;
        int refillsWhileStreaming = -1;
        QTimer source;
        source.setInterval(20);
        connect(&source, &QTimer::timeout, this, [&] {
            controller->onStructFrameReceived(rangingFrame(++fed));
            if (fed == 15) {
                refillsWhileStreaming = int(refills.count());
                source.stop();
            }
        });
        source.start();
        QTRY_COMPARE_WITH_TIMEOUT(fed, 15, 5000);
        QVERIFY(refillsWhileStreaming >= 1);
        QTRY_COMPARE(raw->toPlainText(), QStringLiteral("A5 5A 28 00 01 0F"));
    }

    void badCrcIsRedCountedAndStillDecoded()
    {
        controller->onStructFrameReceived(rangingFrame(3, false));
        QTRY_COMPARE(rows(all), 1);
        QCOMPARE(foregroundAt(all, 0).color(), QColor("#b91c1c"));
        QVERIFY(textAt(all, 0).endsWith("crc=BAD"));
        QCOMPARE(summary->text(), QStringLiteral("总数: 1    CRC错误: 1    保留最近: 1"));
        QTRY_COMPARE(table->rowCount(), 6);
        QVERIFY(header->text().endsWith("CRC16: in=0x1A2B calc=0x0001"));
        controller->onStructFrameReceived(rangingFrame(4));
        QTRY_COMPARE(rows(all), 2);
        QCOMPARE(foregroundAt(all, 1).style(), Qt::NoBrush);
    }

    void clearRestartsIdsAndLeavesOnlyAll()
    {
        QSignalSpy messages(window->statusBar(), &QStatusBar::messageChanged);
        feed(3);
        controller->onStructFrameReceived(rangingFrame(4, true, "UwbDebugMsg_Typedef"));
        QTRY_COMPARE(table->rowCount(), 6);
        tabs->setCurrentIndex(2);
        mode->setCurrentIndex(0);
        follow->setChecked(false);

        child<QPushButton>("pushButtonStructClear")->click();
        QCOMPARE(tabs->count(), 1);
        QCOMPARE(tabs->tabText(0), QStringLiteral("全部"));
        QCOMPARE(tabs->currentIndex(), 0);
        QCOMPARE(rows(all), 0);
        QCOMPARE(table->rowCount(), 0);
        QVERIFY(raw->toPlainText().isEmpty());
        QCOMPARE(header->text(), QStringLiteral("等待接收结构体"));
        QCOMPARE(summary->text(), QStringLiteral("总数: 0    CRC错误: 0    保留最近: 0"));
        QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("结构体调试页已清空"));
        QCOMPARE(mode->currentIndex(), 0); // the mode and follow switch keep their state
        QVERIFY(!follow->isChecked());

        feed(1);
        QTRY_COMPARE(rows(all), 1);
        QCOMPARE(idAt(all, 0), qint64(1));
        QCOMPARE(tabs->count(), 2);
    }

    void incompleteMaps()
    {
        QVariantMap noCrc = rangingFrame(1);
        noCrc.remove("crcOk");
        controller->onStructFrameReceived(noCrc);
        QTRY_COMPARE(rows(all), 1);
        QVERIFY(textAt(all, 0).endsWith("crc=BAD"));
        QCOMPARE(foregroundAt(all, 0).color(), QColor("#b91c1c"));
        QCOMPARE(summary->text(), QStringLiteral("总数: 1    CRC错误: 1    保留最近: 1"));

        QVariantMap noFields = rangingFrame(2);
        noFields.remove("fields");
        controller->onStructFrameReceived(noFields);
        QTRY_COMPARE(raw->toPlainText(), QStringLiteral("A5 5A 28 00 01 02"));
        QCOMPARE(table->rowCount(), 0);

        QVariantMap noName = rangingFrame(3);
        noName.remove("structName");
        controller->onStructFrameReceived(noName);
        QTRY_COMPARE(rows(all), 3);
        QVERIFY(listOf("UnknownFrame"));
        QCOMPARE(rows(listOf("UnknownFrame")), 1);
        QCOMPARE(rows(listOf("UwbTxFrame_Typedef")), 2);

        controller->onStructFrameReceived(QVariantMap{}); // nothing at all
        QTRY_COMPARE(rows(listOf("UnknownFrame")), 2);
        QCOMPARE(textAt(all, 3), QStringLiteral("%1    cmd=0x00  len=0  crc=BAD").arg(kTime));
        QTRY_COMPARE(currentId(all), qint64(4));
        QTRY_VERIFY(raw->toPlainText().isEmpty());
    }

    void shortFrameGetsItsOwnTab()
    {
        controller->onStructFrameReceived(rangingFrame(1, true, "  UwbTxFrame_Typedef (short) "));
        QTRY_COMPARE(tabs->count(), 2);
        QCOMPARE(tabs->tabText(1), QStringLiteral("UwbTxFrame_Typedef (short)"));
    }

    void switchingToATabShowsItsLastFrame()
    {
        feed(2);
        controller->onStructFrameReceived(rangingFrame(3, true, "UwbDebugMsg_Typedef"));
        QTRY_COMPARE(raw->toPlainText(), QStringLiteral("A5 5A 28 00 01 03"));
        tabs->setCurrentIndex(1); // no current item there yet: its last one, at once
        QCOMPARE(raw->toPlainText(), QStringLiteral("A5 5A 28 00 01 02"));
        QCOMPARE(currentId(listOf("UwbTxFrame_Typedef")), qint64(2));
        QVERIFY(follow->isChecked());
        tabs->setCurrentIndex(0); // its current item, at once
        QCOMPARE(raw->toPlainText(), QStringLiteral("A5 5A 28 00 01 03"));
    }

    void followingOffDropsThePendingFrame()
    {
        feed(1);
        QVERIFY(timer->isActive());
        follow->setChecked(false);
        QVERIFY(!timer->isActive());
        QCOMPARE(table->rowCount(), 0);
    }

    void stsKeyNeverShownInClear()
    {
        // A basic configuration response as the receiver decodes it, with a recognisable key.
        QByteArray payload(148 - 7, '\x11');
        for (int i = 0; i < 16; ++i)
            payload[57 - 5 + i] = char(0xC0 + i);
        const QByteArray frame = uwb::buildFrame(0x82, payload);
        controller->onStructFrameReceived(
            uwb::buildFrameInfo(frame, 0x82, uwb::storedCrc(frame), uwb::computedCrc(frame), uwb::frameCrcOk(frame)));
        QTRY_VERIFY(table->rowCount() > 40);
        const QStringList keyTexts{"C0 C1 C2", "C0C1C2", "0XC0", "0xC0", "192"};
        for (int modeIndex : {1, 0}) {
            mode->setCurrentIndex(modeIndex);
            for (int r = 0; r < table->rowCount(); ++r) {
                for (int c = 0; c < 4; ++c) {
                    for (const QString &key : keyTexts)
                        QVERIFY2(!table->item(r, c)->text().contains(key), qPrintable(table->item(r, c)->text()));
                }
            }
        }
        QVERIFY(!raw->toPlainText().contains("C0 C1"));
        QVERIFY(!raw->toPlainText().isEmpty());
    }

    // A frame taken as the link cut it is held as its map would be, without the map.
    void aCutFrameIsHeldAsItsMapWouldBe()
    {
        QList<QPair<QByteArray, quint8>> cuts;
        for (const QByteArray &frame : mixedFrames())
            cuts.append({frame, quint8(frame.at(uwb::kCommandOffset))});
        // Cut as another command than its own byte: both keys' rules apply.
        QByteArray basic;
        for (const QByteArray &frame : mixedFrames()) {
            if (quint8(frame.at(uwb::kCommandOffset)) == uwb::cmd::GetBasicRsp)
                basic = frame;
        }
        QVERIFY(!basic.isEmpty());
        cuts.append({basic, uwb::cmd::Ranging});
        cuts.append({mixedFrames().at(0), uwb::cmd::GetBasicRsp});
        for (const auto &[frame, command] : cuts) {
            const uwb::InspectableFrame cut{frame, command, uwb::storedCrc(frame), uwb::computedCrc(frame),
                                            uwb::frameCrcOk(frame)};
            const uwb::inspect::HeldFrame fromMap = uwb::inspect::holdFrame(
                uwb::buildFrameInfo(frame, command, cut.receivedCrc, cut.computedCrc, cut.crcOk));
            uwb::inspect::HeldFrame held;
            held.bytes = QByteArray(3, 'x'); // a reused slot
            held.info = {{QStringLiteral("x"), 1}};
            uwb::inspect::holdFrameInto(cut, &held);
            QVERIFY(fromMap.info.isEmpty());
            QCOMPARE(held.bytes, fromMap.bytes);
            QCOMPARE(held.structName, fromMap.structName);
            QCOMPARE(held.type, fromMap.type);
            QCOMPARE(held.length, fromMap.length);
            QCOMPARE(held.cmd, fromMap.cmd);
            QCOMPARE(held.crcIn, fromMap.crcIn);
            QCOMPARE(held.crcCalc, fromMap.crcCalc);
            QCOMPARE(held.crcOk, fromMap.crcOk);
            QVERIFY(held.info.isEmpty());
            QCOMPARE(uwb::inspect::frameInfoOf(held), uwb::inspect::frameInfoOf(fromMap));
        }
    }

    // What the page shows for a held frame is what the link's description of it says, whether
    // it came as that description or as the frame's bytes.
    void shownFramesEqualTheLinkDescriptionFrameByFrame_data()
    {
        QTest::addColumn<bool>("asCut");
        QTest::newRow("description") << false;
        QTest::newRow("cut frame") << true;
    }

    void shownFramesEqualTheLinkDescriptionFrameByFrame()
    {
        QFETCH(bool, asCut);
        uwb::FrameInfoBuilder builder; // the link's builder, sharing rows among frames
        QList<QByteArray> sent;
        const QList<QByteArray> kinds = mixedFrames();
        for (const QByteArray &frame : kinds) {
            // Held as bytes, not as the map, and without the key in clear.
            const uwb::inspect::HeldFrame held = uwb::inspect::holdFrame(linkInfo(builder, frame));
            QVERIFY(held.info.isEmpty());
            QCOMPARE(held.bytes.size(), frame.size());
            QVERIFY(!held.bytes.contains(QByteArray::fromHex("C0C1C2C3")));
        }
        for (int i = 0; i < 330; ++i) {
            QByteArray frame = kinds.at(i % kinds.size());
            sent << frame;
            if (asCut) {
                controller->onFrameCut({frame, quint8(frame.at(uwb::kCommandOffset)), uwb::storedCrc(frame),
                                        uwb::computedCrc(frame), uwb::frameCrcOk(frame)});
            } else {
                controller->onStructFrameReceived(linkInfo(builder, frame));
            }
        }
        QTRY_COMPARE(rows(all), 300);
        follow->setChecked(false);
        for (int row = 0; row < 300; ++row) {
            all->setCurrentIndex(all->model()->index(row, 0)); // as a click: shown at once
            const QByteArray &frame = sent.at(30 + row);
            const QVariantMap expected = uwb::buildFrameInfo(frame, quint8(frame.at(uwb::kCommandOffset)),
                                                             uwb::storedCrc(frame), uwb::computedCrc(frame),
                                                             uwb::frameCrcOk(frame));
            QCOMPARE(currentId(all), qint64(31 + row));
            QCOMPARE(raw->toPlainText(), expected.value("rawHex").toString());
            QVERIFY(header->text().endsWith(QStringLiteral("CRC16: in=%1 calc=%2")
                                                .arg(expected.value("crcInText").toString(),
                                                     expected.value("crcCalcText").toString())));
            QVERIFY(textAt(all, row).endsWith(QStringLiteral("  %1  cmd=0x%2  len=%3  crc=%4")
                                                  .arg(expected.value("structName").toString(),
                                                       QString::number(frame.at(uwb::kCommandOffset) & 0xFF, 16)
                                                           .toUpper()
                                                           .rightJustified(2, QLatin1Char('0')))
                                                  .arg(frame.size())
                                                  .arg(expected.value("crcOk").toBool() ? "OK" : "BAD")));
            const QVariantList fields = expected.value("fields").toList();
            QCOMPARE(table->rowCount(), int(fields.size()));
            for (int r = 0; r < fields.size(); ++r) {
                const QVariantMap field = fields.at(r).toMap();
                const auto shown = uwb::inspect::presentField(field, uwb::inspect::DisplayMode::UnitConverted);
                QCOMPARE(table->item(r, 0)->text(), field.value("name").toString());
                QCOMPARE(table->item(r, 1)->text(), field.value("type").toString());
                QCOMPARE(table->item(r, 2)->text(), shown.value);
                QCOMPARE(table->item(r, 3)->text(), shown.note);
            }
        }
    }


    void framesBeforeThePageIsBuiltAreKept()
    {
        StructDebugPageController bare(nullptr);
        bare.setTimeSource([] { return kClock; });
        bare.onStructFrameReceived(rangingFrame(1));
        QWidget holder;
        QWidget *built = bare.buildUi(&holder);
        QCOMPARE(built->parentWidget(), &holder);
        auto *label = built->findChild<QLabel *>(QStringLiteral("labelStructDebugSummary"));
        QCOMPARE(label->text(), QStringLiteral("总数: 1    CRC错误: 0    保留最近: 1"));
        built->findChild<QPushButton *>(QStringLiteral("pushButtonStructClear"))->click(); // no status bar
        QCOMPARE(label->text(), QStringLiteral("总数: 0    CRC错误: 0    保留最近: 0"));
    }
};

QTEST_MAIN(TestStructDebugPageController)
#include "tst_structdebugpagecontroller.moc"
