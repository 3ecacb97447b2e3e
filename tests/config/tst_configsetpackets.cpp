// What reaches the module: the SET packets the serial side's own builder makes from the map an
// apply emits, after the page showed a configuration read from the module.

#include "config/uwbconfigpagecontroller.h"
#include "link/configkeys.h"
#include "link/layouts.h"
#include "link/setpackets.h"
#include "configcompare.h"
#include "configpagefixture.h"
#include "configsamples.h"

#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

using configtest::ConfigPage;
using configtest::withEntry;
namespace k = uwb::key;

namespace {

// Edits one widget the way a user would leave it: "name" or "table:row:column".
bool edit(ConfigPage &p, const QString &target, const QString &value)
{
    // "tableWidgetTargets:1:1" splits into three parts, row 1 and column 1, while a plain name
    // such as "spinBoxTxPower" stays one part and is looked up as it is.
    const QStringList parts = target.split(QLatin1Char(':'));
    QWidget *w = p.child<QWidget>(parts.first());
    if (auto *t = qobject_cast<QTableWidget *>(w)) {
        // item() gives null for a cell that holds no item, so a target must name a cell the page
        // has already filled.
        t->item(parts.value(1).toInt(), parts.value(2).toInt())->setText(value);
        return true;
    }
    if (auto *spin = qobject_cast<QSpinBox *>(w)) {
        // setValue() clamps to the spin box's range without a word, so a value outside it would
        // reach the packet as the nearest limit.
        spin->setValue(value.toInt());
        return true;
    }
    if (auto *combo = qobject_cast<QComboBox *>(w)) {
        // Looks the entry up by its data, not by the text it shows. When no entry carries the
        // number, findData() gives -1, which clears the selection and makes the edit report
        // failure.
        combo->setCurrentIndex(combo->findData(value.toInt()));
        return combo->currentIndex() >= 0;
    }
    if (auto *line = qobject_cast<QLineEdit *>(w)) {
        line->setText(value);
        return true;
    }
    // Reached for a kind of widget not handled above and also for a null one, since qobject_cast
    // passes null through. The caller's QVERIFY then stops the row.
    return false;
}

// Callers vary only the override: the map an apply emitted, a map edited by hand, or the base
// itself, which gives the packets of an untouched configuration to compare with.
QVector<uwb::SetPacket> packetsFor(const QVariantMap &base, const QVariantMap &override)
{
    return uwb::buildSetPackets(base, uwb::mergeConfig(base, override));
}

} // namespace

// The tests compare packet bytes, not maps, so a difference in how the form stores a value counts
// only when it would change what is sent.
class TestConfigSetPackets : public QObject
{
    Q_OBJECT

private slots:
    // Each row edits one widget and names the map key and value that edit must produce. The 0x07,
    // 0x0C and 0x0A rows need role 0, because the page refuses those applies for role 1.
    void oneEditChangesOnlyItsField_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("expected");
        // Taken for role 0, also for the target row that runs with role 1. That row therefore
        // relies on both sample roles carrying the same target list.
        const QVariantMap base = configtest::representableConfig(0);
        QTest::newRow("0x04 preamble index") << 0 << "pushButtonApplyMacAddr" << 0x04 << "spinBoxPreambleIndex" << "11"
                                             << QString(k::nPreambleIndex) << QVariant(11);
        QTest::newRow("0x05 target index") << 1 << "pushButtonApplyTargetList" << 0x05 << "tableWidgetTargets:1:1"
                                           << "-5" << QString(k::targets)
                                           << QVariant(withEntry(base.value(k::targets).toList(), 1,
                                                                 k::entry::preambleIndex, -5));
        QTest::newRow("0x05 responders") << 1 << "pushButtonApplyTargetList" << 0x05 << "spinBoxMaxRespNumber" << "2"
                                         << QString(k::maxRespNumber) << QVariant(2);
        QTest::newRow("0x06 txPower") << 0 << "pushButtonApplyRangingParam" << 0x06 << "spinBoxTxPower" << "20"
                                      << QString(k::txPower) << QVariant(20);
        // The one row where the number picked differs from the number stored: the entry with data
        // 80 must arrive as 13 under rangingTimeInterval.
        QTest::newRow("0x06 frequency") << 0 << "pushButtonApplyRangingParam" << 0x06 << "comboBoxCommunicationHz"
                                        << "80" << QString(k::rangingTimeInterval) << QVariant(13u);
        QTest::newRow("0x0E antenna B") << 0 << "pushButtonApplyAntennaParam" << 0x0E << "spinBoxRxAntIdB" << "3"
                                        << QString(k::rxAntIdB) << QVariant(3);
        // Edits column 1 of table row 3, and the next row edits column 0 of table row 2, so
        // between them both the delta phase and the angle column are covered.
        QTest::newRow("0x07 delta phase") << 0 << "pushButtonApplyAoaLut" << 0x07 << "tableWidgetAoaLut:3:1" << "1234"
                                          << QString(k::aoaLut)
                                          << QVariant(withEntry(base.value(k::aoaLut).toList(), 3,
                                                                k::entry::deltaPhase, 1234));
        QTest::newRow("0x0C angle") << 0 << "pushButtonApplyEleLut" << 0x0C << "tableWidgetEleLut:2:0" << "-2600"
                                    << QString(k::eleLut)
                                    << QVariant(withEntry(base.value(k::eleLut).toList(), 2, k::entry::angleX100,
                                                          -2600));
        QTest::newRow("0x0D segment length") << 0 << "pushButtonApplyStsParam" << 0x0D << "comboBoxStsSegmentLen"
                                             << "4" << QString(k::stsSegmentLen) << QVariant(4);
        QTest::newRow("0x08 iv") << 0 << "pushButtonApplyStsKeyIv" << 0x08 << "lineEditStsIv"
                                 << "00112233445566770000000000000000" << QString(k::nStsIvHex)
                                 << QVariant(QStringLiteral("00112233445566770000000000000000"));
        QTest::newRow("0x0A filter") << 0 << "pushButtonApplyFilterCoeff" << 0x0A << "spinBoxFilterCoeffX1000"
                                     << "500" << QString(k::filterCoeffX1000) << QVariant(500);
    }
    // Builds three packet sets from the same read: what the page's apply leads to, what the
    // expected map leads to, and what no edit leads to. The first must equal the second everywhere
    // and differ from the third only in the edited command.
    void oneEditChangesOnlyItsField()
    {
        QFETCH(int, role);
        QFETCH(QString, button);
        QFETCH(int, command);
        QFETCH(QString, target);
        QFETCH(QString, value);
        QFETCH(QString, key);
        QFETCH(QVariant, expected);
        // The configuration the serial side holds after the read.
        const QVariantMap read = configtest::representableConfig(role);
        ConfigPage p;
        QSignalSpy applies(p.controller, &UwbConfigPageController::requestApplyConfigPacket);
        // The click comes first because a result counts only while a read is pending. Without an
        // accepted result the apply button below would be blocked and nothing emitted.
        p.read->click();
        p.controller->onUwbConfigReadData(read);
        p.controller->onUwbConfigReadResult(true, QStringLiteral("Read config success"));
        // Must follow the read data, which fills the form and would overwrite an earlier edit.
        QVERIFY(edit(p, target, value));
        p.child<QPushButton>(button)->click();
        // A failed QCOMPARE leaves the function, so first() below is never called on an empty
        // list.
        QCOMPARE(applies.size(), 1);
        QCOMPARE(int(applies.first().at(1).value<uchar>()), command);

        const QVector<uwb::SetPacket> sent = packetsFor(read, applies.first().at(0).toMap());
        QVariantMap edited = read;
        edited.insert(key, expected);
        const QVector<uwb::SetPacket> wanted = packetsFor(read, edited);
        const QVector<uwb::SetPacket> unchanged = packetsFor(read, read);
        // Also guards the loops below, which index nine packets in each set.
        QCOMPARE(sent.size(), 9);
        for (int i = 0; i < 9; ++i)
            QVERIFY2(sent.at(i).bytes == wanted.at(i).bytes, qPrintable(sent.at(i).name));
        // Without the next check, a row whose new value equals the one read would pass while
        // testing nothing. The loop after it holds the other eight packets to their unedited
        // bytes.
        const int index = uwb::setPacketIndexForCommand(quint8(command));
        QVERIFY(sent.at(index).bytes != unchanged.at(index).bytes); // the edit reached its command
        for (int i = 0; i < 9; ++i) {
            if (i != index)
                QVERIFY2(sent.at(i).bytes == unchanged.at(i).bytes, qPrintable(sent.at(i).name));
        }
    }

    void unchangedReadGoesBackUnchanged_data()
    {
        QTest::addColumn<int>("role");
        QTest::newRow("resp") << 0;
        QTest::newRow("init") << 1;
    }
    // Takes the map straight from the form with collectConfigMap(). No apply is involved, so the
    // read needs no success result here.
    void unchangedReadGoesBackUnchanged()
    {
        QFETCH(int, role);
        const QVariantMap read = configtest::representableConfig(role);
        ConfigPage p;
        p.read->click();
        p.controller->onUwbConfigReadData(read);
        const QVector<uwb::SetPacket> sent = packetsFor(read, p.controller->collectConfigMap());
        const QVector<uwb::SetPacket> unchanged = packetsFor(read, read);
        for (int i = 0; i < 9; ++i)
            QVERIFY2(sent.at(i).bytes == unchanged.at(i).bytes, qPrintable(sent.at(i).name));
    }

    // A code the form cannot show goes back as the code of the rate text it shows.
    void dataRate13IsSentBackAs14()
    {
        QVariantMap read = configtest::representableConfig(0);
        // Code 13 has no text of its own in the form. It is shown as "6.8 Mbps", and that text
        // goes back as 14.
        read.insert(k::dataRate, 13);
        ConfigPage p;
        QSignalSpy applies(p.controller, &UwbConfigPageController::requestApplyConfigPacket);
        p.read->click();
        p.controller->onUwbConfigReadData(read);
        p.controller->onUwbConfigReadResult(true, QStringLiteral("Read config success"));
        QCOMPARE(p.dataRate->currentText(), QStringLiteral("6.8 Mbps"));
        QCOMPARE(p.prf->currentText(), QStringLiteral("BPRF"));
        p.button("pushButtonApplyRangingParam")->click();
        QCOMPARE(applies.size(), 1);
        const QVector<uwb::SetPacket> sent = packetsFor(read, applies.first().at(0).toMap());
        // In this packet byte 20 carries txPower and byte 21 the data rate. The casts fix the
        // sign, since plain char may be signed or not: txPower is read as signed, the rate as
        // unsigned.
        const QByteArray ranging = sent.at(uwb::setPacketIndexForCommand(0x06)).bytes;
        QCOMPARE(int(quint8(ranging.at(21))), 14);
        QCOMPARE(int(qint8(ranging.at(20))), 12); // txPower as read
        // Built from the read map alone, the packet still carries 13, so the 14 above came from
        // the form and not from the packet builder.
        QCOMPARE(packetsFor(read, read).at(2).bytes.at(21), char(13));
    }
};

// The page is made of widgets, which need a QApplication. QTEST_MAIN creates one when Qt Widgets
// is in use.
QTEST_MAIN(TestConfigSetPackets)
#include "tst_configsetpackets.moc"
