// The receive side without a port or a widget: bytes in, log lines, requests and signals out.

#include "link/configkeys.h"
#include "link/configmap.h"
#include "link/frameencode.h"
#include "link/linksession.h"
#include "link/setpackets.h"

#include <QSignalSpy>
#include <QTest>

using namespace uwb;

namespace {

// Records what the session asks of its owner, in order, as one list of events.
struct RecordingOutput : LinkSessionOutput
{
    QStringList events;
    void appendLogLine(const QString &text) override { events << QStringLiteral("view+file: ") + text; }
    void writeLogFile(const QString &text) override { events << QStringLiteral("file: ") + text; }
    void beginLogBatch() override { events << QStringLiteral("begin"); }
    void endLogBatch() override { events << QStringLiteral("end"); }
    void requestEuiAndEleLut() override { events << QStringLiteral("request EUI and ELE LUT"); }
    bool wantsInspection() const override { return inspect; }
    void frameInspected(const QVariantMap &) override { ++inspected; }
    bool inspect = false;
    void rangingSampleParsed(const RangingSample &s) override { samples.append(s); }
    int inspected = 0;
    QVector<RangingSample> samples;
};

QByteArray rangingFrame(quint16 peer)
{
    RangingSample s;
    s.deviceType = 1;
    s.myMac = 0x2001;
    s.peerMac = peer;
    s.distanceCm = 250;
    return encodeRangingFrame(s);
}

QVariantMap moduleConfig()
{
    return QVariantMap{{key::deviceType, 1}, {key::initMacAddr, 0x2001}, {key::respMacAddr, 0x2001},
                       {key::nPreambleIndex, 10}, {key::filterCoeffX1000, 800}};
}

} // namespace

class TestLinkSession : public QObject
{
    Q_OBJECT

private slots:
    void rangingFrameBecomesSampleAndLogLines()
    {
        RecordingOutput out;
        LinkSession session(out);
        session.feed(QByteArray("OK\r\n") + rangingFrame(0x1001));
        QCOMPARE(out.samples.size(), 1);
        QCOMPARE(out.samples.at(0).peerMac, quint16(0x1001));
        QCOMPARE(out.samples.at(0).crcOk, true);
        // Nobody asked for inspection maps: none is built.
        QCOMPARE(out.inspected, 0);
        QCOMPARE(out.events.first(), QStringLiteral("begin"));
        QCOMPARE(out.events.at(1), QStringLiteral("view+file: [TEXT] OK"));
        QVERIFY(out.events.at(2).startsWith(QStringLiteral("file: [RX_FRAME] CMD=0X01 LEN=40 CRC=OK RAW=A5 5A 28 00 01")));
        QVERIFY(out.events.at(3).startsWith(QStringLiteral("view+file: [RANGE] TYPE=1 MY=0X2001 PEER=0X1001 DIST=2.50M")));
        QCOMPARE(out.events.last(), QStringLiteral("end"));

        out.inspect = true;
        QByteArray bad = rangingFrame(0x1002);
        bad[bad.size() - 1] = char(bad.at(bad.size() - 1) ^ 0x01);
        QSignalSpy crcErrors(&session, &LinkSession::crcErrorCountChanged);
        session.feed(bad);
        QCOMPARE(out.inspected, 1);
        QCOMPARE(out.samples.size(), 2);
        QCOMPARE(out.samples.at(1).crcOk, false);
        QCOMPARE(crcErrors.count(), 1);
        QCOMPARE(session.crcErrorCount(), 1u);
        QCOMPARE(session.takeRangingFrameCount(), 2u);
        QCOMPARE(session.takeRangingFrameCount(), 0u);
    }

    // After the pairing: the map is published, then EUI and elevation table are requested, then
    // the read result is reported; the SET packets are built over that map.
    void readSessionPairsAndAsksForTheRest()
    {
        RecordingOutput out;
        LinkSession session(out);
        QSignalSpy data(&session, &LinkSession::uwbConfigReadData);
        QSignalSpy result(&session, &LinkSession::uwbConfigReadResult);
        QVector<SetPacket> packets;
        QString error;
        QVERIFY(!session.buildPackets({}, &packets, &error));
        QCOMPARE(error, QStringLiteral("Read config first"));

        session.startRead();
        session.feed(encodeExtResponse(moduleConfig()));
        QCOMPARE(data.count(), 0);
        connect(&session, &LinkSession::uwbConfigReadData, this, [&out] { out.events << QStringLiteral("data"); });
        connect(&session, &LinkSession::uwbConfigReadResult, this, [&out] { out.events << QStringLiteral("result"); });
        session.feed(encodeBasicResponse(moduleConfig()));
        QCOMPARE(result.count(), 1);
        QCOMPARE(result.at(0).at(0).toBool(), true);
        QCOMPARE(result.at(0).at(1).toString(), QStringLiteral("Read config success"));
        const int at = int(out.events.indexOf(QStringLiteral("data")));
        QVERIFY(at > 0);
        QCOMPARE(out.events.mid(at, 3), (QStringList{QStringLiteral("data"), QStringLiteral("request EUI and ELE LUT"),
                                                    QStringLiteral("result")}));
        QVERIFY(session.mapValid());
        QCOMPARE(session.configMap().value(key::filterCoeffX1000).toInt(), 800);

        out.events.clear();
        QVERIFY(session.buildPackets({{key::filterCoeffX1000, 900}}, &packets, &error));
        QCOMPARE(packets.size(), 9);
        QCOMPARE(out.events.size(), 3);
        QCOMPARE(out.events.at(1), QStringLiteral("file: [CFG_APPLY] overrideKeys=filterCoeffX1000"));

        // A second read clears the map until the next pairing.
        session.startRead();
        QVERIFY(!session.mapValid());
        QVERIFY(session.configMap().isEmpty());
    }

    void bytesDuringASendWaitForItsEnd()
    {
        RecordingOutput out;
        LinkSession session(out);
        session.beginSend();
        session.feed(rangingFrame(0x1001));
        QCOMPARE(out.samples.size(), 0);
        session.endSend();
        QCOMPARE(out.samples.size(), 0); // handled from the event loop, not inside the sender
        QTRY_COMPARE(out.samples.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestLinkSession)
#include "tst_linksession.moc"
