// Widget-free file rules of the configuration page: the JSON document, the LUT reader, default
// names, the calibration mean and the random IV.

#include "config/configfiles.h"
#include "link/configkeys.h"
#include "configsamples.h"

#include <QBuffer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

using namespace uwb::config;

// Checks the file rules of the configuration page through plain function calls on byte arrays and
// buffers. Table-driven tests come in pairs: the slot ending in _data fills rows, and the slot of
// the same name runs once per row. Written documents and LUT texts are compared byte for byte,
// readers by their ok flag, status text and content. The tests share no state, so they pass in any
// order. The macro lets QVector<qint32> serve as a column type for the trimmed mean.
Q_DECLARE_METATYPE(QVector<qint32>)

namespace {
// Flattens the pairs into one string, so a whole table compares in one step and a failure prints
// readably: {1,2} and {3,4} give "1:2 3:4", no pairs give an empty string.
QString pairsText(const QVector<LutPair> &pairs)
{
    QStringList parts;
    for (const LutPair &p : pairs)
        parts << QStringLiteral("%1:%2").arg(p.angle).arg(p.deltaPhase);
    return parts.join(QLatin1Char(' '));
}
} // namespace

class TestConfigFiles : public QObject
{
    Q_OBJECT

private slots:
    void documentHasTheKeysInOrderWithoutTheKey()
    {
        // Role 0 sample with a fixed time, so the exported text is the same on each run. The 890
        // ms are there to show that they get dropped.
        const QVariantMap collected = configtest::collectedFrom(configtest::representableConfig(0));
        const QByteArray doc = configFileDocument(collected, QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 890)));
        QVERIFY(!doc.contains("nStsKeyHex"));
        // The first check looks for the key's name, this one for its value, which could otherwise
        // slip out under another name. An empty value is found in any text, so the sample has to
        // carry a key.
        QVERIFY(!doc.contains(collected.value(uwb::key::nStsKeyHex).toByteArray()));
        const QJsonObject o = QJsonDocument::fromJson(doc).object();
        // 45 collected keys, minus the STS key, plus _schema and _exportedAt, make 46.
        QCOMPARE(o.size(), 46);
        QCOMPARE(o.value(QStringLiteral("_schema")).toString(), QStringLiteral("uwb_config_page_v1"));
        QCOMPARE(o.value(QStringLiteral("_exportedAt")).toString(), QStringLiteral("2026-03-04T05:06:07"));
        QVERIFY(doc.startsWith("{\n    \"_exportedAt\": \"2026-03-04T05:06:07\",\n    \"_schema\": "));
        // Keys of every object ascending: the text order equals the sorted order.
        const QRegularExpression keyAtIndent(QStringLiteral("^    \"([^\"]+)\":"), QRegularExpression::MultilineOption);
        // Only keys behind exactly four spaces match, which are those of the top-level object.
        // Nested keys sit deeper and are skipped.
        QStringList keys;
        for (auto it = keyAtIndent.globalMatch(QString::fromUtf8(doc)); it.hasNext();)
            keys << it.next().captured(1);
        QStringList sorted = keys;
        sorted.sort();
        QCOMPARE(keys, sorted);
        // Pins key order and the 12-space indent inside a LUT entry, which the top-level scan
        // above does not see.
        QVERIFY(doc.contains("            \"angle\": -60,\n            \"deltaPhase\": -15000,\n            \"reserved\": 0\n"));
        QCOMPARE(o.value(QStringLiteral("rxAntDelay")).toInteger(), 16450);
        // The text check adds to the parsed one: the number has to stand as bare digits, without
        // quotes, fraction or exponent.
        QVERIFY(doc.contains("\"rxAntDelay\": 16450,"));
    }

    void readingRefusesWhatIsNoConfiguration_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("status");
        QTest::newRow("array") << QByteArray("[]") << false << "配置文件格式无效: expected an object, found an array";
        QTest::newRow("empty object") << QByteArray("{}") << false << "配置文件内容为空";
        QTest::newRow("broken") << QByteArray("{\"a\": ") << false << "配置文件格式无效: unterminated object";
        QTest::newRow("nothing") << QByteArray() << false << "配置文件格式无效: illegal value";
        QTest::newRow("one key") << QByteArray("{\"deviceType\": 1}") << true << "";
    }
    void readingRefusesWhatIsNoConfiguration()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, ok);
        QFETCH(QString, status);
        const ConfigFileRead r = readConfigFileDocument(bytes);
        QCOMPARE(r.ok, ok);
        QCOMPARE(r.status, status);
        if (ok)
            QCOMPARE(r.map.value(uwb::key::deviceType).toInt(), 1);
    }

    void lutReader_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("pairs");
        QTest::addColumn<QString>("status");
        // The kind travels as int and is cast back to LutKind in the test body.
        const int aoa = int(LutKind::Aoa);
        const int ele = int(LutKind::Ele);
        QTest::newRow("separators") << aoa << QByteArray("angle,deltaPhase\n10,200\n20;300\n# note\n30 400\n") << true
                                    << "10:200 20:300 30:400" << "";
        // A run of blanks, tabs, commas and semicolons counts as one separator, empty lines are
        // skipped and a third field is ignored.
        QTest::newRow("tabs, runs, blanks") << aoa << QByteArray("\n  1\t ,; 2  \n\n3,4,99\n") << true << "1:2 3:4"
                                            << "";
        QTest::newRow("c prefixes") << aoa << QByteArray("0x10,-5\n010,1\n0X1f,08\n") << false << ""
                                    << "导入失败: 第 3 行 deltaPhase 不是数字";
        QTest::newRow("hex and octal") << aoa << QByteArray("0x10,-5\n010,1\n") << true << "16:-5 8:1" << "";
        // Text counts as a header only before the first pair. The reported number counts file
        // lines, header included, hence 4.
        QTest::newRow("letter after rows") << aoa << QByteArray("angle,deltaPhase\n1,2\n3,4\nx,5\n") << false << ""
                                           << "导入失败: 第 4 行 angle 不是数字";
        QTest::newRow("elevation angle name") << ele << QByteArray("1,2\nx,5\n") << false << ""
                                              << "导入失败: 第 2 行 angleX100 不是数字";
        QTest::newRow("missing second") << aoa << QByteArray("5\n") << false << ""
                                        << "导入失败: 第 1 行 deltaPhase 不是数字";
        QTest::newRow("two headers") << aoa << QByteArray("a,b\nc,d\n7,8\n") << true << "7:8" << "";
        QTest::newRow("empty file") << aoa << QByteArray() << true << "" << "";
        QTest::newRow("crlf") << aoa << QByteArray("1,2\r\n3,4\r\n") << true << "1:2 3:4" << "";
        QTest::newRow("cr alone") << aoa << QByteArray("1,2\r3,4\rx,5\r") << false << ""
                                  << "导入失败: 第 3 行 angle 不是数字";
        // The CR of a CR LF as the last byte the reader looked at: still one line end.
        QTest::newRow("cr lf across a look-ahead") << aoa << QByteArray("#" + QByteArray(254, 'c') + "\r\n1,2\nx,3\n")
                                                   << false << "" << "导入失败: 第 3 行 angle 不是数字";
        // "1,2" and 4093 blanks make exactly 4096 bytes. The line end is not counted, and one more
        // byte is refused.
        QTest::newRow("line of 4096 bytes") << aoa << QByteArray("1,2" + QByteArray(4093, ' ') + "\n") << true << "1:2"
                                            << "";
        QTest::newRow("line of 4097 bytes") << aoa << QByteArray("1,2" + QByteArray(4094, ' ') + "\n") << false << ""
                                            << "导入失败: 第 1 行超过 4 KiB";
        QByteArray twentyOne, twentyTwo;
        for (int i = 0; i < 21; ++i)
            twentyOne += QByteArray::number(i) + ",1\n";
        twentyTwo = twentyOne + "21,1\n";
        // The null QString, unlike the empty text in other rows, tells the test to skip the pair
        // comparison; the row count is checked instead.
        QTest::newRow("21 rows") << aoa << twentyOne << true << QString() << "";
        QTest::newRow("22 rows") << aoa << twentyTwo << false << "" << "导入失败: 最多支持 21 行";
    }
    void lutReader()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, text);
        QFETCH(bool, ok);
        QFETCH(QString, pairs);
        QFETCH(QString, status);
        QBuffer buffer(&text);
        QVERIFY(buffer.open(QIODevice::ReadOnly | QIODevice::Text));
        const LutFileRead r = readLutFile(buffer, LutKind(kind));
        QCOMPARE(r.ok, ok);
        QCOMPARE(r.status, status);
        if (ok && !pairs.isNull())
            QCOMPARE(pairsText(r.pairs), pairs);
        if (QByteArray(QTest::currentDataTag()) == "21 rows")
            QCOMPARE(r.pairs.size(), 21);
    }

    // An endless file: reading stops at the 22nd pair instead of taking everything in.
    void lutReaderStopsAtThe22ndPair()
    {
        QByteArray text;
        for (int i = 0; i < 100000; ++i)
            text += "1,2\n";
        QBuffer buffer(&text);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        const LutFileRead r = readLutFile(buffer, LutKind::Aoa);
        // The result is refused but still holds the 22nd pair that broke the limit.
        QVERIFY(!r.ok);
        QCOMPARE(r.pairs.size(), 22);
        // Each line has 4 bytes, so the device must stand at 88. Any look-ahead therefore has to
        // leave the position untouched.
        QCOMPARE(buffer.pos(), 22 * 4);
    }

    void lutWriterRoundTrip()
    {
        // Negative, zero and the largest 32-bit value must survive writing and reading back.
        const QVector<LutPair> pairs = {{-60, -15000}, {0, 7}, {60, 2147483647}};
        QByteArray text = lutFileText(LutKind::Ele, pairs);
        QCOMPARE(text, QByteArray("angleX100,deltaPhase\n-60,-15000\n0,7\n60,2147483647\n"));
        QBuffer buffer(&text);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        QCOMPARE(pairsText(readLutFile(buffer, LutKind::Ele).pairs), pairsText(pairs));
        QCOMPARE(lutFileText(LutKind::Aoa, {}), QByteArray("angle,deltaPhase\n"));
    }

    void defaultNames()
    {
        QCOMPARE(euiFileTag(QStringLiteral("-")), QStringLiteral("unknown"));
        QCOMPARE(euiFileTag(QString()), QStringLiteral("unknown"));
        // Blanks, colon and dash go and letters turn upper case. The next input holds no hex digit
        // and falls back to "unknown".
        QCOMPARE(euiFileTag(QStringLiteral(" 70b3:d5f1-C2A4 0017 ")), QStringLiteral("70B3D5F1C2A40017"));
        QCOMPARE(euiFileTag(QStringLiteral("xyz g")), QStringLiteral("unknown"));
        const QDate d(2026, 12, 20);
        QCOMPARE(defaultConfigFileName(d, QStringLiteral("unknown")), QStringLiteral("uwb_config_20261220_unknown.json"));
        QCOMPARE(defaultLutFileName(LutKind::Aoa, d, QStringLiteral("AB")), QStringLiteral("aoa_lut_20261220_AB.csv"));
        QCOMPARE(defaultLutFileName(LutKind::Ele, d, QStringLiteral("AB")), QStringLiteral("ele_lut_20261220_AB.csv"));
    }

    void trimmedMean_data()
    {
        QTest::addColumn<QVector<qint32>>("samples");
        QTest::addColumn<int>("mean");
        // Ten samples of 4000, ten of -1000 and 80 of 500. The plain mean is 700; cutting ten by
        // position without sorting leaves 625; only dropping the ten lowest and ten highest gives
        // 500.
        QVector<qint32> outliers;
        for (int i = 0; i < 10; ++i)
            outliers << 4000 << -1000;
        for (int i = 0; i < 80; ++i)
            outliers << 500;
        QTest::newRow("outliers dropped") << outliers << 500;
        // Dropping ten at each end leaves 11 to 90, whose mean 50.5 is cut to 50.
        QVector<qint32> ramp;
        for (int i = 100; i >= 1; --i)
            ramp << i;
        QTest::newRow("1..100 truncated") << ramp << 50;
        // 40 values become -13 and 60 stay -12. Sorted and trimmed, 30 and 50 remain: -990 / 80 =
        // -12.375, which gives -12, while rounding down would give -13.
        QVector<qint32> negative(100, -12);
        for (int i = 10; i < 90; i += 2)
            negative[i] = -13;
        QTest::newRow("-12.5 toward zero") << negative << -12;
        // 9 / 3 = 3; losing one sample at each end would give 2.
        QTest::newRow("few samples, nothing trimmed") << QVector<qint32>{1, 2, 6} << 3;
        // The 80 samples left add up to 171798691760, so the sum needs more than 32 bits.
        QTest::newRow("no overflow") << QVector<qint32>(100, 2147483647) << 2147483647;
        QTest::newRow("none") << QVector<qint32>() << 0;
    }
    void trimmedMean()
    {
        QFETCH(QVector<qint32>, samples);
        QFETCH(int, mean);
        // Qualified because the slot's own name hides the free function inside the class.
        QCOMPARE(uwb::config::trimmedMean(samples), mean);
    }

    void randomIv()
    {
        // A fixed seed makes this one draw repeatable, next to the two from the system generator.
        QRandomGenerator zeroFirst(1);
        const QString a = randomStsIvHex(*QRandomGenerator::system());
        const QString b = randomStsIvHex(*QRandomGenerator::system());
        for (const QString &iv : {a, b}) {
            QCOMPARE(iv.size(), 32);
            // Sixteen random upper-case hex digits, then sixteen zeros. The next check refuses a
            // random half that is zero as well.
            QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]{16}0{16}$")).match(iv).hasMatch());
            QVERIFY(!iv.startsWith(QString(16, QLatin1Char('0'))));
        }
        QVERIFY(a != b);
        QVERIFY(randomStsIvHex(zeroFirst).endsWith(QString(16, QLatin1Char('0'))));
    }
};

// Starts only a QCoreApplication, so the test runs without a display.
QTEST_GUILESS_MAIN(TestConfigFiles)
#include "tst_configfiles.moc"
