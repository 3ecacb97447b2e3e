// The whole program at the line's limit: the real main window opens the module simulator's
// pseudo-terminal and takes its stream for a fixed time. Reports frames lost, CPU share,
// event-loop stalls and resident memory.
// Usage: bench_e2e_pty [--seconds S] [--rate HZ] [--ext-every N] [--peers N] [--sim PATH]
#include "e2esupport.h"
#include "app/mainwindow.h"
#include "link/serialconfigpagecontroller.h"

#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

qint64 summaryCount(const QString &summary, const QString &key)
{
    const QRegularExpression re(QStringLiteral("\\b%1=(\\d+)").arg(key));
    const QRegularExpressionMatch m = re.match(summary);
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("End-to-end load run of the program against the module simulator."));
    parser.addHelpOption();
    const QCommandLineOption secondsOpt(QStringLiteral("seconds"), QStringLiteral("Length of the run."), QStringLiteral("S"), QStringLiteral("60"));
    const QCommandLineOption rateOpt(QStringLiteral("rate"), QStringLiteral("Ranging frames per second."), QStringLiteral("HZ"), QStringLiteral("2304"));
    const QCommandLineOption extOpt(QStringLiteral("ext-every"), QStringLiteral("One extended frame after every N ranging frames."), QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption peersOpt(QStringLiteral("peers"), QStringLiteral("Moving peers."), QStringLiteral("N"), QStringLiteral("8"));
    const QCommandLineOption simOpt(QStringLiteral("sim"), QStringLiteral("Path of kavrelo-module-sim."), QStringLiteral("PATH"));
    parser.addOptions({secondsOpt, rateOpt, extOpt, peersOpt, simOpt});
    parser.process(app);
    const int seconds = parser.value(secondsOpt).toInt();
    QString simPath = parser.value(simOpt);
    if (simPath.isEmpty())
        simPath = QCoreApplication::applicationDirPath() + QStringLiteral("/../tools/kavrelo-module-sim");

    QProcess sim;
    QStringList args{QStringLiteral("--rate"), parser.value(rateOpt), QStringLiteral("--peers"), parser.value(peersOpt),
                     QStringLiteral("--duration"), QString::number(seconds)};
    if (parser.value(extOpt).toInt() > 0)
        args << QStringLiteral("--ext-every") << parser.value(extOpt);
    sim.start(simPath, args);
    if (!sim.waitForStarted(5000) || !sim.waitForReadyRead(5000)) {
        std::fprintf(stderr, "simulator did not start: %s\n", qPrintable(simPath));
        return 1;
    }
    const QString ptyPath = QString::fromLocal8Bit(sim.readLine()).trimmed();

    QTemporaryDir logDir;
    MainWindow window;
    window.show();
    auto *serial = window.findChild<SerialConfigPageController *>();
    auto *portBox = window.findChild<QComboBox *>(QStringLiteral("comboBoxPortName"));
    auto *baudBox = window.findChild<QComboBox *>(QStringLiteral("comboBoxBaudRate"));
    auto *openButton = window.findChild<QPushButton *>(QStringLiteral("pushButtonOpenPort"));
    if (!serial || !portBox || !baudBox || !openButton)
        return 1;
    serial->setLogApplicationDirectory(logDir.path());
    qint64 framesCut = 0;
    QObject::connect(serial, &SerialConfigPageController::uwbStructFrameReceived, &app,
                     [&framesCut](const QVariantMap &) { ++framesCut; });

    baudBox->setCurrentText(QStringLiteral("921600"));
    portBox->setCurrentText(ptyPath);
    openButton->click();
    if (!serial->isPortOpen()) {
        std::fprintf(stderr, "could not open %s\n", qPrintable(ptyPath));
        return 1;
    }

    bench::StallProbe probe;
    const double rssStart = bench::residentMiB();
    double rssAt10 = 0;
    QTimer::singleShot(10000, &app, [&rssAt10] { rssAt10 = bench::residentMiB(); });
    const double cpuStart = bench::processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    probe.start();

    QString summary;
    QObject::connect(&sim, &QProcess::finished, &app, [&] {
        summary = QString::fromLocal8Bit(sim.readAllStandardError());
        // Let the last bytes in the terminal's buffer arrive before counting.
        QTimer::singleShot(1000, &app, &QCoreApplication::quit);
    });
    QTimer::singleShot((seconds + 30) * 1000, &app, &QCoreApplication::quit);
    app.exec();
    probe.stop();
    const double wallSeconds = wall.nsecsElapsed() / 1e9;
    const double cpu = bench::processCpuSeconds() - cpuStart;
    const double rssEnd = bench::residentMiB();
    serial->flushReceiveView();

    const qint64 sentRanging = summaryCount(summary, QStringLiteral("ranging"));
    const qint64 sentExt = qMax<qint64>(0, summaryCount(summary, QStringLiteral("ext")));
    const qint64 sentDebug = qMax<qint64>(0, summaryCount(summary, QStringLiteral("debug")));
    const qint64 sent = sentRanging + sentExt + sentDebug;
    const qint64 logged = bench::countLogLines(logDir.path(), "[RX_FRAME]");
    std::printf("simulator           %s\n", qPrintable(summary.trimmed()));
    std::printf("frames sent         %lld\n", static_cast<long long>(sent));
    std::printf("frames cut          %lld (lost %lld)\n", static_cast<long long>(framesCut),
                static_cast<long long>(sent - framesCut));
    std::printf("[RX_FRAME] lines    %lld (lost %lld)\n", static_cast<long long>(logged),
                static_cast<long long>(sent - logged));
    std::printf("cpu share           %.1f %% of one core (%.2f s cpu over %.2f s)\n", 100.0 * cpu / wallSeconds, cpu,
                wallSeconds);
    std::printf("stalls (5 ms probe) p50 %.2f ms, p99 %.2f ms, max %.2f ms (%d samples)\n", probe.percentile(50),
                probe.percentile(99), probe.maximum(), probe.samples());
    std::printf("rss MiB             start %.1f, after 10 s %.1f, end %.1f\n", rssStart, rssAt10, rssEnd);
    return sent == framesCut && sent == logged ? 0 : 2;
}
