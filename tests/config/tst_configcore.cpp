// Widget-free rules of the configuration page: texts, cell numbers, frequency limits, role
// rules, the field table itself and the read/apply flow with its time-outs.

#include "config/configfields.h"
#include "config/configflow.h"
#include "config/configpagelog.h"
#include "config/configroles.h"
#include "config/configtext.h"
#include "link/configkeys.h"

#include <QFile>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

using namespace uwb::config;

class TestConfigCore : public QObject
{
    Q_OBJECT

private slots:
    // Codes 0 to 19 are sampled at both ends and between. Values outside, such as 20, 25 and -1,
    // must give two empty texts, not a neighbouring entry. Codes 0 and 19 share the rate "110
    // Kbps" and differ only in the PRF text, so the rate text alone cannot identify a code.
    void dataRateTexts_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("prf");
        QTest::addColumn<QString>("rate");
        QTest::newRow("0") << 0 << "4 MHz" << "110 Kbps";
        QTest::newRow("7") << 7 << "16 MHz" << "27 Mbps";
        QTest::newRow("12") << 12 << "BPRF" << "6.8 Mbps (PHR 850K)";
        QTest::newRow("15") << 15 << "HPRF" << "7.8 Mbps";
        QTest::newRow("19") << 19 << "BPRF" << "110 Kbps";
        QTest::newRow("20") << 20 << "" << "";
        QTest::newRow("25") << 25 << "" << "";
        QTest::newRow("-1") << -1 << "" << "";
    }
    void dataRateTexts()
    {
        QFETCH(int, value);
        QFETCH(QString, prf);
        QFETCH(QString, rate);
        const DataRateTexts t = uwb::config::dataRateTexts(value);
        QCOMPARE(t.prf, prf);
        QCOMPARE(t.rate, rate);
    }

    // The way back from text to code loses information. Code 12 displays as "6.8 Mbps (PHR 850K)"
    // but that text returns 18, the same as "850 Kbps", so the 850 part must win over the 6.8 in
    // front of it. "110 Kbps" and unrecognised texts such as "enum=25" or "0" all end at 14.
    void dataRateEnum_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("code");
        QTest::newRow("phr 850k") << "6.8 Mbps (PHR 850K)" << 18;
        QTest::newRow("850") << "850 Kbps" << 18;
        QTest::newRow("31") << "31 Mbps" << 17;
        QTest::newRow("27") << "27 Mbps" << 16;
        QTest::newRow("7.8") << "7.8 Mbps" << 15;
        QTest::newRow("6.8") << "6.8 Mbps" << 14;
        QTest::newRow("110") << "110 Kbps" << 14;
        QTest::newRow("enum") << "enum=25" << 14;
        QTest::newRow("zero") << "0" << 14;
    }
    void dataRateEnum()
    {
        QFETCH(QString, text);
        QFETCH(int, code);
        QCOMPARE(uwb::config::dataRateEnum(text), code);
    }

    // Known codes survive the round trip. Unknown ones do not: 5 and 0 are displayed as "128" and
    // so come back as 6.
    void preambleLength_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("back");
        QTest::newRow("4") << 4 << "64" << 4;
        QTest::newRow("6") << 6 << "128" << 6;
        QTest::newRow("7") << 7 << "256" << 7;
        QTest::newRow("8") << 8 << "1024" << 8;
        QTest::newRow("5") << 5 << "128" << 6;
        QTest::newRow("0") << 0 << "128" << 6;
    }
    void preambleLength()
    {
        QFETCH(int, value);
        QFETCH(QString, text);
        QFETCH(int, back);
        QCOMPARE(preambleLengthText(value), text);
        QCOMPARE(preambleLengthEnum(text), back);
        // Independent of the row. The fallbacks differ by direction: an unknown text gives 4,
        // while an unknown code is shown as "128", which is 6. Surrounding blanks are ignored.
        QCOMPARE(preambleLengthEnum(QStringLiteral(" x ")), 4);
        QCOMPARE(preambleLengthEnum(QStringLiteral(" 256 ")), 7);
    }

    // Cells follow C notation: a leading 0 means octal, so "010" is 8, and 0x or 0X means hex, so
    // "0X00AB" is 10 * 16 + 11 = 171. "08" is not valid octal and is read as decimal 8. Text that
    // is no number, or one too large for an int, gives 0 and is not clamped.
    void cellNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::newRow("octal") << "010" << 8;
        QTest::newRow("not octal") << "08" << 8;
        QTest::newRow("hex") << "0x10" << 16;
        QTest::newRow("HEX") << "0X00AB" << 171;
        QTest::newRow("mac cell") << "0X1001" << 4097;
        QTest::newRow("letters") << "abc" << 0;
        QTest::newRow("blanks") << "  -42 " << -42;
        QTest::newRow("binary is not C") << "0b1" << 0;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("too big") << "99999999999" << 0;
    }
    void cellNumbers()
    {
        QFETCH(QString, text);
        QFETCH(int, value);
        QCOMPARE(parseCellInt(text), value);
    }

    void macCell()
    {
        // At least four upper-case hex digits after 0X, padded with zeros. Only the low 16 bits
        // are shown, so 0x1ABCD loses its leading 1. parseCellInt() reads this form back, as the
        // "mac cell" row above shows.
        QCOMPARE(macCellText(0xAB), QStringLiteral("0X00AB"));
        QCOMPARE(macCellText(0x1ABCD), QStringLiteral("0XABCD"));
        QCOMPARE(macCellText(0), QStringLiteral("0X0000"));
    }

    void intervals()
    {
        // 1000 / Hz rounded to the nearest millisecond, with halves going up: 1000 / 30 = 33.3
        // gives 33, 1000 / 60 = 16.7 gives 17. Plain integer division would give 12 and 16 for 80
        // and 60 Hz.
        QCOMPARE(intervalMsForHz(80), 13u); // 12.5 goes up
        QCOMPARE(intervalMsForHz(30), 33u);
        QCOMPARE(intervalMsForHz(70), 14u);
        QCOMPARE(intervalMsForHz(60), 17u);
        QCOMPARE(intervalMsForHz(50), 20u);
    }

    // Role × responder count → highest allowed frequency, selection after a limit, tooltip.
    void frequencyLimits_data()
    {
        // Only role 1 is limited, and by responder count: up to 1 allows 100 Hz, 2 allows 60, 3
        // and 4 allow 40, and from 5 on 30. Other role values, including -1 and 5, keep the full
        // range whatever the count is.
        QTest::addColumn<int>("role");
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("maximum");
        // A selection within the limit stays: 50 under a maximum of 60 remains 50. Above it, the
        // selection drops to the maximum, so 50 under 40 becomes 40.
        QTest::addColumn<int>("selected");   // from 50 Hz
        QTest::addColumn<QString>("tooltip");
        const QString anchor = QStringLiteral("RESP anchor: all communication frequencies are available（基站：全部通讯频率可选）");
        const QString one = QStringLiteral("1 device: all communication frequencies are available（单设备：全部通讯频率可选）");
        // Zero responders use the single-device text and limit, not a "0 devices" message.
        QTest::newRow("init 0") << 1 << 0 << 100 << 50 << one;
        QTest::newRow("init 1") << 1 << 1 << 100 << 50 << one;
        QTest::newRow("init 2") << 1 << 2 << 60 << 50 << "2 devices: maximum 60 Hz（2 台设备：最高 60 Hz）";
        QTest::newRow("init 3") << 1 << 3 << 40 << 40 << "3 devices: maximum 40 Hz（3 台设备：最高 40 Hz）";
        QTest::newRow("init 4") << 1 << 4 << 40 << 40 << "4 devices: maximum 40 Hz（4 台设备：最高 40 Hz）";
        QTest::newRow("init 5") << 1 << 5 << 30 << 30 << "5 devices: maximum 30 Hz（5 台设备：最高 30 Hz）";
        QTest::newRow("init 15") << 1 << 15 << 30 << 30 << "15 devices: maximum 30 Hz（15 台设备：最高 30 Hz）";
        QTest::newRow("resp 0") << 0 << 0 << 100 << 50 << anchor;
        QTest::newRow("resp 5") << 0 << 5 << 100 << 50 << anchor;
        QTest::newRow("unknown 5") << -1 << 5 << 100 << 50 << anchor;
        QTest::newRow("role 5, n 5") << 5 << 5 << 100 << 50 << anchor;
    }
    void frequencyLimits()
    {
        QFETCH(int, role);
        QFETCH(int, n);
        QFETCH(int, maximum);
        QFETCH(int, selected);
        QFETCH(QString, tooltip);
        const FrequencyLimit limit = frequencyLimit(role, n);
        QCOMPARE(limit.maximumHz, maximum);
        // Two ways to the same number, the struct and the plain function, must agree for each row.
        QCOMPARE(maximumFrequencyHz(role, n), maximum);
        QCOMPARE(frequencyWithinLimit(50, limit.maximumHz), selected);
        QCOMPARE(frequencyTooltip(limit), tooltip);
    }

    void frequencyNeverMovesUp()
    {
        // 60 Hz at n = 5 becomes 30 Hz; back at n = 2 the remembered 30 Hz is allowed and stays.
        QCOMPARE(frequencyWithinLimit(60, maximumFrequencyHz(1, 5)), 30);
        QCOMPARE(frequencyWithinLimit(30, maximumFrequencyHz(1, 2)), 30);
    }

    void fieldTableCoversEveryKeyOnce()
    {
        namespace k = uwb::key;
        // Written out by hand so that the table is checked against something independent of it. A
        // key added to or dropped from the field table has to be changed here too.
        const QList<QLatin1String> carried = {
            k::flashConfigEnable, k::deviceType, k::initMacAddr, k::respMacAddr, k::maxRespNumber, k::targets,
            k::rxAntDelay, k::txAntDelay, k::rangingTimeInterval, k::retryBackoffMaxMs, k::dstwrRespTimeDelay,
            k::rxAntIdA, k::rxAntIdB, k::rxAntIdC, k::rxAntIdD, k::switchAnt0Io, k::switchAnt0Polarity,
            k::uartProtocolVersion, k::txPower, k::nChannel, k::nPreambleIndex, k::nPreambleLen, k::nSfdType,
            k::dataRate, k::nStsMode, k::stsSegmentNbr, k::stsSegmentLen, k::nStsKeyHex, k::nStsIvHex,
            k::nRfGainOffset, k::n38p4TuneC0, k::n38p4TuneCoarse, k::antDelayVersion, k::rssiLutLna,
            k::rssiLutReserved, k::rssiLutMixer, k::rssiLutS1, k::rssiLutS2, k::rssiLutS3, k::nAoaLutEntryCnt,
            k::filterCoeffX1000, k::aoaLut, k::nEleLutEntryCnt, k::eleLut};
        QSet<QString> seen;
        QSet<QString> names;
        for (int i = 0; i < fieldCount(); ++i) {
            const Field &f = field(i);
            // Names are checked before rows without a key are skipped, so those rows must have
            // unique object names as well.
            QVERIFY2(!names.contains(QLatin1String(f.objectName)), f.objectName);
            names.insert(QLatin1String(f.objectName));
            if (f.key.isEmpty())
                continue;
            // A key held by two rows would make fieldIndex() ambiguous and let two widgets compete
            // for one value.
            QVERIFY2(!seen.contains(f.key), f.objectName);
            seen.insert(f.key);
            // fieldIndex() must be the inverse of field(): looking up row i's key leads back to i.
            QCOMPARE(fieldIndex(f.key), i);
            // A visible row has a label; a table or a hidden carrier has none.
            QCOMPARE(f.label != nullptr, f.group != Group::Hidden && !f.table);
        }
        // Every listed key is present, and the equal sizes below rule out extra ones, so the two
        // sets are identical. A key listed twice by mistake would also break the size check.
        for (QLatin1String key : carried)
            QVERIFY2(seen.contains(key), key.data());
        QCOMPARE(seen.size(), carried.size());
        // These keys occur in the published map but have no row in the table, so the lookup
        // reports -1.
        QCOMPARE(fieldIndex(uwb::key::euiHex), -1);
        QCOMPARE(fieldIndex(uwb::key::rxAntId), -1);
        // 32 hex digits stand for 16 bytes, for the key and the IV alike.
        QCOMPARE(QByteArray(kDefaultStsKeyHex).size(), 32);
        QCOMPARE(QByteArray(kDefaultStsIvHex).size(), 32);
        QVERIFY(!QByteArray::fromHex(kDefaultStsKeyHex).isEmpty());
    }

    void groupsInFormOrder()
    {
        // The order is that of the form, not numeric: 0x0E comes between 0x06 and 0x07. If
        // kGroupCount grew without a new entry here, the missing element would be 0 and the
        // comparison would expose a non-zero command.
        const quint8 commands[kGroupCount] = {0x04, 0x05, 0x06, 0x0E, 0x07, 0x0C, 0x0D, 0x08, 0x0A};
        for (int g = 0; g < kGroupCount; ++g)
            QCOMPARE(groupSpec(g).command, commands[g]);
        // The title names the read command, 0x0B, while the label names the matching set command,
        // 0x0C. Both belong to the same group.
        QCOMPARE(QString::fromUtf8(groupSpecFor(Group::EleLut)->title), QStringLiteral("0x0B GET_ELE_LUT（获取俯仰角 LUT）"));
        QCOMPARE(QLatin1String(groupSpecFor(Group::EleLut)->commandLabel()), QLatin1String("SET_ELE_LUT(0x0C)"));
    }

    // ---- the read and apply flow ----

    void readThenOneApply()
    {
        ConfigFlow flow;
        QSignalSpy status(&flow, &ConfigFlow::statusMessage);
        QSignalSpy boxes(&flow, &ConfigFlow::messageBox);
        QSignalSpy log(&flow, &ConfigFlow::logLine);
        flow.startRead();
        QVERIFY(flow.readPending());
        flow.onReadResult(true, QStringLiteral("Read config success"));
        QVERIFY(!flow.readPending());
        QVERIFY(flow.configReady());
        QCOMPARE(log.takeFirst().at(0).toString(), QStringLiteral("read_config result: ok=1 message=Read config success"));
        QCOMPARE(status.takeFirst().at(0).toString(), QStringLiteral("Read config success, ready to apply"));
        QCOMPARE(boxes.takeFirst().at(2).toString(), QStringLiteral("Read config success"));

        QVERIFY(flow.beginApply());
        QVERIFY(flow.setPending());
        flow.finishApply();
        QVERIFY(!flow.beginApply()); // the second apply needs another read
        QCOMPARE(status.takeLast().at(0).toString(), QStringLiteral("Read or import config first, then apply"));
        QCOMPARE(log.takeLast().at(0).toString(),
                 QStringLiteral("full_apply blocked: read/import prerequisite not satisfied"));
        QVERIFY(flow.setPending()); // the blocked apply left the first one waiting

        flow.onSetResult(false, 0x06, 5, QStringLiteral("status=5"));
        QVERIFY(!flow.setPending());
        QCOMPARE(log.takeLast().at(0).toString(),
                 QStringLiteral("set_config result: ok=0 responseCmd=0x06 status=5 message=status=5"));
        QCOMPARE(status.takeLast().at(0).toString(), QStringLiteral("Send config failed: status=5"));
        const QList<QVariant> box = boxes.takeLast();
        QCOMPARE(box.at(0).value<ConfigFlow::BoxIcon>(), ConfigFlow::BoxIcon::Warning);
        QCOMPARE(box.at(1).toString(), QStringLiteral("Set Config"));
        QCOMPARE(box.at(2).toString(), QStringLiteral("Send failed\nstatus=5"));
    }

    void successfulSetBox()
    {
        ConfigFlow flow;
        QSignalSpy boxes(&flow, &ConfigFlow::messageBox);
        flow.startRead();
        // An empty message is accepted; success is decided by the flag, not by the text.
        flow.onReadResult(true, QString());
        QVERIFY(flow.beginApply());
        flow.finishApply();
        flow.onSetResult(true, 0x0A, 0, QStringLiteral("ok"));
        // The response command is printed as two lower-case hex digits, 0x0A becoming 0x0a, and
        // the status in decimal.
        QCOMPARE(boxes.last().at(2).toString(), QStringLiteral("Send success\nResponseCmd: 0x0a\nStatus: 0"));
        QVERIFY(!flow.configReady()); // a set result does not make the page ready again
    }

    void resultsWithNothingPendingAreDropped()
    {
        ConfigFlow flow;
        QSignalSpy status(&flow, &ConfigFlow::statusMessage);
        QSignalSpy boxes(&flow, &ConfigFlow::messageBox);
        QSignalSpy log(&flow, &ConfigFlow::logLine);
        flow.onReadResult(true, QStringLiteral("Read config success"));
        flow.onSetResult(true, 0x04, 0, QString());
        flow.onReadTimeout();
        flow.onSetTimeout();
        QVERIFY(!flow.configReady());
        QCOMPARE(status.size() + boxes.size() + log.size(), 0);
    }

    void readTimeoutThenLateResultIgnored()
    {
        ConfigFlow flow;
        QSignalSpy boxes(&flow, &ConfigFlow::messageBox);
        QSignalSpy log(&flow, &ConfigFlow::logLine);
        flow.startRead();
        flow.markReady(); // an import during the read
        flow.onReadTimeout();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first().at(1).toString(), QStringLiteral("Read Config"));
        QCOMPARE(boxes.first().at(2).toString(), QStringLiteral("Read config timeout (1s no response)"));
        QVERIFY(!flow.readPending());
        QVERIFY(!flow.configReady()); // the time-out clears the import's ready state too
        flow.onReadResult(true, QStringLiteral("late"));
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(log.size(), 0);
        QVERIFY(!flow.configReady());
    }

    void setTimeout()
    {
        ConfigFlow flow;
        QSignalSpy boxes(&flow, &ConfigFlow::messageBox);
        QSignalSpy log(&flow, &ConfigFlow::logLine);
        flow.startRead();
        flow.onReadResult(true, QString());
        boxes.clear();
        log.clear();
        QVERIFY(flow.beginApply());
        flow.finishApply();
        flow.onSetTimeout();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first().at(2).toString(), QStringLiteral("Set config timeout (3s no response)"));
        QCOMPARE(log.first().at(0).toString(),
                 QStringLiteral("set_config timeout: pending request got no response within 3s"));
        QVERIFY(!flow.setPending());
    }

    void readCancelsPendingSet()
    {
        ConfigFlow flow;
        flow.startRead();
        flow.onReadResult(true, QString());
        QVERIFY(flow.beginApply());
        flow.finishApply();
        flow.startRead();
        QVERIFY(!flow.setPending());
        QSignalSpy boxes(&flow, &ConfigFlow::messageBox);
        flow.onSetResult(true, 0x04, 0, QString());
        QCOMPARE(boxes.size(), 0);
    }

    void applyLogLine()
    {
        // deviceType is logged in decimal, so -1 stays readable, while the addresses are
        // lower-case hex without padding: 0x0F becomes 0xf. A map with just these four keys is
        // enough.
        QVariantMap m;
        m.insert(uwb::key::flashConfigEnable, 1);
        m.insert(uwb::key::deviceType, -1);
        m.insert(uwb::key::initMacAddr, 0x1A2B);
        m.insert(uwb::key::respMacAddr, 0x0F);
        QCOMPARE(ConfigFlow::applyEmitLogLine(m),
                 QStringLiteral("full_apply emit: flash=1 deviceType=-1 initMac=0x1a2b respMac=0xf"));
    }

    // ---- the page log ----

    void pageLogLineForm()
    {
        QTemporaryDir dir;
        ConfigPageLog log;
        // The default place is the shared temporary folder; the path is replaced before the first
        // append so that the test leaves nothing there.
        QCOMPARE(log.path(), QDir::tempPath() + QStringLiteral("/NAVRIX_uwb_config.log"));
        log.setPath(dir.filePath(QStringLiteral("NAVRIX_uwb_config.log")));
        QVERIFY(log.append(QStringLiteral("读 line")));
        QVERIFY(log.append(QStringLiteral("second")));
        QFile f(log.path());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = f.readAll().split('\n');
        // Each line ends with \r\n. Splitting two lines at \n gives three parts, the last one
        // empty, and leaves the \r at the end of the text checked below.
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines.at(0).endsWith(" 读 line\r"));
        QCOMPARE(lines.at(0).at(0), '[');
        // The time stamp is 10 + 1 + 12 = 23 characters long, so with the opening bracket at 0 the
        // closing one is at 24.
        QCOMPARE(lines.at(0).indexOf("] "), 24); // [yyyy-MM-dd HH:mm:ss.zzz]
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(log.path()).constData(), &st), 0);
        // Only the owner may read or write the log, which matters because its default folder is
        // shared between users.
        QCOMPARE(int(st.st_mode & 0777), 0600);
    }

    void pageLogRefusesLinksAndDirectories()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("victim"));
        QFile victim(target);
        QVERIFY(victim.open(QIODevice::WriteOnly));
        victim.close();
        const QString link = dir.filePath(QStringLiteral("NAVRIX_uwb_config.log"));
        // The link carries the log's usual name and points at an empty file elsewhere in the
        // directory.
        QVERIFY(QFile::link(target, link));
        ConfigPageLog log;
        log.setPath(link);
        // The append must report failure, and the target's size of 0 proves that nothing was
        // written through the link.
        QVERIFY(!log.append(QStringLiteral("must not reach the link's target")));
        QCOMPARE(QFileInfo(target).size(), 0);

        // Opening a directory for writing cannot succeed; the line is dropped and false returned,
        // with no file created under another name.
        log.setPath(dir.path()); // a directory in the file's place
        QVERIFY(!log.append(QStringLiteral("dropped")));
    }
};

// The flow's timers need an event loop but no windows, so a core application is enough and the
// test runs without a display.
QTEST_GUILESS_MAIN(TestConfigCore)
#include "tst_configcore.moc"
