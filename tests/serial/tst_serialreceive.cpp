// Receive pipeline of the serial page, fed directly without a port: splitting, cutting,
// every dispatch row with its log lines, signals and their order, configuration pairing.

#include "serialtestsupport.h"

#include "link/frame.h"
#include "link/frameinfo.h"
#include "link/layouts.h"
#include "link/rangingsampleargs.h"

#include <QSignalSpy>
#include <QTest>

using namespace serialtest;

namespace {
// Names (and a short argument text) of the pipeline's signals in emission order.
class Emissions : public QObject
{
public:
    // Passing this as the context ties each connection to the recorder's lifetime as well as the
    // controller's. The controller pointer is not stored. The slots are lambdas, so the class
    // needs no Q_OBJECT.
    explicit Emissions(SerialConfigPageController *c)
    {
        // The map is left out of the record; everyFrameReachesInspection() looks at one. This
        // signal comes for each frame that is cut, even a short or unknown one.
        connect(c, &SerialConfigPageController::uwbStructFrameReceived, this, [this](const QVariantMap &) {
            names << QStringLiteral("struct");
        });
        connect(c, &SerialConfigPageController::uwbFrameParsed, this, [this](uchar, uchar, ushort, ushort, uchar,
                                                                              int d, ushort, int, int, int, int, short,
                                                                              uchar, bool ok) {
            // Only the distance and the CRC flag are kept. The flag prints as 0 or 1, so a good
            // frame at 123 cm becomes "sample:123:1".
            names << QStringLiteral("sample:%1:%2").arg(d).arg(ok);
        });
        connect(c, &SerialConfigPageController::uwbExtAoaRawSample, this,
                [this](int p) { names << QStringLiteral("aoa:%1").arg(p); });
        connect(c, &SerialConfigPageController::uwbExtPitchRawSample, this,
                [this](int p) { names << QStringLiteral("pitch:%1").arg(p); });
        connect(c, &SerialConfigPageController::uwbConfigReadData, this, [this](const QVariantMap &m) {
            names << QStringLiteral("data");
            // Grows in step with the "data" entries, so maps.size() also tells how often the map
            // was published.
            maps << m;
        });
        connect(c, &SerialConfigPageController::uwbConfigReadResult, this, [this](bool ok, const QString &m) {
            names << QStringLiteral("read:%1:%2").arg(ok).arg(m);
        });
        connect(c, &SerialConfigPageController::uwbConfigSetResult, this,
                [this](bool ok, uchar cmd, uchar status, const QString &m) {
                    // The command and status print in decimal: a response to 0x0E appears as 14.
                    names << QStringLiteral("set:%1:%2:%3:%4").arg(ok).arg(cmd).arg(status).arg(m);
                });
    }
    // Drops the entries that accompany each frame, so that the pairing tests can compare what
    // remains with a short list or an empty one.
    QStringList without(const QString &name) const
    {
        QStringList out;
        for (const QString &n : names)
            if (n != name)
                out << n;
        return out;
    }
    QStringList names;
    QList<QVariantMap> maps;
};

// The CRC carried in the frame, as four lower-case digits with leading zeros, the way the bad-CRC
// log lines show it after "in=".
QString crcHex(const QByteArray &f)
{
    return QStringLiteral("%1").arg(uwb::storedCrc(f), 4, 16, QLatin1Char('0'));
}
// The CRC worked out over the frame, shown after "calc=". Both helpers call the uwb functions, so
// the rows using them check what the log line reports, not the CRC arithmetic itself.
QString calcHex(const QByteArray &f)
{
    return QStringLiteral("%1").arg(uwb::computedCrc(f), 4, 16, QLatin1Char('0'));
}
} // namespace

class TestSerialReceive : public QObject
{
    Q_OBJECT

private slots:
    // Each chunk is one call to processReceivedBytes(), so a row with several chunks tests what is
    // kept between calls. The other columns are the view lines, the signals in emission order and
    // the CRC error count expected at the end.
    void dispatch_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("signalNames");
        QTest::addColumn<int>("crcErrors");

        const QByteArray ranging = rangingFrame();
        const QString rangeOk = QStringLiteral("[RANGE] TYPE=1 MY=0X1234 PEER=0XABCD DIST=1.23M ERR=0X0000 FRAME=7 CRC=OK");
        // The start of the frame ends the text, and the line break before it does not appear in
        // the logged line.
        QTest::newRow("text then frame in one read")
            << QList<QByteArray>{QByteArray("OK\r\n") + ranging} << QStringList{"[TEXT] OK", rangeOk}
            << QStringList{"struct", "sample:123:1"} << 0;
        // A trailing A5 may be the first byte of a frame, so it must not be logged with the text.
        // The next chunk completes the frame, and "abc" stands alone.
        QTest::newRow("lone A5 held back")
            << QList<QByteArray>{QByteArray("abc") + ranging.left(1), ranging.mid(1)}
            << QStringList{"[TEXT] abc", rangeOk} << QStringList{"struct", "sample:123:1"} << 0;
        // The pieces are 3, 20 and 17 bytes. The first cut falls inside the two-byte length at
        // offset 2, so not even the length is known after the first chunk.
        QTest::newRow("split frame waits")
            << QList<QByteArray>{ranging.left(3), ranging.mid(3, 20), ranging.mid(23)} << QStringList{rangeOk}
            << QStringList{"struct", "sample:123:1"} << 0;
        // 600 is 0x0258, stored low byte first as 58 02, so the header reads A5 5A 58 02. When the
        // length is refused only the A5 is dropped. The search goes on from the next byte, which
        // is why 5A and 58 turn up as "ZX" in the text and the good frame behind it is still
        // found.
        QByteArray badLength = frame(0x01, 8);
        uwb::writeU16(badLength, 2, 600);
        QTest::newRow("length 600 resynchronises")
            << QList<QByteArray>{badLength.left(4) + "hello" + ranging}
            << QStringList{QStringLiteral("[TEXT] ZX\\x02hello"), rangeOk} << QStringList{"struct", "sample:123:1"} << 0;
        // Received text cannot forge one of the page's own lines, nor reach a terminal as a sequence.
        QTest::newRow("forged line stays one text line")
            << QList<QByteArray>{QByteArray("hello\r\n[2026-12-20 09:00:00.000] [SYS] FORGED\r\n") + ranging}
            << QStringList{QStringLiteral("[TEXT] hello\\r\\n[2026-12-20 09:00:00.000] [SYS] FORGED"), rangeOk}
            << QStringList{"struct", "sample:123:1"} << 0;
        // The tab and the valid é are kept. The control bytes 1B and 7F and the broken FF are
        // written as \x codes. C2 9B is valid UTF-8 for a control character and is shown as its
        // two bytes, while the line separator U+2028 is shown by its code point.
        QTest::newRow("escape sequences and broken UTF-8 are shown as bytes")
            << QList<QByteArray>{QByteArray("\x1b[31mred\x7f\tok \xff\xc3\xa9\xc2\x9b\xe2\x80\xa8\\x41") + ranging}
            << QStringList{QStringLiteral("[TEXT] \\x1B[31mred\\x7F\tok \\xFF\u00e9\\xC2\\x9B\\u2028\\x41"), rangeOk}
            << QStringList{"struct", "sample:123:1"} << 0;
        // White space is tested on both sides of the frame, since modules often end a message with
        // a line break.
        QTest::newRow("blank text is not logged")
            << QList<QByteArray>{QByteArray(" \r\n\t") + ranging + "\r\n"} << QStringList{rangeOk}
            << QStringList{"struct", "sample:123:1"} << 0;

        RangingValues neg;
        // With -1 cm the whole metres are 0, and an integer zero carries no sign. The expected
        // "-0.01M" checks that the minus is kept all the same.
        neg.deviceType = 0;
        neg.distanceCm = -1;
        neg.errorCode = 0x00F1;
        neg.frameCount = 255;
        // A bad CRC does not withhold a plain ranging sample. It is emitted with its flag at 0,
        // and the error is counted.
        QTest::newRow("ranging bad crc, negative distance")
            << QList<QByteArray>{rangingFrame(neg, false)}
            << QStringList{"[RANGE] TYPE=0 MY=0X1234 PEER=0XABCD DIST=-0.01M ERR=0X00F1 FRAME=255 CRC=BAD"}
            << QStringList{"struct", "sample:-1:0"} << 1;
        // Two bytes more than the usual 40 are accepted. One byte less, in the next row, is not.
        QTest::newRow("ranging 42 bytes") << QList<QByteArray>{rangingFrame(RangingValues(), true, 42)}
                                          << QStringList{rangeOk} << QStringList{"struct", "sample:123:1"} << 0;
        // The CRC is wrong here too, yet the expected count is 0: a short frame is reported for
        // its length and not as a CRC error. The other short rows with a bad CRC expect the same.
        QTest::newRow("ranging too short") << QList<QByteArray>{finish(frame(0x01, 39), false)}
                                           << QStringList{"[PROTO] Ranging frame too short: 39"}
                                           << QStringList{"struct"} << 0;

        // The expected pitches are the angles plus one, -1000 giving -999 and 2000 giving 2001, so
        // a mix-up of the two kinds would show. Both angles are emitted before the first pitch.
        QTest::newRow("ext both pitches")
            << QList<QByteArray>{rangingExtFrame(-1000, 2000, true, true)}
            << QStringList{"[PROTO] RANGINGEXT CMD=0X81 FRAME=42 RAWRSSI=-5012 CRC=OK"}
            << QStringList{"struct", "aoa:-1000", "aoa:2000", "pitch:-999", "pitch:2001"} << 0;
        // The missing first pitch leaves no placeholder; the one pitch emitted is 6 + 1 = 7.
        QTest::newRow("ext second pitch only")
            << QList<QByteArray>{rangingExtFrame(5, 6, false, true)}
            << QStringList{"[PROTO] RANGINGEXT CMD=0X81 FRAME=42 RAWRSSI=-5012 CRC=OK"}
            << QStringList{"struct", "aoa:5", "aoa:6", "pitch:7"} << 0;
        // Unlike a plain ranging frame, a damaged extended frame emits no sample. Its signals have
        // no flag to mark a value as bad, so the log line and the count are the only traces.
        QTest::newRow("ext bad crc withholds samples")
            << QList<QByteArray>{rangingExtFrame(5, 6, true, true, false)}
            << QStringList{"[PROTO] RANGINGEXT CMD=0X81 FRAME=42 RAWRSSI=-5012 CRC=BAD"} << QStringList{"struct"} << 1;
        QTest::newRow("ext too short") << QList<QByteArray>{finish(frame(0x81, 139), false)}
                                       << QStringList{"[PROTO] Ranging ext frame too short: 139"}
                                       << QStringList{"struct"} << 0;

        // Kept in a variable because the expected line is built from the CRCs of this very frame.
        const QByteArray badBasic = basicResponse(0x2345, 1, false);
        QTest::newRow("basic bad crc")
            << QList<QByteArray>{badBasic}
            << QStringList{QStringLiteral("[CFG] GET_BASIC_RSP len=148 crc=BAD in=%1 calc=%2")
                               .arg(crcHex(badBasic), calcHex(badBasic))}
            << QStringList{"struct"} << 1;
        const QByteArray badExt = extResponse(0x2345, 1, false);
        QTest::newRow("ext response bad crc")
            << QList<QByteArray>{badExt}
            << QStringList{QStringLiteral("[CFG] GET_EXT_RSP len=244 crc=BAD in=%1 calc=%2")
                               .arg(crcHex(badExt), calcHex(badExt))}
            << QStringList{"struct"} << 1;
        // Half of a configuration is logged at once but publishes no map; that needs the extended
        // response as well.
        QTest::newRow("basic alone")
            << QList<QByteArray>{basicResponse()}
            << QStringList{"[CFG] BASIC cmd=0x82 type=1 mac=0x2345", "[CFG] ch=9 preIdx=-2 psr=6 dr=15 txPower=-3",
                           "[CFG] stsIv=a0 a1 a2 a3 a4 a5 a6 a7 a8 a9 aa ab ac ad ae af"}
            << QStringList{"struct"} << 0;
        QTest::newRow("ext alone") << QList<QByteArray>{extResponse()}
                                   << QStringList{"[CFG] EXT cmd=0x84 type=1 mac=0x2345 target=15 aoa=4"}
                                   << QStringList{"struct"} << 0;

        QTest::newRow("set rsp ok") << QList<QByteArray>{setResponse(0x06, 0)}
                                    << QStringList{"[CFG] SET_RSP RESP=0X06 STATUS=0 CRC=OK"}
                                    << QStringList{"struct", "set:1:6:0:Set config success"} << 0;
        QTest::newRow("set rsp refused") << QList<QByteArray>{setResponse(0x0E, 3)}
                                         << QStringList{"[CFG] SET_RSP RESP=0X0E STATUS=3 CRC=OK"}
                                         << QStringList{"struct", "set:0:14:3:Set config failed, status=3"} << 0;
        // The status says success, but with a bad CRC it does not count: the result is a failure,
        // still naming command 10.
        QTest::newRow("set rsp bad crc") << QList<QByteArray>{setResponse(0x0A, 0, false)}
                                         << QStringList{"[CFG] SET_RSP RESP=0X0A STATUS=0 CRC=BAD"}
                                         << QStringList{"struct", "set:0:10:0:SET_RSP CRC mismatch"} << 1;
        // Too short to be read, so command and status are reported as 0.
        QTest::newRow("set rsp short") << QList<QByteArray>{finish(frame(0x83, 11), false)}
                                       << QStringList{"[CFG] SET_RSP short frame len=11"}
                                       << QStringList{"struct", "set:0:0:0:SET_RSP short frame"} << 0;

        QTest::newRow("eui") << QList<QByteArray>{euiResponse()} << QStringList{"[CFG] EUI=0011223344556677"}
                             << QStringList{"struct"} << 0;
        QTest::newRow("eui bad crc") << QList<QByteArray>{euiResponse(false)}
                                     << QStringList{"[CFG] GET_EUI_RSP crc=BAD"} << QStringList{"struct"} << 1;
        QTest::newRow("eui short") << QList<QByteArray>{euiResponse(false, 15)}
                                   << QStringList{"[CFG] GET_EUI_RSP short frame len=15"} << QStringList{"struct"} << 0;

        // Built with 30 entries but reported as 21, so the count shown is not simply the number
        // asked for.
        QTest::newRow("ele lut") << QList<QByteArray>{eleLutResponse(30)}
                                 << QStringList{"[CFG] GET_ELE_LUT_RSP count=21"} << QStringList{"struct"} << 0;
        QTest::newRow("ele lut bad crc") << QList<QByteArray>{eleLutResponse(5, false)}
                                         << QStringList{"[CFG] GET_ELE_LUT_RSP crc=BAD"} << QStringList{"struct"} << 1;
        QTest::newRow("ele lut short") << QList<QByteArray>{eleLutResponse(5, false, 183)}
                                       << QStringList{"[CFG] GET_ELE_LUT_RSP short frame len=183"}
                                       << QStringList{"struct"} << 0;

        QByteArray debug = frame(0xFF, 44);
        // Eight 32-bit values starting at offset 8. Odd ones are negative, for example -3000 for k
        // = 3 at offset 20, so that the log line must read the fields as signed numbers.
        for (int k = 0; k < 8; ++k)
            uwb::writeU32(debug, 8 + 4 * k, quint32(k % 2 ? -k * 1000 : k));
        QTest::newRow("debug")
            << QList<QByteArray>{finish(debug)}
            << QStringList{"[DEBUG] d0=0 d1=-1000 d2=2 d3=-3000 d4=4 d5=-5000 d6=6 d7=-7000 crc=OK"}
            << QStringList{"struct"} << 0;
        // The values are still logged when the CRC is bad, with the verdict at the end of the
        // line.
        QTest::newRow("debug bad crc")
            << QList<QByteArray>{finish(debug, false)}
            << QStringList{"[DEBUG] d0=0 d1=-1000 d2=2 d3=-3000 d4=4 d5=-5000 d6=6 d7=-7000 crc=BAD"}
            << QStringList{"struct"} << 1;
        QTest::newRow("debug short") << QList<QByteArray>{finish(frame(0xFF, 43), false)}
                                     << QStringList{"[DEBUG] short frame len=43"} << QStringList{"struct"} << 0;

        // 133 is 0x85 in decimal. The CRC is wrong, but for a command the page does not know this
        // is not counted.
        QTest::newRow("unknown cmd") << QList<QByteArray>{finish(frame(0x85, 20), false)}
                                     << QStringList{"[PROTO] Unknown cmd=133 len=20"} << QStringList{"struct"} << 0;
    }

    void dispatch()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, signalNames);
        QFETCH(int, crcErrors);
        Page page;
        Emissions emissions(page.controller.get());
        // No wait is needed between chunks or after the last one.
        for (const QByteArray &chunk : chunks)
            page->processReceivedBytes(chunk);
        QCOMPARE(page.newViewLines(), lines);
        QCOMPARE(emissions.names, signalNames);
        QCOMPARE(page->crcErrorCount(), quint32(crcErrors));
        QCOMPARE(page.crc.text(), QStringLiteral("CRC错误: %1").arg(crcErrors));
        // Every view line is in the log file too, after the file-only [RX_FRAME] line.
        QStringList fileLines = page.logTexts();
        // This line is in the file although no frame has caused it, and the view lines compared
        // above do not contain it. It has to go before the two lists can be equal.
        QCOMPARE(fileLines.takeFirst(), QStringLiteral("[SYS] RX ready"));
        QStringList withoutFrames;
        for (const QString &l : fileLines)
            if (!l.startsWith(QLatin1String("[RX_FRAME] ")))
                withoutFrames << l;
        // Comparing the lists whole also checks the order, and that nothing else went to the file
        // alone.
        QCOMPARE(withoutFrames, lines);
    }

    void rangingSampleValues()
    {
        Page page;
        QSignalSpy spy(page.controller.get(), &SerialConfigPageController::uwbFrameParsed);
        QSignalSpy typed(page.controller.get(), &SerialConfigPageController::rangingSampleReceived);
        // The values sit where a wrong type would show: 0xFFFE and 0x8001 turn negative in a
        // signed 16-bit field, -32768 is the lowest a short can hold, and 200 does not fit a
        // signed byte.
        RangingValues v;
        v.deviceType = 0;
        v.myMac = 0xFFFE;
        v.peerMac = 0x0102;
        v.preambleIndex = 11;
        v.distanceCm = -250;
        v.errorCode = 0x8001;
        v.rssiX100 = -32768;
        v.frameCount = 200;
        page->processReceivedBytes(rangingFrame(v));
        QCOMPARE(spy.count(), 1);
        const QList<QVariant> a = spy.takeFirst();
        QCOMPARE(a.at(0).value<uchar>(), uchar(1));
        QCOMPARE(a.at(1).value<uchar>(), uchar(0));
        QCOMPARE(a.at(2).value<ushort>(), ushort(0xFFFE));
        QCOMPARE(a.at(3).value<ushort>(), ushort(0x0102));
        QCOMPARE(a.at(4).value<uchar>(), uchar(11));
        QCOMPARE(a.at(5).toInt(), -250);
        QCOMPARE(a.at(6).value<ushort>(), ushort(0x8001));
        // This value and the next three are not set above; they come from the defaults of the test
        // frame.
        QCOMPARE(a.at(7).toInt(), -4500);
        QCOMPARE(a.at(8).toInt(), 1200);
        QCOMPARE(a.at(9).toInt(), 3000);
        QCOMPARE(a.at(10).toInt(), -700);
        QCOMPARE(a.at(11).value<short>(), short(-32768));
        QCOMPARE(a.at(12).value<uchar>(), uchar(200));
        QCOMPARE(a.at(13).toBool(), true);
        // The pages take the sample whole; the unpacked signal is its adapter.
        QCOMPARE(typed.count(), 1);
        const uwb::RangingSample whole = typed.takeFirst().at(0).value<uwb::RangingSample>();
        // Rebuilds the sample from the fourteen separate arguments. Two swapped arguments or a
        // field lost in the unpacking would make the two differ.
        QVERIFY(whole
                == uwb::rangingSampleOf(a.at(0).value<uchar>(), a.at(1).value<uchar>(), a.at(2).value<ushort>(),
                                        a.at(3).value<ushort>(), a.at(4).value<uchar>(), a.at(5).toInt(),
                                        a.at(6).value<ushort>(), a.at(7).toInt(), a.at(8).toInt(), a.at(9).toInt(),
                                        a.at(10).toInt(), a.at(11).value<short>(), a.at(12).value<uchar>(),
                                        a.at(13).toBool()));
    }

    void everyFrameReachesInspection()
    {
        Page page;
        QSignalSpy spy(page.controller.get(), &SerialConfigPageController::uwbStructFrameReceived);
        const QByteArray bad = rangingFrame(RangingValues(), false);
        // One frame with a bad CRC, one with an unknown command and one that is too short: none
        // gives a normal result, but each must reach the signal.
        page->processReceivedBytes(bad + finish(frame(0x85, 9)) + finish(frame(0x01, 39)));
        QCOMPARE(spy.count(), 3);
        QVERIFY(!spy.at(0).at(0).toMap().isEmpty());
    }

    // Each frame also leaves as its bytes; its map is built only while the map signal is connected,
    // and then it is the map of those bytes.
    void cutFramesComeWithTheirMapsOnlyWhileAsked()
    {
        Page page;
        QSignalSpy cut(page.controller.get(), &SerialConfigPageController::frameCut);
        const QByteArray frames[] = {rangingFrame(RangingValues(), false), finish(frame(0x85, 9)), basicResponse()};
        page->processReceivedBytes(frames[0] + frames[1] + frames[2]);
        QCOMPARE(cut.count(), 3);
        for (int i = 0; i < 3; ++i) {
            const auto f = cut.at(i).at(0).value<uwb::InspectableFrame>();
            QCOMPARE(f.bytes, frames[i]);
            QCOMPARE(f.command, quint8(frames[i].at(uwb::kCommandOffset)));
            QCOMPARE(f.crcOk, i != 0);
        }

        QSignalSpy mapped(page.controller.get(), &SerialConfigPageController::uwbStructFrameReceived);
        page->processReceivedBytes(frames[0] + frames[2]);
        QCOMPARE(cut.count(), 5);
        QCOMPARE(mapped.count(), 2);
        for (int i = 0; i < 2; ++i) {
            const QByteArray &bytes = frames[2 * i];
            QCOMPARE(mapped.at(i).at(0).toMap(),
                     uwb::buildFrameInfo(bytes, quint8(bytes.at(uwb::kCommandOffset)), uwb::storedCrc(bytes),
                                         uwb::computedCrc(bytes), uwb::frameCrcOk(bytes)));
        }
    }

    void rxFrameLineIsUpperCaseWithTheKeyMasked()
    {
        Page page;
        const QByteArray ranging = rangingFrame();
        page->processReceivedBytes(ranging + basicResponse());
        const QStringList file = page.logTexts();
        QCOMPARE(file.at(1), QStringLiteral("[RX_FRAME] CMD=0X01 LEN=40 CRC=OK RAW=")
                                 + QString::fromLatin1(ranging.toHex(' ').toUpper()));
        // The file holds the ready line, then a raw line and a decoded line for the ranging frame,
        // which puts the raw line of the basic response at index 3.
        const QString basicLine = file.at(3);
        // The masking leaves the frame's header readable: 94 00 is the length 148, low byte first.
        QVERIFY2(basicLine.startsWith(QStringLiteral("[RX_FRAME] CMD=0X82 LEN=148 CRC=OK RAW=A5 5A 94 00 82 ")),
                 qPrintable(basicLine));
        // Nothing anywhere shows the key in clear.
        const QString all = QString::fromUtf8(page.logFile()) + page.view.toPlainText();
        // Spaced and unbroken spellings are both searched for, and letter case is ignored, in the
        // log file and the view together.
        for (const QByteArray &form : {stsKey().toHex(' ').toUpper(), stsKey().toHex(' '), stsKey().toHex().toUpper(),
                                       stsKey().toHex()})
            QVERIFY2(!all.contains(QString::fromLatin1(form), Qt::CaseInsensitive), form.constData());
        // The key's middle bytes alone do not show up either.
        QVERIFY(!basicLine.contains(QStringLiteral("01 23 45 67 89 AB CD EF")));
    }

    void pairingWithoutAReadRequest_data()
    {
        QTest::addColumn<bool>("basicFirst");
        QTest::newRow("basic then ext") << true;
        QTest::newRow("ext then basic") << false;
    }

    void pairingWithoutAReadRequest()
    {
        QFETCH(bool, basicFirst);
        Page page;
        Emissions emissions(page.controller.get());
        page->processReceivedBytes(basicFirst ? basicResponse() : extResponse());
        // The first half alone publishes nothing, whichever of the two it is.
        QCOMPARE(emissions.without(QStringLiteral("struct")), QStringList());
        page->processReceivedBytes(basicFirst ? extResponse() : basicResponse());
        // No read pending: the map is published, no read result.
        QCOMPARE(emissions.without(QStringLiteral("struct")), QStringList{QStringLiteral("data")});
        const QVariantMap map = emissions.maps.first();
        QCOMPARE(map.value(QStringLiteral("initMacAddr")).toInt(), 0x2345);
        QCOMPARE(map.value(QStringLiteral("deviceType")).toInt(), 1);
        // No EUI answer has arrived, so the key is absent and not present with an empty value.
        QVERIFY(!map.contains(QStringLiteral("euiHex")));
        const QStringList lines = page.newViewLines();
        // Pairing leads on to the two follow-up requests. With the port closed they are logged as
        // skipped, where an open port gives the "sent" lines.
        QCOMPARE(lines.mid(lines.size() - 4),
                 (QStringList{"[CFG] fw=2.0.1 build=2025/12/31", "[CFG] retryBackoffMaxMs=4000000000 filterCoeffX1000=850",
                              "[SYS] GET_EUI skipped: serial not open", "[SYS] GET_ELE_LUT skipped: serial not open"}));
    }

    void euiAndElevationTableEnrichTheMap()
    {
        Page page;
        Emissions emissions(page.controller.get());
        page->processReceivedBytes(euiResponse()); // before the pairing: remembered only
        QCOMPARE(emissions.without(QStringLiteral("struct")), QStringList());
        page->processReceivedBytes(eleLutResponse(6));
        QCOMPARE(emissions.without(QStringLiteral("struct")), QStringList());
        page->processReceivedBytes(basicResponse() + extResponse());
        // One map, although four frames have arrived. It already holds both answers that came
        // before the pairing.
        QCOMPARE(emissions.maps.size(), 1);
        QCOMPARE(emissions.maps.at(0).value(QStringLiteral("euiHex")).toString(), QStringLiteral("0011223344556677"));
        QCOMPARE(emissions.maps.at(0).value(QStringLiteral("nEleLutEntryCnt")).toInt(), 6);

        // Answers after the pairing publish the map again.
        page->processReceivedBytes(eleLutResponse(9));
        QCOMPARE(emissions.maps.size(), 2);
        QCOMPARE(emissions.maps.at(1).value(QStringLiteral("nEleLutEntryCnt")).toInt(), 9);
        // The new table count replaces the old one, and the EUI from before is carried along.
        QCOMPARE(emissions.maps.at(1).value(QStringLiteral("euiHex")).toString(), QStringLiteral("0011223344556677"));
        page->processReceivedBytes(euiResponse());
        // The same EUI arriving again still publishes the map; the value need not have changed.
        QCOMPARE(emissions.maps.size(), 3);
    }

    void mismatchedResponsesDoNotPair()
    {
        Page page;
        Emissions emissions(page.controller.get());
        page->processReceivedBytes(basicResponse(0x1111) + extResponse(0x2222));
        QCOMPARE(emissions.without(QStringLiteral("struct")), QStringList());
        // A following EUI answer is not published: the map is not valid.
        page->processReceivedBytes(euiResponse());
        // After a successful pairing this EUI answer would have published the map, as
        // euiAndElevationTableEnrichTheMap() shows.
        QCOMPARE(emissions.without(QStringLiteral("struct")), QStringList());
    }

    void reentrantBytesKeepTheirOrder()
    {
        // A slot that feeds more bytes while a frame is dispatched: they are handled after
        // the bytes that were already buffered.
        Page page;
        QObject context;
        bool fed = false;
        connect(page.controller.get(), &SerialConfigPageController::uwbFrameParsed, &context, [&] {
            // Feeds only once, so the slot cannot keep adding bytes to the buffer that is being
            // worked through.
            if (!fed) {
                fed = true;
                page->processReceivedBytes(finish(frame(0x85, 8)));
            }
        });
        page->processReceivedBytes(rangingFrame() + finish(frame(0x86, 8)));
        const QStringList lines = page.newViewLines();
        // The ranging line and one line for each unknown frame: nothing is lost or handled twice
        // by the nested call.
        QCOMPARE(lines.size(), 3);
        // 134 is 0x86, the frame already buffered by the outer call. It has to come before 133,
        // the 0x85 fed from the slot, even though the slot ran first.
        QCOMPARE(lines.at(1), QStringLiteral("[PROTO] Unknown cmd=134 len=8"));
        QCOMPARE(lines.at(2), QStringLiteral("[PROTO] Unknown cmd=133 len=8"));
    }
};

QTEST_MAIN(TestSerialReceive)
#include "tst_serialreceive.moc"
