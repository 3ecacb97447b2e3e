// kavrelo-cli describe: every key a configuration file holds is described, with the units,
// ranges and codes of the tables the form is built from, and the packet that writes it.

#include "cli/clicommands.h"
#include "config/configdescribe.h"
#include "config/configmodel.h"

#include <QBuffer>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

QByteArray describe(const QStringList &options)
{
    QBuffer out;
    QBuffer err;
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    const uwb::cli::CliOutput io{out, err};
    if (uwb::cli::runCli(QStringList{"describe"} + options, io) != 0)
        return {};
    return out.data();
}

} // namespace

class TestCliDescribe : public QObject
{
    Q_OBJECT

private slots:
    // The keys of an exported file and the described ones are the same set.
    void everyKeyOfAFileIsDescribed()
    {
        const QJsonObject exported =
            QJsonDocument::fromJson(uwb::config::ConfigModel().exportDocument(QDateTime::currentDateTime())).object();
        QStringList fileKeys = exported.keys();
        fileKeys.removeAll(QStringLiteral("_schema"));
        fileKeys.removeAll(QStringLiteral("_exportedAt"));
        QStringList described;
        for (const QJsonValue &v : QJsonDocument::fromJson(describe({"--json"})).array())
            described.append(v.toObject().value(QStringLiteral("key")).toString());
        QVERIFY(!described.isEmpty());
        QCOMPARE(described.size(), QSet<QString>(described.begin(), described.end()).size());
        for (const QString &key : std::as_const(fileKeys))
            QVERIFY2(described.contains(key), qPrintable(key));
        QVERIFY(!described.contains(QStringLiteral("nStsKeyHex")));
        for (const uwb::config::ConfigKeyDescription &d : uwb::config::describeConfigKeys()) {
            QVERIFY2(!d.type.isEmpty() && !d.meaning.isEmpty(), qPrintable(d.key));
            // Read-only keys are named as such, never given a packet by mistake.
            QVERIFY(d.writtenBy.isEmpty() || d.writtenBy.contains(QLatin1String(" SET_")));
        }
    }

    void keys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("range");
        QTest::addColumn<QString>("code"); // one of its codes; empty: none
        QTest::addColumn<QString>("writtenBy");
        QTest::newRow("interval") << "rangingTimeInterval" << "ms" << "one of the codes" << "20 = 50 Hz"
                                  << "0x06 SET_RANGING_PARAM";
        QTest::newRow("data rate") << "dataRate" << "" << "" << "15 = HPRF 7.8 Mbps" << "0x06 SET_RANGING_PARAM";
        QTest::newRow("preamble length") << "nPreambleLen" << "" << "" << "6 = 128 symbols" << "";
        QTest::newRow("power") << "txPower" << "" << "0..63" << "" << "0x06 SET_RANGING_PARAM";
        QTest::newRow("filter") << "filterCoeffX1000" << "0.001" << "0..1000" << "" << "0x0A SET_FILTER_COEFF";
        QTest::newRow("role") << "deviceType" << "" << "" << "1 = init(tag)" << "0x04 SET_MAC_ADDR";
        QTest::newRow("segments") << "stsSegmentNbr" << "" << "" << "3 = 4 segments" << "0x0D SET_STS_PARAM";
        QTest::newRow("antenna io") << "switchAnt0Io" << "" << "one of 4, 7" << "" << "0x0E SET_ANTENNA_PARAM";
        QTest::newRow("copy") << "rxAntId" << "" << "" << "" << "";
    }

    void keys()
    {
        QFETCH(QString, key);
        QFETCH(QString, unit);
        QFETCH(QString, range);
        QFETCH(QString, code);
        QFETCH(QString, writtenBy);
        for (const uwb::config::ConfigKeyDescription &d : uwb::config::describeConfigKeys()) {
            if (d.key != key)
                continue;
            QCOMPARE(d.unit, unit);
            QVERIFY2(range.isEmpty() || d.range.startsWith(range), qPrintable(d.range));
            if (!code.isEmpty())
                QVERIFY2(d.codes.contains(code), qPrintable(d.codes.join(QLatin1Char('|'))));
            QCOMPARE(d.writtenBy, writtenBy);
            return;
        }
        QFAIL("not described");
    }

    void textAndManualForms()
    {
        const QString text = QString::fromUtf8(describe({}));
        QVERIFY(text.contains(QStringLiteral("\nrangingTimeInterval\n    unsigned integer, unit ms, ")));
        QVERIFY(text.contains(QStringLiteral("    written by 0x06 SET_RANGING_PARAM\n")));
        const QString man = QString::fromUtf8(describe({"--man"}));
        QVERIFY(man.startsWith(QStringLiteral(".TP\n.B firmwareVersion\n")));
        QVERIFY(man.contains(QStringLiteral("0x06 SET_RANGING_PARAM")));
        QVERIFY(!man.contains(QStringLiteral("\n-"))); // no line a roff request by accident
    }
};

QTEST_GUILESS_MAIN(TestCliDescribe)
#include "tst_clidescribe.moc"
