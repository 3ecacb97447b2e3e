// The page's read and apply flow over a real module client and the module simulator on its
// pseudo-terminal: outcomes reach the user once, and only the present request's (a read asked
// again, a SET given up by a read, a module closed while it is waited for).

#include "config/configflow.h"
#include "link/configkeys.h"
#include "link/moduleclient.h"
#include "link/seriallink.h"
#include "../support/simprocess.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

using uwb::config::ConfigFlow;
using simtest::Simulator;

namespace {

constexpr int kBoundMs = 15000; // far past every time-out; only a hang reaches it

// A module as the serial page shows it: its events taken as they come.
struct Module
{
    std::unique_ptr<uwb::ModuleClient> client = std::make_unique<uwb::ModuleClient>(QString());
    std::vector<uwb::LinkEvent> events;

    Module()
    {
        client->link()->setLogFileWanted(false);
        QObject::connect(client.get(), &uwb::ModuleClient::batchReady, client.get(),
                         [this] { client->takeEvents(events); }, Qt::QueuedConnection);
        client->start(false);
    }
    bool open(const QString &path)
    {
        uwb::SerialSettings settings;
        settings.portName = path;
        QString error;
        return client->openNow(settings, &error);
    }
};

// A flow over a module on a simulator started with `arguments`; the boxes it shows, recorded.
struct FlowOnModule
{
    Simulator sim;
    Module module;
    ConfigFlow flow;
    QSignalSpy boxes{&flow, &ConfigFlow::messageBox};

    bool start(const QStringList &arguments) { return sim.start(arguments) && module.open(sim.path()); }
    uwb::ModuleClient *client() const { return module.client.get(); }
};

QStringList texts(const QSignalSpy &boxes)
{
    QStringList all;
    for (const QList<QVariant> &box : boxes)
        all << box.at(2).toString();
    return all;
}

} // namespace

class TestConfigFlow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (simtest::simulatorProgram().isEmpty())
            QFAIL("KAVRELO_SIM must name the simulator (ctest sets it)");
    }

    void readAndOneApply()
    {
        FlowOnModule f;
        QVERIFY(f.start({"--rate", "20", "--seed", "41"}));
        ConfigFlow &flow = f.flow;
        QSignalSpy &boxes = f.boxes;
        QSignalSpy log(&flow, &ConfigFlow::logLine);
        flow.startRead(f.client());
        QVERIFY(boxes.wait(kBoundMs));
        QCOMPARE(texts(boxes), QStringList{QStringLiteral("Read config success")});
        QCOMPARE(log.first().at(0).toString(), QStringLiteral("read_config result: ok=1 message=Read config success"));
        QVERIFY(flow.configReady());
        QVERIFY(flow.beginApply());
        flow.sendPacket(f.client(), {{uwb::key::txPower, 15}}, 0x06);
        flow.finishApply();
        QVERIFY(boxes.wait(kBoundMs));
        QCOMPARE(texts(boxes).last(), QStringLiteral("Send success\nResponseCmd: 0x06\nStatus: 0"));
        QVERIFY(!flow.setPending());
    }

    // The first read's time-out is not the second's: one box, a second after the second click.
    void readAskedAgainReportsOnce()
    {
        FlowOnModule f;
        QVERIFY(f.start({"--rate", "20", "--seed", "42", "--silent", "0x02"}));
        ConfigFlow &flow = f.flow;
        QSignalSpy &boxes = f.boxes;
        flow.startRead(f.client());
        // The second click half a read's time-out later; the first read's time-out would
        // fall before the second's box, so one box proves the first said nothing.
        QElapsedTimer clock;
        QTimer::singleShot(uwb::kReadTimeoutMs / 2, &flow, [&] {
            clock.start();
            flow.startRead(f.client());
        });
        QVERIFY(boxes.wait(kBoundMs));
        QVERIFY(clock.isValid() && clock.elapsed() >= uwb::kReadTimeoutMs);
        QCOMPARE(texts(boxes), QStringList{uwb::readTimeoutText()});
        QVERIFY(!flow.readPending());
    }

    // The module answers the SET a read gave up; the user hears of the read alone.
    void readGivesUpAPendingSet()
    {
        FlowOnModule f;
        QVERIFY(f.start({"--rate", "20", "--seed", "43"}));
        ConfigFlow &flow = f.flow;
        QSignalSpy &boxes = f.boxes;
        flow.startRead(f.client());
        QVERIFY(boxes.wait(kBoundMs));
        QVERIFY(flow.beginApply());
        flow.sendPacket(f.client(), {{uwb::key::txPower, 16}}, 0x06);
        flow.finishApply();
        flow.startRead(f.client());
        // The module answers in order: a SET's box would come before the read's.
        QVERIFY(boxes.wait(kBoundMs));
        QCOMPARE(texts(boxes), (QStringList{QStringLiteral("Read config success"), QStringLiteral("Read config success")}));
        QVERIFY(!flow.setPending());
        QVERIFY(!f.client()->isPacketPending());
    }

    void moduleClosedWhileAwaited()
    {
        FlowOnModule f;
        QVERIFY(f.start({"--rate", "20", "--seed", "44", "--silent", "0x02"}));
        ConfigFlow &flow = f.flow;
        QSignalSpy &boxes = f.boxes;
        flow.startRead(f.client());
        f.module.client.reset();
        QVERIFY(boxes.wait(kBoundMs));
        QCOMPARE(texts(boxes), QStringList{uwb::readTimeoutText()});
        QVERIFY(!flow.readPending());
    }
};

QTEST_GUILESS_MAIN(TestConfigFlow)
#include "tst_configflow.moc"
