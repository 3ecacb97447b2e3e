// Output addresses as users write them, and the refusals they get for the wrong ones.

#include "output/outputurl.h"

#include <QTest>

using namespace uwb;

class TestOutputUrl : public QObject
{
    Q_OBJECT

private slots:
    void accepted_data();
    void accepted();
    void refused_data();
    void refused();
};

void TestOutputUrl::accepted_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("topic");

    QTest::newRow("mqtt default port") << "mqtt://localhost/lab" << int(OutputTarget::Mqtt) << false << "localhost" << 1883
                                       << "" << 4 << "lab/0x00A1/ranging";
    QTest::newRow("mqtts with user, port, deep prefix, v5")
        << "mqtts://ops@broker.example:9883/plant/hall-2/?version=5" << int(OutputTarget::Mqtt) << true
        << "broker.example" << 9883 << "ops" << 5 << "plant/hall-2/0x00A1/ranging";
    QTest::newRow("mqtts default port") << "mqtts://broker.example/lab" << int(OutputTarget::Mqtt) << true
                                        << "broker.example" << 8883 << "" << 4 << "lab/0x00A1/ranging";
    QTest::newRow("no prefix") << "mqtt://127.0.0.1:1884" << int(OutputTarget::Mqtt) << false << "127.0.0.1" << 1884
                               << "" << 4 << "0x00A1/ranging";
    QTest::newRow("udp") << "udp://127.0.0.1:9870" << int(OutputTarget::Udp) << false << "127.0.0.1" << 9870 << "" << 4
                         << "0x00A1/ranging";
}

void TestOutputUrl::accepted()
{
    QFETCH(QString, url);
    OutputTarget t;
    QString error;
    QVERIFY2(parseOutputUrl(url, &t, &error), qPrintable(error));
    QTEST(int(t.kind), "kind");
    QTEST(t.tls, "tls");
    QTEST(t.host, "host");
    QTEST(int(t.port), "port");
    QTEST(t.user, "user");
    QTEST(t.mqttVersion, "version");
    QTEST(rangingTopic(t, QStringLiteral("0x00A1")), "topic");
    QCOMPARE(statusTopic(t, QStringLiteral("0x00A1")), rangingTopic(t, QStringLiteral("0x00A1")).replace(QLatin1String("ranging"), QLatin1String("status")));
}

void TestOutputUrl::refused_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("reason");

    QTest::newRow("password in the URL") << "mqtt://ops:hunter2@localhost/lab" << "KAVRELO_MQTT_PASSWORD";
    QTest::newRow("unknown scheme") << "http://localhost/lab" << "unknown scheme http";
    QTest::newRow("udp without port") << "udp://localhost" << "udp needs a port";
    QTest::newRow("udp with a path") << "udp://localhost:9870/lab" << "host and a port only";
    QTest::newRow("wildcard in prefix") << "mqtt://localhost/lab/#" << "+ or #";
    QTest::newRow("unknown version") << "mqtt://localhost/lab?version=3" << "3.1.1 or 5";
    QTest::newRow("no host") << "mqtt:///lab" << "not a URL";
    QTest::newRow("not a URL") << "localhost" << "not a URL";
}

void TestOutputUrl::refused()
{
    QFETCH(QString, url);
    QFETCH(QString, reason);
    OutputTarget t;
    QString error;
    QVERIFY(!parseOutputUrl(url, &t, &error));
    QVERIFY2(error.contains(reason), qPrintable(error));
    // The refusal never repeats a password given in the URL.
    QVERIFY(!error.contains(QLatin1String("hunter2")));
}

QTEST_GUILESS_MAIN(TestOutputUrl)
#include "tst_outputurl.moc"
