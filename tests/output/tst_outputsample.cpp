// The sample object: the recording's names and values, plus module, role and float seconds. The
// object is written from the sample's integers, so every cell is checked against the recording's
// own text: edge values of every field, then many random samples.

#include "output/outputsample.h"

#include "link/recordformat.h"
#include "position/positioncore.h"

#include "../support/rangingsamples.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTest>

#include <limits>

using namespace uwb;

namespace {

bool isTextColumn(int c)
{
    return c == RecordCmd || c == RecordMyMac || c == RecordPeerMac || c == RecordErrorCode;
}

// The float seconds of a receive time, from its decimal digits.
QByteArray secondsText(qint64 ms)
{
    const quint64 m = ms < 0 ? quint64(0) - quint64(ms) : quint64(ms);
    return (ms < 0 ? "-" : "") + QByteArray::number(m / 1000) + '.' + QByteArray::number(m % 1000).rightJustified(3, '0');
}

// The object as it must read, built from the recording's own line: empty when the fast text is
// it, else what differs.
QString differenceFromRecording(const RangingSample &s, qint64 ms)
{
    const QStringList cells = recordLine(s, ms).split(QLatin1Char(','));
    if (cells.size() != RecordColumnCount)
        return QStringLiteral("the recording has %1 cells").arg(cells.size());
    QByteArray expected = "{\"timestamp\":" + secondsText(ms);
    for (int c = RecordTimestamp + 1; c < RecordColumnCount; ++c) {
        const QByteArray cell = cells.at(c).toLatin1();
        expected += QByteArray(",\"") + kRecordColumnNames[c] + "\":" + (isTextColumn(c) ? '"' + cell + '"' : cell);
    }
    const QByteArray module = "0x" + QByteArray::number(s.myMac, 16).rightJustified(4, '0').toUpper();
    expected += ",\"module\":\"" + module + "\",\"role\":\"" + (s.deviceType == 0 ? "RESP" : "INIT") + "\"}";
    QByteArray fast;
    appendSampleObject(fast, {s, ms});
    if (fast == expected)
        return {};
    qsizetype at = 0;
    while (at < fast.size() && at < expected.size() && fast.at(at) == expected.at(at))
        ++at;
    return QStringLiteral("at %1:\n   fast %2\n record %3").arg(at).arg(QString::fromLatin1(fast.mid(at - 40, 80)),
                                                                     QString::fromLatin1(expected.mid(at - 40, 80)));
}

// A value from a few magnitudes: small ones exercise the short and the zero-padded digits.
qint32 randomValue(QRandomGenerator &random)
{
    switch (random.bounded(5)) {
    case 0: return qint32(random.bounded(-1000, 1001));
    case 1: return qint32(random.bounded(-36000, 36001));
    case 2: return qint32(random.bounded(-2000000, 2000001));
    case 3: return random.bounded(8) == 0 ? kAngleAbsent : qint32(random.generate());
    default: return qint32(random.generate());
    }
}

} // namespace

class TestOutputSample : public QObject
{
    Q_OBJECT

private slots:
    void objectCarriesModuleRoleAndSeconds_data();
    void objectCarriesModuleRoleAndSeconds();
    void everyCellIsTheRecordings_data();
    void everyCellIsTheRecordings();
    void randomSamplesMatchTheRecording();
    void appendsWithoutTouchingWhatIsThere();
};

void TestOutputSample::objectCarriesModuleRoleAndSeconds_data()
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

void TestOutputSample::objectCarriesModuleRoleAndSeconds()
{
    QFETCH(RangingSample, sample);
    QFETCH(qint64, receivedMs);
    QFETCH(QString, module);
    QFETCH(QString, role);
    QFETCH(QString, seconds);

    const QByteArray json = sampleObjectJson({sample, receivedMs});
    QVERIFY(!json.contains('\n'));
    QJsonParseError error;
    const QJsonObject object = QJsonDocument::fromJson(json, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(object.size(), int(RecordColumnCount) + 2);
    for (int c = 0; c < RecordColumnCount; ++c)
        QVERIFY2(object.contains(QLatin1String(kRecordColumnNames[c])), kRecordColumnNames[c]);
    QVERIFY(object.value(QStringLiteral("distance_m")).isDouble());
    QVERIFY(object.value(QStringLiteral("my_mac")).isString());
    QCOMPARE(object.value(QStringLiteral("module")).toString(), module);
    QCOMPARE(object.value(QStringLiteral("role")).toString(), role);
    QVERIFY(json.startsWith("{\"timestamp\":" + seconds.toLatin1() + ','));
    QCOMPARE(object.value(QStringLiteral("timestamp")).toDouble(), double(receivedMs) / 1000.0);
    QCOMPARE(object.value(QStringLiteral("timestamp_ms")).toDouble(), double(receivedMs));
}

void TestOutputSample::everyCellIsTheRecordings_data()
{
    QTest::addColumn<RangingSample>("sample");
    QTest::addColumn<qint64>("receivedMs");

    constexpr qint32 lo32 = std::numeric_limits<qint32>::min();
    constexpr qint32 hi32 = std::numeric_limits<qint32>::max();
    const auto row = [](const char *name, RangingSample s, qint64 ms = 1767225600123) {
        QTest::newRow(name) << s << ms;
    };
    RangingSample zero;
    row("all zero, at the epoch", zero, 0);
    RangingSample top;
    top.cmd = 0xFF;
    top.deviceType = 0xFF;
    top.myMac = 0xFFFF;
    top.peerMac = 0xFFFF;
    top.preambleIndex = 0xFF;
    top.distanceCm = hi32;
    top.errorCode = 0xFFFF;
    top.angleRespAzimuth = hi32;
    top.angleRespElevation = hi32;
    top.angleInitAzimuth = hi32;
    top.angleInitElevation = hi32;
    top.rssiX100 = std::numeric_limits<qint16>::max();
    top.frameCount = 0xFF;
    top.crcOk = true;
    row("every field at its largest", top, std::numeric_limits<qint64>::max());
    RangingSample bottom = testsamples::sample(1, 0x0001, 0x0010, lo32, lo32, lo32, lo32, lo32);
    bottom.rssiX100 = std::numeric_limits<qint16>::min();
    bottom.crcOk = false;
    row("every signed field at its smallest (absent angles)", bottom, 1);
    // Around the decimal point: hundredths that become 0.0x, x.x0, and the signs of small ones.
    const qint32 steps[] = {1, -1, 9, -9, 10, -10, 99, -99, 100, -100, 101, -101, 105, -105, 995, -995, 1000, -1000};
    for (const qint32 v : steps) {
        const QByteArray name = "hundredths " + QByteArray::number(v);
        RangingSample s = testsamples::sample(0, 0x0A0B, 0x00C0, v, v, -v, v, -v);
        s.rssiX100 = qint16(v);
        s.errorCode = quint16(v);
        s.cmd = quint8(v);
        row(name.constData(), s, 1767225600000 + v);
    }
    row("a second's first and last millisecond", testsamples::sample(0, 1, 2, 3), 1767225600999);
    row("before the epoch", testsamples::sample(0, 1, 2, -3, -4), -1001);
    row("just before the epoch", testsamples::sample(0, 1, 2, 3), -1);
}

void TestOutputSample::everyCellIsTheRecordings()
{
    QFETCH(RangingSample, sample);
    QFETCH(qint64, receivedMs);
    const QString difference = differenceFromRecording(sample, receivedMs);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    QJsonParseError error;
    QJsonDocument::fromJson(sampleObjectJson({sample, receivedMs}), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
}

void TestOutputSample::randomSamplesMatchTheRecording()
{
    // A fixed seed: a failure names a sample that fails again.
    QRandomGenerator random(20270104);
    for (int i = 0; i < 50000; ++i) {
        RangingSample s;
        s.cmd = quint8(random.bounded(256));
        s.deviceType = quint8(random.bounded(3));
        s.myMac = quint16(random.bounded(65536));
        s.peerMac = quint16(random.bounded(65536));
        s.preambleIndex = quint8(random.bounded(256));
        s.distanceCm = randomValue(random);
        s.errorCode = quint16(random.bounded(4) == 0 ? random.bounded(65536) : 0);
        s.angleRespAzimuth = randomValue(random);
        s.angleRespElevation = randomValue(random);
        s.angleInitAzimuth = randomValue(random);
        s.angleInitElevation = randomValue(random);
        s.rssiX100 = qint16(random.bounded(65536) - 32768);
        s.frameCount = quint8(random.bounded(256));
        s.crcOk = random.bounded(2) == 1;
        const qint64 ms = 1767225600000 + qint64(random.bounded(400000000)) * 97;
        const QString difference = differenceFromRecording(s, ms);
        QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("sample %1 %2").arg(i).arg(difference)));
    }
}

void TestOutputSample::appendsWithoutTouchingWhatIsThere()
{
    // The output reuses one buffer: what is in it stays, the object follows.
    QByteArray buffer("prefix ");
    const HubSample s{testsamples::sample(0, 0x00A1, 0x1002, 1234), 1767225600123};
    appendSampleObject(buffer, s);
    QCOMPARE(buffer, "prefix " + sampleObjectJson(s));
    buffer.resize(0);
    appendSampleObject(buffer, s);
    QCOMPARE(buffer, sampleObjectJson(s));
}

QTEST_GUILESS_MAIN(TestOutputSample)
#include "tst_outputsample.moc"
