// The MQTT output against a real mosquitto broker started here: every sample in order on its
// topic, the status retained, clear reasons for each way of not getting through, and a queue
// that neither grows without bound nor stops while the broker is away.

#include "output/sampleoutput.h"

#include "position/positioncore.h"

#include "../support/mosquittobroker.h"
#include "../support/rangingsamples.h"

#include <QSignalSpy>
#include <QTest>

using namespace uwb;
using brokertest::Broker;

namespace {

HubSample numbered(int i, quint16 module = 0x00A1)
{
    HubSample s;
    s.sample = testsamples::sample(0, module, quint16(0x1000 + i % 3), 100 + i, i * 7 - 900, -i);
    s.sample.frameCount = quint8(i);
    s.receivedMs = 1767225600000 + i;
    return s;
}

QStringList rangingPayloads(brokertest::Subscriber &sub, const QString &topic)
{
    QStringList out;
    for (const QString &line : sub.lines()) {
        if (line.startsWith(topic + QLatin1Char(' ')))
            out << line.mid(topic.size() + 1);
    }
    return out;
}

} // namespace

class TestMqttOutput : public QObject
{
    Q_OBJECT

private slots:
    void deliversEverySampleInOrder_data();
    void deliversEverySampleInOrder();
    void eachModuleOnItsOwnTopic();
    void refusalsAreExplained_data();
    void refusalsAreExplained();
    void rightCredentialsAndCertificateConnect_data();
    void rightCredentialsAndCertificateConnect();
    void resumesAfterTheBrokerReturns();
};

void TestMqttOutput::deliversEverySampleInOrder_data()
{
    QTest::addColumn<int>("qos");
    QTest::addColumn<QString>("version");
    QTest::newRow("QoS 0, 3.1.1") << 0 << "3.1.1";
    QTest::newRow("QoS 1, 3.1.1") << 1 << "3.1.1";
    QTest::newRow("QoS 1, 5") << 1 << "5";
}

void TestMqttOutput::deliversEverySampleInOrder()
{
    QFETCH(int, qos);
    QFETCH(QString, version);
    Broker broker;
    QString error;
    QVERIFY2(broker.start(Broker::Anonymous, &error), qPrintable(error));
    brokertest::Subscriber sub;
    QVERIFY2(sub.startReady(broker.port(), QStringLiteral("lab"), &error), qPrintable(error));

    OutputSettings settings;
    settings.url = QStringLiteral("mqtt://127.0.0.1:%1/lab?version=%2").arg(broker.port()).arg(version);
    settings.qos = qos;
    auto output = SampleOutput::create(settings, &error);
    QVERIFY2(output, qPrintable(error));
    QSignalSpy changes(output.get(), &SampleOutput::stateChanged);
    output->start();
    QTRY_COMPARE(output->state().link, OutputState::Connected);
    QVERIFY(changes.count() >= 1);

    constexpr int kCount = 600;
    QStringList expected;
    for (int i = 0; i < kCount; ++i) {
        output->offer(numbered(i));
        expected << QString::fromUtf8(sampleObjectJson(numbered(i)));
    }
    QTRY_COMPARE_WITH_TIMEOUT(rangingPayloads(sub, QStringLiteral("lab/0x00A1/ranging")).size(), kCount, 20000);
    QCOMPARE(rangingPayloads(sub, QStringLiteral("lab/0x00A1/ranging")), expected);
    QVERIFY(sub.lines().contains(QStringLiteral("lab/0x00A1/status online")));
    QTRY_COMPARE(output->state().sent, quint64(kCount));
    QCOMPARE(output->state().dropped, quint64(0));

    output->stop();
    QTRY_VERIFY(sub.lines().contains(QStringLiteral("lab/0x00A1/status offline")));
    QCOMPARE(output->state().link, OutputState::Stopped);
}

void TestMqttOutput::eachModuleOnItsOwnTopic()
{
    Broker broker;
    QString error;
    QVERIFY2(broker.start(Broker::Anonymous, &error), qPrintable(error));
    brokertest::Subscriber sub;
    QVERIFY2(sub.startReady(broker.port(), QStringLiteral("hall"), &error), qPrintable(error));
    OutputSettings settings;
    settings.url = QStringLiteral("mqtt://127.0.0.1:%1/hall").arg(broker.port());
    auto output = SampleOutput::create(settings, &error);
    output->start();
    for (int i = 0; i < 20; ++i)
        output->offer(numbered(i, i % 2 ? 0x00A1 : 0x00B2));
    QTRY_COMPARE(rangingPayloads(sub, QStringLiteral("hall/0x00A1/ranging")).size(), 10);
    QTRY_COMPARE(rangingPayloads(sub, QStringLiteral("hall/0x00B2/ranging")).size(), 10);
    QVERIFY(sub.lines().contains(QStringLiteral("hall/0x00A1/status online")));
    QVERIFY(sub.lines().contains(QStringLiteral("hall/0x00B2/status online")));
    output->stop();
    QTRY_VERIFY(sub.lines().contains(QStringLiteral("hall/0x00B2/status offline")));
    QTRY_VERIFY(sub.lines().contains(QStringLiteral("hall/0x00A1/status offline")));
}

void TestMqttOutput::refusalsAreExplained_data()
{
    QTest::addColumn<int>("kind");          // -1: no broker at all
    QTest::addColumn<QString>("urlForm");   // %1: the port
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("useCaFile");
    QTest::addColumn<QString>("reason");

    QTest::newRow("wrong password") << int(Broker::Password) << "mqtt://lab@127.0.0.1:%1/lab" << "not-it" << false
                                    << "check the user name and the password";
    QTest::newRow("no user name") << int(Broker::Password) << "mqtt://127.0.0.1:%1/lab" << "" << false
                                  << "refused the connection";
    QTest::newRow("nothing listening") << -1 << "mqtt://127.0.0.1:%1/lab" << "" << false << "Connection refused";
    QTest::newRow("TLS name mismatch") << int(Broker::Tls) << "mqtts://localhost:%1/lab" << "" << true
                                       << "not trusted or not issued for localhost";
    QTest::newRow("TLS, CA not among the system's") << int(Broker::Tls) << "mqtts://localhost:%1/lab" << "" << false
                                                    << "not trusted";
    QTest::newRow("plain client on the TLS listener") << int(Broker::Tls) << "mqtt://localhost:%1/lab" << "" << false
                                                      << "127.0.0.1";
}

void TestMqttOutput::refusalsAreExplained()
{
    QFETCH(int, kind);
    QFETCH(QString, urlForm);
    QFETCH(QString, password);
    QFETCH(bool, useCaFile);
    QFETCH(QString, reason);

    Broker broker;
    QString error;
    quint16 port = brokertest::freeLoopbackPort();
    if (kind >= 0) {
        // The mismatch case: a certificate for another name than the one connected to.
        const QString name = QString::fromLatin1(QTest::currentDataTag()).contains(QLatin1String("mismatch"))
                                 ? QStringLiteral("wrong.example")
                                 : QStringLiteral("localhost");
        QVERIFY2(broker.start(Broker::Kind(kind), &error, name), qPrintable(error));
        port = broker.port();
    }
    OutputSettings settings;
    settings.url = urlForm.arg(port);
    settings.password = password;
    settings.queueCapacity = 5;
    if (useCaFile)
        settings.caFile = broker.caFile();
    auto output = SampleOutput::create(settings, &error);
    QVERIFY2(output, qPrintable(error));
    QSignalSpy changes(output.get(), &SampleOutput::stateChanged);
    output->start();
    QTRY_COMPARE_WITH_TIMEOUT(output->state().link, OutputState::Reconnecting, 15000);
    const OutputState state = output->state();
    if (QString::fromLatin1(QTest::currentDataTag()).startsWith(QLatin1String("plain client")))
        QVERIFY2(!state.message.isEmpty(), "a plain client on a TLS listener gets a reason too");
    else
        QVERIFY2(state.message.contains(reason), qPrintable(state.message));
    QVERIFY(!state.reached);
    QVERIFY(changes.count() >= 1);
    if (!password.isEmpty())
        QVERIFY(!state.message.contains(password));

    // Samples keep arriving meanwhile: the newest are kept, the rest counted, nothing waits.
    for (int i = 0; i < 20; ++i)
        output->offer(numbered(i));
    QCOMPARE(output->state().queued, 5);
    QCOMPARE(output->state().dropped, quint64(15));
    output->stop(0);
    QCOMPARE(output->state().link, OutputState::Stopped);
}

void TestMqttOutput::rightCredentialsAndCertificateConnect_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("urlForm");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("useCaFile");
    QTest::newRow("password") << int(Broker::Password) << "mqtt://lab@127.0.0.1:%1/lab" << Broker::kPassword << false;
    QTest::newRow("TLS with the CA file") << int(Broker::Tls) << "mqtts://localhost:%1/lab" << "" << true;
}

void TestMqttOutput::rightCredentialsAndCertificateConnect()
{
    QFETCH(int, kind);
    QFETCH(QString, urlForm);
    QFETCH(QString, password);
    QFETCH(bool, useCaFile);
    Broker broker;
    QString error;
    QVERIFY2(broker.start(Broker::Kind(kind), &error), qPrintable(error));
    OutputSettings settings;
    settings.url = urlForm.arg(broker.port());
    settings.password = password;
    settings.qos = 1;
    if (useCaFile)
        settings.caFile = broker.caFile();
    auto output = SampleOutput::create(settings, &error);
    output->start();
    for (int i = 0; i < 50; ++i)
        output->offer(numbered(i));
    QTRY_COMPARE_WITH_TIMEOUT(output->state().sent, quint64(50), 15000); // acknowledged by the broker
    QCOMPARE(output->state().link, OutputState::Connected);
    QVERIFY(output->state().reached);
    output->stop();
}

void TestMqttOutput::resumesAfterTheBrokerReturns()
{
    Broker broker;
    QString error;
    QVERIFY2(broker.start(Broker::Anonymous, &error), qPrintable(error));
    OutputSettings settings;
    settings.url = QStringLiteral("mqtt://127.0.0.1:%1/lab").arg(broker.port());
    settings.qos = 1;
    settings.queueCapacity = 100;
    auto output = SampleOutput::create(settings, &error);
    output->start();
    for (int i = 0; i < 10; ++i)
        output->offer(numbered(i));
    QTRY_COMPARE(output->state().sent, quint64(10));

    broker.stop();
    QTRY_COMPARE_WITH_TIMEOUT(output->state().link, OutputState::Reconnecting, 15000);
    for (int i = 10; i < 310; ++i)
        output->offer(numbered(i));
    QCOMPARE(output->state().dropped, quint64(200)); // the oldest 200 gave way

    QVERIFY2(broker.restart(&error), qPrintable(error));
    QTRY_COMPARE_WITH_TIMEOUT(output->state().link, OutputState::Connected, 40000);
    QTRY_COMPARE_WITH_TIMEOUT(output->state().sent, quint64(110), 15000);
    QCOMPARE(output->state().dropped, quint64(200));
    QCOMPARE(output->state().queued, 0);
    output->stop();
}

QTEST_GUILESS_MAIN(TestMqttOutput)
#include "tst_mqttoutput.moc"
