// Role editability of every field for RESP, INIT and an unknown role, and the frequency limit
// of a tag by its number of responders, on the real form.

#include "config/uwbconfigpagecontroller.h"
#include "config/configtext.h"
#include "link/configkeys.h"
#include "configcompare.h"
#include "configpagefixture.h"
#include "configsamples.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTest>

using configtest::ConfigPage;
using configtest::representableConfig;
using configtest::describe;
using configtest::sameValue;
using configtest::withEntry;
namespace k = uwb::key;

// Checks on the real form how the role and the number of responders steer the fields. Each test,
// and each data row, builds its own ConfigPage, feeds it through onUwbConfigReadData or by setting
// widgets, and then reads the widgets found by object name. Roles are 0 for RESP, 1 for INIT and
// -1 for unknown. The first half covers the enabled state and tooltips, the second the frequency
// list, whose upper entries are disabled for an INIT with several responders.
class TestConfigFormRoles : public QObject
{
    Q_OBJECT

private slots:
    // ---- role editability ----

    void roleEditability_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("tooltip");
        // Tooltips shared by several rows; they are compared in full, so a changed text on the
        // form has to be changed here too.
        const QString unknown = QStringLiteral("Role unknown（角色未知）");
        const QString onlyResp = QStringLiteral("Only effective on RESP（仅基站生效）");
        const QString readonly = QStringLiteral("Readonly in new protocol（新协议下只读）");
        const QString calib = QStringLiteral("Calibration readonly（校准项只读）");
        const QString editResp = QStringLiteral("Editable on RESP（基站可编辑）");
        const QString backoff = QStringLiteral(
            "0 disables retry backoff; nonzero means random 0..N ms（0 表示关闭退避，非 0 表示随机 0..N ms）");
        // e and t are indexed by role position: 0 RESP, 1 INIT, 2 unknown. The arrays roles and
        // roleNames below use the same order, so the four have to change together.
        struct Row { const char *name; bool e[3]; QString t[3]; };
        // An empty QString() expects no tooltip at all. Four fields stay enabled even for an
        // unknown role: transmit power, data rate, STS IV and STS key. The preamble index shows
        // its INIT text for the unknown role too, not the general "Role unknown" one.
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
        // Position 2, the unknown role, stands for device type -1.
        const int roles[3] = {0, 1, -1};
        const char *roleNames[3] = {"resp", "init", "unknown"};
        for (const Row &row : rows) {
            // Makes one row per field and role, tagged like "init spinBoxMaxRespNumber", so a
            // failure names both.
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
        // A new page per row; only the three starting roles in the loop below share it.
        ConfigPage p;
        // Whatever was shown before must not leak into the new role's state.
        for (int before : {0, 1, -1}) {
            // Walks through all three starting roles, the target role itself included. A field
            // that is enabled on entering RESP but not disabled on leaving it would fail here.
            QVariantMap config = representableConfig(before);
            p.controller->onUwbConfigReadData(config);
            // The unknown role is reached through the read button, which resets the form, while
            // the two known roles arrive as read data. Both ways have to set the full state of a
            // field.
            if (role == -1)
                p.read->click();
            else
                p.controller->onUwbConfigReadData(representableConfig(role));
            auto *w = p.child<QWidget>(name);
            // Stops with the object name if the widget is not found, before the pointer is used.
            QVERIFY2(w, qPrintable(name));
            // isEnabled is also false when a parent widget is disabled, so the row checks what the
            // user really gets and not only the field's own flag.
            QCOMPARE(w->isEnabled(), enabled);
            QCOMPARE(w->toolTip(), tooltip);
        }
    }

    void preambleIndexRowLabel()
    {
        ConfigPage p;
        // The label's object name is "labelRow" followed by the name of its field.
        auto *label = p.child<QLabel>(QStringLiteral("labelRowspinBoxPreambleIndex"));
        // Before anything has been read the label already says read-only, which matches the
        // disabled field of an unknown role.
        QCOMPARE(label->text(), QStringLiteral("[Readonly（只读）] nPreambleIndex（前导码索引）"));
        p.controller->onUwbConfigReadData(representableConfig(0));
        QCOMPARE(label->text(), QStringLiteral("[Editable（可编辑）] nPreambleIndex（前导码索引）"));
        p.controller->onUwbConfigReadData(representableConfig(5)); // unknown role
        QCOMPARE(label->text(), QStringLiteral("[Readonly（只读）] nPreambleIndex（前导码索引）"));
        // This field was enabled by role 0 just before, so it shows that device type 5 takes the
        // whole form back to the unknown state and not just the label.
        QVERIFY(!p.child<QWidget>(QStringLiteral("spinBoxRespMacAddr"))->isEnabled());
    }

    // ---- communication frequency ----

    void frequencyOptions_data()
    {
        // selectedBefore is the frequency chosen before n is set; highestEnabled is the largest
        // entry that stays selectable afterwards.
        QTest::addColumn<int>("role");
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("selectedBefore");
        QTest::addColumn<int>("highestEnabled");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("tooltip");
        const QString anchor = QStringLiteral("RESP anchor: all communication frequencies are available（基站：全部通讯频率可选）");
        const QString one = QStringLiteral("1 device: all communication frequencies are available（单设备：全部通讯频率可选）");
        // Limits by responder count in these rows: up to 1 gives 100 Hz, 2 gives 60, 3 and 4 give
        // 40, 5 gives 30. Here 50 lies above 40 and is lowered to it.
        QTest::newRow("init 3 from 50") << 1 << 3 << 50 << 40 << 40 << "3 devices: maximum 40 Hz（3 台设备：最高 40 Hz）";
        QTest::newRow("init 1 from 100") << 1 << 1 << 100 << 100 << 100 << one;
        // No responder counts as one device, down to the tooltip. A selection within the limit, 80
        // here and 20 with four devices, stays as it is.
        QTest::newRow("init 0 from 80") << 1 << 0 << 80 << 100 << 80 << one;
        QTest::newRow("init 2 from 100") << 1 << 2 << 100 << 60 << 60 << "2 devices: maximum 60 Hz（2 台设备：最高 60 Hz）";
        QTest::newRow("init 5 from 60") << 1 << 5 << 60 << 30 << 30 << "5 devices: maximum 30 Hz（5 台设备：最高 30 Hz）";
        QTest::newRow("init 4 from 20") << 1 << 4 << 20 << 40 << 20 << "4 devices: maximum 40 Hz（4 台设备：最高 40 Hz）";
        // The count limits only INIT: RESP keeps 100 Hz with 15 responders, and the unknown role
        // below behaves the same and shows the RESP text.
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
        // Sets the role through the combo box itself, without a read configuration, so only the
        // limit logic is at work.
        deviceType->setCurrentIndex(deviceType->findData(role));
        // Zero responders lift the limit, so that selectedBefore, up to 100 Hz, is an enabled
        // choice when it is set on the next line.
        maxResp->setValue(0);
        hz->setCurrentIndex(hz->findData(selectedBefore));
        maxResp->setValue(n); // value-changed runs the refresh
        // In the row with n = 0 the spin box already holds 0 and signals no change, so this call
        // does the refresh. In the other rows it is a second run, which must not alter the result.
        p.controller->refreshCommunicationHzOptions();
        // Frequencies above the limit are disabled, not removed, so the list keeps its nine
        // entries.
        QCOMPARE(hz->count(), 9);
        QCOMPARE(hz->currentData().toInt(), selected);
        QCOMPARE(hz->toolTip(), tooltip);
        for (int i = 0; i < hz->count(); ++i) {
            const int f = hz->itemData(i).toInt();
            QCOMPARE(hz->itemText(i), QStringLiteral("%1 Hz").arg(f));
            // QComboBox has no call to ask whether an entry is enabled; the state is in the item
            // flags of its model.
            const bool enabled = hz->model()->flags(hz->model()->index(i, 0)).testFlag(Qt::ItemIsEnabled);
            QCOMPARE(enabled, f <= highestEnabled);
        }
    }

    void frequencyDoesNotMoveBackUp()
    {
        ConfigPage p;
        QVariantMap config = representableConfig(1);
        // Two responders allow up to 60 Hz, so the 60 Hz read below is kept: 1000 / 60 = 16.7,
        // rounded to 17 ms.
        config.insert(k::maxRespNumber, 2);
        config.insert(k::rangingTimeInterval, uint(17)); // 60 Hz
        p.controller->onUwbConfigReadData(config);
        auto *hz = p.child<QComboBox>(QStringLiteral("comboBoxCommunicationHz"));
        auto *maxResp = p.child<QSpinBox>(QStringLiteral("spinBoxMaxRespNumber"));
        QCOMPARE(hz->currentData().toInt(), 60);
        // Five responders allow 30 Hz, which pulls the selection down at once.
        maxResp->setValue(5);
        QCOMPARE(hz->currentData().toInt(), 30);
        // With two responders 60 Hz is allowed again, but the earlier choice is not restored; the
        // user has to raise it.
        maxResp->setValue(2);
        QCOMPARE(hz->currentData().toInt(), 30);
        // A frequency above the tag's limit is lowered when it is read.
        config.insert(k::maxRespNumber, 3);
        config.insert(k::rangingTimeInterval, uint(10)); // 100 Hz
        p.controller->onUwbConfigReadData(config);
        QCOMPARE(hz->currentData().toInt(), 40);
        // The lowered frequency is what gets collected: 1000 / 40 = 25 ms, not the 10 ms that were
        // read.
        QCOMPARE(p.controller->collectConfigMap().value(k::rangingTimeInterval).toUInt(), 25u);
    }

};

// Starts a full QApplication, which the widgets of the form need.
QTEST_MAIN(TestConfigFormRoles)
#include "tst_configformroles.moc"
