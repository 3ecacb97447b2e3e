// Fill and collect on the real form: the contract keys and types, and what one read key
// comes back as, for every key.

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

// Checks the way of a configuration through the real form: onUwbConfigReadData fills the widgets
// and collectConfigMap builds a map from them again. The data-driven test changes one key of a
// role 0 sample and compares both that key and all the others after the round trip, so side
// effects show up as well. Other tests look at the shown texts, at an empty map and at the hidden
// key field. Each test starts from its own page, and values the form does not accept fall back to
// what the reset left there.
class TestConfigFormTransfer : public QObject
{
    Q_OBJECT

private slots:
    // ---- fill and collect ----

    void collectHasTheContractKeysAndTypes()
    {
        ConfigPage p;
        // Collected from a page that has read nothing, so the values further down are the form's
        // defaults.
        const QVariantMap collected = p.controller->collectConfigMap();
        QStringList expected = configtest::collectedFrom(representableConfig(0)).keys();
        // QVariantMap keeps its keys sorted, so the two key lists can be compared directly.
        QCOMPARE(collected.keys(), expected);
        QCOMPARE(collected.size(), 45);
        // Keys whose values must come back as 64-bit unsigned numbers. Any key not named in these
        // sets or in the loop below has to be a plain int.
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
            // Compares the stored type itself, since toInt and its relatives convert silently and
            // would hide a wrong one.
            QVERIFY2(it.value().typeId() == type, qPrintable(it.key()));
        }
        // The lists have their full length even on an unfilled form, so a reader can count on 15
        // targets and 21 LUT rows.
        QCOMPARE(collected.value(k::targets).toList().size(), 15);
        QCOMPARE(collected.value(k::aoaLut).toList().size(), 21);
        QCOMPARE(collected.value(k::eleLut).toList().size(), 21);
        QCOMPARE(collected.value(k::rssiLutMixer).toList().size(), 5);
        QCOMPARE(collected.value(k::rssiLutS2).toList().size(), 3);
        QCOMPARE(collected.value(k::nRfGainOffset).toList().size(), 4);
        // Defaults after the reset.
        QCOMPARE(collected.value(k::deviceType).toInt(), -1);
        // 20 ms is the 50 Hz default that an unmatched interval falls back to in the fill test.
        QCOMPARE(collected.value(k::rangingTimeInterval).toUInt(), 20u);
        QCOMPARE(collected.value(k::retryBackoffMaxMs).toULongLong(), 5ull);
        QCOMPARE(collected.value(k::dstwrRespTimeDelay).toULongLong(), 499200ull);
        QCOMPARE(collected.value(k::uartProtocolVersion).toInt(), 1);
        QCOMPARE(collected.value(k::switchAnt0Io).toInt(), 4);
        QCOMPARE(collected.value(k::nChannel).toInt(), 0);
        QCOMPARE(collected.value(k::dataRate).toInt(), 14);
        QCOMPARE(collected.value(k::nPreambleLen).toInt(), 4);
        // Only the length is checked here, 32 characters each.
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
        // One row per key with its sample value: whatever the sample holds must come back
        // unchanged.
        for (auto it = base.begin(); it != base.end(); ++it)
            QTest::addRow("same %s", qPrintable(it.key())) << it.key() << it.value() << it.value();

        // Several read rates fold into one: 0, 13 and 25 come back as 14, while 1 and 12 come back
        // as 18. 17 passes through as it is.
        QTest::newRow("dataRate 13") << QString(k::dataRate) << QVariant(13) << QVariant(14);
        QTest::newRow("dataRate 12") << QString(k::dataRate) << QVariant(12) << QVariant(18);
        QTest::newRow("dataRate 0") << QString(k::dataRate) << QVariant(0) << QVariant(14);
        QTest::newRow("dataRate 1") << QString(k::dataRate) << QVariant(1) << QVariant(18);
        QTest::newRow("dataRate 25") << QString(k::dataRate) << QVariant(25) << QVariant(14);
        QTest::newRow("dataRate 17") << QString(k::dataRate) << QVariant(17) << QVariant(17);
        // Intervals are whole milliseconds of a frequency: 1000 / 30 = 33.3 gives 33, and 1000 /
        // 80 = 12.5 gives 13.
        QTest::newRow("interval 33") << QString(k::rangingTimeInterval) << QVariant(33u) << QVariant(33u);
        QTest::newRow("interval 13") << QString(k::rangingTimeInterval) << QVariant(13u) << QVariant(13u);
        QTest::newRow("interval 14") << QString(k::rangingTimeInterval) << QVariant(14u) << QVariant(14u);
        // 1000 / 15 is 66.7 Hz, which no entry stands for, so the 50 Hz from the reset stays and
        // 20 ms come back.
        QTest::newRow("interval 15 keeps 50 Hz") << QString(k::rangingTimeInterval) << QVariant(15u) << QVariant(20u);
        QTest::newRow("preamble 5") << QString(k::nPreambleLen) << QVariant(5) << QVariant(6);
        QTest::newRow("preamble 8") << QString(k::nPreambleLen) << QVariant(8) << QVariant(8);
        // From here to the filter row, numbers outside a field's range are cut to its nearest end:
        // 30 to 21, 20 to 15, -6 to 0, 99 to 63. They are neither refused nor wrapped.
        QTest::newRow("aoa count 30") << QString(k::nAoaLutEntryCnt) << QVariant(30) << QVariant(21);
        QTest::newRow("maxResp 20") << QString(k::maxRespNumber) << QVariant(20) << QVariant(15);
        QTest::newRow("txPower -6") << QString(k::txPower) << QVariant(-6) << QVariant(0);
        QTest::newRow("txPower 99") << QString(k::txPower) << QVariant(99) << QVariant(63);
        QTest::newRow("uart 2") << QString(k::uartProtocolVersion) << QVariant(2) << QVariant(1);
        QTest::newRow("filter 1500") << QString(k::filterCoeffX1000) << QVariant(1500) << QVariant(1000);
        // A value with no entry in the combo box leaves the selection of the reset alone, here 4
        // and in the next row 0.
        QTest::newRow("switch io 12 keeps 4") << QString(k::switchAnt0Io) << QVariant(12) << QVariant(4);
        QTest::newRow("sts mode 9 keeps first") << QString(k::nStsMode) << QVariant(9) << QVariant(0);
        // Unlike the switch pin, an unlisted channel is kept; the form adds it as a new last
        // entry.
        QTest::newRow("channel 7") << QString(k::nChannel) << QVariant(7) << QVariant(7);
        // 2^32 - 1 does not fit a signed int, so this catches a detour through one on the way to
        // the 64-bit result.
        QTest::newRow("rx delay max") << QString(k::rxAntDelay) << QVariant(4294967295u)
                                      << QVariant(qulonglong(4294967295u));
        // Outer blanks are cut, but a short IV is not filled up to 32 digits.
        QTest::newRow("iv blanks") << QString(k::nStsIvHex) << QVariant(QStringLiteral("  00AB  "))
                                   << QVariant(QStringLiteral("00AB"));
        QTest::newRow("iv empty keeps default") << QString(k::nStsIvHex) << QVariant(QString())
                                                << QVariant(QString::fromLatin1(uwb::config::kDefaultStsIvHex));
        // The read value is not given back for this key: 3 goes in and 0 comes out.
        QTest::newRow("rxAntId follows A") << QString(k::rxAntId) << QVariant(3) << QVariant(0);
        // Only the low 16 bits of an address are kept: 0x1ABCD & 0xFFFF = 0xABCD. The other 14
        // entries must stay untouched.
        QTest::newRow("mac low 16 bits")
            << QString(k::targets) << QVariant(withEntry(base.value(k::targets).toList(), 4, k::entry::mac, 0x1ABCD))
            << QVariant(withEntry(base.value(k::targets).toList(), 4, k::entry::mac, 0xABCD));
        // The reserved number of a LUT row is not kept on the form, so the result equals the
        // unchanged sample, in which it is 0.
        QTest::newRow("aoa reserved comes back 0")
            << QString(k::aoaLut) << QVariant(withEntry(base.value(k::aoaLut).toList(), 2, k::entry::reserved, 7))
            << base.value(k::aoaLut);
        QTest::newRow("ele reserved comes back 0")
            << QString(k::eleLut) << QVariant(withEntry(base.value(k::eleLut).toList(), 0, k::entry::reserved, -3))
            << base.value(k::eleLut);
        // Four offsets are needed. With three the list is ignored as a whole, so none of 5, 6 or 7
        // appears among the zeros of the reset.
        QTest::newRow("gain offsets of 3 keep the reset")
            << QString(k::nRfGainOffset) << QVariant(configtest::ints({5, 6, 7}))
            << QVariant(configtest::ints({0, 0, 0, 0}));
        QVariantList threeTargets = base.value(k::targets).toList().mid(0, 3);
        // 99 must come back as it is; cells of the target table are not cut to a range as the spin
        // boxes are.
        threeTargets = withEntry(threeTargets, 0, k::entry::preambleIndex, 99);
        // The result has 15 entries again: rows 0 to 2 as read, rows 3 to 14 with the zeros of the
        // reset.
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
        // Without this click the rows that expect a kept value would rest on the state of a new
        // page instead of the reset.
        p.read->click(); // the reset a read starts with
        QVariantMap config = representableConfig(0);
        config.insert(key, input);
        p.controller->onUwbConfigReadData(config);
        const QVariantMap collected = p.controller->collectConfigMap();
        QVERIFY2(sameValue(collected.value(key), expected),
                 qPrintable(QStringLiteral("%1: got %2, expected %3")
                                .arg(key, describe(collected.value(key)), describe(expected))));
        // All other keys must still match the sample, so a field that changes a neighbour while
        // being filled is caught.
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
        // Remembered because a rate of 25 is shown as plain "enum=25" and must leave the PRF
        // choice as it was.
        const QString prfBefore = p.prf->currentText();
        p.controller->onUwbConfigReadData(config);
        QCOMPARE(p.dataRate->currentText(), QStringLiteral("enum=25"));
        QCOMPARE(p.prf->currentText(), prfBefore);
        // The same page and map are used again, so changes add up from read to read. Rate 12 does
        // set the PRF, to BPRF.
        config.insert(k::dataRate, 12);
        p.controller->onUwbConfigReadData(config);
        QCOMPARE(p.prf->currentText(), QStringLiteral("BPRF"));
        QCOMPARE(p.dataRate->currentText(), QStringLiteral("6.8 Mbps (PHR 850K)"));
        config.insert(k::nChannel, 7);
        p.controller->onUwbConfigReadData(config);
        QCOMPARE(p.channel->currentText(), QStringLiteral("7"));
        // The unlisted channel is appended, so its position is the last one.
        QCOMPARE(p.channel->findText(QStringLiteral("7")), p.channel->count() - 1);
        config.insert(k::nPreambleLen, 5);
        p.controller->onUwbConfigReadData(config);
        QCOMPARE(p.preamble->currentText(), QStringLiteral("128"));
        auto *targets = p.child<QTableWidget>(QStringLiteral("tableWidgetTargets"));
        // Table cells show addresses with a capital 0X, while the spin box at the end uses 0x;
        // both texts are fixed here.
        QCOMPARE(targets->item(0, 0)->text(), QStringLiteral("0X2001"));
        QCOMPARE(targets->item(0, 1)->text(), QStringLiteral("-10"));
        // Typed addresses are read at collect time. 0x00ab is hex 171 and 171 is decimal, but abc
        // without a prefix is no number and gives 0.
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
        // Role 1 differs from the default of -1, so a reset triggered by the empty map would show
        // in the comparison.
        p.controller->onUwbConfigReadData(representableConfig(1));
        const QVariantMap before = p.controller->collectConfigMap();
        p.controller->onUwbConfigReadData({});
        QCOMPARE(p.controller->collectConfigMap(), before);
        // The summary label is not part of the collected map and needs its own check.
        QCOMPARE(p.child<QLabel>(QStringLiteral("labelSummaryRole"))->text(), QStringLiteral("INIT(TAG)（标签）"));
    }

    void stsKeyFieldStaysHidden()
    {
        ConfigPage p;
        // Children of a window that is not shown are never visible, so without this the isVisible
        // check would pass for any field.
        p.window->show();
        p.controller->onUwbConfigReadData(representableConfig(0));
        auto *key = p.child<QLineEdit>(QStringLiteral("lineEditStsKey"));
        QVERIFY(key->isHidden());
        QVERIFY(!key->isVisible());
        // findChildren searches the window at every depth, so labels inside nested groups are
        // covered too.
        for (QLabel *label : p.window->findChildren<QLabel *>())
            QVERIFY(!label->text().contains(QStringLiteral("14EC3F9A27D05B8861C2E79340AF1D65")));
    }
};

// Runs the private slots in the order of their declaration, calling a _data slot before the test
// it belongs to.
QTEST_MAIN(TestConfigFormTransfer)
#include "tst_configformtransfer.moc"
