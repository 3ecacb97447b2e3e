// The serial page against the real module simulator on its pseudo-terminal: configuration
// read and write, refused and unanswered SET commands, a corrupted answer, an unplugged line
// and a noisy stream.

#include "serialtestsupport.h"
#include "../support/simprocess.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QVariantList>

using serialtest::Page;
using simtest::Simulator;

namespace {

// Runs the page against a simulator process whose start options choose how it behaves: answer
// order, refusals, silence, broken checksums, unplugging or noise. A test opens the page on the
// simulator's path, reads the configuration or applies a packet, waits on the page's signals and
// then compares the received maps, result arguments, view lines and log file. The page merges
// later answers into the configuration map it emits, so tests wait for the elevation table, which
// comes last, before they use the map. This key is the one written to the module and afterwards
// searched for in everything readable.
const QString kStsKey = QStringLiteral("5A17C0DE9B3E4F21D6A87C0351E2B94F");
const QString kStsIv = QStringLiteral("0123456789ABCDEF0F1E2D3C4B5A6978");

// Uses the port field and the button as a user would. The outcome is returned, so that the
// caller's QVERIFY ends the test when the port did not open.
bool openOn(Page &page, const QString &path)
{
    page.port.setEditText(path);
    page.open.click();
    page->flushReceiveView();
    return page->isPortOpen();
}

// The key's bytes in every text form a log line or a map could carry them in.
QStringList keyForms(const QString &hex)
{
    const QByteArray bytes = QByteArray::fromHex(hex.toLatin1());
    const QString spacedUpper = QString::fromLatin1(bytes.toHex(' ')).toUpper();
    // For a key starting 5A17 the forms start "5A17", "5a17", "5A 17" and "5a 17".
    return {hex.toUpper(), hex.toLower(), spacedUpper, spacedUpper.toLower()};
}

// Every text and byte array inside a variant, nested maps and lists included.
void collectTexts(const QVariant &value, QStringList &out)
{
    switch (value.typeId()) {
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            // Key names are collected too, so a text hidden in a name would be found as well as
            // one in a value.
            out.append(it.key());
            collectTexts(it.value(), out);
        }
        break;
    }
    case QMetaType::QVariantList:
        for (const QVariant &item : value.toList())
            collectTexts(item, out);
        break;
    // Raw bytes are written out as hex, plain and spaced, since turning them into text directly
    // would give nothing that matches keyForms().
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        out.append(QString::fromLatin1(bytes.toHex()));
        out.append(QString::fromLatin1(bytes.toHex(' ')));
        break;
    }
    default:
        // Numbers are added as their text. A type without a text form only adds an empty string,
        // which matches no search.
        out.append(value.toString());
    }
}

// Returns an empty map while nothing has been received, so polling it for an entry is simply false
// until the first signal arrives.
QVariantMap lastMap(const QSignalSpy &spy)
{
    return spy.isEmpty() ? QVariantMap() : spy.last().at(0).toMap();
}

// Returns a changed copy, leaving the configuration passed in as it was, so the test can still
// compare against it. An index past the end gives back the list unchanged.
QVariantList withEntry(const QVariant &list, int index, const QString &key, const QVariant &value)
{
    QVariantList entries = list.toList();
    QVariantMap entry = entries.value(index).toMap();
    entry.insert(key, value);
    if (index < entries.size())
        entries[index] = entry;
    return entries;
}

// value() returns an empty variant for a missing list, row or key, so a wrong path yields 0 from
// toInt() and fails the comparison without a crash.
QVariant entryValue(const QVariantMap &config, const QString &list, int index, const QString &key)
{
    return config.value(list).toList().value(index).toMap().value(key);
}

} // namespace

class TestSerialSim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A skip in initTestCase() skips every test of the class, so the tests themselves need no
        // such check.
        if (simtest::simulatorProgram().isEmpty())
            QSKIP("KAVRELO_SIM is not set (ctest sets it)");
    }

    void readsTheConfiguration_data()
    {
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("firstResponse");
        QTest::addColumn<QString>("secondResponse");
        QTest::newRow("basic first") << "basic-first" << "[CFG] BASIC cmd=0x82 type=0 mac=0x1001"
                                     << "[CFG] EXT cmd=0x84 type=0 mac=0x1001 target=3 aoa=21";
        QTest::newRow("ext first") << "ext-first" << "[CFG] EXT cmd=0x84 type=0 mac=0x1001 target=3 aoa=21"
                                   << "[CFG] BASIC cmd=0x82 type=0 mac=0x1001";
    }
    void readsTheConfiguration()
    {
        QFETCH(QString, order);
        QFETCH(QString, firstResponse);
        QFETCH(QString, secondResponse);
        Simulator sim;
        QVERIFY(sim.start({"--config-order", order, "--rate", "100", "--seed", "3"}));
        Page page;
        QVERIFY(openOn(page, sim.path()));
        QSignalSpy result(page.controller.get(), &SerialConfigPageController::uwbConfigReadResult);
        QSignalSpy data(page.controller.get(), &SerialConfigPageController::uwbConfigReadData);

        page->requestUwbConfig();
        page->flushReceiveView();
        QVERIFY(result.wait(kLoadedWaitMs));
        QCOMPARE(result.size(), 1);
        QCOMPARE(result.first().at(0).toBool(), true);
        QCOMPARE(result.first().at(1).toString(), QStringLiteral("Read config success"));
        // Pairing, then the EUI answer, then the elevation table.
        QTRY_VERIFY_WITH_TIMEOUT(lastMap(data).contains(QStringLiteral("eleLut")), kLoadedWaitMs);
        QCOMPARE(data.size(), 3);
        QVERIFY(!data.first().at(0).toMap().contains(QStringLiteral("euiHex")));
        const QVariantMap config = lastMap(data);
        QCOMPARE(config.value(QStringLiteral("euiHex")).toString(), QStringLiteral("70B3D5F1C2A40017"));
        QCOMPARE(config.value(QStringLiteral("eleLut")).toList().size(), 21);
        QCOMPARE(config.value(QStringLiteral("nEleLutEntryCnt")).toInt(), 13);
        QCOMPARE(config.value(QStringLiteral("respMacAddr")).toInt(), 0x1001);

        const QStringList expected = {
            firstResponse,
            secondResponse,
        };
        const QStringList basicLines = {
            QStringLiteral("[CFG] ch=9 preIdx=10 psr=6 dr=15 txPower=-6"),
            QStringLiteral("[CFG] stsIv=00 00 00 00 00 00 00 00 a1 b2 c3 d4 1f 2e 3d 4c"),
        };
        const QStringList tail = {
            QStringLiteral("[CFG] fw=2.0.1 build=2025/11/14"),
            QStringLiteral("[CFG] retryBackoffMaxMs=5 filterCoeffX1000=800"),
            QStringLiteral("[CFG] EUI=70B3D5F1C2A40017"),
            QStringLiteral("[CFG] GET_ELE_LUT_RSP count=13"),
        };
        // The basic lines follow the BASIC line wherever it comes.
        QStringList wanted;
        for (const QString &line : expected) {
            wanted.append(line);
            if (line.startsWith(QLatin1String("[CFG] BASIC")))
                wanted += basicLines;
        }
        wanted += tail;

        auto cfgLines = [](const QStringList &lines) {
            QStringList out;
            for (const QString &line : lines)
                if (line.startsWith(QLatin1String("[CFG] ")))
                    out.append(line);
            return out;
        };
        QCOMPARE(cfgLines(page.viewLines()), wanted);
        QCOMPARE(cfgLines(page.logTexts()), wanted);
    }

    void everySetCommandRoundTrips()
    {
        Simulator sim;
        QVERIFY(sim.start({"--rate", "100", "--seed", "4", "--ext-every", "10"}));
        Page page;
        QVERIFY(openOn(page, sim.path()));
        QSignalSpy frames(page.controller.get(), &SerialConfigPageController::uwbStructFrameReceived);
        QSignalSpy data(page.controller.get(), &SerialConfigPageController::uwbConfigReadData);
        QSignalSpy readResult(page.controller.get(), &SerialConfigPageController::uwbConfigReadResult);
        QSignalSpy setResult(page.controller.get(), &SerialConfigPageController::uwbConfigSetResult);

        page->requestUwbConfig();
        page->flushReceiveView();
        QTRY_VERIFY_WITH_TIMEOUT(lastMap(data).contains(QStringLiteral("eleLut")), kLoadedWaitMs);
        const QVariantMap base = lastMap(data);
        QCOMPARE(base.value(QStringLiteral("deviceType")).toInt(), 0);
        QVERIFY(base.value(QStringLiteral("nStsKeyHex")).toString() != kStsKey);

        const int aoaPhase = entryValue(base, QStringLiteral("aoaLut"), 2, QStringLiteral("deltaPhase")).toInt() + 77;
        const int eleAngle = entryValue(base, QStringLiteral("eleLut"), 1, QStringLiteral("angleX100")).toInt() + 25;
        struct Change
        {
            uchar cmd;
            QVariantMap override;
        };
        QVector<Change> changes;
        changes.append({0x04, {{"respMacAddr", 0x1ABC}, {"nPreambleIndex", 11}}});
        changes.append({0x05, {{"targets", withEntry(base.value("targets"), 0, "mac", 0x2ABC)}}});
        changes.append({0x06, {{"rangingTimeInterval", 40u}}});
        changes.append({0x07, {{"aoaLut", withEntry(base.value("aoaLut"), 2, "deltaPhase", aoaPhase)}}});
        changes.append({0x0C, {{"eleLut", withEntry(base.value("eleLut"), 1, "angleX100", eleAngle)}}});
        changes.append({0x08, {{"nStsKeyHex", kStsKey}, {"nStsIvHex", kStsIv}}});
        changes.append({0x0D, {{"nStsMode", 2}}});
        changes.append({0x0A, {{"filterCoeffX1000", 640}}});
        changes.append({0x0E, {{"rxAntIdB", 3}}});

        for (const Change &change : changes) {
            setResult.clear();
            page->applyUwbConfigPacket(change.override, change.cmd);
            page->flushReceiveView();
            QVERIFY2(setResult.size() == 1 || setResult.wait(kLoadedWaitMs), qPrintable(QString::number(change.cmd, 16)));
            QCOMPARE(setResult.size(), 1);
            const QList<QVariant> answer = setResult.first();
            QCOMPARE(answer.at(0).toBool(), true);
            QCOMPARE(answer.at(1).value<uchar>(), change.cmd);
            QCOMPARE(answer.at(2).value<uchar>(), uchar(0));
            QCOMPARE(answer.at(3).toString(), QStringLiteral("Set config success"));
        }

        data.clear();
        readResult.clear();
        page->requestUwbConfig();
        page->flushReceiveView();
        QVERIFY(readResult.wait(kLoadedWaitMs));
        QCOMPARE(readResult.first().at(0).toBool(), true);
        QTRY_VERIFY_WITH_TIMEOUT(lastMap(data).contains(QStringLiteral("eleLut")), kLoadedWaitMs);
        const QVariantMap after = lastMap(data);
        QCOMPARE(after.value(QStringLiteral("respMacAddr")).toInt(), 0x1ABC);
        QCOMPARE(after.value(QStringLiteral("nPreambleIndex")).toInt(), 11);
        QCOMPARE(entryValue(after, QStringLiteral("targets"), 0, QStringLiteral("mac")).toInt(), 0x2ABC);
        QCOMPARE(after.value(QStringLiteral("rangingTimeInterval")).toUInt(), 40u);
        QCOMPARE(entryValue(after, QStringLiteral("aoaLut"), 2, QStringLiteral("deltaPhase")).toInt(), aoaPhase);
        QCOMPARE(entryValue(after, QStringLiteral("eleLut"), 1, QStringLiteral("angleX100")).toInt(), eleAngle);
        QCOMPARE(after.value(QStringLiteral("nStsIvHex")).toString(), kStsIv);
        QCOMPARE(after.value(QStringLiteral("nStsKeyHex")).toString(), kStsKey); // stored by the module
        QCOMPARE(after.value(QStringLiteral("nStsMode")).toInt(), 2);
        QCOMPARE(after.value(QStringLiteral("filterCoeffX1000")).toInt(), 640);
        QCOMPARE(after.value(QStringLiteral("rxAntIdB")).toInt(), 3);
        // Fields no command touched stay as read.
        QCOMPARE(after.value(QStringLiteral("nChannel")), base.value(QStringLiteral("nChannel")));
        QCOMPARE(after.value(QStringLiteral("rxAntIdC")), base.value(QStringLiteral("rxAntIdC")));

        // The key went out and came back, but never in clear where a person could read it.
        page->flushReceiveView(); // the view takes its lines in batches
        const QString view = page.view.toPlainText();
        const QString log = QString::fromUtf8(page.logFile());
        QVERIFY(view.contains(QStringLiteral("[CFG] SET_STS_KEY_IV(0x08) hex=")));
        QVERIFY(log.contains(QStringLiteral("[CFG] SET_STS_KEY_IV(0x08) hex=")));
        QVERIFY(frames.size() > 10);
        QStringList inspected;
        for (const QList<QVariant> &frame : frames)
            collectTexts(frame.at(0), inspected);
        const QString inspectedText = inspected.join(QLatin1Char('\n'));
        QStringList ownMap; // the search would find the key where it is held on purpose
        collectTexts(after, ownMap);
        QVERIFY(ownMap.join(QLatin1Char('\n')).contains(kStsKey));
        for (const QString &form : keyForms(kStsKey)) {
            QVERIFY2(!view.contains(form, Qt::CaseInsensitive), qPrintable(form));
            QVERIFY2(!log.contains(form, Qt::CaseInsensitive), qPrintable(form));
            QVERIFY2(!inspectedText.contains(form, Qt::CaseInsensitive), qPrintable(form));
        }
        // The IV is no secret and shows in the read-back line.
        QVERIFY(view.contains(QStringLiteral("[CFG] stsIv=01 23 45 67 89 ab cd ef 0f 1e 2d 3c 4b 5a 69 78")));
    }

    void refusedAndUnansweredCommands()
    {
        Simulator sim;
        QVERIFY(sim.start({"--refuse", "0x06:5", "--silent", "0x0A", "--rate", "50", "--seed", "6"}));
        Page page;
        QVERIFY(openOn(page, sim.path()));
        QSignalSpy data(page.controller.get(), &SerialConfigPageController::uwbConfigReadData);
        QSignalSpy readResult(page.controller.get(), &SerialConfigPageController::uwbConfigReadResult);
        QSignalSpy setResult(page.controller.get(), &SerialConfigPageController::uwbConfigSetResult);
        page->requestUwbConfig();
        page->flushReceiveView();
        QVERIFY(readResult.wait(kLoadedWaitMs));
        QCOMPARE(readResult.first().at(0).toBool(), true);
        QTRY_VERIFY_WITH_TIMEOUT(lastMap(data).contains(QStringLiteral("eleLut")), kLoadedWaitMs);

        page->applyUwbConfigPacket({{"rangingTimeInterval", 77u}}, 0x06);
        page->flushReceiveView();
        QVERIFY(setResult.size() == 1 || setResult.wait(kLoadedWaitMs));
        QCOMPARE(setResult.size(), 1);
        QCOMPARE(setResult.first().at(0).toBool(), false);
        QCOMPARE(setResult.first().at(1).value<uchar>(), uchar(0x06));
        QCOMPARE(setResult.first().at(2).value<uchar>(), uchar(5));
        QCOMPARE(setResult.first().at(3).toString(), QStringLiteral("Set config failed, status=5"));
        QVERIFY(page.viewLines().contains(QStringLiteral("[CFG] SET_RSP RESP=0X06 STATUS=5 CRC=OK")));

        setResult.clear();
        page->applyUwbConfigPacket({{"filterCoeffX1000", 321}}, 0x0A);
        page->flushReceiveView();
        QTRY_VERIFY(page.viewLines().contains(QStringLiteral("[SYS] SET_FILTER_COEFF(0x0A) sent(single)")));
        QVERIFY(!setResult.wait(500));
        QCOMPARE(setResult.size(), 0);

        // A refused command changed nothing.
        data.clear();
        page->requestUwbConfig();
        page->flushReceiveView();
        QTRY_VERIFY_WITH_TIMEOUT(lastMap(data).contains(QStringLiteral("eleLut")), kLoadedWaitMs);
        QCOMPARE(lastMap(data).value(QStringLiteral("rangingTimeInterval")).toUInt(), 20u);
    }

    void corruptedSetAnswerIsACrcMismatch()
    {
        // Every frame the simulator sends has a broken CRC, its answers too. The configuration
        // the SET packet is built over is therefore fed in directly; the packet goes to the
        // simulator and its answer comes back over the line.
        Simulator sim;
        QVERIFY(sim.start({"--bad-crc-share", "1", "--rate", "0.1", "--seed", "7"}));
        Page page;
        QVERIFY(openOn(page, sim.path()));
        QSignalSpy data(page.controller.get(), &SerialConfigPageController::uwbConfigReadData);
        QSignalSpy setResult(page.controller.get(), &SerialConfigPageController::uwbConfigSetResult);
        page->processReceivedBytes(serialtest::basicResponse(0x1001, 0) + serialtest::extResponse(0x1001, 0));
        QCOMPARE(data.size(), 1);
        // The EUI and elevation requests sent after the pairing come back broken.
        QTRY_VERIFY_WITH_TIMEOUT(page.viewLines().contains(QStringLiteral("[CFG] GET_ELE_LUT_RSP crc=BAD")), kLoadedWaitMs);
        QVERIFY(page.viewLines().contains(QStringLiteral("[CFG] GET_EUI_RSP crc=BAD")));
        const quint32 crcErrors = page->crcErrorCount();

        page->applyUwbConfigPacket({{"rangingTimeInterval", 55u}}, 0x06);
        page->flushReceiveView();
        QVERIFY(setResult.size() == 1 || setResult.wait(kLoadedWaitMs));
        QCOMPARE(setResult.size(), 1);
        QCOMPARE(setResult.first().at(0).toBool(), false);
        QCOMPARE(setResult.first().at(1).value<uchar>(), uchar(0x06));
        QCOMPARE(setResult.first().at(2).value<uchar>(), uchar(0));
        QCOMPARE(setResult.first().at(3).toString(), QStringLiteral("SET_RSP CRC mismatch"));
        QVERIFY(page.viewLines().contains(QStringLiteral("[CFG] SET_RSP RESP=0X06 STATUS=0 CRC=BAD")));
        QVERIFY(page->crcErrorCount() > crcErrors); // a slow ranging frame may be counted too
    }

    void unpluggedLineClosesAndANewOneStreams()
    {
        Page page;
        QSignalSpy samples(page.controller.get(), &SerialConfigPageController::uwbFrameParsed);
        QSignalSpy openState(page.controller.get(), &SerialConfigPageController::serialOpenStateChanged);
        {
            Simulator sim;
            QVERIFY(sim.start({"--unplug-after", "500", "--rate", "200", "--seed", "8"}));
            QVERIFY(openOn(page, sim.path()));
            QTRY_VERIFY_WITH_TIMEOUT(samples.size() > 10, kLoadedWaitMs);
            QTRY_VERIFY_WITH_TIMEOUT(!page->isPortOpen(), kLoadedWaitMs);
        }
        QCOMPARE(openState.last().at(0).toBool(), false);
        QCOMPARE(page.open.text(), QStringLiteral("Open Serial"));
        QVERIFY2(page.statusBar.currentMessage().startsWith(QStringLiteral("Serial error: ")),
                 qPrintable(page.statusBar.currentMessage()));
        bool closedLine = false;
        for (const QString &line : page.viewLines())
            closedLine = closedLine || line.startsWith(QStringLiteral("[SYS] Serial closed: "));
        QVERIFY(closedLine);

        Simulator again;
        QVERIFY(again.start({"--rate", "200", "--seed", "9"}));
        const qsizetype before = samples.size();
        QVERIFY(openOn(page, again.path()));
        QCOMPARE(openState.last().at(0).toBool(), true);
        QTRY_VERIFY_WITH_TIMEOUT(samples.size() > before + 10, kLoadedWaitMs);
    }

    void noisyStreamKeepsBeingCut()
    {
        Simulator sim;
        QVERIFY(sim.start({"--bad-crc-share", "0.2", "--garbage-share", "0.2", "--split", "--rate", "400",
                           "--peers", "3", "--seed", "10", "--duration", "1.5"}));
        Page page;
        QSignalSpy samples(page.controller.get(), &SerialConfigPageController::uwbFrameParsed);
        QVERIFY(openOn(page, sim.path()));
        QTRY_VERIFY_WITH_TIMEOUT(sim.process().state() == QProcess::NotRunning, kLoadedWaitMs);
        const QString summary = sim.stop();
        const qint64 sent = simtest::summaryValue(summary, QStringLiteral("ranging"));
        const qint64 badCrc = simtest::summaryValue(summary, QStringLiteral("badCrc"));
        QVERIFY2(sent > 300 && badCrc > 0, qPrintable(summary));
        // Every frame sent was cut, the broken ones too, and only those were counted.
        QTRY_COMPARE_WITH_TIMEOUT(qint64(samples.size()), sent, kLoadedWaitMs);
        qint64 badSamples = 0;
        for (const QList<QVariant> &sample : samples)
            badSamples += !sample.at(13).toBool();
        QCOMPARE(badSamples, badCrc);
        QCOMPARE(qint64(page->crcErrorCount()), badCrc);
        QCOMPARE(page.crc.text(), QStringLiteral("CRC错误: %1").arg(badCrc));
        bool text = false;
        for (const QString &line : page.viewLines())
            text = text || line.startsWith(QStringLiteral("[TEXT] "));
        QVERIFY(text); // noise between frames shows as text
    }
};

QTEST_MAIN(TestSerialSim)
#include "tst_serialsim.moc"
