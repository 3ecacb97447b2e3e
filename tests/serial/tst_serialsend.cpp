// Sending side of the serial page over a pseudo-terminal: SET packets built over the
// configuration last read, their log lines and every failure the apply reports.

#include "serialtestsupport.h"
#include "link/moduleclient.h"
#include "link/setpackets.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>
#include <QTest>

#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

using namespace serialtest;

namespace {
// Checks the bytes, log lines and result signals produced by applying configuration packets, with
// the test holding the module's end of a pseudo-terminal. Most tests complete a configuration read
// first, because an apply is built over the configuration last received and is refused without
// one. They then apply, read the sent bytes from the terminal and, where the outcome has to come
// from the module, write an answer back. The time-out tests fill the terminal's queue beforehand
// so that writes stall. Results are compared as one string of success, command, status and
// message, with the command in decimal, so 0x0D reads as 13.
QString setResultText(const QList<QVariant> &args)
{
    return QStringLiteral("%1:%2:%3:%4")
        .arg(args.at(0).toBool())
        .arg(args.at(1).value<uchar>())
        .arg(args.at(2).value<uchar>())
        .arg(args.at(3).toString());
}

// The map sorts by key, so the order of the items is lost: nChannel before dataRate comes out as
// dataRate,nChannel in the log. A key given twice keeps its last value.
QVariantMap overrideOf(std::initializer_list<std::pair<const char *, QVariant>> items)
{
    QVariantMap map;
    for (const auto &item : items)
        map.insert(QString::fromLatin1(item.first), item.second);
    return map;
}

// Fills the pseudo-terminal's output queue, so nothing more can be written to it.
bool jamOutput(const QString &slavePath)
{
    // O_NONBLOCK makes a write to a full queue return EAGAIN where it would otherwise hang the
    // test, and O_NOCTTY keeps the terminal from becoming the controlling one of the test process.
    const int fd = ::open(QFile::encodeName(slavePath).constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return false;
    // The kernel moves queued bytes on to the master side in the background, so a queue that
    // was full a moment ago may take more: keep filling until it stays full for 200 ms.
    const QByteArray chunk(4096, 'x');
    bool full = false;
    // The limit ends the loop with a result of false if the queue never stays full.
    for (int round = 0; round < 1000; ++round) {
        // A short write still returns a positive count, so this goes on until the queue takes
        // nothing more.
        while (::write(fd, chunk.constData(), size_t(chunk.size())) > 0) {
        }
        // Any other error means the queue was not shown to be full, so the result stays false.
        if (errno != EAGAIN)
            break;
        pollfd p{fd, POLLOUT, 0};
        // Zero means the whole 200 ms passed without room for a byte. A positive result means room
        // has appeared, and the next round fills it.
        if (::poll(&p, 1, 200) == 0) {
            full = true;
            break;
        }
    }
    ::close(fd);
    return full;
}

// The order in which a full apply sends its packets, as lower-case hex of the command byte. It is
// not ascending: 0c comes between 07 and 08.
const QStringList kPacketCommands{"04", "05", "06", "07", "0c", "08", "0d", "0a", "0e"};
} // namespace

class TestSerialSend : public QObject
{
    Q_OBJECT

private:
    // Opens the pty and completes a configuration read; the follow-up GET requests are drained.
    bool openAndRead(Page &page, Pty &pty)
    {
        if (!openPty(page, pty))
            return false;
        if (!page.requestConfigSent())
            return false;
        // Both halves of the configuration are fed in together, which completes the read and makes
        // the page send its follow-up requests.
        page->processReceivedBytes(basicResponse() + extResponse());
        // The three requests make up exactly 24 bytes. Taking them off the line here lets a test
        // claim that whatever it reads next was sent by its own apply.
        return pty.read(24) == uwb::getConfigRequest() + uwb::getEuiRequest() + uwb::getEleLutRequest();
    }

    // As openAndRead(), then the port's output queue is filled, so every write stalls.
    bool openReadAndJam(Page &page, Pty &pty) { return openAndRead(page, pty) && jamOutput(pty.slavePath()); }

private slots:
    void init()
    {
        // init() runs before every test function, so without pseudo-terminals each one is skipped,
        // including those that never open a port.
        if (!Pty().isValid())
            QSKIP("no pseudo-terminals here");
    }

    void closedPortRefusesApplies()
    {
        Page page;
        page->processReceivedBytes(basicResponse() + extResponse()); // a valid map is not enough
        QSignalSpy result(page.controller.get(), &SerialConfigPageController::uwbConfigSetResult);
        const QVariantMap override = overrideOf({{"nChannel", 5}, {"dataRate", 14}});
        page->applyUwbConfigPacket(override, 0x06);
        page->flushReceiveView();
        page->applyUwbEditableConfig(override, true);
        page->flushReceiveView();
        QCOMPARE(result.count(), 2);
        // A single apply reports its own command, here 6, while a full apply reports command 0.
        // The third field is 0 in both, as no module has answered.
        QCOMPARE(setResultText(result.at(0)), QStringLiteral("0:6:0:Serial not open"));
        QCOMPARE(setResultText(result.at(1)), QStringLiteral("0:0:0:Serial not open"));
        const QStringList file = page.logTexts();
        // Only the tail is compared, since the page has logged other lines before. Single-apply
        // lines are upper case throughout, even the key names, while full-apply lines keep their
        // case.
        QCOMPARE(file.mid(file.size() - 4),
                 (QStringList{"[CFG_APPLY] SINGLE APPLY REQUESTED CMD=0X06 OPEN=0 OVERRIDEKEYS=DATARATE,NCHANNEL",
                              "[CFG_APPLY] SINGLE APPLY FAILED CMD=0X06: SERIAL NOT OPEN",
                              "[CFG_APPLY] full apply requested open=0 overrideKeys=dataRate,nChannel",
                              "[CFG_APPLY] full apply failed: serial not open"}));
    }

    void nothingIsAppliedBeforeARead()
    {
        Pty pty;
        Page page;
        QVERIFY(openPty(page, pty));
        QSignalSpy result(page.controller.get(), &SerialConfigPageController::uwbConfigSetResult);
        page->applyUwbConfigPacket(QVariantMap(), 0x0A);
        page->flushReceiveView();
        page->applyUwbEditableConfig(QVariantMap(), false);
        page->flushReceiveView();
        QCOMPARE(setResultText(result.at(0)), QStringLiteral("0:10:0:Read config first"));
        QCOMPARE(setResultText(result.at(1)), QStringLiteral("0:0:0:Read config first"));
        const QStringList file = page.logTexts();
        QCOMPARE(file.mid(file.size() - 4),
                 (QStringList{"[CFG_APPLY] SINGLE APPLY REQUESTED CMD=0X0A OPEN=1 OVERRIDEKEYS=",
                              "[CFG_APPLY] SINGLE APPLY BUILD FAILED CMD=0X0A: READ CONFIG FIRST",
                              "[CFG_APPLY] full apply requested open=1 overrideKeys=",
                              "[CFG_APPLY] full apply build failed: Read config first"}));
        // Both refusals come before anything is written to the line.
        QCOMPARE(pty.readAvailable(), QByteArray());
    }

    void aNewReadRequestInvalidatesTheMap()
    {
        Pty pty;
        Page page;
        QVERIFY(openAndRead(page, pty));
        // The read in openAndRead() left a usable configuration. This request drops it although no
        // answer has come yet.
        page->requestUwbConfig();
        page->flushReceiveView();
        QSignalSpy result(page.controller.get(), &SerialConfigPageController::uwbConfigSetResult);
        page->applyUwbConfigPacket(QVariantMap(), 0x06);
        QTRY_COMPARE(result.count(), 1); // after the request's write
        QCOMPARE(setResultText(result.at(0)), QStringLiteral("0:6:0:Read config first"));
    }

    void unsupportedCommandIsRefused()
    {
        Pty pty;
        Page page;
        QVERIFY(openAndRead(page, pty));
        QSignalSpy result(page.controller.get(), &SerialConfigPageController::uwbConfigSetResult);
        page->applyUwbConfigPacket(QVariantMap(), 0x0B);
        page->flushReceiveView();
        // The refusal comes back from the link's thread.
        QTRY_COMPARE(result.count(), 1);
        QCOMPARE(setResultText(result.at(0)), QStringLiteral("0:11:0:UNSUPPORTED CONFIG CMD=0X0B"));
        QCOMPARE(pty.readAvailable(), QByteArray());
    }

    void singleApplySendsOnePacket()
    {
        Pty pty;
        Page page;
        QVERIFY(openAndRead(page, pty));
        QSignalSpy result(page.controller.get(), &SerialConfigPageController::uwbConfigSetResult);
        page->applyUwbConfigPacket(overrideOf({{"dataRate", 18}}), 0x06);
        page->flushReceiveView();
        QCOMPARE(result.count(), 0); // success comes from the module's answer
        const QByteArray sent = pty.read(24);
        QCOMPARE(sent.size(), 24);
        QCOMPARE(quint8(sent.at(4)), quint8(0x06));
        QCOMPARE(quint8(sent.at(21)), quint8(18));
        QVERIFY(uwb::frameCrcOk(sent));
        QCOMPARE(pty.readAvailable(), QByteArray());

        const QString hex = QString::fromLatin1(sent.toHex(' ').toUpper());
        // The lines of the write follow once the port reports the bytes out.
        QStringList lines;
        QTRY_VERIFY((page->flushReceiveView(), lines = page.newViewLines(),
                     !lines.isEmpty() && lines.last() == QLatin1String("[SYS] SET_RANGING_PARAM(0x06) sent(single)")));
        QCOMPARE(lines.mid(lines.size() - 3),
                 (QStringList{"[CFG] SET_RANGING_PARAM(0x06) sent bytes=24 lenField=24",
                              "[CFG] SET_RANGING_PARAM(0x06) hex=" + hex, "[SYS] SET_RANGING_PARAM(0x06) sent(single)"}));
        const QStringList file = page.logTexts();
        const int requested = file.indexOf(
            QStringLiteral("[CFG_APPLY] SINGLE APPLY REQUESTED CMD=0X06 OPEN=1 OVERRIDEKEYS=DATARATE"));
        QVERIFY(requested >= 0);
        QVERIFY(file.at(requested + 1).startsWith(QStringLiteral("[CFG_APPLY] base ")));
        QCOMPARE(file.at(requested + 2), QStringLiteral("[CFG_APPLY] overrideKeys=dataRate"));
        QVERIFY(file.at(requested + 3).startsWith(QStringLiteral("[CFG_APPLY] merged ")));

        // The module's answers.
        QVERIFY(pty.write(setResponse(0x06, 0)));
        QTRY_COMPARE(result.count(), 1);
        QCOMPARE(setResultText(result.at(0)), QStringLiteral("1:6:0:Set config success"));
        QVERIFY(pty.write(setResponse(0x06, 2)));
        QTRY_COMPARE(result.count(), 2);
        QCOMPARE(setResultText(result.at(1)), QStringLiteral("0:6:2:Set config failed, status=2"));
        QVERIFY(pty.write(setResponse(0x06, 0, false)));
        QTRY_COMPARE(result.count(), 3);
        QCOMPARE(setResultText(result.at(2)), QStringLiteral("0:6:0:SET_RSP CRC mismatch"));
        QCOMPARE(page.newViewLines().last(), QStringLiteral("[CFG] SET_RSP RESP=0X06 STATUS=0 CRC=BAD"));
    }

    void answersArrivingDuringASendAreHandledAfterIt()
    {
        Pty pty;
        Page page;
        QVERIFY(openAndRead(page, pty));
        QSignalSpy result(page.controller.get(), &SerialConfigPageController::uwbConfigSetResult);
        // An answer already on the line when the packet is written is handled once.
        QVERIFY(pty.write(setResponse(0x0A, 0)));
        page->applyUwbConfigPacket(QVariantMap(), 0x0A);
        page->flushReceiveView();
        QTRY_VERIFY(page.newViewLines().contains(QStringLiteral("[SYS] SET_FILTER_COEFF(0x0A) sent(single)")));
        QTRY_COMPARE(result.count(), 1);
        QCOMPARE(setResultText(result.at(0)), QStringLiteral("1:10:0:Set config success"));
        QCOMPARE(pty.read(12).size(), 12);

        // A full apply holds the line until its last packet is out: answers that arrive during
        // its pauses are handled after its last line, in arrival order.
        result.clear();
        page->applyUwbEditableConfig(QVariantMap(), false);
        page->flushReceiveView();
        const QByteArray first = pty.read(1); // the first packet is out, a pause runs
        QVERIFY(!first.isEmpty());
        QVERIFY(pty.write(setResponse(0x04, 0) + setResponse(0x05, 3)));
        QCOMPARE(pty.read(546 - int(first.size())).size(), 546 - first.size());
        QTRY_COMPARE(result.count(), 2);
        QCOMPARE(setResultText(result.at(0)), QStringLiteral("1:4:0:Set config success"));
        QCOMPARE(setResultText(result.at(1)), QStringLiteral("0:5:3:Set config failed, status=3"));
        const QStringList lines = page.newViewLines();
        const int last = lines.indexOf(QStringLiteral("[SYS] SET_CONFIG sent (crc16 x9)"));
        QVERIFY(last >= 0);
        QCOMPARE(lines.mid(last + 1), (QStringList{"[CFG] SET_RSP RESP=0X04 STATUS=0 CRC=OK",
                                                  "[CFG] SET_RSP RESP=0X05 STATUS=3 CRC=OK"}));
    }

    void stsKeyNeverInClear()
    {
        Pty pty;
        Page page;
        QVERIFY(openAndRead(page, pty));
        const QByteArray key = QByteArray::fromHex("8899AABBCCDDEEFF0011223344556677");
        page->applyUwbConfigPacket(overrideOf({{"nStsKeyHex", QString::fromLatin1(key.toHex())}}), 0x08);
        page->flushReceiveView();
        const QByteArray sent = pty.read(40);
        QCOMPARE(sent.size(), 40);
        // The key takes bytes 5 to 20, directly after the command byte.
        QCOMPARE(sent.mid(5, 16), key); // the module gets the key
        QTRY_VERIFY(page.newViewLines().contains(QStringLiteral("[SYS] SET_STS_KEY_IV(0x08) sent(single)")));
        // The log file and the view are joined so that one search covers both.
        const QString all = QString::fromUtf8(page.logFile()) + page.view.toPlainText();
        // Shows that the packet's hex line was written at all. Without it the search below would
        // also pass if nothing had been logged.
        QVERIFY(all.contains(QStringLiteral("[CFG] SET_STS_KEY_IV(0x08) hex=")));
        // Both the key just sent and the one from stsKey() are looked for, each with and without
        // spaces between the bytes.
        for (const QByteArray &k : {key, stsKey()})
            for (const QByteArray &form : {k.toHex(' ').toUpper(), k.toHex(' '), k.toHex().toUpper(), k.toHex()})
                QVERIFY2(!all.contains(QString::fromLatin1(form), Qt::CaseInsensitive), form.constData());
    }

    void fullApplySendsAllNineInOrder()
    {
        Pty pty;
        Page page;
        QVERIFY(openAndRead(page, pty));
        QSignalSpy result(page.controller.get(), &SerialConfigPageController::uwbConfigSetResult);
        page->applyUwbEditableConfig(QStringLiteral(" 9 "), QStringLiteral("64 MHz"), QStringLiteral("850 kbps"),
                                     QStringLiteral("128"), true);
        QCOMPARE(result.count(), 0);
        // The pauses between the packets run on the link's timer.
        const QByteArray sent = pty.read(546);
        QCOMPARE(sent.size(), 546);
        QStringList commands;
        for (int at = 0; at < sent.size();) {
            const int length = uwb::readU16(sent, at + 2);
            QVERIFY(length >= 8);
            const QByteArray packet = sent.mid(at, length);
            QVERIFY(uwb::frameCrcOk(packet));
            commands << QString::fromLatin1(packet.mid(4, 1).toHex());
            if (packet.at(4) == 0x06)
                QCOMPARE(quint8(packet.at(21)), quint8(18)); // "850" → 18
            at += length;
        }
        QCOMPARE(commands, kPacketCommands);
        QTRY_COMPARE(page.newViewLines().last(), QStringLiteral("[SYS] SET_CONFIG sent (crc16 x9)"));
        QVERIFY(page.logTexts().contains(QStringLiteral("[CFG_APPLY] overrideKeys=dataRate,nChannel,nPreambleLen")));
    }

    void writeTimeoutIsReported()
    {
        Pty pty;
        Page page;
        QVERIFY(openReadAndJam(page, pty));
        QSignalSpy result(page.controller.get(), &SerialConfigPageController::uwbConfigSetResult);
        page->applyUwbConfigPacket(QVariantMap(), 0x0D);
        QTRY_COMPARE(result.count(), 1);
        // The signal only says that sending failed. That the cause was a time-out is left to the
        // view line checked next.
        QCOMPARE(setResultText(result.at(0)), QStringLiteral("0:13:0:SET_STS_PARAM(0x0D) send failed"));
        QCOMPARE(page.newViewLines().last(), QStringLiteral("[SYS] SET_STS_PARAM(0x0D) write timeout"));

        page->requestUwbConfig();
        QTRY_COMPARE(page.newViewLines().last(), QStringLiteral("[SYS] GET_CONFIG write timeout"));
    }

    void requestsDuringAStalledWriteFollowItInOrder()
    {
        // Asked while a packet cannot go out: each waits for the one before, as the user asked.
        Pty pty;
        Page page;
        QVERIFY(openReadAndJam(page, pty));
        QSignalSpy result(page.controller.get(), &SerialConfigPageController::uwbConfigSetResult);
        page->applyUwbConfigPacket(QVariantMap(), 0x0D);
        page->requestUwbConfig();
        page->applyUwbConfigPacket(QVariantMap(), 0x0A);
        QTRY_COMPARE_WITH_TIMEOUT(result.count(), 2, kLoadedWaitMs);
        QCOMPARE(setResultText(result.at(0)), QStringLiteral("0:13:0:SET_STS_PARAM(0x0D) send failed"));
        QCOMPARE(setResultText(result.at(1)), QStringLiteral("0:10:0:SET_FILTER_COEFF(0x0A) send failed"));
        const QStringList lines = page.newViewLines();
        const int first = lines.indexOf(QStringLiteral("[SYS] SET_STS_PARAM(0x0D) write timeout"));
        const int second = lines.indexOf(QStringLiteral("[SYS] GET_CONFIG write timeout"));
        const int third = lines.indexOf(QStringLiteral("[SYS] SET_FILTER_COEFF(0x0A) write timeout"));
        QVERIFY(first >= 0);
        QVERIFY(second > first);
        QVERIFY(third > second);
    }

    // A write that stalls for its whole time-out happens on the link's thread: the slot returns
    // at once and the event loop keeps turning until the failure comes back.
    void stalledWriteLeavesWindowRunning()
    {
        Pty pty;
        Page page;
        QVERIFY(openReadAndJam(page, pty));
        QSignalSpy result(page.controller.get(), &SerialConfigPageController::uwbConfigSetResult);
        bool turned = false;
        bool turnedBeforeResult = false;
        QTimer::singleShot(0, &page.statusBar, [&turned] { turned = true; });
        connect(page.controller.get(), &SerialConfigPageController::uwbConfigSetResult, &page.statusBar,
                [&turned, &turnedBeforeResult] { turnedBeforeResult = turned; });
        QElapsedTimer slot;
        slot.start();
        page->applyUwbConfigPacket(QVariantMap(), 0x0D);
        QVERIFY2(slot.elapsed() < 100, qPrintable(QString::number(slot.elapsed())));
        QCOMPARE(result.count(), 0);
        QVERIFY(result.wait(kLoadedWaitMs));
        QVERIFY(turnedBeforeResult);
        QCOMPARE(setResultText(result.at(0)), QStringLiteral("0:13:0:SET_STS_PARAM(0x0D) send failed"));
    }

    void textOverride_data()
    {
        // The first three columns are the texts as typed, the other three the values expected in
        // the map.
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("dataRate");
        QTest::addColumn<QString>("preamble");
        QTest::addColumn<int>("channelValue");
        QTest::addColumn<int>("dataRateCode");
        QTest::addColumn<int>("preambleCode");
        // Shows surrounding spaces being trimmed. The preamble codes are not evenly spaced, 64
        // giving 4 and 128 giving 6, so they cannot be calculated from the length.
        QTest::newRow("850") << " 9 " << "850K" << "64" << 9 << 18 << 4;
        QTest::newRow("31") << "5" << "31.2M" << " 128 " << 5 << 17 << 6;
        // A channel that is not a number becomes 0, as does the empty one in the next row.
        QTest::newRow("27") << "x" << "27.2 Mbps" << "256" << 0 << 16 << 7;
        QTest::newRow("7.8") << "" << "7.8M" << "1024" << 0 << 15 << 8;
        // The channel -1 goes through as typed, without a range check, whereas the preamble's -1
        // marks a length that has no code.
        QTest::newRow("other") << "-1" << "6.8 Mbps" << "4096" << -1 << 14 << -1;
        QTest::newRow("not a number") << "9" << "6.8" << "abc" << 9 << 14 << -1;
    }

    void textOverride()
    {
        QFETCH(QString, channel);
        QFETCH(QString, dataRate);
        QFETCH(QString, preamble);
        const QVariantMap map =
            uwb::ModuleClient::editableConfigOverride(channel, QStringLiteral("64 MHz"), dataRate, preamble);
        QCOMPARE(map.keys(), (QStringList{"dataRate", "nChannel", "nPreambleLen"}));
        QTEST(map.value(QStringLiteral("nChannel")).toInt(), "channelValue");
        QTEST(map.value(QStringLiteral("dataRate")).toInt(), "dataRateCode");
        QTEST(map.value(QStringLiteral("nPreambleLen")).toInt(), "preambleCode");
    }
};

QTEST_MAIN(TestSerialSend)
#include "tst_serialsend.moc"
