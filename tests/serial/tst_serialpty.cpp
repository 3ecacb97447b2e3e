// The serial page over a real pseudo-terminal: the test plays the module on the master side.
// Opening a typed port name, frames and text end to end, the receive rate, the unplug path,
// and the GET requests that need an open port.

#include "serialtestsupport.h"

#include "link/samplehub.h"

#include <QEventLoop>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>
#include <QTimer>

using namespace serialtest;

class TestSerialPty : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and each data row, and a skip here keeps that
    // function from running. The temporary Pty is gone again by the end of the condition, so the
    // test opens a line of its own.
    void init()
    {
        if (!Pty().isValid())
            QSKIP("no pseudo-terminals here");
    }

    // The link's samples go to the window's hub as they are read, with the time the link received
    // them and the module they came from: direct subscribers on the link's thread, queued ones and
    // the page's own signal on the GUI thread.
    void samplesReachTheHubWithTheirReceiveTime()
    {
        Pty pty;
        uwb::SampleHub hub;
        Page page(false);
        page->setSampleHub(&hub);
        page->initializeUi();
        QCOMPARE(page->sampleHub(), &hub);
        std::atomic<int> offGuiThread{0};
        QThread *gui = QThread::currentThread();
        hub.subscribeDirect(uwb::UseReceived, [&](const uwb::HubSample &) {
            if (QThread::currentThread() != gui)
                ++offGuiThread;
        });
        QList<uwb::HubSample> queued;
        QObject context;
        hub.subscribe(uwb::UseCurves, &context, [&queued](const uwb::HubSample &s) { queued.append(s); });
        QSignalSpy typed(page.controller.get(), &SerialConfigPageController::rangingSampleReceived);

        QVERIFY(openPty(page, pty));
        QCOMPARE(hub.moduleInfo(page->moduleId()).port, pty.slavePath());
        RangingValues v;
        v.distanceCm = 321;
        QVERIFY(pty.write(rangingFrame(v) + rangingFrame(v, false)));
        QTRY_COMPARE(typed.count(), 2);
        QCOMPARE(offGuiThread.load(), 2);
        QCOMPARE(queued.size(), 1); // the bad CRC is no curve sample
        QCOMPARE(queued.first().receivedMs, page.nowMs);
        QCOMPARE(queued.first().module, page->moduleId());
        QCOMPARE(queued.first().sample.distanceCm, 321);
        QVERIFY(queued.first().live);
    }

    void endToEnd()
    {
        Pty pty;
        Page page;
        // The spies are attached before the port opens, because the signals of the opening itself
        // are checked first.
        QSignalSpy status(page.controller.get(), &SerialConfigPageController::serialStatusTextChanged);
        QSignalSpy open(page.controller.get(), &SerialConfigPageController::serialOpenStateChanged);
        QSignalSpy samples(page.controller.get(), &SerialConfigPageController::uwbFrameParsed);
        QSignalSpy aoa(page.controller.get(), &SerialConfigPageController::uwbExtAoaRawSample);

        QVERIFY(openPty(page, pty));
        QCOMPARE(status.takeFirst().at(0).toString(), QStringLiteral("Serial: opened"));
        QCOMPARE(open.takeFirst().at(0).toBool(), true);
        QCOMPARE(page.open.text(), QStringLiteral("Close Serial"));
        QCOMPARE(page.statusBar.currentMessage(), QStringLiteral("Serial opened: ") + pty.slavePath());
        QCOMPARE(page.newViewLines(),
                 QStringList{QStringLiteral("[SYS] Serial opened port=%1 baud=460800 data=8 parity=0 stop=1 log=%2")
                                 .arg(pty.slavePath(), page.logPath())});

        RangingValues v;
        v.distanceCm = 4567;
        const QByteArray ranging = rangingFrame(v);
        // One write carries text, a whole ranging frame, an extended frame and the first 17 bytes
        // of another ranging frame. The last piece must stay buffered: only one sample may come
        // out until the other 23 of its 40 bytes are written below.
        QVERIFY(pty.write(QByteArray("boot ok\r\n") + ranging + rangingExtFrame(11, 22, false, false)
                          + ranging.left(17)));
        QTRY_COMPARE(samples.count(), 1);
        // The extended frame gives two angle samples, 11 and 22. Both of its pitch flags are
        // false.
        QTRY_COMPARE(aoa.count(), 2);
        QVERIFY(pty.write(ranging.mid(17)));
        QTRY_COMPARE(samples.count(), 2);
        // Argument 5 of the signal is the distance in centimetres, so 4567 here is the DIST=45.67M
        // of the log line.
        QCOMPARE(samples.at(1).at(5).toInt(), 4567);

        const QString range = QStringLiteral("[RANGE] TYPE=1 MY=0X1234 PEER=0XABCD DIST=45.67M ERR=0X0000 FRAME=7 CRC=OK");
        const QStringList expected{QStringLiteral("[TEXT] boot ok"), range,
                                   QStringLiteral("[PROTO] RANGINGEXT CMD=0X81 FRAME=42 RAWRSSI=-5012 CRC=OK"), range};
        // mid(1) drops the "Serial opened" line compared above. Reading the list does not use it
        // up, which is what lets QTRY_COMPARE evaluate it again and again.
        QTRY_COMPARE(page.newViewLines().mid(1), expected);
        const QStringList file = page.logTexts();
        QVERIFY(file.contains(QStringLiteral("[RX_FRAME] CMD=0X01 LEN=40 CRC=OK RAW=")
                              + QString::fromLatin1(ranging.toHex(' ').toUpper())));
        // Twice, because the frame that arrived in two pieces is logged just like the one that
        // arrived whole.
        QCOMPARE(file.count(range), 2);
        QVERIFY(file.contains(QStringLiteral("[TEXT] boot ok")));

        // GET_CONFIG goes out on the wire.
        page->requestUwbConfig();
        page->flushReceiveView();
        QCOMPARE(pty.read(8), uwb::getConfigRequest());
        QTRY_COMPARE(page.newViewLines().last(), QStringLiteral("[SYS] GET_CONFIG sent"));

        // Closing with the button.
        page.open.click();
        page->flushReceiveView();
        QVERIFY(!page->isPortOpen());
        // The opening's entry was taken off the spy earlier, so the last one left belongs to the
        // close.
        QCOMPARE(status.takeLast().at(0).toString(), QStringLiteral("Serial: closed"));
        QCOMPARE(page.newViewLines().last(), QStringLiteral("[SYS] Serial closed"));
        QCOMPARE(page.statusBar.currentMessage(), QStringLiteral("Serial: closed"));
    }

    void unplugClosesThePortAndReopeningWorks()
    {
        Page page;
        QSignalSpy open(page.controller.get(), &SerialConfigPageController::serialOpenStateChanged);
        QSignalSpy status(page.controller.get(), &SerialConfigPageController::serialStatusTextChanged);
        QSignalSpy readResult(page.controller.get(), &SerialConfigPageController::uwbConfigReadResult);
        {
            Pty pty;
            QVERIFY(openPty(page, pty));
            page->requestUwbConfig(); // leaves a read pending
            QCOMPARE(pty.read(8).size(), 8);
            open.clear();
            status.clear();
            pty.closeMaster();
            QTRY_COMPARE(open.count(), 1);
        }
        QCOMPARE(open.at(0).at(0).toBool(), false);
        QCOMPARE(status.at(0).at(0).toString(), QStringLiteral("Serial: closed"));
        QVERIFY(!page->isPortOpen());
        QCOMPARE(page.open.text(), QStringLiteral("Open Serial"));
        const QString message = page.statusBar.currentMessage();
        QVERIFY2(message.startsWith(QStringLiteral("Serial error: ")) && message.size() > 14, qPrintable(message));
        const QString error = message.mid(14);
        QCOMPARE(page.newViewLines().last(), QStringLiteral("[SYS] Serial closed: ") + error);
        // The reason is what happened to the line, not a left-over system error.
        QVERIFY2(error.startsWith(QStringLiteral("device removed")), qPrintable(error));
        QCOMPARE(page.rate.text(), QStringLiteral("接收频率: 0.0 Hz"));

        // The pending read failed with the port, once, saying so rather than timing out later;
        // a late failure reports nothing more.
        QCOMPARE(readResult.count(), 1);
        QCOMPARE(readResult.at(0).at(0).toBool(), false);
        QCOMPARE(readResult.at(0).at(1).toString(), QStringLiteral("port lost: ") + error);
        page->processReceivedBytes(basicResponse(0x2345, 1, false));
        QCOMPARE(readResult.count(), 1);

        // Nothing more happens on the dead port.
        const int lines = page.viewLines().size();
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        QCOMPARE(page.viewLines().size(), lines);
        QCOMPARE(open.count(), 1);

        Pty second;
        QVERIFY(openPty(page, second));
        QCOMPARE(open.last().at(0).toBool(), true);
        QSignalSpy samples(page.controller.get(), &SerialConfigPageController::uwbFrameParsed);
        QVERIFY(second.write(rangingFrame()));
        QTRY_COMPARE(samples.count(), 1);
    }

    void receiveRate()
    {
        Pty pty;
        Page page;
        QVERIFY(openPty(page, pty));
        // The rate is worked out from the page's clock, which the test sets by hand. The first
        // window starts at the opening, so the later times are offsets from this value.
        const qint64 opened = page.nowMs;
        // Counted: good and bad-CRC ranging frames of at least 40 bytes; not: short ones, others.
        const QByteArray counted = rangingFrame() + rangingFrame() + rangingFrame(RangingValues(), false)
            + rangingFrame(RangingValues(), true, 44);
        // Four frames count here: two good ones, one with a bad CRC and one of 44 bytes. The
        // 39-byte ranging frame, the extended frame and the 0xFF frame do not.
        page->processReceivedBytes(counted + finish(frame(0x01, 39)) + rangingExtFrame(1, 2, false, false)
                                   + finish(frame(0xFF, 44)));
        page.nowMs = opened + 2000;
        QVERIFY(page.waitForTick());
        // 4 frames in 2000 ms make 2.0 Hz.
        QCOMPARE(page.rate.text(), QStringLiteral("接收频率: 2.0 Hz"));
        // The next window starts where the last one ended.
        page.nowMs = opened + 2800;
        page->processReceivedBytes(counted);
        QVERIFY(page.waitForTick());
        // 4 frames in the 800 ms since the last window make 5.0 Hz. Measured from the opening, 8
        // frames in 2800 ms would give about 2.9 Hz.
        QCOMPARE(page.rate.text(), QStringLiteral("接收频率: 5.0 Hz"));
        page.nowMs = opened + 3800;
        QVERIFY(page.waitForTick());
        QCOMPARE(page.rate.text(), QStringLiteral("接收频率: 0.0 Hz"));
    }

    void rateStaysZeroWhileClosed()
    {
        Page page;
        page->processReceivedBytes(rangingFrame() + rangingFrame());
        // On an open port, two frames in one second would show as 2.0 Hz.
        page.nowMs += 1000;
        QVERIFY(page.waitForTick());
        QCOMPARE(page.rate.text(), QStringLiteral("接收频率: 0.0 Hz"));
    }

    void getRequestsWithAClosedPortOnlyLog()
    {
        Page page;
        QSignalSpy readResult(page.controller.get(), &SerialConfigPageController::uwbConfigReadResult);
        page.getConfig.click();
        page->flushReceiveView();
        // The whole list is compared, so a "GET_CONFIG sent" line would fail the test too. The
        // refusal is not reported as a failed read either.
        QCOMPARE(page.newViewLines(), QStringList{QStringLiteral("[SYS] Serial not open")});
        QCOMPARE(readResult.count(), 0);
    }

    void pairingAfterAReadRequest_data()
    {
        QTest::addColumn<bool>("basicFirst");
        QTest::newRow("basic then ext") << true;
        QTest::newRow("ext then basic") << false;
    }

    void pairingAfterAReadRequest()
    {
        QFETCH(bool, basicFirst);
        Pty pty;
        Page page;
        QVERIFY(openPty(page, pty));
        QStringList order;
        QObject context;
        connect(page.controller.get(), &SerialConfigPageController::uwbConfigReadData, &context,
                [&](const QVariantMap &) { order << QStringLiteral("data"); });
        connect(page.controller.get(), &SerialConfigPageController::uwbConfigReadResult, &context,
                [&](bool ok, const QString &m) { order << QStringLiteral("read:%1:%2").arg(ok).arg(m); });

        // Responses of an earlier read are forgotten by a new request.
        page->processReceivedBytes(basicFirst ? basicResponse() : extResponse());
        page->processReceivedBytes(euiResponse());
        page.getConfig.click();
        page->flushReceiveView();
        QCOMPARE(pty.read(8), uwb::getConfigRequest());

        QVERIFY(pty.write(basicFirst ? basicResponse() : extResponse()));
        QVERIFY(pty.write(basicFirst ? extResponse() : basicResponse()));
        QTRY_COMPARE(order.size(), 2);
        QCOMPARE(order, (QStringList{QStringLiteral("data"), QStringLiteral("read:1:Read config success")}));
        // GET_EUI, then GET_ELE_LUT, sent after the pairing.
        QCOMPARE(pty.read(16), uwb::getEuiRequest() + uwb::getEleLutRequest());
        // The bytes reach the terminal before the link has taken up that the write is over.
        QStringList lines;
        QTRY_VERIFY((lines = page.newViewLines(), !lines.isEmpty() && lines.last() == QLatin1String("[SYS] GET_ELE_LUT sent")));
        QCOMPARE(lines.mid(lines.size() - 4),
                 (QStringList{"[CFG] fw=2.0.1 build=2025/12/31", "[CFG] retryBackoffMaxMs=4000000000 filterCoeffX1000=850",
                              "[SYS] GET_EUI sent", "[SYS] GET_ELE_LUT sent"}));

        // The EUI remembered before the request is gone; the new answer enriches the map.
        QVariantMap last;
        connect(page.controller.get(), &SerialConfigPageController::uwbConfigReadData, &context,
                [&](const QVariantMap &m) { last = m; });
        QVERIFY(pty.write(euiResponse() + eleLutResponse(3)));
        QTRY_COMPARE(order.size(), 4);
        QCOMPARE(last.value(QStringLiteral("euiHex")).toString(), QStringLiteral("0011223344556677"));
        QCOMPARE(last.value(QStringLiteral("nEleLutEntryCnt")).toInt(), 3);
    }

    void aModalBoxOnTheReadResultDoesNotStallReception()
    {
        Pty pty;
        Page page;
        QVERIFY(openPty(page, pty));
        QSignalSpy samples(page.controller.get(), &SerialConfigPageController::uwbFrameParsed);
        QVariantMap last;
        QObject context;
        connect(page.controller.get(), &SerialConfigPageController::uwbConfigReadData, &context,
                [&](const QVariantMap &m) { last = m; });
        // The configuration page shows "Read config success" in a modal box: a nested event loop
        // inside the slot. The rest of the read and the stream must arrive while it is open.
        bool sawEverythingInside = false;
        connect(page.controller.get(), &SerialConfigPageController::uwbConfigReadResult, &context,
                [&](bool ok, const QString &) {
                    // A failed QVERIFY returns from this lambda only, not from the test. The flag
                    // then stays false and the wait at the end of the test fails.
                    QVERIFY(ok);
                    // Written before the nested loop starts, so these frames can only be received
                    // while the box is open.
                    QVERIFY(pty.write(euiResponse() + eleLutResponse(3) + rangingFrame()));
                    QEventLoop box;
                    QTimer closeAfter;
                    closeAfter.setSingleShot(true);
                    connect(&closeAfter, &QTimer::timeout, &box, &QEventLoop::quit);
                    // A way out if the frames never arrive. It is shorter than the 8 seconds the
                    // test waits at the end, so the box closes before that wait gives up.
                    closeAfter.start(5000);
                    QTimer poll;
                    connect(&poll, &QTimer::timeout, &box, [&] {
                        if (last.contains(QStringLiteral("euiHex")) && last.contains(QStringLiteral("nEleLutEntryCnt"))
                            && !samples.isEmpty())
                            box.quit();
                    });
                    poll.start(5);
                    box.exec();
                    // The loop may have ended by the timeout as well, so the condition is worked
                    // out afresh from what actually arrived.
                    sawEverythingInside = last.value(QStringLiteral("euiHex")).toString()
                            == QStringLiteral("0011223344556677")
                        && last.value(QStringLiteral("nEleLutEntryCnt")).toInt() == 3 && samples.size() == 1;
                });
        page.getConfig.click();
        page->flushReceiveView();
        QCOMPARE(pty.read(8), uwb::getConfigRequest());
        QVERIFY(pty.write(basicResponse() + extResponse()));
        QTRY_VERIFY_WITH_TIMEOUT(sawEverythingInside, 8000);
    }

    void readFailureIsReportedOnce_data()
    {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QString>("message");
        QTest::newRow("basic crc") << basicResponse(0x2345, 1, false) << "Read config failed: CRC mismatch";
        QTest::newRow("ext crc") << extResponse(0x2345, 1, false) << "Read config ext failed: CRC mismatch";
        // One byte less than the 148 of a full basic response, and 243 below is one less than 244.
        // The CRC is good in both rows, so the length alone causes the parse error.
        QTest::newRow("basic short") << basicResponse(0x2345, 1, true, 147) << "Read config failed: parse error";
        QTest::newRow("ext short") << extResponse(0x2345, 1, true, 243) << "Read config ext failed: parse error";
        // Each response is good by itself, but their addresses differ, so the failure can only be
        // found when the second one arrives.
        QTest::newRow("mismatch") << basicResponse(0x1111) + extResponse(0x2222)
                                  << "Read config failed: basic/ext mismatch";
    }

    void readFailureIsReportedOnce()
    {
        QFETCH(QByteArray, first);
        QFETCH(QString, message);
        Pty pty;
        Page page;
        QVERIFY(openPty(page, pty));
        QSignalSpy readResult(page.controller.get(), &SerialConfigPageController::uwbConfigReadResult);
        QSignalSpy readData(page.controller.get(), &SerialConfigPageController::uwbConfigReadData);
        // The read must be pending before the bad bytes are fed, because without one no read
        // result is emitted.
        QVERIFY(page.requestConfigSent());
        page->processReceivedBytes(first);
        QCOMPARE(readResult.count(), 1);
        QCOMPARE(readResult.at(0).at(0).toBool(), false);
        QCOMPARE(readResult.at(0).at(1).toString(), message);
        // Later failures and a later good pair report no further read result.
        page->processReceivedBytes(basicResponse(0x2345, 1, false) + extResponse(0x2345, 1, false));
        page->processReceivedBytes(basicResponse() + extResponse());
        QCOMPARE(readResult.count(), 1);
        // The good pair still publishes its map. Only the read result depends on a pending
        // request.
        QCOMPARE(readData.count(), 1);
    }
};

// The page has buttons, a status bar and a text view, so the test needs the full application
// object that QTEST_MAIN creates. The .moc include is required because the Q_OBJECT class is
// defined in a .cpp file.
QTEST_MAIN(TestSerialPty)
#include "tst_serialpty.moc"
