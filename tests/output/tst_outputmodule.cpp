// The transports as the window gets them: from the outputs module, loaded when the first output
// is made by a program that links only the QtCore side of the outputs (as the window does).

#include "output/outputtransports.h"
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

    void anOutputFromTheLoadedModuleSends()
    {
        setOutputModuleFile(QStringLiteral(KAVRELO_TEST_OUTPUT_MODULE));
        QUdpSocket receiver;
        QVERIFY(receiver.bind(QHostAddress::LocalHost, 0));
        OutputSettings settings;
        settings.url = QStringLiteral("udp://127.0.0.1:%1").arg(receiver.localPort());
        QString error;
        auto output = SampleOutput::create(settings, &error);
        QVERIFY2(output, qPrintable(error));
        output->start();
        HubSample sample;
        sample.sample = testsamples::sample(1, 0x2001, 0x1001, 150, 7);
        sample.receivedMs = 1767225600000;
        output->offer(sample);
        QTRY_VERIFY(receiver.hasPendingDatagrams());
        QCOMPARE(receiver.receiveDatagram().data(), sampleObjectJson(sample));
        QTRY_COMPARE(output->state().sent, quint64(1));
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
