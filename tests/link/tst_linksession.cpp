// The receive side without a port or a widget: bytes in, log lines, requests and signals out.

#include "link/configkeys.h"
#include "link/configmap.h"
#include "link/frame.h"
#include "link/frameinfo.h"
#include "link/layouts.h"
#include "link/frameencode.h"
#include "link/linksession.h"
#include "link/setpackets.h"

#include <QSignalSpy>
#include <QTest>

#include <limits>

using namespace uwb;

namespace {

// Records what the session asks of its owner, in order, as one list of events.
struct RecordingOutput : LinkSessionOutput
{
    // The session's output calls share this one list, and the prefix tells a line meant for view
    // and file from one meant for the file alone. Comparing positions in it therefore checks the
    // destination and the relative order of a line together.
    QStringList events;
    void appendLogLine(const QString &text) override { events << QStringLiteral("view+file: ") + text; }
    void writeLogFile(const QString &text) override { events << QStringLiteral("file: ") + text; }
    void beginLogBatch() override { events << QStringLiteral("begin"); }
    void endLogBatch() override { events << QStringLiteral("end"); }
    void requestEuiAndEleLut() override { events << QStringLiteral("request EUI and ELE LUT"); }
    // The session asks for this instead of being told once, so a test can turn map building on
    // between two feeds of the same session.
    bool wantsInspection() const override { return inspect; }
    void frameInspected(const QVariantMap &info) override
    {
        ++inspected;
        maps.append(info);
    }
    QList<QVariantMap> maps;
    bool inspect = false;
    void rangingSampleParsed(const RangingSample &s) override { samples.append(s); }
    int inspected = 0;
    QVector<RangingSample> samples;
};

// Builds a good ranging frame in which only the peer address varies. The distance of 250 cm is
// what the log line later shows as 2.50M.
QByteArray rangingFrame(quint16 peer)
{
    RangingSample s;
    s.deviceType = 1;
    s.myMac = 0x2001;
    s.peerMac = peer;
    s.distanceCm = 250;
    return encodeRangingFrame(s);
}

// Both halves of a read are encoded from this one map, so they agree with each other. The filter
// coefficient of 800 is the value looked up again once the two responses have been paired.
QVariantMap moduleConfig()
{
    return QVariantMap{{key::deviceType, 1}, {key::initMacAddr, 0x2001}, {key::respMacAddr, 0x2001},
                       {key::nPreambleIndex, 10}, {key::filterCoeffX1000, 800}};
}

} // namespace

// Each test makes its own output and session, so no counter, map or half-read frame passes from
// one test to the next. The output is declared before the session, which keeps using it, and is
// therefore destroyed after it.
class TestLinkSession : public QObject
{
    Q_OBJECT

private slots:
    void rangingFrameBecomesSampleAndLogLines()
    {
        RecordingOutput out;
        LinkSession session(out);
        // Plain text and a binary frame arrive in a single read. The session has to split them
        // itself and report the text first, because it came first in the stream.
        session.feed(QByteArray("OK\r\n") + rangingFrame(0x1001));
        QCOMPARE(out.samples.size(), 1);
        QCOMPARE(out.samples.at(0).peerMac, quint16(0x1001));
        QCOMPARE(out.samples.at(0).crcOk, true);
        // Nobody asked for inspection maps: none is built.
        QCOMPARE(out.inspected, 0);
        QCOMPARE(out.events.first(), QStringLiteral("begin"));
        QCOMPARE(out.events.at(1), QStringLiteral("view+file: [TEXT] OK"));
        // The raw bytes show the envelope: A5 5A, then the length 40 as 28 00 with the low byte
        // first, then command 01. This line goes to the file only, while the range line after it
        // also goes to the view.
        QVERIFY(out.events.at(2).startsWith(QStringLiteral("file: [RX_FRAME] CMD=0X01 LEN=40 CRC=OK RAW=A5 5A 28 00 01")));
        QVERIFY(out.events.at(3).startsWith(QStringLiteral("view+file: [RANGE] TYPE=1 MY=0X2001 PEER=0X1001 DIST=2.50M")));
        QCOMPARE(out.events.last(), QStringLiteral("end"));

        out.inspect = true;
        QByteArray bad = rangingFrame(0x1002);
        // Flipping one bit of the last byte damages the stored CRC and leaves the fields intact.
        // The frame must still come out as a sample, marked with crcOk false, and not be dropped.
        bad[bad.size() - 1] = char(bad.at(bad.size() - 1) ^ 0x01);
        // The spy is created after the good frame has been fed, so the single emission counted
        // below belongs to the damaged one.
        QSignalSpy crcErrors(&session, &LinkSession::crcErrorCountChanged);
        session.feed(bad);
        QCOMPARE(out.inspected, 1);
        QCOMPARE(out.samples.size(), 2);
        QCOMPARE(out.samples.at(1).crcOk, false);
        QCOMPARE(crcErrors.count(), 1);
        QCOMPARE(session.crcErrorCount(), 1u);
        // Taking the count also resets it: the first call returns 2, the good frame and the bad
        // one, and the next call returns 0.
        QCOMPARE(session.takeRangingFrameCount(), 2u);
        QCOMPARE(session.takeRangingFrameCount(), 0u);
    }

    // After the pairing: the map is published, then EUI and elevation table are requested, then
    // the read result is reported; the SET packets are built over that map.
    // The two per-frame lines are built in place; they must read exactly as the formatted and
    // upper-cased texts, over the whole range of every field.
    void rangingLinesReadAsFormatted_data()
    {
        // The columns are plain int so that the rows can be written as bare literals. The test
        // narrows them to the field widths when it fills the sample.
        QTest::addColumn<int>("deviceType");
        QTest::addColumn<int>("myMac");
        QTest::addColumn<int>("peerMac");
        QTest::addColumn<int>("distanceCm");
        QTest::addColumn<int>("errorCode");
        QTest::addColumn<int>("frameCount");
        QTest::addColumn<bool>("crcOk");
        QTest::newRow("plain") << 1 << 0x2001 << 0xABCD << 123 << 0 << 7 << true;
        QTest::newRow("zeros") << 0 << 0 << 0 << 0 << 0 << 0 << true;
        // The largest distance, 2147483647 cm, has to read 21474836.47, and the addresses and
        // error code fill all four hex digits.
        QTest::newRow("highest") << 255 << 0xFFFF << 0xFFFF << std::numeric_limits<qint32>::max() << 0xFFFF << 255 << false;
        // The smallest qint32 has no positive counterpart, so a line built by negating the
        // distance first would overflow here; it has to read -21474836.48. The addresses 00A0 and
        // 0B00 check that leading zeros are kept.
        QTest::newRow("lowest distance") << 2 << 0x00A0 << 0x0B00 << std::numeric_limits<qint32>::min() << 0x00F1 << 128 << true;
        // For -7 cm the whole metres are 0, which carries no sign of its own. The text must still
        // be -0.07, so the sign cannot be taken from the integer part.
        QTest::newRow("below a metre, negative") << 0 << 0x1234 << 0x1 << -7 << 0x10 << 1 << false;
        QTest::newRow("minus a metre") << 0 << 0x1234 << 0x1 << -100 << 0 << 9 << true;
        QTest::newRow("99 cm") << 0 << 0x1234 << 0x1 << 99 << 0 << 10 << true;
    }

    void rangingLinesReadAsFormatted()
    {
        QFETCH(int, deviceType);
        QFETCH(int, myMac);
        QFETCH(int, peerMac);
        QFETCH(int, distanceCm);
        QFETCH(int, errorCode);
        QFETCH(int, frameCount);
        QFETCH(bool, crcOk);
        RangingSample s;
        s.deviceType = quint8(deviceType);
        s.myMac = quint16(myMac);
        s.peerMac = quint16(peerMac);
        s.distanceCm = distanceCm;
        s.errorCode = quint16(errorCode);
        s.frameCount = quint8(frameCount);
        QByteArray f = encodeRangingFrame(s);
        // The CRC takes the last two bytes, so this hits its first byte. XOR with a non-zero value
        // changes the byte whatever it held, so the frame is bad in each row that asks for it.
        if (!crcOk)
            f[f.size() - 2] = char(f.at(f.size() - 2) ^ 0x5A);
        RecordingOutput out;
        LinkSession session(out);
        session.feed(f);
        const QString crc = crcOk ? QStringLiteral("OK") : QStringLiteral("BAD");
        // Upper-casing comes last and covers the whole text, so the prefix 0x turns into 0X along
        // with the hex digits and the labels.
        const QString rx = QStringLiteral("[RX_FRAME] cmd=0x%1 len=%2 crc=%3 raw=%4")
                               .arg(1, 2, 16, QLatin1Char('0'))
                               .arg(f.size())
                               .arg(crc, QString::fromLatin1(f.toHex(' ')))
                               .toUpper();
        // This is the slow but plain way to the text: dividing by 100.0 and printing two decimals
        // turns 123 cm into 1.23, and the final upper-casing turns the unit into M.
        const QString range = QStringLiteral("[RANGE] type=%1 my=0x%2 peer=0x%3 dist=%4m err=0x%5 frame=%6 crc=%7")
                                  .arg(deviceType)
                                  .arg(myMac, 4, 16, QLatin1Char('0'))
                                  .arg(peerMac, 4, 16, QLatin1Char('0'))
                                  .arg(QString::number(distanceCm / 100.0, 'f', 2))
                                  .arg(errorCode, 4, 16, QLatin1Char('0'))
                                  .arg(frameCount)
                                  .arg(crc)
                                  .toUpper();
        // The whole list is compared, so an additional line or request would fail the test too,
        // also in the rows with a bad CRC.
        QCOMPARE(out.events, QStringList({QStringLiteral("begin"), QStringLiteral("file: ") + rx,
                                          QStringLiteral("view+file: ") + range, QStringLiteral("end")}));
    }

    // Through the session the maps are those of single frames, frame by frame, whatever the
    // stream: changing and repeated frames, key frames, other commands, bad CRCs.
    void inspectionMapsEqualSingleFrameMaps()
    {
        QList<QByteArray> frames;
        for (int i = 0; i < 40; ++i) {
            // The fields change at different rates: the peer cycles through four addresses, the
            // distance through 300, 305 and 310, and the counter stays the same for three frames.
            // Neighbouring frames thus share some values and differ in others.
            RangingSample s;
            s.myMac = 0x2001;
            s.peerMac = quint16(0x1001 + i % 4);
            s.distanceCm = 300 + (i % 3) * 5;
            s.frameCount = quint8(i / 3);
            QByteArray f = encodeRangingFrame(s);
            // This damages frames 3, 10, 17, 24, 31 and 38. Frame 10 is also one of those sent
            // twice, so a bad frame is repeated as well.
            if (i % 7 == 3)
                f[f.size() - 1] = char(f.at(f.size() - 1) ^ 0x01);
            frames << f;
            if (i % 5 == 0)
                frames << f; // the same frame twice
            if (i % 9 == 0) {
                // The sixteen bytes from offset 57 get a new value each time, 0x40 for i = 0 and
                // 0x49 for i = 9. The replacement has the same length, so the frame size holds,
                // and the CRC is filled in again afterwards to match.
                QByteArray basic = blankFrame(0x82);
                basic.replace(57, 16, QByteArray(16, char(0x40 + i)));
                fillCrc(basic);
                frames << basic;
            }
            if (i % 11 == 0)
                frames << encodeSetResponse(0x05, quint8(i));
        }
        RecordingOutput out;
        out.inspect = true;
        LinkSession session(out);
        // The frames are joined without gaps and cut into pieces of 37 bytes. A ranging frame has
        // 40, so it cannot arrive whole in one read, and the session must carry the remainder over
        // to the next.
        QByteArray stream;
        for (const QByteArray &f : std::as_const(frames))
            stream += f;
        // In uneven reads, as a port delivers them.
        for (qsizetype at = 0; at < stream.size(); at += 37)
            session.feed(stream.mid(at, 37));
        // One map is due per frame, repeated and damaged ones included. Checking the count first
        // also keeps the indexing below within the list.
        QCOMPARE(out.maps.size(), frames.size());
        for (int i = 0; i < frames.size(); ++i) {
            const QByteArray &f = frames.at(i);
            // The expected map is computed from this frame alone, with the command taken from byte
            // 4. Anything left over from an earlier frame in the session's map would show up as a
            // difference.
            QCOMPARE(out.maps.at(i), buildFrameInfo(f, quint8(f.at(4)), storedCrc(f), computedCrc(f),
                                                    storedCrc(f) == computedCrc(f)));
        }
    }

    void readSessionPairsAndAsksForTheRest()
    {
        RecordingOutput out;
        LinkSession session(out);
        QSignalSpy data(&session, &LinkSession::uwbConfigReadData);
        QSignalSpy result(&session, &LinkSession::uwbConfigReadResult);
        QVector<SetPacket> packets;
        QString error;
        // Without a completed read there is no map to build over, so the call fails and gives the
        // reason in the error text.
        QVERIFY(!session.buildPackets({}, &packets, &error));
        QCOMPARE(error, QStringLiteral("Read config first"));

        session.startRead();
        // One response is only half of the configuration, so nothing may be published until the
        // basic response has arrived as well.
        session.feed(encodeExtResponse(moduleConfig()));
        QCOMPARE(data.count(), 0);
        // The spies count signals but cannot place them among the output calls. These connections
        // run directly in the emitting call and write into the same event list, which makes the
        // order comparable.
        connect(&session, &LinkSession::uwbConfigReadData, this, [&out] { out.events << QStringLiteral("data"); });
        connect(&session, &LinkSession::uwbConfigReadResult, this, [&out] { out.events << QStringLiteral("result"); });
        session.feed(encodeBasicResponse(moduleConfig()));
        QCOMPARE(result.count(), 1);
        QCOMPARE(result.at(0).at(0).toBool(), true);
        QCOMPARE(result.at(0).at(1).toString(), QStringLiteral("Read config success"));
        // If the signal never came, indexOf would give -1 and the check after it would stop the
        // test before the list is sliced.
        const int at = int(out.events.indexOf(QStringLiteral("data")));
        QVERIFY(at > 0);
        QCOMPARE(out.events.mid(at, 3), (QStringList{QStringLiteral("data"), QStringLiteral("request EUI and ELE LUT"),
                                                    QStringLiteral("result")}));
        QVERIFY(session.mapValid());
        QCOMPARE(session.configMap().value(key::filterCoeffX1000).toInt(), 800);

        // Clearing the list lets the positions checked next count only what building the packets
        // logs.
        out.events.clear();
        // A single override is passed; the other values have to come from the map just read, and
        // the complete set of nine packets is still produced.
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
        // From here until endSend the fed bytes are only held back. The sample count is checked at
        // both points to show that neither feed nor endSend itself handles them.
        session.beginSend();
        session.feed(rangingFrame(0x1001));
        QCOMPARE(out.samples.size(), 0);
        session.endSend();
        QCOMPARE(out.samples.size(), 0); // handled from the event loop, not inside the sender
        // QTRY_COMPARE runs the event loop while it waits, which gives the deferred handling its
        // chance to run.
        QTRY_COMPARE(out.samples.size(), 1);
    }
};

// This main creates a QCoreApplication, so there is an event loop for the deferred handling but no
// need for a display. The moc include after it is required because the Q_OBJECT class is defined
// in a .cpp file.
QTEST_GUILESS_MAIN(TestLinkSession)
#include "tst_linksession.moc"
