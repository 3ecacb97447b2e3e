// The configuration page on a page laid out like the main window's: set-up, the form's layout,
// the wheel, the read and apply flow against a fake serial side, and the readback summary.

#include "config/uwbconfigpagecontroller.h"
#include "config/configtext.h"
#include "link/configkeys.h"
#include "configpagefixture.h"
#include "configsamples.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QFile>
#include <QHeaderView>
#include <QJsonDocument>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

using configtest::ConfigPage;
using configtest::representableConfig;
namespace k = uwb::key;

namespace {

// Answers every apply at once with a failure, as the serial side does with its port closed.
class ClosedPortSerial : public QObject
{
    Q_OBJECT
public:
    // Keeps a plain pointer and owns nothing, so the page has to outlive this object.
    explicit ClosedPortSerial(UwbConfigPageController *page)
        : page(page)
    {
    }
    // Runs inside the page's own emit, because the connection is direct within one thread. The
    // failure is thus reported before the click handler that started the apply has returned.
    void applyUwbConfigPacket(const QVariantMap &, uchar configCmd)
    {
        // Echoes the command it was given, so the page can match the failure to the apply that is
        // pending.
        page->onUwbConfigSetResult(false, configCmd, 0, QStringLiteral("Serial not open"));
    }
    // Not owned. The test that uses it declares the fixture first, so the fixture is destroyed
    // last.
    UwbConfigPageController *page;
};

} // namespace

class TestUwbConfigPageController : public QObject
{
    Q_OBJECT

private:
    // A read that succeeds with the given map, as the serial side reports it.
    static void readSucceeds(ConfigPage &p, const QVariantMap &config)
    {
        // The order matters: the click opens the pending read, the data fills the form, and the
        // result closes the read and makes the page ready for one apply. Clearing the boxes lets a
        // test count from zero afterwards.
        p.read->click();
        p.controller->onUwbConfigReadData(config);
        p.controller->onUwbConfigReadResult(true, QStringLiteral("Read config success"));
        p.boxes.clear();
    }

    // A wheel turn as the window system delivers it (spontaneous), so that a refused one
    // travels up the parents.
    static void turnWheel(QWidget *over, int angle)
    {
        // The middle of the widget, so the event lies inside it whatever its size.
        const QPointF local(over->width() / 2.0, over->height() / 2.0);
        // An angle of 120 is one notch of a common wheel. Positive turns away from the user and
        // steps a spin box up, negative scrolls a page down.
        QWheelEvent wheel(local, over->mapToGlobal(local), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // QApplication hands a refused wheel event on to the parent widgets only when it is
        // spontaneous. Without this mark the scroll area would never see a turn made over a spin
        // box.
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        // notify() directly: sendEvent() would mark the event as not spontaneous again.
        QCoreApplication::instance()->notify(over, &wheel);
    }

private slots:
    void setupTakesOverThePage()
    {
        ConfigPage p;
        QStringList channels;
        for (int i = 0; i < p.channel->count(); ++i)
            channels << p.channel->itemText(i);
        // The order counts as well as the contents. Both this list and the rates below end with
        // "0", the entry that data rate and PRF show before anything has been read.
        QCOMPARE(channels, QStringList({"5", "9", "2", "3", "6", "8", "10", "12", "0"}));
        QStringList rates;
        for (int i = 0; i < p.dataRate->count(); ++i)
            rates << p.dataRate->itemText(i);
        QCOMPARE(rates, QStringList({"110 Kbps", "850 Kbps", "6.8 Mbps", "7.8 Mbps", "27 Mbps", "31 Mbps", "0"}));
        QCOMPARE(p.dataRate->currentText(), QStringLiteral("0"));
        QCOMPARE(p.prf->currentText(), QStringLiteral("0"));

        // The page's earlier form stays in place but with every row hidden. The checks use
        // isHidden() because the window is not shown here, and isVisible() would be false for all
        // widgets alike.
        auto *basic = p.page->findChild<QFormLayout *>(QStringLiteral("formLayoutUwbConfig"));
        for (int row = 0; row < basic->rowCount(); ++row) {
            for (auto role : {QFormLayout::LabelRole, QFormLayout::FieldRole}) {
                // itemAt() gives null for an empty cell, and a cell may hold a layout instead of a
                // widget. Both are skipped.
                if (QLayoutItem *item = basic->itemAt(row, role); item && item->widget())
                    QVERIFY(item->widget()->isHidden());
            }
        }
        QVERIFY(p.channel->isHidden() && p.prf->isHidden() && p.preamble->isHidden() && p.tagId->isHidden());
        // The data rate combo is the exception: it is moved out of the hidden form into the
        // ranging group and stays usable there.
        QVERIFY(!p.dataRate->isHidden());
        QCOMPARE(p.dataRate->parentWidget()->objectName(), QStringLiteral("groupBoxRangingParam"));

        QCOMPARE(p.save->text(), QStringLiteral("导出配置"));
        QCOMPARE(p.save->toolTip(), QStringLiteral("将当前页面配置导出为本地 JSON 文件"));
        QPushButton *import = p.button("pushButtonImportUwbConfig");
        QVERIFY(import);
        QCOMPARE(import->text(), QStringLiteral("导入配置"));
        auto *row = p.page->findChild<QHBoxLayout *>(QStringLiteral("horizontalLayoutPage3Buttons"));
        // The import button sits directly before the save button in the row.
        QCOMPARE(row->indexOf(import) + 1, row->indexOf(p.save));

        auto *scroll = p.child<QScrollArea>(QStringLiteral("scrollAreaAdvancedUwbConfig"));
        QVERIFY(scroll);
        auto *pageLayout = qobject_cast<QVBoxLayout *>(p.page->layout());
        // The scroll area is the second item of the page's layout, and its stretch of 1 lets it
        // take up spare height.
        QCOMPARE(pageLayout->indexOf(scroll), 1);
        QCOMPARE(pageLayout->stretch(1), 1);

        // A second set-up builds nothing more.
        p.controller->setupPage();
        // Searches the whole window, so a second scroll area or import button would be found
        // wherever it had been placed.
        QCOMPARE(p.window->findChildren<QScrollArea *>().size(), 1);
        QCOMPARE(p.window->findChildren<QPushButton *>(QStringLiteral("pushButtonImportUwbConfig")).size(), 1);
    }

    // A buddy ties a label to its field for shortcuts and accessibility clients. The test walks
    // all form layouts under the content widget, so a new row is covered without being named here.
    void everyRowLabelHasItsFieldAsBuddy()
    {
        ConfigPage p;
        int rows = 0;
        for (QFormLayout *form : p.form().content()->findChildren<QFormLayout *>()) {
            for (int r = 0; r < form->rowCount(); ++r) {
                // Relies on every row having an item in both columns; a row that spans both would
                // give null from itemAt() and crash here.
                auto *label = qobject_cast<QLabel *>(form->itemAt(r, QFormLayout::LabelRole)->widget());
                QWidget *fieldWidget = form->itemAt(r, QFormLayout::FieldRole)->widget();
                QVERIFY(label && fieldWidget);
                QCOMPARE(label->buddy(), fieldWidget);
                ++rows;
            }
        }
        // The sum is 28. It keeps the test from passing when the loops find no forms, and it has
        // to be changed whenever a form row is added or removed.
        QCOMPARE(rows, 5 + 4 + 1 + 5 + 6 + 1 + 1 + 3 + 1 + 1);
    }

    void tablesShowEveryRowWithoutScrollBars_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("rows");
        QTest::newRow("targets") << "tableWidgetTargets" << 15;
        QTest::newRow("aoa") << "tableWidgetAoaLut" << 21;
        QTest::newRow("ele") << "tableWidgetEleLut" << 21;
    }
    // With the scroll bars switched off, a row that did not fit would be out of sight, so the
    // table itself must be tall enough.
    void tablesShowEveryRowWithoutScrollBars()
    {
        QFETCH(QString, name);
        QFETCH(int, rows);
        ConfigPage p;
        p.window->resize(1400, 700);
        // Sizes are settled only once the window is shown, so the heights below would mean little
        // before that.
        p.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(p.window.get()));
        auto *t = p.child<QTableWidget>(name);
        QCOMPARE(t->rowCount(), rows);
        QCOMPARE(t->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(t->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        // The header's length is the sum of all row heights. A viewport at least that high shows
        // the last row too.
        QVERIFY(t->viewport()->height() >= t->verticalHeader()->length());
        // Equal limits mean a fixed height: a small window scrolls the page and does not squeeze
        // the table.
        QCOMPARE(t->minimumHeight(), t->maximumHeight());
    }

    // The wheel over an ordinary spin box must move the page and leave the value alone, so that
    // scrolling past a field cannot change the configuration. The antenna slots are the exception
    // and do step.
    void wheelScrollsThePageExceptOverAntennaSlots()
    {
        ConfigPage p;
        // Kept low on purpose, so that the form is taller than the scroll area and there is room
        // to scroll.
        p.window->resize(1000, 500);
        p.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(p.window.get()));
        auto *scroll = p.child<QScrollArea>(QStringLiteral("scrollAreaAdvancedUwbConfig"));
        p.controller->applyRoleEditability(0);
        auto *txPower = p.child<QSpinBox>(QStringLiteral("spinBoxTxPower"));
        txPower->setValue(10);
        scroll->ensureWidgetVisible(txPower);
        // Taken after ensureWidgetVisible(), which may itself move the bar.
        const int before = scroll->verticalScrollBar()->value();
        // Had the spin box accepted this notch it would show 9. The value stays 10 and the page
        // moves down.
        turnWheel(txPower, -120);
        QCOMPARE(txPower->value(), 10);
        QVERIFY2(scroll->verticalScrollBar()->value() > before,
                 qPrintable(QStringLiteral("%1 of %2").arg(before).arg(scroll->verticalScrollBar()->maximum())));

        auto *antenna = p.child<QSpinBox>(QStringLiteral("spinBoxRxAntIdA"));
        antenna->setValue(2);
        scroll->ensureWidgetVisible(antenna);
        // One notch upwards takes the slot from 2 to 3.
        turnWheel(antenna, 120);
        QCOMPARE(antenna->value(), 3);
    }

    // ---- read and apply flow ----

    void doubleReadRestartsAndAsksTwice()
    {
        ConfigPage p;
        QSignalSpy reads(p.controller, &UwbConfigPageController::requestReadConfig);
        p.child<QSpinBox>(QStringLiteral("spinBoxTxPower"))->setValue(9);
        p.read->click();
        QCOMPARE(p.status(), QStringLiteral("Reading UWB config..."));
        p.child<QSpinBox>(QStringLiteral("spinBoxTxPower"))->setValue(9);
        p.read->click();
        QCOMPARE(reads.size(), 2);
        QCOMPARE(p.child<QSpinBox>(QStringLiteral("spinBoxTxPower"))->value(), 0); // reset again
        QVERIFY(p.controller->readApplyFlow().readPending());
        QVERIFY(p.module->isBusy());
        QVERIFY(p.module->sequenceTimeLeftMs() > 900);
    }

    // Goes through the whole cycle: blocked before any read, allowed once after it, and blocked
    // again on the next click, even though no result for the first apply has come back.
    void oneReadAllowsOneApply()
    {
        ConfigPage p;
        QSignalSpy applies(p.controller, &UwbConfigPageController::requestApplyConfigPacket);
        p.button("pushButtonApplyRangingParam")->click();
        QCOMPARE(applies.size(), 0);
        QCOMPARE(p.status(), QStringLiteral("Read or import config first, then apply"));

        readSucceeds(p, representableConfig(0));
        QCOMPARE(p.status(), QStringLiteral("Read config success, ready to apply"));
        p.button("pushButtonApplyRangingParam")->click();
        QCOMPARE(p.status(), QStringLiteral("Sending SET_RANGING_PARAM(0x06) ..."));
        // The first click used up the ready state, so this one emits nothing and the count stays
        // at 1.
        p.button("pushButtonApplyRangingParam")->click();
        QCOMPARE(applies.size(), 1);
        QCOMPARE(applies.first().at(1).value<uchar>(), uchar(0x06));
        // The sample's txPower is 12, so the emitted map carries the form as it was filled by the
        // read.
        QCOMPARE(applies.first().at(0).toMap().value(k::txPower).toInt(), 12);
        QCOMPARE(p.status(), QStringLiteral("Read or import config first, then apply"));

        QFile log(p.controller->logFilePath());
        // Opened without the Text flag, so line ends are not converted and the "\r\n" in the
        // checks below match what is on disk.
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(log.readAll());
        QVERIFY(text.contains(QStringLiteral("] read_config result: ok=1 message=Read config success\r\n")));
        // The accepted read, the emitted apply and the blocked one each leave a line. The checks
        // start at "]", so whatever stands before it on the line is not compared.
        QVERIFY(text.contains(QStringLiteral("] full_apply emit: flash=1 deviceType=0 initMac=0x1001 respMac=0x1001\r\n")));
        QVERIFY(text.contains(QStringLiteral("] full_apply blocked: read/import prerequisite not satisfied\r\n")));
        QVERIFY(!text.contains(QStringLiteral("14EC3F9A27D05B8861C2E79340AF1D65")));
    }

    void eachApplyButtonSendsItsCommand_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("label");
        QTest::newRow("0x04") << "pushButtonApplyMacAddr" << 0x04 << "SET_MAC_ADDR(0x04)";
        QTest::newRow("0x05") << "pushButtonApplyTargetList" << 0x05 << "SET_TARGET_LIST(0x05)";
        QTest::newRow("0x06") << "pushButtonApplyRangingParam" << 0x06 << "SET_RANGING_PARAM(0x06)";
        QTest::newRow("0x0E") << "pushButtonApplyAntennaParam" << 0x0E << "SET_ANTENNA_PARAM(0x0E)";
        QTest::newRow("0x07") << "pushButtonApplyAoaLut" << 0x07 << "SET_AOA_LUT(0x07)";
        QTest::newRow("0x0C") << "pushButtonApplyEleLut" << 0x0C << "SET_ELE_LUT(0x0C)";
        QTest::newRow("0x0D") << "pushButtonApplyStsParam" << 0x0D << "SET_STS_PARAM(0x0D)";
        QTest::newRow("0x08") << "pushButtonApplyStsKeyIv" << 0x08 << "SET_STS_KEY_IV(0x08)";
        QTest::newRow("0x0A") << "pushButtonApplyFilterCoeff" << 0x0A << "SET_FILTER_COEFF(0x0A)";
    }
    // Each button sends the same kind of signal and differs only in the command and the label in
    // the status text.
    void eachApplyButtonSendsItsCommand()
    {
        QFETCH(QString, button);
        QFETCH(int, command);
        QFETCH(QString, label);
        ConfigPage p;
        QSignalSpy applies(p.controller, &UwbConfigPageController::requestApplyConfigPacket);
        readSucceeds(p, representableConfig(0));
        p.child<QPushButton>(button)->click();
        QCOMPARE(applies.size(), 1);
        QCOMPARE(int(applies.first().at(1).value<uchar>()), command);
        QCOMPARE(p.status(), QStringLiteral("Sending %1 ...").arg(label));
        // No result is reported in this test, so the set stays pending, while the ready state is
        // gone from the moment of sending.
        QVERIFY(p.controller->readApplyFlow().setPending());
        QVERIFY(!p.controller->readApplyFlow().configReady());
    }

    void roleRefusalsKeepTheReadyState_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("refusal");
        // Role 1 and the unknown role -1 are refused alike: what counts is being role 0, not
        // merely not being role 1. Two roles and three buttons make six rows.
        for (int role : {1, -1}) {
            // A byte array, so that it can be joined with the command into a row name such as
            // "init 0x07".
            const QByteArray r = role == 1 ? "init " : "unknown ";
            QTest::newRow(r + "0x07") << role << "pushButtonApplyAoaLut" << "SET_AOA_LUT 仅基站可用";
            QTest::newRow(r + "0x0C") << role << "pushButtonApplyEleLut" << "SET_ELE_LUT 仅基站可用";
            QTest::newRow(r + "0x0A") << role << "pushButtonApplyFilterCoeff" << "SET_FILTER_COEFF is RESP only";
        }
    }
    void roleRefusalsKeepTheReadyState()
    {
        QFETCH(int, role);
        QFETCH(QString, button);
        QFETCH(QString, refusal);
        ConfigPage p;
        QSignalSpy applies(p.controller, &UwbConfigPageController::requestApplyConfigPacket);
        readSucceeds(p, representableConfig(role));
        p.child<QPushButton>(button)->click();
        QCOMPARE(p.status(), refusal);
        QCOMPARE(applies.size(), 0);
        // A refusal sends nothing and so must not use up the read. The ranging apply below, which
        // is open to this role, still goes out without a new read.
        QVERIFY(p.controller->readApplyFlow().configReady());
        QVERIFY(!p.controller->readApplyFlow().setPending());
        p.button("pushButtonApplyRangingParam")->click();
        QCOMPARE(applies.size(), 1);
    }

    void entryCountRefusals()
    {
        ConfigPage p;
        QSignalSpy applies(p.controller, &UwbConfigPageController::requestApplyConfigPacket);
        QVariantMap config = representableConfig(0);
        // The role is 0 here, so the applies get past the role check and are refused for the count
        // alone.
        config.insert(k::nAoaLutEntryCnt, 0);
        config.insert(k::nEleLutEntryCnt, 0);
        readSucceeds(p, config);
        p.button("pushButtonApplyAoaLut")->click();
        QCOMPARE(p.status(), QStringLiteral("请先填写有效的 AOA LUT 条目数"));
        p.button("pushButtonApplyEleLut")->click();
        QCOMPARE(p.status(), QStringLiteral("请先填写有效的俯仰 LUT 条目数"));
        QCOMPARE(applies.size(), 0);
        // Both refusals have been made by now, and the one read still stands.
        QVERIFY(p.controller->readApplyFlow().configReady());
    }

    void lateReadResultIsIgnored()
    {
        ConfigPage p;
        p.read->click();
        // Waits for the page's own one second timeout to raise its box. The 3000 ms limit only
        // leaves slack for a slow machine.
        QTRY_COMPARE_WITH_TIMEOUT(p.boxes.size(), 1, 3000);
        QCOMPARE(p.boxes.first().icon, QMessageBox::Warning);
        QCOMPARE(p.boxes.first().title, QStringLiteral("Read Config"));
        QCOMPARE(p.boxes.first().text, QStringLiteral("Read config timeout (1s no response)"));
        QCOMPARE(p.boxes.first().parent, p.window.get());
        QCOMPARE(p.status(), QStringLiteral("Read config timeout (1s no response)"));
        // The timeout has already ended the read, so this success is dropped: no second box, and
        // no apply becomes possible.
        p.controller->onUwbConfigReadResult(true, QStringLiteral("Read config success"));
        QCOMPARE(p.boxes.size(), 1);
        QVERIFY(!p.controller->readApplyFlow().configReady());
        QVERIFY(!QFile::exists(p.controller->logFilePath())); // no log line either
    }

    void failedReadShowsTheSerialText()
    {
        ConfigPage p;
        p.read->click();
        // The serial side's text is put after "Read config failed: ", and box and status line show
        // the same sentence.
        p.controller->onUwbConfigReadResult(false, QStringLiteral("Pairing failed"));
        QCOMPARE(p.boxes.size(), 1);
        QCOMPARE(p.boxes.first().icon, QMessageBox::Warning);
        QCOMPARE(p.boxes.first().text, QStringLiteral("Read config failed: Pairing failed"));
        QCOMPARE(p.status(), QStringLiteral("Read config failed: Pairing failed"));
        QVERIFY(!p.controller->readApplyFlow().configReady());
    }

    void readCancelsAPendingSet()
    {
        ConfigPage p;
        readSucceeds(p, representableConfig(0));
        p.button("pushButtonApplyMacAddr")->click();
        QVERIFY(p.controller->readApplyFlow().setPending());
        // A new read takes over from the set that was waiting. The result that arrives for 0x04
        // afterwards finds nothing pending and changes neither the boxes nor the status.
        p.read->click();
        QVERIFY(!p.controller->readApplyFlow().setPending());
        p.controller->onUwbConfigSetResult(true, 0x04, 0, QStringLiteral("ok"));
        QCOMPARE(p.boxes.size(), 0);
        QCOMPARE(p.status(), QStringLiteral("Reading UWB config..."));
    }

    // The failure arrives while the apply is still emitting. The "Sending ..." status and the
    // pending mark must therefore be set before the emit; set after it, they would cover the
    // failure and leave a set pending that nobody answers.
    void closedPortFailureStaysTheLastWord()
    {
        ConfigPage p;
        ClosedPortSerial serial(p.controller);
        connect(p.controller, &UwbConfigPageController::requestApplyConfigPacket, &serial,
                &ClosedPortSerial::applyUwbConfigPacket);
        readSucceeds(p, representableConfig(0));
        p.button("pushButtonApplyStsParam")->click();
        QCOMPARE(p.boxes.size(), 1);
        QCOMPARE(p.boxes.first().icon, QMessageBox::Warning);
        QCOMPARE(p.boxes.first().title, QStringLiteral("Set Config"));
        // The box puts the reason on a line of its own, while the status keeps it on one line.
        QCOMPARE(p.boxes.first().text, QStringLiteral("Send failed\nSerial not open"));
        QCOMPARE(p.status(), QStringLiteral("Send config failed: Serial not open"));
        // A failed send does not give the ready state back, so another apply needs a new read or
        // import.
        QVERIFY(!p.controller->readApplyFlow().configReady());
        QVERIFY(!p.controller->readApplyFlow().setPending());
    }

    // Data is accepted at any time and fills the form, but the result counts only for a read the
    // page asked for. The form shows 12, yet no apply is allowed and no box appears.
    void readDataWithoutPendingReadFillsButDoesNotMakeReady()
    {
        ConfigPage p;
        p.controller->onUwbConfigReadData(representableConfig(0));
        p.controller->onUwbConfigReadResult(true, QStringLiteral("Read config success"));
        QCOMPARE(p.child<QSpinBox>(QStringLiteral("spinBoxTxPower"))->value(), 12);
        QVERIFY(!p.controller->readApplyFlow().configReady());
        QCOMPARE(p.boxes.size(), 0);
    }

    // ---- summary ----

    void readbackSummary()
    {
        ConfigPage p;
        QVariantMap config = representableConfig(1);
        // The spaces around the text are there to be trimmed: the label must show the 16 digits
        // alone.
        config.insert(k::euiHex, QStringLiteral("  70B3D5F1C2A40017 "));
        p.controller->onUwbConfigReadData(config);
        QCOMPARE(p.child<QLabel>(QStringLiteral("labelSummaryRole"))->text(), QStringLiteral("INIT(TAG)（标签）"));
        QCOMPARE(p.child<QLabel>(QStringLiteral("labelSummaryRoleReadback"))->text(), QStringLiteral("INIT(TAG)（标签）"));
        QCOMPARE(p.child<QLabel>(QStringLiteral("labelSummaryFirmwareVersion"))->text(), QStringLiteral("2.0.1"));
        QCOMPARE(p.child<QLabel>(QStringLiteral("labelSummaryBuildDate"))->text(), QStringLiteral("2025/11/14"));
        QCOMPARE(p.child<QLabel>(QStringLiteral("labelSummaryEui"))->text(), QStringLiteral("70B3D5F1C2A40017"));

        // Removed keys must clear what the previous data had shown, so no value of an earlier
        // module is left standing.
        config.remove(k::deviceType);
        config.remove(k::euiHex);
        p.controller->onUwbConfigReadData(config);
        QCOMPARE(p.child<QLabel>(QStringLiteral("labelSummaryRole"))->text(), QStringLiteral("Unknown（未知）"));
        QCOMPARE(p.child<QLabel>(QStringLiteral("labelSummaryEui"))->text(), QStringLiteral("-"));
        // The form reads a missing role as RESP.
        QCOMPARE(p.child<QComboBox>(QStringLiteral("comboBoxDeviceType"))->currentData().toInt(), 0);

        // An empty map gives the same role text as one that lacks only the role.
        p.controller->onUwbConfigReadData({});
        QCOMPARE(p.child<QLabel>(QStringLiteral("labelSummaryRole"))->text(), QStringLiteral("Unknown（未知）"));
        // Starting a read clears the summary before any data comes. The two role labels differ
        // here: the first goes back to "-", the readback one to the unknown text.
        p.read->click();
        QCOMPARE(p.child<QLabel>(QStringLiteral("labelSummaryRole"))->text(), QStringLiteral("-"));
        QCOMPARE(p.child<QLabel>(QStringLiteral("labelSummaryRoleReadback"))->text(), QStringLiteral("Unknown（未知）"));
        QCOMPARE(p.child<QLabel>(QStringLiteral("labelSummaryFirmwareVersion"))->text(), QStringLiteral("-"));
    }

};

// The moc include below serves both Q_OBJECT classes defined in this source file, ClosedPortSerial
// and the test class. Without it their meta-object code would be missing at link time.
QTEST_MAIN(TestUwbConfigPageController)
#include "tst_uwbconfigpagecontroller.moc"
