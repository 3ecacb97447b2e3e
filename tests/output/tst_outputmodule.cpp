// The transports as the window gets them: from the outputs module, loaded when the first output
// is made by a program that links only the QtCore side of the outputs (as the window does).

#include "output/outputtransports.h"
#include "position/positioncore.h"
#include "output/sampleoutput.h"

#include "../support/rangingsamples.h"

#include <QDir>
#include <QNetworkDatagram>
#include <QTest>
#include <QUdpSocket>

using namespace uwb;

class TestOutputModule : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { setOutputModuleFile(QString()); }

    void anOutputFromTheLoadedModuleSendsEverySample()
    {
        setOutputModuleFile(QStringLiteral(KAVRELO_TEST_OUTPUT_MODULE));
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
        constexpr int kCount = 200;
        QList<QByteArray> expected;
        for (int i = 0; i < kCount; ++i) {
            HubSample s;
            s.sample = testsamples::sample(1, 0x2001, 0x1001, 150 + i, i);
            s.receivedMs = 1767225600000 + i * 3;
            expected << sampleObjectJson(s);
            output->offer(s);
        }
        QList<QByteArray> received;
        const bool all = QTest::qWaitFor(
            [&] {
                while (receiver.hasPendingDatagrams())
                    received << receiver.receiveDatagram().data();
                return received.size() >= kCount;
            },
            20000);
        QVERIFY2(all, qPrintable(QStringLiteral("%1 of %2: %3").arg(received.size()).arg(kCount).arg(outputStateText(output->state()))));
        QCOMPARE(received, expected);
        output->stop();

        // MQTT comes from the same module: made, started and stopped without a broker.
        settings.url = QStringLiteral("mqtt://127.0.0.1:1/lab");
        auto mqtt = SampleOutput::create(settings, &error);
        QVERIFY2(mqtt, qPrintable(error));
        mqtt->start();
        mqtt->stop(0);
    }

    void aModuleThatCannotBeLoadedIsNamed()
    {
        const QString missing = QDir::cleanPath(QCoreApplication::applicationDirPath() +
                                                QStringLiteral("/no-such-folder/kavrelo-outputs.so"));
        setOutputModuleFile(missing);
        OutputSettings settings;
        settings.url = QStringLiteral("udp://127.0.0.1:9");
        QString error;
        QVERIFY(!SampleOutput::create(settings, &error));
        QVERIFY2(error.contains(missing), qPrintable(error));
        // The same answer again, without trying the disk once more.
        QString again;
        QVERIFY(!SampleOutput::create(settings, &again));
        QCOMPARE(again, error);
    }
};

QTEST_MAIN(TestOutputModule)
#include "tst_outputmodule.moc"
