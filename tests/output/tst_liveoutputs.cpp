// The window's outputs: an MQTT output with a user name and no password waits for one (a real
// mosquitto with a password file), starts when it is given, and is left out when declined,
// while another output's stream goes on without a gap.

#include "output/liveoutputs.h"

#include "link/samplehub.h"

#include "../support/mosquittobroker.h"
#include "../support/rangingsamples.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTest>
#include <QUdpSocket>

using brokertest::Broker;
using namespace uwb;

class TestLiveOutputs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void waitingOutputStartsWithoutGapsInTheOthers();
    void declinedOrEnvironmentPassword_data();
    void declinedOrEnvironmentPassword();

private:
    QList<OutputEntry> entries(quint16 udpPort) const;
    void publish(SampleHub &hub, quint16 module, int from, int to);

    Broker m_broker;
};

void TestLiveOutputs::initTestCase()
{
    QString error;
    QVERIFY2(m_broker.start(Broker::Password, &error), qPrintable(error));
}

// A UDP output, and an MQTT one with a user name and no password.
QList<OutputEntry> TestLiveOutputs::entries(quint16 udpPort) const
{
    OutputEntry udp;
    udp.settings.url = QStringLiteral("udp://127.0.0.1:%1").arg(udpPort);
    OutputEntry mqtt;
    mqtt.settings.url = QStringLiteral("mqtt://%1@127.0.0.1:%2/lab").arg(QLatin1String(Broker::kUser)).arg(m_broker.port());
    return {udp, mqtt};
}

void TestLiveOutputs::publish(SampleHub &hub, quint16 module, int from, int to)
{
    for (int i = from; i < to; ++i)
        hub.publish(module, testsamples::sample(0, 0x00A1, 0x1001, 100 + i), 1767225600000 + i);
}

void TestLiveOutputs::waitingOutputStartsWithoutGapsInTheOthers()
{
    QUdpSocket receiver;
    QVERIFY(receiver.bind(QHostAddress::LocalHost, 0));
    receiver.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4 * 1024 * 1024);
    SampleHub hub;
    const quint16 module = hub.addModule(QStringLiteral("test"));
    LiveOutputs outputs(hub);
    QSignalSpy wanted(&outputs, &LiveOutputs::passwordWanted);
    QString error;
    QVERIFY2(outputs.setEntries(entries(receiver.localPort()), &error), qPrintable(error));
    QCOMPARE(wanted.size(), 1);
    QCOMPARE(outputs.waitingForPassword(), QList<int>{1});
    QCOMPARE(outputs.state(1).link, OutputState::Stopped);
    QCOMPARE(outputs.state(1).message, QStringLiteral("等待输入密码"));
    QTRY_COMPARE(outputs.state(0).link, OutputState::Connected);

    // The password comes while samples stream: the UDP output loses none of them meanwhile.
    publish(hub, module, 0, 300);
    outputs.supplyPassword(1, QLatin1String(Broker::kPassword), false);
    publish(hub, module, 300, 600);
    QVERIFY(outputs.waitingForPassword().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(outputs.state(1).link, OutputState::Connected, 15000);
    publish(hub, module, 600, 700);
    // Its stream begins with the samples after the password.
    QTRY_COMPARE_WITH_TIMEOUT(outputs.state(1).sent, quint64(400), 15000);
    QCOMPARE(outputs.state(1).dropped, quint64(0));
    // Given, not asked to keep: in memory for this run, not to be saved.
    QCOMPARE(outputs.entries().at(1).settings.password, QLatin1String(Broker::kPassword));
    QVERIFY(!outputs.entries().at(1).keepPassword);

    qint64 next = 1767225600000;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            while (receiver.hasPendingDatagrams()) {
                const QJsonObject o = QJsonDocument::fromJson(receiver.receiveDatagram().data()).object();
                if (qint64(o.value(QStringLiteral("timestamp_ms")).toDouble()) == next)
                    ++next;
            }
            return next == 1767225600000 + 700;
        }(),
        15000);
    // One output carried them all: it was not restarted for the other's password.
    QTRY_COMPARE(outputs.state(0).sent, quint64(700));
    QCOMPARE(outputs.state(0).dropped, quint64(0));
}

void TestLiveOutputs::declinedOrEnvironmentPassword_data()
{
    QTest::addColumn<QString>("fallback");
    QTest::newRow("declined") << QString();
    QTest::newRow("the environment's") << QString::fromLatin1(Broker::kPassword);
}

void TestLiveOutputs::declinedOrEnvironmentPassword()
{
    QFETCH(QString, fallback);
    SampleHub hub;
    LiveOutputs outputs(hub);
    outputs.setFallbackPassword(fallback);
    QSignalSpy wanted(&outputs, &LiveOutputs::passwordWanted);
    QString error;
    QVERIFY(outputs.setEntries(entries(9), &error));
    if (fallback.isEmpty()) {
        QCOMPARE(wanted.size(), 1);
        outputs.declinePassword(1);
        QVERIFY(outputs.waitingForPassword().isEmpty());
        QCOMPARE(outputs.state(1).message, QStringLiteral("未输入密码, 本次不连接"));
        QVERIFY(outputs.summaryText().contains(QStringLiteral("1 个未输入密码")));
        // Left out for the run, not off: the list still has it enabled.
        QVERIFY(outputs.entries().at(1).enabled);
        outputs.supplyPassword(1, QLatin1String(Broker::kPassword), false); // too late: nothing starts
        QCOMPARE(outputs.state(1).link, OutputState::Stopped);
    } else {
        QCOMPARE(wanted.size(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(outputs.state(1).link, OutputState::Connected, 15000);
        // The environment's password is the run's, never the list's.
        QVERIFY(outputs.entries().at(1).settings.password.isEmpty());
    }
}

QTEST_GUILESS_MAIN(TestLiveOutputs)
#include "tst_liveoutputs.moc"
