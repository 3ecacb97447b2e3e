// Live outputs at the serial line's limit, against a real mosquitto broker on the loopback.
//   bench_outputs --mode mqtt [--seconds 60] [--rate 2304] [--qos 1]
//       samples published into a sample hub from a thread of their own, as a link does; a
//       mosquitto_sub subscriber checks that every one arrives, in order, with the values
//       sent; the output thread's CPU time in % of one core
//   bench_outputs --mode udp [--seconds 60] [--rate 2304]
//       the same over UDP on the loopback, every datagram checked
//   bench_outputs --mode restart [--seconds 40] [--rate 2304] [--down-at 10] [--down-for 10]
//       kavrelo-cli record --to the broker, fed by kavrelo-module-sim on a terminal; the broker
//       is stopped for --down-for seconds: the recording must hold every frame sent, the output
//       resume and report what it dropped
#include "link/samplehub.h"
#include "output/outputset.h"
#include "position/positioncore.h"

#include "../tests/support/mosquittobroker.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkDatagram>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QUdpSocket>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

struct Options
{
    QString mode = QStringLiteral("mqtt");
    double seconds = 60;
    double rate = 2304;
    int qos = 1;
    double downAt = 10;
    double downFor = 10;
};

QString option(const QStringList &args, const QString &name, const QString &fallback)
{
    const int i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : fallback;
}

uwb::RangingSample sampleNumber(qint64 i)
{
    uwb::RangingSample s;
    s.deviceType = 0;
    s.myMac = 0x1001;
    s.peerMac = quint16(0x2001 + i % 8);
    s.preambleIndex = 10;
    s.distanceCm = qint32(300 + (i * 7) % 900);
    s.angleRespAzimuth = qint32((i * 37) % 12000 - 6000);
    s.angleRespElevation = qint32((i * 11) % 6000 - 3000);
    s.angleInitAzimuth = qint32((i * 13) % 12000 - 6000);
    s.angleInitElevation = qint32((i * 17) % 6000 - 3000);
    s.rssiX100 = qint16(-7000 - i % 900);
    s.frameCount = quint8(i);
    s.crcOk = true;
    return s;
}

// The link side: `rate` samples a second into the hub, paced by elapsed time.
class Producer : public QThread
{
public:
    Producer(uwb::SampleHub &hub, const Options &o, qint64 startMs)
        : m_hub(hub)
        , m_options(o)
        , m_startMs(startMs)
    {
        setObjectName(QStringLiteral("producer"));
    }
    qint64 produced() const { return m_count.loadAcquire(); }

protected:
    void run() override
    {
        const quint16 module = m_hub.addModule(QStringLiteral("bench"));
        const qint64 total = qint64(m_options.seconds * m_options.rate);
        QElapsedTimer clock;
        clock.start();
        qint64 i = 0;
        while (i < total) {
            const qint64 due = qMin(total, qint64(double(clock.nsecsElapsed()) * m_options.rate / 1e9) + 1);
            for (; i < due; ++i)
                m_hub.publish(module, sampleNumber(i), m_startMs + i);
            m_count.storeRelease(i);
            QThread::usleep(2000); // a link's read comes every few ms
        }
    }

private:
    uwb::SampleHub &m_hub;
    const Options m_options;
    const qint64 m_startMs;
    QAtomicInteger<qint64> m_count{0};
};

// CPU time (user + system) of this process's threads named `name`, in seconds.
double threadCpuSeconds(const QByteArray &name)
{
    double total = 0;
    const long ticks = sysconf(_SC_CLK_TCK);
    for (const QString &tid : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(tid));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != name)
            continue;
        QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> f = text.mid(text.lastIndexOf(')') + 2).split(' ');
        total += double(f.value(11).toLongLong() + f.value(12).toLongLong()) / double(ticks);
    }
    return total;
}

int inProcess(const Options &o)
{
    brokertest::Broker broker;
    brokertest::Subscriber sub;
    QUdpSocket udp;
    QString error;
    const bool mqtt = o.mode == QLatin1String("mqtt");
    uwb::OutputSettings settings;
    if (mqtt) {
        if (!broker.start(brokertest::Broker::Anonymous, &error) || !sub.start(broker.port(), QStringLiteral("bench/#"))) {
            std::fprintf(stderr, "broker: %s\n", qPrintable(error));
            return 1;
        }
        QThread::msleep(500); // mosquitto_sub subscribes
        settings.url = QStringLiteral("mqtt://127.0.0.1:%1/bench").arg(broker.port());
        settings.qos = o.qos;
    } else {
        udp.bind(QHostAddress::LocalHost, 0);
        udp.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 8 * 1024 * 1024);
        settings.url = QStringLiteral("udp://127.0.0.1:%1").arg(udp.localPort());
    }
    uwb::SampleHub hub;
    uwb::OutputSet outputs;
    if (!outputs.add(settings, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    outputs.start();
    outputs.waitForFirstOutcome(10000);
    outputs.subscribeTo(hub);

    const qint64 startMs = QDateTime::currentMSecsSinceEpoch();
    const qint64 total = qint64(o.seconds * o.rate);
    Producer producer(hub, o, startMs);
    const double cpuBefore = threadCpuSeconds("output");
    QElapsedTimer clock;
    clock.start();
    producer.start();

    qint64 received = 0;
    qint64 wrong = 0;
    QByteArray pending;
    const QByteArray topic = "bench/0x1001/ranging ";
    const auto check = [&](const QByteArray &payload) {
        uwb::HubSample expected;
        expected.sample = sampleNumber(received);
        expected.receivedMs = startMs + received;
        if (payload != uwb::sampleObjectJson(expected))
            ++wrong;
        ++received;
    };
    QElapsedTimer quiet;
    quiet.start();
    while (received < total && quiet.elapsed() < 15000) {
        const qint64 before = received;
        if (mqtt) {
            sub.process().waitForReadyRead(20);
            pending += sub.process().readAllStandardOutput();
            int at = 0;
            for (int nl = pending.indexOf('\n'); nl >= 0; nl = pending.indexOf('\n', at)) {
                const QByteArray line = pending.mid(at, nl - at);
                at = nl + 1;
                if (line.startsWith(topic))
                    check(line.mid(topic.size()));
            }
            pending.remove(0, at);
        } else {
            udp.waitForReadyRead(20);
            while (udp.hasPendingDatagrams())
                check(udp.receiveDatagram().data());
        }
        if (received != before)
            quiet.restart();
    }
    producer.wait();
    const double elapsed = double(clock.elapsed()) / 1000.0;
    const double cpu = threadCpuSeconds("output") - cpuBefore;
    const uwb::OutputState state = outputs.state(0);
    std::printf("mode=%s qos=%d rate=%.0f/s seconds=%.0f\n", qPrintable(o.mode), mqtt ? o.qos : 0, o.rate, o.seconds);
    std::printf("published %lld  sent %llu  dropped %llu  received %lld  in order with the sent values: %s (%lld differ)\n",
                producer.produced(), static_cast<unsigned long long>(state.sent),
                static_cast<unsigned long long>(state.dropped), received, wrong == 0 && received == total ? "yes" : "NO",
                wrong);
    std::printf("output thread CPU: %.2f s over %.1f s = %.2f %% of one core\n", cpu, elapsed, 100.0 * cpu / elapsed);
    outputs.stop(2000);
    return wrong == 0 && received == total ? 0 : 2;
}

int restart(const Options &o)
{
    const QString dir = QCoreApplication::applicationDirPath();
    const QString cli = dir + QStringLiteral("/../cli/kavrelo-cli");
    const QString simulator = dir + QStringLiteral("/../tools/kavrelo-module-sim");
    brokertest::Broker broker;
    QString error;
    if (!broker.start(brokertest::Broker::Anonymous, &error)) {
        std::fprintf(stderr, "broker: %s\n", qPrintable(error));
        return 1;
    }
    QProcess sim;
    sim.start(simulator, {QStringLiteral("--rate"), QString::number(o.rate), QStringLiteral("--peers"), QStringLiteral("8")});
    sim.waitForReadyRead(5000);
    const QString pty = QString::fromLocal8Bit(sim.readLine()).trimmed();
    QTemporaryDir tmp;
    const QString csv = tmp.filePath(QStringLiteral("run.csv"));
    QProcess run;
    run.start(cli, {QStringLiteral("record"), QStringLiteral("--port"), pty, QStringLiteral("--baud"), QStringLiteral("921600"),
                    QStringLiteral("--out"), csv, QStringLiteral("--qos"),
                    QString::number(o.qos), QStringLiteral("--to"),
                    QStringLiteral("mqtt://127.0.0.1:%1/bench").arg(broker.port())});
    QElapsedTimer clock;
    clock.start();
    QByteArray err;
    bool down = false;
    bool back = false;
    bool ended = false;
    while (run.state() != QProcess::NotRunning) {
        run.waitForFinished(100);
        err += run.readAllStandardError();
        // The module stops first, then the recording ends (Ctrl+C): every frame sent was read.
        if (!ended && clock.elapsed() > o.seconds * 1000) {
            sim.terminate();
            sim.waitForFinished(5000);
            QThread::msleep(1000);
            ::kill(pid_t(run.processId()), SIGINT);
            ended = true;
        }
        if (!down && clock.elapsed() > o.downAt * 1000) {
            broker.stop();
            down = true;
        }
        if (down && !back && clock.elapsed() > (o.downAt + o.downFor) * 1000) {
            broker.restart(&error);
            back = true;
        }
    }
    err += run.readAllStandardError();
    const QString summary = QString::fromLocal8Bit(sim.readAllStandardError()).trimmed().section(QLatin1Char('\n'), -1);
    QFile file(csv);
    file.open(QIODevice::ReadOnly);
    const qint64 rows = QString::fromUtf8(file.readAll()).count(QLatin1Char('\n')) - 1;
    static const QRegularExpression sent(QStringLiteral("ranging=(\\d+)"));
    const qint64 simSent = sent.match(summary).captured(1).toLongLong();
    const QStringList lines = QString::fromUtf8(err).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QString last = lines.value(lines.size() - 1);
    static const QRegularExpression counts(QStringLiteral("(\\d+) frames read, (\\d+) rows written(?: \\((\\d+) frames left out)?"));
    const QRegularExpressionMatch m = counts.match(last);
    const qint64 read = m.captured(1).toLongLong();
    const qint64 leftOut = m.captured(3).toLongLong();
    const bool complete = read == simSent && rows == read - leftOut;
    std::printf("simulator: %s\n", qPrintable(summary));
    std::printf("frames sent %lld, read %lld; rows in the file %lld = read - %lld left out by the recording's rules: %s\n",
                simSent, read, rows, leftOut, complete ? "nothing lost" : "LOST");
    for (const QString &line : lines) {
        if (line.contains(QLatin1String("kavrelo-cli:")))
            std::printf("%s\n", qPrintable(line));
    }
    std::printf("last progress: %s\n", qPrintable(last));
    return complete ? 0 : 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    Options o;
    o.mode = option(args, QStringLiteral("--mode"), o.mode);
    o.seconds = option(args, QStringLiteral("--seconds"), o.mode == QLatin1String("restart") ? QStringLiteral("40") : QStringLiteral("60")).toDouble();
    o.rate = option(args, QStringLiteral("--rate"), QStringLiteral("2304")).toDouble();
    o.qos = option(args, QStringLiteral("--qos"), QStringLiteral("1")).toInt();
    o.downAt = option(args, QStringLiteral("--down-at"), QStringLiteral("10")).toDouble();
    o.downFor = option(args, QStringLiteral("--down-for"), QStringLiteral("10")).toDouble();
    return o.mode == QLatin1String("restart") ? restart(o) : inProcess(o);
}
