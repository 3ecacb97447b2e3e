// The configuration form's model without any widget: reset, the fill and collect rules, the
// export document and the import's refusal of values outside their field's type.

#include "configsamples.h"

#include "config/configfields.h"
#include "config/configfiles.h"
#include "config/configimport.h"
#include "config/configmodel.h"
#include "link/configkeys.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using uwb::config::ConfigModel;
namespace k = uwb::key;

namespace {

// Fills a ConfigModel from variant maps and compares what collect gives back, which shows how each
// value is clamped, matched to a choice or kept. This helper fills twice, first with the map read
// before and then with the one under test, so a kept value can be told from a new one; the default
// empty first map leaves the reset defaults in place. Other tests check the exported document and
// the file reader, which refuses wrongly typed values before a fill could adjust them.
QVariantMap filledThenCollected(const QVariantMap &map, const QVariantMap &before = {})
{
    ConfigModel m;
    m.fill(before);
    m.fill(map);
    return m.collect();
}

// A missing list or a row past its end gives an empty map, not a crash, because value() falls back
// to a default QVariant at each step.
QVariantMap targetEntry(const QVariantMap &collected, int row)
{
    return collected.value(k::targets).toList().value(row).toMap();
}

} // namespace

class TestConfigModel : public QObject
{
    Q_OBJECT

private slots:
    void resetGivesTheFormDefaults()
    {
        // A newly constructed model already holds the defaults, so no reset call comes first. The
        // role starts at -1, which is neither of the two roles, 0 and 1.
        const QVariantMap c = ConfigModel().collect();
        QCOMPARE(c.value(k::deviceType).toInt(), -1);
        QCOMPARE(c.value(k::rangingTimeInterval).toUInt(), 20u); // 50 Hz
        QCOMPARE(c.value(k::retryBackoffMaxMs).toULongLong(), 5ull);
        QCOMPARE(c.value(k::dstwrRespTimeDelay).toULongLong(), 499200ull);
        QCOMPARE(c.value(k::uartProtocolVersion).toInt(), 1);
        QCOMPARE(c.value(k::switchAnt0Io).toInt(), 4);
        QCOMPARE(c.value(k::nChannel).toInt(), 0);
        QCOMPARE(c.value(k::dataRate).toInt(), 14);    // the text "0"
        QCOMPARE(c.value(k::nPreambleLen).toInt(), 4); // the text "0"
        QCOMPARE(c.value(k::nStsIvHex).toString(), QLatin1String(uwb::config::kDefaultStsIvHex));
        QCOMPARE(c.value(k::targets).toList().size(), 15);
        QCOMPARE(c.value(k::aoaLut).toList().size(), 21);
        QCOMPARE(c.value(k::rssiLutMixer).toList().size(), 5);
        QCOMPARE(c.size(), 45);
    }

    void fillThenCollectGivesTheMapBack()
    {
        for (int role : {0, 1}) {
            const QVariantMap map = configtest::representableConfig(role);
            // Both sides are compared as JSON text, where an int and an unsigned of the same value
            // are written alike, so the integer type a map happens to hold does not matter.
            QCOMPARE(QJsonDocument::fromVariant(filledThenCollected(map)).toJson(),
                     QJsonDocument::fromVariant(configtest::collectedFrom(map)).toJson());
        }
    }

    void fillRules_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("collected");
        // An interval is matched to the offered rate whose period rounds to it: 1000/30 = 33.3
        // gives 33, 1000/60 = 16.7 gives 17 and 1000/80 = 12.5 gives 13. Dividing back would miss,
        // since 1000/17 is 58.8.
        QTest::newRow("33 ms is 30 Hz") << QString(k::rangingTimeInterval) << QVariant(33u) << QVariant(33u);
        QTest::newRow("17 ms is 60 Hz") << QString(k::rangingTimeInterval) << QVariant(17u) << QVariant(17u);
        QTest::newRow("13 ms is 80 Hz") << QString(k::rangingTimeInterval) << QVariant(13u) << QVariant(13u);
        QTest::newRow("15 ms matches nothing") << QString(k::rangingTimeInterval) << QVariant(15u) << QVariant(20u);
        QTest::newRow("dataRate 25") << QString(k::dataRate) << QVariant(25) << QVariant(14);
        QTest::newRow("dataRate 12") << QString(k::dataRate) << QVariant(12) << QVariant(18);
        QTest::newRow("channel 7") << QString(k::nChannel) << QVariant(7) << QVariant(7);
        QTest::newRow("preamble length 5") << QString(k::nPreambleLen) << QVariant(5) << QVariant(6);
        QTest::newRow("entry count clamped") << QString(k::nAoaLutEntryCnt) << QVariant(30) << QVariant(21);
        QTest::newRow("responders clamped") << QString(k::maxRespNumber) << QVariant(20) << QVariant(15);
        // This address stops at the field's maximum and does not wrap: the low 16 bits of 70000
        // would be 4464. The MACs in the targets table follow the other rule and are cut to their
        // low 16 bits.
        QTest::newRow("MAC clamped") << QString(k::initMacAddr) << QVariant(70000) << QVariant(65535);
        QTest::newRow("index clamped low") << QString(k::nPreambleIndex) << QVariant(-500) << QVariant(-128);
        QTest::newRow("unknown role kept") << QString(k::deviceType) << QVariant(5) << QVariant(0);
        QTest::newRow("IV trimmed") << QString(k::nStsIvHex) << QVariant(QStringLiteral("  AB12  "))
                                    << QVariant(QStringLiteral("AB12"));
        QTest::newRow("empty IV kept") << QString(k::nStsIvHex) << QVariant(QString())
                                       << QVariant(QStringLiteral("0000000000000000A1B2C3D41F2E3D4C"));
        // The value under this key is not what comes back: 3 goes in and 0 comes out, because the
        // collected value follows antenna A's setting.
        QTest::newRow("rxAntId follows A") << QString(k::rxAntId) << QVariant(3) << QVariant(0);
    }

    void fillRules()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(QVariant, collected);
        // Over a read map, so that "kept" means the value read before.
        QVariantMap before = configtest::representableConfig(0);
        // Fixes the interval at 20 ms, the value that the row for 15 ms expects to get back.
        before.insert(k::rangingTimeInterval, 20u);
        QVariantMap map = before;
        map.insert(key, value);
        QCOMPARE(filledThenCollected(map, before).value(key), collected);
    }

    void aTagIsLimitedByItsResponders()
    {
        // Role 1 is the tag, whose rate depends on the number of responders. With three of them
        // 100 Hz is lowered to 40 Hz, so 1000/40 = 25 ms is collected in place of the 10 ms filled
        // in.
        QVariantMap map = configtest::representableConfig(1);
        map.insert(k::maxRespNumber, 3);
        map.insert(k::rangingTimeInterval, 10u); // 100 Hz: more than three anchors allow
        QCOMPARE(filledThenCollected(map).value(k::rangingTimeInterval).toUInt(), 25u); // 40 Hz
    }

    void shortListsKeepTheRestOfTheTable()
    {
        const QVariantMap before = configtest::representableConfig(0);
        QVariantMap map = before;
        QVariantList targets;
        for (int i = 0; i < 3; ++i)
            targets.append(QVariantMap{{k::entry::mac, 0x1ABCD + i}, {k::entry::preambleIndex, 5}});
        map.insert(k::targets, targets);
        // Three values where the form holds four. Unlike the targets table, which takes the rows
        // it is given and keeps the others, this list is ignored as a whole when it is short.
        map.insert(k::nRfGainOffset, configtest::ints({9, 9, 9}));
        const QVariantMap c = filledThenCollected(map, before);
        QCOMPARE(targetEntry(c, 0).value(k::entry::mac).toInt(), 0xABCD); // low 16 bits
        QCOMPARE(targetEntry(c, 2).value(k::entry::preambleIndex).toInt(), 5);
        QCOMPARE(targetEntry(c, 3), before.value(k::targets).toList().at(3).toMap());
        QCOMPARE(c.value(k::nRfGainOffset), before.value(k::nRfGainOffset));
    }

    void emptyMapChangesNothing()
    {
        ConfigModel m;
        m.fill(configtest::representableConfig(0));
        const QVariantMap before = m.collect();
        // False tells the caller that there was nothing to fill from. The summary's EUI survives
        // as well as the collected values.
        QVERIFY(!m.fill({}));
        QCOMPARE(m.collect(), before);
        QCOMPARE(m.summary().eui, QStringLiteral("70B3D5F1C2A40017"));
    }

    void exportDocumentHoldsEveryKeyButTheStsKey()
    {
        ConfigModel m;
        m.fill(configtest::representableConfig(0));
        const QDateTime at(QDate(2026, 3, 4), QTime(5, 6, 7));
        const QByteArray doc = m.exportDocument(at);
        const QJsonObject o = QJsonDocument::fromJson(doc).object();
        QCOMPARE(o.size(), 46);
        QVERIFY(!o.contains(k::nStsKeyHex));
        // Looks for the key's digits in the raw bytes too, so the key cannot slip out under
        // another name.
        QVERIFY(!doc.contains("14EC3F9A27D05B8861C2E79340AF1D65"));
        QCOMPARE(o.value(QStringLiteral("_exportedAt")).toString(), QStringLiteral("2026-03-04T05:06:07"));
        // QJsonObject keeps its keys sorted, and the underscore sorts before lower-case letters,
        // which puts the export time first.
        QVERIFY(doc.startsWith("{\n    \"_exportedAt\""));
        // The collected map still holds the STS key, so it is configFileDocument that leaves it
        // out.
        QCOMPARE(doc, uwb::config::configFileDocument(m.collect(), at));
    }

    void importRefusesValuesOutsideTheirType_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("fields"); // empty: accepted
        QTest::newRow("wraps past int") << QByteArray("{\"txPower\": 99999999999}")
                                        << "txPower: outside -2147483648..2147483647";
        QTest::newRow("below int") << QByteArray("{\"nPreambleIndex\": -2147483649}")
                                   << "nPreambleIndex: outside -2147483648..2147483647";
        // One of the values that a plain 32-bit conversion would turn into a believable number:
        // 4294967317 - 4294967296 = 21.
        QTest::newRow("past unsigned") << QByteArray("{\"rxAntDelay\": 4294967317}")
                                       << "rxAntDelay: outside 0..4294967295";
        QTest::newRow("negative unsigned") << QByteArray("{\"retryBackoffMaxMs\": -1}")
                                           << "retryBackoffMaxMs: outside 0..4294967295";
        QTest::newRow("huge") << QByteArray("{\"filterCoeffX1000\": 1e30}")
                              << "filterCoeffX1000: outside -2147483648..2147483647";
        QTest::newRow("role as text") << QByteArray("{\"deviceType\": \"INIT\"}") << "deviceType: not a number";
        QTest::newRow("fraction") << QByteArray("{\"txPower\": 2.5}") << "txPower: not a whole number";
        QTest::newRow("null") << QByteArray("{\"maxRespNumber\": null}") << "maxRespNumber: not a number";
        QTest::newRow("IV as number") << QByteArray("{\"nStsIvHex\": 12}") << "nStsIvHex: not a text";
        QTest::newRow("list as number") << QByteArray("{\"aoaLut\": 3}") << "aoaLut: not a list";
        // The empty object in front is accepted, so an entry may lack its members. Indexes in the
        // message count from 0.
        QTest::newRow("entry not an object") << QByteArray("{\"targets\": [{}, 4]}") << "targets[1]: not an object";
        QTest::newRow("entry value") << QByteArray("{\"eleLut\": [{\"angleX100\": 1.5}]}")
                                     << "eleLut[0].angleX100: not a whole number";
        // The file check uses the full unsigned range here, not 16 bits. A wider MAC such as
        // 0x1ABCD therefore passes the import and is cut later by the fill.
        QTest::newRow("target MAC past unsigned") << QByteArray("{\"targets\": [{\"mac\": -1}]}")
                                                  << "targets[0].mac: outside 0..4294967295";
        QTest::newRow("list element") << QByteArray("{\"rssiLutS1\": [1, \"x\", 3]}") << "rssiLutS1[1]: not a number";
        QTest::newRow("all named at once")
            << QByteArray("{\"deviceType\": \"INIT\", \"txPower\": 2.5, \"rxAntDelay\": -1}")
            << "deviceType: not a number; txPower: not a whole number; rxAntDelay: outside 0..4294967295";
        // In their type: clamped, matched or kept by the fill rules, as before.
        QTest::newRow("clamped spin value") << QByteArray("{\"maxRespNumber\": 20}") << "";
        QTest::newRow("whole double") << QByteArray("{\"txPower\": 2.0}") << "";
        QTest::newRow("largest unsigned") << QByteArray("{\"txAntDelay\": 4294967295}") << "";
        QTest::newRow("unknown role number") << QByteArray("{\"deviceType\": 7}") << "";
        QTest::newRow("short list") << QByteArray("{\"nRfGainOffset\": [1, 2, 3]}") << "";
        QTest::newRow("keys the form ignores") << QByteArray("{\"euiHex\": 5, \"_schema\": 1, \"x\": []}") << "";
        // The table takes three values, so the text in fourth place is never looked at.
        QTest::newRow("elements beyond the table") << QByteArray("{\"rssiLutS1\": [1, 2, 3, \"x\"]}") << "";
    }

    void importRefusesValuesOutsideTheirType()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, fields);
        const uwb::config::ConfigFileRead read = uwb::config::readConfigFileDocument(json);
        if (fields.isEmpty()) {
            QVERIFY2(read.ok, qPrintable(read.status));
            return;
        }
        QVERIFY(!read.ok);
        // A refused file hands back no values at all, not even the ones that fitted, so a caller
        // has nothing to fill from by mistake.
        QVERIFY(read.map.isEmpty());
        QCOMPARE(read.status, QStringLiteral("配置文件字段无效，未导入: %1").arg(fields));
        QCOMPARE(read.statusMs, 4000);
    }
};

QTEST_GUILESS_MAIN(TestConfigModel)
#include "tst_configmodel.moc"
