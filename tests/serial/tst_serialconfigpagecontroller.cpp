// Connection side of the serial page: initialisation, port list, open and close, counters,
// clear and the log file.

#include "serialtestsupport.h"
#include "link/moduledefaults.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextDocument>
#include <QTest>

using namespace serialtest;

namespace {
// Records the names of the controller's signals in emission order.
class SignalOrder : public QObject
{
public:
    // Both lambdas append to the one list, so the order between the two different signals is kept.
    // Passing this as context ends the connections with the recorder, so it may be destroyed
    // before the page it watches.
    explicit SignalOrder(SerialConfigPageController *c)
    {
        connect(c, &SerialConfigPageController::serialStatusTextChanged, this,
                [this](const QString &t) { names << QStringLiteral("status:") + t; });
        connect(c, &SerialConfigPageController::serialOpenStateChanged, this,
                [this](bool open) { names << QStringLiteral("open:%1").arg(open); });
    }
    // Tests compare the whole list, which catches a missing or repeated emission as well as a
    // wrong order. A bool is formatted as a number, so a closed port reads "open:0".
    QStringList names;
};
} // namespace

class TestSerialConfigPageController : public QObject
{
    Q_OBJECT

private slots:
    void uiInitialisation()
    {
        Page page(false);
        page.systemPorts = {QStringLiteral("ttyS0"), QStringLiteral("ttyUSB0")};
        page.baud.addItem(QStringLiteral("stale"));
        SignalOrder order(page.controller.get());
        page->initializeUi();

        QVERIFY(page.version.text().startsWith(QStringLiteral("Version: 2.0.1 | Build: ")));
        static const QRegularExpression versionForm(
            QStringLiteral("^Version: 2\\.0\\.1 \\| Build: [A-Z][a-z]{2} [1-9]\\d? \\d{4} \\d\\d:\\d\\d:\\d\\d$"));
        QVERIFY2(versionForm.match(page.version.text()).hasMatch(), qPrintable(page.version.text()));
        QCOMPARE(page.version.text(), SerialConfigPageController::versionText());

        QCOMPARE(page.baud.count(), 4);
        const QList<int> bauds{115200, 256000, 460800, 921600};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(page.baud.itemText(i), QString::number(bauds.at(i)));
            QCOMPARE(page.baud.itemData(i).toInt(), bauds.at(i));
        }
        QCOMPARE(page.baud.currentText(), QStringLiteral("460800"));
        QCOMPARE(page.dataBits.count(), 1);
        QCOMPARE(page.dataBits.itemText(0), QStringLiteral("8"));
        QCOMPARE(page.dataBits.itemData(0).toInt(), 8);
        QCOMPARE(page.parity.itemText(0), QStringLiteral("None"));
        QCOMPARE(page.parity.itemData(0).toInt(), 0);
        QCOMPARE(page.stopBits.itemText(0), QStringLiteral("1"));
        QCOMPARE(page.stopBits.itemData(0).toInt(), 1);

        QVERIFY(page.port.isEditable());
        QCOMPARE(page.port.count(), 2);
        QCOMPARE(page.port.currentText(), QStringLiteral("ttyS0"));

        QCOMPARE(page.viewLines(), QStringList{QStringLiteral("[SYS] RX ready")});
        QCOMPARE(page.view.maximumLineCount(), uwb::kReceiveViewMaxLines);
        QCOMPARE(page.crc.text(), QStringLiteral("CRC错误: 0"));
        QCOMPARE(page.rate.text(), QStringLiteral("接收频率: 0.0 Hz"));
        QCOMPARE(page.open.text(), QStringLiteral("Open Serial"));
        QCOMPARE(page.statusBar.currentMessage(), QStringLiteral("Serial: closed"));
        QCOMPARE(order.names, (QStringList{QStringLiteral("status:Serial: closed"), QStringLiteral("open:0")}));
        QVERIFY(!page->isPortOpen());
    }

    void logFileCarriesBothTimeStamps()
    {
        Page page;
        QCOMPARE(page->logFilePath(), page.logPath());
        // An exact comparison: the ready line is the only one in the file. Both stamps come from
        // the page's settable clock, and the line ends in CRLF.
        QCOMPARE(page.logFile(), QByteArray("[2026-09-22 11:50:08.123] [11:50:08.123] [SYS] RX ready\r\n"));
        // 1001 ms moves 08.123 to 09.124, so the seconds and the milliseconds both have to change
        // in both stamps.
        page.nowMs += 1001;
        page->clearReceiveData();
        page->flushReceiveView();
        QVERIFY(page.logFile().endsWith("[2026-09-22 11:50:09.124] [11:50:09.124] [SYS] RX cleared\r\n"));
    }

    void logJustAfterMidnightGoesToTheNextDaysFile()
    {
        Page page;
        // The last millisecond of the day; the next step of the clock is exactly midnight, the
        // first moment that belongs to the new file.
        page.nowMs = localMs(2026, 9, 22, 23, 59, 59, 999);
        page->processReceivedBytes(QByteArray("late\r\n"));
        page.nowMs = localMs(2026, 9, 23, 0, 0, 0, 0);
        page->processReceivedBytes(QByteArray("early\r\n"));
        // Compared in full, so neither the ready line nor "late" may have been carried into the
        // new day's file.
        QCOMPARE(page.logFile(), QByteArray("[2026-09-23 00:00:00.000] [00:00:00.000] [TEXT] early\r\n"));
        QCOMPARE(page->logFilePath(), page.logPath());
        // Setting the clock back makes logFile() read the earlier day's file again. No bytes are
        // processed after this, so the file still ends with what was written before midnight.
        page.nowMs = localMs(2026, 9, 22, 23, 59, 59, 999);
        QVERIFY(page.logFile().endsWith("[2026-09-22 23:59:59.999] [23:59:59.999] [TEXT] late\r\n"));
    }

    void removedLogFileIsRecreated()
    {
        Page page;
        // Also proves the file existed, since remove() fails on a missing one.
        QVERIFY(QFile::remove(page.logPath()));
        page->processReceivedBytes(QByteArray("again\r\n"));
        // Only the new line is there; the ready line went with the removed file. On Unix a handle
        // kept open would go on writing to the unlinked file and leave this path empty.
        QCOMPARE(page.logFile(), QByteArray("[2026-09-22 11:50:08.123] [11:50:08.123] [TEXT] again\r\n"));
    }

    void reportedRefreshCountsPorts()
    {
        Page page;
        page.systemPorts = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
        page->refreshPorts();
        page->flushReceiveView();
        QCOMPARE(page.statusBar.currentMessage(), QStringLiteral("Ports refreshed: 3"));
    }

    // Each row gives the system's list before, the port selected from it, the list after, and the
    // text the box must then show.
    void refreshKeepsOrReplacesTheSelection_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QString>("expected");
        QTest::newRow("kept") << QStringList{"ttyS0", "ttyUSB1"} << "ttyUSB1" << QStringList{"ttyACM0", "ttyUSB1", "ttyS0"}
                              << "ttyUSB1";
        // The fallback is the first port of the new list, not whatever now stands at the old
        // position: index 1 would be ttyS0, but ttyS3 is expected.
        QTest::newRow("vanished") << QStringList{"ttyS0", "ttyUSB1"} << "ttyUSB1" << QStringList{"ttyS3", "ttyS0"}
                                  << "ttyS3";
        // "COM1" and "com1" count as different ports, so the selection is treated as vanished.
        QTest::newRow("case matters") << QStringList{"ttyS0", "COM1"} << "COM1" << QStringList{"ttyS0", "com1"}
                                      << "ttyS0";
        // With nothing to fall back to, the text has to become empty too rather than keep the old
        // name.
        QTest::newRow("none left") << QStringList{"ttyS0"} << "ttyS0" << QStringList{} << "";
    }

    void refreshKeepsOrReplacesTheSelection()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, selected);
        QFETCH(QStringList, after);
        QFETCH(QString, expected);
        // Both ways of refreshing must treat a listed port alike. The page is built anew in each
        // pass, so the second does not start from the first one's result.
        for (bool report : {true, false}) {
            Page page(false);
            page.systemPorts = before;
            page->initializeUi();
            // On an editable combo box this sets only the edit text and leaves the current index
            // alone, so the refresh has to go by the text.
            page.port.setCurrentText(selected);
            QCOMPARE(page.port.currentText(), selected);
            page.systemPorts = after;
            if (report) {
                page->refreshPorts();
                page->flushReceiveView();
            } else {
                QVERIFY(page.waitForTick()); // the tick's silent refresh
            }
            QCOMPARE(page.port.count(), after.size());
            for (int i = 0; i < after.size(); ++i)
                QCOMPARE(page.port.itemText(i), after.at(i));
            QCOMPARE(page.port.currentText(), expected);
        }
    }

    // The name typed here was never in the system's list, and that is what sets it apart from the
    // "vanished" row above: a port that was listed and disappears is replaced even by a silent
    // refresh, a typed one is kept.
    void silentRefreshKeepsATypedName()
    {
        Page page(false);
        page.systemPorts = {QStringLiteral("ttyS0")};
        page->initializeUi();
        page.port.setEditText(QStringLiteral("/dev/uwb0"));
        QVERIFY(page.waitForTick());
        QCOMPARE(page.port.currentText(), QStringLiteral("/dev/uwb0"));
        // The typed name stays in the edit field only; it must not become an entry of the list.
        QCOMPARE(page.port.count(), 1);
        QCOMPARE(page.port.itemText(0), QStringLiteral("ttyS0"));

        // Once the system lists it, it is selected like any other port.
        page.systemPorts = {QStringLiteral("ttyS0"), QStringLiteral("/dev/uwb0")};
        page->refreshPorts();
        page->flushReceiveView();
        // Checks the index and not just the text, which would read the same if the name were still
        // merely typed.
        QCOMPARE(page.port.currentIndex(), 1);

        // The reported refresh behaves as always: a name not listed gives way to the first port.
        page.systemPorts = {QStringLiteral("ttyS0")};
        page.port.setEditText(QStringLiteral("/dev/other"));
        page->refreshPorts();
        page->flushReceiveView();
        QCOMPARE(page.port.currentText(), QStringLiteral("ttyS0"));
    }

    void silentRefreshLeavesAnUnchangedListAlone()
    {
        Page page(false);
        page.systemPorts = {QStringLiteral("ttyS0"), QStringLiteral("ttyS1")};
        page->initializeUi();
        page.port.setCurrentIndex(1);
        // A refill would empty the list and reset an open drop-down's highlight.
        QSignalSpy removed(page.port.model(), &QAbstractItemModel::rowsRemoved);
        QVERIFY(page.waitForTick());
        // Zero removals show that the tick compared the lists and left the box untouched;
        // refilling it with the same names would end in the same visible state but be counted
        // here.
        QCOMPARE(removed.count(), 0);
        QCOMPARE(page.port.currentIndex(), 1);

        // A name being typed keeps its cursor from one tick to the next.
        page.port.setEditText(QStringLiteral("/dev/uwb0"));
        QVERIFY(page.waitForTick());
        // Position 4 lies inside the nine characters of "/dev/uwb0". Setting the text again would
        // move the cursor to the end, at 9, even if the text were the same.
        page.port.lineEdit()->setCursorPosition(4);
        // Starts the count afresh, so the check covers just the tick that follows the cursor move.
        removed.clear();
        QVERIFY(page.waitForTick());
        QCOMPARE(removed.count(), 0);
        QCOMPARE(page.port.currentText(), QStringLiteral("/dev/uwb0"));
        QCOMPARE(page.port.lineEdit()->cursorPosition(), 4);

        // A changed list is refilled as always, and the reported refresh still reports.
        page.systemPorts = {QStringLiteral("ttyS1")};
        page->refreshPorts();
        page->flushReceiveView();
        QCOMPARE(page.port.count(), 1);
        QCOMPARE(page.port.currentText(), QStringLiteral("ttyS1"));
        QCOMPARE(page.statusBar.currentMessage(), QStringLiteral("Ports refreshed: 1"));
        page->refreshPorts();
        page->flushReceiveView();
        QCOMPARE(page.statusBar.currentMessage(), QStringLiteral("Ports refreshed: 1"));
    }

    void openWithoutPortName()
    {
        Page page;
        // Blanks alone count as no port name.
        page.port.setEditText(QStringLiteral("   "));
        // Created after the page is initialised, so it records only the signals of the failed
        // attempt.
        SignalOrder order(page.controller.get());
        page->toggleOpenPort();
        page->flushReceiveView();
        QVERIFY(!page->isPortOpen());
        QCOMPARE(page.statusBar.currentMessage(), QStringLiteral("Open failed: no port"));
        // A failed open announces the closed state again, although the page was closed already.
        QCOMPARE(order.names, (QStringList{QStringLiteral("status:Serial: closed"), QStringLiteral("open:0")}));
        QCOMPARE(page.open.text(), QStringLiteral("Open Serial"));
        // File only.
        QCOMPARE(page.newViewLines(), QStringList());
        QCOMPARE(page.logTexts().last(), QStringLiteral("[SYS] Serial open failed: no port"));
    }

    void openOfAMissingPortFails()
    {
        Page page;
        // The surrounding blanks must be gone from the name in the log line checked below.
        page.port.setEditText(QStringLiteral(" /dev/kavrelo-no-such-port "));
        page.baud.setCurrentText(QStringLiteral("921600"));
        SignalOrder order(page.controller.get());
        page.open.click();
        page->flushReceiveView();
        QVERIFY(!page->isPortOpen());
        const QString status = page.statusBar.currentMessage();
        // "Open failed: " is 13 characters long, so a size above 13 means that a reason follows
        // it.
        QVERIFY2(status.startsWith(QStringLiteral("Open failed: ")) && status.size() > 13, qPrintable(status));
        // The wording of the reason comes from outside the test, so it is taken from the status
        // and compared with the log instead of being spelled out.
        const QString error = status.mid(13);
        QCOMPARE(order.names, (QStringList{QStringLiteral("status:Serial: closed"), QStringLiteral("open:0")}));
        QCOMPARE(page.newViewLines(), QStringList());
        QCOMPARE(page.logTexts().last(),
                 QStringLiteral("[SYS] Serial open failed port=/dev/kavrelo-no-such-port baud=921600 error=") + error);
    }

    void crcCounterCountsAndResets()
    {
        Page page;
        // Two frames with a wrong checksum in one chunk: after rejecting the first, the parser
        // still has to find the second.
        page->processReceivedBytes(rangingFrame(RangingValues(), false) + rangingFrame(RangingValues(), false));
        QCOMPARE(page.crc.text(), QStringLiteral("CRC错误: 2"));
        QCOMPARE(page->crcErrorCount(), 2u);
        page->clearReceiveData();
        page->flushReceiveView();
        QCOMPARE(page.crc.text(), QStringLiteral("CRC错误: 0"));
    }

    void clearDropsBufferedBytesAndView()
    {
        Page page;
        const QByteArray f = rangingFrame();
        // Leaves the first 20 bytes of a frame waiting for the rest when the clear comes.
        page->processReceivedBytes(QByteArray("hello\r\n") + f.left(20));
        page->clearReceiveData();
        page->flushReceiveView();
        // Had the clear kept those 20 bytes, this remainder would complete the frame and a [RANGE]
        // line would appear.
        page->processReceivedBytes(f.mid(20));
        QStringList lines = page.viewLines();
        // The notice is the first line, so the view is emptied before the notice is added.
        QCOMPARE(lines.first(), QStringLiteral("[SYS] RX cleared"));
        QVERIFY(!lines.join(QLatin1Char('\n')).contains(QStringLiteral("[RANGE]")));
        QVERIFY(!lines.contains(QStringLiteral("[TEXT] hello")));
        QCOMPARE(page.statusBar.currentMessage(), QStringLiteral("Serial RX data cleared"));
        QCOMPARE(page.rate.text(), QStringLiteral("接收频率: 0.0 Hz"));
    }

    void receiveViewKeepsTheNewestLines()
    {
        Page page;
        const int total = uwb::kReceiveViewMaxLines + 100;
        QByteArray bytes;
        for (int i = 0; i < total; ++i)
            bytes += QByteArray::number(i) + "\r\n" + finish(frame(0x85, 8));
        page->processReceivedBytes(bytes);
        page->flushReceiveView();
        QCOMPARE(page.view.lineCount(), uwb::kReceiveViewMaxLines);
        const QStringList lines = page.viewLines();
        QCOMPARE(lines.last(), QStringLiteral("[PROTO] Unknown cmd=133 len=8"));
        QCOMPARE(lines.at(lines.size() - 2), QStringLiteral("[TEXT] %1").arg(total - 1));
        // The log file keeps every line.
        QCOMPARE(page.logTexts().count(QStringLiteral("[PROTO] Unknown cmd=133 len=8")), total);
    }

    void receiveViewDropsItsOldestLinesAcrossBatches()
    {
        Page page; // holds "[SYS] RX ready"
        const int max = uwb::kReceiveViewMaxLines;
        // Each unit is two view lines: "[TEXT] line i" and the unknown frame's line (received
        // text never spans view lines: its line breaks are shown as \r\n).
        const auto feedUnits = [&page](int from, int count) {
            QByteArray bytes;
            for (int i = from; i < from + count; ++i)
                bytes += "line " + QByteArray::number(i) + "\r\n" + finish(frame(0x85, 8));
            page->processReceivedBytes(bytes);
            page->flushReceiveView();
        };
        feedUnits(0, (max - 2) / 2); // with the ready line: one short of full
        QCOMPARE(page.view.lineCount(), max - 1);
        feedUnits((max - 2) / 2, 30);
        QCOMPARE(page.view.lineCount(), max);
        QStringList lines = page.viewLines();
        QCOMPARE(lines.size(), max);
        // 59 lines dropped from the top: the ready line and the first 29 units.
        QCOMPARE(lines.first(), QStringLiteral("[TEXT] line 29"));
        QCOMPARE(lines.at(1), QStringLiteral("[PROTO] Unknown cmd=133 len=8"));
        QCOMPARE(lines.last(), QStringLiteral("[PROTO] Unknown cmd=133 len=8"));
        QCOMPARE(lines.at(max - 2), QStringLiteral("[TEXT] line %1").arg((max - 2) / 2 + 29));

        feedUnits(0, max / 2 + 3); // a batch larger than the view replaces all of it
        lines = page.viewLines();
        QCOMPARE(lines.size(), max);
        QCOMPARE(lines.first(), QStringLiteral("[TEXT] line 3"));
        QCOMPARE(lines.last(), QStringLiteral("[PROTO] Unknown cmd=133 len=8"));
    }

    void receiveViewAppendsInBatchesWithoutBeingAsked()
    {
        Page page;
        // "two" has no line end and no bytes follow it, yet it must still show up as a line.
        page->processReceivedBytes(QByteArray("one\r\n") + rangingFrame() + "two");
        // Runs the event loop until the page has updated the view by itself. The four lines are
        // the ready line, "one", the ranging frame and "two".
        QTRY_COMPARE(page.view.lineCount(), 4);
        // Skips the 15 characters of the time stamp, "[11:50:08.123] " with its trailing blank.
        QCOMPARE(page.view.line(1).mid(15), QStringLiteral("[TEXT] one"));
        QCOMPARE(page.view.line(3).mid(15), QStringLiteral("[TEXT] two"));
    }
};

// The .moc include below is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestSerialConfigPageController)
#include "tst_serialconfigpagecontroller.moc"
