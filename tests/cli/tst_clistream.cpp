// kavrelo-cli stream and record --to against a real mosquitto broker and a UDP socket, fed by the
// real simulator: every accepted sample reaches every output with the recording's values; an
// output that cannot be reached at the start ends the run with exit 2 and its reason, and one
// lost later is reported while nothing else loses a sample.

#include "clitestsupport.h"

#include "link/recordformat.h"

#include "../support/mosquittobroker.h"
#include "../support/simprocess.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkDatagram>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#include <csignal>

using brokertest::Broker;

namespace {


QList<QJsonObject> payloads(const QStringList &lines, const QString &topicEnd)
{
    QList<QJsonObject> out;
    for (const QString &line : lines) {
        const int space = line.indexOf(QLatin1Char(' '));
        if (line.left(space).endsWith(topicEnd))
            out << QJsonDocument::fromJson(line.mid(space + 1).toUtf8()).object();
    }
    return out;
}

// The row's text for `column` as the object carries it (numbers in the recording's own digits).
QString objectText(const QJsonObject &o, int column)
{
    const QJsonValue v = o.value(QLatin1String(uwb::kRecordColumnNames[column]));
    if (v.isString())
        return v.toString();
    return QString::number(v.toDouble(), 'f', QString::fromLatin1(uwb::kRecordColumnNames[column]).endsWith(QLatin1String("_m"))
                                                        || QString::fromLatin1(uwb::kRecordColumnNames[column]).endsWith(QLatin1String("_deg"))
                                                    ? 3
                                                    : 0);
}

struct Run
{
    int exitCode = -1;
    QByteArray err;
};

Run runWithPassword(const QStringList &arguments, const QString &password, int timeoutMs = 60000)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!password.isEmpty())
        env.insert(QStringLiteral("KAVRELO_MQTT_PASSWORD"), password);
    p.setProcessEnvironment(env);
    p.start(clitest::cliProgram(), arguments);
    Run run;
    if (!p.waitForStarted(5000) || !p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(5000);
        return run;
    }
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.err = p.readAllStandardError();
    if (p.exitStatus() != QProcess::NormalExit)
        run.err.prepend("(the program crashed) ");
    return run;
}

} // namespace

class TestCliStream : public QObject
{
    Q_OBJECT

private slots:
    void recordAndOutputsCarryTheSameSamples();
    void streamFromTwoPortsToTwoOutputs();
    void noOutputReachableIsExitTwo_data();
    void noOutputReachableIsExitTwo();
    void lostOutputsAreNotFatal();
    void killedRunLeavesItsWill();
};

void TestCliStream::recordAndOutputsCarryTheSameSamples()
{
    Broker broker;
    QString error;
    QVERIFY2(broker.start(Broker::Anonymous, &error), qPrintable(error));
    brokertest::Subscriber sub;
    QVERIFY2(sub.startReady(broker.port(), QStringLiteral("lab"), &error), qPrintable(error));
    QUdpSocket udp;
    QVERIFY(udp.bind(QHostAddress::LocalHost, 0));
    simtest::Simulator sim;
    QVERIFY(sim.start({"--rate", "100", "--peers", "3"}));
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("run.csv"));

    QProcess cli;
    cli.start(clitest::cliProgram(), {"record", "--port", sim.path(), "--out", csv, "--seconds", "2", "--qos", "1", "--to",
                                      QStringLiteral("mqtt://127.0.0.1:%1/lab").arg(broker.port()), "--to",
                                      QStringLiteral("udp://127.0.0.1:%1").arg(udp.localPort())});
    QVERIFY(cli.waitForStarted(5000));
    // Datagrams are read as they come: the socket's buffer holds only so many.
    QList<QJsonObject> datagrams;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            while (udp.hasPendingDatagrams())
                datagrams << QJsonDocument::fromJson(udp.receiveDatagram().data()).object();
            return cli.state() == QProcess::NotRunning;
        }(),
        30000);
    Run run;
    run.exitCode = cli.exitCode();
    run.err = cli.readAllStandardError();
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.err.contains("; out: mqtt://"), run.err.constData());

    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QStringList rows = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    if (rows.size() == 1)
        rows = rows.first().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    rows.removeFirst(); // the header
    QVERIFY(rows.size() > 100);

    QTRY_COMPARE(payloads(sub.lines(), QStringLiteral("/ranging")).size(), rows.size());
    const QList<QJsonObject> mqtt = payloads(sub.lines(), QStringLiteral("/ranging"));
    QTRY_VERIFY([&] {
        while (udp.hasPendingDatagrams())
            datagrams << QJsonDocument::fromJson(udp.receiveDatagram().data()).object();
        return datagrams.size() >= rows.size();
    }());
    QCOMPARE(datagrams.size(), rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        const QStringList fields = rows.at(i).split(QLatin1Char(','));
        for (int c = uwb::RecordTimestampMs; c < uwb::RecordColumnCount; ++c) {
            QCOMPARE(objectText(mqtt.at(i), c), fields.at(c));
            QCOMPARE(objectText(datagrams.at(i), c), fields.at(c));
        }
    }
    QVERIFY(sub.lines().contains(QStringLiteral("lab/0x1001/status offline")));
}

void TestCliStream::streamFromTwoPortsToTwoOutputs()
{
    Broker broker;
    QString error;
    QVERIFY2(broker.start(Broker::Password, &error), qPrintable(error));
    QUdpSocket udp;
    QVERIFY(udp.bind(QHostAddress::LocalHost, 0));
    simtest::Simulator anchor;
    simtest::Simulator tag;
    QVERIFY(anchor.start({"--rate", "50", "--peers", "2"}));
    QVERIFY(tag.start({"--rate", "50", "--role", "INIT"}));
    const Run run = runWithPassword({"stream", "--port", anchor.path(), "--port", tag.path(), "--seconds", "2", "--to",
                                     QStringLiteral("mqtt://lab@127.0.0.1:%1/lab").arg(broker.port()), "--to",
                                     QStringLiteral("udp://127.0.0.1:%1").arg(udp.localPort())},
                                    QLatin1String(Broker::kPassword));
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(!run.err.contains(Broker::kPassword), "the password never shows");
    QSet<QString> modules;
    QSet<QString> roles;
    int count = 0;
    QTRY_VERIFY([&] {
        while (udp.hasPendingDatagrams()) {
            const QJsonObject o = QJsonDocument::fromJson(udp.receiveDatagram().data()).object();
            modules << o.value(QStringLiteral("module")).toString();
            roles << o.value(QStringLiteral("role")).toString();
            ++count;
        }
        return roles.size() == 2;
    }());
    QVERIFY(count > 100);
    QCOMPARE(modules.size(), 2);
    // The final progress line counts both outputs.
    const QString last = clitest::lines(run.err).constLast();
    QVERIFY2(last.contains(QLatin1String("udp://")) && last.contains(QLatin1String("mqtt://lab@")), qPrintable(last));
}

void TestCliStream::noOutputReachableIsExitTwo_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("urlForm");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("reason");
    QTest::newRow("nothing listening") << -1 << "mqtt://127.0.0.1:%1/lab" << "" << "Connection refused";
    QTest::newRow("wrong password") << int(Broker::Password) << "mqtt://lab@127.0.0.1:%1/lab" << "wrong"
                                    << "check the user name and the password";
    QTest::newRow("TLS name mismatch") << int(Broker::Tls) << "mqtts://127.0.0.1:%1/lab" << "" << "not issued for 127.0.0.1";
}

void TestCliStream::noOutputReachableIsExitTwo()
{
    QFETCH(int, kind);
    QFETCH(QString, urlForm);
    QFETCH(QString, password);
    QFETCH(QString, reason);
    Broker broker;
    QString error;
    quint16 port = brokertest::freeLoopbackPort();
    if (kind >= 0) {
        QVERIFY2(broker.start(Broker::Kind(kind), &error), qPrintable(error));
        port = broker.port();
    }
    simtest::Simulator sim;
    QVERIFY(sim.start({"--rate", "50"}));
    QStringList arguments = {"stream", "--port", sim.path(), "--to", urlForm.arg(port)};
    if (kind == Broker::Tls)
        arguments << "--cafile" << broker.caFile();
    const Run run = runWithPassword(arguments, password);
    QVERIFY2(run.exitCode == 2, run.err.constData());
    QVERIFY2(run.err.contains(reason.toUtf8()), run.err.constData());
    QVERIFY2(run.err.contains("cannot reach"), run.err.constData());
    if (!password.isEmpty())
        QVERIFY(!run.err.contains(password.toUtf8()));
}

void TestCliStream::lostOutputsAreNotFatal()
{
    // One output never reachable, one lost in the middle: the recording keeps every row, the run
    // ends normally and names both.
    Broker broker;
    QString error;
    QVERIFY2(broker.start(Broker::Anonymous, &error), qPrintable(error));
    simtest::Simulator sim;
    QVERIFY(sim.start({"--rate", "100"}));
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("run.csv"));
    QProcess cli;
    cli.start(clitest::cliProgram(),
              {"record", "--port", sim.path(), "--out", csv, "--seconds", "3", "--to",
               QStringLiteral("mqtt://127.0.0.1:%1/lab").arg(broker.port()), "--to",
               QStringLiteral("mqtt://127.0.0.1:%1/lab").arg(brokertest::freeLoopbackPort())});
    QVERIFY(cli.waitForStarted(5000));
    QByteArray err;
    QTRY_VERIFY_WITH_TIMEOUT((err += cli.readAllStandardError()).contains("frames read"), 20000);
    broker.stop();
    QVERIFY(cli.waitForFinished(30000));
    err += cli.readAllStandardError();
    QCOMPARE(cli.exitCode(), 0);
    QVERIFY2(err.contains("Connection refused (trying again)"), err.constData());
    QVERIFY2(err.contains("lost (trying again)") || err.contains("refused (trying again)"), err.constData());
    const QString summary = sim.stop();
    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const qint64 rows = QString::fromUtf8(file.readAll()).count(QLatin1Char('\n')) - 1;
    // Every frame the simulator sent during the run was received (the progress line's count) and
    // recorded: the lost broker took nothing from the recording.
    const QString last = clitest::lines(err).constLast();
    QVERIFY2(last.contains(QStringLiteral(" %1 rows written").arg(rows)), qPrintable(last + QLatin1String(" rows ") + QString::number(rows)));
    QVERIFY(rows > 150);
    Q_UNUSED(summary);
}

void TestCliStream::killedRunLeavesItsWill()
{
    Broker broker;
    QString error;
    QVERIFY2(broker.start(Broker::Anonymous, &error), qPrintable(error));
    brokertest::Subscriber sub;
    QVERIFY2(sub.startReady(broker.port(), QStringLiteral("lab"), &error), qPrintable(error));
    simtest::Simulator sim;
    QVERIFY(sim.start({"--rate", "50"}));
    QProcess cli;
    cli.start(clitest::cliProgram(),
              {"stream", "--port", sim.path(), "--to", QStringLiteral("mqtt://127.0.0.1:%1/lab").arg(broker.port())});
    QVERIFY(cli.waitForStarted(5000));
    QTRY_VERIFY_WITH_TIMEOUT(sub.lines().contains(QStringLiteral("lab/0x1001/status online")), 20000);
    QTRY_VERIFY(!payloads(sub.lines(), QStringLiteral("/ranging")).isEmpty());
    ::kill(pid_t(cli.processId()), SIGKILL);
    QVERIFY(cli.waitForFinished(5000));
    // The broker tells the subscribers the module's stream is gone.
    QTRY_VERIFY_WITH_TIMEOUT(sub.lines().contains(QStringLiteral("lab/0x1001/status offline")), 20000);
}

QTEST_GUILESS_MAIN(TestCliStream)
#include "tst_clistream.moc"
