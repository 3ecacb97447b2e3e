// The module client against the real module simulator on its pseudo-terminal: the read and the
// full apply with every way they end (answered, refused, unanswered, the port lost while waiting),
// the configuration page's read and single SET packet, two modules at once in one process, and
// the rules for files and read-backs.

#include "../support/simprocess.h"

#include "link/configkeys.h"
#include "link/moduleclient.h"
#include "link/samplehub.h"
#include "link/seriallink.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QThread>

#include <memory>

using Outcome = uwb::ModuleClient::Outcome;
using simtest::Simulator;

namespace {

constexpr int kSequenceBoundMs = 15000; // far past every time-out; only a hang reaches it

// A client as a display uses it: its events taken as they come.
struct TakenClient
{
    uwb::ModuleClient client{QString()};
    std::vector<uwb::LinkEvent> events;
    int samples = 0;

    TakenClient()
    {
        client.link()->setLogFileWanted(false);
        QObject::connect(&client, &uwb::ModuleClient::batchReady, &client, [this] { take(); },
                         Qt::QueuedConnection);
        client.start(false);
    }

    void take()
    {
        client.takeEvents(events);
        for (const uwb::LinkEvent &e : events)
            samples += e.kind == uwb::LinkEvent::Sample ? 1 : 0;
    }

    bool open(const QString &path)
    {
        uwb::SerialSettings settings;
        settings.portName = path;
        QString error;
        if (!client.openNow(settings, &error))
            qWarning("open failed: %s", qPrintable(error));
        return client.isOpen();
    }

    uwb::ModuleClient::ReadResult read()
    {
        QSignalSpy finished(&client, &uwb::ModuleClient::readFinished);
        client.readConfig();
        if (finished.isEmpty() && !finished.wait(kSequenceBoundMs))
            return {};
        return finished.first().first().value<uwb::ModuleClient::ReadResult>();
    }
};

QList<int> commandsOf(const QSignalSpy &answers)
{
    QList<int> commands;
    for (const QList<QVariant> &a : answers)
        commands.append(a.first().value<uwb::ModuleClient::PacketAnswer>().command);
    return commands;
}

} // namespace

class TestModuleClient : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (simtest::simulatorProgram().isEmpty())
            QFAIL("KAVRELO_SIM must name the simulator (ctest sets it)");
    }

    void read_data()
    {
        QTest::addColumn<QStringList>("simArguments");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("message"); // a part of it
        QTest::addColumn<int>("portLost");    // portLost() emissions

        QTest::newRow("answered") << QStringList{} << int(Outcome::Ok) << "" << 0;
        QTest::newRow("GET_CONFIG unanswered") << QStringList{"--silent", "0x02"} << int(Outcome::TimedOut)
                                               << uwb::readTimeoutText() << 0;
        QTest::newRow("elevation table unanswered") << QStringList{"--silent", "0x0B"} << int(Outcome::TimedOut)
                                                    << "no elevation table answer" << 0;
        // Gone before the read's time-out: told as a lost port, not as a module that did not answer.
        QTest::newRow("port lost while waiting") << QStringList{"--silent", "0x02", "--unplug-after", "600"}
                                                 << int(Outcome::PortLost) << "device removed" << 1;
    }

    void read()
    {
        QFETCH(QStringList, simArguments);
        QFETCH(int, outcome);
        QFETCH(QString, message);
        QFETCH(int, portLost);

        Simulator sim;
        QVERIFY(sim.start(QStringList{"--rate", "20", "--seed", "3"} + simArguments));
        TakenClient t;
        QSignalSpy lost(&t.client, &uwb::ModuleClient::portLost);
        QVERIFY(t.open(sim.path()));
        const uwb::ModuleClient::ReadResult result = t.read();
        QCOMPARE(int(result.outcome), outcome);
        QVERIFY2(result.message.contains(message), qPrintable(result.message));
        QVERIFY(!t.client.isBusy());
        QCOMPARE(lost.size(), portLost);
        if (result.outcome == Outcome::Ok) {
            QCOMPARE(result.map.value(uwb::key::respMacAddr).toInt(), 0x1001);
            QVERIFY(result.map.contains(uwb::key::eleLut));
            QVERIFY(!result.map.value(uwb::key::nStsKeyHex).toString().isEmpty());
        } else {
            QVERIFY(result.map.isEmpty());
        }
    }

    void sequencesAfterThePortWentAway()
    {
        Simulator sim;
        QVERIFY(sim.start({"--rate", "20", "--seed", "3", "--unplug-after", "300"}));
        TakenClient t;
        QSignalSpy lost(&t.client, &uwb::ModuleClient::portLost);
        QVERIFY(t.open(sim.path()));
        QVERIFY(lost.wait(kSequenceBoundMs));
        QVERIFY(!t.client.isOpen());
        const uwb::ModuleClient::ReadResult result = t.read();
        QCOMPARE(result.outcome, Outcome::PortLost);
        QCOMPARE(result.message, lost.first().first().toString());
        QSignalSpy finished(&t.client, &uwb::ModuleClient::applyFinished);
        t.client.applyConfig({{uwb::key::txPower, 17}});
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().value<Outcome>(), Outcome::PortLost);
        QCOMPARE(lost.size(), 1);
    }

    void readWithoutPort()
    {
        TakenClient t;
        const uwb::ModuleClient::ReadResult result = t.read();
        QCOMPARE(result.outcome, Outcome::Failed);
        QCOMPARE(result.message, QStringLiteral("GET_CONFIG send failed: Serial not open"));
    }

    void apply_data()
    {
        QTest::addColumn<QStringList>("simArguments");
        QTest::addColumn<QList<int>>("answered"); // the packets reported, in order
        QTest::addColumn<int>("lastOutcome");
        QTest::addColumn<int>("lastStatus");
        QTest::addColumn<int>("outcome");

        const QList<int> all{0x04, 0x05, 0x06, 0x07, 0x0C, 0x08, 0x0D, 0x0A, 0x0E};
        QTest::newRow("every packet answered") << QStringList{} << all << int(Outcome::Ok) << 0 << int(Outcome::Ok);
        // A refusal is an answer: the packets after it are reported too.
        QTest::newRow("one refused") << QStringList{"--refuse", "0x0E:1"} << all << int(Outcome::Failed) << 1
                                     << int(Outcome::Ok);
        // The answers after the silent one came, but the order of the report stops at it.
        QTest::newRow("one unanswered") << QStringList{"--silent", "0x06"} << QList<int>{0x04, 0x05, 0x06}
                                        << int(Outcome::TimedOut) << 0 << int(Outcome::TimedOut);
        QTest::newRow("port lost while waiting")
            << QStringList{"--silent", "0x06", "--unplug-after", "1500"} << QList<int>{} << -1 << 0
            << int(Outcome::PortLost);
    }

    void apply()
    {
        QFETCH(QStringList, simArguments);
        QFETCH(QList<int>, answered);
        QFETCH(int, lastOutcome);
        QFETCH(int, lastStatus);
        QFETCH(int, outcome);

        Simulator sim;
        QVERIFY(sim.start(QStringList{"--rate", "20", "--seed", "4"} + simArguments));
        TakenClient t;
        QVERIFY(t.open(sim.path()));
        QCOMPARE(t.read().outcome, Outcome::Ok);

        QSignalSpy answers(&t.client, &uwb::ModuleClient::packetAnswered);
        QSignalSpy finished(&t.client, &uwb::ModuleClient::applyFinished);
        t.client.applyConfig({{uwb::key::txPower, 17}});
        QVERIFY(t.client.isBusy());
        QVERIFY(finished.wait(kSequenceBoundMs));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().value<Outcome>(), Outcome(outcome));
        if (outcome == int(Outcome::PortLost)) {
            QVERIFY(finished.first().at(1).toString().contains(QLatin1String("device removed")));
            return; // how far the answers got depends on when the line went
        }
        QCOMPARE(commandsOf(answers), answered);
        const auto last = answers.last().first().value<uwb::ModuleClient::PacketAnswer>();
        QCOMPARE(int(last.outcome), lastOutcome);
        QCOMPARE(int(last.status), lastStatus);
        QVERIFY(last.name.endsWith(QStringLiteral("(0x%1)").arg(QString::number(last.command, 16).rightJustified(2, QLatin1Char('0')).toUpper())));
        if (outcome == int(Outcome::TimedOut))
            QCOMPARE(last.message, uwb::setTimeoutText());

        // The value went to the module: a read-back has it.
        if (outcome == int(Outcome::Ok) && lastOutcome == int(Outcome::Ok))
            QCOMPARE(t.read().map.value(uwb::key::txPower).toInt(), 17);
    }

    void applyBeforeAnyRead()
    {
        Simulator sim;
        QVERIFY(sim.start({"--rate", "20", "--seed", "5"}));
        TakenClient t;
        QVERIFY(t.open(sim.path()));
        QSignalSpy answers(&t.client, &uwb::ModuleClient::packetAnswered);
        QSignalSpy finished(&t.client, &uwb::ModuleClient::applyFinished);
        t.client.applyConfig({{uwb::key::txPower, 17}});
        QVERIFY(finished.wait(kSequenceBoundMs));
        QCOMPARE(finished.first().first().value<Outcome>(), Outcome::Failed);
        QCOMPARE(finished.first().at(1).toString(), QStringLiteral("Read config first"));
        QVERIFY(answers.isEmpty());
    }

    // ---- as the configuration page reads and writes

    void readEndingAtTheAnswer_data()
    {
        QTest::addColumn<QStringList>("simArguments");
        QTest::addColumn<bool>("opened");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("answer"); // its start; empty: none
        QTest::addColumn<int>("atLeastMs");

        QTest::newRow("answered") << QStringList{} << true << int(Outcome::Ok) << "Read config success" << 0;
        // The page reports at the answer; the elevation table fills the form when it comes.
        QTest::newRow("elevation table unanswered") << QStringList{"--silent", "0x0B"} << true << int(Outcome::Ok)
                                                    << "Read config success" << 0;
        QTest::newRow("GET_CONFIG unanswered") << QStringList{"--silent", "0x02"} << true << int(Outcome::TimedOut)
                                               << "" << uwb::kReadTimeoutMs;
        QTest::newRow("port lost while waiting") << QStringList{"--silent", "0x02", "--unplug-after", "600"} << true
                                                 << int(Outcome::PortLost) << "port lost: device removed" << 0;
        // A closed port sends nothing and says nothing back: the read runs into its time-out.
        QTest::newRow("port never opened") << QStringList{} << false << int(Outcome::TimedOut) << ""
                                           << uwb::kReadTimeoutMs;
    }

    void readEndingAtTheAnswer()
    {
        QFETCH(QStringList, simArguments);
        QFETCH(bool, opened);
        QFETCH(int, outcome);
        QFETCH(QString, answer);
        QFETCH(int, atLeastMs);

        Simulator sim;
        QVERIFY(sim.start(QStringList{"--rate", "20", "--seed", "9"} + simArguments));
        TakenClient t;
        if (opened)
            QVERIFY(t.open(sim.path()));
        QSignalSpy finished(&t.client, &uwb::ModuleClient::readFinished);
        QElapsedTimer clock;
        clock.start();
        t.client.readConfig(uwb::ModuleClient::ReadEnd::Answer);
        QVERIFY(t.client.isBusy());
        QVERIFY(finished.wait(kSequenceBoundMs));
        QVERIFY(clock.elapsed() >= atLeastMs);
        QCOMPARE(finished.size(), 1);
        const auto result = finished.first().first().value<uwb::ModuleClient::ReadResult>();
        QCOMPARE(int(result.outcome), outcome);
        // A time-out has no answer of its own.
        QVERIFY2(answer.isEmpty() ? result.answer.isEmpty() : result.answer.startsWith(answer), qPrintable(result.answer));
        if (result.outcome == Outcome::TimedOut)
            QCOMPARE(result.message, uwb::readTimeoutText());
        QVERIFY(!t.client.isBusy());
    }

    // A read asked again replaces the first: one result, timed from the second request.
    void cancelledReadSaysNothing()
    {
        Simulator sim;
        QVERIFY(sim.start({"--rate", "20", "--seed", "10", "--silent", "0x02"}));
        TakenClient t;
        QVERIFY(t.open(sim.path()));
        QSignalSpy finished(&t.client, &uwb::ModuleClient::readFinished);
        t.client.readConfig(uwb::ModuleClient::ReadEnd::Answer);
        // Asked again part-way through the first read's time-out, which would then fall before
        // the second read's result: one result proves the first said nothing.
        QElapsedTimer clock;
        bool cancelledIdle = false;
        QTimer::singleShot(uwb::kReadTimeoutMs * 2 / 5, &t.client, [&] {
            t.client.cancelRead();
            cancelledIdle = !t.client.isBusy();
            clock.start();
            t.client.readConfig(uwb::ModuleClient::ReadEnd::Answer);
        });
        QVERIFY(finished.wait(kSequenceBoundMs));
        QVERIFY(cancelledIdle);
        QVERIFY(clock.isValid() && clock.elapsed() >= uwb::kReadTimeoutMs);
        QCOMPARE(finished.size(), 1);
    }

    void onePacket_data()
    {
        QTest::addColumn<QStringList>("simArguments");
        QTest::addColumn<bool>("readFirst");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("responseCmd");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message"); // its start
        QTest::addColumn<int>("atLeastMs");

        QTest::newRow("answered") << QStringList{} << true << int(Outcome::Ok) << 0x06 << 0 << "" << 0;
        QTest::newRow("refused") << QStringList{"--refuse", "0x06:5"} << true << int(Outcome::Failed) << 0x06 << 5
                                 << "Set config failed, status=5" << 0;
        QTest::newRow("unanswered") << QStringList{"--silent", "0x06"} << true << int(Outcome::TimedOut) << 0 << 0
                                    << uwb::setTimeoutText() << uwb::kSetTimeoutMs;
        // Refused by the link itself: it builds the packet over the configuration last read.
        QTest::newRow("before any read") << QStringList{} << false << int(Outcome::Failed) << 0x06 << 0
                                         << "Read config first" << 0;
        QTest::newRow("port lost while waiting") << QStringList{"--silent", "0x06", "--unplug-after", "1500"} << true
                                                 << int(Outcome::Failed) << 0 << 0 << "port lost: device removed" << 0;
    }

    void onePacket()
    {
        QFETCH(QStringList, simArguments);
        QFETCH(bool, readFirst);
        QFETCH(int, outcome);
        QFETCH(int, responseCmd);
        QFETCH(int, status);
        QFETCH(QString, message);
        QFETCH(int, atLeastMs);

        Simulator sim;
        QVERIFY(sim.start(QStringList{"--rate", "20", "--seed", "11"} + simArguments));
        TakenClient t;
        QVERIFY(t.open(sim.path()));
        if (readFirst)
            QCOMPARE(t.read().outcome, Outcome::Ok);
        QSignalSpy finished(&t.client, &uwb::ModuleClient::packetFinished);
        QElapsedTimer clock;
        clock.start();
        t.client.applyConfigPacket({{uwb::key::txPower, 17}}, 0x06);
        QVERIFY(t.client.isPacketPending());
        QVERIFY(!t.client.isBusy()); // a read may run beside it
        QVERIFY(finished.wait(kSequenceBoundMs));
        QVERIFY(clock.elapsed() >= atLeastMs);
        QCOMPARE(finished.size(), 1);
        const auto answer = finished.first().first().value<uwb::ModuleClient::PacketAnswer>();
        QCOMPARE(int(answer.outcome), outcome);
        QCOMPARE(int(answer.command), 0x06);
        QCOMPARE(int(answer.responseCmd), responseCmd);
        QCOMPARE(int(answer.status), status);
        QVERIFY2(answer.message.startsWith(message), qPrintable(answer.message));
        QVERIFY(!t.client.isPacketPending());
        if (answer.outcome == Outcome::Ok)
            QCOMPARE(t.read().map.value(uwb::key::txPower).toInt(), 17);
    }

    // The page's read and its SET wait side by side; a dropped packet's answer is nobody's.
    void packetBesideARead()
    {
        Simulator sim;
        QVERIFY(sim.start({"--rate", "20", "--seed", "12"}));
        TakenClient t;
        QVERIFY(t.open(sim.path()));
        QCOMPARE(t.read().outcome, Outcome::Ok);
        QSignalSpy packets(&t.client, &uwb::ModuleClient::packetFinished);
        QSignalSpy reads(&t.client, &uwb::ModuleClient::readFinished);
        t.client.applyConfigPacket({{uwb::key::txPower, 18}}, 0x06);
        t.client.readConfig(uwb::ModuleClient::ReadEnd::Answer);
        QTRY_COMPARE_WITH_TIMEOUT(packets.size() + reads.size(), 2, kSequenceBoundMs);
        QCOMPARE(packets.first().first().value<uwb::ModuleClient::PacketAnswer>().outcome, Outcome::Ok);
        QCOMPARE(reads.first().first().value<uwb::ModuleClient::ReadResult>().outcome, Outcome::Ok);

        t.client.applyConfigPacket({{uwb::key::txPower, 19}}, 0x06);
        t.client.dropPacket();
        QVERIFY(!t.client.isPacketPending());
        QCOMPARE(t.read().map.value(uwb::key::txPower).toInt(), 19); // it went, and was answered
        QCOMPARE(packets.size(), 1);
    }

    // Each client has its own thread and state: two modules read at the same time, each its own.
    void twoModulesAtOnce()
    {
        Simulator a;
        Simulator b;
        QVERIFY(a.start({"--rate", "50", "--seed", "6", "--mac", "0x1001"}));
        QVERIFY(b.start({"--rate", "50", "--seed", "7", "--mac", "0x1002"}));
        TakenClient ta;
        TakenClient tb;
        QVERIFY(ta.open(a.path()));
        QVERIFY(tb.open(b.path()));
        QThread *threadA = nullptr;
        QThread *threadB = nullptr;
        ta.client.call([&] { threadA = QThread::currentThread(); });
        tb.client.call([&] { threadB = QThread::currentThread(); });
        QVERIFY(threadA && threadB);
        QVERIFY(threadA != threadB);
        QVERIFY(threadA != QThread::currentThread());

        QSignalSpy readA(&ta.client, &uwb::ModuleClient::readFinished);
        QSignalSpy readB(&tb.client, &uwb::ModuleClient::readFinished);
        ta.client.readConfig();
        tb.client.readConfig();
        QVERIFY(ta.client.isBusy() && tb.client.isBusy());
        QTRY_COMPARE_WITH_TIMEOUT(readA.size() + readB.size(), 2, kSequenceBoundMs);
        const auto resultA = readA.first().first().value<uwb::ModuleClient::ReadResult>();
        const auto resultB = readB.first().first().value<uwb::ModuleClient::ReadResult>();
        QCOMPARE(resultA.outcome, Outcome::Ok);
        QCOMPARE(resultB.outcome, Outcome::Ok);
        QCOMPARE(resultA.map.value(uwb::key::respMacAddr).toInt(), 0x1001);
        QCOMPARE(resultB.map.value(uwb::key::respMacAddr).toInt(), 0x1002);
        // Both streams go on arriving, each at its own client.
        const int samplesA = ta.samples;
        const int samplesB = tb.samples;
        QTRY_VERIFY_WITH_TIMEOUT(ta.samples > samplesA && tb.samples > samplesB, kSequenceBoundMs);
    }

    // A run that ends hands on every sample the hub was given, and the link goes on without it.
    void leavingTheHubMidStream()
    {
        Simulator sim;
        QVERIFY(sim.start({"--rate", "200", "--seed", "8"}));
        uwb::SampleHub hub; // outlives the link
        int fromHub = 0;
        hub.subscribe(uwb::UseReceived, &hub, [&fromHub](const uwb::HubSample &) { ++fromHub; });
        TakenClient t;
        t.client.call([&] { t.client.link()->setSampleHub(&hub, hub.addModule()); });
        QVERIFY(t.open(sim.path()));
        QTRY_VERIFY_WITH_TIMEOUT(fromHub > 20, kSequenceBoundMs);
        t.client.call([&] { t.client.link()->setSampleHub(nullptr, 0); });
        hub.deliverPending();
        const int handedOn = fromHub;
        QCOMPARE(hub.pendingCount(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(t.samples > 20, kSequenceBoundMs); // as events now
        QCOMPARE(fromHub, handedOn);
    }

    void moduleKeepsItsOwnKeys()
    {
        const QVariantMap file{{uwb::key::nStsKeyHex, QStringLiteral("00112233445566778899AABBCCDDEEFF")},
                               {uwb::key::euiHex, QStringLiteral("0000000000000001")},
                               {uwb::key::firmwareVersion, QStringLiteral("9.9.9")},
                               {uwb::key::buildDateText, QStringLiteral("Jan  1 2000")},
                               {uwb::key::txPower, 41},
                               {uwb::key::nStsIvHex, QStringLiteral("0123456789ABCDEF0123456789ABCDEF")}};
        const QVariantMap kept = uwb::ModuleClient::withoutModuleOwnKeys(file);
        QCOMPARE(kept.keys(), (QStringList{uwb::key::nStsIvHex, uwb::key::txPower}));
        QCOMPARE(kept.value(uwb::key::txPower).toInt(), 41);
    }

    void readBackComparison_data()
    {
        QTest::addColumn<int>("deviceType");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("compared");

        QTest::newRow("written field") << 0 << QString(uwb::key::txPower) << true;
        QTest::newRow("reported, never written") << 0 << QString(uwb::key::rxAntId) << false;
        QTest::newRow("responder's own address") << 0 << QString(uwb::key::respMacAddr) << true;
        QTest::newRow("tag's address on a responder") << 0 << QString(uwb::key::initMacAddr) << false;
        QTest::newRow("tag's own address") << 1 << QString(uwb::key::initMacAddr) << true;
        QTest::newRow("not a configuration key") << 0 << QStringLiteral("_schema") << false;
    }

    void readBackComparison()
    {
        QFETCH(int, deviceType);
        QFETCH(QString, key);
        QFETCH(bool, compared);
        QVariantMap wanted{{uwb::key::deviceType, deviceType}, {key, 5}};
        QVariantMap readBack = wanted;
        QVERIFY(uwb::ModuleClient::differingWrittenKeys(wanted, readBack).isEmpty());
        readBack.insert(key, 6);
        QCOMPARE(uwb::ModuleClient::differingWrittenKeys(wanted, readBack), compared ? QStringList{key} : QStringList{});
    }
};

QTEST_GUILESS_MAIN(TestModuleClient)
#include "tst_moduleclient.moc"
