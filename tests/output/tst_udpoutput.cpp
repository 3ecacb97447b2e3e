// The UDP output on the loopback: one sample object per datagram, every one of them.

#include "output/sampleoutput.h"


#include "../support/rangingsamples.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTest>
#include <QUdpSocket>

using namespace uwb;

class TestUdpOutput : public QObject
{
    Q_OBJECT

private slots:
    void everyDatagramArrives();
    void unknownHostIsReported();
};

void TestUdpOutput::everyDatagramArrives()
{
    QUdpSocket receiver;
    QVERIFY(receiver.bind(QHostAddress::LocalHost, 0));
    receiver.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4 * 1024 * 1024);
    OutputSettings settings;
    settings.url = QStringLiteral("udp://127.0.0.1:%1").arg(receiver.localPort());
    QString error;
    auto output = SampleOutput::create(settings, &error);
    QVERIFY2(output, qPrintable(error));
    output->start();
    QTRY_COMPARE(output->state().link, OutputState::Connected);

    constexpr int kCount = 2000;
    QList<QByteArray> expected;
    for (int i = 0; i < kCount; ++i) {
        HubSample s;
        s.sample = testsamples::sample(1, 0x2001, 0x1001, 150 + i, i);
        s.receivedMs = 1767225600000 + i * 3;
        expected << sampleObjectJson(s);
        output->offer(s);
    }
    QList<QByteArray> received;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            while (receiver.hasPendingDatagrams())
                received << receiver.receiveDatagram().data();
            return received.size() >= kCount;
        }(),
        20000);
    QCOMPARE(received, expected);
    const QJsonObject first = QJsonDocument::fromJson(received.first()).object();
    QCOMPARE(first.value(QStringLiteral("timestamp")).toDouble(), 1767225600.0);
    QCOMPARE(first.value(QStringLiteral("module")).toString(), QStringLiteral("0x2001"));
    QTRY_COMPARE(output->state().sent, quint64(kCount));
    QCOMPARE(output->state().dropped, quint64(0));
    output->stop();
}

void TestUdpOutput::unknownHostIsReported()
{
    OutputSettings settings;
    settings.url = QStringLiteral("udp://no-such-host.invalid:9870");
    QString error;
    auto output = SampleOutput::create(settings, &error);
    QSignalSpy changes(output.get(), &SampleOutput::stateChanged);
    output->start();
    QTRY_COMPARE_WITH_TIMEOUT(output->state().link, OutputState::Reconnecting, 30000);
    QVERIFY2(output->state().message.contains(QLatin1String("no-such-host.invalid")), qPrintable(output->state().message));
    QVERIFY(changes.count() >= 1);
    output->stop(0);
}

QTEST_GUILESS_MAIN(TestUdpOutput)
#include "tst_udpoutput.moc"
