// The sample object: the recording's names and values, plus module, role and float seconds.

#include "output/outputsample.h"

#include "link/recordformat.h"
#include "position/positioncore.h"

#include "../support/rangingsamples.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace uwb;

class TestOutputSample : public QObject
{
    Q_OBJECT

private slots:
    void matchesTheRecording_data();
    void matchesTheRecording();
};

void TestOutputSample::matchesTheRecording_data()
{
    QTest::addColumn<RangingSample>("sample");
    QTest::addColumn<qint64>("receivedMs");
    QTest::addColumn<QString>("module");
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("seconds");

    RangingSample anchor = testsamples::sample(0, 0x00A1, 0x1002, 1234, -4567, 89, 0, 12);
    anchor.rssiX100 = -8123;
    anchor.frameCount = 201;
    anchor.preambleIndex = 9;
    QTest::newRow("anchor, negative angle") << anchor << qint64(1767225600123) << "0x00A1" << "RESP"
                                            << "1767225600.123";
    RangingSample tag = testsamples::sample(1, 0xBEEF, 0x0001, 5, kAngleAbsent, 1, 99999, -1);
    QTest::newRow("tag, absent angle, early millisecond") << tag << qint64(1767225600007) << "0xBEEF" << "INIT"
                                                          << "1767225600.007";
}

void TestOutputSample::matchesTheRecording()
{
    QFETCH(RangingSample, sample);
    QFETCH(qint64, receivedMs);
    QFETCH(QString, module);
    QFETCH(QString, role);
    QFETCH(QString, seconds);

    LocalTimeTexts times;
    const QByteArray json = sampleObjectJson({sample, receivedMs}, times);
    QVERIFY(!json.contains('\n'));
    QJsonParseError error;
    const QJsonObject object = QJsonDocument::fromJson(json, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(object.size(), int(RecordColumnCount) + 2);

    // Every column but the local date text carries the recording's own text, to the last digit.
    const QStringList recorded = recordLine(sample, receivedMs).split(QLatin1Char(','));
    QCOMPARE(recorded.size(), int(RecordColumnCount));
    for (int c = RecordTimestamp + 1; c < RecordColumnCount; ++c) {
        const QString name = QLatin1String(kRecordColumnNames[c]);
        QVERIFY2(object.contains(name), qPrintable(name));
        const QString marker = QStringLiteral("\"%1\":").arg(name);
        const int at = int(json.indexOf(marker.toLatin1())) + int(marker.size());
        QString text = QString::fromLatin1(json.mid(at, json.indexOf(',', at) - at)).remove(QLatin1Char('"'));
        if (text.endsWith(QLatin1Char('}')))
            text.chop(1);
        QCOMPARE(text, recorded.at(c));
    }
    QVERIFY(object.value(QStringLiteral("distance_m")).isDouble());
    QVERIFY(object.value(QStringLiteral("my_mac")).isString());
    QCOMPARE(object.value(QStringLiteral("module")).toString(), module);
    QCOMPARE(object.value(QStringLiteral("role")).toString(), role);
    QVERIFY(json.startsWith("{\"timestamp\":" + seconds.toLatin1() + ','));
    QCOMPARE(object.value(QStringLiteral("timestamp")).toDouble(), double(receivedMs) / 1000.0);
    QCOMPARE(object.value(QStringLiteral("timestamp_ms")).toDouble(), double(receivedMs));
}

QTEST_GUILESS_MAIN(TestOutputSample)
#include "tst_outputsample.moc"
