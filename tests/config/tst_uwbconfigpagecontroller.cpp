// The configuration page on a page laid out like the main window's: set-up, the read and apply
// flow against a fake serial side, role editability, frequency limits, fill and collect.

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

bool isNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: return true;
    default: return false;
    }
}

// Numbers compare by value whatever their width; lists and maps element by element.
bool sameValue(const QVariant &a, const QVariant &b)
{
    if (isNumber(a) && isNumber(b))
        return a.toString() == b.toString();
    if (a.typeId() == QMetaType::QVariantList && b.typeId() == QMetaType::QVariantList) {
        const QVariantList la = a.toList(), lb = b.toList();
        if (la.size() != lb.size())
            return false;
        for (int i = 0; i < la.size(); ++i) {
            if (!sameValue(la.at(i), lb.at(i)))
                return false;
        }
        return true;
    }
    if (a.typeId() == QMetaType::QVariantMap && b.typeId() == QMetaType::QVariantMap) {
        const QVariantMap ma = a.toMap(), mb = b.toMap();
        if (ma.keys() != mb.keys())
            return false;
        for (auto it = ma.begin(); it != ma.end(); ++it) {
            if (!sameValue(it.value(), mb.value(it.key())))
                return false;
        }
        return true;
    }
    return a.typeId() == b.typeId() && a == b;
}

QString describe(const QVariant &v)
{
    if (v.typeId() == QMetaType::QVariantList || v.typeId() == QMetaType::QVariantMap)
        return QString::fromUtf8(QJsonDocument::fromVariant(QVariantList{v}).toJson(QJsonDocument::Compact));
    return QStringLiteral("%1(%2)").arg(QString::fromLatin1(v.typeName()), v.toString());
}

QVariantList withEntry(QVariantList list, int index, QLatin1String key, const QVariant &value)
{
    QVariantMap e = list.at(index).toMap();
    e.insert(key, value);
    list[index] = e;
    return list;
}

// Answers every apply at once with a failure, as the serial side does with its port closed.
class ClosedPortSerial : public QObject
{
    Q_OBJECT
public:
    explicit ClosedPortSerial(UwbConfigPageController *page)
        : page(page)
    {
    }
    void applyUwbConfigPacket(const QVariantMap &, uchar configCmd)
    {
        page->onUwbConfigSetResult(false, configCmd, 0, QStringLiteral("Serial not open"));
    }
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
        p.read->click();
        p.controller->onUwbConfigReadData(config);
        p.controller->onUwbConfigReadResult(true, QStringLiteral("Read config success"));
        p.boxes.clear();
    }

    // A wheel turn as the window system delivers it (spontaneous), so that a refused one
    // travels up the parents.
    static void turnWheel(QWidget *over, int angle)
    {
        const QPointF local(over->width() / 2.0, over->height() / 2.0);
        QWheelEvent wheel(local, over->mapToGlobal(local), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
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
        QCOMPARE(channels, QStringList({"5", "9", "2", "3", "6", "8", "10", "12", "0"}));
        QStringList rates;
        for (int i = 0; i < p.dataRate->count(); ++i)
            rates << p.dataRate->itemText(i);
        QCOMPARE(rates, QStringList({"110 Kbps", "850 Kbps", "6.8 Mbps", "7.8 Mbps", "27 Mbps", "31 Mbps", "0"}));
        QCOMPARE(p.dataRate->currentText(), QStringLiteral("0"));
        QCOMPARE(p.prf->currentText(), QStringLiteral("0"));

        auto *basic = p.page->findChild<QFormLayout *>(QStringLiteral("formLayoutUwbConfig"));
        for (int row = 0; row < basic->rowCount(); ++row) {
            for (auto role : {QFormLayout::LabelRole, QFormLayout::FieldRole}) {
                if (QLayoutItem *item = basic->itemAt(row, role); item && item->widget())
                    QVERIFY(item->widget()->isHidden());
            }
        }
        QVERIFY(p.channel->isHidden() && p.prf->isHidden() && p.preamble->isHidden() && p.tagId->isHidden());
        QVERIFY(!p.dataRate->isHidden());
        QCOMPARE(p.dataRate->parentWidget()->objectName(), QStringLiteral("groupBoxRangingParam"));

        QCOMPARE(p.save->text(), QStringLiteral("导出配置"));
        QCOMPARE(p.save->toolTip(), QStringLiteral("将当前页面配置导出为本地 JSON 文件"));
        QPushButton *import = p.button("pushButtonImportUwbConfig");
        QVERIFY(import);
        QCOMPARE(import->text(), QStringLiteral("导入配置"));
        auto *row = p.page->findChild<QHBoxLayout *>(QStringLiteral("horizontalLayoutPage3Buttons"));
        QCOMPARE(row->indexOf(import) + 1, row->indexOf(p.save));

        auto *scroll = p.child<QScrollArea>(QStringLiteral("scrollAreaAdvancedUwbConfig"));
        QVERIFY(scroll);
        auto *pageLayout = qobject_cast<QVBoxLayout *>(p.page->layout());
        QCOMPARE(pageLayout->indexOf(scroll), 1);
        QCOMPARE(pageLayout->stretch(1), 1);

        // A second set-up builds nothing more.
        p.controller->setupPage();
        QCOMPARE(p.window->findChildren<QScrollArea *>().size(), 1);
        QCOMPARE(p.window->findChildren<QPushButton *>(QStringLiteral("pushButtonImportUwbConfig")).size(), 1);
    }

    void everyRowLabelHasItsFieldAsBuddy()
    {
        ConfigPage p;
        int rows = 0;
        for (QFormLayout *form : p.form().content()->findChildren<QFormLayout *>()) {
            for (int r = 0; r < form->rowCount(); ++r) {
                auto *label = qobject_cast<QLabel *>(form->itemAt(r, QFormLayout::LabelRole)->widget());
                QWidget *fieldWidget = form->itemAt(r, QFormLayout::FieldRole)->widget();
                QVERIFY(label && fieldWidget);
                QCOMPARE(label->buddy(), fieldWidget);
                ++rows;
            }
        }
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
    void tablesShowEveryRowWithoutScrollBars()
    {
        QFETCH(QString, name);
        QFETCH(int, rows);
        ConfigPage p;
        p.window->resize(1400, 700);
        p.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(p.window.get()));
        auto *t = p.child<QTableWidget>(name);
        QCOMPARE(t->rowCount(), rows);
        QCOMPARE(t->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(t->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QVERIFY(t->viewport()->height() >= t->verticalHeader()->length());
        QCOMPARE(t->minimumHeight(), t->maximumHeight());
    }

    void wheelScrollsThePageExceptOverAntennaSlots()
    {
        ConfigPage p;
        p.window->resize(1000, 500);
        p.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(p.window.get()));
        auto *scroll = p.child<QScrollArea>(QStringLiteral("scrollAreaAdvancedUwbConfig"));
        p.controller->applyRoleEditability(0);
        auto *txPower = p.child<QSpinBox>(QStringLiteral("spinBoxTxPower"));
        txPower->setValue(10);
        scroll->ensureWidgetVisible(txPower);
        const int before = scroll->verticalScrollBar()->value();
        turnWheel(txPower, -120);
        QCOMPARE(txPower->value(), 10);
        QVERIFY2(scroll->verticalScrollBar()->value() > before,
                 qPrintable(QStringLiteral("%1 of %2").arg(before).arg(scroll->verticalScrollBar()->maximum())));

        auto *antenna = p.child<QSpinBox>(QStringLiteral("spinBoxRxAntIdA"));
        antenna->setValue(2);
        scroll->ensureWidgetVisible(antenna);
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
        QVERIFY(p.controller->readApplyFlow().readTimer()->isActive());
        QVERIFY(p.controller->readApplyFlow().readTimer()->remainingTime() > 900);
    }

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
        p.button("pushButtonApplyRangingParam")->click();
        QCOMPARE(applies.size(), 1);
        QCOMPARE(applies.first().at(1).value<uchar>(), uchar(0x06));
        QCOMPARE(applies.first().at(0).toMap().value(k::txPower).toInt(), 12);
        QCOMPARE(p.status(), QStringLiteral("Read or import config first, then apply"));

        QFile log(p.controller->logFilePath());
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(log.readAll());
        QVERIFY(text.contains(QStringLiteral("] read_config result: ok=1 message=Read config success\r\n")));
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
        QVERIFY(p.controller->readApplyFlow().setPending());
        QVERIFY(!p.controller->readApplyFlow().configReady());
    }

    void roleRefusalsKeepTheReadyState_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("refusal");
        for (int role : {1, -1}) {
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
        config.insert(k::nAoaLutEntryCnt, 0);
        config.insert(k::nEleLutEntryCnt, 0);
        readSucceeds(p, config);
        p.button("pushButtonApplyAoaLut")->click();
        QCOMPARE(p.status(), QStringLiteral("请先填写有效的 AOA LUT 条目数"));
        p.button("pushButtonApplyEleLut")->click();
        QCOMPARE(p.status(), QStringLiteral("请先填写有效的俯仰 LUT 条目数"));
        QCOMPARE(applies.size(), 0);
        QVERIFY(p.controller->readApplyFlow().configReady());
    }

    void lateReadResultIsIgnored()
    {
        ConfigPage p;
        p.read->click();
        QTRY_COMPARE_WITH_TIMEOUT(p.boxes.size(), 1, 3000);
        QCOMPARE(p.boxes.first().icon, QMessageBox::Warning);
        QCOMPARE(p.boxes.first().title, QStringLiteral("Read Config"));
        QCOMPARE(p.boxes.first().text, QStringLiteral("Read config timeout (1s no response)"));
        QCOMPARE(p.boxes.first().parent, p.window.get());
        QCOMPARE(p.status(), QStringLiteral("Read config timeout (1s no response)"));
        p.controller->onUwbConfigReadResult(true, QStringLiteral("Read config success"));
        QCOMPARE(p.boxes.size(), 1);
        QVERIFY(!p.controller->readApplyFlow().configReady());
        QVERIFY(!QFile::exists(p.controller->logFilePath())); // no log line either
    }

    void failedReadShowsTheSerialText()
    {
        ConfigPage p;
        p.read->click();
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
        p.read->click();
        QVERIFY(!p.controller->readApplyFlow().setPending());
        p.controller->onUwbConfigSetResult(true, 0x04, 0, QStringLiteral("ok"));
        QCOMPARE(p.boxes.size(), 0);
        QCOMPARE(p.status(), QStringLiteral("Reading UWB config..."));
    }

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
        QCOMPARE(p.boxes.first().text, QStringLiteral("Send failed\nSerial not open"));
        QCOMPARE(p.status(), QStringLiteral("Send config failed: Serial not open"));
        QVERIFY(!p.controller->readApplyFlow().configReady());
        QVERIFY(!p.controller->readApplyFlow().setPending());
    }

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
        config.insert(k::euiHex, QStringLiteral("  70B3D5F1C2A40017 "));
        p.controller->onUwbConfigReadData(config);
        QCOMPARE(p.child<QLabel>(QStringLiteral("labelSummaryRole"))->text(), QStringLiteral("INIT(TAG)（标签）"));
        QCOMPARE(p.child<QLabel>(QStringLiteral("labelSummaryRoleReadback"))->text(), QStringLiteral("INIT(TAG)（标签）"));
        QCOMPARE(p.child<QLabel>(QStringLiteral("labelSummaryFirmwareVersion"))->text(), QStringLiteral("2.0.1"));
        QCOMPARE(p.child<QLabel>(QStringLiteral("labelSummaryBuildDate"))->text(), QStringLiteral("2025/11/14"));
        QCOMPARE(p.child<QLabel>(QStringLiteral("labelSummaryEui"))->text(), QStringLiteral("70B3D5F1C2A40017"));

        config.remove(k::deviceType);
        config.remove(k::euiHex);
        p.controller->onUwbConfigReadData(config);
        QCOMPARE(p.child<QLabel>(QStringLiteral("labelSummaryRole"))->text(), QStringLiteral("Unknown（未知）"));
        QCOMPARE(p.child<QLabel>(QStringLiteral("labelSummaryEui"))->text(), QStringLiteral("-"));
        // The form reads a missing role as RESP.
        QCOMPARE(p.child<QComboBox>(QStringLiteral("comboBoxDeviceType"))->currentData().toInt(), 0);

        p.controller->onUwbConfigReadData({});
        QCOMPARE(p.child<QLabel>(QStringLiteral("labelSummaryRole"))->text(), QStringLiteral("Unknown（未知）"));
        p.read->click();
        QCOMPARE(p.child<QLabel>(QStringLiteral("labelSummaryRole"))->text(), QStringLiteral("-"));
        QCOMPARE(p.child<QLabel>(QStringLiteral("labelSummaryRoleReadback"))->text(), QStringLiteral("Unknown（未知）"));
        QCOMPARE(p.child<QLabel>(QStringLiteral("labelSummaryFirmwareVersion"))->text(), QStringLiteral("-"));
    }

    // ---- role editability ----

    void roleEditability_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("tooltip");
        const QString unknown = QStringLiteral("Role unknown（角色未知）");
        const QString onlyResp = QStringLiteral("Only effective on RESP（仅基站生效）");
        const QString readonly = QStringLiteral("Readonly in new protocol（新协议下只读）");
        const QString calib = QStringLiteral("Calibration readonly（校准项只读）");
        const QString editResp = QStringLiteral("Editable on RESP（基站可编辑）");
        const QString backoff = QStringLiteral(
            "0 disables retry backoff; nonzero means random 0..N ms（0 表示关闭退避，非 0 表示随机 0..N ms）");
        struct Row { const char *name; bool e[3]; QString t[3]; };
        const Row rows[] = {
            {"comboBoxDeviceType", {false, false, false},
             {QStringLiteral("Role is build-time controlled（角色由固件编译时决定）"),
              QStringLiteral("Role is build-time controlled（角色由固件编译时决定）"),
              QStringLiteral("Role is build-time controlled（角色由固件编译时决定）")}},
            {"checkBoxFlashConfigEnable", {false, false, false}, {readonly, readonly, readonly}},
            {"comboBoxUwbChannel", {false, false, false}, {readonly, readonly, readonly}},
            {"comboBoxUwbPrf", {false, false, false}, {readonly, readonly, readonly}},
            {"comboBoxUwbPreamble", {false, false, false}, {readonly, readonly, readonly}},
            {"lineEditRxAntDelay", {false, false, false}, {readonly, readonly, readonly}},
            {"spinBoxUartProtocolVersion", {false, false, false}, {readonly, readonly, readonly}},
            {"comboBoxSfdType", {false, false, false}, {readonly, readonly, readonly}},
            {"spinBoxRfGainOffset2", {false, false, false}, {calib, calib, calib}},
            {"spinBoxRssiLutLna", {false, false, false}, {calib, calib, calib}},
            {"tableWidgetRssiLutS3", {false, false, false}, {calib, calib, calib}},
            {"spinBoxPreambleIndex", {true, false, false},
             {QStringLiteral("Only editable on RESP（仅基站可编辑）"), QStringLiteral("Readonly on INIT（标签侧只读）"),
              QStringLiteral("Readonly on INIT（标签侧只读）")}},
            {"spinBoxInitMacAddr", {false, true, false},
             {QStringLiteral("Only effective on INIT（仅标签生效）"), QString(), unknown}},
            {"spinBoxMaxRespNumber", {false, true, false},
             {QStringLiteral("Only effective on INIT（仅标签生效）"), QString(), unknown}},
            {"tableWidgetTargets", {false, true, false},
             {QStringLiteral("Only effective on INIT（仅标签生效）"), QString(), unknown}},
            {"spinBoxRespMacAddr", {true, false, false}, {QString(), onlyResp, unknown}},
            {"lineEditRetryBackoffMaxMs", {false, true, false},
             {QStringLiteral("Saved on RESP but not effective（基站侧保存但不生效）"), backoff, unknown}},
            {"lineEditDstwrRespTimeDelay", {true, true, false},
             {QStringLiteral("Effective on RESP and mirrored on INIT（基站生效，标签同步保存）"),
              QStringLiteral("DSTWR reply delay in UWB ticks; 499200 is the stable default（DSTWR 应答延迟 tick，499200 为稳定默认值）"),
              unknown}},
            {"spinBoxRxAntIdC", {true, true, false},
             {editResp, QStringLiteral("Editable on INIT（标签可编辑）"), unknown}},
            {"spinBoxSwitchAnt0Polarity", {true, true, false},
             {editResp, QStringLiteral("Editable on INIT（标签可编辑）"), unknown}},
            {"comboBoxSwitchAnt0Io", {true, true, false},
             {QStringLiteral("Editable on RESP（基站可编辑，仅支持 4 或 7）"),
              QStringLiteral("Editable on INIT（标签可编辑，仅支持 4 或 7）"), unknown}},
            {"spinBoxAoaLutEntryCnt", {true, false, false}, {QString(), onlyResp, unknown}},
            {"tableWidgetAoaLut", {true, false, false}, {QString(), onlyResp, unknown}},
            {"pushButtonImportAoaLut", {true, false, false}, {QString(), onlyResp, unknown}},
            {"pushButtonExportAoaLut", {true, false, false}, {QString(), onlyResp, unknown}},
            {"spinBoxEleLutEntryCnt", {true, false, false}, {editResp, onlyResp, unknown}},
            {"tableWidgetEleLut", {true, false, false}, {editResp, onlyResp, unknown}},
            {"pushButtonExportEleLut", {true, false, false}, {editResp, onlyResp, unknown}},
            {"comboBoxStsMode", {true, true, false},
             {QStringLiteral("Set via SET_STS_PARAM(0x0D)（通过 0x0D 下发）"),
              QStringLiteral("Set via SET_STS_PARAM(0x0D)（通过 0x0D 下发）"), unknown}},
            {"comboBoxStsSegmentLen", {true, true, false},
             {QStringLiteral("0/1/2/3/4 => 16/32/64/128/256（枚举值映射段长）"),
              QStringLiteral("0/1/2/3/4 => 16/32/64/128/256（枚举值映射段长）"), unknown}},
            {"spinBoxFilterCoeffX1000", {true, false, false},
             {QStringLiteral("RESP only, 0..1000 => 0.000..1.000（仅基站可配）"), onlyResp, unknown}},
            {"spinBoxTxPower", {true, true, true},
             {QStringLiteral("V2 raw transmit-power level, range 0..63（厂家 V2 原始发射功率等级，范围 0~63）"),
              QStringLiteral("V2 raw transmit-power level, range 0..63（厂家 V2 原始发射功率等级，范围 0~63）"),
              QStringLiteral("V2 raw transmit-power level, range 0..63（厂家 V2 原始发射功率等级，范围 0~63）")}},
            {"comboBoxUwbDataRate", {true, true, true}, {QString(), QString(), QString()}},
            {"lineEditStsIv", {true, true, true}, {QString(), QString(), QString()}},
            {"lineEditStsKey", {true, true, true}, {QString(), QString(), QString()}},
        };
        const int roles[3] = {0, 1, -1};
        const char *roleNames[3] = {"resp", "init", "unknown"};
        for (const Row &row : rows) {
            for (int r = 0; r < 3; ++r)
                QTest::addRow("%s %s", roleNames[r], row.name) << roles[r] << row.name << row.e[r] << row.t[r];
        }
    }
    void roleEditability()
    {
        QFETCH(int, role);
        QFETCH(QString, name);
        QFETCH(bool, enabled);
        QFETCH(QString, tooltip);
        ConfigPage p;
        // Whatever was shown before must not leak into the new role's state.
        for (int before : {0, 1, -1}) {
            QVariantMap config = representableConfig(before);
            p.controller->onUwbConfigReadData(config);
            if (role == -1)
                p.read->click();
            else
                p.controller->onUwbConfigReadData(representableConfig(role));
            auto *w = p.child<QWidget>(name);
            QVERIFY2(w, qPrintable(name));
            QCOMPARE(w->isEnabled(), enabled);
            QCOMPARE(w->toolTip(), tooltip);
        }
    }

    void preambleIndexRowLabel()
    {
        ConfigPage p;
        auto *label = p.child<QLabel>(QStringLiteral("labelRowspinBoxPreambleIndex"));
        QCOMPARE(label->text(), QStringLiteral("[Readonly（只读）] nPreambleIndex（前导码索引）"));
        p.controller->onUwbConfigReadData(representableConfig(0));
        QCOMPARE(label->text(), QStringLiteral("[Editable（可编辑）] nPreambleIndex（前导码索引）"));
        p.controller->onUwbConfigReadData(representableConfig(5)); // unknown role
        QCOMPARE(label->text(), QStringLiteral("[Readonly（只读）] nPreambleIndex（前导码索引）"));
        QVERIFY(!p.child<QWidget>(QStringLiteral("spinBoxRespMacAddr"))->isEnabled());
    }

    // ---- communication frequency ----

    void frequencyOptions_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("selectedBefore");
        QTest::addColumn<int>("highestEnabled");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("tooltip");
        const QString anchor = QStringLiteral("RESP anchor: all communication frequencies are available（基站：全部通讯频率可选）");
        const QString one = QStringLiteral("1 device: all communication frequencies are available（单设备：全部通讯频率可选）");
        QTest::newRow("init 3 from 50") << 1 << 3 << 50 << 40 << 40 << "3 devices: maximum 40 Hz（3 台设备：最高 40 Hz）";
        QTest::newRow("init 1 from 100") << 1 << 1 << 100 << 100 << 100 << one;
        QTest::newRow("init 0 from 80") << 1 << 0 << 80 << 100 << 80 << one;
        QTest::newRow("init 2 from 100") << 1 << 2 << 100 << 60 << 60 << "2 devices: maximum 60 Hz（2 台设备：最高 60 Hz）";
        QTest::newRow("init 5 from 60") << 1 << 5 << 60 << 30 << 30 << "5 devices: maximum 30 Hz（5 台设备：最高 30 Hz）";
        QTest::newRow("init 4 from 20") << 1 << 4 << 20 << 40 << 20 << "4 devices: maximum 40 Hz（4 台设备：最高 40 Hz）";
        QTest::newRow("resp 15 from 100") << 0 << 15 << 100 << 100 << 100 << anchor;
        QTest::newRow("unknown 9 from 100") << -1 << 9 << 100 << 100 << 100 << anchor;
    }
    void frequencyOptions()
    {
        QFETCH(int, role);
        QFETCH(int, n);
        QFETCH(int, selectedBefore);
        QFETCH(int, highestEnabled);
        QFETCH(int, selected);
        QFETCH(QString, tooltip);
        ConfigPage p;
        auto *deviceType = p.child<QComboBox>(QStringLiteral("comboBoxDeviceType"));
        auto *hz = p.child<QComboBox>(QStringLiteral("comboBoxCommunicationHz"));
        auto *maxResp = p.child<QSpinBox>(QStringLiteral("spinBoxMaxRespNumber"));
        deviceType->setCurrentIndex(deviceType->findData(role));
        maxResp->setValue(0);
        hz->setCurrentIndex(hz->findData(selectedBefore));
        maxResp->setValue(n); // value-changed runs the refresh
        p.controller->refreshCommunicationHzOptions();
        QCOMPARE(hz->count(), 9);
        QCOMPARE(hz->currentData().toInt(), selected);
        QCOMPARE(hz->toolTip(), tooltip);
        for (int i = 0; i < hz->count(); ++i) {
            const int f = hz->itemData(i).toInt();
            QCOMPARE(hz->itemText(i), QStringLiteral("%1 Hz").arg(f));
            const bool enabled = hz->model()->flags(hz->model()->index(i, 0)).testFlag(Qt::ItemIsEnabled);
            QCOMPARE(enabled, f <= highestEnabled);
        }
    }

    void frequencyDoesNotMoveBackUp()
    {
        ConfigPage p;
        QVariantMap config = representableConfig(1);
        config.insert(k::maxRespNumber, 2);
        config.insert(k::rangingTimeInterval, uint(17)); // 60 Hz
        p.controller->onUwbConfigReadData(config);
        auto *hz = p.child<QComboBox>(QStringLiteral("comboBoxCommunicationHz"));
        auto *maxResp = p.child<QSpinBox>(QStringLiteral("spinBoxMaxRespNumber"));
        QCOMPARE(hz->currentData().toInt(), 60);
        maxResp->setValue(5);
        QCOMPARE(hz->currentData().toInt(), 30);
        maxResp->setValue(2);
        QCOMPARE(hz->currentData().toInt(), 30);
        // A frequency above the tag's limit is lowered when it is read.
        config.insert(k::maxRespNumber, 3);
        config.insert(k::rangingTimeInterval, uint(10)); // 100 Hz
        p.controller->onUwbConfigReadData(config);
        QCOMPARE(hz->currentData().toInt(), 40);
        QCOMPARE(p.controller->collectConfigMap().value(k::rangingTimeInterval).toUInt(), 25u);
    }

    // ---- fill and collect ----

    void collectHasTheContractKeysAndTypes()
    {
        ConfigPage p;
        const QVariantMap collected = p.controller->collectConfigMap();
        QStringList expected = configtest::collectedFrom(representableConfig(0)).keys();
        QCOMPARE(collected.keys(), expected);
        QCOMPARE(collected.size(), 45);
        const QSet<QString> ulonglong = {k::rxAntDelay, k::txAntDelay, k::retryBackoffMaxMs, k::dstwrRespTimeDelay};
        const QSet<QString> lists = {k::targets, k::nRfGainOffset, k::rssiLutMixer, k::rssiLutS1, k::rssiLutS2,
                                     k::rssiLutS3, k::aoaLut, k::eleLut};
        for (auto it = collected.begin(); it != collected.end(); ++it) {
            int type = QMetaType::Int;
            if (ulonglong.contains(it.key()))
                type = QMetaType::ULongLong;
            else if (lists.contains(it.key()))
                type = QMetaType::QVariantList;
            else if (it.key() == k::rangingTimeInterval)
                type = QMetaType::UInt;
            else if (it.key() == k::nStsKeyHex || it.key() == k::nStsIvHex)
                type = QMetaType::QString;
            QVERIFY2(it.value().typeId() == type, qPrintable(it.key()));
        }
        QCOMPARE(collected.value(k::targets).toList().size(), 15);
        QCOMPARE(collected.value(k::aoaLut).toList().size(), 21);
        QCOMPARE(collected.value(k::eleLut).toList().size(), 21);
        QCOMPARE(collected.value(k::rssiLutMixer).toList().size(), 5);
        QCOMPARE(collected.value(k::rssiLutS2).toList().size(), 3);
        QCOMPARE(collected.value(k::nRfGainOffset).toList().size(), 4);
        // Defaults after the reset.
        QCOMPARE(collected.value(k::deviceType).toInt(), -1);
        QCOMPARE(collected.value(k::rangingTimeInterval).toUInt(), 20u);
        QCOMPARE(collected.value(k::retryBackoffMaxMs).toULongLong(), 5ull);
        QCOMPARE(collected.value(k::dstwrRespTimeDelay).toULongLong(), 499200ull);
        QCOMPARE(collected.value(k::uartProtocolVersion).toInt(), 1);
        QCOMPARE(collected.value(k::switchAnt0Io).toInt(), 4);
        QCOMPARE(collected.value(k::nChannel).toInt(), 0);
        QCOMPARE(collected.value(k::dataRate).toInt(), 14);
        QCOMPARE(collected.value(k::nPreambleLen).toInt(), 4);
        QCOMPARE(collected.value(k::nStsKeyHex).toString().size(), 32);
        QCOMPARE(collected.value(k::nStsIvHex).toString().size(), 32);
    }

    // One key changed in a read configuration → what collecting gives back for that key, and
    // every other key unchanged.
    void fillThenCollect_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("input");
        QTest::addColumn<QVariant>("expected");
        const QVariantMap base = configtest::collectedFrom(representableConfig(0));
        for (auto it = base.begin(); it != base.end(); ++it)
            QTest::addRow("same %s", qPrintable(it.key())) << it.key() << it.value() << it.value();

        QTest::newRow("dataRate 13") << QString(k::dataRate) << QVariant(13) << QVariant(14);
        QTest::newRow("dataRate 12") << QString(k::dataRate) << QVariant(12) << QVariant(18);
        QTest::newRow("dataRate 0") << QString(k::dataRate) << QVariant(0) << QVariant(14);
        QTest::newRow("dataRate 1") << QString(k::dataRate) << QVariant(1) << QVariant(18);
        QTest::newRow("dataRate 25") << QString(k::dataRate) << QVariant(25) << QVariant(14);
        QTest::newRow("dataRate 17") << QString(k::dataRate) << QVariant(17) << QVariant(17);
        QTest::newRow("interval 33") << QString(k::rangingTimeInterval) << QVariant(33u) << QVariant(33u);
        QTest::newRow("interval 13") << QString(k::rangingTimeInterval) << QVariant(13u) << QVariant(13u);
        QTest::newRow("interval 14") << QString(k::rangingTimeInterval) << QVariant(14u) << QVariant(14u);
        QTest::newRow("interval 15 keeps 50 Hz") << QString(k::rangingTimeInterval) << QVariant(15u) << QVariant(20u);
        QTest::newRow("preamble 5") << QString(k::nPreambleLen) << QVariant(5) << QVariant(6);
        QTest::newRow("preamble 8") << QString(k::nPreambleLen) << QVariant(8) << QVariant(8);
        QTest::newRow("aoa count 30") << QString(k::nAoaLutEntryCnt) << QVariant(30) << QVariant(21);
        QTest::newRow("maxResp 20") << QString(k::maxRespNumber) << QVariant(20) << QVariant(15);
        QTest::newRow("txPower -6") << QString(k::txPower) << QVariant(-6) << QVariant(0);
        QTest::newRow("txPower 99") << QString(k::txPower) << QVariant(99) << QVariant(63);
        QTest::newRow("uart 2") << QString(k::uartProtocolVersion) << QVariant(2) << QVariant(1);
        QTest::newRow("filter 1500") << QString(k::filterCoeffX1000) << QVariant(1500) << QVariant(1000);
        QTest::newRow("switch io 12 keeps 4") << QString(k::switchAnt0Io) << QVariant(12) << QVariant(4);
        QTest::newRow("sts mode 9 keeps first") << QString(k::nStsMode) << QVariant(9) << QVariant(0);
        QTest::newRow("channel 7") << QString(k::nChannel) << QVariant(7) << QVariant(7);
        QTest::newRow("rx delay max") << QString(k::rxAntDelay) << QVariant(4294967295u)
                                      << QVariant(qulonglong(4294967295u));
        QTest::newRow("iv blanks") << QString(k::nStsIvHex) << QVariant(QStringLiteral("  00AB  "))
                                   << QVariant(QStringLiteral("00AB"));
        QTest::newRow("iv empty keeps default") << QString(k::nStsIvHex) << QVariant(QString())
                                                << QVariant(QString::fromLatin1(uwb::config::kDefaultStsIvHex));
        QTest::newRow("rxAntId follows A") << QString(k::rxAntId) << QVariant(3) << QVariant(0);
        QTest::newRow("mac low 16 bits")
            << QString(k::targets) << QVariant(withEntry(base.value(k::targets).toList(), 4, k::entry::mac, 0x1ABCD))
            << QVariant(withEntry(base.value(k::targets).toList(), 4, k::entry::mac, 0xABCD));
        QTest::newRow("aoa reserved comes back 0")
            << QString(k::aoaLut) << QVariant(withEntry(base.value(k::aoaLut).toList(), 2, k::entry::reserved, 7))
            << base.value(k::aoaLut);
        QTest::newRow("ele reserved comes back 0")
            << QString(k::eleLut) << QVariant(withEntry(base.value(k::eleLut).toList(), 0, k::entry::reserved, -3))
            << base.value(k::eleLut);
        QTest::newRow("gain offsets of 3 keep the reset")
            << QString(k::nRfGainOffset) << QVariant(configtest::ints({5, 6, 7}))
            << QVariant(configtest::ints({0, 0, 0, 0}));
        QVariantList threeTargets = base.value(k::targets).toList().mid(0, 3);
        threeTargets = withEntry(threeTargets, 0, k::entry::preambleIndex, 99);
        QVariantList expectTargets = QVariantList(15, QVariant());
        for (int i = 0; i < 15; ++i) {
            QVariantMap empty;
            empty.insert(k::entry::mac, 0);
            empty.insert(k::entry::preambleIndex, 0);
            empty.insert(k::entry::reserved, 0);
            expectTargets[i] = i < 3 ? threeTargets.at(i) : QVariant(empty);
        }
        QTest::newRow("3 targets leave the other rows") << QString(k::targets) << QVariant(threeTargets)
                                                        << QVariant(expectTargets);
    }
    void fillThenCollect()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, input);
        QFETCH(QVariant, expected);
        ConfigPage p;
        p.read->click(); // the reset a read starts with
        QVariantMap config = representableConfig(0);
        config.insert(key, input);
        p.controller->onUwbConfigReadData(config);
        const QVariantMap collected = p.controller->collectConfigMap();
        QVERIFY2(sameValue(collected.value(key), expected),
                 qPrintable(QStringLiteral("%1: got %2, expected %3")
                                .arg(key, describe(collected.value(key)), describe(expected))));
        const QVariantMap base = configtest::collectedFrom(representableConfig(0));
        for (auto it = base.begin(); it != base.end(); ++it) {
            if (it.key() == key)
                continue;
            QVERIFY2(sameValue(collected.value(it.key()), it.value()),
                     qPrintable(QStringLiteral("%1 changed to %2").arg(it.key(), describe(collected.value(it.key())))));
        }
    }

    void fillShowsTheRuleTexts()
    {
        ConfigPage p;
        QVariantMap config = representableConfig(0);
        config.insert(k::dataRate, 25);
        const QString prfBefore = p.prf->currentText();
        p.controller->onUwbConfigReadData(config);
        QCOMPARE(p.dataRate->currentText(), QStringLiteral("enum=25"));
        QCOMPARE(p.prf->currentText(), prfBefore);
        config.insert(k::dataRate, 12);
        p.controller->onUwbConfigReadData(config);
        QCOMPARE(p.prf->currentText(), QStringLiteral("BPRF"));
        QCOMPARE(p.dataRate->currentText(), QStringLiteral("6.8 Mbps (PHR 850K)"));
        config.insert(k::nChannel, 7);
        p.controller->onUwbConfigReadData(config);
        QCOMPARE(p.channel->currentText(), QStringLiteral("7"));
        QCOMPARE(p.channel->findText(QStringLiteral("7")), p.channel->count() - 1);
        config.insert(k::nPreambleLen, 5);
        p.controller->onUwbConfigReadData(config);
        QCOMPARE(p.preamble->currentText(), QStringLiteral("128"));
        auto *targets = p.child<QTableWidget>(QStringLiteral("tableWidgetTargets"));
        QCOMPARE(targets->item(0, 0)->text(), QStringLiteral("0X2001"));
        QCOMPARE(targets->item(0, 1)->text(), QStringLiteral("-10"));
        targets->item(5, 0)->setText(QStringLiteral("0x00ab"));
        targets->item(6, 0)->setText(QStringLiteral("abc"));
        targets->item(7, 0)->setText(QStringLiteral("171"));
        const QVariantList collected = p.controller->collectConfigMap().value(k::targets).toList();
        QCOMPARE(collected.at(5).toMap().value(k::entry::mac).toInt(), 171);
        QCOMPARE(collected.at(6).toMap().value(k::entry::mac).toInt(), 0);
        QCOMPARE(collected.at(7).toMap().value(k::entry::mac).toInt(), 171);
        QCOMPARE(p.child<QSpinBox>(QStringLiteral("spinBoxInitMacAddr"))->text(), QStringLiteral("0x1001"));
    }

    void emptyMapChangesNothing()
    {
        ConfigPage p;
        p.controller->onUwbConfigReadData(representableConfig(1));
        const QVariantMap before = p.controller->collectConfigMap();
        p.controller->onUwbConfigReadData({});
        QCOMPARE(p.controller->collectConfigMap(), before);
        QCOMPARE(p.child<QLabel>(QStringLiteral("labelSummaryRole"))->text(), QStringLiteral("INIT(TAG)（标签）"));
    }

    void stsKeyFieldStaysHidden()
    {
        ConfigPage p;
        p.window->show();
        p.controller->onUwbConfigReadData(representableConfig(0));
        auto *key = p.child<QLineEdit>(QStringLiteral("lineEditStsKey"));
        QVERIFY(key->isHidden());
        QVERIFY(!key->isVisible());
        for (QLabel *label : p.window->findChildren<QLabel *>())
            QVERIFY(!label->text().contains(QStringLiteral("14EC3F9A27D05B8861C2E79340AF1D65")));
    }
};

QTEST_MAIN(TestUwbConfigPageController)
#include "tst_uwbconfigpagecontroller.moc"
